/*
 * Builds TMainMenu, the Qt widget over Program's Main and Editing state. The constructor lays out
 * the controls and connects each signal to a member slot, and that slot forwards to the matching
 * kormund routine. Sync copies model state back into the widgets while syncing_ is set, so the
 * signals that Sync's setters raise are ignored. Device, connect and file commands run through
 * AsJob: each runs inside a road scope, only when a Job is granted, and Sync disables their
 * buttons while a job runs. Label9 releases and FrecToneEdit key presses reach their handlers
 * through eventFilter.
 */
#include "kormund/MainMenuForm.h"

#include "kormund/MainEditing.h"

#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "kormund/FormParts.h"
#include "kormund/Program.h"
#include "kormund/controls/RZNEdit.h"
#include "ui/Quit.h"
#include "ui/Text.h"

namespace kormund {

namespace {
// Converts a model string to a QString through ui::ToQt.
QString L(const std::string& s) { return ui::ToQt(s); }

void Apply(QWidget* w, bool visible, bool enabled) {
    w->setVisible(visible);
    w->setEnabled(enabled);
}

// Qt filter string with two entries separated by ";;": setup files and all files.
const char* const SetupFilter = "Xelb 22 Files *.x22 (*.x22);;All Files *.* (*)";

// The dialog is owned by owner. With the default suffix, a name typed without an extension gets
// "x22" added.
QFileDialog* SetupDialog(QWidget* owner, const char* name, const char* title) {
    auto* d = new QFileDialog(owner, title, QString(), SetupFilter);
    d->setObjectName(name);
    d->setDefaultSuffix("x22");
    return d;
}

// A clamped real-number edit of the form.
TRealEdit* MakeRealEdit(QWidget* owner, const char* name, const char* format, long double min, long double max,
                        long double value, int maxLength) {
    // Returns a new edit owned by owner; the caller places it in a layout.
    auto* e = new TRealEdit(owner);
    e->setObjectName(name);
    e->SetFormatString(format);
    e->MinValue = min;
    e->MaxValue = max;
    e->SetValidate(true);
    e->SetValue(value);
    e->SetMaxLength(maxLength);
    return e;
}
}  // namespace

TMainMenu::TMainMenu(Program& p, QWidget* parent) : QWidget(parent), p_(p) {
    setObjectName("MainMenu");
    setWindowTitle("MainMenu");
    // The window has no frame, so closing and minimizing go through CerrarIcon and MinimizarIcon.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    auto* g = new QGridLayout(this);
    // Creates a button owned by owner (this by default), sets a tooltip only when hint is
    // non-empty, and places the button in grid (g by default).
    auto button = [&](QPushButton*& b, const char* name, const char* text, const char* hint, int row, int col,
                      QWidget* owner = nullptr, QGridLayout* grid = nullptr) {
        b = new QPushButton(text, owner ? owner : this);
        b->setObjectName(name);
        if (*hint) b->setToolTip(hint);
        (grid ? grid : g)->addWidget(b, row, col);
    };
    CerrarIcon = MakeIcon("CerrarIcon", "X", "Close", QColor(170, 40, 40), 22, this);
    MinimizarIcon = MakeIcon("MinimizarIcon", "_", "Minimize", QColor(60, 60, 60), 22, this);
    g->addWidget(MinimizarIcon, 0, 4);
    g->addWidget(CerrarIcon, 0, 5);
    InfoLabel = new QLabel("No Connected", this);
    InfoLabel->setObjectName("InfoLabel");
    g->addWidget(InfoLabel, 0, 0, 1, 4);
    auto* label8 = new QLabel("Name", this);
    label8->setObjectName("Label8");
    g->addWidget(label8, 1, 0);
    SystemName = new QLineEdit("NoName", this);
    SystemName->setObjectName("SystemName");
    SystemName->setMaxLength(40);
    g->addWidget(SystemName, 1, 1, 1, 3);
    Label9 = new QLabel("PROGRAM", this);
    Label9->setObjectName("Label9");
    // QLabel has no clicked signal, so clicks reach Label9Click through eventFilter.
    Label9->installEventFilter(this);
    g->addWidget(Label9, 2, 0);
    auto* label2 = new QLabel("Number", this);
    label2->setObjectName("Label2");
    g->addWidget(label2, 2, 1);
    NProgramSpin = new QSpinBox(this);
    NProgramSpin->setObjectName("NProgramSpin");
    // Sync later sets the range and value again from the model's NProgramSpin.
    NProgramSpin->setRange(1, 13);
    NProgramSpin->setValue(1);
    NProgramSpin->setToolTip("Select Memory to Load / Store");
    g->addWidget(NProgramSpin, 2, 2);
    button(SystemInfoB, "SystemInfoB", "System Info", "", 3, 0);
    button(LoadAllMemB, "LoadAllMemB", "Library", "", 3, 1);
    button(CopyAllMem, "CopyAllMem", "Same Copy at All Memories", "", 3, 2);
    button(UpdateDSP, "UpdateDSP", "DSP", "Update DSP Program", 4, 0);
    button(ResetDSP, "ResetDSP", "RST", "Reset DSP", 4, 1);
    button(NewButton, "NewButton", "New", "New File", 4, 2);
    button(OpenButton, "OpenButton", "Open", "Open File", 4, 3);
    button(SaveButton, "SaveButton", "Save", "Save to File", 5, 0);
    button(AcercadeButton, "AcercadeButton", "About", "About us", 5, 1);
    button(ConnectButton, "ConnectButton", "Connect", "Connect", 5, 2);
    button(ReadButton, "ReadButton", "Read", "Read From Xelb 22", 5, 3);
    button(WriteButton, "WriteButton", "Write", "Write to Xelb 22 Memory", 6, 0);
    button(ChangeButton, "ChangeButton", "Change", "Change Xelb 22 Memory", 6, 1);
    button(EthernetB, "EthernetB", "ETHERNET", "", 7, 2);

    Panel4 = new QWidget(this);
    Panel4->setObjectName("Panel4");
    auto* p4 = new QGridLayout(Panel4);
    button(BlockB, "BlockB", "Block", "To Block Xelb 22 Keyboard", 0, 0, Panel4, p4);
    button(UnblockB, "UnblockB", "Unblock", "Unblock Xelb 22 Keyboard", 0, 1, Panel4, p4);
    button(PasswordB, "PasswordB", "Password", "Set Password", 0, 2, Panel4, p4);
    button(OnlyChangeProgB, "OnlyChangeProgB", "Only change", "Unblock Xelb 22 Keyboard", 0, 3, Panel4, p4);
    g->addWidget(Panel4, 8, 0, 1, 4);
    // The keyboard-lock and password buttons start hidden inside Panel4; nothing in this file
    // shows the panel.
    Panel4->hide();

    // Hidden controls.
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(1, 2);
    SpinEdit1->setValue(1);
    g->addWidget(SpinEdit1, 9, 0);
    button(SpeedButton1, "SpeedButton1", "Display ON", "", 9, 1);
    button(ShowCoeffButton, "ShowCoeffButton", "Show Coeff", "", 9, 2);
    button(ReportButton, "ReportButton", "Report", "", 9, 3);
    RealEdit1 = MakeRealEdit(this, "RealEdit1", "0.0", 0, 2, 0.5, 2);
    RealEdit2 = MakeRealEdit(this, "RealEdit2", "0.0", 0, 2, 0.5, 2);
    edit1 = new QLineEdit(this);
    edit1->setObjectName("edit1");
    Panel5 = new QWidget(this);
    Panel5->setObjectName("Panel5");
    Panel6 = new QWidget(this);
    Panel6->setObjectName("Panel6");
    int col = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{RealEdit1, RealEdit2, edit1, Panel5, Panel6})
        g->addWidget(w, 10, col++);
    for (TRealEdit* e : {RealEdit1, RealEdit2}) e->setReadOnly(true);
    // These controls are placed in rows 9 and 10 and then hidden. Their handlers still run when
    // called directly.
    for (QWidget* w : std::initializer_list<QWidget*>{SpinEdit1, SpeedButton1, ShowCoeffButton, ReportButton,
                                                     RealEdit1, RealEdit2, edit1, Panel5, Panel6})
        w->hide();

