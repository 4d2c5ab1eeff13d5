#pragma once
// Where the simulated Xelb-24 firmware keeps what the board reports about itself; the sample
// firmware files are written to match.
#include <cstdint>

namespace xelb24 {

constexpr uint32_t ProgramWords = 0xC000;          // instruction words 0 .. 0xBFFF
constexpr uint32_t ErasedWord = 0xFFFFFF;
constexpr uint32_t VersionWord = 0xBFFE;           // marker << 16 | minor << 8 | major
constexpr uint32_t VersionMarker = 0xA5;
constexpr uint32_t ApplicationStartPc = 0x600;
constexpr uint32_t BootLoaderStartPc = 0x100;
constexpr uint32_t BootAreaEndPc = 0x600;

constexpr uint32_t VersionWordValue(uint8_t major, uint8_t minor) {
    return VersionMarker << 16 | uint32_t(minor) << 8 | major;
}

// GOTO pc as the two instruction words the reset vector holds.
constexpr uint32_t GotoWord0(uint32_t pc) { return 0x040000 | (pc & 0xFFFE); }
constexpr uint32_t GotoWord1(uint32_t pc) { return (pc >> 16) & 0x7F; }

}  // namespace xelb24
