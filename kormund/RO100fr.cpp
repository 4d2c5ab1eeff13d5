/*
 * Builds the borderless Ethernet module window and keeps its widgets in step with the RO100Unit
 * the form owns. Edits by the user go into the unit through signal lambdas, the kormund handlers
 * change the unit, and Sync copies the unit back into the widgets. While Sync runs, syncing_ stops
 * the widgets' own change signals from writing back into the unit. Handlers that use the network
 * run inside a ui::RoadScope and a Job on the program. The title bar is a drawn picture plus two
 * icon labels whose mouse events the form filters for dragging, minimizing and closing.
 */
#include "kormund/RO100fr.h"

#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "kormund/Program.h"
#include "kormund/controls/RZNEdit.h"
#include "ui/Quit.h"

namespace kormund {

namespace {

// Each byte of the string becomes one character, and the text ends at the first NUL byte because
// it is read through c_str.
QString L1(const std::string& s) { return QString::fromLatin1(s.c_str()); }

// The title bar is drawn at run time as a dark strip with the caption. Image1 scales it to the
// label's width, so the fixed 360-pixel size only sets the proportions of the glyphs.
QPixmap TitlePicture() {
    QPixmap pm(360, 34);
    pm.fill(QColor(40, 44, 52));
    QPainter g(&pm);
    g.setPen(QColor(230, 230, 230));
    QFont f = g.font();
    f.setBold(true);
    f.setPointSize(12);
    g.setFont(f);
    g.drawText(QRect(12, 0, 300, 34), Qt::AlignVCenter | Qt::AlignLeft, "ETHERNET");
    return pm;
}

// With close true it draws a cross; otherwise it draws a bar near the bottom as the minimize
// glyph. Both use the title bar's background colour.
QPixmap IconPicture(bool close) {
    QPixmap pm(22, 22);
    pm.fill(QColor(40, 44, 52));
    QPainter g(&pm);
    g.setPen(QPen(QColor(230, 230, 230), 2));
    if (close) {
        g.drawLine(6, 6, 16, 16);
        g.drawLine(16, 6, 6, 16);
    } else {
        g.drawLine(6, 15, 16, 15);
    }
    return pm;
}

}  // namespace

TEM100Form::TEM100Form(Program& p, QWidget* parent) : QWidget(parent), p_(p) {
    setObjectName("EM100Form");
    setWindowTitle("ETHERNET");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Returns the widget as QWidget*, so each call below casts back to the concrete type it
    // created.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(name);
        return w;
    };

    Image1 = static_cast<QLabel*>(named(new QLabel, "Image1"));
    Image1->setPixmap(TitlePicture());
    Image1->setScaledContents(true);
    Image1->setMinimumSize(1, 34);
    Image1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Mouse events on the picture go to eventFilter, which drags the frameless window.
    Image1->installEventFilter(this);
    MinimizarIcon = static_cast<QLabel*>(named(new QLabel, "MinimizarIcon"));
    MinimizarIcon->setPixmap(IconPicture(false));
    MinimizarIcon->setAccessibleName("Minimize");
    MinimizarIcon->installEventFilter(this);
    CerrarIcon = static_cast<QLabel*>(named(new QLabel, "CerrarIcon"));
    CerrarIcon->setPixmap(IconPicture(true));
    CerrarIcon->setAccessibleName("Close");
    CerrarIcon->installEventFilter(this);

    ModelComboBox = static_cast<QComboBox*>(named(new QComboBox, "ModelComboBox"));
    for (const auto& m : EthernetModels) ModelComboBox->addItem(L1(m));
    ModelComboBox->setPlaceholderText("Select your model");
    // Index -1 leaves the placeholder showing. It matches the unit's default ModelComboBoxText,
    // which is no entry of EthernetModels.
    ModelComboBox->setCurrentIndex(-1);
    Label4 = static_cast<QLabel*>(named(new QLabel("1.- Search for"), "Label4"));
    ScanB = static_cast<QPushButton*>(named(new QPushButton("Scan"), "ScanB"));
    ScanProgress = static_cast<QProgressBar*>(named(new QProgressBar, "ScanProgress"));
    ScanProgress->setRange(0, 100);
    ScanProgress->setValue(0);
    Label2 = static_cast<QLabel*>(named(new QLabel, "Label2"));
    Label1 = static_cast<QLabel*>(named(new QLabel("2.- Select Processor"), "Label1"));
    ProcessorBox = static_cast<QComboBox*>(named(new QComboBox, "ProcessorBox"));
    Label3 = static_cast<QLabel*>(named(new QLabel("3.- Establish  Connection"), "Label3"));
    Label5 = static_cast<QLabel*>(named(new QLabel("IP"), "Label5"));
    ConnectB = static_cast<QPushButton*>(named(new QPushButton("Connect"), "ConnectB"));
    IdentifyButton1 = static_cast<QPushButton*>(named(new QPushButton("Identify Cabinet"), "IdentifyButton1"));
    IdentifyButton1->setToolTip("Blink Ethernet LEDS");

