/*
 * Drives the delay and output-gain editors through the fixture. Slider changes go through
 * DelayTrackChange and GainTrackChange, which update the model and labels and, in real-time mode,
 * send one frame each. The tests check the values derived from slider positions, the frame bytes,
 * the cases where nothing is sent, and how stored gains map back to the controls.
 */
#include "EditFixture.h"

using namespace kormund;
using kedit::Bytes;
using kedit::EditTest;

namespace {

TEST_F(EditTest, DelaySliderToSamplesTimeDistanceAndTheDspValue) {
    // samples = 139 − slider, and the DSP value is samples + 1: slider 40 gives 99 and 100, and
    // slider 140 gives −1 and 0. Milliseconds are samples / 48 (139 → 2.90). The distance grows
    // with temperature: 96.0, 100.3 and 104.4 cm at 0, 25 and 50 °C.
    struct Case { int output, slider, celsius, samples; const char* ms; const char* cm; int dsp; };
    const Case cases[] = {
        {1, 139, 25, 0, "0.00", "0.0", 1},
        {1, 0, 25, 139, "2.90", "100.3", 140},
        {2, 0, 0, 139, "2.90", "96.0", 140},
        {1, 0, 50, 139, "2.90", "104.4", 140},
        {2, 40, 25, 99, "2.06", "71.4", 100},
        {1, 140, 25, -1, "-0.02", "-0.7", 0},
    };
    host.RealTimeOn();
    auto& w = model.DelayFinoForm;
    for (const Case& k : cases) {
        host.frames.clear();
        // The temperature is set before the slider so that the distance label uses it.
        w.TemperaturaSpin.SetValue(k.celsius);
        ctl::Slider& track = k.output == 1 ? w.Del1track : w.Del2track;
        track.SetValue(k.slider);
        DelayTrackChange(c, track);
        EXPECT_EQ(model.DelaySamples[k.output], k.samples) << k.slider;
        EXPECT_EQ((k.output == 1 ? w.msegdel1 : w.msegdel2).Text, k.ms) << k.slider;
        EXPECT_EQ((k.output == 1 ? w.Del1L : w.Del2L).Text, k.cm) << k.slider << " at " << k.celsius;
        EXPECT_DOUBLE_EQ(model.DelayMsAt48k[k.output], k.samples / 48.0);
        ASSERT_EQ(host.frames.size(), 1u);
        const int address = k.output == 1 ? 0xAB : 0xAC;
        // Payload: the output's two address bytes, then the value as a 32-bit big-endian integer.
        EXPECT_EQ(kedit::Payload(host.frames[0]),
                  (Bytes{0x00, uint8_t(address), 0x00, 0x00, 0x00, uint8_t(k.dsp)}));
        EXPECT_EQ(host.frames[0][3], rtValue);
        EXPECT_EQ(host.rt.DspAddress, address);
    }
}

TEST_F(EditTest, DelaySendsNothingWithRealTimeOffOrAFrameInFlight) {
    auto& w = model.DelayFinoForm;
    // The first change runs with real-time mode off and the second with a frame still in flight.
    // Neither sends anything, yet the samples are still computed: 139 − 10 = 129.
    w.Del1track.SetValue(10);
    DelayTrackChange(c, w.Del1track);
    host.RealTimeOn();
    host.rt.RealTimeBusy = 1;
    DelayTrackChange(c, w.Del1track);
    EXPECT_TRUE(host.frames.empty());
    EXPECT_EQ(model.DelaySamples[1], 129);
}

TEST_F(EditTest, DelayWritesTheMainFormLabelOnlyWhereItHasOne) {
    auto& w = model.DelayFinoForm;
    w.Del2track.SetValue(0);
    DelayTrackChange(c, w.Del2track);
    // Without main-form labels nothing is stored; once the host has them, the delay in ms is
    // written there.
    EXPECT_TRUE(host.labels.empty());
    host.mainFormHasLabels = true;
    DelayTrackChange(c, w.Del2track);
    EXPECT_EQ(host.labels["Delay2FL"], "2.90 ms");
}

TEST_F(EditTest, DelayDefaultsAndArrows) {
    auto& w = model.DelayFinoForm;
    w.Del1track.SetValue(3);
    w.TemperaturaSpin.SetValue(40);
    // The defaults overwrite the slider and temperature values set just above.
    DelayDefaults(c);
    EXPECT_EQ(w.InDeltrack.Value, 4159);
    EXPECT_EQ(w.Del1track.Value, 139);
    EXPECT_EQ(w.Del2track.Value, 139);
    EXPECT_EQ(w.TemperaturaSpin.Value, 25);
    EXPECT_EQ(w.DistOut1Edit.Value(), 0);

    // Output 1 has distance 70 and delay 0; output 2 has distance 0 and delay 14. The arrow widths
    // come out as 30 and −6, so a width can be negative.
    model.RelativeDistanceSamples[1] = 70;
    model.DelaySamples[1] = 0;
    model.RelativeDistanceSamples[2] = 0;
    model.DelaySamples[2] = 14;
    const int pumps = host.pumps;
    DelayBarsUpdate(c, w.DistOut1Edit);
    DelayBarsUpdate(c, w.DistOut2Edit);
    EXPECT_EQ(w.OUT1Line.Width, 30);
    EXPECT_EQ(w.OUT1Image.Left, w.OUT1Line.Left + 30);
    EXPECT_EQ(w.OUT2Line.Width, -6);
    EXPECT_EQ(host.pumps, pumps + 2);
    // Each bars update pumps once, even for an edit that is neither distance field.
    ctl::RealEdit other("Other", 7);
    DelayBarsUpdate(c, other);
    EXPECT_EQ(host.pumps, pumps + 3);
}

TEST_F(EditTest, WriteRealtimeParameterSendsTheIntegerBigEndian) {
    host.rt.RealTimeTarget = 0;
    // The frame has target 0 and 0x02 in its kind byte. 65792 is 0x00010100, sent as 00 01 01 00
    // after address 00 00; 1981 is 0x07BD; −2 is sent in two's complement as FF FF FF FE.
    WriteRealtimeParameter(c, 65792, 0);
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_EQ(host.frames[0], (Bytes{0x65, 0x12, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x55}));
    WriteRealtimeParameter(c, 1981, 5);
    EXPECT_EQ(kedit::Payload(host.frames[1]), (Bytes{0x00, 0x05, 0x00, 0x00, 0x07, 0xBD}));
    WriteRealtimeParameter(c, -2, 0x1234);
    EXPECT_EQ(kedit::Payload(host.frames[2]), (Bytes{0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFE}));
}

TEST_F(EditTest, GainSliderToLevelAndTheDspWord) {
    struct Case { int slider; const char* db; double gain; };
    // Slider 61 is 0 dB and each step lowers it by 0.1 dB, capped at +6. Slider 121 gives −6.0 and
    // 10^(−6/20) ≈ 0.50119; sliders 0 and 1 both give 6.0.
    const Case cases[] = {
        {61, "0.0", 1.0},
        {361, "-30.0", 0.0316227766},
        {0, "6.0", 1.9952623150},
        {1, "6.0", 1.9952623150},
        {121, "-6.0", 0.5011872336},
    };
    host.RealTimeOn();
    auto& w = model.GainsForm;
    for (const Case& k : cases)
        for (int n : {1, 2}) {
            host.frames.clear();
            ctl::Slider& track = *w.Track(n);
            track.SetValue(k.slider);
            GainTrackChange(c, track);
            EXPECT_EQ(w.dBL(n)->Text, k.db);
            EXPECT_NEAR(model.OutputGain[n], k.gain, 1e-9);
            EXPECT_EQ(model.OutputMute[n], 1.0);
            ASSERT_EQ(host.frames.size(), 1u);
            // Both outputs use kind 3, with address bytes 0A 00 or 0A 01 followed by the gain
            // word.
            Bytes expect{0x65, 0x12, 0x00, 0x03, 0x0A, uint8_t(n == 1 ? 0x00 : 0x01)};
            Bytes word = kedit::Word(model.OutputGain[n]);
            expect.insert(expect.end(), word.begin(), word.end());
            expect.push_back(0x55);
            EXPECT_EQ(host.frames[0], expect) << k.slider;
        }
}

TEST_F(EditTest, PolarityAndMuteShapeTheLevelWord) {
    host.RealTimeOn();
    auto& w = model.GainsForm;
    // Polarity −1 makes the stored gain −1.0, whose word is 0F 80 00 00 once the top four bits are
    // cleared.
    model.OutputPolarity[1] = -1;
    GainTrackChange(c, w.Output1Track);
    EXPECT_EQ(model.OutputGain[1], -1.0);
    EXPECT_EQ(kedit::Payload(host.frames.back()), (Bytes{0x0A, 0x00, 0x0F, 0x80, 0x00, 0x00}));
    EXPECT_EQ(w.ValueLabel.Caption, "-1");

    // Muting sets OutputMute to 0, and the word sent is zero even at the top of the slider.
    w.MuteOutput1.On = true;
    w.Output1Track.SetValue(0);
    GainTrackChange(c, w.Output1Track);
    EXPECT_EQ(model.OutputMute[1], 0.0);
    EXPECT_EQ(kedit::Payload(host.frames.back()), (Bytes{0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(w.ValueLabel.Caption, "0");
}

TEST_F(EditTest, ModelToControlsShowsTheStoredGain) {
    auto& w = model.GainsForm;
    // A magnitude of 0.5 reads as −6.0 dB on slider 121; the polarity and mute factors come from
    // the buttons.
    model.OutputGain[1] = -0.5;
    model.OutputGain[2] = 0.0;  // only a file can bring it: shows the bottom of the range
    w.PolOutput1.On = true;
    w.MuteOutput2.On = true;
    GainsModelToControls(c);
    EXPECT_EQ(w.Output1dBL.Text, "-6.0");
    EXPECT_EQ(w.Output1Track.Value, 121);
    EXPECT_EQ(model.OutputPolarity[1], -1.0f);
    EXPECT_EQ(model.OutputPolarity[2], 1.0f);
    EXPECT_EQ(model.OutputMute[1], 1.0);
    EXPECT_EQ(model.OutputMute[2], 0.0);
    EXPECT_EQ(w.Output2dBL.Text, "-30.0");
    EXPECT_EQ(w.Output2Track.Value, 361);
}

TEST(Gains, InitAloneLeavesTheOutputsMuted) {
    kedit::RecordingHost host;
    EditorModel model;
    EditorContext c{model, host};
    // GainsInit alone sets gain and polarity to 1 and the slider to 61, but leaves OutputMute at
    // 0.
    GainsInit(c);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(model.OutputGain[n], 1.0);
        EXPECT_EQ(model.OutputPolarity[n], 1.0f);
        EXPECT_EQ(model.OutputMute[n], 0.0);
    }
    EXPECT_EQ(model.GainsForm.Output1Track.Value, 61);
}

TEST_F(EditTest, GainTrackChangeIgnoresASliderOfAnotherName) {
    host.RealTimeOn();
    // A slider with any other name sends nothing.
    ctl::Slider stray("Output3Track", 3, 0, 361, 0);
    GainTrackChange(c, stray);
    EXPECT_TRUE(host.frames.empty());
}

}  // namespace
