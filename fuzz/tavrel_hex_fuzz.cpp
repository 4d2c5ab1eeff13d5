// The firmware HEX reader (the flashing unit's LoadHexFile) on arbitrary text: refuses or reads,
// never more.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "tavrel/Flashing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tavrel::D2XXUnit usb;
    static tavrel::UpdateLog log(fuzz::Folder());
    static tavrel::NullProgressView view;
    static auto flash = std::make_unique<tavrel::FlashUnit>(usb, log, view);
    static const std::string path = fuzz::Folder() + "firmware.hex";
    fuzz::WriteFile(path, data, size);
    std::string error;
    if (!flash->LoadHexFile(path, error)) {
        for (uint32_t w : flash->FirmwareImage)
            if (w != 0xFFFFFFFFu) __builtin_trap();  // a refused file leaves nothing behind
        if (error.empty()) __builtin_trap();
    }
    return 0;
}
