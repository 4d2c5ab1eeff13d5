#include "kormund/MainMenuForm.h"

#include "kormund/MainEditing.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

#include "kormund/Program.h"

namespace kormund {

namespace {
QString L(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

void Apply(QWidget* w, const ControlState& s) {
    w->setVisible(s.Visible);
    w->setEnabled(s.Enabled);
}
}  // namespace

TMainMenu::TMainMenu(Program& p, QWidget* parent) : QWidget(parent), p_(p) {
    setObjectName("MainMenu");
    setWindowTitle("MainMenu");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    auto* g = new QGridLayout(this);
    auto button = [&](QPushButton*& b, const char* name, const char* text, const char* hint, int row, int col) {
        b = new QPushButton(text, this);
        b->setObjectName(name);
        if (*hint) b->setToolTip(hint);
        g->addWidget(b, row, col);
    };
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
    Label9->installEventFilter(this);
    g->addWidget(Label9, 2, 0);
    auto* label2 = new QLabel("Number", this);
    label2->setObjectName("Label2");
    g->addWidget(label2, 2, 1);
    NProgramSpin = new QSpinBox(this);
    NProgramSpin->setObjectName("NProgramSpin");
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
    button(BlockB, "BlockB", "Block", "To Block Xelb 22 Keyboard", 6, 2);
    button(UnblockB, "UnblockB", "Unblock", "Unblock Xelb 22 Keyboard", 6, 3);
    button(PasswordB, "PasswordB", "Password", "Set Password", 7, 0);
    button(OnlyChangeProgB, "OnlyChangeProgB", "Only change", "Unblock Xelb 22 Keyboard", 7, 1);
    button(EthernetB, "EthernetB", "ETHERNET", "", 7, 2);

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
        if (!syncing_) p_.Main.NProgramSpin.Value = v;
    });

    MainMenuFormCreate(p);
    Sync();
}

void TMainMenu::Sync() {
    syncing_ = true;
    const auto& m = p_.Main;
    InfoLabel->setText(L(m.InfoLabel));
    InfoLabel->setStyleSheet(m.InfoLabelGreen ? "color: rgb(0,128,0);" : "");
    if (SystemName->text() != L(m.SystemName)) SystemName->setText(L(m.SystemName));
    NProgramSpin->setRange(m.NProgramSpin.MinValue, m.NProgramSpin.MaxValue);
    NProgramSpin->setValue(m.NProgramSpin.Value);
    NProgramSpin->setEnabled(m.NProgramSpin.Enabled);
    const std::pair<QPushButton*, const ControlState*> controls[] = {{ReadButton, &m.ReadButton},
        {WriteButton, &m.WriteButton}, {ChangeButton, &m.ChangeButton}, {UpdateDSP, &m.UpdateDSP},
        {ResetDSP, &m.ResetDSP}, {UnblockB, &m.UnblockB}, {BlockB, &m.BlockB}, {PasswordB, &m.PasswordB},
        {OnlyChangeProgB, &m.OnlyChangeProgB}, {EthernetB, &m.EthernetB}, {CopyAllMem, &m.CopyAllMem},
        {LoadAllMemB, &m.LoadAllMemB}};
    for (auto [w, s] : controls) Apply(w, *s);
    syncing_ = false;
}

void TMainMenu::ReadButtonClick() { kormund::ReadButtonClick(p_); }
void TMainMenu::WriteButtonClick() { kormund::WriteButtonClick(p_); }
void TMainMenu::ChangeButtonClick() { kormund::ChangeButtonClick(p_); }
void TMainMenu::BlockBClick() { kormund::BlockBClick(p_); }
void TMainMenu::UnblockBClick() { kormund::UnblockBClick(p_); }
void TMainMenu::PasswordBClick() { kormund::PasswordBClick(p_); }
void TMainMenu::OnlyChangeProgBClick() { kormund::OnlyChangeProgBClick(p_); }
void TMainMenu::UpdateDSPClick() { kormund::MainUpdateDSPClick(p_); }
void TMainMenu::ResetDSPClick() { kormund::MainResetDSPClick(p_); }
void TMainMenu::CopyAllMemClick() { kormund::CopyAllMemClick(p_); }
void TMainMenu::ConnectButtonClick() { p_.Connect.Visible = true; p_.Refresh(); }
void TMainMenu::LoadAllMemBClick() { if (p_.Host) p_.Host->ShowLibraryModal(); }
void TMainMenu::SystemInfoClick() { if (p_.Host) p_.Host->ShowSystemInfoModal(); }
void TMainMenu::AcercadeButtonClick() { if (p_.Host) p_.Host->ShowAcercadeModal(); }
void TMainMenu::EthernetBClick() { if (p_.Host) p_.Host->ShowEthernetWindow(); }
void TMainMenu::CerrarIconClick() { kormund::CerrarIconClick(p_); }
void TMainMenu::MinimizarIconClick() { showMinimized(); }
void TMainMenu::FormActivate() { MainMenuFormActivate(p_); }

void TMainMenu::SystemNameChange() {
    if (syncing_) return;
    p_.Main.SystemName = SystemName->text().toLatin1().toStdString();
    kormund::SystemNameChange(p_);
}

void TMainMenu::Label9Click() {
    kormund::Label9Click(p_);
    Sync();
}

bool TMainMenu::eventFilter(QObject* o, QEvent* e) {
    if (o == Label9 && e->type() == QEvent::MouseButtonRelease) Label9Click();
    return QWidget::eventFilter(o, e);
}

// Editing commands: the unit routines of MainEditing.
void TMainMenu::NewButtonClick() { kormund::NewButtonClick(p_); }
void TMainMenu::OpenButtonClick() { kormund::OpenButtonClick(p_); }
void TMainMenu::SaveButtonClick() { kormund::SaveButtonClick(p_); }
void TMainMenu::RealTimeBClick() { kormund::RealTimeBClick(p_); }
void TMainMenu::SpeedButton1Click() { kormund::SpeedButton1Click(p_); }

}  // namespace kormund
