// ".x22" setup files: OpenSetupFile, past reading the file (its checks, then ApplySetupRecord into the
// model and the editors), on the fuzzer's bytes. First byte: bit 0 sizes the file to a whole record
// (bit 1: the older, shorter record), zero-padded or cut.
// FUZZ_OPTIONS: -detect_leaks=0
// (the program lives for the run and keeps what it allocates; leaks are still reported at the end)
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "kormund/Program.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    if (size < 1) return 0;
    static std::string file;
    file.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) file.resize((data[0] & 2) ? kormund::OldSetupRecordSize : kormund::SetupRecordSize, '\0');
    // One program for the run: its creation reads the version block of this (large) executable.
    static auto p = [] {
        auto q = std::make_unique<kormund::Program>();
        kormund::InitialiseEditors(*q, false);
        return q;
    }();
    kormund::CloseProgresion(*p);
    p->Setup.Progresion.Stages.clear();  // the record of every stage shown would grow for the run
    const bool sized = file.size() == kormund::SetupRecordSize || file.size() == kormund::OldSetupRecordSize;
    if (kormund::OpenSetupBytes(*p, fuzz::Folder() + "setup.x22", file) && !sized) __builtin_trap();
    return 0;
}
