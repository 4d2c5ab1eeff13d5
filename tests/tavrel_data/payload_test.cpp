// The preset payload: encodings, the layout, and values that cannot be truncated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "sampledata/SampleData.h"
#include "tavrel/PresetLibrary.h"
#include "tavrel/PresetPayload.h"

using namespace tavrel;

namespace {

class PayloadTest : public ::testing::Test {
protected:
    // make_unique value-initializes the array, so the bytes past the copied library are zero.
    std::unique_ptr<LibraryImageArray> image = std::make_unique<LibraryImageArray>();
    PayloadUnit payload;

    void SetUp() override {
        const auto lib = sampledata::MakeLibrary(11, "PAY");
        std::memcpy(image->data(), lib.data(), lib.size());
    }
    // P(n) is preset n's record in the image. Out and Bytes read the built payload.
    uint8_t* P(size_t n = 0) { return image->data() + PresetRecordOffset(n); }
    const uint8_t* Out() const { return payload.PresetPayload.data(); }
    std::vector<uint8_t> Bytes(size_t from, size_t n) const { return {Out() + from, Out() + from + n}; }
    void Build(size_t n = 0, int model = 1) { payload.BuildPresetPayload(int(n), *image, model); }
};

template <class Real>
std::vector<uint8_t> Coef(Real x) {
    PayloadUnit p;
    p.PutPayloadCoefficient(x);
    return {p.PresetPayload.begin(), p.PresetPayload.begin() + 4};
}

// The bytes of one coefficient, or nothing when it faults; a fault writes nothing.
template <class Real>
std::optional<std::vector<uint8_t>> CoefOrFault(Real x) {
    // The checks show a fault leaves PayloadIndex at 0, while success advances it by 4.
    PayloadUnit p;
    try {
        p.PutPayloadCoefficient(x);
    } catch (const InvalidOperationError&) {
        EXPECT_EQ(p.PayloadIndex, 0);
        return std::nullopt;
    }
    EXPECT_EQ(p.PayloadIndex, 4);
    return std::vector<uint8_t>(p.PresetPayload.begin(), p.PresetPayload.begin() + 4);
}

}  // namespace

// The value is multiplied by 2^23, truncated, and stored low byte first in 28-bit two's
// complement. 0.5 gives 2^22 = 0x400000. -1.0 gives 0x10000000 - 0x800000 = 0xF800000. -0.25 gives
// 0xFE00000.
TEST(PayloadPut, CoefficientsAre28BitFixedPoint) {
    const std::pair<long double, std::vector<uint8_t>> cases[] = {
        {0.5L, {0x00, 0x00, 0x40, 0x00}},  {1.0L, {0x00, 0x00, 0x80, 0x00}},
        {-1.0L, {0x00, 0x00, 0x80, 0x0F}}, {-0.25L, {0x00, 0x00, 0xE0, 0x0F}},
        {0.0L, {0x00, 0x00, 0x00, 0x00}},  {1.0L / 8388608.0L, {0x01, 0x00, 0x00, 0x00}},
        // Truncation toward zero, not rounding: just below one step is zero.
        {0.99L / 8388608.0L, {0x00, 0x00, 0x00, 0x00}},
        {-0.99L / 8388608.0L, {0x00, 0x00, 0x00, 0x00}},
    };
    for (auto& [x, want] : cases) EXPECT_EQ(Coef(x), want) << double(x);
}

