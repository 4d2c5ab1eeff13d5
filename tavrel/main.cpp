// Tavrel program block.
#include "numbers/Numbers.h"
#include "tavrel/Program.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    QApplication::setApplicationName("Dazezad Ezedadu");
    QApplication::setApplicationDisplayName("Dazezad Ezedadu");
    num::Settings() = num::UserLocale();  // the run time's separators start as the user's
    tavrel::TavrelProgram program;
    if (!program.MainForm || program.MainForm->Terminating) return 1;
    program.MainForm->show();
    return app.exec();
}
