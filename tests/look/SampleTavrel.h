#pragma once
// A Tavrel program over the build's sample data, its log in a temporary folder, quitting and the
// web check turned into nothing; its own about box.
#include <QTemporaryDir>

#include <memory>

#include "tavrel/Program.h"

struct SampleTavrel {
    QTemporaryDir temp;
    std::unique_ptr<tavrel::TavrelProgram> program;
    SampleTavrel() {
        tavrel::TavrelEnvironment env;
        env.ProgramFolder = TAVREL_DIR;
        env.ExePath = TAVREL_EXE;
        env.TempFolder = temp.path().toStdString() + "/";
        env.Terminate = [] {};
        env.ActualizaSoftware = [] {};
        program = std::make_unique<tavrel::TavrelProgram>(env);
    }
};
