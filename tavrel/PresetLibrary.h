#pragma once
// Preset library files: a 32-byte header and 20 preset records, in one of four layouts by file
// version; loaded into LibraryImage in the current layout.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tavrel/UpdateLog.h"

namespace tavrel {

constexpr size_t LibraryHeaderSize = 32;
constexpr size_t LibraryPresets = 20;
constexpr size_t PresetRecordSize = 30416;     // current layout, and version 4.0
constexpr size_t PresetRecordV22Size = 30392;
constexpr size_t PresetRecordV30Size = 30400;
constexpr size_t PresetRecordV40Size = 30416;
constexpr size_t LibraryFileSize(size_t recordSize) { return LibraryHeaderSize + LibraryPresets * recordSize; }
constexpr size_t LibraryImageSize = LibraryFileSize(PresetRecordSize);  // 608352

constexpr size_t ModeByteOffset = 30380;
constexpr char LibrarySignature[] = "Xelb24";

using LibraryImageArray = std::array<uint8_t, LibraryImageSize>;
using LibraryStageV22Array = std::array<uint8_t, LibraryFileSize(PresetRecordV22Size)>;
using LibraryStageV30Array = std::array<uint8_t, LibraryFileSize(PresetRecordV30Size)>;
using LibraryStageV40Array = std::array<uint8_t, LibraryFileSize(PresetRecordV40Size)>;

// Start of record n (0-based) in LibraryImage.
constexpr size_t PresetRecordOffset(size_t n) { return LibraryHeaderSize + PresetRecordSize * n; }

// Each copies header bytes 28..31 (PresetCount) into the image, leaves image bytes 0..27 as they
// are, and converts count records (at most 20).
void ConvertLibraryV22(const LibraryStageV22Array& stage, LibraryImageArray& image, int32_t count);
void ConvertLibraryV30(const LibraryStageV30Array& stage, LibraryImageArray& image, int32_t count);
void ConvertLibraryV40(const LibraryStageV40Array& stage, LibraryImageArray& image, int32_t count);

// 10 x major + minor of a header.
int FileVersionCode(const uint8_t* header);

// The library part of the program's state. Large: own it on the heap.
class PresetLibraryUnit {
public:
    explicit PresetLibraryUnit(UpdateLog& log) : log_(log) {}

    LibraryImageArray LibraryImage{};
    LibraryStageV22Array LibraryStageV22{};
    LibraryStageV30Array LibraryStageV30{};
    LibraryStageV40Array LibraryStageV40{};

    // The program's own four version digits (from its version block).
    std::array<int32_t, 4> OwnVersion{5, 3, 1, 0};
    // Folder the library files are looked up in, with a trailing separator (the program folder);
    // messages name the file as passed in.
    std::string LibraryFolder;
    // True only after a load that completed; nothing may be sent from the image otherwise.
    bool LibraryReady = false;

    // True when the library is not usable: the message was logged and shown, and the caller ends
    // the program.
    bool LoadPresetLibrary(const std::string& fileName);
    // The same on the file's bytes already read; fileName names it in the messages.
    bool LoadPresetLibraryBytes(const std::string& fileName, std::string_view bytes);

    int32_t PresetCount() const;

private:
    bool NotValid(const std::string& fileName);
    bool CannotOpen(const std::string& fileName);
    UpdateLog& log_;
};

}  // namespace tavrel
