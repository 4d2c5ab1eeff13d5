#pragma once
// RMS dynamics editor: three TDYNAMIC objects mapped to the window's controls, the gain curve and its
// 33 DSP gains with the noise gate, the power and voltage warnings, and the real-time send of the
// gain table.
#include <array>
#include <cstdint>
#include <vector>

#include "kormund/dsp/Dynamics.h"
#include "kormund/dsp/EditorControls.h"
#include "kormund/dsp/RangeArray.h"

namespace kormund {

struct EditorContext;

constexpr int DynOutputCount = 3;

// DSP address of the first gain of the RMS table: output 1, output 2.
constexpr int32_t DynamicsAddress1 = 0xAD;
constexpr int32_t DynamicsAddress2 = 0xD3;

// Module state of unit Dynamicfr.
struct RmsState {
    RangeArray<TDYNAMIC, 1, DynOutputCount> RmsDynamics;
    int32_t RmsSelectedOutput = 1;
    uint8_t RmsRefreshEnabled = 1;
    std::array<float, 33> RmsLevelTable{};
};

// Items of NoiseCombo; item k-1 goes with GateEdit value k.
extern const std::array<const char*, 16> NoiseComboItems;

// Controls of the RMS dynamics window ("Dynamic Configuration").
struct TDynamicform {
    bool Visible = false;
    ctl::Slider threstrack{"threstrack", 0, 0, 101, 0};
    ctl::Slider RatioTrack{"RatioTrack", 0, 0, 10, 0};
    ctl::Slider KneeTrack{"KneeTrack", 0, 0, 21, 0};
    ctl::Slider GainTrack{"GainTrack", 0, 0, 181, 0};
    ctl::RealEdit RmsTimeConstEdit{"RmsTimeConstEdit", 0, "0.0", 5, 250, true, "100.0"};
    ctl::RealEdit HoldTimeEdit{"HoldTimeEdit", 0, "0.0", 0, 80, true, "0.0"};
    ctl::RealEdit DecayTimeEdit{"DecayTimeEdit", 0, "0.000", 1, 80, true, "1.000"};
    ctl::RealEdit GateEdit{"GateEdit", 0, "0", 1, 33, true, "1"};
    ctl::RealEdit PendienteEdit{"PendienteEdit", 0, "0", 1, 10, true, "1"};
    ctl::Combo NoiseCombo{"NoiseCombo"};
    ctl::Led Output1B{"Output1B", 1, "", "OUT 1"};
    ctl::Led Output2B{"Output2B", 2, "", "OUT 2"};
    ctl::Led LimiterB{"LimiterB", 0, "Limiter"};
    ctl::Led CompressorB{"CompressorB", 1, "Compressor"};
    ctl::Led DynBypassBoton{"DynBypassBoton", 0, "Bypass"};
    ctl::FSpin tauSpin{"tauSpin", 0, 100, 1};
    ctl::FSpin NpuntosSpin{"NpuntosSpin", 34, 256, 0};
    ctl::FSpin xdBmaxLimitSpin{"xdBmaxLimitSpin", 0, 0, 1};
    ctl::Graph DinamicaGraph{3};
    ctl::Graph GananciaGraph{3};
    double GananciaAxisValue = 0;   // the gain graph's axis value set from the makeup gain
    double DinamicaAxisValue = 0;
    ctl::Memo PowerMemoDyn;
    ctl::LedMeter LEDMeter1;
    ctl::Label WaningLabel{"WaningLabel", ""};
    ctl::Label WaningLabel2{"WaningLabel2", ""};
    ctl::Label OutputCaption1{"OutputCaption1", ""};
    ctl::Label OutputCaption2{"OutputCaption2", ""};
    ctl::Label ThresholdTypeLabel{"ThresholdTypeLabel", "     Limit"};
    ctl::Label PowerLabel{"PowerLabel", ""};
    bool RatioDisplayEnabled = true;  // the three controls of the ratio display
};

void DynamicFormInit(const EditorContext& c);
// button: Output1B or Output2B (Tag = output).
void DynamicSelectOutput(const EditorContext& c, const ctl::Led& button);
void DynamicRefresh(const EditorContext& c);
// button: LimiterB (Tag 0) or CompressorB (Tag 1).
void DynamicModeClick(const EditorContext& c, const ctl::Led& button);
void SendDynamicsCoefficients(const EditorContext& c);
void DynamicWarnings(const EditorContext& c, int32_t output);
// Bypass button: inverts Bypass of the selected output, shows it and redraws.
void DynBypassBotonClick(const EditorContext& c);

// Noise gate on d.DspGains (shared with the peak editor); returns the indexes it changed.
// Round(GateTop) is clamped to 0..33 and Round(GateRamp) to at least 1, so stored values from a
// file cannot reach past the table or divide by zero.
std::vector<int> ApplyNoiseGate(TDYNAMIC& d);

// dBu offset of a level re full scale for the plots of output n.
double RmsPlotOffset(int32_t output);

// Shared with the peak editor: recompute d's curve, plot it (transfer curve offset to dBu, gain
// curve, the 33 table gains before and after the gate, makeup points, bypass line) and fill
// d.DspGains from the curve with the noise gate applied.
void PlotDynamics(TDYNAMIC& d, ctl::Graph& transfer, ctl::Graph& gain,
                  const std::array<float, 33>& levelTable, double offset, double& gainAxisValue);
// Series colours and the reference line of the two dynamics graphs.
void PrepareDynamicsGraphs(ctl::Graph& transfer, ctl::Graph& gain);

}  // namespace kormund