    // Signal generator.
    Generator = new QWidget(this);
    Generator->setObjectName("Generator");
    auto* gen = new QGridLayout(Generator);
    auto* label19 = new QLabel("SIGNAL GENERATOR", Generator);
    label19->setObjectName("Label19");
    gen->addWidget(label19, 0, 0, 1, 3);
    FrecToneEdit = MakeRealEdit(Generator, "FrecToneEdit", "0", 10, 22000, 1000, 5);
    // FrecToneEdit's key presses go through eventFilter.
    FrecToneEdit->installEventFilter(this);
    gen->addWidget(FrecToneEdit, 1, 0);
    auto* label18 = new QLabel("Hz ", Generator);
    label18->setObjectName("Label18");
    gen->addWidget(label18, 1, 1);
    struct Kind {
        QRadioButton*& button;
        const char* name;
        const char* text;
        int tag;
    };
    for (const Kind& k : {Kind{ToneB, "ToneB", "Tone", 1}, Kind{WhiteB, "WhiteB", "White Noise", 2},
                          Kind{PinkB, "PinkB", "Pink Noise", 3}}) {
        k.button = new QRadioButton(k.text, Generator);
        k.button->setObjectName(k.name);
        k.button->setProperty("Tag", k.tag);
        // The tag also picks the column (1, 2, 3 go to 0, 1, 2). Every radio button calls
        // ToneBClick, which reads the tag from the sender.
        gen->addWidget(k.button, 2, k.tag - 1);
        connect(k.button, &QRadioButton::clicked, this, &TMainMenu::ToneBClick);
    }
    ToneB->setChecked(true);
    g->addWidget(Generator, 11, 0, 1, 4);

