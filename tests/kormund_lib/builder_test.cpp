// Memory image builder and parameter decoder on the program's own model.
#include "LibFixture.h"

using namespace kormund;
using namespace klib;

namespace {

// Image bytes are read straight from the program's serial image buffer.
class BuilderTest : public LibTest {
protected:
    const std::array<uint8_t, ImageBufferSize>& Img() const { return p.Serial.ImageBuffer; }
    // Offsets are relative to the start of the parameter area.
    uint8_t Param(size_t offset) const { return Img()[ParameterAreaOffset + offset]; }
};

// Building twice must give the same bytes. A build also records the coefficient and parameter
// lengths and clears the real-time target.
TEST_F(BuilderTest, TwoBuildsAreIdenticalAndCountersAreSet) {
    SeedSetup{3}.Apply(p);
    p.RealTime.RealTimeTarget = 1;
    GeneraBClick(p);
    const auto first = Img();
    EXPECT_EQ(p.RealTime.CoefLength, 3080);
    EXPECT_EQ(p.Data.ParamLength, 180);
    EXPECT_EQ(p.RealTime.RealTimeTarget, 0);
    // Filling with a marker byte shows which bytes the second build rewrites and which it leaves
    // alone.
    p.Serial.ImageBuffer.fill(0x5A);
    GeneraBClick(p);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 52, Img().begin()));
    EXPECT_TRUE(std::equal(first.begin() + 100, first.begin() + 3569, Img().begin() + 100));
    // bytes 52..99 and 3569 are left as the buffer held them
    EXPECT_EQ(Img()[52], 0x5A);
    EXPECT_EQ(Img()[99], 0x5A);
    EXPECT_EQ(Img()[3569], 0x5A);
}

TEST_F(BuilderTest, HeaderFixedWordsAndFill) {
    GeneraBClick(p);
    EXPECT_EQ(Bytes(Img().begin(), Img().begin() + 12),
              (Bytes{0x0D, 0xF0, 0x71, 0x00, 1, 1, 1, 1, 1, 1, 1, 1}));
    const std::vector<std::pair<size_t, int32_t>> ints{{0, 5258}, {1, 0}, {2, 182}, {3, 5258}, {4, 0}, {5, 182}};
    for (auto [w, v] : ints) EXPECT_EQ(Word(Img(), w), Vec(IntegerWord(v))) << w;
    EXPECT_EQ(Word(Img(), 206), (Bytes{0x0E, 0x80, 0x00, 0x00}));
    EXPECT_EQ(Word(Img(), 244), (Bytes{0x0E, 0x80, 0x00, 0x00}));
    // ASSERT stops at the first bad word rather than reporting each of the 449.
    for (size_t w = 319; w <= 767; ++w) ASSERT_EQ(Word(Img(), w), (Bytes{0x06, 0x80, 0x00, 0x00})) << w;
    for (size_t i = 3360; i <= 3568; ++i) ASSERT_EQ(Img()[i], 0x0D) << i;
}

// The stored name is padded with spaces or cut to 40 characters.
TEST_F(BuilderTest, PresetNames) {
    struct Case { std::string name; std::string stored; };
    const std::string forty(40, 'X');
    const std::vector<Case> cases{
        {"NoName", "NoName" + std::string(34, ' ')},
        {"", std::string(40, ' ')},
        {forty, forty},
        {forty + "YZ", forty},  // longer names are cut
    };
    for (const auto& c : cases) {
        p.Main.SystemName = c.name;
        GeneraBClick(p);
        EXPECT_EQ(ImagePresetName(Img()), c.stored) << c.name;
    }
}

