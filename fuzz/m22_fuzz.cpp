// ".m22" library files: the library window's open (ReadLibraryFile, its checks and ListLibraryNames)
// on the fuzzer's bytes. First byte bit 0: pad the rest with zeros to the library's exact size.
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
    static auto p = std::make_unique<kormund::Program>();
    fuzz::Dialogs();
    if (size < 1) return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 1) file.resize(kormund::LibraryFileSize, 0);
    const std::string path = fuzz::Folder() + "library.m22";
    fuzz::WriteFile(path, file.data(), file.size());
    p->Library.OpenDialog2FileName = path;
    kormund::OpenLibraryBClick(*p);
    // A refused file leaves an empty library behind.
    const bool loaded = file.size() == kormund::LibraryFileSize && kormund::CheckLibrary(p->Library.LibraryBuffer).empty();
    if (!loaded && p->Library.MemoryCount() != 0) __builtin_trap();
    if (p->Library.MemoryCount() > kormund::LibraryMaxMemories) __builtin_trap();
    return 0;
}
