// Tavrel program block.
#include <QApplication>

#include "tavrel/Program.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dazezad Ezedadu");
    QApplication::setApplicationDisplayName("Dazezad Ezedadu");
    tavrel::TavrelProgram program;
    if (program.MainForm->Terminating) return 1;
    program.MainForm->show();
    return app.exec();
}