    ManagementGroup = static_cast<QGroupBox*>(named(new QGroupBox("IP Management"), "ManagementGroup"));
    struct Octet {
        TRealEdit** edit;
        const char* name;
        int min, max, value;
    };
    // The start values match the unit's default IPText of 192.168.0.1. The last octet is limited
    // to 1..254, while the others allow 0..255.
    const Octet octets[] = {{&IP01, "IP01", 0, 255, 192}, {&IP02, "IP02", 0, 255, 168},
                            {&IP03, "IP03", 0, 255, 0},   {&IP04, "IP04", 1, 254, 1}};
    auto* ipRow = new QHBoxLayout;
    for (size_t k = 0; k < 4; ++k) {
        auto* e = new TRealEdit(ManagementGroup);
        e->setObjectName(octets[k].name);
        e->SetFormatString("0");
        e->SetMaxLength(3);
        e->MinValue = octets[k].min;
        e->MaxValue = octets[k].max;
        e->SetValidate(true);
        e->SetValue(octets[k].value);
        e->setFixedWidth(46);
        *octets[k].edit = e;
        ipRow->addWidget(e);
        if (k < 3) ipRow->addWidget(new QLabel("."));
        // Each lambda captures its octet index k. The syncing_ check keeps Sync's own setText from
        // writing the same text back into the unit.
        connect(e, &QLineEdit::textChanged, this, [this, k](const QString& t) {
            if (!syncing_) u_.IPText[k] = t.toLatin1().toStdString();
        });
    }
    IP01->setToolTip("Frequency");
    ChangeIP = static_cast<QPushButton*>(named(new QPushButton("Change IP"), "ChangeIP"));
    HostEdit = static_cast<QLineEdit*>(named(new QLineEdit, "HostEdit"));
    HostEdit->setMaxLength(8);
    // textEdited fires only for user edits and not for setText, so the upper-casing here does not
    // recurse. The cursor is put back because setText moves it to the end; for example, typing
    // "ab" shows "AB" with the cursor still after B.
    connect(HostEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString up = t.toUpper();
        if (up != t) {
            const int pos = HostEdit->cursorPosition();
            HostEdit->setText(up);
            HostEdit->setCursorPosition(pos);
        }
        u_.HostEditText = up.toLatin1().toStdString();
    });
    ChangeName = static_cast<QPushButton*>(named(new QPushButton("Change Host Name"), "ChangeName"));
    auto* mg = new QGridLayout(ManagementGroup);
    mg->addLayout(ipRow, 0, 0);
    mg->addWidget(ChangeIP, 0, 1);
    mg->addWidget(HostEdit, 1, 0);
    mg->addWidget(ChangeName, 1, 1);

    IPList = static_cast<QListWidget*>(named(new QListWidget, "IPList"));
    IPList->installEventFilter(this);
    // clear and setCurrentRow inside Sync also emit currentRowChanged. The syncing_ guard keeps
    // those emissions from overwriting the unit's chosen row.
    connect(IPList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!syncing_) u_.IPListItemIndex = row;
    });
    IPList->setMinimumHeight(80);
    IPList->setMaximumHeight(120);
    StatusB = static_cast<QLabel*>(named(new QLabel("offline"), "StatusB"));

    auto* title = new QHBoxLayout;
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(0);
    title->addWidget(Image1, 1);
    title->addWidget(MinimizarIcon);
    title->addWidget(CerrarIcon);

    auto* body = new QGridLayout;
    body->addWidget(Label4, 0, 0);
    body->addWidget(ModelComboBox, 0, 1);
    body->addWidget(ScanB, 0, 2);
    body->addWidget(ScanProgress, 1, 0, 1, 3);
    body->addWidget(Label2, 2, 0, 1, 3);
    body->addWidget(Label1, 3, 0);
    body->addWidget(ProcessorBox, 3, 1, 1, 2);
    body->addWidget(Label3, 4, 0);
    body->addWidget(Label5, 4, 1);
    body->addWidget(ConnectB, 4, 2);
    body->addWidget(IdentifyButton1, 5, 2);
    body->addWidget(ManagementGroup, 6, 0, 1, 3);
    body->addWidget(IPList, 7, 0, 1, 3);
    body->addWidget(StatusB, 8, 0, 1, 3);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    outer->addLayout(title);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(10, 6, 10, 0);
    inner->addLayout(body);
    outer->addLayout(inner);

    // activated fires only on a user choice, so Sync's setCurrentIndex calls do not re-enter these
    // handlers.
    connect(ModelComboBox, &QComboBox::activated, this, &TEM100Form::ModelComboBoxChange);
    connect(ScanB, &QPushButton::clicked, this, &TEM100Form::ScanBClick);
    connect(ProcessorBox, &QComboBox::activated, this, &TEM100Form::ProcessorBoxClick);
    connect(ChangeIP, &QPushButton::clicked, this, &TEM100Form::ChangeIPClick);
    connect(ChangeName, &QPushButton::clicked, this, &TEM100Form::ChangeNameClick);
    connect(IdentifyButton1, &QPushButton::clicked, this, &TEM100Form::IdentifyButton1Click);
    connect(ConnectB, &QPushButton::clicked, this, &TEM100Form::ConnectBClick);

    // The refresh hook must be in place before EM100FormCreate, so that the initial state it sets
    // reaches the widgets. The destructor clears the hook again.
    u_.OnRefresh = [this] { Sync(); };
    EM100FormCreate(u_);
    adjustSize();
    // Centres the window on the screen it belongs to, using the size adjustSize just gave it.
    if (QScreen* s = screen()) move(s->geometry().center() - rect().center());
    Sync();
}