    // ImageList1 holds the real-time glyph off at index 0 and on at index 1; Sync picks between
    // them with RealTimeGlyphOn.
    ImageList1 = {GlyphPicture("RT", QColor(90, 90, 90), 16), GlyphPicture("RT", QColor(200, 30, 30), 16)};
    ImageList2 = {GlyphPicture("A", QColor(40, 90, 160), 16), GlyphPicture("B", QColor(40, 140, 60), 16),
                  GlyphPicture("C", QColor(160, 110, 30), 16)};
    RealTimeGlyph = ImageList1[0];
    OpenDialog1 = SetupDialog(this, "OpenDialog1", "Open Xelb22 File");
    // The open dialog accepts only existing files, and the save dialog runs in save mode.
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    SaveDialog1 = SetupDialog(this, "SaveDialog1", "Save Xelb22 FIle");
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);

    connect(ReadButton, &QPushButton::clicked, this, &TMainMenu::ReadButtonClick);
    connect(WriteButton, &QPushButton::clicked, this, &TMainMenu::WriteButtonClick);
    connect(ChangeButton, &QPushButton::clicked, this, &TMainMenu::ChangeButtonClick);
    connect(BlockB, &QPushButton::clicked, this, &TMainMenu::BlockBClick);
    connect(UnblockB, &QPushButton::clicked, this, &TMainMenu::UnblockBClick);
    connect(PasswordB, &QPushButton::clicked, this, &TMainMenu::PasswordBClick);
    connect(OnlyChangeProgB, &QPushButton::clicked, this, &TMainMenu::OnlyChangeProgBClick);
    connect(UpdateDSP, &QPushButton::clicked, this, &TMainMenu::UpdateDSPClick);
    connect(ResetDSP, &QPushButton::clicked, this, &TMainMenu::ResetDSPClick);
    connect(CopyAllMem, &QPushButton::clicked, this, &TMainMenu::CopyAllMemClick);
    connect(ConnectButton, &QPushButton::clicked, this, &TMainMenu::ConnectButtonClick);
    connect(LoadAllMemB, &QPushButton::clicked, this, &TMainMenu::LoadAllMemBClick);
    connect(SystemInfoB, &QPushButton::clicked, this, &TMainMenu::SystemInfoClick);
    connect(AcercadeButton, &QPushButton::clicked, this, &TMainMenu::AcercadeButtonClick);
    connect(EthernetB, &QPushButton::clicked, this, &TMainMenu::EthernetBClick);
    connect(NewButton, &QPushButton::clicked, this, &TMainMenu::NewButtonClick);
    connect(OpenButton, &QPushButton::clicked, this, &TMainMenu::OpenButtonClick);
    connect(SaveButton, &QPushButton::clicked, this, &TMainMenu::SaveButtonClick);
    connect(SystemName, &QLineEdit::textChanged, this, &TMainMenu::SystemNameChange);
    connect(NProgramSpin, &QSpinBox::valueChanged, this, [this](int v) {
        // The model takes the spin value only for user changes; values set by Sync are not written
        // back.
        if (!syncing_) p_.Main.NProgramSpin.Value = v;
    });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TMainMenu::SpinEdit1Change);
    connect(SpeedButton1, &QPushButton::clicked, this, &TMainMenu::SpeedButton1Click);
    connect(ShowCoeffButton, &QPushButton::clicked, this, &TMainMenu::ShowCoeffButtonClick);
    connect(CerrarIcon, &QAbstractButton::clicked, this, &TMainMenu::CerrarIconClick);
    connect(MinimizarIcon, &QAbstractButton::clicked, this, &TMainMenu::MinimizarIconClick);

    // Model defaults are set first, then Sync copies them into the widgets.
    MainMenuFormCreate(p);
    Sync();
}

