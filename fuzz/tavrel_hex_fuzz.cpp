// The firmware HEX reader (the flashing unit's LoadHexFile, past reading the file) on arbitrary
// text: refuses or reads, never more.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "tavrel/Flashing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto image = std::make_unique<tavrel::FirmwareImageArray>();
    static const auto erased = [] {
        auto e = std::make_unique<tavrel::FirmwareImageArray>();
        e->fill(0xFFFFFFFFu);
        return e;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (!tavrel::ParseHexText(text, *image, error)) {
        // A refused file leaves nothing behind.
        if (std::memcmp(image->data(), erased->data(), sizeof *image) != 0) __builtin_trap();
        if (error.empty()) __builtin_trap();
    }
    return 0;
}
