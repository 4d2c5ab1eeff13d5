#pragma once
// A Tavrel program whose folders are a test's own: the model list (and whatever the test puts
// there) in ProgramFolder, the log in the same folder, hooks that count instead of quitting.
#include <QComboBox>
#include <QLabel>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "tavrel/Program.h"

struct TavrelFixture {
    TestFolder dir;
    int terminated = 0;
    int webChecks = 0;
    int aboutShown = 0;
    // The program's own quit, about box and web check instead of the counters.
    bool ownQuit = false, ownAbout = false, ownWebCheck = false;
    std::unique_ptr<tavrel::TavrelProgram> program;

    tavrel::TavrelEnvironment Environment() {
        tavrel::TavrelEnvironment env;
        env.ProgramFolder = dir.path;
        env.ExePath = TAVREL_EXE;
        env.TempFolder = dir.path;
        if (!ownQuit) env.Terminate = [this] { ++terminated; };
        if (!ownWebCheck) env.ActualizaSoftware = [this] { ++webChecks; };
        if (!ownAbout) env.ShowAbout = [this] { ++aboutShown; };
        return env;
    }
    void CopyModelList() {
        std::filesystem::copy_file(MODEL_LIST, dir.path + "zkcab.dat",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    tavrel::TMainForm& Start() {
        program.reset();  // one program at a time holds the folder's instance lock
        program = std::make_unique<tavrel::TavrelProgram>(Environment());
        return *program->MainForm;
    }
    tavrel::TMainForm& Form() { return *program->MainForm; }
    // Lines of the log without their stamps.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::istringstream in(dir.Read("Zorcabupdate.log"));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            auto end = line.find("] ");
            lines.push_back(end == std::string::npos ? line : line.substr(end + 2));
        }
        return lines;
    }
};

inline std::string Text(const QLabel* l) { return l->text().toStdString(); }
inline std::vector<std::string> Items(const QComboBox* c) {
    std::vector<std::string> v;
    for (int i = 0; i < c->count(); ++i) v.push_back(c->itemText(i).toStdString());
    return v;
}
