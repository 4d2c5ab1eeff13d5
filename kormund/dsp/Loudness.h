#pragma once
// Sub reinforcement: two low-frequency boost sections written to one DSP address.
#include <array>
#include <cstdint>

#include "kormund/dsp/EditorControls.h"
#include "kormund/dsp/RangeArray.h"
#include "kormund/dsp/SOS.h"

namespace kormund {

struct EditorContext;

constexpr int32_t SubAddress = 116;

// Module state of unit Loudness.
struct SubState {
    RangeArray<TSOS, 1, 2> SubFilters;  // SUB1, SUB2
    int32_t SubSelected = 1;
};

// Controls of the sub-reinforcement window ("Sub Reforcement").
struct TLoudnessForm {
    bool Visible = false;
    ctl::Slider FilterGainSlider{"FilterGainSlider", 0, 0, 121, 120};
    ctl::RealEdit FilterGainEdit{"FilterGainEdit", 0, "0.0", 0, 12, true, "0.0"};
    ctl::Led ModSub1{"ModSub1", 1};
    ctl::Led ModSub2{"ModSub2", 2};
    ctl::Led ParamLED{"ParamLED", 0, "", "Parametric Filter"};
    ctl::Led HighLED{"HighLED", 0, "", "High Pass filter"};
    ctl::RealEdit FrecEdit{"FrecEdit", 0, "0.0", -100, 200, true, "55.0"};
    ctl::Slider FrecSlider{"FrecSlider", 0, 0, 51, 0};
};

void SubReinforcementInit(const EditorContext& c);
void SubGainChange(const EditorContext& c);
void SubResponseRefresh(const EditorContext& c);

}  // namespace kormund
