#include "kormund/Progresion.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>

#include "kormund/Program.h"
#include "kormund/SystemInfo.h"
#include "ui/Dialogs.h"
#include "ui/Text.h"

namespace kormund {
namespace {

QString Latin1(const std::string& s) { return ui::ToQt(s); }
std::string Bytes8(const QString& s) { return ui::FromQt(s); }

}  // namespace

TProgresionForm::TProgresionForm(QWidget* parent) : QWidget(parent) {
    setObjectName("ProgresionForm");
    setWindowTitle("Opening Sarvik File");
    // A dialog's type: only then does the window manager learn whose window it is (KeepOver).
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(500, 80);
    Label1 = new QLabel("Opening ", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(10, 6, 480, 18);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setGeometry(10, 28, 480, 20);
    InfoL = new QLabel(this);
    InfoL->setObjectName("InfoL");
    InfoL->setGeometry(10, 54, 480, 18);
    Label2 = new QLabel("Loading...", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(10, 54, 480, 18);
    Label2->hide();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TProgresionForm::Sync(const ProgresionState& s) {
    Label1->setText(Latin1(s.Label1));
    ProgressBar1->setValue(s.Position);
    ProgressBar1->setVisible(s.BarVisible);
    InfoL->setText(Latin1(s.InfoL));
    if (s.Visible != isVisible()) setVisible(s.Visible);
}

SetupWindows::SetupWindows(Program& p, QWidget* mainForm, TSystemInfoForm* systemInfo, QWidget* owner)
    : ProgresionForm(std::make_unique<TProgresionForm>()), p_(p), mainForm_(mainForm), systemInfo_(systemInfo),
      owner_(owner) {
    p_.Setup.View = this;
}

SetupWindows::~SetupWindows() {
    if (p_.Setup.View == this) p_.Setup.View = nullptr;
}

void SetupWindows::ProgressChanged(const ProgresionState& s) {
    if (s.Visible && !ProgresionForm->isVisible()) {
        // Each showing in a window of its own: a window hidden and at once shown again can be lost
        // by a window manager that is still withdrawing it when the new map comes.
        if (ProgresionForm->testAttribute(Qt::WA_WState_Created))
            ProgresionForm = std::make_unique<TProgresionForm>();
        // Over the window whose work it shows, or a window manager may stack it under that window.
        QWidget* owner = owner_ && owner_->isVisible() ? owner_ : QApplication::activeWindow();
        ui::KeepOver(*ProgresionForm, owner == ProgresionForm.get() ? nullptr : owner);
    }
    ProgresionForm->Sync(s);
}

void SetupWindows::ReadSystemInfo(SystemInfoTexts& t) {
    if (!systemInfo_) return;
    t.ProjectName = Bytes8(systemInfo_->ProjectName->text());
    t.Engineer = Bytes8(systemInfo_->EngineerLabel->text());
    t.Comments = Bytes8(systemInfo_->Comments->toPlainText());
}

void SetupWindows::WriteSystemInfo(const SystemInfoTexts& t) {
    if (!systemInfo_) return;
    systemInfo_->ProjectName->setText(Latin1(t.ProjectName));
    systemInfo_->EngineerLabel->setText(Latin1(t.Engineer));
    systemInfo_->Comments->setPlainText(Latin1(t.Comments));
}

void SetupWindows::MainCaptionChanged(const std::string& caption) {
    if (mainForm_) mainForm_->setWindowTitle(Latin1(caption));
}

// The editor main form's own dialogs (OpenDialog1, SaveDialog1) carry the titles, filter and options.
bool SetupWindows::RunOpenSetupDialog(std::string& fileName) {
    return RunFormDialog("OpenDialog1", fileName);
}

bool SetupWindows::RunSaveSetupDialog(std::string& fileName) {
    return RunFormDialog("SaveDialog1", fileName);
}

bool SetupWindows::RunFormDialog(const char* name, std::string& fileName) {
    auto* d = mainForm_ ? mainForm_->findChild<QFileDialog*>(name) : nullptr;
    if (!d) return false;
    d->selectFile(ui::PathToQt(fileName));
    if (!ui::RunDialog(*d) || d->selectedFiles().isEmpty()) return false;
    fileName = ui::PathFromQt(d->selectedFiles().front());
    return true;
}

}  // namespace kormund
