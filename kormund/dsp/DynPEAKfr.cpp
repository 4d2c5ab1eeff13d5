/*
 * Drives the peak dynamics window over three TDYNAMIC objects held in the model. Init resets and
 * defaults them, then selects outputs 1 and 2. Selecting an output copies its fields into the
 * controls while refresh is off, then switches refresh on and redraws. Refresh passes the selected
 * object to the shared PlotDynamics with this editor's dBu offset and level table, then writes the
 * peak voltage line. PeakRefreshEnabled is the switch each routine here checks or sets, so a batch
 * of control writes draws only once.
 */
#include "kormund/dsp/DynPEAKfr.h"

#include <cmath>

#include "kormund/dsp/CompMath.h"
#include "kormund/dsp/EditorModel.h"

namespace kormund {

namespace {
constexpr ctl::TColor Output1Colour = 0x00C79100;
}

// Output 3 gets 17.0. Outputs 1 and 2 get 23 - 5.45 + 2.6 = 20.15, the same figure DynPeakWarnings
// adds to the top output level.
double PeakPlotOffset(int32_t output) { return output == 3 ? 23 - 6.0 : 23 - 5.45 + 2.6; }

void DynPeakFormInit(const EditorContext& c) {
    auto& m = c.M;
    auto& w = m.DynPeakform;
    m.PeakRefreshEnabled = 1;
    for (int n = 1; n <= 3; ++n) m.PeakDynamics[n] = TDYNAMIC();
    // The 33 grid levels in linear scale: entry 0 is 10^(-96/20) ≈ 1.585e-5 and entry 32 is 0 dB =
    // 1.0.
    for (int j = 0; j <= 32; ++j)
        m.PeakLevelTable[j] = static_cast<float>(CompPow10(DynGridDb[j] / 20.0));
    m.PeakSelectedOutput = 1;

    PrepareDynamicsGraphs(w.DinamicaGraph, w.GananciaGraph);
    w.DinamicaAxisValue = 20;

    w.HoldTimeEdit.SetValue(10);
    w.DecayTimeEdit.SetValue(50);

    const int32_t fs = c.Host.SampleRate();
    for (int n = 1; n <= 3; ++n) {
        TDYNAMIC& d = m.PeakDynamics[n];
        d.XdBmax = 12.5f;
        d.Threshold = -6;
        d.Ratio = 2;
        d.GateTop = 0;
        d.GateRamp = 4;
        d.HalfRate = 1;
        d.Mode = dmLimit;
        DynPeakRefresh(c);
        // Hold goes from milliseconds to samples, so 10 ms at 48000 Hz gives 480. Decay is stored
        // in steps of 0.137, so 50 gives Round(364.96) = 365, which reads back later as 50.005.
        d.HoldSamples = ctl::RoundToInt(w.HoldTimeEdit.Value() * 0.001L * fs);
        d.DecayCount = ctl::RoundToInt(w.DecayTimeEdit.Value() / 0.137L);
        d.FixedCoef = 1.033L;
        d.AuxSamples = 0;
    }

    m.PeakSelectedOutput = 1;
    DynPeakSelectOutput(c, w.Output1B);
    DynPeakSelectOutput(c, w.Output2B);
    w.Output1B.On = true;
}

void DynPeakSelectOutput(const EditorContext& c, const ctl::Led& button) {
    auto& m = c.M;
    auto& w = m.DynPeakform;
    const int32_t n = button.Tag;
    if (n < 1 || n > 3) return;
    m.PeakSelectedOutput = n;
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

    TDYNAMIC& d = m.PeakDynamics[n];
    ctl::ReenableOnThrow reenable{m.PeakRefreshEnabled};
    m.PeakRefreshEnabled = 0;
    // Threshold -6 dB gives (-2.15 + 6) * 2 = 7.7, which rounds to fader position 8; the slider
    // clamps to 0..101.
    w.threstrack.SetValue(ctl::RoundToInt((-2.15 - d.Threshold) * 2));
    w.KneeTrack.SetValue(ctl::RoundToInt((w.KneeTrack.Maximum - 1) - 2 * d.Knee));
    w.HoldTimeEdit.SetValue(d.HoldSamples / (c.Host.SampleRate() * 0.001));
    w.DecayTimeEdit.SetValue(d.DecayCount * 0.137);

    w.DynBypassBoton.FontColor = d.Bypass == 1 ? ctl::clRed : ctl::clBlack;
    w.tauSpin.SetValue(d.Settle * 100);
    w.NpuntosSpin.SetValue(static_cast<float>(d.PointCount));
    w.xdBmaxLimitSpin.SetValue(d.XdBmax);

    m.PeakRefreshEnabled = 1;
    DynPeakRefresh(c);
    // Bypass is inverted here and inverted back by the click handler, so it ends unchanged and the
    // pair only redraws once more.
    d.Bypass = d.Bypass ? 0 : 1;
    DynPeakBypassBotonClick(c);
    w.Output1B.On = false;
    w.Output2B.On = false;
}

void DynPeakBypassBotonClick(const EditorContext& c) {
    auto& m = c.M;
    TDYNAMIC& d = m.PeakDynamics[m.PeakSelectedOutput];
    d.Bypass = d.Bypass ? 0 : 1;
    m.DynPeakform.DynBypassBoton.FontColor = d.Bypass == 1 ? ctl::clRed : ctl::clBlack;
    DynPeakRefresh(c);
}

void DynPeakRefresh(const EditorContext& c) {
    auto& m = c.M;
    if (m.PeakRefreshEnabled == 0) return;
    auto& w = m.DynPeakform;
    const int32_t n = m.PeakSelectedOutput;
    PlotDynamics(m.PeakDynamics[n], w.DinamicaGraph, w.GananciaGraph, m.PeakLevelTable,
                 PeakPlotOffset(n), w.GananciaAxisValue);
    DynPeakWarnings(c, n);
}

void DynPeakWarnings(const EditorContext& c, int32_t output) {
    auto& m = c.M;
    const TDYNAMIC& d = m.PeakDynamics[output];
    const int32_t N = d.PointCount;
    double L = d.OutDb[N - 1] + 20.15;
    if (d.Bypass) L = 18;
    if (L > 18) L = 18;
    // L is capped at 18, so V = 0.775 * 10^(18/20) ≈ 6.156 Vrms. V is halved to 3.078 when the
    // matching RMS object lacks full voltage, and then Vp = √2 · V ≈ 8.706 at full voltage.
    double V = 0.775 * CompPow10(L / 20);
    // The RMS object of the same output says whether the amplifier gets the full voltage.
    if (m.RmsDynamics[output].FullVoltage == 0) V = V / 2;
    const double Vp = std::sqrt(2.0) * V;
    auto& memo = m.DynPeakform.PowerMemoDyn;
    memo.Lines.clear();
    memo.Lines.push_back("1 - Max Peak Voltage : " + ctl::FloatToStrF(Vp, 5, 3) + " Vp");
}

}  // namespace kormund
