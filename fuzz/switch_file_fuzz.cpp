// The service switch file: SwitchFileTurnsOn on the fuzzer's bytes as the file.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "tavrel/MainUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::Folder() + tavrel::ServiceSwitchFile;
    fuzz::WriteFile(path, data, size);
    const auto on = tavrel::SwitchFileTurnsOn(path);
    // Only a first line of exactly "1" (CR LF, LF or end of file after it) turns service mode on.
    if (on && *on) {
        const std::string text(reinterpret_cast<const char*>(data), size);
        if (text != "1" && text.rfind("1\r\n", 0) != 0 && text.rfind("1\n", 0) != 0 && text.rfind("1\r", 0) != 0)
            __builtin_trap();
    }
    return 0;
}
