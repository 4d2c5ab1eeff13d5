#pragma once
// Peak dynamics editor: the peak-detecting twin of the RMS dynamics editor, without ratio, makeup,
// rate, gate or mode controls and without a real-time sender.
#include <array>
#include <cstdint>

#include "kormund/dsp/Dynamics.h"
#include "kormund/dsp/EditorControls.h"
#include "kormund/dsp/RangeArray.h"

namespace kormund {

struct EditorContext;

// Module state of unit DynPEAKfr.
struct PeakState {
    RangeArray<TDYNAMIC, 1, 3> PeakDynamics;
    int32_t PeakSelectedOutput = 1;
    uint8_t PeakRefreshEnabled = 1;
    std::array<float, 33> PeakLevelTable{};
};

// Controls of the peak dynamics window ("Dynamic Configuration").
struct TDynPeakform {
    bool Visible = false;
    ctl::Slider threstrack{"threstrack", 0, 0, 101, 0};
    ctl::Slider KneeTrack{"KneeTrack", 0, 0, 21, 0};
    ctl::RealEdit HoldTimeEdit{"HoldTimeEdit", 0, "0.0", 0, 80, true, "0.0"};
    ctl::RealEdit DecayTimeEdit{"DecayTimeEdit", 0, "0.000", 1, 250, true, "1.000"};
    ctl::Led Output1B{"Output1B", 1, "", "OUT 1"};
    ctl::Led Output2B{"Output2B", 2, "", "OUT 2"};
    ctl::Led DynBypassBoton{"DynBypassBoton", 0, "Bypass"};
    ctl::FSpin tauSpin{"tauSpin", 0, 100, 1};
    ctl::FSpin NpuntosSpin{"NpuntosSpin", 34, 256, 0};
    ctl::FSpin xdBmaxLimitSpin{"xdBmaxLimitSpin", 0, 0, 1};
    ctl::Graph DinamicaGraph{3};
    ctl::Graph GananciaGraph{3};
    double GananciaAxisValue = 0;
    double DinamicaAxisValue = 0;
    ctl::Memo PowerMemoDyn;
    ctl::Label OutputCaption1{"OutputCaption1", ""};
    ctl::Label OutputCaption2{"OutputCaption2", ""};
};

void DynPeakFormInit(const EditorContext& c);
void DynPeakSelectOutput(const EditorContext& c, const ctl::Led& button);
void DynPeakRefresh(const EditorContext& c);
void DynPeakWarnings(const EditorContext& c, int32_t output);
void DynPeakBypassBotonClick(const EditorContext& c);

double PeakPlotOffset(int32_t output);

}  // namespace kormund
