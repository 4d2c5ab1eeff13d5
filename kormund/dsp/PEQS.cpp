/*
 * Drives the parametric-EQ editor for two outputs, each with its own bands. The spin picks the
 * band. Redesign chooses a design routine by filter type, shows the coefficients and may send them
 * in real time. For a real-time send, PutRealTimeCoef stages values into the target's row and
 * counts bytes in CoefLength. The payload is then filled with two address bytes, high byte first,
 * followed by the staged bytes. SendRealTimeOnLinks offers the frame to the hold first and then to
 * every linked transport.
 */
#include "kormund/dsp/PEQS.h"

#include <algorithm>
#include <cmath>

#include "kormund/RealTime.h"
#include "kormund/dsp/EditorModel.h"
#include "numbers/Numbers.h"
#include "ui/Dialogs.h"

namespace kormund {

// Parallel to PeqTypeListTypes: list index i shows item i and stands for type code i of the other
// array.
const std::array<const char*, 17> PeqTypeListItems = {
    "Bypass",         "Parametric Q adap",  "Parametric Q const",  "Shelv Low 6dB",
    "Shelv High 6dB", "Shelv Low 12dB",     "Shelv High 12dB",     "Shelv Low 12dB + Q",
    "Shelv High 12dB + Q", "LowPass Buttw", "HiPass Buttw",        "LowPass Q",
    "HiPass Q",       "BandPass",           "StopBand",            "AllPass 1",
    "AllPass 2"};

// For example, index 2 ("Parametric Q const") maps to code 17, and index 9 ("LowPass Buttw") maps
// to code 4.
const std::array<uint8_t, 17> PeqTypeListTypes = {0, 1, 17, 2, 3, 18, 19, 15, 16,
                                                   4, 5, 10, 11, 6, 7, 8, 9};

namespace {

constexpr ctl::TColor Output1Colour = 0x00C79100;
constexpr ctl::TColor Output2Colour = 0x000000FF;

// The same gate the other editors use: mode 1 and not busy.
bool RealTimeAllowed(const EditorContext& c) {
    return c.Host.RealTimeMode() == 1 && c.Host.RealTimeBusy() == 0;
}

// Address bytes of a payload, high first.
void PutAddress(uint8_t* payload, int32_t address) {
    // For example, 0xA01 gives bytes 0x0A and 0x01; bits above the low 16 are dropped.
    payload[0] = static_cast<uint8_t>((address >> 8) & 0xFF);
    payload[1] = static_cast<uint8_t>(address & 0xFF);
}

}  // namespace

// The change handler runs only when SetValue actually changes the value, so setting the same value
// does nothing.
void SetSpinFiltro(const EditorContext& c, int32_t v) {
    auto& spin = c.M.PEQForm.SpinFiltro;
    int32_t before = spin.Value;
    spin.SetValue(v);
    if (spin.Value != before) SpinFiltroChange(c);
}

// A code that is not in the table falls back to index 0 (Bypass).
int32_t FilterTypeToListIndex(uint8_t type) {
    for (size_t i = 0; i < PeqTypeListTypes.size(); ++i)
        if (PeqTypeListTypes[i] == type) return static_cast<int32_t>(i);
    return 0;
}

// Codes above 19 become 0.
uint8_t FilterTypeToImageCode(uint8_t type) { return type <= 19 ? type : 0; }

// PeqOutputIndex 0 picks output 1 and any other value picks output 2; the band comes from that
// output's PeqCurrentBand.
TSOS& CurrentBand(const EditorContext& c) {
    auto& m = c.M;
    return m.PeqOutputIndex == 0 ? m.PeqBands[1][m.PeqCurrentBand[1]]
                                 : m.PeqBands[2][m.PeqCurrentBand[2]];
}

// Redesigns the section in place from its own Freq, Q and Gain.
void RedesignByType(TSOS& s, int32_t sampleRate) {
    switch (s.FilterType) {
        case ftBypass: s.SetBypass(); break;
        case ftPeaking: s.DesignPeaking(sampleRate); break;
        case ftLowShelf6: s.DesignLowShelf6(sampleRate); break;
        case ftHighShelf6: s.DesignHighShelf6(sampleRate); break;
        case ftLowPassButterworth: s.DesignLowPassButterworth(sampleRate); break;
        case ftHighPassButterworth: s.DesignHighPassButterworth(sampleRate); break;
        case ftBandPass: s.DesignBandPass(sampleRate); break;
        case ftStopBand: s.DesignStopBand(sampleRate); break;
        case ftAllPass1: s.DesignAllPass1(sampleRate); break;
        case ftAllPass2: s.DesignAllPass2(sampleRate); break;
        case ftLowPassQ: s.DesignLowPassQ(sampleRate); break;
        case ftHighPassQ: s.DesignHighPassQ(sampleRate); break;
        case ftLowShelfQ: s.DesignLowShelfQ(sampleRate); break;
        case ftHighShelfQ: s.DesignHighShelfQ(sampleRate); break;
        case ftPeakingConstQ: s.DesignPeakingConstQ(sampleRate); break;
        case ftLowShelf12: s.DesignLowShelf12(sampleRate); break;
        case ftHighShelf12: s.DesignHighShelf12(sampleRate); break;
        default: break;  // 12, 13, 14 and above 19 keep their coefficients
    }
}

void PEQFormInit(const EditorContext& c) {
    auto& m = c.M;
    auto& w = m.PEQForm;
    m.PeqSelectedBand[1] = 1;
    m.PeqSelectedBand[2] = 1;

    w.ReferenceObject[0] = 50;
    w.ReferenceObject[1] = -180;
    w.ReferenceObject[2] = 50;
    w.ReferenceObject[3] = 180;
    for (auto& s : w.xygraph1.Series) s.Clear();

    // The sample rate is forced here and must be set before the grid: its maximum is
    // Round(48000/2) − 1 = 23999 Hz.
    c.Host.SampleRate() = 48000;
    num::Settings().DecimalSeparator = '.';  // from here on every number of the program uses a point
    m.Grid.GridPoints = 400;
    m.Grid.GridMinFreq = 20;
    m.Grid.GridMaxFreq = ctl::RoundToInt(c.Host.SampleRate() / 2.0) - 1;

    for (int o = 1; o <= PeqOutputCount; ++o)
        for (int i = 1; i <= PeqBandCount; ++i) {
            // Each band is reset and given its DSP address from its output and index.
            m.PeqBands[o][i] = TSOS();
            m.PeqBands[o][i].Address = PeqAddress(o, i);
        }

    m.PeqOutputIndex = 0;
    m.PeqSetupInt1 = 2;
    m.PeqSetupInt2 = 2;
    m.PeqCurrentBand[1] = 2;
    m.PeqCurrentBand[2] = 2;
    w.SpinFiltro.SetValue(1);

    BuildFrequencyGrid(m.Grid, c.Host.SampleRate(), m.Grid.GridPoints, m.Grid.GridMinFreq,
                       m.Grid.GridMaxFreq);

    w.ModPEQ1.Color = Output1Colour;
    w.VerPEQ1Check.Color = Output1Colour;
    w.ModPEQ2.Color = Output2Colour;
    w.VerPEQ2Check.Color = Output2Colour;

    // PeqOutputIndex is 0 here, so these calls design bands 1 and 2 of output 1 and end with band
    // 1 shown, designed and sent.
    m.PeqCurrentBand[1] = 1;
    PEQRedesignBand(c);
    m.PeqCurrentBand[1] = 2;
    PEQRedesignBand(c);
    m.PeqCurrentBand[1] = 1;
    w.AutoRedraw = true;
    PEQShowBand(c);
    PEQRedesignBand(c);

    // The lambda copies the context, which holds references, so the model and host must outlive
    // the handler.
    c.Host.SetHintHandler([c](const std::string& hint) { PEQHintHandler(c, hint); });

    w.TipoFiltroCombo.Items.assign(PeqTypeListItems.begin(), PeqTypeListItems.end());
    w.TipoFiltroCombo.SetItemIndex(0);

    // Selecting output 2 and then output 1 runs the band refresh for both and leaves output 1
    // selected.
    m.PeqOutputIndex = 0;
    PEQSelectOutput(c, w.ModPEQ2);
    PEQSelectOutput(c, w.ModPEQ1);
}

void PEQShowBand(const EditorContext& c) {
    auto& w = c.M.PEQForm;
    const TSOS& b = CurrentBand(c);
    w.TipoFiltroCombo.SetItemIndex(FilterTypeToListIndex(b.FilterType));
    // For example, Q 1 gives slider 190, gain 0 gives (−15)/0.1 + 273 = 123, and 2500 Hz gives
    // 20000 − 0.5·20000 = 10000 on the cube-root frequency scale.
    w.QSlider.SetValue(ctl::RoundToInt(200 - 10 * b.Q));
    w.QEdit.SetValue(b.Q);
    w.FilterGainSlider.SetValue(ctl::RoundToInt((-b.Gain - 15) / 0.1 + 273));
    w.FilterGainEdit.SetValue(b.Gain);
    w.FrecSlider.SetValue(ctl::RoundToInt(20000 - std::pow(b.Freq / 20000, 1.0 / 3.0) * 20000));
    w.FrecEdit.SetValue(b.Freq);
}

void PEQRedesignBand(const EditorContext& c) {
    TSOS& b = CurrentBand(c);
    RedesignByType(b, c.Host.SampleRate());
    // Target 0 is set before the send, which stages into that target's row.
    c.Host.RealTimeTarget() = 0;
    if (RealTimeAllowed(c)) SendRealTimeBiquad(c, b.Address, b.B0, b.B1, b.B2, b.A1, b.A2);
    auto& sc = c.M.ShowCoeffForm;
    sc.b0Edit.SetValue(b.B0);
    sc.b1Edit.SetValue(b.B1);
    sc.b2Edit.SetValue(b.B2);
    sc.a1Edit.SetValue(b.A1);
    sc.a2Edit.SetValue(b.A2);
}

// The current and selected bands both follow the spin, for the output chosen by PeqOutputIndex.
void SpinFiltroChange(const EditorContext& c) {
    auto& m = c.M;
    int o = m.PeqOutputIndex == 0 ? 1 : 2;
    m.PeqCurrentBand[o] = m.PEQForm.SpinFiltro.Value;
    m.PeqSelectedBand[o] = m.PEQForm.SpinFiltro.Value;
    PEQShowBand(c);
    PEQRedesignBand(c);
}

void PEQSelectOutput(const EditorContext& c, const ctl::Led& sender) {
    auto& m = c.M;
    auto& w = m.PEQForm;
    const int n = sender.Tag;
    // Only tags 1 and 2 select an output; other tags are ignored.
    if (n != 1 && n != 2) return;
    m.PeqOutputTag = n;
    w.PEQLabel.Caption = "PEQ" + std::to_string(n);

    m.PeqOutputIndex = n == 1 ? 0 : 1;
    SetSpinFiltro(c, m.PeqSelectedBand[n]);

    // Step the spin away and back so that its change handler runs even for an unchanged value.
    if (w.SpinFiltro.Value < 8) {
        // Below 8 the spin steps up first; from 8 upward it steps down first.
        SetSpinFiltro(c, w.SpinFiltro.Value + 1);
        SetSpinFiltro(c, w.SpinFiltro.Value - 1);
    } else {
        SetSpinFiltro(c, w.SpinFiltro.Value - 1);
        SetSpinFiltro(c, w.SpinFiltro.Value + 1);
    }

    // The marker shows the selected band of output n; its second parameter sits 1 dB above the
    // band's gain.
    const TSOS& band = m.PeqBands[n][m.PeqSelectedBand[n]];
    w.BandMarker.Label = std::to_string(m.PeqSelectedBand[n]);
    w.BandMarker.Freq = band.Freq;
    w.BandMarker.Gain = band.Gain;
    w.BandMarker.Param1 = 5;
    w.BandMarker.Param2 = band.Gain + 1;

    w.xygraph1.AxisCaption = "OUT " + std::to_string(n) + " Equalization";
    // Both output LEDs are turned off after selection.
    w.ModPEQ1.On = false;
    w.ModPEQ2.On = false;
    w.xygraph1.Series[n].DrawCount++;
}

void PEQRefresh(const EditorContext& c) {
    auto& m = c.M;
    auto& w = m.PEQForm;
    const int32_t o = m.PeqOutputTag;

    // XoverCheck and IndividualB are saved and put back, so this pass leaves them as it found
    // them.
    const bool saved1 = w.XoverCheck.On;
    const bool saved2 = w.IndividualB.On;
    w.XoverCheck.On = true;

    // PeqRefreshFlag stays 0 during the pass over the other outputs and becomes 1 before the
    // redesign.
    m.PeqRefreshFlag = 0;
    m.PeqOutputTag = 2;
    // Only an output other than the current one, and only with its view check on, gets its LED
    // turned on.
    if (o != 2 && w.VerPEQ2Check.On) w.ModPEQ2.On = true;
    m.PeqOutputTag = 1;
    if (o != 1 && w.VerPEQ1Check.On) w.ModPEQ1.On = true;
    m.PeqOutputTag = o;

    w.XoverCheck.On = saved1;
    w.IndividualB.On = saved2;

    m.PeqRefreshFlag = 1;
    PEQRedesignBand(c);

    // Tags other than 1 and 2 skip the series update.
    if (o == 1 || o == 2) {
        w.xygraph1.Series[o].Color = 0x000000FF;
        w.xygraph1.Series[o].DrawCount++;
        (o == 1 ? w.ModPEQ1 : w.ModPEQ2).On = true;
    }
}

void PEQHintHandler(const EditorContext& c, const std::string& hint) {
    c.M.PEQForm.StatusBar1.Caption = hint;
}

void SendRealTimeOnLinks(const EditorContext& c, uint8_t kind) {
    SendRealTimeOnLinks(c.Host, c.Host.RealTimeTarget(), kind);
}

void SendRealTimeOnLinks(EditorHost& h, uint8_t target, uint8_t kind) {
    // A held frame goes to no transport now.
    if (h.HoldRealTime(target, kind)) return;
    // Each linked transport is tried on its own: a failure, returned as 1, shows its message and
    // does not stop the others.
    if (h.UsbLinked() && h.SendRealTimeUsb(target, kind) == 1) ui::ShowMessage("USB ERROR REAL TIME");
    if (h.EthernetLinked() && h.SendRealTimeEthernet(target, kind) == 1)
        ui::ShowMessage("ETHERNET ERROR REAL TIME");
    if (h.SerialLinked() && h.SendRealTimeSerial(target, kind) == 1)
        ui::ShowMessage("COM ERROR REAL TIME");
}

namespace {

void SendOneWord(const EditorContext& c, int32_t address, long double value, uint8_t kind) {
    auto& h = c.Host;
    // The message queue is pumped 100 times before staging.
    h.Pump(100);
    // Resetting the length makes staging start at the beginning of the row.
    h.CoefLength() = 0;
    const uint8_t target = h.RealTimeTarget();
    h.PutRealTimeCoef(target, value);
    uint8_t* payload = h.RealTimePayload();
    const uint8_t* row = h.RealTimeStage(target);
    PutAddress(payload, address);
    // A single word fills payload bytes 2 to 5 from the first four staged bytes.
    for (int k = 0; k < 4; ++k) payload[2 + k] = row[k];
    SendRealTimeOnLinks(c, kind);
}

}  // namespace

void SendRealTimeValue(const EditorContext& c, int32_t address, long double value) {
    SendOneWord(c, address, value, rtValue);
}

void SendRealTimeLevel(const EditorContext& c, int32_t address, long double value) {
    SendOneWord(c, address, value, rtLevel);
}

void SendRealTimeBiquad(const EditorContext& c, int32_t address, long double B0, long double B1,
                        long double B2, long double A1, long double A2) {
    // The pacing through RealEdit1 of the PEQ window is skipped: that window is never created.
    auto& h = c.Host;
    // The length must be reset so the five coefficients are staged from the start of the row, in
    // the order b0, b1, b2, a1, a2.
    h.CoefLength() = 0;
    const uint8_t target = h.RealTimeTarget();
    for (long double x : {B0, B1, B2, A1, A2}) h.PutRealTimeCoef(target, x);
    uint8_t* payload = h.RealTimePayload();
    const uint8_t* row = h.RealTimeStage(target);
    PutAddress(payload, address);
    // The copy is capped at the payload size minus the two address bytes.
    const int32_t n = std::min<int32_t>(h.CoefLength(), RealTimePayloadSize - 2);
    for (int32_t k = 0; k < n; ++k) payload[2 + k] = row[k];
    SendRealTimeOnLinks(c, rtBiquad);
}

}  // namespace kormund
