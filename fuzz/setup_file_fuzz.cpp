// ".x22" setup files: OpenSetupFile (read, then ApplySetupRecord into the model and the editors) on
// the fuzzer's bytes. First byte: bit 0 sizes the file to a whole record (bit 1: the older, shorter
// record), zero-padded or cut.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "kormund/Program.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    if (size < 1) return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 1) file.resize((data[0] & 2) ? kormund::OldSetupRecordSize : kormund::SetupRecordSize, 0);
    const std::string path = fuzz::Folder() + "setup.x22";
    fuzz::WriteFile(path, file.data(), file.size());
    // One program for the run: its creation reads the version block of this (large) executable.
    static auto p = [] {
        auto q = std::make_unique<kormund::Program>();
        kormund::InitialiseEditors(*q, false);
        return q;
    }();
    kormund::CloseProgresion(*p);
    p->Setup.OpenDialog1FileName = path;
    (void)kormund::OpenSetupFile(*p);
    return 0;
}
