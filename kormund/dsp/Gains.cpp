/*
 * Edits the two output levels. A slider position from 0 to 361 maps to dB in 0.1 dB steps. The dB
 * value becomes a linear gain times polarity, and the mute factor turns that into the level
 * written to 0xA00 or 0xA01. GainsModelToControls reads mute and polarity from the LEDs into the
 * model, shows each stored gain in dB, and then places the sliders.
 */
#include "kormund/dsp/Gains.h"

#include <cmath>

#include "kormund/dsp/CompMath.h"
#include "kormund/dsp/EditorModel.h"

namespace kormund {

void GainsInit(const EditorContext& c) {
    auto& m = c.M;
    auto& w = m.GainsForm;
    // Position 61 gives (361 − 61)·0.1 − 30 = 0 dB, matching the gain of 1 set below.
    w.Output1Track.SetValue(61);
    w.Output2Track.SetValue(61);
    for (int n = 1; n <= 2; ++n) {
        m.OutputPolarity[n] = 1;
        w.Mute(n)->On = false;
        w.Pol(n)->On = false;
        m.OutputGain[n] = 1.0;
    }
}

void GainTrackChange(const EditorContext& c, const ctl::Slider& slider) {
    auto& m = c.M;
    auto& w = m.GainsForm;
    // For "Output1Track", character 6 is '1'; any other name is ignored.
    if (slider.Name.size() < 7) return;
    const int n = slider.Name[6] - '0';
    if (n != 1 && n != 2) return;

    ctl::RealEdit& edit = *w.dBL(n);
    // For example, position 121 gives (361 − 121)·0.1 − 30 = −6 dB; position 0 gives 6 dB and
    // position 361 gives −30 dB.
    edit.SetValue((361 - slider.Value) * 0.1 - 30);
    const double v = static_cast<double>(edit.Value());
    // −6 dB gives 10^(−0.3) ≈ 0.501, negated when the polarity is −1.
    m.OutputGain[n] = CompPow10(v / 20) * m.OutputPolarity[n];

    // Address and target are set before the send, which reads them back through the host.
    c.Host.DspAddress() = n == 1 ? GainAddress1 : GainAddress2;
    c.Host.RealTimeTarget() = 0;
    m.OutputMute[n] = w.Mute(n)->On ? 0.0 : 1.0;
    const double level = m.OutputGain[n] * m.OutputMute[n];
    w.ValueLabel.Caption = ctl::FloatToStr(level);
    // The model and label are updated even when the real-time send is skipped.
    if (c.Host.RealTimeMode() == 1 && c.Host.RealTimeBusy() == 0)
        SendRealTimeLevel(c, c.Host.DspAddress(), level);
}

void GainsEditsToSliders(const EditorContext& c) {
    auto& w = c.M.GainsForm;
    // This inverts the mapping: −6 dB gives (−6 + 30)·(−10) + 361 = 121.
    w.Output1Track.SetValue(ctl::RoundToInt((w.Output1dBL.Value() + 30) * -10 + 361));
    w.Output2Track.SetValue(ctl::RoundToInt((w.Output2dBL.Value() + 30) * -10 + 361));
}

void GainsModelToControls(const EditorContext& c) {
    auto& m = c.M;
    auto& w = m.GainsForm;
    for (int n = 1; n <= 2; ++n) {
        // OutputGain keeps its old sign here; only OutputPolarity follows the LED.
        m.OutputPolarity[n] = w.Pol(n)->On ? -1.0f : 1.0f;
        m.OutputMute[n] = w.Mute(n)->On ? 0.0 : 1.0;
    }
    for (int n = 1; n <= 2; ++n) {
        // fabs removes the polarity sign, so the edit shows magnitude only.
        const double g = std::fabs(m.OutputGain[n]);
        // A gain of 0 (possible only from a file) has no level in dB: the edit shows its bottom.
        w.dBL(n)->SetValue(g > 0 && std::isfinite(g) ? 20 * CompLog10(g) : w.dBL(n)->MinValue);
    }
    GainsEditsToSliders(c);
}

}  // namespace kormund