void TMainMenu::Sync() {
    syncing_ = true;
    const auto& m = p_.Main;
    InfoLabel->setText(L(m.InfoLabel));
    InfoLabel->setStyleSheet(m.InfoLabelGreen ? "color: rgb(0,128,0);" : "");
    // Text is set only when it differs from the model, so an edit that already matches is left
    // alone.
    if (SystemName->text() != L(m.SystemName)) SystemName->setText(L(m.SystemName));
    // The range is set before the value, so QSpinBox clamps the value into the model's range.
    NProgramSpin->setRange(m.NProgramSpin.MinValue, m.NProgramSpin.MaxValue);
    NProgramSpin->setValue(m.NProgramSpin.Value);
    // The commands that are jobs wait while one runs.
    const bool free = !p_.Jobs.Running();
    NProgramSpin->setEnabled(m.NProgramSpin.Enabled && free);
    const std::pair<QPushButton*, const ControlState*> controls[] = {{ReadButton, &m.ReadButton},
        {WriteButton, &m.WriteButton}, {ChangeButton, &m.ChangeButton}, {UpdateDSP, &m.UpdateDSP},
        {ResetDSP, &m.ResetDSP}, {UnblockB, &m.UnblockB}, {BlockB, &m.BlockB}, {PasswordB, &m.PasswordB},
        {OnlyChangeProgB, &m.OnlyChangeProgB}, {CopyAllMem, &m.CopyAllMem}};
    // These ten buttons follow their model state and are also disabled while a job runs. EthernetB
    // and LoadAllMemB, below, follow the model alone. Connect, New, Open and Save only change
    // their enabled state.
    for (auto [w, s] : controls) Apply(w, s->Visible, s->Enabled && free);
    Apply(EthernetB, m.EthernetB.Visible, m.EthernetB.Enabled);
    Apply(LoadAllMemB, m.LoadAllMemB.Visible, m.LoadAllMemB.Enabled);
    for (QPushButton* b : {ConnectButton, NewButton, OpenButton, SaveButton}) b->setEnabled(free);
    const auto& e = p_.Editing;
    SpinEdit1->setValue(e.SpinEdit1.Value);
    if (FrecToneEdit->Text() != e.FrecToneEdit.Text) FrecToneEdit->setText(L(e.FrecToneEdit.Text));
    // The radio button whose Tag equals SignalKind is checked. Radio buttons sharing a parent are
    // auto-exclusive, so the others clear.
    for (QRadioButton* b : {ToneB, WhiteB, PinkB})
        if (TagOf(b) == e.SignalKind) b->setChecked(true);
    RealTimeGlyph = ImageList1[m.RealTimeGlyphOn ? 1 : 0];
    // Cleared only at the end, so the handlers ignore signals raised by every setter above.
    syncing_ = false;
}

// Device handlers run as roads: a quit asked meanwhile waits for their end. Each is a job, refused
// while another runs.
namespace {
template <class F>
void AsJob(Program& p, F&& command) {
    // The scope and the job both last until the call returns. When the job tests false, the
    // command is skipped without any message.
    ui::RoadScope road;
    if (Job job(p); job) command(p);
}
}  // namespace

void TMainMenu::ReadButtonClick() { AsJob(p_, kormund::ReadButtonClick); }
void TMainMenu::WriteButtonClick() { AsJob(p_, kormund::WriteButtonClick); }
void TMainMenu::ChangeButtonClick() { AsJob(p_, kormund::ChangeButtonClick); }
void TMainMenu::BlockBClick() { AsJob(p_, kormund::BlockBClick); }
void TMainMenu::UnblockBClick() { AsJob(p_, kormund::UnblockBClick); }
void TMainMenu::PasswordBClick() { AsJob(p_, kormund::PasswordBClick); }
void TMainMenu::OnlyChangeProgBClick() { AsJob(p_, kormund::OnlyChangeProgBClick); }
void TMainMenu::UpdateDSPClick() { AsJob(p_, kormund::MainUpdateDSPClick); }
void TMainMenu::ResetDSPClick() { AsJob(p_, kormund::MainResetDSPClick); }
void TMainMenu::CopyAllMemClick() { AsJob(p_, kormund::CopyAllMemClick); }
// The link-choice window it opens would start a link choice inside the running job.
void TMainMenu::ConnectButtonClick() {
    AsJob(p_, [](Program& p) {
        p.Connect.Visible = true;
        p.Refresh();
    });
}
// The library, system info, about and Ethernet windows open through Host and do nothing without
// one. These calls are not wrapped in jobs.
void TMainMenu::LoadAllMemBClick() { if (p_.Host) p_.Host->ShowLibraryModal(); }
void TMainMenu::SystemInfoClick() { if (p_.Host) p_.Host->ShowSystemInfoModal(); }
void TMainMenu::AcercadeButtonClick() { if (p_.Host) p_.Host->ShowAcercadeModal(); }
void TMainMenu::EthernetBClick() { if (p_.Host) p_.Host->ShowEthernetWindow(); }
void TMainMenu::CerrarIconClick() { kormund::CerrarIconClick(p_); }
void TMainMenu::MinimizarIconClick() { showMinimized(); }
void TMainMenu::FormActivate() { MainMenuFormActivate(p_); }

