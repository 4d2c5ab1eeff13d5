// The model list file: the main form's LoadModelList, past reading the file, on the fuzzer's bytes
// as the list.
// FUZZ_OPTIONS: -detect_leaks=0
// (the main form lives for the run; leaks are still reported at the end)
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <QComboBox>

#include "FuzzSupport.h"
#include "tavrel/MainUnit.h"
#include "tavrel/Program.h"

namespace {
std::unique_ptr<tavrel::TavrelProgram> program;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    fuzz::Dialogs();
    const std::string list = "Select Cabinet\r\nModel A\r\n";
    fuzz::WriteFile(fuzz::Folder() + tavrel::ModelListFile, list.data(), list.size());
    tavrel::TavrelEnvironment env;
    env.ProgramFolder = fuzz::Folder();
    env.TempFolder = fuzz::Folder();
    env.ExePath = "/proc/self/exe";
    env.Terminate = [] {};
    env.ActualizaSoftware = [] {};
    env.ShowAbout = [] {};
    program = std::make_unique<tavrel::TavrelProgram>(env);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    auto& form = *program->MainForm;
    form.ShowModelList(tavrel::ModelListLines(std::string_view(reinterpret_cast<const char*>(data), size)));
    if (form.ModelNames.size() != size_t(form.ModelLineCount) + 1) __builtin_trap();
    if (form.ModelComboBox->count() < 1) __builtin_trap();
    return 0;
}