TEST_F(BuilderTest, ValueWordsSitAtTheirAddresses) {
    auto& m = M();
    // Stored one higher: 1234 becomes 1235 in word 6, and the output delays 17 and −1 become 18
    // and 0 in words 171 and 172.
    m.InputDelaySamples = 1234;
    m.DelaySamples[1] = 17;
    m.DelaySamples[2] = -1;
    p.Main.RouteLevelA[1] = 0.0;
    p.Main.RouteLevelB[1] = 1.0;
    p.Main.RouteLevelA[2] = 0.5;
    p.Main.RouteLevelB[2] = -0.1;
    m.OutputGain[1] = -0.5;
    m.OutputMute[1] = 1.0;
    m.OutputGain[2] = 2.0;
    m.OutputMute[2] = 0.0;
    for (auto& g : m.RmsDynamics[1].DspGains) g = 1.0L;
    m.RmsDynamics[2].HoldSamples = 480;
    m.PeakDynamics[2].DecayCount = 77;
    GeneraBClick(p);
    const std::vector<std::pair<size_t, Bytes>> words{
        {6, Vec(IntegerWord(1235))},
        {7, {0, 0, 0, 0}},
        {8, {0x00, 0x80, 0x00, 0x00}},
        {9, {0x00, 0x40, 0x00, 0x00}},
        {10, {0x0F, 0xF3, 0x33, 0x34}},
        {171, Vec(IntegerWord(18))},
        {172, Vec(IntegerWord(0))},
        {247, Vec(IntegerWord(480))},
        {318, Vec(IntegerWord(77))},
        {768, {0x0F, 0xC0, 0x00, 0x00}},
        {769, {0, 0, 0, 0}},
    };
    for (const auto& [w, b] : words) EXPECT_EQ(Word(Img(), w), b) << "word " << w;
    // With every DSP gain of output 1's RMS dynamics at 1.0, each of words 173 to 205 holds the
    // same word.
    for (size_t w = 173; w <= 205; ++w) EXPECT_EQ(Word(Img(), w), (Bytes{0x00, 0x80, 0x00, 0x00})) << w;
}

TEST_F(BuilderTest, BandWordsAndCrossoverSectionOrder) {
    auto& m = M();
    TSOS& band = m.PeqBands[2][3];
    band.B0 = 0.25L; band.B1 = -0.5L; band.B2 = 1.5L; band.A1 = -2.0L; band.A2 = 3.0L;
    TXOVER& x = m.XoverOutputs[1];
    for (int k = 1; k <= 8; ++k) {
        x.HighEdge.Sections[k].B0 = 0.125L * k;
        x.LowEdge.Sections[k].B0 = -0.125L * k;
    }
    GeneraBClick(p);
    // Each band takes five words: B0 at the first word and A2 at the fifth.
    const size_t first = 5 * 3 + 46;  // output 2, band 3
    EXPECT_EQ(Word(Img(), first), Vec(CoefWord(0.25L)));
    EXPECT_EQ(Word(Img(), first + 1), Vec(CoefWord(-0.5L)));
    EXPECT_EQ(Word(Img(), first + 4), Vec(CoefWord(3.0L)));
    // k = 4 down to 1, high edge then low edge; sections 5..8 are not stored
    for (int k = 4; k >= 1; --k) {
        // k = 4 falls at word 91 and k = 1 at word 121. Each low-edge section sits five words
        // after its high-edge partner.
        const size_t hw = 91 + size_t(4 - k) * 10;
        EXPECT_EQ(Word(Img(), hw), Vec(CoefWord(0.125L * k))) << k;
        EXPECT_EQ(Word(Img(), hw + 5), Vec(CoefWord(-0.125L * k))) << k;
    }
}

TEST_F(BuilderTest, ParameterCodes) {
    auto& m = M();
    TSOS& b = m.PeqBands[1][1];
    b.FilterType = ftPeakingConstQ; b.Freq = 1000; b.Gain = 0; b.Q = 0.707;
    TSOS& b2 = m.PeqBands[2][8];
    b2.FilterType = TFilterType(14); b2.Freq = 20000; b2.Gain = -3.2; b2.Q = 2.0;
    m.RmsDynamics[1].GateTop = -83.0f;
    m.RmsDynamics[2].GateRamp = -98.0f;
    m.RmsDynamics[1].Threshold = -23.0f;
    m.RmsDynamics[1].LoadOhms = 4.0f;
    p.Main.RouteState[1] = 2;
    p.Main.RouteState[2] = -1;
    m.RelativeDistanceSamples[2] = 300;
    m.InputDelaySamples = 300;
    m.DelayFinoForm.InDeltrack.SetValue(4159 - 300);
    m.DelayFinoForm.Del2track.SetValue(139 - 44);
    m.DelayFinoForm.TemperaturaSpin.SetValue(31);
    m.GainsForm.Output2Track.SetValue(300);
    m.GainsForm.PolOutput2.On = true;
    GeneraBClick(p);
    // Band 1 of output 1: its type, then 1000 Hz as 0x03,0xE8 with the high byte first.
    EXPECT_EQ(Bytes(Img().begin() + 3180, Img().begin() + 3186), (Bytes{0x11, 0x03, 0xE8, 0x00, 0x7B, 0xC1}));
    // gain -3.2 dB gives 155, Q 2 gives 180
    EXPECT_EQ(Bytes(Img().begin() + 3180 + 90, Img().begin() + 3180 + 96), (Bytes{14, 0x4E, 0x20, 0x00, 155, 180}));
    const std::vector<std::pair<size_t, uint8_t>> bytes{
        {120, 0x01}, {121, 0x2C}, {122, 0}, {123, 1},  // output 2 level slider, mute, polarity
        {125, 44},   {126, 31},                        // delay 2 in samples, temperature
        {127, 47},                                     // (0.45 + 23) x 2 = 46.9
        {145, 0x01}, {146, 0x90},                      // 4 ohms x 100
        {161, 0x02}, {162, 0xFF},                      // route states
        {164, 300 & 0xFF},                             // low byte of the distance
        {165, 0xAD}, {168, uint8_t(-98)},              // gate top -83, gate ramp -98
        {179, 300 & 0xFF},
    };
    for (auto [off, v] : bytes) EXPECT_EQ(Param(off), v) << "offset " << off;
}

