/*
 * Tests the RMS and peak dynamics editors, where each output has its own TDYNAMIC object in the
 * model. Selecting an output loads the sliders from that object, and the refresh recomputes its
 * 33-entry table, graphs and power warnings. Mode clicks in real-time mode send that table in
 * frames. The noise gate is tested directly on a TDYNAMIC. The last test checks that
 * RmsRefreshEnabled and PeakRefreshEnabled stay 1 after a selection throws.
 */
#include "EditFixture.h"

using namespace kormund;
using kedit::Bytes;
using kedit::EditTest;

namespace {

TEST_F(EditTest, InitSetsTheEditorValuesOfEachRmsObject) {
    for (int n = 1; n <= 3; ++n) {
        const TDYNAMIC& d = model.RmsDynamics[n];
        EXPECT_EQ(d.Threshold, -6.0f);
        EXPECT_EQ(d.Ratio, 2.0f);
        EXPECT_EQ(d.GateTop, 0.0f);
        EXPECT_EQ(d.GateRamp, 2.0f);
        EXPECT_EQ(d.HoldSamples, 3360);
        EXPECT_EQ(d.DecayCount, 22);
        // RmsAverageCoef is checked only to within 5e-9.
        EXPECT_NEAR(double(d.RmsAverageCoef), 0.00047959, 5e-9);
        EXPECT_EQ(d.FixedCoef, 1.033L);
    }
    // Outputs 1 and 2 were selected, so their tables hold the limiter curve; output 3 was only
    // refreshed while output 1 was selected.
    EXPECT_NEAR(double(model.RmsDynamics[1].DspGains[32]), 0.5012, 1e-4);
    EXPECT_NEAR(double(model.RmsDynamics[2].DspGains[32]), 0.5012, 1e-4);
    EXPECT_EQ(model.RmsDynamics[3].DspGains[32], 0.0L);
    EXPECT_TRUE(model.Dynamicform.Output1B.On);
    // Initialisation ends with output 2 selected, as the graph title shows.
    EXPECT_EQ(model.RmsSelectedOutput, 2);
    EXPECT_EQ(model.Dynamicform.GananciaGraph.Title, "Curva de Ganancia Output2");
}

TEST_F(EditTest, SelectingAnOutputLoadsTheSlidersFromItsOwnObject) {
    TDYNAMIC& two = model.RmsDynamics[2];
    // Sample mappings: threshold −20 → slider 41 and the default −6 → 13; ratio 4 → 6 and 2 → 8;
    // makeup 3 → 30; gate top 16 → noise item 15.
    two.Threshold = -20;
    two.Ratio = 4;
    two.Knee = 2;
    two.MakeupGain = 3;
    two.GateTop = 16;
    DynamicSelectOutput(c, model.Dynamicform.Output2B);
    auto& w = model.Dynamicform;
    EXPECT_EQ(w.threstrack.Value, 41);
    EXPECT_EQ(w.RatioTrack.Value, 6);
    EXPECT_EQ(w.KneeTrack.Value, 16);
    EXPECT_EQ(w.GainTrack.Value, 30);
    EXPECT_EQ(w.NoiseCombo.ItemIndex, 15);

    // Back on output 1, the sliders show that object's defaults, its Bypass is 0 and the limiter
    // button is on.
    DynamicSelectOutput(c, model.Dynamicform.Output1B);
    EXPECT_EQ(w.threstrack.Value, 13);
    EXPECT_EQ(w.RatioTrack.Value, 8);
    EXPECT_EQ(w.KneeTrack.Value, 12);
    EXPECT_EQ(w.GainTrack.Value, 60);
    EXPECT_NEAR(double(w.RmsTimeConstEdit.Value()), 100.0, 0.05);
    EXPECT_EQ(w.HoldTimeEdit.Value(), 70);
    EXPECT_EQ(w.GateEdit.Text, "1");
    EXPECT_EQ(w.NoiseCombo.ItemIndex, 0);
    EXPECT_FALSE(w.Output1B.On);
    EXPECT_FALSE(w.Output2B.On);
    EXPECT_TRUE(w.LimiterB.On);
    EXPECT_EQ(model.RmsDynamics[1].Bypass, 0);
}

TEST_F(EditTest, GateEditAbove16LeavesTheNoiseChoice) {
    auto& w = model.Dynamicform;
    w.NoiseCombo.SetItemIndex(5);
    // A gate top above 16 has no noise item, so the combo keeps its earlier index.
    model.RmsDynamics[1].GateTop = 20;
    model.RmsDynamics[1].GateRamp = 4;
    DynamicSelectOutput(c, w.Output1B);
    EXPECT_EQ(w.NoiseCombo.ItemIndex, 5);
}

TEST(NoiseGate, WritesTheRampBelowTheGateTop) {
    // Expected values of the first entries, and the first index from which each entry must still
    // be 7.
    struct Case { float top, ramp; std::vector<long double> head; int keptFrom; };
    const Case cases[] = {
        {0, 2, {}, 0},
        {16, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25L, 0.5L, 0.75L, 1.0L}, 16},
        {3, 4, {1.0L / 4, 2.0L / 4, 3.0L / 4}, 3},
        {2, 2, {0.5L, 1.0L}, 2},
        {40, 1, std::vector<long double>(32, 0.0L), 33},    // top beyond the table: 33
        {4, 0, {0, 0, 0, 1.0L}, 4},                         // ramp below 1: 1
        {-83, -98, {}, 0},                                  // the object's own defaults
    };
    for (const Case& k : cases) {
        TDYNAMIC d;
        // Each entry starts at 7 so that an untouched entry is visible.
        d.DspGains.fill(7.0L);
        d.GateTop = k.top;
        d.GateRamp = k.ramp;
        // For top T and ramp R, entries T−R .. T−1 get 1/R, 2/R, up to 1, and lower entries get 0.
        // With top 16 and ramp 4, entries 12..15 are 0.25, 0.5, 0.75 and 1.0. With top 3 and ramp
        // 4, the ramp starts below the table, so entries 0..2 are 0.25..0.75.
        ApplyNoiseGate(d);
        for (size_t j = 0; j < k.head.size(); ++j)
            EXPECT_EQ(d.DspGains[j], k.head[j]) << k.top << "/" << k.ramp << " entry " << j;
        for (int j = k.keptFrom; j < 33; ++j)
            EXPECT_EQ(d.DspGains[size_t(j)], 7.0L) << k.top << "/" << k.ramp << " entry " << j;
    }
}

