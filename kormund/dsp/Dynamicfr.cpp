/*
 * Runs the RMS dynamics window over three TDYNAMIC objects and holds the plotting and gate code
 * the peak editor also calls. PlotDynamics recomputes a curve, draws it and fills the 33 DSP
 * gains, and ApplyNoiseGate then overwrites the low entries. SendDynamicsCoefficients writes that
 * table to the DSP. Selecting an output loads its fields with RmsRefreshEnabled at 0 and refreshes
 * once at the end. DynamicWarnings turns the top output level and the amplifier and box figures
 * into power, voltage, meter scale and warning text.
 */
#include "kormund/dsp/Dynamicfr.h"

#include <algorithm>
#include <cmath>

#include "kormund/dsp/CompMath.h"
#include "kormund/dsp/EditorModel.h"

namespace kormund {

const std::array<const char*, 16> NoiseComboItems = {
    "Bypass", "-79 dB (Low Noise)", "-76 dB", "-73 dB", "-70 dB", "-67 dB", "-64 dB", "-61 dB",
    "-58 dB", "-55 dB", "-52 dB", "-49 dB", "-46 dB", "-43 dB", "-40 dB", "-37 dB (High Noise)"};

namespace {

constexpr ctl::TColor Output1Colour = 0x00C79100;

bool RealTimeAllowed(const EditorContext& c) {
    // Live sends happen only when RealTimeMode is 1 and RealTimeBusy is 0.
    return c.Host.RealTimeMode() == 1 && c.Host.RealTimeBusy() == 0;
}

}  // namespace

// Output 3 gets 17.0 and outputs 1 and 2 get 17.55, the figure DynamicWarnings adds to the top
// output level.
double RmsPlotOffset(int32_t output) { return output == 3 ? 23 - 6.0 : 23 - 5.45; }

std::vector<int> ApplyNoiseGate(TDYNAMIC& d) {
    // GateTop counts the table entries the gate reaches and GateRamp sets the ramp length. GateTop
    // 10 with GateRamp 4 gives m = 6, so entries 0..5 become 0 and entries 6..9 become 1/4, 2/4,
    // 3/4 and 1. GateTop 0, as DynamicFormInit sets, changes nothing.
    const int32_t f = std::clamp(ctl::RoundToInt(d.GateTop), 0, 33);
    const int32_t g = std::max(ctl::RoundToInt(d.GateRamp), 1);
    int32_t m = f - g;
    // A ramp longer than GateTop starts at entry 0 and keeps its step: f 2 with g 4 gives 1/4 and
    // 2/4.
    if (m < 1) m = 0;
    std::vector<int> changed;
    for (int32_t j = 0; j < m; ++j) {
        d.DspGains[j] = 0;
        changed.push_back(j);
    }
    for (int32_t j = m; j < f; ++j) {
        d.DspGains[j] = static_cast<long double>(j - m + 1) / g;
        changed.push_back(j);
    }
    return changed;
}

void PlotDynamics(TDYNAMIC& d, ctl::Graph& transfer, ctl::Graph& gain,
                  const std::array<float, 33>& levelTable, double offset, double& gainAxisValue) {
    d.ComputeCurve();
    const int32_t N = d.PointCount;
    transfer.Series[2].Clear();
    transfer.Series[3].Clear();
    gain.Series[2].Clear();
    gain.Series[3].Clear();  // its points come again below; kept, they would pile up forever

    // Only the linear points 1..N-33 go to series 2; the 33 table levels are drawn below from
    // DspGains.
    for (int32_t i = 1; i <= N - 33; ++i) {
        gain.Series[2].Add(d.InLin[i], d.Gain[i]);
        transfer.Series[2].Add(d.InDb[i] + offset, d.OutDb[i] + offset);
    }
    for (int j = 0; j <= 32; ++j) {
        // DspGains takes the 33 table gains, the values TableGain returns, before the gate runs.
        // Gated entries are then added to series 3 a second time with their new value, so a gated
        // level shows both points.
        d.DspGains[j] = d.Gain[N - 33 + j];
        gain.Series[3].Add(levelTable[j], static_cast<double>(d.DspGains[j]));
    }
    for (int j : ApplyNoiseGate(d)) gain.Series[3].Add(levelTable[j], static_cast<double>(d.DspGains[j]));

    const double makeupLin = CompPow10(d.MakeupGain / 20.0);
    gain.Series[2].Add(makeupLin, 0);
    transfer.Series[2].Add(d.MakeupGain - 50.0, -50);
    gainAxisValue = makeupLin;

    // In bypass the curve is removed and series 3 shows the unity line from -100 to 100. Series 3
    // was cleared above, so repeated refreshes do not stack that line.
    if (d.Bypass) {
        transfer.Series[2].Clear();
        transfer.Series[3].Add(-100, -100);
        transfer.Series[3].Add(100, 100);
    }
    transfer.RepaintCount++;
    gain.RepaintCount++;
}

void PrepareDynamicsGraphs(ctl::Graph& transfer, ctl::Graph& gain) {
    transfer.Series[1].Color = ctl::clRed;
    transfer.Series[3].Color = ctl::clRed;
    gain.Series[3].Color = ctl::clRed;
    transfer.Series[2].Color = ctl::clNavy;
    gain.Series[2].Color = ctl::clNavy;
    transfer.Series[1].Clear();
    transfer.Series[1].Add(-50, -50);
    transfer.Series[1].Add(20, 20);
}

void DynamicFormInit(const EditorContext& c) {
    auto& m = c.M;
    auto& w = m.Dynamicform;
    m.RmsRefreshEnabled = 1;
    for (int n = 1; n <= DynOutputCount; ++n) m.RmsDynamics[n] = TDYNAMIC();
    for (int j = 0; j <= 32; ++j) m.RmsLevelTable[j] = static_cast<float>(CompPow10(DynGridDb[j] / 20.0));
    m.RmsSelectedOutput = 1;

    PrepareDynamicsGraphs(w.DinamicaGraph, w.GananciaGraph);
    w.DinamicaAxisValue = 20;
    w.NoiseCombo.Items.assign(NoiseComboItems.begin(), NoiseComboItems.end());

    w.RmsTimeConstEdit.SetValue(100);
    w.HoldTimeEdit.SetValue(70);
    w.DecayTimeEdit.SetValue(3);

    const int32_t fs = c.Host.SampleRate();
    for (int n = 1; n <= DynOutputCount; ++n) {
        TDYNAMIC& d = m.RmsDynamics[n];
        d.XdBmax = 12.5f;
        d.Threshold = -6;
        d.Ratio = 2;
        d.GateTop = 0;
        d.GateRamp = 2;
        d.HalfRate = 1;
        DynamicRefresh(c);
        // A time constant of 100 at 48000 Hz gives 1 - 10^(-100/480000) ≈ 0.00048.
        // DynamicSelectOutput inverts this with log10 to show 100 again.
        d.RmsAverageCoef = 1.0L - CompPow10(-w.RmsTimeConstEdit.Value() / (fs * 10.0L));
        d.HoldSamples = ctl::RoundToInt(w.HoldTimeEdit.Value() * 0.001L * fs);
        d.DecayCount = ctl::RoundToInt(w.DecayTimeEdit.Value() / 0.137L);
        d.FixedCoef = 1.033L;
        d.AuxSamples = 0;
    }

    m.RmsSelectedOutput = 1;
    DynamicSelectOutput(c, w.Output1B);
    DynamicSelectOutput(c, w.Output2B);
    // Output 2 is loaded last, so RmsSelectedOutput ends at 2 while only Output1B is lit.
    w.Output1B.On = true;
}

void DynamicSelectOutput(const EditorContext& c, const ctl::Led& button) {
    auto& m = c.M;
    auto& w = m.Dynamicform;
    const int32_t n = button.Tag;
    if (n < 1 || n > DynOutputCount) return;
    m.RmsSelectedOutput = n;
    const ctl::Led* named = n == 1 ? &w.Output1B : n == 2 ? &w.Output2B : nullptr;
    const std::string hint = named ? named->Hint : std::string();
    w.OutputCaption1.Caption = hint;
    w.OutputCaption2.Caption = hint;
    w.DinamicaGraph.Title = hint;
    w.GananciaGraph.Title = "Curva de Ganancia Output" + std::to_string(n);

    w.Output1B.Color = Output1Colour;
    w.Output2B.Color = ctl::clRed;
    if (n == 1) w.DinamicaGraph.Series[2].Color = Output1Colour;
    if (n == 2) w.DinamicaGraph.Series[2].Color = ctl::clRed;

    TDYNAMIC& d = m.RmsDynamics[n];
    // With refresh off, the DynamicRefresh calls inside DynamicModeClick return at once. The curve
    // is therefore drawn once, at the end, with every field in place.
    ctl::ReenableOnThrow reenable{m.RmsRefreshEnabled};
    m.RmsRefreshEnabled = 0;
    // Threshold -6 gives Round(12.9) = 13, Ratio 2 gives 10 - 2 = 8, MakeupGain 0 gives Round(-121
    // + 181) = 60, and Knee 4 gives 20 - 8 = 12.
    w.threstrack.SetValue(ctl::RoundToInt((0.45 - d.Threshold) * 2));
    w.RatioTrack.SetValue(ctl::RoundToInt(w.RatioTrack.Maximum - d.Ratio));
    w.GainTrack.SetValue(ctl::RoundToInt((d.MakeupGain + 12.1) * -10 + w.GainTrack.Maximum));
    w.KneeTrack.SetValue(ctl::RoundToInt((w.KneeTrack.Maximum - 1) - 2 * d.Knee));
    const long double rest = 1.0L - d.RmsAverageCoef;
    if (rest > 0 && std::isfinite(rest))
        w.RmsTimeConstEdit.SetValue(CompLog10(static_cast<double>(rest)) * (-10.0 * c.Host.SampleRate()));
    else
        w.RmsTimeConstEdit.SetValue(w.RmsTimeConstEdit.MaxValue);  // no finite rate: the slowest
    w.HoldTimeEdit.SetValue(d.HoldSamples / (c.Host.SampleRate() * 0.001));
    w.DecayTimeEdit.SetValue(d.DecayCount * 0.137);
    w.GateEdit.SetValue(d.GateTop);
    w.PendienteEdit.SetValue(d.GateRamp);
    const int32_t k = ctl::RoundToInt(w.GateEdit.Value());
    // GateEdit value k selects item k - 1, so 1 picks Bypass; values outside 1..16 leave the
    // selection as it was.
    if (k >= 1 && k <= 16) w.NoiseCombo.SetItemIndex(k - 1);

    // DynamicModeClick clears both LEDs, so the lit LED is set after it returns. A mode other than
    // these two leaves the mode controls untouched.
    if (d.Mode == dmLimit) {
        DynamicModeClick(c, w.LimiterB);
        w.LimiterB.On = true;
        w.CompressorB.On = false;
    } else if (d.Mode == dmThreshold) {
        DynamicModeClick(c, w.CompressorB);
        w.LimiterB.On = false;
        w.CompressorB.On = true;
    }

    w.DynBypassBoton.FontColor = d.Bypass == 1 ? ctl::clRed : ctl::clBlack;
    w.tauSpin.SetValue(d.Settle * 100);
    w.NpuntosSpin.SetValue(static_cast<float>(d.PointCount));
    w.xdBmaxLimitSpin.SetValue(d.XdBmax);

    m.RmsRefreshEnabled = 1;
    DynamicRefresh(c);
    // The power label keeps the figure DynamicWarnings has just written.
    d.Bypass = d.Bypass ? 0 : 1;
    DynBypassBotonClick(c);
    w.Output1B.On = false;
    w.Output2B.On = false;
}

void DynBypassBotonClick(const EditorContext& c) {
    auto& m = c.M;
    TDYNAMIC& d = m.RmsDynamics[m.RmsSelectedOutput];
    d.Bypass = d.Bypass ? 0 : 1;
    m.Dynamicform.DynBypassBoton.FontColor = d.Bypass == 1 ? ctl::clRed : ctl::clBlack;
    DynamicRefresh(c);
}

void DynamicRefresh(const EditorContext& c) {
    auto& m = c.M;
    if (m.RmsRefreshEnabled == 0) return;
    auto& w = m.Dynamicform;
    const int32_t n = m.RmsSelectedOutput;
    PlotDynamics(m.RmsDynamics[n], w.DinamicaGraph, w.GananciaGraph, m.RmsLevelTable,
                 RmsPlotOffset(n), w.GananciaAxisValue);
    DynamicWarnings(c, n);
}

void SendDynamicsCoefficients(const EditorContext& c) {
    auto& m = c.M;
    auto& h = c.Host;
    h.RealTimeTarget() = 0;
    if (m.RmsSelectedOutput == 1) h.DspAddress() = DynamicsAddress1;
    if (m.RmsSelectedOutput == 2) h.DspAddress() = DynamicsAddress2;
    const TDYNAMIC& d = m.RmsDynamics[m.RmsSelectedOutput];
    // Three single gains come from DspGains[0..2], then six biquad groups of five cover [3..7] up
    // to [28..32]. The address therefore advances by 3 + 30 = 33, one per table gain.
    for (int j = 0; j < 3; ++j) {
        SendRealTimeValue(c, h.DspAddress(), d.DspGains[j]);
        h.DspAddress() += 1;
    }
    for (int k = 0; k <= 5; ++k) {
        SendRealTimeBiquad(c, h.DspAddress(), d.DspGains[3 + 5 * k], d.DspGains[4 + 5 * k],
                           d.DspGains[5 + 5 * k], d.DspGains[6 + 5 * k], d.DspGains[7 + 5 * k]);
        h.DspAddress() += 5;
    }
}

void DynamicModeClick(const EditorContext& c, const ctl::Led& button) {
    auto& m = c.M;
    auto& w = m.Dynamicform;
    TDYNAMIC& d = m.RmsDynamics[m.RmsSelectedOutput];
    // Tag 0 is the limiter and Tag 1 the compressor. Any other tag keeps Mode but still redraws,
    // sends and rewrites the warnings.
    if (button.Tag == 0) {
        d.Mode = dmLimit;
        w.ThresholdTypeLabel.Caption = "     Limit";
        w.RatioTrack.Enabled = false;
        w.RatioDisplayEnabled = false;
    } else if (button.Tag == 1) {
        d.Mode = dmThreshold;
        w.ThresholdTypeLabel.Caption = "Threshold";
        w.RatioTrack.Enabled = true;
        w.RatioDisplayEnabled = true;
    }
    DynamicRefresh(c);
    if (RealTimeAllowed(c)) SendDynamicsCoefficients(c);
    w.LimiterB.On = false;
    w.CompressorB.On = false;
    DynamicWarnings(c, m.RmsSelectedOutput);
}

void DynamicWarnings(const EditorContext& c, int32_t output) {
    auto& m = c.M;
    auto& w = m.Dynamicform;
    const TDYNAMIC& d = m.RmsDynamics[output];
    // output supplies level, amplifier and load, while box power, mode and ratio for the meter
    // come from the selected output.
    const TDYNAMIC& sel = m.RmsDynamics[m.RmsSelectedOutput];
    const int32_t N = d.PointCount;

    w.WaningLabel.FontColor = ctl::clMaroon;
    w.PowerLabel.FontColor = ctl::clWhite;
    const std::string title = "WARNING!!!";
    std::string message;

    // With defaults, the cap of 18 dBu gives V ≈ 6.156 Vrms and P = (6.156 · 41)² / 8 ≈ 7963 W.
    // Without full voltage these become about 1991 W and 3.078 Vrms.
    double L = d.OutDb[N - 1] + 17.55;
    if (d.Bypass) L = 18;
    if (L > 18) L = 18;
    double V = 0.775 * CompPow10(L / 20);
    double P = (V * d.AmpGain) * (V * d.AmpGain) / d.LoadOhms;
    if (d.FullVoltage == 0) {
        P = P / 4;
        V = V / 2;
    }
    w.PowerMemoDyn.Lines.clear();
    w.PowerMemoDyn.Lines.push_back("1 - Max RMS Out Power : " + ctl::FloatToStrF(P, 5, 1) + " Watts");
    w.PowerMemoDyn.Lines.push_back("    Max RMS Out Voltage : " + ctl::FloatToStrF(V, 5, 3) + " vrms");

    // A load or box power from a file that leaves no positive ratio keeps the meter as it was.
    const double ratio = std::sqrt(static_cast<double>(sel.BoxPower) * d.LoadOhms) /
                         (0.775 * d.AmpGain);
    if (ratio > 0 && std::isfinite(ratio)) {
        const double B = 20 * CompLog10(ratio);
        w.LEDMeter1.Maximum = 2 * (ctl::RoundToInt(B) + 32);
        w.LEDMeter1.Color2Start = ctl::RoundToInt(w.LEDMeter1.Maximum * 70 / 100.0);
        w.LEDMeter1.Color3Start = ctl::RoundToInt(w.LEDMeter1.Maximum * 95 / 100.0);
    }

    w.PowerLabel.Caption = ctl::FloatToStrF(P, 5, 1) + " W";
    if (P > d.BoxPower) {
        w.WaningLabel.FontColor = ctl::clRed;
        w.PowerLabel.FontColor = ctl::clRed;
        message = "The Out Power exceeds your Box Power capacity!";
    }

    // The position mirrors the threshold fader. In compressor mode it rises by 100 / Ratio, so
    // fader 13 with ratio 2 gives Round(97.97 - 13 + 50) = 135.
    w.LEDMeter1.Position = w.threstrack.Maximum - w.threstrack.Value;
    if (sel.Mode == dmThreshold)
        w.LEDMeter1.Position =
            ctl::RoundToInt(0.97 * w.threstrack.Maximum - w.threstrack.Value + 100 / sel.Ratio);

    w.WaningLabel.Caption = title;
    w.WaningLabel2.Caption = message;
}

}  // namespace kormund
