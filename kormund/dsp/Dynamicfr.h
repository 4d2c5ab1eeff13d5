#pragma once
// RMS dynamics editor: three TDYNAMIC objects mapped to the window's controls, the gain curve and its
// 33 DSP gains with the noise gate, the power and voltage warnings, and the real-time send of the
// gain table.
#include <array>
#include <cstdint>
#include <vector>

#include "kormund/dsp/Dynamics.h"
#include "kormund/dsp/EditorControls.h"

namespace kormund {

struct EditorContext;

constexpr int DynOutputCount = 3;

// DSP address of the first gain of the RMS table: output 1, output 2.
constexpr int32_t DynamicsAddress1 = 0xAD;
constexpr int32_t DynamicsAddress2 = 0xD3;

// Module state of unit Dynamicfr.
struct RmsState {
    std::array<TDYNAMIC, DynOutputCount + 1> RmsDynamics{};  // [1..3]; index 0 unused
    int32_t RmsSelectedOutput = 1;
    uint8_t RmsRefreshEnabled = 1;
    std::array<float, 33> RmsLevelTable{};
};

// Items of NoiseCombo; item k-1 goes with GateEdit value k.
extern const std::array<const char*, 16> NoiseComboItems;

// Controls of the RMS dynamics window ("Dynamic Configuration").
struct TDynamicform {
    bool Visible = false;
    SliderState threstrack{"threstrack", 0, 0, 101, 0};
    SliderState RatioTrack{"RatioTrack", 0, 0, 10, 0};
    SliderState KneeTrack{"KneeTrack", 0, 0, 21, 0};
    SliderState GainTrack{"GainTrack", 0, 0, 181, 0};
    RealEditState RmsTimeConstEdit{"RmsTimeConstEdit", 0, "0.0", 5, 250, true, "100.0"};
    RealEditState HoldTimeEdit{"HoldTimeEdit", 0, "0.0", 0, 80, true, "0.0"};
    RealEditState DecayTimeEdit{"DecayTimeEdit", 0, "0.000", 1, 80, true, "1.000"};
    RealEditState GateEdit{"GateEdit", 0, "0", 1, 33, true, "1"};
    RealEditState PendienteEdit{"PendienteEdit", 0, "0", 1, 10, true, "1"};
    ComboState NoiseCombo{"NoiseCombo"};
    LedState Output1B{"Output1B", 1, "", "OUT 1"};
    LedState Output2B{"Output2B", 2, "", "OUT 2"};
    LedState LimiterB{"LimiterB", 0, "Limiter"};
    LedState CompressorB{"CompressorB", 1, "Compressor"};
    LedState DynBypassBoton{"DynBypassBoton", 0, "Bypass"};
    FSpinState tauSpin{"tauSpin", 0, 100, 1};
    FSpinState NpuntosSpin{"NpuntosSpin", 34, 256, 0};
    FSpinState xdBmaxLimitSpin{"xdBmaxLimitSpin", 0, 0, 1};
    GraphState DinamicaGraph{3};
    GraphState GananciaGraph{3};
    double GananciaAxisValue = 0;   // the gain graph's axis value set from the makeup gain
    double DinamicaAxisValue = 0;
    MemoState PowerMemoDyn;
    LedMeterState LEDMeter1;
    LabelState WaningLabel{"WaningLabel", ""};
    LabelState WaningLabel2{"WaningLabel2", ""};
    LabelState OutputCaption1{"OutputCaption1", ""};
    LabelState OutputCaption2{"OutputCaption2", ""};
    LabelState ThresholdTypeLabel{"ThresholdTypeLabel", "     Limit"};
    LabelState PowerLabel{"PowerLabel", ""};
    bool RatioDisplayEnabled = true;  // the three controls of the ratio display
};

void DynamicFormInit(EditorContext& c);
// button: Output1B or Output2B (Tag = output).
void DynamicSelectOutput(EditorContext& c, const LedState& button);
void DynamicRefresh(EditorContext& c);
// button: LimiterB (Tag 0) or CompressorB (Tag 1).
void DynamicModeClick(EditorContext& c, const LedState& button);
void SendDynamicsCoefficients(EditorContext& c);
void DynamicWarnings(EditorContext& c, int32_t output);
// Bypass button: inverts Bypass of the selected output, shows it and redraws.
void DynBypassBotonClick(EditorContext& c);

// Noise gate on d.DspGains (shared with the peak editor); returns the indexes it changed.
// Round(GateTop) is clamped to 0..33 and Round(GateRamp) to at least 1, so stored values from a
// file cannot reach past the table or divide by zero.
std::vector<int> ApplyNoiseGate(TDYNAMIC& d);

// dBu offset of a level re full scale for the plots of output n.
double RmsPlotOffset(int32_t output);

}  // namespace kormund