void TMainMenu::SystemNameChange() {
    // Sync's setText raises textChanged, so model writes are skipped while syncing.
    if (syncing_) return;
    p_.Main.SystemName = ui::FromQt(SystemName->text());
    kormund::SystemNameChange(p_);
}

void TMainMenu::Label9Click() {
    kormund::Label9Click(p_);
    // Sync runs afterwards so the buttons revealed on the 20th click appear.
    Sync();
}

bool TMainMenu::eventFilter(QObject* o, QEvent* e) {
    // A mouse release on Label9 counts as one click.
    if (o == Label9 && e->type() == QEvent::MouseButtonRelease) Label9Click();
    if (o == FrecToneEdit && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // The key-down event carries the virtual key: 13 for Enter.
        FrecToneEditKeyDown(key == Qt::Key_Return || key == Qt::Key_Enter ? 13 : key);
    }
    // The base filter's answer is returned, so the label and the edit still receive these events.
    return QWidget::eventFilter(o, e);
}

// Editing commands: the unit routines of MainEditing.
// They load or save the model that an import builds its images from.
void TMainMenu::NewButtonClick() { AsJob(p_, kormund::NewButtonClick); }
void TMainMenu::OpenButtonClick() { AsJob(p_, kormund::OpenButtonClick); }
void TMainMenu::SaveButtonClick() { AsJob(p_, kormund::SaveButtonClick); }
void TMainMenu::RealTimeBClick() {
    kormund::RealTimeBClick(p_);
    // Sync runs afterwards so the glyph and the model agree.
    Sync();
}
void TMainMenu::SpeedButton1Click() { kormund::SpeedButton1Click(p_); }
void TMainMenu::Peq1Btnclick() { kormund::Peq1Btnclick(p_); }
void TMainMenu::Gain1Btnclick() { kormund::Gain1Btnclick(p_); }
void TMainMenu::Delay1Btnclick() { kormund::Delay1Btnclick(p_); }
void TMainMenu::Xover1Btnclick() {
    // Passes the sender's object name, or an empty string when there is no sender; in that case
    // the crossover digit is left unchanged.
    kormund::Xover1Btnclick(p_, sender() ? sender()->objectName().toStdString() : std::string());
}
void TMainMenu::Dynamic1Btnclick() { kormund::Dynamic1Btnclick(p_); }
void TMainMenu::DynPeak1BtnClick() { kormund::DynPeak1BtnClick(p_); }
void TMainMenu::LoudnessB1click() { kormund::LoudnessB1click(p_); }
void TMainMenu::FinalResponseClick() { kormund::FinalResponseClick(p_); }
// A click on the graph shows the final response, the same as its button.
void TMainMenu::xygraph1Click() { kormund::FinalResponseClick(p_); }
void TMainMenu::ShowCoeffButtonClick() { kormund::ShowCoeffButtonClick(p_); }
void TMainMenu::CopyOutsBClick() { kormund::CopyOutsBClick(p_); }
// The sender's Tag is the output number; Route1BClick ignores tags other than 1 and 2.
void TMainMenu::Route1BClick() { kormund::Route1BClick(p_, TagOf(sender())); }

void TMainMenu::SpinEdit1Change() {
    if (syncing_) return;
    // The model is written only for user changes.
    p_.Editing.SpinEdit1.SetValue(SpinEdit1->value());
    kormund::SpinEdit1Change(p_);
}

void TMainMenu::ToneBClick() {
    kormund::ToneBClick(p_, TagOf(sender()));
    // Sync re-checks the radio button that matches the stored SignalKind.
    Sync();
}

void TMainMenu::FrecToneEditKeyDown(int key) {
    // The widget text is copied into the model first, because the handler works on the model's
    // edit. Sync then writes the resulting text back.
    p_.Editing.FrecToneEdit.Text = FrecToneEdit->Text();
    kormund::FrecToneEditKeyDown(p_, key);
    Sync();
}

}  // namespace kormund
