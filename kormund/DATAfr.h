#pragma once
// Memory image of one board memory, its coefficient word, library records, and the builder's
// staging areas (unit DATAfr).
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kormund {

struct Program;

// MemoryImage layout.
constexpr uint16_t ImageLength = 3568;          // value of bytes 0-1 of a full image
constexpr size_t MemoryImageSize = ImageLength + 2;  // 3570: what is stored and sent
constexpr uint8_t ImageTag = 0x71;
constexpr size_t ModelCodeOffset = 4;
constexpr size_t PresetNameOffset = 12;
constexpr size_t PresetNameLength = 40;
constexpr size_t CoefficientAreaOffset = 100;
constexpr size_t CoefficientWords = 770;
constexpr size_t ParameterAreaOffset = 3180;
constexpr size_t ParameterAreaLength = 180;
constexpr size_t FillOffset = 3360;
constexpr size_t FillEnd = 3568;                // last byte of the fill
constexpr uint8_t FillByte = 0x0D;

// 5.23 fixed point, truncated toward zero, top 4 bits cleared, big-endian. A value whose truncation
// leaves 64 bits throws FloatingPointError (invalid operation).
std::array<uint8_t, 4> CoefWord(long double x);
// All 32 bits, big-endian.
std::array<uint8_t, 4> IntegerWord(int32_t n);

// Header of a new image in buf (at least 3570 bytes): length, tag, model code 1, the ones, the name
// padded with blanks to 40 characters; bytes 52..99 are left as they are.
void WriteImageHeader(std::span<uint8_t> buf, const std::string& presetName);
// The fill 0x0D from byte 3360 through byte 3568.
void WriteImageFill(std::span<uint8_t> buf);

// LibraryRecord: the record's own length word, big-endian, at offset p.
inline uint16_t RecordImageLength(std::span<const uint8_t> buf, size_t p) {
    return uint16_t(buf[p] << 8 | buf[p + 1]);
}
// Name of an image: its 40 characters at bytes 12..51, blanks kept.
std::string ImagePresetName(std::span<const uint8_t> image);

struct DataUnit {
    // Staging of the coefficient area, addressed by image offsets (room for 3332 bytes from 100).
    std::array<uint8_t, CoefficientAreaOffset + 3332> CoefArea{};
    std::array<uint8_t, 387> ParamArea{};
    int32_t ParamLength = 0;
};

// Builder (TDATAForm.GeneraBClick): builds the complete image into ImageBuffer.
void GeneraBClick(Program& p);

}  // namespace kormund
