#pragma once
// The program's windows, created in the start-up order, and the FormHost that keeps them in step
// with the units' state.
#include <memory>
#include <string>
#include <vector>

#include "kormund/Program.h"

namespace ui {
class ApplicationHint;
class WindowDrag;
}  // namespace ui

namespace kormund {

class TConnectForm;
class TLoadAllMemForm;
class TMainMenu;
class TW_Serial_Info_Form;
class TDATAForm;
class TAcercadeForm;
class TSystemInfoForm;
class TEM100Form;
class LastWindowClose;

class KormundWindows : public FormHost {
public:
    explicit KormundWindows(Program& p);
    ~KormundWindows() override;

    // The start-up sequence: the first batch of windows, 100 pump passes, the second batch.
    void CreateAll();

    std::unique_ptr<TConnectForm> ConnectForm;
    std::unique_ptr<TLoadAllMemForm> LoadAllMemForm;
    std::unique_ptr<TEM100Form> EM100Form;
    std::unique_ptr<TMainMenu> MainMenu;
    std::unique_ptr<TAcercadeForm> AcercadeForm;
    std::unique_ptr<TDATAForm> DATAForm;
    std::unique_ptr<TW_Serial_Info_Form> W_Serial_Info_Form;
    std::unique_ptr<TSystemInfoForm> SystemInfoForm;
    std::vector<std::string> CreationOrder;
    std::unique_ptr<ui::WindowDrag> FormDragState;  // shared by the borderless windows
    std::unique_ptr<ui::ApplicationHint> Hints;     // feeds the program's hint handler
    std::unique_ptr<LastWindowClose> LastWindow;     // the window manager's close of the last window

    // FormHost
    void Sync() override;
    void ShowConnectModal() override;
    void CloseMainForm() override;
    void ShowAcercadeModal() override;
    void ShowSystemInfoModal() override;
    void ShowLibraryModal() override;
    void ShowMainMenu() override;
    void ShowEthernetWindow() override;
    bool RunSaveLibraryDialog(const std::string& folder, std::string& fileName) override;
    bool RunOpenSetupFilesDialog(const std::string& folder, std::vector<std::string>& files) override;

private:
    Program& p_;
    bool syncing_ = false;
};

}  // namespace kormund
