// Tavrel program block.
#include "numbers/Numbers.h"
#include "tavrel/Program.h"
#include "ui/Application.h"
#include "ui/EndSignals.h"
#include "ui/Quit.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    QApplication::setApplicationName("Dazezad Ezedadu");
    QApplication::setApplicationDisplayName("Dazezad Ezedadu");
    num::Settings() = num::UserLocale();  // the run time's separators start as the user's
    // Logout, shutdown and Ctrl+C end the program as its close control does after a running update;
    // with none running at once: its boxes close as cancelled, a download stops.
    tavrel::TavrelProgram* running = nullptr;
    ui::EndSignals endSignals([&](const char* signal) {
        const bool updating = ui::BoardRoadRunning();
        ui::QuitForSignal();
        if (!running || !running->MainForm) return;
        running->Log->WriteLog(tavrel::EndAskedLine(signal, updating));
        running->MainForm->CloseAppImageClick();
    });
    tavrel::TavrelProgram program;
    running = &program;
    if (!program.MainForm || program.MainForm->Terminating) return 1;
    program.MainForm->show();
    return app.exec();
}
