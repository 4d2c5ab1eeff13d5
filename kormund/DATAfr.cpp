/*
 * Encodes model values as the 4-byte big-endian words of a board memory image. It also writes or
 * reads the image's fixed parts: the header, the 0x0D fill and the 40-character preset name. None
 * of these keeps state.
 */
#include "kormund/DATAfr.h"

#include <cmath>

#include "kormund/dsp/CompMath.h"

namespace kormund {

std::array<uint8_t, 4> CoefWord(long double x) {
    // Scaling by 2^23 keeps 23 fraction bits. For example, 1.0 gives 0x00800000, sent as 00 80 00
    // 00. For -1.0 the low 32 bits are FF800000, sent as 0F 80 00 00 once the top nibble is
    // masked.
    const long double scaled = x * 8388608.0L;
    // Trunc to 64 bits is an invalid operation outside (-2^63 - 1, 2^63), NaN included.
    constexpr long double Limit = 9223372036854775808.0L;
    if (!(scaled > -Limit - 1.0L && scaled < Limit)) throw FloatingPointError(FloatingPointError::InvalidOp, "CoefWord");
    const int64_t t = static_cast<int64_t>(std::trunc(scaled));
    const uint32_t v = uint32_t(uint64_t(t) & 0xFFFFFFFFu);
    return {uint8_t((v >> 24) & 0x0F), uint8_t((v >> 16) & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t(v & 0xFF)};
}

std::array<uint8_t, 4> IntegerWord(int32_t n) {
    const uint32_t v = uint32_t(n);
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

void WriteImageHeader(std::span<uint8_t> buf, const std::string& presetName) {
    // 3568 goes out big-endian as 0x0D, 0xF0, and a name longer than 40 characters is cut.
    buf[0] = uint8_t(ImageLength >> 8);
    buf[1] = uint8_t(ImageLength & 0xFF);
    buf[2] = ImageTag;
    buf[3] = 0;
    buf[ModelCodeOffset] = 1;
    for (size_t i = 5; i <= 11; ++i) buf[i] = 1;
    for (size_t i = 0; i < PresetNameLength; ++i)
        buf[PresetNameOffset + i] = i < presetName.size() ? uint8_t(presetName[i]) : uint8_t(' ');
}

void WriteImageFill(std::span<uint8_t> buf) {
    for (size_t i = FillOffset; i <= FillEnd; ++i) buf[i] = FillByte;
}

std::string ImagePresetName(std::span<const uint8_t> image) {
    std::string s;
    for (size_t i = 0; i < PresetNameLength; ++i) s.push_back(char(image[PresetNameOffset + i]));
    return s;
}

}  // namespace kormund
