// Tavrel's start-up in a process of its own, its boxes answered and printed, for a test that starts
// it as another user: one line "box: <text>" per box, then "log: <path>" when it started. It ends
// at once, so its lock goes with it.
#include <QApplication>

#include <cstdio>
#include <memory>

#include "tavrel/Program.h"
#include "ui/Dialogs.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::ScopedResponder responder;
    tavrel::TavrelEnvironment env;
    env.ProgramFolder = TAVREL_FOLDER;  // its model list
    env.ExePath = TAVREL_EXE;
    env.Terminate = [] {};
    env.ActualizaSoftware = [] {};
    env.ShowAbout = [] {};
    auto program = std::make_unique<tavrel::TavrelProgram>(env);
    for (const std::string& text : responder.MessageTexts()) std::printf("box: %s\n", text.c_str());
    if (program->MainForm) std::printf("log: %s\n", program->Log->Path().c_str());
    return 0;
}
