/*
 * Builds the program's windows in a fixed order, records that order in CreationOrder, and serves
 * as the FormHost through which the shared Program asks for windows to be synced, shown or used
 * for file dialogs. Sync pushes the Program's state into each form in turn. The modal waits poll
 * the form's visibility every 20 ms under application modality instead of running an event loop,
 * and stop early once the program is ending. A close filter on four windows turns the window
 * manager's close of the last window the user can see into a close of the connect form.
 */
#include "kormund/KormundWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>

#include "kormund/Acercade.h"
#include "kormund/ConnectForm.h"
#include "kormund/DATAForm.h"
#include "kormund/LoadAllMemForm.h"
#include "kormund/MainMenuForm.h"
#include "kormund/SystemInfo.h"
#include "kormund/WSerialInfoForm.h"
#include "ui/Dialogs.h"
#include "ui/Quit.h"
#include "ui/Text.h"
#include "ui/Wait.h"
#include "kormund/RO100fr.h"
#include "ui/Widgets.h"

namespace kormund {

namespace {

// A window that the user can go on with: not the transfer status window (a tool window), a popup or a tip.
bool ShownWindow(const QWidget* w) {
    // windowType() keeps only the type bits of the flags, so a visible tool window, popup or tip
    // never counts as one the user can go on with.
    const Qt::WindowType t = w->windowType();
    return w->isWindow() && w->isVisible() && t != Qt::Tool && t != Qt::Popup && t != Qt::ToolTip;
}

}  // namespace

// The window manager's close of the last window shown ends the program as the close control does;
// during a road the window stays until the road has ended.
class LastWindowClose : public QObject {
public:
    explicit LastWindowClose(KormundWindows& w) : w_(w) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Only closes from the window manager pass; a close the program makes itself, such as
        // CloseMainForm's, is not spontaneous and goes through untouched.
        if (e->type() != QEvent::Close || !e->spontaneous()) return false;
        auto* closing = static_cast<QWidget*>(o);
        if (closing == w_.ConnectForm.get()) return false;  // its own close ends the program
        // Any other window still shown means this is not the last one, and the close goes ahead as
        // usual.
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != closing && ShownWindow(other)) return false;
        // While a road runs, the close event is ignored after CloseMainForm, so the window stays
        // until the road ends; otherwise it closes now.
        const bool keep = ui::RoadRunning();
        w_.CloseMainForm();
        if (!keep) return false;
        e->ignore();
        return true;
    }

private:
    KormundWindows& w_;
};

// The windows register as the Program's host here and unregister in the destructor, so the Program
// never holds a host that is gone.
KormundWindows::KormundWindows(Program& p) : FormDragState(std::make_unique<ui::WindowDrag>()), p_(p) {
    p_.Host = this;
    Hints = std::make_unique<ui::ApplicationHint>([this](const QString& hint) {
        if (p_.OnHint) p_.OnHint(ui::FromQt(hint));
    });
}

KormundWindows::~KormundWindows() { p_.Host = nullptr; }

void KormundWindows::CreateAll() {
    // The program ends through its main form's close (ui::QuitWhenIdle), never through Qt's quit,
    // which closes every window at once.
    QApplication::setQuitOnLastWindowClosed(false);
    p_.Connect.Panel11Caption = "Kormund 1.9.0.0";
    ConnectForm = std::make_unique<TConnectForm>(p_);
    CreationOrder.push_back("TConnectForm");
    LoadAllMemForm = std::make_unique<TLoadAllMemForm>(p_);
    LoadAllMemForm->SetWindowDrag(FormDragState.get());
    CreationOrder.push_back("TLoadAllMemForm");
    EM100Form = std::make_unique<TEM100Form>(p_);
    CreationOrder.push_back("TEM100Form");
    // Between the two batches the pump runs 100 times, handling what the first forms queued before
    // the main menu is made.
    for (int i = 1; i <= 100; ++i) ui::ProcessMessages();
    MainMenu = std::make_unique<TMainMenu>(p_);
    CreationOrder.push_back("TMainMenu");
    AcercadeForm = std::make_unique<TAcercadeForm>(p_.Main.AppVerInfo1.get());
    CreationOrder.push_back("TAcercadeForm");
    DATAForm = std::make_unique<TDATAForm>(p_);
    CreationOrder.push_back("TDATAForm");
    W_Serial_Info_Form = std::make_unique<TW_Serial_Info_Form>(p_);
    CreationOrder.push_back("TW_Serial_Info_Form");
    SystemInfoForm = std::make_unique<TSystemInfoForm>(MainMenu->SystemName);
    CreationOrder.push_back("TSystemInfoForm");
    // The main menu's system name drives the info form's copy; setText runs only when the texts
    // differ, so an equal text sends no second change.
    QObject::connect(MainMenu->SystemName, &QLineEdit::textChanged, SystemInfoForm.get(), [this](const QString& t) {
        if (SystemInfoForm->SystemName->text() != t) SystemInfoForm->SystemName->setText(t);
    });
    // The connect form gets no filter: its own close already ends the program.
    LastWindow = std::make_unique<LastWindowClose>(*this);
    for (QWidget* f : {static_cast<QWidget*>(LoadAllMemForm.get()), static_cast<QWidget*>(EM100Form.get()),
                       static_cast<QWidget*>(MainMenu.get()), static_cast<QWidget*>(W_Serial_Info_Form.get())})
        f->installEventFilter(LastWindow.get());
    Sync();
}

