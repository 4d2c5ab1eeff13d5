/*
 * Handlers for the output delay window. A slider change turns the slider into a delay in samples
 * and shows it as milliseconds at the host rate and as a path length at the speed of sound for the
 * set temperature. It also labels the main form with the milliseconds at 48 kHz, redraws both
 * distance bars and, in real-time mode, sends the value to the output's DSP address.
 * WriteRealtimeParameter packs an address and a 32-bit value big-endian into the host's payload.
 */
#include "kormund/dsp/Delayfinofr.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "kormund/RealTime.h"
#include "kormund/dsp/EditorModel.h"

namespace kormund {

// At 25 °C: 20.06 * sqrt(298) ≈ 346.3 m/s.
double SpeedOfSound(int32_t celsius) { return 20.06 * std::sqrt(static_cast<double>(celsius) + 273); }

void DelayTrackChange(const EditorContext& c, const ctl::Slider& slider) {
    auto& m = c.M;
    auto& w = m.DelayFinoForm;
    const int32_t n = slider.Tag;
    if (n != 1 && n != 2) return;
    const double sound = SpeedOfSound(w.TemperaturaSpin.Value);
    const ctl::Slider& track = n == 1 ? w.Del1track : w.Del2track;  // "Del" + n + "Track"
    // Slider 139 gives 0 samples and slider 0 gives 139.
    m.DelaySamples[n] = 139 - track.Value;

    // Milliseconds at the host's rate: 48 samples at 48000 Hz give 1 ms. Del1L then shows the path
    // length in centimetres, so 1 ms at 346.3 m/s shows 34.63.
    const float t = static_cast<float>(static_cast<double>(m.DelaySamples[n]) / c.Host.SampleRate() * 1000);
    (n == 1 ? w.msegdel1 : w.msegdel2).SetValue(t);
    m.DelayMsAt48k[n] = m.DelaySamples[n] / 48000.0 * 1000;
    (n == 1 ? w.Del1L : w.Del2L).SetValue(t / 1000.0 * sound * 100);
    c.Host.SetMainFormLabel("Delay" + std::to_string(n) + "FL",
                            ctl::FloatToStrF(m.DelayMsAt48k[n], 7, 2) + " ms");

    // The address is set before the bar updates and the real-time write that reads it.
    c.Host.DspAddress() = n == 1 ? DelayAddress1 : DelayAddress2;
    DelayBarsUpdate(c, w.DistOut1Edit);
    DelayBarsUpdate(c, w.DistOut2Edit);
    // Sent only in real-time mode 1 with nothing in flight; the value sent is one more than the
    // sample count.
    if (c.Host.RealTimeMode() == 1 && c.Host.RealTimeBusy() == 0)
        WriteRealtimeParameter(c, m.DelaySamples[n] + 1, c.Host.DspAddress());
}

void DelayDefaults(const EditorContext& c) {
    auto& w = c.M.DelayFinoForm;
    w.InDeltrack.SetValue(4159);
    w.Del1track.SetValue(139);
    w.Del2track.SetValue(139);
    w.DistOut1Edit.SetValue(0);
    w.DistOut2Edit.SetValue(0);
    w.TemperaturaSpin.SetValue(25);
}

void DelayBarsUpdate(const EditorContext& c, const ctl::RealEdit& edit) {
    auto& m = c.M;
    auto& w = m.DelayFinoForm;
    const int32_t n = edit.Tag;
    if (n == 1 || n == 2) {
        ctl::Placed& line = n == 1 ? w.OUT1Line : w.OUT2Line;
        ctl::Placed& image = n == 1 ? w.OUT1Image : w.OUT2Image;
        const double difference =
            static_cast<double>(m.RelativeDistanceSamples[n]) - m.DelaySamples[n];
        line.Width = ctl::RoundToInt(difference * 60 / 140);
        // The sum is taken in 64 bits and clamped, so the image's left edge cannot overflow an
        // int32.
        image.Left = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t(line.Left) + line.Width, INT32_MIN, INT32_MAX));
    }
    c.Host.Pump(1);
}

void WriteRealtimeParameter(const EditorContext& c, int32_t value, int32_t address) {
    // The pacing through an edit of the PEQ window is skipped: that window is never created.
    uint8_t* p = c.Host.RealTimePayload();
    const auto a = static_cast<uint32_t>(address);
    const auto v = static_cast<uint32_t>(value);
    // Big-endian: the low 16 bits of the address, then all 32 bits of the value. For example,
    // address 0xAB with value 140 packs as 00 AB 00 00 00 8C.
    p[0] = static_cast<uint8_t>(a >> 8);
    p[1] = static_cast<uint8_t>(a);
    p[2] = static_cast<uint8_t>(v >> 24);
    p[3] = static_cast<uint8_t>(v >> 16);
    p[4] = static_cast<uint8_t>(v >> 8);
    p[5] = static_cast<uint8_t>(v);
    SendRealTimeOnLinks(c, rtValue);
}

}  // namespace kormund