// A double coefficient takes its own path; it must give the extended path's bytes and faults.
TEST(PayloadPut, DoubleCoefficientsMatchTheExtendedOnesAtTheEdges) {
    using V = std::vector<uint8_t>;
    const double inf = std::numeric_limits<double>::infinity();
    const double below40 = std::nextafter(0x1p40, 0.0);  // x 2^23 = 2^63 - 2^10
    // Only the low 28 bits of the truncated 64-bit product are kept. 16.0 × 2^23 = 2^27 has the
    // same bits as -16.0. 4381 is 137 × 32 - 3, so it gives the word of -3.0. A fault comes only
    // when the product is at least 2^63 or below -2^63, or is infinite or NaN.
    const std::pair<double, std::optional<V>> cases[] = {
        {0.0, V{0, 0, 0, 0}},
        {-0.0, V{0, 0, 0, 0}},
        {std::numeric_limits<double>::denorm_min(), V{0, 0, 0, 0}},
        {-std::numeric_limits<double>::denorm_min(), V{0, 0, 0, 0}},
        {std::numeric_limits<double>::min(), V{0, 0, 0, 0}},
        {1.5 / 8388608.0, V{0x01, 0, 0, 0}},
        {-1.5 / 8388608.0, V{0xFF, 0xFF, 0xFF, 0x0F}},  // -1: toward zero, two's complement
        {std::nextafter(1.0 / 8388608.0, 0.0), V{0, 0, 0, 0}},
        {std::nextafter(-1.0 / 8388608.0, 0.0), V{0, 0, 0, 0}},
        {std::nextafter(16.0, 0.0), V{0xFF, 0xFF, 0xFF, 0x07}},  // the largest word
        {16.0, V{0x00, 0x00, 0x00, 0x08}},                        // wraps onto -16.0
        {-16.0, V{0x00, 0x00, 0x00, 0x08}},
        {4381.0, V{0x00, 0x00, 0x80, 0x0E}},  // the word of -3.0
        {below40, V{0x00, 0xFC, 0xFF, 0x0F}},
        {-below40, V{0x00, 0x04, 0x00, 0x00}},
        {-0x1p40, V{0, 0, 0, 0}},  // x 2^23 = -2^63, the lowest that fits
        {0x1p40, std::nullopt},
        {std::nextafter(-0x1p40, -inf), std::nullopt},
        {1.2e12, std::nullopt},
        {std::numeric_limits<double>::max(), std::nullopt},
        {-std::numeric_limits<double>::max(), std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (auto& [x, want] : cases) {
        EXPECT_EQ(CoefOrFault(x), want) << x;
        // The same double widened to long double must give the same bytes or the same fault.
        EXPECT_EQ(CoefOrFault(static_cast<long double>(x)), want) << x;
    }
}

// The word is written low byte first, and the byte after it, each advancing the shared index.
TEST(PayloadPut, WordIsLowByteFirstAndIndexAdvances) {
    PayloadUnit p;
    p.PayloadIndex = 10;
    p.PutPayloadWord(0x0B18);
    p.PutPayloadByte(0x7E);
    EXPECT_EQ(p.PresetPayload[10], 0x18);
    EXPECT_EQ(p.PresetPayload[11], 0x0B);
    EXPECT_EQ(p.PresetPayload[12], 0x7E);
    EXPECT_EQ(p.PayloadIndex, 13);
}

// Any index below zero or at or past PresetPayloadSize is a miss: nothing is written and the index
// does not move.
TEST(PayloadPut, ByteOutsideTheBufferIsDroppedAndTheIndexStays) {
    const struct {
        int32_t index;
        bool written;
    } cases[] = {
        {0, true},
        {int32_t(PresetPayloadSize) - 1, true},
        {int32_t(PresetPayloadSize), false},
        {std::numeric_limits<int32_t>::max(), false},
        {-1, false},
        {std::numeric_limits<int32_t>::min(), false},
    };
    for (const auto& c : cases) {
        PayloadUnit p;
        p.PayloadIndex = c.index;
        p.PutPayloadByte(0x5C);
        EXPECT_EQ(p.PayloadIndex, c.written ? c.index + 1 : c.index) << c.index;
        // Counting the byte across the whole buffer shows a dropped write lands nowhere else.
        const auto hits = std::count(p.PresetPayload.begin(), p.PresetPayload.end(), 0x5C);
        EXPECT_EQ(hits, c.written ? 1 : 0) << c.index;
        if (c.written) {
            EXPECT_EQ(p.PresetPayload[size_t(c.index)], 0x5C) << c.index;
        }
    }
}

// The value is truncated toward zero to int64_t. Inputs just past ±(2^63 - 1) by half still fit,
// because they truncate inward. Anything reaching 2^63, below -2^63, NaN or infinite throws.
TEST(TruncExtended, ExactProductsAndTheRangeEdge) {
    EXPECT_EQ(TruncExtended(10.0L * 0.7), 6);  // 0.7 is stored just below 0.7
    EXPECT_EQ(TruncExtended(10.0L * 2.3), 22);
    EXPECT_EQ(TruncExtended(-3.5L * 10), -35);
    EXPECT_EQ(TruncExtended(-9223372036854775808.0L), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(TruncExtended(9223372036854775807.0L), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(TruncExtended(9223372036854775807.5L), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(TruncExtended(-9223372036854775807.5L), std::numeric_limits<int64_t>::min() + 1);
    for (long double zero : {-0.0L, 0.5L, -0.5L, std::numeric_limits<long double>::denorm_min()})
        EXPECT_EQ(TruncExtended(zero), 0) << double(zero);
    for (long double bad : {9223372036854775808.0L, -9223372036854775809.0L, 1e30L, -1e30L,
                            std::numeric_limits<long double>::quiet_NaN(), std::numeric_limits<long double>::infinity(),
                            -std::numeric_limits<long double>::infinity()})
        EXPECT_THROW(TruncExtended(bad), InvalidOperationError) << double(bad);
}

// Record text fields map to fixed payload places: 315 to byte 4 (22 chars), 338 to 26, 345 to 32,
// and 366 to 50 (6 chars each). Each is padded with spaces. The first word is the length, 0x0B18 =
// 2840, though PayloadIndex is 2 once Build returns.
TEST_F(PayloadTest, LengthModelAndTexts) {
    sampledata::PutShortString(P() + 315, "ABC", 22);
    sampledata::PutShortString(P() + 338, "", 6);
    sampledata::PutShortString(P() + 345, "MUTE", 6);
    sampledata::PutShortString(P() + 366, "TOOLONG", 6);  // stored cut to 6
    Build(0, 16);
    EXPECT_EQ(Bytes(0, 2), (std::vector<uint8_t>{0x18, 0x0B}));
    EXPECT_EQ(payload.Length(), 2840);
    EXPECT_EQ(payload.PayloadIndex, 2);
    EXPECT_EQ(Bytes(2, 2), (std::vector<uint8_t>{0x30, 0x4E}));  // 20016
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out() + 4), 22), "ABC                   ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out() + 26), 6), "      ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out() + 32), 6), "MUTE  ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out() + 50), 6), "TOOLON");
    EXPECT_EQ(Bytes(56, 4), std::vector<uint8_t>(4, 0));
}

// tword(+16, 1) turns 1234.9 into 1234. tbyte(+24, 10) turns 0.7 × 10 into 6. tword(+8, 10) turns
// -3.5 × 10 = -35 into 0xFFDD. byteplus turns 255 into 0 here and 0 into 1 in the conversion test.
// byte10 turns 200 × 10 = 2000 into its low byte, 208. The single 2.5 × 100 gives 250, and -0.75 ×
// 10 = -7.5 truncates to -7 (0xFFF9).
TEST_F(PayloadTest, FieldsLandWhereTheLayoutSays) {
    uint8_t* p = P(2);
    // Group32 at P+416: byte, tword(+16, 1), tbyte(+24, 10), tword(+8, 10).
    p[416] = 0x21;
    sampledata::PutDouble(p + 424, -3.5);
    sampledata::PutDouble(p + 432, 1234.9);
    sampledata::PutDouble(p + 440, 0.7);
    sampledata::PutInt32(p + 380, 0x12345678);
    sampledata::PutInt32(p + 688, 255);
    sampledata::PutInt32(p + 13536 + 8, 200);
    sampledata::PutDouble(p + 4288, 0.5);
    sampledata::PutDouble(p + 6328 + 8 * 254, -0.25);
    sampledata::PutDouble(p + 1440 + 8, 300.0);
    sampledata::PutSingle(p + 612, 2.5f);
    sampledata::PutSingle(p + 620, -0.75f);
    p[616] = 0x61;
    p[608] = 0x60;
    p[13828 + 48] = 0xC3;
    p[13572 + 80] = 0x5A;
    p[ModeByteOffset] = 'S';
    Build(2, 3);
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> want;
    } cases[] = {
        {"word(380)", 60, {0x78, 0x56}},
        {"group32 byte", 72, {0x21}},
        {"group32 tword(+16, 1)", 73, {0xD2, 0x04}},  // 1234
        {"group32 tbyte(+24, 10) of 0.7", 75, {6}},
        {"group32 tword(+8, 10) of -3.5", 76, {0xDD, 0xFF}},
        {"repeat of the six groups", 108, {0x21, 0xD2, 0x04, 6, 0xDD, 0xFF}},
        {"byteplus(688) of 255", 166, {0}},
        {"group24 at 1440", 415 + 1, {0x2C, 0x01}},
        {"first coefficient of block 4288", 419, {0x00, 0x00, 0x40, 0x00}},
        {"last coefficient of block 6328", 2459, {0x00, 0x00, 0xE0, 0x0F}},
        {"byte10(13544) of 200", 2740, {208}},
        {"byte(13572 + 80)", 2799, {0x5A}},
        {"100 x single 2.5", 2830, {250, 0}},
        {"10 x single -0.75", 2832, {0xF9, 0xFF}},
        {"byte(616), byte(608)", 2834, {0x61, 0x60}},
        {"byte(13828 + 48)", 2838, {0xC3}},
        {"ModeByte", 2839, {'S'}},
        {"zeros 156..165", 156, std::vector<uint8_t>(10, 0)},
        {"zeros 2824..2829", 2824, std::vector<uint8_t>(6, 0)},
    };
    for (auto& c : cases) EXPECT_EQ(Bytes(c.at, c.want.size()), c.want) << c.what;
}

