/*
 * Loads a preset library into LibraryImage in the current record layout. LoadPresetLibrary reads
 * at most LibraryImageSize bytes of a plain name inside LibraryFolder and hands them to
 * LoadPresetLibraryBytes. That method checks the header, picks the layout from the major and minor
 * bytes, stages the whole file and converts each record; 5.x files go straight into the image.
 * LibraryReady is cleared on entry and set only at the end, and every refusal is logged and shown
 * in a box.
 */
#include "tavrel/PresetLibrary.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "shell/FileText.h"
#include "ui/Dialogs.h"
#include "ui/Text.h"

namespace tavrel {

namespace {

// Record offset of a length-prefixed text: the length byte sits here and the letters start at the
// next byte.
constexpr size_t Text2Offset = 345;

// Little-endian; the bytes are joined as unsigned before the cast, so a set top bit only makes the
// value negative.
int32_t ReadInt32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Copies old record bytes from..to (inclusive) to the new record at newFrom.
void CopyRange(const uint8_t* oldRec, size_t from, size_t to, uint8_t* newRec, size_t newFrom) {
    std::memcpy(newRec + newFrom, oldRec + from, to - from + 1);
}

void Zero(uint8_t* rec, size_t from, size_t to) { std::memset(rec + from, 0, to - from + 1); }

// ShortString "MUTE": length byte and four letters; the bytes after it stay.
void WriteMute(uint8_t* rec) {
    rec[Text2Offset] = 4;
    std::memcpy(rec + Text2Offset + 1, "MUTE", 4);
}

bool IsMute(const uint8_t* rec) { return rec[Text2Offset] == 4 && std::memcmp(rec + Text2Offset + 1, "MUTE", 4) == 0; }

// The converters are public and take the count as given, so it is held to 0..20 to keep every
// record inside both the stage and the image.
int32_t ClampCount(int32_t count) { return std::clamp<int32_t>(count, 0, int32_t(LibraryPresets)); }

void CopyCount(const uint8_t* stage, LibraryImageArray& image) { std::memcpy(image.data() + 28, stage + 28, 4); }

// The layouts of 2.x and 3.x differ only in where the settings sit in the old record.
void ConvertOlder(const uint8_t* stage, size_t oldSize, LibraryImageArray& image, int32_t count, size_t src388,
                  size_t src416, size_t src704) {
    // In each record, 315..372 keep their place, except that the text at 345 becomes MUTE.
    // 380..387, 400..411 and 688..703 are zeroed, and three blocks move to 388, 416 and 704. For
    // 2.x, old 380..391 lands at 388..399 and old 680..13855 at 704..13879; for 3.x only the last
    // block moves, from 688. Bytes neither copied nor zeroed keep what the image held.
    CopyCount(stage, image);
    for (int32_t k = 0; k < ClampCount(count); ++k) {
        const uint8_t* o = stage + LibraryHeaderSize + oldSize * size_t(k);
        uint8_t* p = image.data() + PresetRecordOffset(size_t(k));
        CopyRange(o, 315, 344, p, 315);
        WriteMute(p);
        CopyRange(o, 352, 372, p, 352);
        Zero(p, 380, 387);
        CopyRange(o, src388, src388 + 11, p, 388);
        Zero(p, 400, 411);
        CopyRange(o, src416, src416 + (687 - 416), p, 416);
        Zero(p, 688, 703);
        CopyRange(o, src704, src704 + (13879 - 704), p, 704);
        p[ModeByteOffset] = 'M';
    }
}

}  // namespace

// Header bytes 21 and 22 are the major and minor digits, so 5 and 3 give 53.
int FileVersionCode(const uint8_t* header) { return 10 * header[21] + header[22]; }

void ConvertLibraryV22(const LibraryStageV22Array& stage, LibraryImageArray& image, int32_t count) {
    ConvertOlder(stage.data(), PresetRecordV22Size, image, count, 380, 408, 680);
}

void ConvertLibraryV30(const LibraryStageV30Array& stage, LibraryImageArray& image, int32_t count) {
    ConvertOlder(stage.data(), PresetRecordV30Size, image, count, 388, 416, 688);
}

void ConvertLibraryV40(const LibraryStageV40Array& stage, LibraryImageArray& image, int32_t count) {
    CopyCount(stage.data(), image);
    for (int32_t k = 0; k < ClampCount(count); ++k) {
        const uint8_t* o = stage.data() + LibraryHeaderSize + PresetRecordV40Size * size_t(k);
        uint8_t* p = image.data() + PresetRecordOffset(size_t(k));
        CopyRange(o, 315, 372, p, 315);
        Zero(p, 380, 387);
        CopyRange(o, 388, 13879, p, 388);
        // A 4.0 record counts as muted when its text already reads MUTE or the three 32-bit values
        // at 688, 692 and 696 are all zero. Muting also zeroes 404..407 and 688..703; any other
        // record gets mode 'S'.
        const bool muted = IsMute(p) || (ReadInt32(p + 688) == 0 && ReadInt32(p + 692) == 0 && ReadInt32(p + 696) == 0);
        if (muted) {
            WriteMute(p);
            Zero(p, 404, 407);
            Zero(p, 688, 703);
            p[ModeByteOffset] = 'M';
        } else {
            p[ModeByteOffset] = 'S';
        }
    }
}

int32_t PresetLibraryUnit::PresetCount() const { return ReadInt32(LibraryImage.data() + 28); }

bool PresetLibraryUnit::NotValid(const std::string& fileName) {
    const std::string text = "ERROR : " + ui::FileName(fileName) + " is not a valid file";
    log_.WriteLog(text);
    ui::MessageDlg(text, ui::MsgType::Error, ui::Buttons::OK);
    // Returns true, the failure flag, so a caller can end with return NotValid(...).
    return true;
}

bool PresetLibraryUnit::CannotOpen(const std::string& fileName) {
    log_.WriteLog(ui::FileName(fileName) + " is not a valid file");
    ui::MessageDlg("ERROR : Can't open library file " + ui::FileName(fileName), ui::MsgType::Error, ui::Buttons::OK);
    return true;
}

bool PresetLibraryUnit::LoadPresetLibrary(const std::string& fileName) {
    LibraryReady = false;
    // The name comes from the model list; it names a file in the library folder and nothing else.
    const bool plainName = !fileName.empty() && fileName.find_first_of("/\\") == std::string::npos;
    // No layout is longer than the current one; bytes after it are not read.
    const auto bytes = plainName ? shell::ReadFileBytes(LibraryFolder + fileName, LibraryImageSize) : std::nullopt;
    // A name containing a separator and a file that cannot be read both end here.
    if (!bytes) return CannotOpen(fileName);
    return LoadPresetLibraryBytes(fileName, *bytes);
}

bool PresetLibraryUnit::LoadPresetLibraryBytes(const std::string& fileName, std::string_view bytes) {
    LibraryReady = false;
    if (bytes.size() < LibraryHeaderSize) return CannotOpen(fileName);
    std::array<uint8_t, LibraryHeaderSize> header{};
    std::memcpy(header.data(), bytes.data(), header.size());

    enum class Outcome { ok, invalid, version, count } outcome = Outcome::ok;
    if (header[0] != 6 || std::memcmp(header.data() + 1, LibrarySignature, 6) != 0) outcome = Outcome::invalid;
    for (int i = 0; i < 4; ++i)
        if (header[size_t(21 + i)] != OwnVersion[size_t(i)]) outcome = Outcome::version;
    const int32_t count = ReadInt32(header.data() + 28);
    // Only exactly 20 records are accepted; a version mismatch alone only logs a warning and the
    // load goes on.
    if (count != int32_t(LibraryPresets)) outcome = Outcome::count;

    if (outcome == Outcome::invalid) return NotValid(fileName);
    if (outcome == Outcome::count) {
        const std::string text = "ERROR : " + ui::FileName(fileName) + " has invalid number of presets";
        log_.WriteLog(text);
        ui::MessageDlg(text, ui::MsgType::Error, ui::Buttons::OK);
        return true;
    }
    if (outcome == Outcome::version)
        log_.WriteLog("WARNING : " + ui::FileName(fileName) + " has diferent file version. [File Version = " +
                      std::to_string(header[21]) + "." + std::to_string(header[22]) + " | Actual Version = " +
                      std::to_string(OwnVersion[0]) + "." + std::to_string(OwnVersion[1]) + "]");

    // The file into buffer; false when it is shorter than the buffer.
    auto readWhole = [&](uint8_t* buffer, size_t size) {
        // The stage sizes are 607872 bytes for 2.x, 608032 for 3.x, and 608352 for 4.0 and 5.x; a
        // shorter file is refused as not valid.
        if (bytes.size() < size) return false;
        std::memcpy(buffer, bytes.data(), size);
        return true;
    };
    const int code = FileVersionCode(header.data());
    // The known layouts are 2.2 and 2.3, 3.0 and 3.1, 4.0, and 5.0 to 5.3. The older ones are
    // staged and converted, leaving image bytes 0..27 as they were.
    switch (code) {
    case 22:
    case 23:
        if (!readWhole(LibraryStageV22.data(), LibraryStageV22.size())) return NotValid(fileName);
        ConvertLibraryV22(LibraryStageV22, LibraryImage, count);
        break;
    case 30:
    case 31:
        if (!readWhole(LibraryStageV30.data(), LibraryStageV30.size())) return NotValid(fileName);
        ConvertLibraryV30(LibraryStageV30, LibraryImage, count);
        break;
    case 40:
        if (!readWhole(LibraryStageV40.data(), LibraryStageV40.size())) return NotValid(fileName);
        ConvertLibraryV40(LibraryStageV40, LibraryImage, count);
        break;
    case 50:
    case 51:
    case 52:
    case 53:
        // The current layout goes in byte for byte, header included.
        if (!readWhole(LibraryImage.data(), LibraryImage.size())) return NotValid(fileName);
        break;
    default:
        // A layout this program does not know: nothing would be read, so nothing may be sent.
        return NotValid(fileName);
    }
    LibraryReady = true;
    log_.WriteLog(ui::FileName(fileName) + " open correctly");
    return false;
}

}  // namespace tavrel
