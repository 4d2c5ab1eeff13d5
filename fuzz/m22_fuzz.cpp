// ".m22" library files: the library window's open (OpenLibraryBClick: the read's checks and
// ListLibraryNames) on the fuzzer's bytes as the file. First byte bit 0: pad the rest with zeros to
// the library's exact size.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
    static std::string file;
    file.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) file.resize(kormund::LibraryFileSize, '\0');
    p->Library.OpenDialog2FileName = "/fuzz/library.m22";
    kormund::OpenLibraryBClick(*p, [](const std::string& path, std::array<uint8_t, kormund::LibraryFileSize>& out) {
        return kormund::ReadLibraryBytes(path, file, out);
    });
    // A refused file leaves an empty library behind; what stays has passed the checks.
    const auto& lib = p->Library;
    if (file.size() < kormund::LibraryFileSize && lib.MemoryCount() != 0) __builtin_trap();
    if (!kormund::CheckLibrary(lib.LibraryBuffer).empty()) __builtin_trap();
    if (p->Library.MemoryCount() > kormund::LibraryMaxMemories) __builtin_trap();
    return 0;
}
