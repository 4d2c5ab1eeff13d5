/*
 * Turns the parameter model into one board memory image. BuildCoefficientArea stages four-byte
 * coefficient words in Data.CoefArea, counted by RealTime.CoefLength. BuildParameterArea stages
 * bytes and big-endian words in Data.ParamArea, counted by ParamLength. The Put helpers count
 * every byte, even one that no longer fits. BuildMemoryImage runs both stages and only then writes
 * header, coefficients, parameters and fill into Serial.ImageBuffer.
 */
#include "kormund/DATAfr_Builder.h"

#include <cmath>
#include <limits>

#include "kormund/Program.h"
#include "ui/Dialogs.h"
#include "kormund/ProgramEditors.h"
#include "ui/Text.h"

namespace kormund {

// nearbyint follows the current rounding mode, so under the default one 2.5 gives 2 and 3.5 gives
// 4. Results at or past ±9.2e18 clamp instead of overflowing the cast.
int64_t Nearest(long double x) {
    if (std::isnan(x)) return 0;
    const long double r = std::nearbyint(x);
    if (r >= 9.2e18L) return std::numeric_limits<int64_t>::max();
    if (r <= -9.2e18L) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

uint8_t FlagToByte(bool flag) { return flag ? 1 : 0; }
bool ByteToFlag(uint8_t b) { return b != 0; }

namespace {

// Appends 4 bytes at CoefArea offset 100 + CoefLength; nothing past the area's room.
void PutCoefBytes(Program& p, const std::array<uint8_t, 4>& w) {
    // CoefLength advances by 4 even when the word no longer fits, so it counts words asked for,
    // not bytes stored. With 3432 bytes of room, the last stored word starts at length 3328.
    int32_t& len = p.RealTime.CoefLength;
    auto& area = p.Data.CoefArea;
    const size_t at = CoefficientAreaOffset + size_t(len);
    if (len >= 0 && at + 4 <= area.size())
        for (size_t i = 0; i < 4; ++i) area[at + i] = w[i];
    len += 4;
}

// log10(1 - a) x (-10 x SampleRate), the RMS time-constant code.
long double AverageCode(long double a, int32_t sampleRate) {
    // An a at or above 1 (or NaN) has no logarithm here and throws, which BuildMemoryImage turns
    // into an error box. Example: a = 0.9 at rate 48000 gives log10(0.1) × -480000 = 480000, of
    // which PutParamByte keeps only the low byte.
    const long double x = 1.0L - a;
    if (!(x > 0)) throw FloatingPointError(FloatingPointError::InvalidOp, "BuildParameterArea");
    return std::log10(x) * (-10.0L * sampleRate);
}

void PutBands(Program& p, int o) {
    const auto& m = Editors(p).Model;
    // Six bytes per band: type, frequency word, gain word and Q byte. A gain of 0 dB gives (-0 -
    // 15) / 0.1 + 273 = 123, and Q 1 gives 190.
    for (int b = 1; b <= PeqBandCount; ++b) {
        const TSOS& s = m.PeqBands[o][b];
        PutParamByte(p, FilterTypeToImageCode(s.FilterType));
        PutParamWord(p, Nearest(s.Freq));
        PutParamWord(p, Nearest((-static_cast<long double>(s.Gain) - 15) / 0.1L + 273));
        PutParamByte(p, Nearest(-static_cast<long double>(s.Q) * 10 + 200));
    }
}

void PutXover(Program& p, int n) {
    const auto& m = Editors(p).Model;
    const TXOVER& x = m.XoverOutputs[n];
    // Ten bytes per output. The LowEdgeOnly flag follows the high edge's fields and HighEdgeOnly
    // follows the low edge's.
    PutParamByte(p, x.HighEdge.XoverType);
    PutParamWord(p, Nearest(x.HighEdge.Fc));
    PutParamByte(p, x.HighEdge.Order);
    PutParamByte(p, FlagToByte(m.LowEdgeOnly[n] != 0));
    PutParamByte(p, x.LowEdge.XoverType);
    PutParamWord(p, Nearest(x.LowEdge.Fc));
    PutParamByte(p, x.LowEdge.Order);
    PutParamByte(p, FlagToByte(m.HighEdgeOnly[n] != 0));
}

void PutRmsTimes(Program& p, const TDYNAMIC& d) {
    const long double sr = p.Main.SampleRate;
    PutParamByte(p, Nearest((0.45L - d.Threshold) * 2));
    PutParamByte(p, Nearest(10.0L - d.Ratio));
    PutParamByte(p, Nearest(20.0L - 2.0L * d.Knee));
    PutParamByte(p, FlagToByte(d.Mode != 0));
    PutParamByte(p, FlagToByte(d.Bypass != 0));
    PutParamByte(p, Nearest(AverageCode(d.RmsAverageCoef, p.Main.SampleRate)));
    // Sample counts become milliseconds: at 48000 Hz one ms is 48 samples, so AuxSamples 480 gives
    // 10. The next byte is the hold time beyond the aux time.
    PutParamByte(p, Nearest(d.AuxSamples / (sr * 0.001L)));
    PutParamByte(p, Nearest((static_cast<long double>(d.HoldSamples) - d.AuxSamples) / (sr * 0.001L)));
    PutParamByte(p, Nearest(d.DecayCount * 0.137L));
}

void PutRmsAmp(Program& p, const TDYNAMIC& d) {
    // Load goes in hundredths of an ohm, so 8 ohms gives 800, sent as 0x03 0x20.
    PutParamWord(p, Nearest(static_cast<long double>(d.LoadOhms) * 100));
    PutParamWord(p, Nearest(d.BoxPower));
    PutParamWord(p, Nearest(d.AmpAux));
    PutParamByte(p, Nearest(d.AmpGain));
    PutParamByte(p, FlagToByte(d.FullVoltage != 0));
}

void PutPeak(Program& p, const TDYNAMIC& d) {
    const long double sr = p.Main.SampleRate;
    PutParamByte(p, Nearest((0.45L - d.Threshold) * 2));
    PutParamByte(p, Nearest(20.0L - 2.0L * d.Knee));
    PutParamByte(p, FlagToByte(d.Bypass != 0));
    PutParamByte(p, Nearest(d.HoldSamples / (sr * 0.001L)));
    PutParamByte(p, Nearest(d.DecayCount * 0.137L));
}

}  // namespace

void PutCoefWord(Program& p, long double x) { PutCoefBytes(p, CoefWord(x)); }

void PutCoefInt(Program& p, int32_t n) { PutCoefBytes(p, IntegerWord(n)); }

void PutParamByte(Program& p, int64_t b) {
    int32_t& len = p.Data.ParamLength;
    // Only the low byte is stored. Bytes past the 387-byte area are dropped but still counted in
    // ParamLength.
    if (len >= 0 && size_t(len) < p.Data.ParamArea.size()) p.Data.ParamArea[size_t(len)] = uint8_t(b & 0xFF);
    len += 1;
}

void PutParamWord(Program& p, int64_t w) {
    PutParamByte(p, (w >> 8) & 0xFF);
    PutParamByte(p, w & 0xFF);
}

void PutCrossoverCoefs(Program& p, int n) {
    const TXOVER& x = Editors(p).Model.XoverOutputs[n];
    // Sections run 4 down to 1, with the high edge before the low edge and five coefficients each:
    // 40 words, 160 bytes per output.
    for (int k = 4; k >= 1; --k)
        for (const TXOVERPB* side : {&x.HighEdge, &x.LowEdge}) {
            const TSOS& s = side->Sections[k];
            for (long double v : {s.B0, s.B1, s.B2, s.A1, s.A2}) PutCoefWord(p, v);
        }
}

void BuildCoefficientArea(Program& p) {
    const auto& m = Editors(p).Model;
    // Both counters restart, so a rebuild overwrites from offset 100.
    p.RealTime.CoefLength = 0;
    p.RealTime.RealTimeTarget = 0;
    for (int32_t v : {5258, 0, 182, 5258, 0, 182}) PutCoefInt(p, v);
    // Delays go out as sample count plus one, here and for the two output delays below.
    PutCoefInt(p, m.InputDelaySamples + 1);
    PutCoefWord(p, p.Main.RouteLevelA[1]);
    PutCoefWord(p, p.Main.RouteLevelB[1]);
    PutCoefWord(p, p.Main.RouteLevelA[2]);
    PutCoefWord(p, p.Main.RouteLevelB[2]);
    for (int o = 1; o <= PeqOutputCount; ++o)
        for (int b = 1; b <= PeqBandCount; ++b) {
            const TSOS& s = m.PeqBands[o][b];
            for (long double v : {s.B0, s.B1, s.B2, s.A1, s.A2}) PutCoefWord(p, v);
        }
    PutCrossoverCoefs(p, 1);
    PutCrossoverCoefs(p, 2);
    PutCoefInt(p, m.DelaySamples[1] + 1);
    PutCoefInt(p, m.DelaySamples[2] + 1);
    for (int n = 1; n <= 2; ++n) {
        const TDYNAMIC& d = m.RmsDynamics[n];
        for (long double g : d.DspGains) PutCoefWord(p, g);
        PutCoefWord(p, 4381.0L);
        PutCoefWord(p, d.RmsAverageCoef);
        PutCoefWord(p, d.FixedCoef);
        PutCoefInt(p, d.HoldSamples);
        PutCoefInt(p, d.DecayCount);
    }
    for (int n = 1; n <= 2; ++n) {
        const TDYNAMIC& d = m.PeakDynamics[n];
        for (long double g : d.DspGains) PutCoefWord(p, g);
        PutCoefInt(p, d.HoldSamples);
        PutCoefInt(p, d.DecayCount);
    }
    // CoefLength is always a multiple of 4, so this is the word count. Words of 13.0 pad through
    // word 767, putting the two output gains at words 768 and 769 and ending the area at byte
    // 3180. A model that already filled more gets no padding.
    for (int64_t k = Nearest(p.RealTime.CoefLength / 4.0L); k <= 767; ++k) PutCoefWord(p, 13.0L);
    PutCoefWord(p, m.OutputGain[1] * m.OutputMute[1]);
    PutCoefWord(p, m.OutputGain[2] * m.OutputMute[2]);
}

void BuildParameterArea(Program& p) {
    const auto& m = Editors(p).Model;
    const auto& g = m.GainsForm;
    const auto& dl = m.DelayFinoForm;
    // Zeroed so a shorter build leaves no bytes of an earlier one in the area.
    p.Data.ParamArea.fill(0);
    p.Data.ParamLength = 0;
    PutBands(p, 1);
    PutBands(p, 2);
    PutXover(p, 1);
    PutXover(p, 2);
    PutParamWord(p, g.Output1Track.Value);
    PutParamByte(p, FlagToByte(g.MuteOutput1.On));
    PutParamByte(p, FlagToByte(g.PolOutput1.On));
    PutParamWord(p, g.Output2Track.Value);
    PutParamByte(p, FlagToByte(g.MuteOutput2.On));
    PutParamByte(p, FlagToByte(g.PolOutput2.On));
    // Delay tracks are sent as their distance from a top value (139 here, 4159 for the input delay
    // at the end), low byte only.
    PutParamByte(p, 139 - dl.Del1track.Value);
    PutParamByte(p, 139 - dl.Del2track.Value);
    PutParamByte(p, dl.TemperaturaSpin.Value);
    PutRmsTimes(p, m.RmsDynamics[1]);
    PutRmsTimes(p, m.RmsDynamics[2]);
    PutRmsAmp(p, m.RmsDynamics[1]);
    PutRmsAmp(p, m.RmsDynamics[2]);
    PutParamByte(p, p.Main.RouteState[1]);
    PutParamByte(p, p.Main.RouteState[2]);
    PutParamByte(p, m.RelativeDistanceSamples[1]);
    PutParamByte(p, m.RelativeDistanceSamples[2]);
    PutParamByte(p, Nearest(m.RmsDynamics[1].GateTop));
    PutParamByte(p, Nearest(m.RmsDynamics[2].GateTop));
    PutParamByte(p, Nearest(m.RmsDynamics[1].GateRamp));
    PutParamByte(p, Nearest(m.RmsDynamics[2].GateRamp));
    PutPeak(p, m.PeakDynamics[1]);
    PutPeak(p, m.PeakDynamics[2]);
    PutParamByte(p, 4159 - dl.InDeltrack.Value);
}

// The result is discarded; a failure has already shown its box.
void GeneraBClick(Program& p) { BuildMemoryImage(p); }

bool BuildMemoryImage(Program& p, const std::string& source) {
    // Only FloatingPointError is caught. The box names the model's file when source is not empty.
    try {
        BuildCoefficientArea(p);
        BuildParameterArea(p);
    } catch (const FloatingPointError& e) {
        ui::MessageDlg(source.empty() ? e.what() : ui::FileName(source) + ": " + e.what(), ui::MsgType::Error, ui::Buttons::OK);
        return false;
    }
    // Both areas are staged: only now is the image written.
    const int32_t c = p.RealTime.CoefLength;
    const int32_t n = p.Data.ParamLength;
    auto& img = p.Serial.ImageBuffer;
    // The name is cut to 40 characters here; WriteImageHeader pads shorter ones with blanks.
    WriteImageHeader(img, p.Main.SystemName.substr(0, PresetNameLength));
    for (int32_t i = 0; i < c && CoefficientAreaOffset + size_t(i) < p.Data.CoefArea.size(); ++i)
        img[CoefficientAreaOffset + size_t(i)] = p.Data.CoefArea[CoefficientAreaOffset + size_t(i)];
    // Parameter bytes follow the coefficient bytes directly, at 100 + c. With 770 words c is 3080,
    // so they start at 3180.
    for (int32_t i = 0; i < n && size_t(i) < p.Data.ParamArea.size(); ++i)
        img[CoefficientAreaOffset + size_t(c) + size_t(i)] = p.Data.ParamArea[size_t(i)];
    // The fill starts where the parameters end and runs through byte 3568. After 3080 + 180 bytes
    // that start is 3360, the same as FillOffset.
    for (size_t i = CoefficientAreaOffset + size_t(c) + size_t(n); i <= FillEnd; ++i) img[i] = FillByte;
    return true;
}

}  // namespace kormund
