// The firmware HEX reader on arbitrary text: refuses or reads, never more.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tavrel/Flashing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tavrel-hex-fuzz-" + std::to_string(getpid()) + ".hex")).string();
    static auto image = std::make_unique<tavrel::FirmwareImageArray>();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::string error;
    if (!tavrel::ReadHexFile(path, *image, error)) {
        for (uint32_t w : *image)
            if (w != 0xFFFFFFFFu) __builtin_trap();  // a refused file leaves nothing behind
        if (error.empty()) __builtin_trap();
    }
    return 0;
}
