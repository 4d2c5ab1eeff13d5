/*
 * Reads a received image back into the parameter model, then brings the editors and windows in
 * line with it. The preset name is copied from its fixed-length field. A Cursor then walks the
 * parameter area one byte or big-endian word per field, in the order the statements run: PEQ
 * bands, crossovers, gains, RMS dynamics, amplifier data, routes, distances, gates and peak
 * dynamics. The delays are read by absolute index from the coefficient area. Once the model holds
 * the values, the editor handlers run so derived values follow, and the windows are refreshed
 * last.
 */
#include "kormund/ParamDecoder.h"

#include <cmath>

#include "kormund/DATAfr_Builder.h"
#include "kormund/Program.h"
#include "kormund/ProgramEditors.h"

namespace kormund {
namespace {

// Walks the parameter area: Code() takes a byte, Word() a big-endian word.
class Cursor {
public:
    // Holds a reference, so the buffer must outlive the cursor; sequential reads start at
    // ParameterAreaOffset.
    explicit Cursor(const std::array<uint8_t, ImageBufferSize>& b) : b_(b) {}
    uint8_t Code() { return b_[pos_++]; }
    uint16_t Word() {
        const uint16_t w = uint16_t(b_[pos_] << 8 | b_[pos_ + 1]);
        pos_ += 2;
        return w;
    }
    void Skip() { ++pos_; }
    // Reads at an absolute index and leaves the position alone, so sequential reads carry on where
    // they were.
    uint16_t WordAt(size_t k) const { return uint16_t(b_[k] << 8 | b_[k + 1]); }

private:
    const std::array<uint8_t, ImageBufferSize>& b_;
    size_t pos_ = ParameterAreaOffset;
};

// Converts milliseconds to samples, rounded: 10 ms at 48000 Hz gives 480.
int32_t Samples(long double ms, int32_t sampleRate) {
    return int32_t(Nearest(ms * 0.001L * sampleRate));
}

}  // namespace

void DecodeParameterArea(Program& p) {
    auto& m = Editors(p).Model;
    EditorContext c = Editors(p).Context();
    const auto& rb = p.Serial.ReceiveBuffer;
    const int32_t sr = p.Main.SampleRate;

    std::string name;
    // Every byte of the field is kept, padding included, so the name is always PresetNameLength
    // characters long.
    for (size_t i = 0; i < PresetNameLength; ++i) name.push_back(char(rb[PresetNameOffset + i]));
    p.Main.SystemName = name;

    Cursor at(rb);
    // Each Code() or Word() advances the cursor, so the statement order below is the byte layout;
    // moving or dropping a read shifts every later field.
    for (int o = 1; o <= PeqOutputCount; ++o)
        for (int b = 1; b <= PeqBandCount; ++b) {
            TSOS& s = m.PeqBands[o][b];
            s.FilterType = TFilterType(at.Code());
            s.Freq = at.Word();
            // A word of 123 gives (273 - 123) * 0.1 - 15 = 0; a word of 273 gives -15.
            s.Gain = (273 - at.Word()) * 0.1 - 15;
            s.Q = (200 - at.Code()) / 10.0;
        }
    for (int n = 1; n <= 2; ++n) {
        TXOVER& x = m.XoverOutputs[n];
        x.HighEdge.XoverType = TXoverType(at.Code());
        x.HighEdge.Fc = at.Word();
        x.HighEdge.Order = at.Code();
        m.LowEdgeOnly[n] = ByteToFlag(at.Code());
        x.LowEdge.XoverType = TXoverType(at.Code());
        x.LowEdge.Fc = at.Word();
        x.LowEdge.Order = at.Code();
        m.HighEdgeOnly[n] = ByteToFlag(at.Code());
    }
    auto& g = m.GainsForm;
    for (int n = 1; n <= 2; ++n) {
        g.Track(n)->SetValue(at.Word());
        g.Mute(n)->On = ByteToFlag(at.Code());
        g.Pol(n)->On = ByteToFlag(at.Code());
    }

    // Delays from the coefficient area: words 6, 171 and 172 hold the delays plus one.
    auto& dl = m.DelayFinoForm;
    dl.InDeltrack.SetValue(4160 - at.WordAt(126));
    m.InputDelaySamples = 4159 - dl.InDeltrack.Value;  // the slider's handler keeps it in step
    dl.Del1track.SetValue(140 - at.WordAt(786));
    // The byte here is passed over so the reads that follow stay aligned; the delay itself came
    // from the word above.
    at.Skip();
    dl.Del2track.SetValue(140 - at.WordAt(790));
    at.Skip();
    dl.TemperaturaSpin.SetValue(at.Code());

    for (int n = 1; n <= 2; ++n) {
        TDYNAMIC& d = m.RmsDynamics[n];
        // A byte of 20 gives -10 + 0.45 = -9.55.
        d.Threshold = float(-at.Code() / 2.0 + 0.45);
        d.Ratio = float(10 - at.Code());
        d.Knee = float((20 - at.Code()) / 2.0);
        d.Mode = TDynamicsMode(at.Code());
        d.Bypass = ByteToFlag(at.Code());
        // A byte of 0 gives a coefficient of 0; any larger byte gives a value between 0 and 1.
        d.RmsAverageCoef = 1.0L - std::pow(10.0L, -static_cast<long double>(at.Code()) / (10.0L * sr));
        d.AuxSamples = Samples(at.Code(), sr);
        d.HoldSamples = Samples(at.Code(), sr);
        // A byte of 1 gives round(7.30) = 7.
        d.DecayCount = int32_t(Nearest(at.Code() / 0.137L));
    }
    for (int n = 1; n <= 2; ++n) {
        TDYNAMIC& d = m.RmsDynamics[n];
        d.LoadOhms = float(at.Word() / 100.0);
        d.BoxPower = at.Word();
        d.AmpAux = at.Word();
        d.AmpGain = at.Code();
        d.FullVoltage = ByteToFlag(at.Code());
    }
    // The byte is one higher than the route state, so a byte of 0 gives -1.
    p.Main.RouteState[1] = at.Code() - 1;
    p.Main.RouteState[2] = at.Code() - 1;
    m.RelativeDistanceSamples[1] = at.Code();
    m.RelativeDistanceSamples[2] = at.Code();
    m.RmsDynamics[1].GateTop = at.Code();
    m.RmsDynamics[2].GateTop = at.Code();
    m.RmsDynamics[1].GateRamp = at.Code();
    m.RmsDynamics[2].GateRamp = at.Code();
    for (int n = 1; n <= 2; ++n) {
        TDYNAMIC& d = m.PeakDynamics[n];
        d.Threshold = float(-at.Code() / 2.0 + 0.45);
        d.Knee = float((20 - at.Code()) / 2.0);
        d.Bypass = ByteToFlag(at.Code());
        d.HoldSamples = Samples(at.Code(), sr);
        d.DecayCount = int32_t(Nearest(at.Code() / 0.137L));
    }

    // The editors from the model.
    for (const ctl::Led* out : {&m.PEQForm.ModPEQ1, &m.PEQForm.ModPEQ2}) {
        PEQSelectOutput(c, *out);
        for (int b = PeqBandCount; b >= 1; --b) SetSpinFiltro(c, b);
    }
    XoverSelectOutput(c, m.XOVERForm.ModXover1);
    XoverSelectOutput(c, m.XOVERForm.ModXover2);
    m.OutputPolarity[1] = g.PolOutput1.On ? -1.0f : 1.0f;
    m.OutputPolarity[2] = g.PolOutput2.On ? -1.0f : 1.0f;
    GainTrackChange(c, g.Output1Track);
    GainTrackChange(c, g.Output2Track);
    DynamicSelectOutput(c, m.Dynamicform.Output1B);
    DynamicSelectOutput(c, m.Dynamicform.Output2B);
    DynPeakSelectOutput(c, m.DynPeakform.Output1B);
    DynPeakSelectOutput(c, m.DynPeakform.Output2B);
    DelayTrackChange(c, dl.Del1track);
    DelayTrackChange(c, dl.Del2track);

    // At 0 degrees this is sqrt(273) * 20.06, about 331.4.
    const double sound = std::sqrt(dl.TemperaturaSpin.Value + 273.0) * 20.06;
    // 48 samples at 48000 Hz is 0.001, and 0.001 * 331.4 * 100 gives about 33.1 at 0 degrees.
    dl.DistOut1Edit.SetValue(double(m.RelativeDistanceSamples[1]) / sr * (sound * 100));
    dl.DistOut2Edit.SetValue(double(m.RelativeDistanceSamples[2]) / sr * (sound * 100));
    // This runs last, so the windows show the model as it stands after every handler above.
    p.Refresh();
}

}  // namespace kormund
