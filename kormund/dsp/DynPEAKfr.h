#pragma once
// Peak dynamics editor: the peak-detecting twin of the RMS dynamics editor, without ratio, makeup,
// rate, gate or mode controls and without a real-time sender.
#include <array>
#include <cstdint>

#include "kormund/dsp/Dynamics.h"
#include "kormund/dsp/EditorControls.h"

namespace kormund {

struct EditorContext;

// Module state of unit DynPEAKfr.
struct PeakState {
    std::array<TDYNAMIC, 4> PeakDynamics{};  // [1..3]; index 0 unused
    int32_t PeakSelectedOutput = 1;
    uint8_t PeakRefreshEnabled = 1;
    std::array<float, 33> PeakLevelTable{};
};

// Controls of the peak dynamics window ("Dynamic Configuration").
struct TDynPeakform {
    bool Visible = false;
    SliderState threstrack{"threstrack", 0, 0, 101, 0};
    SliderState KneeTrack{"KneeTrack", 0, 0, 21, 0};
    RealEditState HoldTimeEdit{"HoldTimeEdit", 0, "0.0", 0, 80, true, "0.0"};
    RealEditState DecayTimeEdit{"DecayTimeEdit", 0, "0.000", 1, 250, true, "1.000"};
    LedState Output1B{"Output1B", 1, "", "OUT 1"};
    LedState Output2B{"Output2B", 2, "", "OUT 2"};
    LedState DynBypassBoton{"DynBypassBoton", 0, "Bypass"};
    FSpinState tauSpin{"tauSpin", 0, 100, 1};
    FSpinState NpuntosSpin{"NpuntosSpin", 34, 256, 0};
    FSpinState xdBmaxLimitSpin{"xdBmaxLimitSpin", 0, 0, 1};
    GraphState DinamicaGraph{3};
    GraphState GananciaGraph{3};
    double GananciaAxisValue = 0;
    double DinamicaAxisValue = 0;
    MemoState PowerMemoDyn;
    LabelState OutputCaption1{"OutputCaption1", ""};
    LabelState OutputCaption2{"OutputCaption2", ""};
};

void DynPeakFormInit(EditorContext& c);
void DynPeakSelectOutput(EditorContext& c, const LedState& button);
void DynPeakRefresh(EditorContext& c);
void DynPeakWarnings(EditorContext& c, int32_t output);
void DynPeakBypassBotonClick(EditorContext& c);

double PeakPlotOffset(int32_t output);

}  // namespace kormund
