#pragma once
// Fine output-delay editor and the general real-time write of one 32-bit integer.
#include <array>
#include <cstdint>

#include "kormund/dsp/EditorControls.h"
#include "kormund/dsp/RangeArray.h"

namespace kormund {

struct EditorContext;

// DSP address of an output delay.
constexpr int32_t DelayAddress1 = 0xAB;
constexpr int32_t DelayAddress2 = 0xAC;

// Module state of unit Delayfinofr.
struct DelayState {
    RangeArray<int32_t, 1, 2> DelaySamples;             // 139 - slider: -1..139
    RangeArray<double, 1, 2> DelayMsAt48k;
    RangeArray<int32_t, 1, 2> RelativeDistanceSamples;
    int32_t InputDelaySamples = 0;                     // 0..4159
};

// Controls of the delay window ("Output Delay").
struct TDelayFinoForm {
    bool Visible = false;
    ctl::Slider Del1track{"Del1track", 1, 0, 140, 139};
    ctl::Slider Del2track{"Del2track", 2, 0, 140, 139};
    ctl::RealEdit msegdel1{"msegdel1", 0, "0.00", 0, 500, false, "0.00"};
    ctl::RealEdit msegdel2{"msegdel2", 0, "0.00", 0, 500, false, "0.00"};
    ctl::RealEdit Del1L{"Del1L", 0, "0.0", 0, 140, false, "0.0"};
    ctl::RealEdit Del2L{"Del2L", 0, "0.0", 0, 140, false, "0.0"};
    ctl::SpinEdit TemperaturaSpin{"TemperaturaSpin", 0, 0, 50, 25};
    ctl::RealEdit DistOut1Edit{"DistOut1Edit", 1, "0.0", 0, 1000, false, "0.0"};
    ctl::RealEdit DistOut2Edit{"DistOut2Edit", 2, "0.0", 0, 1000, false, "0.0"};
    ctl::Placed OUT1Line{40, 0};
    ctl::Placed OUT2Line{40, 0};
    ctl::Placed OUT1Image{40, 0};
    ctl::Placed OUT2Image{40, 0};
    ctl::Slider InDeltrack{"InDeltrack", 0, 0, 4160, 4159};
};

// slider: Del1track or Del2track (Tag = output).
void DelayTrackChange(const EditorContext& c, const ctl::Slider& slider);
void DelayDefaults(const EditorContext& c);
// edit: DistOut1Edit or DistOut2Edit (Tag = output).
void DelayBarsUpdate(const EditorContext& c, const ctl::RealEdit& edit);
void WriteRealtimeParameter(const EditorContext& c, int32_t value, int32_t address);

// Speed of sound in m/s at `celsius`.
double SpeedOfSound(int32_t celsius);

}  // namespace kormund
