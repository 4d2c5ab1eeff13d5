/*
 * Edits two sub-reinforcement sections that share DSP address 116. The gain slider sets the gain
 * of the selected section, which is redesigned as a peaking filter with Q 1.5 or as a Q high-pass
 * whose Q grows with gain. The result is sent in real time when allowed, and the crossover display
 * is then refreshed.
 */
#include "kormund/dsp/Loudness.h"

#include "kormund/dsp/EditorModel.h"

namespace kormund {

void SubReinforcementInit(const EditorContext& c) {
    auto& m = c.M;
    auto& w = m.LoudnessForm;
    m.SubSelected = 1;
    for (int s = 1; s <= 2; ++s) {
        m.SubFilters[s] = TSOS();
        m.SubFilters[s].Address = SubAddress;
        m.SubFilters[s].Q = 1.5;
        m.SubFilters[s].FilterType = ftPeaking;
        m.SubFilters[s].Freq = 55.0;
    }
    w.ParamLED.Color = 0x95FF;
    // Slider value 0 would give (121 − 0 − 1)/10 = 12 dB, the edit's maximum; the maximum position
    // is the bottom of the scale.
    w.FilterGainSlider.SetValue(w.FilterGainSlider.Maximum);
    // Selecting 2 and then 1 designs both sections from the same slider gain and leaves section 1
    // selected.
    m.SubSelected = 2;
    SubGainChange(c);
    m.SubSelected = 1;
    SubGainChange(c);
}

void SubGainChange(const EditorContext& c) {
    auto& m = c.M;
    auto& w = m.LoudnessForm;
    w.FilterGainEdit.SetValue((w.FilterGainSlider.Maximum - w.FilterGainSlider.Value - 1) / 10.0);
    // Any other selection designs and sends nothing, but the refresh below still runs.
    if (m.SubSelected == 1 || m.SubSelected == 2) {
        TSOS& f = m.SubFilters[m.SubSelected];
        f.Gain = static_cast<double>(w.FilterGainEdit.Value());
        // The sample rate is read on every change.
        const int32_t fs = c.Host.SampleRate();
        if (f.FilterType == ftPeaking) {
            f.Q = 1.5;
            f.DesignPeaking(fs);
        } else if (f.FilterType == ftHighPassQ) {
            // For example, 12 dB gives 12/3.8 + 0.707 ≈ 3.865 and 0 dB gives 0.707.
            f.Q = f.Gain / 3.8 + 0.707;
            f.DesignHighPassQ(fs);
        }
        // Types other than these two keep their coefficients, but those coefficients are still
        // sent.
        if (c.Host.RealTimeMode() == 1 && c.Host.RealTimeBusy() == 0)
            SendRealTimeBiquad(c, f.Address, f.B0, f.B1, f.B2, f.A1, f.A2);
    }
    SubResponseRefresh(c);
}

// Sends the sub window's name as the sender to the crossover routine, so that routine redraws.
void SubResponseRefresh(const EditorContext& c) {
    // The sub window as sender matches none of the crossover controls.
    XoverControlChange(c, "LoudnessForm");
}

}  // namespace kormund