TEST_F(EditTest, RefreshPlotsTheCurveAndTheGatedTable) {
    model.RmsSelectedOutput = 1;
    TDYNAMIC& d = model.RmsDynamics[1];
    d.GateTop = 16;
    d.GateRamp = 4;
    for (int pass = 0; pass < 2; ++pass) DynamicRefresh(c);
    auto& w = model.Dynamicform;
    const auto& table = w.GananciaGraph.Series[3].Points;
    // 33 table points are followed by the 16 gated entries below GateTop; entry 12 of those is
    // 0.25, as in the gate ramp.
    ASSERT_EQ(table.size(), 33u + 16u);
    EXPECT_NEAR(table[0].first, 1.5849e-5, 1e-8);  // -96 dB
    EXPECT_EQ(table[32].first, 1.0);
    EXPECT_EQ(table[33 + 12].second, 0.25);
    // The entry just below GateTop ends the ramp at 1.
    EXPECT_EQ(d.DspGains[15], 1.0L);
    const auto& curve = w.DinamicaGraph.Series[2].Points;
    // 60 curve points plus the closing (−50, −50) point; the x values carry a 17.55 offset.
    ASSERT_EQ(curve.size(), 60u + 1u);
    // Point N-33 is the first table level (-96 dB), which overwrote the last linear step.
    EXPECT_NEAR(curve[59].first, -96 + 17.55, 1e-4);
    EXPECT_NEAR(curve[0].first, -10 + 17.55, 1e-4);  // threshold - knee, in dBu
    EXPECT_EQ(curve[60], (std::pair<double, double>{-50, -50}));
    EXPECT_EQ(w.GananciaAxisValue, 1.0);

    // When bypassed, curve series 2 is empty and series 3 has two points; the table is 1 except
    // where the gate writes.
    d.Bypass = 1;
    DynamicRefresh(c);
    EXPECT_TRUE(w.DinamicaGraph.Series[2].Points.empty());
    EXPECT_EQ(w.DinamicaGraph.Series[3].Points.size(), 2u);
    EXPECT_EQ(d.DspGains[20], 1.0L);
    EXPECT_EQ(d.DspGains[3], 0.0L);  // the gate still applies to a bypassed table
}

