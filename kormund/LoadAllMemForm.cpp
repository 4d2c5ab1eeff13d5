/*
 * Builds the frameless library updater window from Qt widgets at fixed pixel positions, and keeps
 * it a view of the Program's Library state. Each user action goes to a handler of the same name in
 * the kormund namespace, which changes Program state. The window reads that state back in Sync,
 * which copies texts, flags and gauges to their widgets and disables the action buttons while a
 * job runs. Most handlers first open a road scope and take a Job, so a click that arrives while
 * another job runs does nothing. Key presses in the password field and clicks on the two link
 * labels reach their handlers through the event filter.
 */
#include "kormund/LoadAllMemForm.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "kormund/FormParts.h"
#include "kormund/Program.h"
#include "ui/Quit.h"
#include "ui/Text.h"

namespace kormund {

namespace {
// Shorthand for ui::ToQt, used wherever a state string reaches a widget.
QString L(const std::string& s) { return ui::ToQt(s); }

// Copies one gauge state to its widget. A negative MaxValue is clamped, so a state of -5 gives a
// maximum of 0.
void SyncGauge(ui::Gauge* bar, const GaugeState& g) {
    bar->SetMaxValue(std::max(g.MaxValue, 0));
    bar->SetProgress(g.Progress);
    bar->setVisible(g.Visible);
}
}  // namespace

// Widgets sit at absolute positions in a fixed 680x520 window, so moving one means adjusting its
// neighbours by hand. The order at the end matters: signals are connected, FormCreate fills the
// buffer and the service code, the window is centred, and Sync pulls the state in last, which also
// decides whether the window is shown.
TLoadAllMemForm::TLoadAllMemForm(Program& p, QWidget* parent) : QWidget(parent), p_(p) {
    setObjectName("LoadAllMemForm");
    setWindowTitle("Library Maker");
    // Without a frame there is no system title bar, so the header strip and the minimize and close
    // icons below do its work.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(680, 520);
    setStyleSheet(
        "QWidget#LoadAllMemForm { background: #161c28; } QLabel { color: #dde4ee; }"
        "QLineEdit { background: #0d1118; color: #e8eef6; border: 1px solid #3a4658; }"
        "QPlainTextEdit { background: #0d1118; color: #c8d0dc; border: 1px solid #3a4658; }"
        "QPushButton { background: #2c3646; color: #eef; border: 1px solid #4a5870; padding: 3px; }"
        "QPushButton:disabled { color: #778; } QFrame#SendPanel { border: 1px solid #3a4658; }");

    // Header strip behind the title label and the icons; SetWindowDrag attaches the drag to it.
    Image2 = new QWidget(this);
    Image2->setObjectName("Image2");
    Image2->setGeometry(0, 0, 680, 44);
    Image2->setStyleSheet("background: #22304a;");

    Panel11 = new QLabel(this);
    Panel11->setObjectName("Panel11");
    Panel11->setGeometry(56, 8, 420, 28);
    Panel11->setStyleSheet("font-size: 15px; font-weight: bold; background: transparent;");
    // Mouse events pass through the title label to the strip beneath it, so dragging on the title
    // also moves the window.
    Panel11->setAttribute(Qt::WA_TransparentForMouseEvents);

    LOGOImage = MakeIcon("LOGOImage", "K", "Kormund", QColor(40, 90, 160), 28, this);
    LOGOImage->setGeometry(12, 8, 28, 28);
    MinimizarIcon = MakeIcon("MinimizarIcon", "_", "Minimize", QColor(70, 80, 100), 26, this);
    MinimizarIcon->setGeometry(610, 9, 26, 26);
    CerrarIcon = MakeIcon("CerrarIcon", "X", "Close", QColor(170, 40, 40), 26, this);
    CerrarIcon->setGeometry(642, 9, 26, 26);

    auto* modelLabel = new QLabel("Model", this);
    modelLabel->setGeometry(16, 56, 60, 22);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setGeometry(76, 56, 260, 24);
    ComboBox1->setPlaceholderText("Select your model");
    // Items follow ModelTable order, so a combo index is a ModelTable index. Index -1 keeps the
    // placeholder showing until a model is chosen.
    for (const auto& m : ModelTable) ComboBox1->addItem(L(m.ListText));
    ComboBox1->setCurrentIndex(-1);

    Image1 = MakeIcon("Image1", "?", "Manual", QColor(60, 120, 80), 28, this);
    Image1->setGeometry(344, 54, 28, 28);

    ConnectedL = new QLabel("No Connected", this);
    ConnectedL->setObjectName("ConnectedL");
    ConnectedL->setGeometry(390, 56, 170, 22);
    ConnectB = new QPushButton("CONNECT", this);
    ConnectB->setObjectName("ConnectB");
    ConnectB->setGeometry(570, 54, 96, 26);

    // Thirteen read-only rows, one per library memory, 24 pixels apart. Row i sits at y = 92 +
    // 24*i, so the last one (i = 12) is at y = 380, and Edits[i] shows EditText[i].
    for (int i = 0; i < 13; ++i) {
        auto* lbl = new QLabel(QString("%1 -").arg(i + 1), this);
        lbl->setGeometry(16, 92 + 24 * i, 34, 22);
        auto* e = new QLineEdit(this);
        e->setObjectName(QString("Edit%1").arg(i + 1));
        e->setReadOnly(true);
        e->setGeometry(52, 92 + 24 * i, 320, 22);
        Edits[size_t(i)] = e;
    }
    // Hidden field holding the loaded library's file name (Library.Edit40).
    Edit40 = new QLineEdit(this);
    Edit40->setObjectName("Edit40");
    Edit40->setVisible(false);

    // The send controls share one frame, so Sync shows or hides them together through
    // SendPanelVisible.
    SendPanel = new QFrame(this);
    SendPanel->setObjectName("SendPanel");
    SendPanel->setGeometry(384, 92, 282, 250);
    Send1 = new QPushButton("Update", SendPanel);
    Send1->setObjectName("Send1");
    Send1->setToolTip("Send library to the processor");
    Send1->setGeometry(10, 10, 262, 34);
    ProgressBar = new ui::Gauge(SendPanel);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(10, 54, 262, 18);
    TotalProgress = new ui::Gauge(SendPanel);
    TotalProgress->setObjectName("TotalProgress");
    TotalProgress->setGeometry(10, 78, 262, 18);
    Info = new QLabel("Conecting...", SendPanel);
    Info->setObjectName("Info");
    Info->setGeometry(10, 102, 262, 36);
    Info->setWordWrap(true);
    Memo1 = new QPlainTextEdit(SendPanel);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setGeometry(10, 144, 262, 96);
    Memo1->setPlainText("Once the update has began do not disconnect \nneither the PC or the cabinet until the "
                        "process has \nbeen finished.");
    FitMemoFont(Memo1, "Arial", 12);

    UpdateDSP = new QPushButton("DSP", this);
    UpdateDSP->setObjectName("UpdateDSP");
    UpdateDSP->setToolTip("Update DSP Program");
    UpdateDSP->setGeometry(384, 350, 60, 26);
    ResetDSP = new QPushButton("RST", this);
    ResetDSP->setObjectName("ResetDSP");
    ResetDSP->setToolTip("Reset DSP");
    ResetDSP->setGeometry(452, 350, 60, 26);

    Password_Edit = new QLineEdit(this);
    Password_Edit->setObjectName("Password_Edit");
    // Six characters, the length of the code that MakeServiceCode produces.
    Password_Edit->setMaxLength(6);
    Password_Edit->setEchoMode(QLineEdit::Password);
    Password_Edit->setToolTip("Between 6 to 15 Alfanumeric Characters.");
    Password_Edit->setGeometry(560, 350, 106, 26);
    // The filter catches key presses here so that Enter can be forwarded to the handler.
    Password_Edit->installEventFilter(this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(384, 384, 282, 34);
    LoadDirectoryB = new QPushButton("Load files", Panel1);
    LoadDirectoryB->setObjectName("LoadDirectoryB");
    LoadDirectoryB->setGeometry(0, 4, 136, 26);
    MakeLibraryB = new QPushButton("Make library", Panel1);
    MakeLibraryB->setObjectName("MakeLibraryB");
    MakeLibraryB->setGeometry(146, 4, 136, 26);

    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName("Memo2");
    Memo2->setReadOnly(true);
    Memo2->setGeometry(16, 414, 356, 90);
    Memo2->setPlainText("Update history\n"
                        "2026-03  AR and BX series: new presets for all memories\n"
                        "2026-07  CS and DL series: limiter settings revised\n"
                        "2026-11  EV, FM, GT and HX series: DSP program 2.4");
    FitMemoFont(Memo2, "Arial", 12);

    web = new QLabel(QString::fromLatin1(WebAddress), this);
    web->setObjectName("web");
    web->setGeometry(384, 440, 282, 20);
    // Labels have no click signal; the event filter turns a mouse release on either label into
    // webClick or mailClick.
    web->setCursor(Qt::PointingHandCursor);
    web->installEventFilter(this);
    mail = new QLabel(QString::fromLatin1(MailAddress), this);
    mail->setObjectName("mail");
    mail->setGeometry(384, 464, 282, 20);
    mail->setCursor(Qt::PointingHandCursor);
    mail->installEventFilter(this);

    // Created hidden. Clear1B and OpenLibraryB are still connected below, so a programmatic click
    // runs their handlers.
    Clear1B = new QPushButton("Clear1B", this);
    Clear1B->setObjectName("Clear1B");
    Clear1B->setVisible(false);
    OpenLibraryB = new QPushButton("OpenLibraryB", this);
    OpenLibraryB->setObjectName("OpenLibraryB");
    OpenLibraryB->setVisible(false);
    BitBtn1 = new QPushButton("BitBtn1", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setVisible(false);

    // activated fires only on a user's choice, not on setCurrentIndex, so Sync setting the index
    // never re-enters ComboBox1Change.
    connect(ComboBox1, &QComboBox::activated, this, &TLoadAllMemForm::ComboBox1Change);
    connect(OpenLibraryB, &QPushButton::clicked, this, &TLoadAllMemForm::OpenLibraryBClick);
    connect(Send1, &QPushButton::clicked, this, &TLoadAllMemForm::Send1Click);
    connect(MakeLibraryB, &QPushButton::clicked, this, &TLoadAllMemForm::MakeLibraryBClick);
    connect(LoadDirectoryB, &QPushButton::clicked, this, &TLoadAllMemForm::LoadDirectoryBClick);
    connect(Clear1B, &QPushButton::clicked, this, &TLoadAllMemForm::Clear1BClick);
    connect(UpdateDSP, &QPushButton::clicked, this, &TLoadAllMemForm::UpdateDSPClick);
    connect(ResetDSP, &QPushButton::clicked, this, &TLoadAllMemForm::ResetDSPClick);
    connect(ConnectB, &QPushButton::clicked, this, &TLoadAllMemForm::ConnectBClick);
    connect(Image1, &QAbstractButton::clicked, this, &TLoadAllMemForm::Image1Click);
    connect(LOGOImage, &QAbstractButton::clicked, this, &TLoadAllMemForm::LOGOImageClick);
    connect(MinimizarIcon, &QAbstractButton::clicked, this, &TLoadAllMemForm::MinimizarIconClick);
    connect(CerrarIcon, &QAbstractButton::clicked, this, &TLoadAllMemForm::CerrarIconClick);

    // FormCreate runs before the first Sync, so the buffer and the service code exist before
    // anything is shown.
    FormCreate();
    // With no primary screen, the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Sync();
}

// Copies Library state into the widgets, which show a change only after Sync runs. free is false
// while any job runs; that disables the combo, Update and the action buttons whatever their own
// flags say.
void TLoadAllMemForm::Sync() {
    const auto& lib = p_.Library;
    // An index below 0, or of ModelCount or more, becomes -1 and shows the placeholder.
    ComboBox1->setCurrentIndex(lib.ComboBox1ItemIndex >= 0 && lib.ComboBox1ItemIndex < ModelCount
                                   ? lib.ComboBox1ItemIndex : -1);
    const bool free = !p_.Jobs.Running();
    ComboBox1->setEnabled(lib.ComboBox1Enabled && free);
    for (size_t i = 0; i < Edits.size(); ++i)
        if (Edits[i]->text() != L(lib.EditText[i])) Edits[i]->setText(L(lib.EditText[i]));
    Edit40->setText(L(lib.Edit40));
    SendPanel->setVisible(lib.SendPanelVisible);
    Send1->setText(L(lib.Send1Caption));
    Send1->setEnabled(lib.Send1Enabled && free);
    for (QPushButton* b : {ConnectB, ResetDSP, UpdateDSP, OpenLibraryB, LoadDirectoryB, MakeLibraryB}) b->setEnabled(free);
    SyncGauge(ProgressBar, lib.ProgressBar);
    SyncGauge(TotalProgress, lib.TotalProgress);
    Info->setText(L(lib.Info));
    ConnectedL->setText(L(lib.ConnectedL));
    ConnectB->setVisible(lib.ConnectBVisible);
    Panel1->setVisible(lib.Panel1Visible);
    Password_Edit->setVisible(lib.Password_EditVisible);
    Panel11->setText(L(lib.Panel11Caption));
    // The wait cursor follows HourGlass, which is set while a library file is read.
    if (lib.HourGlass) setCursor(Qt::WaitCursor); else unsetCursor();
    // Visibility is touched only when it differs, so repeated Syncs do not raise a window that is
    // already shown.
    if (lib.Visible != isVisible()) {
        setVisible(lib.Visible);
        // Activated as it comes up, with or without a window manager: the activation fills the title.
        if (lib.Visible) {
            raise();
            activateWindow();
        }
    }
}

// Only the header strip is attached, so drags start there or on the transparent title above it.
void TLoadAllMemForm::SetWindowDrag(ui::WindowDrag* drag) { drag->Attach(Image2); }

void TLoadAllMemForm::FormCreate() { LoadAllMemFormCreate(p_); }
// Runs on every window activation; see event.
void TLoadAllMemForm::FormActivate() { LoadAllMemFormActivate(p_); }

// The handlers that talk to the board, pump or show boxes run as roads: a quit asked meanwhile
// waits for their end (an end signal, once their first byte has gone out). Those that only read or
// write files are local roads: an end signal closes their boxes and dialogs. Those that transfer or change the library are jobs: refused while another
// job runs, whatever reached them (their buttons are disabled then too).
void TLoadAllMemForm::ComboBox1Change(int index) {
    ui::RoadScope road(ui::RoadKind::Local);
    // The index is stored only once the job is held, so a refused change leaves Library untouched.
    if (Job job(p_); job) {
        p_.Library.ComboBox1ItemIndex = index;
        kormund::ComboBox1Change(p_);
    } else {
        Sync();  // the list shows the model it had
    }
}

void TLoadAllMemForm::OpenLibraryBClick() {
    ui::RoadScope road(ui::RoadKind::Local);
    if (Job job(p_); job) kormund::OpenLibraryBClick(p_);
}

void TLoadAllMemForm::Send1Click() {
    ui::RoadScope road;
    if (Job job(p_); job) kormund::Send1Click(p_);
}

void TLoadAllMemForm::MakeLibraryBClick() {
    ui::RoadScope road(ui::RoadKind::Local);
    if (Job job(p_); job) kormund::MakeLibraryBClick(p_);
}

void TLoadAllMemForm::LoadDirectoryBClick() {
    ui::RoadScope road(ui::RoadKind::Local);
    if (Job job(p_); job) kormund::LoadDirectoryBClick(p_);
}

// Takes no road and no job: it only clears the name rows, then Syncs so the empty rows show at
// once.
void TLoadAllMemForm::Clear1BClick() { kormund::Clear1BClick(p_); Sync(); }

void TLoadAllMemForm::UpdateDSPClick() {
    ui::RoadScope road;
    if (Job job(p_); job) kormund::UpdateDSPClick(p_);
}

void TLoadAllMemForm::ResetDSPClick() {
    ui::RoadScope road;
    if (Job job(p_); job) kormund::ResetDSPClick(p_);
}

// The link-choice window it opens would start a link choice inside the running job.
void TLoadAllMemForm::ConnectBClick() {
    if (Job job(p_); job) kormund::ConnectBClick(p_);
}
// These four take no job, so they also work while a job runs.
void TLoadAllMemForm::Image1Click() { kormund::Image1Click(p_); }
void TLoadAllMemForm::webClick() { kormund::webClick(p_); }
void TLoadAllMemForm::mailClick() { kormund::mailClick(p_); }
void TLoadAllMemForm::LOGOImageClick() { kormund::LOGOImageClick(p_); }

// The text is copied into Library first because the Program-side handler compares
// Library.Password_Edit, not the widget. The filter calls this before the line edit handles the
// key, so the copy holds the text as it stood before this key.
void TLoadAllMemForm::Password_EditKeyDown(int key) {
    p_.Library.Password_Edit = ui::FromQt(Password_Edit->text());
    kormund::Password_EditKeyDown(p_, key);
}

void TLoadAllMemForm::BitBtn1Click() {
    // Does nothing without a host.
    if (p_.Host) p_.Host->ShowMainMenu();
}

void TLoadAllMemForm::MinimizarIconClick() { showMinimized(); }
void TLoadAllMemForm::CerrarIconClick() { kormund::CerrarIconClick(p_); }

bool TLoadAllMemForm::event(QEvent* e) {
    // FormActivate refreshes the header caption and the panel before the base class handles the
    // event.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(e);
}

void TLoadAllMemForm::changeEvent(QEvent* e) { QWidget::changeEvent(e); }

// Key presses in the password field are forwarded but not consumed, so the field still edits.
// Return and keypad Enter both become 13, the code Password_EditKeyDown waits for. A release on a
// link label is consumed after the link is opened.
bool TLoadAllMemForm::eventFilter(QObject* o, QEvent* e) {
    if (o == Password_Edit && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        Password_EditKeyDown(k == Qt::Key_Return || k == Qt::Key_Enter ? 13 : k);
    } else if ((o == web || o == mail) && e->type() == QEvent::MouseButtonRelease) {
        o == web ? webClick() : mailClick();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace kormund