TEST_F(BuilderTest, DecoderGivesTheSettingsBack) {
    for (int seed : {1, 6, 13}) {
        SeedSetup s{seed};
        s.Apply(p);
        GeneraBClick(p);
        p.Serial.ReceiveBuffer = p.Serial.ImageBuffer;
        InitialiseEditors(p, false);
        DecodeParameterArea(p);
        s.ExpectDecoded(p);
    }
}

// Route state 2 comes back as 1. Gate top −83 is stored as the byte 0xAD, which decodes as 173.
TEST_F(BuilderTest, RouteStateAndGateTopComeBackAsStored) {
    p.Main.RouteState[1] = 2;
    M().RmsDynamics[2].GateTop = -83.0f;
    GeneraBClick(p);
    p.Serial.ReceiveBuffer = p.Serial.ImageBuffer;
    DecodeParameterArea(p);
    EXPECT_EQ(p.Main.RouteState[1], 1);
    EXPECT_EQ(M().RmsDynamics[2].GateTop, 173.0f);
}

// No exception escapes. One error box is shown, and the buffer keeps its marker bytes, so nothing
// of the image is written.
TEST_F(BuilderTest, AverageCoefficientOfOneIsReportedAndNoImageIsWritten) {
    M().RmsDynamics[2].RmsAverageCoef = 1.0L;
    p.Serial.ImageBuffer.fill(0x33);
    EXPECT_NO_THROW(GeneraBClick(p));
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Error);
    EXPECT_TRUE(std::all_of(Img().begin(), Img().end(), [](uint8_t b) { return b == 0x33; }));
}

TEST(CoefWordTest, WrapsInsideTheRangeAndFaultsOutsideIt) {
    struct Case {
        long double x;
        std::vector<uint8_t> word;
    } cases[] = {
        {4381.0L, {0x0E, 0x80, 0x00, 0x00}}, {13.0L, {0x06, 0x80, 0x00, 0x00}},
        {16.0L, Vec(CoefWord(-16.0L))},      {1e12L, Vec(CoefWord(1e12L))},  // 2^23 x 1e12 < 2^63
    };
    for (const auto& c : cases) EXPECT_EQ(Vec(CoefWord(c.x)), c.word) << double(c.x);
    for (long double bad : {2e12L, -2e12L, 1e300L, (long double)INFINITY, (long double)NAN}) {
        try {
            CoefWord(bad);
            ADD_FAILURE() << double(bad) << " gave a word";
        } catch (const FloatingPointError& e) {
            EXPECT_EQ(e.kind(), FloatingPointError::InvalidOp) << double(bad);
        }
    }
}

// A coefficient out of range is the model's fault: its box shows and no image is written.
TEST_F(BuilderTest, CoefficientOutOfRangeIsReportedAndNoImageIsWritten) {
    M().PeqBands[1][1].B0 = 1e13L;
    p.Serial.ImageBuffer.fill(0x33);
    EXPECT_NO_THROW(GeneraBClick(p));
    // The box shows the floating-point error's message text.
    ASSERT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"Invalid floating point operation"});
    EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Error);
    EXPECT_TRUE(std::all_of(Img().begin(), Img().end(), [](uint8_t b) { return b == 0x33; }));
}

TEST_F(BuilderTest, FilterTypesWithoutAnImageCodeGiveZero) {
    for (int type : {0, 1, 7, 19, 20, 25, 255}) {
        M().PeqBands[1][2].FilterType = TFilterType(type);
        GeneraBClick(p);
        // Type codes up to 19 are stored as they are; codes of 20 and above are stored as 0.
        EXPECT_EQ(Param(6), type <= 19 ? type : 0) << type;  // band 2 of output 1
        EXPECT_EQ(FilterTypeToImageCode(uint8_t(type)), type <= 19 ? type : 0) << type;
    }
}

}  // namespace
