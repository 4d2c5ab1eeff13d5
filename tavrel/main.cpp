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
    // Logout, shutdown and Ctrl+C end the program as its close control does: after a running update.
    tavrel::TavrelProgram* running = nullptr;
    ui::EndSignals endSignals([&](const char* signal) {
        if (!running || !running->MainForm) return ui::QuitWhenIdle();
        running->Log->WriteLog(tavrel::EndAskedLine(signal, ui::RoadRunning()));
        running->MainForm->CloseAppImageClick();
    });
    tavrel::TavrelProgram program;
    running = &program;
    if (!program.MainForm || program.MainForm->Terminating) return 1;
    program.MainForm->show();
    return app.exec();
}