// Bytes 108 to 143 must equal bytes 72 to 107 for every one of the 20 presets, and the length
// stays 2840.
TEST_F(PayloadTest, SecondGroupRunRepeatsTheFirstForEveryPreset) {
    for (size_t n = 0; n < 20; ++n) {
        Build(n);
        EXPECT_EQ(Bytes(108, 36), Bytes(72, 36)) << n;
        EXPECT_EQ(payload.Length(), 2840);
    }
}

TEST_F(PayloadTest, ValuesThatCannotBeTruncatedRaiseOurError) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        size_t offset;
        double value;
    } cases[] = {
        {"NaN gain", 424, nan},
        {"huge frequency", 432, 1e300},
        {"infinite Q", 440, std::numeric_limits<double>::infinity()},
        {"coefficient out of range", 4288 + 8, 1.2e12},  // x 2^23 > 2^63
        {"NaN coefficient", 6328, nan},
    };
    for (auto& c : cases) {
        // SetUp copies the sample library in again, so each case carries only its own bad value.
        SetUp();
        sampledata::PutDouble(P(4) + c.offset, c.value);
        EXPECT_THROW(Build(4), InvalidOperationError) << c.what;
        EXPECT_EQ(payload.Length(), 0) << c.what;  // an interrupted payload carries no length
    }
    SetUp();
    sampledata::PutSingle(P(4) + 612, std::numeric_limits<float>::quiet_NaN());
    // A NaN single value faults too.
    EXPECT_THROW(Build(4), InvalidOperationError);
}

// After the 2.2 conversion every preset is muted. The text is "MUTE", the payload bytes from the
// cleared fields are zero, and the three byteplus bytes of the zeroed 688 fields are 1. The mode
// byte is 'M'.
TEST_F(PayloadTest, ConvertedOldPresetsGiveTheMutedFields) {
    const uint8_t v22[4] = {2, 2, 0, 0};
    const auto old = sampledata::ToOlderLayout(sampledata::MakeLibrary(11, "PAY", v22), 22);
    auto stage = std::make_unique<LibraryStageV22Array>();
    std::memcpy(stage->data(), old.data(), old.size());
    ConvertLibraryV22(*stage, *image, 20);
    for (size_t n = 0; n < 20; ++n) {
        Build(n);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(Out() + 32), 6), "MUTE  ");
        EXPECT_EQ(Bytes(60, 4), std::vector<uint8_t>(4, 0));
        EXPECT_EQ(Bytes(68, 4), std::vector<uint8_t>(4, 0));
        EXPECT_EQ(Bytes(166, 3), (std::vector<uint8_t>{1, 1, 1}));
        EXPECT_EQ(Out()[2839], 'M');
    }
}
