// Tavrel program block.
#include <QApplication>

#include "numbers/Numbers.h"
#include "tavrel/Program.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dazezad Ezedadu");
    QApplication::setApplicationDisplayName("Dazezad Ezedadu");
    num::Settings() = num::UserLocale();  // the run time's separators start as the user's
    tavrel::TavrelProgram program;
    if (!program.MainForm || program.MainForm->Terminating) return 1;
    program.MainForm->show();
    return app.exec();
}
