/*
 * Checks the byte layout of the fixed-size setup record. Sample gives every field a distinct
 * value, and EncodeSetupRecord turns it into a SetupRecordSize array in which texts are a length
 * byte followed by a fixed-width field and integers are little-endian. DecodeSetupRecord reads
 * such an array back. The tests pin offsets, round-trip the record, decode the older shorter size,
 * cut long texts, clamp oversized length bytes, compare the magic exactly and stop at a short
 * buffer's end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kormund/SetupRecord.h"

using namespace kormund;

namespace {
// Each field gets a value other than its default, so a field the codec drops or misplaces changes
// the round-trip bytes.
TSetupFileRecord Sample() {
    TSetupFileRecord r;
    r.Magic = {5, "QUENF"};
    r.Version = "2.0.";
    r.Header = "Zelk Xelb 222.0.0.0/tmp/a.x22";
    r.SystemName = "Main hall";
    r.ProjectName = "Tour";
    r.Engineer = "J. Doe";
    r.Comments = "line one\r\nline two";
    r.SampleRate = 48000;
    r.Temperature = 25;
    r.DelaySamples = {12, -3};
    r.PeqSetupInts = {2, 2};
    for (size_t i = 0; i < 8; ++i) {
        r.PeqBands1[i] = {1.5 * double(i), 100.0 * double(i + 1), 0.707, uint8_t(i)};
        // The type byte cycles 17, 18, 19; band 7 gets 17 + 7 % 3 = 18, which is checked at its
        // offset below.
        r.PeqBands2[i] = {-0.5 * double(i), 1000.0 + double(i), 2.5, uint8_t(17 + i % 3)};
    }
    r.OutputGain = {0.5, -1.0};
    r.Polarity1 = 0; r.Polarity2 = 1; r.Mute1 = 1; r.Mute2 = 0;
    r.Xovers[0] = {80.5f, 1200.25f, 4, 2, 1, 3};
    r.Xovers[1] = {20.0f, 20000.0f, 8, 1, 0, 2};
    r.LowEdgeOnly = {1, 0};
    r.HighEdgeOnly = {0, 1};
    for (size_t i = 0; i < 3; ++i) {
        auto& d = r.RmsDynamics[i];
        d.Threshold = -6.0f - float(i); d.Ratio = 2.0f; d.MakeupGain = 1.5f; d.RmsAverageCoef = 0.999f;
        d.HoldSamples = 480; d.DecayCount = 7; d.AuxSamples = -1; d.ExtraFlag = 1; d.Mode = 1;
        d.Knee = 0.5f; d.FullVoltage = 1; d.HalfRate = 0; d.Bypass = 1; d.XdBmax = 3.25f;
        d.AmpGain = 32.0f; d.LoadOhms = 8.0f; d.BoxPower = 500.0f; d.AmpAux = 0.125f; d.AuxInt = 99;
        r.PeakDynamics[i] = d;
        // PeakDynamics copies the RMS settings but takes thresholds 1, 2, 3, so the two arrays
        // differ in at least one field.
        r.PeakDynamics[i].Threshold = 1.0f + float(i);
    }
    r.RouteState = {2, 3};
    r.RouteLevelA10 = {-15, 0};
    r.RouteLevelB10 = {7, 100};
    r.ImportFile1 = "C:\\meas\\one.txt";
    r.ImportFile2 = "";
    r.ImportFormat = 3;
    r.ReferenceLevel = 90.5f;
    r.RelativeDistance = {10, 20};
    r.RmsGateTop = {16, 0, 33};
    r.RmsGateRamp = {4, 1, 2};
    r.InputDelay = 4159;
    return r;
}

// Builds the value byte by byte, whatever the host's byte order; 48000 (0xBB80) is stored as 0x80,
// 0xBB, 0, 0.
uint32_t U32At(const std::array<uint8_t, SetupRecordSize>& b, size_t off) {
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}
}  // namespace

TEST(SetupRecord, FieldsLandAtTheirOffsets) {
    auto b = EncodeSetupRecord(Sample());
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 6), "QUENF");
    EXPECT_EQ(b[10], 4);
    EXPECT_EQ(b[116], 9);
    EXPECT_EQ(std::string(b.begin() + 117, b.begin() + 126), "Main hall");
    EXPECT_EQ(U32At(b, 420), 48000u);
    EXPECT_EQ(U32At(b, 472), 12u);
    EXPECT_EQ(U32At(b, 476), uint32_t(-3));
    double q;
    // Q is the third double of PEQ band 0, 16 bytes into the band.
    std::memcpy(&q, &b[504 + 16], 8);  // little-endian host
    EXPECT_EQ(q, 0.707);
    // Bands are 28 bytes apart with the type byte at 24, so band 7 of the second set starts at 728
    // + 196.
    EXPECT_EQ(b[728 + 28 * 7 + 24], 17 + 7 % 3);
    EXPECT_EQ(b[1865], 1);
    EXPECT_EQ(b[1868 + 28 + 24], 0);  // output 2 high-edge type
    EXPECT_EQ(U32At(b, 1868 + 8), 4u);
    EXPECT_EQ(b[1928 + 29], 1);
    EXPECT_EQ(U32At(b, 2312), 2u);
    // ImportFile1 has 15 characters; its length byte at 2373 is followed by 100 text bytes, which
    // puts ImportFile2's length byte at 2474.
    EXPECT_EQ(b[2373], 15);
    EXPECT_EQ(U32At(b, 2576), 3u);
    EXPECT_EQ(U32At(b, 2600), 33u);
    EXPECT_EQ(U32At(b, 2616), 4159u);
    // None of these bytes takes anything from Sample, and each must come out zero.
    for (size_t off : {6, 7, 8, 9, 428, 471, 488, 503, 952, 1847, 2336, 2372, 2575}) EXPECT_EQ(b[off], 0) << off;
}

TEST(SetupRecord, RoundTripsEveryField) {
    auto b = EncodeSetupRecord(Sample());
    TSetupFileRecord r;
    DecodeSetupRecord(b.data(), b.size(), r);
    // Re-encoding the decoded record must give back the same bytes, so every field survived the
    // decode.
    EXPECT_EQ(EncodeSetupRecord(r), b);
    EXPECT_TRUE(SetupMagicValid(r));
    EXPECT_EQ(r.Comments, "line one\r\nline two");
    EXPECT_EQ(r.Xovers[0].HighEdgeFc, 1200.25f);
    EXPECT_EQ(r.PeakDynamics[2].Threshold, 3.0f);
}

TEST(SetupRecord, OldRecordKeepsTheGivenInputDelay) {
    auto b = EncodeSetupRecord(Sample());
    TSetupFileRecord r;
    r.InputDelay = 77;
    // Decoding only OldSetupRecordSize bytes still fills RmsGateRamp but leaves InputDelay at the
    // caller's 77.
    DecodeSetupRecord(b.data(), OldSetupRecordSize, r);
    EXPECT_EQ(r.InputDelay, 77);
    EXPECT_EQ(r.RmsGateRamp[2], 2);
}

TEST(SetupRecord, LongTextsAreCutToTheirFields) {
    auto s = Sample();
    s.SystemName = std::string(60, 'S');
    s.Comments = std::string(300, 'c');
    s.Header = std::string(150, 'h');
    // The encoder cuts each text to its capacity (SystemName 40, Comments 200, Header 100) instead
    // of writing into the next field.
    auto b = EncodeSetupRecord(s);
    TSetupFileRecord r;
    DecodeSetupRecord(b.data(), b.size(), r);
    EXPECT_EQ(r.SystemName, std::string(40, 'S'));
    EXPECT_EQ(r.Comments, std::string(200, 'c'));
    EXPECT_EQ(r.Header.size(), 100u);
    EXPECT_EQ(r.ProjectName, "Tour");  // the neighbour is untouched
}

TEST(SetupRecord, LengthBytesAboveCapacityReadNoFurtherThanTheField) {
    auto b = EncodeSetupRecord(Sample());
    b[116] = 255;  // SystemName claims more than its 40
    b[2474] = 200;  // ImportFile2 claims more than its 100
    TSetupFileRecord r;
    DecodeSetupRecord(b.data(), b.size(), r);
    // The decoder reads no more than the field's capacity, whatever the length byte says: here 40
    // of the claimed 255.
    EXPECT_EQ(r.SystemName.size(), 40u);
    EXPECT_EQ(r.ImportFile2.size(), 100u);
    EXPECT_EQ(r.ProjectName, "Tour");
}

TEST(SetupRecord, MagicComparesExactly) {
    struct Case { uint8_t len; const char* chars; bool valid; };
    for (auto c : {Case{5, "QUENF", true}, Case{5, "quenf", false}, Case{4, "QUENF", false},
                   Case{6, "QUENF", false}, Case{0, "", false}}) {
        TSetupFileRecord r;
        // The length and all five characters must match. The same characters with length 4 or 6
        // are rejected, and the comparison is case-sensitive.
        r.Magic = {c.len, c.chars};
        EXPECT_EQ(SetupMagicValid(r), c.valid) << c.chars << int(c.len);
    }
    auto b = EncodeSetupRecord(Sample());
    for (int i = 1; i <= 5; ++i) b[size_t(i)] = uint8_t(std::tolower(b[size_t(i)]));
    TSetupFileRecord r;
    DecodeSetupRecord(b.data(), b.size(), r);
    EXPECT_FALSE(SetupMagicValid(r));
}

TEST(SetupRecord, ShortBuffersAreReadOnlyAsFarAsTheyGo) {
    auto b = EncodeSetupRecord(Sample());
    for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(117), size_t(500), size_t(2000)}) {
        TSetupFileRecord r;
        DecodeSetupRecord(b.data(), n, r);  // must not read past n (ASan checks in the fuzz build)
        if (n > 117) {
            // SystemName's text starts at 117, so an n-byte buffer yields min(9, n - 117) of its
            // characters; for n = 500 that is 9.
            EXPECT_EQ(r.SystemName.size(), std::min<size_t>(9, n - 117));
        }
    }
}
