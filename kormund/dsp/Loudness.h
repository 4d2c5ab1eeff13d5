#pragma once
// Sub reinforcement: two low-frequency boost sections written to one DSP address.
#include <array>
#include <cstdint>

#include "kormund/dsp/EditorControls.h"
#include "kormund/dsp/SOS.h"

namespace kormund {

struct EditorContext;

constexpr int32_t SubAddress = 116;

// Module state of unit Loudness.
struct SubState {
    std::array<TSOS, 3> SubFilters{};  // [1..2]: SUB1, SUB2; index 0 unused
    int32_t SubSelected = 1;
};

// Controls of the sub-reinforcement window ("Sub Reforcement").
struct TLoudnessForm {
    bool Visible = false;
    SliderState FilterGainSlider{"FilterGainSlider", 0, 0, 121, 120};
    RealEditState FilterGainEdit{"FilterGainEdit", 0, "0.0", 0, 12, true, "0.0"};
    LedState ModSub1{"ModSub1", 1};
    LedState ModSub2{"ModSub2", 2};
    LedState ParamLED{"ParamLED", 0, "", "Parametric Filter"};
    LedState HighLED{"HighLED", 0, "", "High Pass filter"};
    RealEditState FrecEdit{"FrecEdit", 0, "0.0", -100, 200, true, "55.0"};
    SliderState FrecSlider{"FrecSlider", 0, 0, 51, 0};
};

void SubReinforcementInit(EditorContext& c);
void SubGainChange(EditorContext& c);
void SubResponseRefresh(EditorContext& c);

}  // namespace kormund
