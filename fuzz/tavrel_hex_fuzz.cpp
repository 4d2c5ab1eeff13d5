// The firmware HEX reader (the flashing unit's LoadHexFile, past reading the file) on arbitrary
// text: refuses or reads, never more.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "tavrel/Flashing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto image = std::make_unique<tavrel::FirmwareImageArray>();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (!tavrel::ParseHexText(text, *image, error)) {
        // A refused file leaves nothing behind.
        if (std::any_of(image->begin(), image->end(), [](uint32_t w) { return w != 0xFFFFFFFFu; })) __builtin_trap();
        if (error.empty()) __builtin_trap();
    }
    return 0;
}
