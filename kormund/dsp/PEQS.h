#pragma once
// Parametric-EQ editor model: sixteen bands with their DSP addresses, the band and output selection,
// the type-list mapping, the redesign of the current band, and the real-time value, level and biquad
// writes that the other editors use too. The frequency grid lives in FreqGrid.h.
#include <array>
#include <cstdint>
#include <string>

#include "kormund/dsp/EditorControls.h"
#include "kormund/dsp/FreqGrid.h"
#include "kormund/dsp/RangeArray.h"
#include "kormund/dsp/SOS.h"

namespace kormund {

struct EditorContext;
class EditorHost;

constexpr int PeqBandCount = 8;
constexpr int PeqOutputCount = 2;

// Address of band i (1..8) of output o (1..2): 11, 16 .. 46 and 51, 56 .. 86.
constexpr int32_t PeqAddress(int o, int i) { return o == 1 ? 5 * i + 6 : 5 * i + 46; }

// Items of the filter-type list, in list order.
extern const std::array<const char*, 17> PeqTypeListItems;
// TFilterType of each list item.
extern const std::array<uint8_t, 17> PeqTypeListTypes;

// Module state of unit PEQS.
struct PeqState {
    TFreqGrid Grid;  // GridPoints, GridMinFreq, GridMaxFreq, FreqGrid, OmegaGrid, ZInvGrid
    // PeqBands[o][i]: band i (1..8) of output o (1..2).
    RangeArray<RangeArray<TSOS, 1, PeqBandCount>, 1, PeqOutputCount> PeqBands;
    uint8_t PeqOutputIndex = 0;               // 0 output 1, 1 output 2
    RangeArray<int32_t, 1, 2> PeqCurrentBand;   // band that CurrentBand returns, per output
    RangeArray<int32_t, 1, 2> PeqSelectedBand;  // band put into the band spin, per output
    int32_t PeqOutputTag = 1;
    int32_t PeqSetupInt1 = 0;
    int32_t PeqSetupInt2 = 0;
    uint8_t PeqRefreshFlag = 1;
};

// Band marker (graph object 4) of the PEQ graph.
struct PeqBandMarker {
    std::string Label;
    double Freq = 0;
    double Gain = 0;
    double Param1 = 0;
    double Param2 = 0;
};

// Controls of the PEQ editor window (caption "PEQ'S").
struct TPEQForm {
    bool Visible = false;  // never shown in this program
    ctl::Graph xygraph1{2};
    ctl::Combo TipoFiltroCombo{"TipoFiltroCombo"};
    ctl::SpinEdit SpinFiltro{"SpinFiltro", 0, 1, 8, 1};
    ctl::Slider FrecSlider{"FrecSlider", 0, 0, 20000, 0};
    ctl::Slider QSlider{"QSlider", 0, 0, 200, 0};
    ctl::Slider FilterGainSlider{"FilterGainSlider", 0, 0, 300, 0};
    ctl::RealEdit FrecEdit{"FrecEdit", 0, "0.0", 0, 0, false};
    ctl::RealEdit QEdit{"QEdit", 0, "0.000", 0, 0, false};
    ctl::RealEdit FilterGainEdit{"FilterGainEdit", 0, "0.0", 0, 0, false};
    ctl::RealEdit RealEdit1{"RealEdit1", 0, "0", 0, 0, false};
    ctl::Label PEQLabel{"PEQLabel", "PEQ1"};
    ctl::Label StatusBar1{"StatusBar1", ""};
    ctl::Led ModPEQ1{"ModPEQ1", 1};
    ctl::Led ModPEQ2{"ModPEQ2", 2};
    ctl::Led VerPEQ1Check{"VerPEQ1Check", 1};
    ctl::Led VerPEQ2Check{"VerPEQ2Check", 2};
    ctl::Led XoverCheck{"XoverCheck", 0, "XOVER"};    // first view option
    ctl::Led IndividualB{"IndividualB", 0, "Individual"};  // second view option
    PeqBandMarker BandMarker;
    double ReferenceObject[4] = {0, 0, 0, 0};  // graph object 5
    bool AutoRedraw = false;
};

// Coefficient window (caption "Show Filter Coefficients").
struct TShowCoeffForm {
    bool Visible = false;
    ctl::RealEdit b0Edit{"b0Edit", 0, ""};
    ctl::RealEdit b1Edit{"b1Edit", 0, ""};
    ctl::RealEdit b2Edit{"b2Edit", 0, ""};
    ctl::RealEdit a1Edit{"a1Edit", 0, ""};
    ctl::RealEdit a2Edit{"a2Edit", 0, ""};
};

// The band that the band spin edits on the selected output.
TSOS& CurrentBand(const EditorContext& c);

void PEQFormInit(const EditorContext& c);
void PEQShowBand(const EditorContext& c);
void PEQRedesignBand(const EditorContext& c);
// sender: ModPEQ1 or ModPEQ2 (its Tag is the output).
void PEQSelectOutput(const EditorContext& c, const ctl::Led& sender);
void PEQRefresh(const EditorContext& c);
// Copies the application's current hint into the status bar.
void PEQHintHandler(const EditorContext& c, const std::string& hint);
// Band spin change: the band of the selected output becomes the spin value, shown and redesigned.
void SpinFiltroChange(const EditorContext& c);
// Sets the band spin as the control does: a change of value runs SpinFiltroChange.
void SetSpinFiltro(const EditorContext& c, int32_t v);

// List index of a filter type; types without an item (12, 13, 14, > 19) give item 0.
int32_t FilterTypeToListIndex(uint8_t type);
uint8_t FilterTypeToImageCode(uint8_t type);

// Runs the design that matches the section's type; 12, 13, 14 and above 19 keep the coefficients.
void RedesignByType(TSOS& s, int32_t sampleRate);

// One real-time frame of kind rtValue, rtLevel or rtBiquad on every linked link.
void SendRealTimeValue(const EditorContext& c, int32_t address, long double value);
void SendRealTimeLevel(const EditorContext& c, int32_t address, long double value);
void SendRealTimeBiquad(const EditorContext& c, int32_t address, long double B0, long double B1,
                        long double B2, long double A1, long double A2);
// Sends the staged RealTimePayload with `kind` on each linked link; reports failed senders. Where
// the host holds the frame for later, nothing is sent now.
void SendRealTimeOnLinks(const EditorContext& c, uint8_t kind);
// The same for a target of the caller's.
void SendRealTimeOnLinks(EditorHost& h, uint8_t target, uint8_t kind);

}  // namespace kormund