TEM100Form::~TEM100Form() { u_.OnRefresh = nullptr; }

void TEM100Form::Sync() {
    // Sync can be reached again through a refresh callback while it runs; the flag makes that
    // inner call a no-op.
    if (syncing_) return;
    syncing_ = true;
    auto vis = [](QWidget* w, const Shown& s) { w->setVisible(s.Visible); };
    vis(ScanB, u_.ScanB);
    vis(Label1, u_.Label1);
    vis(ProcessorBox, u_.ProcessorBox);
    vis(Label3, u_.Label3);
    vis(Label5, u_.Label5);
    vis(ConnectB, u_.ConnectB);
    vis(IdentifyButton1, u_.IdentifyButton1);
    vis(ManagementGroup, u_.ManagementGroup);
    ScanProgress->setValue(u_.ScanProgress);
    Label2->setText(L1(u_.Label2));
    Label5->setText(L1(u_.Label5Text));
    QStringList items;
    for (const auto& s : u_.ProcessorBoxItems) items << L1(s);
    QStringList shown;
    for (int i = 0; i < ProcessorBox->count(); ++i) shown << ProcessorBox->itemText(i);
    // Lists are rebuilt only when their text differs, so an unchanged list keeps its items and no
    // clear is emitted.
    if (items != shown) {
        ProcessorBox->clear();
        ProcessorBox->addItems(items);
    }
    // The unit's index is applied after any rebuild; an index of -1 leaves no entry chosen.
    ProcessorBox->setCurrentIndex(u_.ProcessorBoxItemIndex);
    QStringList lines;
    for (const auto& s : u_.IPListItems) lines << L1(s);
    QStringList listed;
    for (int i = 0; i < IPList->count(); ++i) listed << IPList->item(i)->text();
    if (lines != listed) {
        IPList->clear();
        IPList->addItems(lines);
    }
    IPList->setCurrentRow(u_.IPListItemIndex);
    TRealEdit* edits[] = {IP01, IP02, IP03, IP04};
    for (size_t k = 0; k < 4; ++k)
        if (edits[k]->Text() != u_.IPText[k]) edits[k]->setText(L1(u_.IPText[k]));
    if (HostEdit->text().toLatin1().toStdString() != u_.HostEditText) HostEdit->setText(L1(u_.HostEditText));
    StatusB->setText(L1(u_.StatusB));
    StatusB->setStyleSheet(u_.StatusBGreen ? "color: rgb(0,128,0);" : "");
    // Sync only hides the window; showing it is left to whoever opens the form. showEvent and
    // hideEvent keep u_.Visible equal to the shown state.
    if (!u_.Visible && isVisible()) hide();
    syncing_ = false;
}