void KormundWindows::Sync() {
    // A form whose Sync calls back into the host returns here at once instead of recursing.
    if (syncing_) return;
    syncing_ = true;
    if (MainMenu) MainMenu->Sync();
    if (W_Serial_Info_Form) W_Serial_Info_Form->Sync();
    if (LoadAllMemForm) LoadAllMemForm->Sync();
    if (ConnectForm) ConnectForm->Sync();
    if (EM100Form) EM100Form->ShowJobs();
    if (DATAForm) DATAForm->ShowJobs();
    syncing_ = false;
}

void KormundWindows::ShowConnectModal() {
    if (!ConnectForm || ui::Ending()) return;
    p_.Connect.Visible = true;
    Sync();
    ConnectForm->setWindowModality(Qt::ApplicationModal);
    // The link choice hides the window; the modal wait ends then.
    while (p_.Connect.Visible && ConnectForm->isVisible() && !ui::Ending()) ui::Delay(20);
    // Once the program is ending, the connect form is marked hidden so that no later Sync shows it
    // again.
    if (ui::Ending()) p_.Connect.Visible = false;  // closed as cancelled: it does not come back
    ConnectForm->setWindowModality(Qt::NonModal);
}

void KormundWindows::CloseMainForm() {
    if (ConnectForm) ConnectForm->close();
}

void KormundWindows::ShowAcercadeModal() {
    if (AcercadeForm) ui::RunDialog(*AcercadeForm);
}

void KormundWindows::ShowSystemInfoModal() {
    if (SystemInfoForm) ui::RunDialog(*SystemInfoForm);
}

void KormundWindows::ShowLibraryModal() {
    // Unlike the connect wait, this one ends only when the form hides or the program ends;
    // Library.Visible is left as it is.
    if (!LoadAllMemForm || ui::Ending()) return;
    p_.Library.Visible = true;
    Sync();
    LoadAllMemForm->setWindowModality(Qt::ApplicationModal);
    while (LoadAllMemForm->isVisible() && !ui::Ending()) ui::Delay(20);
    LoadAllMemForm->setWindowModality(Qt::NonModal);
}

void KormundWindows::ShowMainMenu() {
    if (MainMenu) {
        MainMenu->show();
        MainMenu->raise();
    }
}

void KormundWindows::ShowEthernetWindow() {
    if (EM100Form) {
        EM100Form->show();
        EM100Form->raise();
    }
}

bool KormundWindows::RunSaveLibraryDialog(const std::string& folder, std::string& fileName) {
    QFileDialog d(nullptr, "Save Library", ui::PathToQt(folder),
                  "Xelb-22 Library *.m22 (*.m22);;All Files *.* (*)");
    ui::PlaceOver(d, LoadAllMemForm.get());  // no parent: no window's style sheet reaches it
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix("m22");
    d.selectFile(ui::PathToQt(fileName));
    // A cancel or an empty selection leaves fileName as it came in and returns false.
    if (!ui::RunDialog(d) || d.selectedFiles().isEmpty()) return false;
    fileName = ui::PathFromQt(d.selectedFiles().front());
    return true;
}

bool KormundWindows::RunOpenSetupFilesDialog(const std::string& folder, std::vector<std::string>& files) {
    QFileDialog d(nullptr, "Load Files", ui::PathToQt(folder),
                  "Xelb 22 Files *.x22 (*.x22);;All Files *.* (*)");
    ui::PlaceOver(d, LoadAllMemForm.get());  // no parent: no window's style sheet reaches it
    d.setFileMode(QFileDialog::ExistingFiles);
    d.setDefaultSuffix("x22");
    if (!ui::RunDialog(d)) return false;
    // Chosen paths are appended, so entries already in files stay in front of them.
    for (const QString& f : d.selectedFiles()) files.push_back(ui::PathFromQt(f));
    return true;
}

}  // namespace kormund