TEST_F(EditTest, ModeClickSendsTheTableInNineFramesOnlyInRealTimeMode) {
    auto& w = model.Dynamicform;
    DynamicSelectOutput(c, w.Output1B);
    // With real-time mode off, the mode and labels change but no frame is sent.
    DynamicModeClick(c, w.CompressorB);
    EXPECT_EQ(model.RmsDynamics[1].Mode, dmThreshold);
    EXPECT_EQ(w.ThresholdTypeLabel.Caption, "Threshold");
    EXPECT_TRUE(w.RatioTrack.Enabled);
    EXPECT_TRUE(host.frames.empty());

    host.RealTimeOn();
    for (int n : {1, 2}) {
        host.frames.clear();
        model.RmsSelectedOutput = n;
        DynamicModeClick(c, w.LimiterB);
        // Three value frames carry one word each, then six biquad frames carry five each, for 3 +
        // 30 = 33 words. The addresses step by the words sent: base, +1, +2, +3, then +8 to +28.
        ASSERT_EQ(host.frames.size(), 9u);
        // Output 1's table starts at 0xAD and output 2's at 0xD3.
        const int base = n == 1 ? 0xAD : 0xD3;
        const int addresses[9] = {base, base + 1, base + 2, base + 3, base + 8,
                                  base + 13, base + 18, base + 23, base + 28};
        const TDYNAMIC& d = model.RmsDynamics[n];
        int gain = 0;
        for (int f = 0; f < 9; ++f) {
            const Bytes& fr = host.frames[size_t(f)];
            EXPECT_EQ(kedit::Address(fr), addresses[f]);
            EXPECT_EQ(fr[2], 0) << "target";
            EXPECT_EQ(fr[3], f < 3 ? rtValue : rtBiquad);
            // Words start after the 4 header bytes and 2 address bytes and stop before the end
            // byte; gain walks the table across frames.
            for (size_t p = 6; p + 4 <= fr.size() - 1; p += 4, ++gain)
                EXPECT_EQ(Bytes(fr.begin() + long(p), fr.begin() + long(p) + 4),
                          kedit::Word(d.DspGains[size_t(gain)]));
        }
        EXPECT_EQ(gain, 33);
    }
    // Limiter mode relabels the threshold as a limit and disables the ratio slider.
    EXPECT_EQ(w.ThresholdTypeLabel.Caption, "     Limit");
    EXPECT_FALSE(w.RatioTrack.Enabled);
    EXPECT_FALSE(w.LimiterB.On);
}

TEST_F(EditTest, WarningsAtTheEditorDefaults) {
    DynamicSelectOutput(c, model.Dynamicform.Output1B);
    auto& w = model.Dynamicform;
    ASSERT_EQ(w.PowerMemoDyn.Lines.size(), 2u);
    // The defaults give 2.930 V rms and 1803.4 W, which is above the box power, so the red warning
    // shows.
    EXPECT_EQ(w.PowerMemoDyn.Lines[0], "1 - Max RMS Out Power : 1803.4 Watts");
    EXPECT_EQ(w.PowerMemoDyn.Lines[1], "    Max RMS Out Voltage : 2.930 vrms");
    EXPECT_EQ(w.PowerLabel.Caption, "1803.4 W");
    EXPECT_EQ(w.WaningLabel.Caption, "WARNING!!!");
    EXPECT_EQ(w.WaningLabel2.Caption, "The Out Power exceeds your Box Power capacity!");
    EXPECT_EQ(w.WaningLabel.FontColor, ctl::clRed);
    EXPECT_EQ(w.LEDMeter1.Maximum, 74);
    EXPECT_EQ(w.LEDMeter1.Color2Start, 52);
    EXPECT_EQ(w.LEDMeter1.Color3Start, 70);
    EXPECT_EQ(w.LEDMeter1.Position, 88);
}

