/*
 * Serialises one preset record of the library image into the payload buffer, whose first two bytes
 * hold the little-endian count of everything written. The anonymous Record reads little-endian
 * integers, floats and doubles at byte offsets into the record. BuildPresetPayload copies, scales
 * and truncates these fields one by one through PutPayloadByte, which advances PayloadIndex.
 * Scaled values pass through TruncExtended, whose InvalidOperationError can stop a build partway,
 * so the length word is written only at the very end.
 */
#include "tavrel/PresetPayload.h"

#include <bit>
#include <cstring>

namespace tavrel {

namespace {

// Reads the fields of one preset record, little-endian, byte by byte.
class Record {
public:
    explicit Record(const uint8_t* p) : p_(p) {}
    uint8_t Byte(size_t x) const { return p_[x]; }
    // Builds the value from four bytes, low byte first, so the result is the same on any host;
    // bytes 01 02 00 00 read as 513.
    uint32_t U32(size_t x) const {
        return uint32_t(p_[x]) | uint32_t(p_[x + 1]) << 8 | uint32_t(p_[x + 2]) << 16 | uint32_t(p_[x + 3]) << 24;
    }
    int32_t Int32(size_t x) const { return int32_t(U32(x)); }
    // memcpy reads the eight bytes with no alignment requirement, and a big-endian host swaps them
    // so the little-endian record decodes the same way.
    double Double(size_t x) const {
        uint64_t v;
        std::memcpy(&v, p_ + x, sizeof v);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        return std::bit_cast<double>(v);
    }
    float Single(size_t x) const { return std::bit_cast<float>(U32(x)); }

private:
    const uint8_t* p_;
};

}  // namespace

int64_t TruncExtended(long double x) {
    // Trunc maps (-2^63 - 1, 2^63) onto the int64 range; NaN fails both tests.
    constexpr long double Limit = 9223372036854775808.0L;  // 2^63
    if (!(x > -Limit - 1.0L && x < Limit)) throw InvalidOperationError();
    return static_cast<int64_t>(x);  // the conversion itself truncates toward zero
}

void PayloadUnit::PutPayloadByte(uint8_t b) {
    // Writes past the buffer are dropped and PayloadIndex then stops advancing; an index of -1
    // compares as 0xFFFFFFFF and is dropped as well.
    if (uint32_t(PayloadIndex) >= PresetPayload.size()) return;  // a negative index wraps high
    PresetPayload[size_t(PayloadIndex)] = b;
    ++PayloadIndex;
}

void PayloadUnit::PutPayloadWord(uint16_t w) {
    PutPayloadByte(uint8_t(w));
    PutPayloadByte(uint8_t(w >> 8));
}

void PayloadUnit::PutCoefficientWord(int64_t scaled) {
    // Keeps the low 28 bits of the two's complement value. 0.5 scales to 0x400000 and goes out as
    // 00 00 40 00, while -0.5 scales to -0x400000, masks to 0x0FC00000 and goes out as 00 00 C0
    // 0F.
    const uint32_t v = uint32_t(uint64_t(scaled)) & 0x0FFFFFFFu;
    PutPayloadByte(uint8_t(v));
    PutPayloadByte(uint8_t(v >> 8));
    PutPayloadByte(uint8_t(v >> 16));
    PutPayloadByte(uint8_t(v >> 24));
}

void PayloadUnit::PutPayloadCoefficient(long double x) { PutCoefficientWord(TruncExtended(x * 8388608.0L)); }

void PayloadUnit::PutPayloadCoefficient(double x) {
    // x * 2^23 is exact in double wherever it fits 64 bits (2^40 * 2^23 = 2^63), and the conversion
    // truncates, so this gives the extended path's word and fault without the x87 unit.
    if (!(x >= -0x1p40 && x < 0x1p40)) throw InvalidOperationError();
    PutCoefficientWord(static_cast<int64_t>(x * 8388608.0));
}

void PayloadUnit::BuildPresetPayload(int n, const LibraryImageArray& image, int modelIndex) {
    // The check runs before anything is written, so a bad number leaves the previous payload
    // untouched.
    if (n < 0 || size_t(n) >= LibraryPresets) throw std::out_of_range("preset number");
    const Record r(image.data() + PresetRecordOffset(size_t(n)));

    // An interrupted build leaves length 0, never an old length over new bytes.
    PresetPayload[0] = PresetPayload[1] = 0;
    PayloadIndex = 2;

    auto byte = [&](size_t x) { PutPayloadByte(r.Byte(x)); };
    // The product wraps modulo 256: a field of 30 gives 300, which is sent as 44.
    auto byte10 = [&](size_t x) { PutPayloadByte(uint8_t(10 * r.Byte(x))); };
    auto byteplus = [&](size_t x) { PutPayloadByte(uint8_t(r.Byte(x) + 1)); };
    // Keeps the low 16 bits, so -1 goes out as FF FF.
    auto word = [&](size_t x) { PutPayloadWord(uint16_t(r.Int32(x))); };
    // Scales the double by k in extended precision and truncates it; k 10 and 2.5 give 25, sent as
    // bytes 19 00. A NaN or an out-of-range product throws.
    auto tword = [&](size_t x, int k) {
        PutPayloadWord(uint16_t(uint64_t(TruncExtended(static_cast<long double>(k) * r.Double(x)))));
    };
    auto tbyte = [&](size_t x, int k) {
        PutPayloadByte(uint8_t(uint64_t(TruncExtended(static_cast<long double>(k) * r.Double(x)))));
    };
    // Byte x holds the text's length and the characters follow it. Exactly w bytes go out: longer
    // text is cut and shorter text is padded with spaces, so length 3 with w 6 gives three
    // characters and then three spaces.
    auto text = [&](size_t x, size_t w) {
        const size_t len = r.Byte(x);
        for (size_t i = 0; i < w; ++i) PutPayloadByte(i < len ? r.Byte(x + 1 + i) : uint8_t(' '));
    };
    auto zeros = [&](int count) {
        for (int i = 0; i < count; ++i) PutPayloadByte(0);
    };
    // Six payload bytes: the byte at a, the double at a+16 as a word, ten times the double at a+24
    // as a byte, and ten times the double at a+8 as a word.
    auto group32 = [&](size_t a) {
        byte(a);
        tword(a + 16, 1);
        tbyte(a + 24, 10);
        tword(a + 8, 10);
    };
    auto group24 = [&](size_t a) {
        byte(a);
        tword(a + 8, 1);
        byte(a + 16);
    };
    // 255 doubles 8 bytes apart at 4 payload bytes each, 1020 bytes in all.
    auto coefficients = [&](size_t a) {
        for (size_t k = 0; k < 255; ++k) PutPayloadCoefficient(r.Double(a + 8 * k));
    };

    PutPayloadWord(uint16_t(modelIndex + ModelIdBase));
    text(315, 22);
    for (size_t x : {338, 345, 352, 359, 366}) text(x, 6);
    zeros(4);
    word(380);
    word(384);
    word(396);
    byte(388);
    byte(392);
    word(408);
    byte(400);
    byte(404);
    // The six groups at 416 go out twice, 72 bytes in all.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t k = 0; k < 6; ++k) group32(416 + 32 * k);
    group32(624);
    group32(656);
    zeros(10);
    byteplus(688);
    byteplus(692);
    byteplus(696);
    for (size_t k = 0; k < 24; ++k) group32(12448 + 32 * k);
    for (size_t k = 0; k < 6; ++k) group24(736 + 24 * k);
    for (size_t k = 0; k < 6; ++k) byte(704 + 4 * k);
    for (size_t k = 0; k < 12; ++k) group32(928 + 32 * k);
    group24(1440);
    coefficients(4288);
    group24(1464);
    coefficients(6328);
    group24(1536);
    group24(1560);
    for (size_t k = 0; k < 20; ++k) group32(1728 + 32 * k);
    group24(1584);
    group24(1608);
    for (size_t k = 0; k < 20; ++k) group32(2368 + 32 * k);
    word(13472);
    word(13476);
    word(13480);
    for (size_t k = 0; k < 3; ++k) {
        const size_t e = 13488 + 12 * k;
        word(e + 8);
        byte(e);
        byte(e + 4);
    }
    for (size_t k = 0; k < 3; ++k) {
        const size_t e = 13536 + 40 * k;
        word(e);
        byte(e + 4);
        byte10(e + 8);
        byte(e + 12);
        byte(e + 16);
        byte(e + 20);
        byte(e + 24);
        word(e + 28);
        byte(e + 32);
    }
    for (size_t k = 0; k < 3; ++k) {
        const size_t e = 13696 + 28 * k;
        word(e);
        byte10(e + 4);
        byte(e + 8);
        byte(e + 12);
        byte(e + 16);
        word(e + 20);
        byte(e + 24);
    }
    for (size_t k = 0; k < 3; ++k) byte(13572 + 40 * k);
    for (size_t k = 0; k < 3; ++k) {
        const size_t e = 13808 + 24 * k;
        word(e);
        word(e + 4);
        word(e + 8);
        byte(e + 12);
        byte(e + 16);
    }
    zeros(6);
    // The float at 612 times 100; 1.5 gives 150, sent as 96 00.
    PutPayloadWord(uint16_t(uint64_t(TruncExtended(100.0L * static_cast<long double>(r.Single(612))))));
    PutPayloadWord(uint16_t(uint64_t(TruncExtended(10.0L * static_cast<long double>(r.Single(620))))));
    byte(616);
    byte(608);
    for (size_t k = 0; k < 3; ++k) byte(13828 + 24 * k);
    byte(ModeByteOffset);

    // Counts every byte, including the two length bytes; the sequence above writes 2840, which
    // fits in the 3072-byte buffer. Resetting the index lets the final word overwrite bytes 0 and
    // 1, and PayloadIndex is left at 2.
    const int32_t length = PayloadIndex;
    PayloadIndex = 0;
    PutPayloadWord(uint16_t(length));
}

}  // namespace tavrel
