#pragma once
// The parameter model of the editors and their windows' control values, one instance owned by the
// program. The memory-image builder and the setup files read and write it; the editor routines keep
// it in step.
#include "kormund/dsp/Delayfinofr.h"
#include "kormund/dsp/DynPEAKfr.h"
#include "kormund/dsp/Dynamicfr.h"
#include "kormund/dsp/EditorHost.h"
#include "kormund/dsp/Gains.h"
#include "kormund/dsp/Loudness.h"
#include "kormund/dsp/PEQS.h"
#include "kormund/dsp/Xoverfr.h"

namespace kormund {

// Module state of every editor unit (PeqBands, XoverOutputs, LowEdgeOnly, HighEdgeOnly, RmsDynamics,
// PeakDynamics, DelaySamples, InputDelaySamples, RelativeDistanceSamples, OutputGain, OutputMute,
// OutputPolarity, SubFilters, ... under their own names) plus the controls of each editor window.
struct EditorModel : PeqState, XoverState, RmsState, PeakState, DelayState, GainsState, SubState {
    TPEQForm PEQForm;
    TShowCoeffForm ShowCoeffForm;
    TXOVERForm XOVERForm;
    TDynamicform Dynamicform;
    TDynPeakform DynPeakform;
    TDelayFinoForm DelayFinoForm;
    TGainsForm GainsForm;
    TLoudnessForm LoudnessForm;

    EditorModel() = default;
    // XoverDisplaySections points into the model itself.
    EditorModel(const EditorModel&) = delete;
    EditorModel& operator=(const EditorModel&) = delete;
};

// What every editor routine works on.
struct EditorContext {
    EditorModel& M;
    EditorHost& Host;
};

}  // namespace kormund
