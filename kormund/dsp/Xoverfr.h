#pragma once
// Crossover editor: the two crossovers of the model, the edge controls, the response plot and the
// real-time send of an output's eight sections.
#include <array>
#include <cstdint>
#include <string>

#include "kormund/dsp/EditorControls.h"
#include "kormund/dsp/RangeArray.h"
#include "kormund/dsp/XOVER.h"

namespace kormund {

struct EditorContext;

// Address of the first section of output n's crossover; HighEdge sections 1..4 at base + 0, 5, 10,
// 15, LowEdge sections 1..4 at base + 20, 25, 30, 35.
constexpr int32_t XoverBase(int n) { return 40 * n + 51; }

// Module state of unit Xoverfr.
struct XoverState {
    RangeArray<TXOVER, 1, 2> XoverOutputs;
    int32_t CurrentXoverOutput = 1;
    char CurrentXoverDigit = '1';
    char CurrentXoverEdge = 'L';
    uint8_t XoverControlsLive = 1;
    RangeArray<uint8_t, 1, 2> LowEdgeOnly;
    RangeArray<uint8_t, 1, 2> HighEdgeOnly;
    RangeArray<const TSOS*, 1, 8> XoverDisplaySections;  // the sections whose cascade is drawn
    int32_t XoverDisplayCount = 0;                       // how many of them are in use
    RangeArray<TSOS, 1, 8> InitialDisplaySections;       // the eight made by the init
    RangeArray<TResponseCurve, 1, 2> XoverMagnitude;     // dB on the grid points
    RangeArray<TResponseCurve, 1, 2> XoverPhase;         // radians
    std::string XoverUnitText;  // " dBs" after the init; nothing reads it
    int32_t BesselClampDepth = 0;  // > 0 while a Bessel clamp moves the high-edge controls
};

extern const std::array<const char*, 4> XoverTypeListItems;  // "ByPass", "ButtW", "L-Riley", "Bessel"

// Controls of the crossover window ("CrossOver Configuration").
struct TXOVERForm {
    bool Visible = false;
    ctl::SpinEdit FrecSpin0L{"FrecSpin0L", 0, 10, 20000, 100};
    ctl::SpinEdit FrecSpin0H{"FrecSpin0H", 0, 20, 22000, 5000};
    ctl::RealEdit FrecEdit0L{"FrecEdit0L", 0, "0", 0, 0, false, "100"};
    ctl::RealEdit FrecEdit0H{"FrecEdit0H", 0, "0", 0, 0, false, "5000"};
    ctl::Combo TipoXCombo0L{"TipoXCombo0L"};
    ctl::Combo TipoXCombo0H{"TipoXCombo0H"};
    ctl::SpinEdit OrdenSpin0L{"OrdenSpin0L", 0, 2, 8, 2};
    ctl::SpinEdit OrdenSpin0H{"OrdenSpin0H", 0, 2, 8, 2};
    ctl::Led FrecSpinB0L{"FrecSpinB0L"};
    ctl::Led FrecSpinB0H{"FrecSpinB0H"};
    ctl::Led ModXover1{"ModXover1", 1};
    ctl::Led ModXover2{"ModXover2", 2};
    ctl::Led VerXover1Check{"VerXover1Check", 1};
    ctl::Led VerXover2Check{"VerXover2Check", 2};
    ctl::Led Magn{"Magn", 0, "", "", true};
    ctl::Led Phas{"Phas", 0};
    ctl::Led OnlyL{"OnlyL"};
    ctl::Led OnlyH{"OnlyH"};
    ctl::Graph XoverGraph{2};
    std::string OutputField = "1";  // hidden text field with the current output digit
    double PhaseRangeMin = 0, PhaseRangeMax = 0;
    bool ShowHints = false;

    ctl::SpinEdit* FrecSpin(char edge) { return edge == 'L' ? &FrecSpin0L : &FrecSpin0H; }
    ctl::RealEdit* FrecEdit(char edge) { return edge == 'L' ? &FrecEdit0L : &FrecEdit0H; }
    ctl::Combo* TipoXCombo(char edge) { return edge == 'L' ? &TipoXCombo0L : &TipoXCombo0H; }
    ctl::SpinEdit* OrdenSpin(char edge) { return edge == 'L' ? &OrdenSpin0L : &OrdenSpin0H; }
};

void XoverFormInit(const EditorContext& c);
// button: ModXover1 or ModXover2 (Tag = output, 9th character of the name = digit).
void XoverSelectOutput(const EditorContext& c, const ctl::Led& button);
void XoverShowOutput(const EditorContext& c);
// sender: the name of the control that changed ("TipoXCombo0L", "FrecSpin0H", ...); any other name
// runs the redesign with the edge left as it was.
void XoverControlChange(const EditorContext& c, const std::string& sender);
void XoverSendRealtime(const EditorContext& c);
// edit: FrecEdit0L or FrecEdit0H.
void XoverEditToSpin(const EditorContext& c, ctl::RealEdit& edit);

// Degrees in -180..180 of a phase p in radians, as the plot draws it.
double XoverPhaseDegrees(double p);
// Summary label texts of the main form ("  -- ", "   C " or the frequency).
std::string XoverLowSummary(uint8_t lowType, int32_t lowFreq);
std::string XoverHighSummary(uint8_t highType, int32_t highFreq);

}  // namespace kormund
