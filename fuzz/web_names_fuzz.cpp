// The version texts and installer names that come from the update server.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kormund/WebUpdateCheck.h"
#include "tavrel/WebUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t parts[4] = {};
    // A version text that parses must give four parts, none of them negative; a refused text is
    // not checked further.
    if (kormund::WebUpdateCheck::ParseVersionText(text, parts))
        for (int32_t p : parts)
            if (p < 0) __builtin_trap();
    // A text taken as a plain file name must be non-empty and hold no slash, no backslash and no
    // "..", so it cannot name a path outside one folder.
    if (tavrel::WebUpdate::IsPlainFileName(text)) {
        if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
            text.find("..") != std::string::npos || text.empty())
            __builtin_trap();
    }
    return 0;
}
