// Preset libraries of any version with arbitrary bytes patched in, then the payloads built from what
// loaded: of the first preset and of each preset a patch fell in. Input: version major, minor, then
// 4-byte patches (offset low, middle, high, value).
#include <algorithm>
#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "tavrel/PresetLibrary.h"
#include "tavrel/PresetPayload.h"
#include "tavrel/UpdateLog.h"
#include "ui/Dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavrel;
    static ui::ScriptedResponder responder;
    ui::SetResponder(&responder);
    responder.Clear();
    static size_t logged = 0;
    static UpdateLog log = [] {
        UpdateLog l("/nonexistent/");
        l.Sink = [](const std::string&) { ++logged; };
        return l;
    }();
    static auto library = std::make_unique<PresetLibraryUnit>(log);
    static PayloadUnit payload;
    library->LibraryFolder = "/nonexistent/";

    static std::string file;
    file.assign(LibraryImageSize, '\0');
    file[0] = 6;
    std::copy_n("Xelb24", 6, file.begin() + 1);
    file[21] = char(size > 0 ? data[0] : 5);
    file[22] = char(size > 1 ? data[1] : 3);
    file[23] = 1;
    file[28] = 20;
    size_t length = file.size();
    std::bitset<LibraryPresets> touched;
    touched.set(0);
    for (size_t i = 2; i + 4 <= size; i += 4) {
        const size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16) % (file.size() + 1);
        if (at == file.size()) {
            length = data[i + 3] * 2400u;  // a cut file
            continue;
        }
        file[at] = char(data[i + 3]);
        if (at >= LibraryHeaderSize) touched.set(std::min((at - LibraryHeaderSize) / PresetRecordSize, LibraryPresets - 1));
    }

    logged = 0;
    const bool ends = library->LoadPresetLibraryBytes("F.cablibzor", std::string_view(file).substr(0, length));
    if (ends == library->LibraryReady) __builtin_trap();
    if (logged == 0) __builtin_trap();  // every load ends in a line of the log
    if (!ends) {
        for (int n = 0; n < int(LibraryPresets); ++n) {
            if (!touched[size_t(n)]) continue;
            try {
                payload.BuildPresetPayload(n, library->LibraryImage, 16);
                if (payload.Length() != 2840) __builtin_trap();
            } catch (const InvalidOperationError&) {
                if (payload.Length() != 0) __builtin_trap();
            }
        }
    }
    ui::SetResponder(nullptr);
    return 0;
}
