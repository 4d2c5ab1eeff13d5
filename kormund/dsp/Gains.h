#pragma once
// Output-level editor: level, mute and polarity of each output and the real-time level write.
#include <array>
#include <cstdint>
#include <string>

#include "kormund/dsp/EditorControls.h"
#include "kormund/dsp/RangeArray.h"

namespace kormund {

struct EditorContext;

// DSP address of an output level.
constexpr int32_t GainAddress1 = 0xA00;
constexpr int32_t GainAddress2 = 0xA01;

// Module state of unit Gains. The level word of output n is OutputGain[n] * OutputMute[n].
struct GainsState {
    RangeArray<double, 1, 2> OutputGain;     // linear gain x polarity
    RangeArray<double, 1, 2> OutputMute;     // 0 muted, 1 sounding
    RangeArray<float, 1, 2> OutputPolarity;  // +1 / -1
};

// Controls of the output-level window ("Output Levels").
struct TGainsForm {
    bool Visible = false;
    ctl::Slider Output1Track{"Output1Track", 1, 0, 361, 61};
    ctl::Slider Output2Track{"Output2Track", 2, 0, 361, 61};
    ctl::RealEdit Output1dBL{"Output1dBL", 0, "0.0", -30, 6, true, "0.0"};
    ctl::RealEdit Output2dBL{"Output2dBL", 0, "0.0", -30, 6, true, "0.0"};
    ctl::Led MuteOutput1{"MuteOutput1", 1};
    ctl::Led MuteOutput2{"MuteOutput2", 2};
    ctl::Led PolOutput1{"PolOutput1", 1};
    ctl::Led PolOutput2{"PolOutput2", 2};
    ctl::Label ValueLabel{"ValueLabel", ""};

    ctl::Slider* Track(int n) { return n == 1 ? &Output1Track : n == 2 ? &Output2Track : nullptr; }
    ctl::RealEdit* dBL(int n) { return n == 1 ? &Output1dBL : n == 2 ? &Output2dBL : nullptr; }
    ctl::Led* Mute(int n) { return n == 1 ? &MuteOutput1 : n == 2 ? &MuteOutput2 : nullptr; }
    ctl::Led* Pol(int n) { return n == 1 ? &PolOutput1 : n == 2 ? &PolOutput2 : nullptr; }
};

void GainsInit(const EditorContext& c);
// slider: Output1Track or Output2Track; the output is the 7th character of its name.
void GainTrackChange(const EditorContext& c, const ctl::Slider& slider);
void GainsEditsToSliders(const EditorContext& c);
void GainsModelToControls(const EditorContext& c);

}  // namespace kormund
