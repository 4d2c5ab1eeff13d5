#pragma once
// What a simulated cabinet holds after a complete update from the sample installation.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tavrel/Flashing.h"
#include "tavrel/PresetLibrary.h"
#include "tavrel/PresetPayload.h"
#include "tavrel/UpdateLog.h"
#include "xelb24/Xelb24Board.h"

namespace tavrel {

// The board holds the firmware of the file outside the boot area, and its own boot loader inside.
inline void ExpectFirmwareOf(const xelb24::Xelb24Board& board, const std::string& hexFile) {
    auto image = std::make_unique<FirmwareImageArray>();
    std::string error;
    ASSERT_TRUE(ReadHexFile(hexFile, *image, error)) << error;
    const auto memory = board.ProgramMemory();
    ASSERT_EQ(memory.size(), size_t(xelb24::ProgramWords));
    size_t wrong = 0;
    for (uint32_t w = 0; w < xelb24::ProgramWords; ++w) {
        const uint32_t expected = InBootArea(2 * w) ? xelb24::Xelb24Board::BootLoaderWord(w) : (*image)[w] & 0xFFFFFF;
        if (memory[w] != expected && wrong++ < 5) ADD_FAILURE() << "word " << w << ": " << memory[w];
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(board.Count().bootAreaRequests, 0);
    EXPECT_EQ(board.Count().badPackets, 0);
}

// The 20 presets stored are the payloads built from the model's library.
inline void ExpectPresetsOf(const xelb24::Xelb24Board& board, const std::string& libraryName, int item) {
    UpdateLog scratch("");
    scratch.Sink = [](const std::string&) {};  // the library's log lines are not this check's
    auto library = std::make_unique<PresetLibraryUnit>(scratch);
    library->LibraryFolder = SAMPLE_FOLDER;
    ASSERT_FALSE(library->LoadPresetLibrary(libraryName));
    PayloadUnit payload;
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        payload.BuildPresetPayload(n - 1, library->LibraryImage, item);
        EXPECT_EQ(board.Preset(n), sim::Bytes(payload.PresetPayload.begin(), payload.PresetPayload.begin() + 2840));
    }
}

}  // namespace tavrel
