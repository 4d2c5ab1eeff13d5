// Kormund program block.
#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "kormund/MainMenuForm.h"
#include "kormund/Progresion.h"
#include "kormund/WSerial_Interface.h"
#include "numbers/Numbers.h"
#include "ui/Application.h"
#include "ui/EndSignals.h"
#include "ui/Quit.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    QApplication::setApplicationName("Kormund");
    num::Settings() = num::UserLocale();  // the run time's separators start as the user's
    // Logout, shutdown and Ctrl+C end the program as its close control does after a running transfer;
    // with none running at once: its boxes and file dialogs close as cancelled.
    kormund::KormundWindows* shown = nullptr;
    ui::EndSignals endSignals([&](const char*) {
        ui::QuitForSignal();
        if (shown && shown->ConnectForm) shown->CloseMainForm();
    });
    kormund::Program p;
    kormund::LoadDspProgramListing(p, kormund::DspProgramListingPath());
    kormund::KormundWindows windows(p);
    shown = &windows;
    windows.CreateAll();
    kormund::SetupWindows setupWindows(p, windows.MainMenu.get(), windows.SystemInfoForm.get(),
                                      windows.LoadAllMemForm.get());
    return app.exec();
}