TEST_F(EditTest, WarningsWithHalfVoltageAndWithinTheBoxPower) {
    TDYNAMIC& d = model.RmsDynamics[1];
    // FullVoltage 0 halves the voltage (2.930 → 1.465) and quarters the power (1803.4 → 450.8).
    // That is within the 1000 W box, so the second warning is blank and the colour is maroon.
    d.FullVoltage = 0;
    d.BoxPower = 1000;
    DynamicSelectOutput(c, model.Dynamicform.Output1B);
    auto& w = model.Dynamicform;
    EXPECT_EQ(w.PowerMemoDyn.Lines[0], "1 - Max RMS Out Power : 450.8 Watts");
    EXPECT_EQ(w.PowerMemoDyn.Lines[1], "    Max RMS Out Voltage : 1.465 vrms");
    EXPECT_EQ(w.WaningLabel2.Caption, "");
    EXPECT_EQ(w.WaningLabel.FontColor, ctl::clMaroon);
}

TEST_F(EditTest, AWarningFromAZeroLoadDoesNotThrow) {
    model.RmsDynamics[1].LoadOhms = 0;
    // A 0 Ω load does not throw, and the meter keeps its earlier maximum.
    EXPECT_NO_THROW(DynamicSelectOutput(c, model.Dynamicform.Output1B));
    EXPECT_EQ(model.Dynamicform.LEDMeter1.Maximum, 74);  // kept from before
}

TEST_F(EditTest, PeakEditorDefaultsAndVoltages) {
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(model.PeakDynamics[n].HoldSamples, 480);
        EXPECT_EQ(model.PeakDynamics[n].DecayCount, 365);
        EXPECT_EQ(model.PeakDynamics[n].GateRamp, 4.0f);
        EXPECT_EQ(model.PeakDynamics[n].RmsAverageCoef, 0.0L);
    }
    auto& w = model.DynPeakform;
    DynPeakSelectOutput(c, w.Output1B);
    EXPECT_EQ(w.threstrack.Value, 8);
    ASSERT_EQ(w.PowerMemoDyn.Lines.size(), 1u);
    EXPECT_EQ(w.PowerMemoDyn.Lines[0], "1 - Max Peak Voltage : 5.589 Vp");

    // The peak voltage follows the RMS object's FullVoltage, not the peak object's: 5.589 Vp
    // halves to 2.794 Vp only when the RMS value is 0.
    model.RmsDynamics[1].FullVoltage = 0;
    model.PeakDynamics[1].FullVoltage = 1;
    DynPeakWarnings(c, 1);
    EXPECT_EQ(w.PowerMemoDyn.Lines[0], "1 - Max Peak Voltage : 2.794 Vp");
    model.RmsDynamics[1].FullVoltage = 1;
    model.PeakDynamics[1].FullVoltage = 0;
    DynPeakWarnings(c, 1);
    EXPECT_EQ(w.PowerMemoDyn.Lines[0], "1 - Max Peak Voltage : 5.589 Vp");

    // A bypassed peak object reports 8.706 Vp.
    model.PeakDynamics[1].Bypass = 1;
    DynPeakWarnings(c, 1);
    EXPECT_EQ(w.PowerMemoDyn.Lines[0], "1 - Max Peak Voltage : 8.706 Vp");
}

TEST_F(EditTest, PeakSelectKeepsTheBypassStateAndFillsTheTable) {
    auto& w = model.DynPeakform;
    // Selecting keeps a stored bypass, shows it in red and fills the table with 1.0.
    model.PeakDynamics[2].Bypass = 1;
    DynPeakSelectOutput(c, w.Output2B);
    EXPECT_EQ(model.PeakDynamics[2].Bypass, 1);
    EXPECT_EQ(w.DynBypassBoton.FontColor, ctl::clRed);
    for (int j = 0; j < 33; ++j) EXPECT_EQ(model.PeakDynamics[2].DspGains[size_t(j)], 1.0L);
}

}  // namespace

namespace {

TEST_F(EditTest, AFailedSelectionLeavesTheRefreshOn) {
    // A PointCount of 10 or 300 makes the selection throw, and the refresh flags must still read 1
    // afterwards.
    model.RmsDynamics[1].PointCount = 10;  // no table fits
    EXPECT_ANY_THROW(DynamicSelectOutput(c, model.Dynamicform.Output1B));
    EXPECT_EQ(model.RmsRefreshEnabled, 1);
    model.PeakDynamics[2].PointCount = 300;
    EXPECT_ANY_THROW(DynPeakSelectOutput(c, model.DynPeakform.Output2B));
    EXPECT_EQ(model.PeakRefreshEnabled, 1);
}

}  // namespace
