// Kormund program block.
#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "kormund/MainMenuForm.h"
#include "kormund/Progresion.h"
#include "kormund/WSerial_Interface.h"
#include "numbers/Numbers.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    QApplication::setApplicationName("Kormund");
    num::Settings() = num::UserLocale();  // the run time's separators start as the user's
    kormund::Program p;
    kormund::LoadDspProgramListing(p, kormund::DspProgramListingPath());
    kormund::KormundWindows windows(p);
    windows.CreateAll();
    kormund::SetupWindows setupWindows(p, windows.MainMenu.get(), windows.SystemInfoForm.get(),
                                      windows.LoadAllMemForm.get());
    return app.exec();
}
