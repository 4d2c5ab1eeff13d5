// The service switch file: SwitchFileTurnsOn, past reading the file, on the fuzzer's bytes as the file.
#include <cstdint>
#include <string>
#include <string_view>

#include "tavrel/MainUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Only a first line of exactly "1" (a line end, CR LF, LF or CR, or the end of the file after it)
    // turns service mode on.
    const bool want = text == "1" || text.rfind("1\r", 0) == 0 || text.rfind("1\n", 0) == 0;
    if (tavrel::SwitchTextTurnsOn(text) != want) __builtin_trap();
    return 0;
}