// The handlers that wait on the network run as roads: a quit asked meanwhile waits for their end.
// Each is a job, refused while another runs (the TCP connect would close the socket under a running
// update; a new address or name would take the module away from it).
void TEM100Form::ModelComboBoxChange() {
    ui::RoadScope road;
    // When a job already runs, the combo goes back to the unit's model text. For the default
    // "Select your model", findText returns -1, so the placeholder shows again.
    if (Job job(p_); job) {
        kormund::ModelComboBoxChange(p_, u_, ModelComboBox->currentText().toLatin1().toStdString());
    } else {
        ModelComboBox->setCurrentIndex(ModelComboBox->findText(L1(u_.ModelComboBoxText)));
    }
    Sync();
}

void TEM100Form::ScanBClick() {
    ui::RoadScope road;
    if (Job job(p_); job) kormund::ScanBClick(p_, u_);
    Sync();
}

void TEM100Form::ProcessorBoxClick() {
    // The chosen index is copied into the unit first because the handler works from the unit. This
    // path takes no job and no road.
    u_.ProcessorBoxItemIndex = ProcessorBox->currentIndex();
    kormund::ProcessorBoxClick(u_);
    Sync();
}

void TEM100Form::ChangeIPClick() {
    ui::RoadScope road;
    if (Job job(p_); job) kormund::ChangeIPClick(p_, u_);
    Sync();
}

void TEM100Form::ChangeNameClick() {
    ui::RoadScope road;
    if (Job job(p_); job) kormund::ChangeNameClick(p_, u_);
    Sync();
}

void TEM100Form::IdentifyButton1Click() {
    ui::RoadScope road;
    // No Sync follows here, so nothing this handler changes in the unit is shown until the next
    // Sync.
    if (Job job(p_); job) kormund::IdentifyButton1Click(u_);
}

void TEM100Form::ConnectBClick() {
    ui::RoadScope road;
    if (Job job(p_); job) kormund::ConnectBClick(p_, u_);
    Sync();
}

void TEM100Form::ShowJobs() {
    // Only these six commands follow the job state. The processor box, the IP list and the edit
    // fields stay usable while a job runs.
    const bool free = !p_.Jobs.Running();
    for (QWidget* w : std::initializer_list<QWidget*>{ModelComboBox, ScanB, ConnectB, IdentifyButton1, ChangeIP, ChangeName})
        w->setEnabled(free);
}

void TEM100Form::MinimizarIconClick() { showMinimized(); }

void TEM100Form::CerrarIconClick() { close(); }


bool TEM100Form::eventFilter(QObject* o, QEvent* e) {
    if (o == IPList && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        // Delete and Backspace are passed to IPListKeyDown as 46 and 8. Any other key returns
        // false and reaches the list as usual.
        const int key = k == Qt::Key_Delete ? 46 : k == Qt::Key_Backspace ? 8 : 0;
        if (key) {
            // The unit is given the list's current row before the key handler runs, because that
            // handler acts on the unit's index.
            u_.IPListItemIndex = IPList->currentRow();
            IPListKeyDown(u_, key);
            Sync();
            return true;
        }
        return false;
    }
    // Acts on the release of any mouse button over the icon. The press is not taken here.
    if ((o == MinimizarIcon || o == CerrarIcon) && e->type() == QEvent::MouseButtonRelease) {
        if (o == MinimizarIcon) MinimizarIconClick();
        else CerrarIconClick();
        return true;
    }
    if (o == Image1) {
        // Dragging the borderless window by its picture.
        auto* m = static_cast<QMouseEvent*>(e);
        // The button check runs only when the event is a press, which is the case in which the
        // cast event is a mouse event.
        if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            // Stores the cursor's offset from the window's origin. Each move then keeps the
            // grabbed point under the cursor.
            dragOffset_ = QCursor::pos() - pos();
            dragging_ = true;
            return true;
        }
        if (e->type() == QEvent::MouseMove && dragging_) {
            move(QCursor::pos() - dragOffset_);
            return true;
        }
        // Any release over the picture ends the drag, whichever button was pressed.
        if (e->type() == QEvent::MouseButtonRelease) {
            dragging_ = false;
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TEM100Form::showEvent(QShowEvent* e) {
    u_.Visible = true;
    QWidget::showEvent(e);
}

void TEM100Form::hideEvent(QHideEvent* e) {
    u_.Visible = false;
    QWidget::hideEvent(e);
}

}  // namespace kormund
