/*
 * Drives the crossover window for two outputs. XoverFormInit gives both TXOVERs their section
 * addresses and default edges, then selects each output in turn. Selecting an output copies its
 * stored sides into the controls, and each control change reads one side back from the controls,
 * redesigns it and plots the cascade of both sides' sections as magnitude and phase. It also
 * updates the main-form summary labels and may send the sections in real time. XoverControlsLive,
 * kept in the shared model state, decides whether a change reads the controls back or only runs
 * the common refresh tail.
 */
#include "kormund/dsp/Xoverfr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <span>

#include "kormund/dsp/EditorModel.h"

namespace kormund {

const std::array<const char*, 4> XoverTypeListItems = {"ByPass", "ButtW", "L-Riley", "Bessel"};

namespace {

constexpr ctl::TColor Output1Colour = 0x00C79100;
constexpr ctl::TColor Output2Colour = 0x000000FF;

// Real-time sending needs the host in mode 1 with nothing in progress (busy flag 0).
bool RealTimeAllowed(const EditorContext& c) {
    return c.Host.RealTimeMode() == 1 && c.Host.RealTimeBusy() == 0;
}

// Only '1' and '2' name an output; callers take 0 as "no output" and return.
int DigitValue(char d) { return d == '1' ? 1 : d == '2' ? 2 : 0; }

// Nearest integer of a corner frequency for a spin; no number at all reads as the spin's minimum.
int64_t SpinRound(double f, const ctl::SpinEdit& spin) {
    if (std::isnan(f)) return spin.MinValue;
    return ctl::RoundToInt(f);
}

// Type list item of a side type: the low edge offers the high passes 2, 4, 6, the high edge the
// low passes 1, 3, 5; any other type has no item.
int32_t TypeToItem(uint8_t type, char edge) {
    if (type == 0) return 0;
    // Worked values: low edge type 4 gives 4/2 = 2, and high edge type 3 gives (3+1)/2 = 2, so
    // both select item 2 ("L-Riley"). Types 1..6 land on items 1..3 of the matching edge.
    const double half = edge == 'L' ? type / 2.0 : (type + 1) / 2.0;
    return ctl::RoundToInt(half);
}

// Series are used from index 1, so index 0 and indexes past the end are ignored rather than
// counted.
void CountDraw(ctl::Graph& g, int n) {
    if (n >= 1 && n < static_cast<int>(g.Series.size())) g.Series[n].DrawCount++;
}

// Redesigns `side`; a Bessel low pass clamped to its highest corner moves the high-edge controls.
void DesignSide(const EditorContext& c, TXOVERPB& side) {
    // A handler that is already present is left in place and is not cleared afterwards. Only the
    // one set here is removed, so the lambda, which holds a reference to c, never outlives this
    // call.
    const bool installed = !side.OnBesselCutoffClamp;
    if (installed) {
        side.OnBesselCutoffClamp = [&c](double limit) {
            auto& mm = c.M;
            auto& w = mm.XOVERForm;
            w.FrecEdit0H.SetValue(limit);
            if (mm.BesselClampDepth > 0) {
                // Already inside a clamp: move the spin without running its handler again, so that
                // a low edge above the limit cannot push the high edge round in circles.
                w.FrecSpin0H.SetValue(SpinRound(static_cast<double>(w.FrecEdit0H.Value()), w.FrecSpin0H));
                w.FrecEdit0H.SetValue(w.FrecSpin0H.Value);
                return;
            }
            // XoverEditToSpin runs XoverControlChange for the high edge, which can redesign and
            // clamp again. The depth counter makes that nested clamp take the short path above.
            // The decrement on both the normal and the throwing path keeps the depth balanced.
            ++mm.BesselClampDepth;
            try {
                XoverEditToSpin(c, w.FrecEdit0H);
            } catch (...) {
                --mm.BesselClampDepth;
                throw;
            }
            --mm.BesselClampDepth;
        };
    }
    try {
        side.Design(c.Host.SampleRate());
    } catch (...) {
        // Removing the handler on a throw as well keeps it from holding a reference to c after the
        // exception has left this function.
        if (installed) side.OnBesselCutoffClamp = nullptr;
        throw;
    }
    if (installed) side.OnBesselCutoffClamp = nullptr;
}

}  // namespace

double XoverPhaseDegrees(double p) {
    const double s = p >= 0 ? 1 : -1;
    // trunc(p/2π + s/2) counts whole turns, rounded half away from zero. For p = 4 rad: 229.18°
    // minus 360·trunc(0.637 + 0.5) = 229.18 − 360 = −130.82. For p = −4 rad the result is +130.82.
    return p * 180 / std::numbers::pi - 360 * std::trunc(p / std::numbers::pi / 2 + s / 2);
}

// A bypassed side shows dashes and a Q cascade shows "C" in place of a frequency; every other type
// shows the frequency as an integer.
std::string XoverLowSummary(uint8_t lowType, int32_t lowFreq) {
    if (lowType == xtBypass) return "  -- ";
    if (lowType == xtQCascadeHP) return "   C ";
    return std::to_string(lowFreq);
}

std::string XoverHighSummary(uint8_t highType, int32_t highFreq) {
    if (highType == xtBypass) return "  -- ";
    if (highType == xtQCascadeLP) return "   C ";
    return std::to_string(highFreq);
}

void XoverFormInit(const EditorContext& c) {
    auto& m = c.M;
    auto& w = m.XOVERForm;
    w.OnlyL.GlyphIndex = 0;
    w.OnlyH.GlyphIndex = 0;

    for (int n = 1; n <= 2; ++n) {
        // Both outputs start from fresh crossovers. Only sections 1..4 of each side get a DSP
        // address below.
        m.XoverOutputs[n] = TXOVER();
        const int32_t base = XoverBase(n);
        for (int k = 1; k <= 4; ++k) {
            // Worked example: output 1 has base 91, so its high-edge sections sit at 91, 96, 101,
            // 106 and its low-edge sections at 111, 116, 121, 126.
            m.XoverOutputs[n].HighEdge.Sections[k].Address = base + 5 * (k - 1);
            m.XoverOutputs[n].LowEdge.Sections[k].Address = base + 20 + 5 * (k - 1);
        }
    }

    m.CurrentXoverOutput = 1;
    w.XoverGraph.Series[1].Color = Output1Colour;
    w.XoverGraph.Series[2].Color = Output2Colour;
    w.PhaseRangeMin = -180;
    w.PhaseRangeMax = 180;
    w.ModXover1.Color = Output1Colour;
    w.VerXover1Check.Color = Output1Colour;
    w.ModXover2.Color = Output2Colour;
    w.VerXover2Check.Color = Output2Colour;

    // Every display slot points at a section owned by the model before the first change fills the
    // slots with real sides.
    for (int k = 1; k <= 8; ++k) {
        m.InitialDisplaySections[k] = TSOS();
        m.XoverDisplaySections[k] = &m.InitialDisplaySections[k];
    }
    m.XoverDisplayCount = 0;

    for (ctl::Combo* combo : {&w.TipoXCombo0L, &w.TipoXCombo0H}) {
        combo->Items.assign(XoverTypeListItems.begin(), XoverTypeListItems.end());
        combo->SetItemIndex(0);
    }

    // The edges start at 100 Hz and 5000 Hz with order 2, and their types stay bypass. An "only"
    // flag of 0 makes each edge clamp against the other in XoverControlChange.
    for (int n = 1; n <= 2; ++n) {
        m.XoverOutputs[n].HighEdge.Fc = 5000;
        m.XoverOutputs[n].LowEdge.Fc = 100;
        m.XoverOutputs[n].HighEdge.Order = 2;
        m.XoverOutputs[n].LowEdge.Order = 2;
        m.LowEdgeOnly[n] = 0;
        m.HighEdgeOnly[n] = 0;
    }

    m.CurrentXoverDigit = '1';
    m.CurrentXoverEdge = 'L';
    // Live mode must be on before the selections below, so that the frequency changes they trigger
    // redesign and plot both sides.
    m.XoverControlsLive = 1;
    w.ShowHints = true;
    m.XoverUnitText = " dBs";

    // Each selection shows and plots its output, so both series get drawn. Output 2, selected
    // last, stays current.
    XoverSelectOutput(c, w.ModXover1);
    XoverSelectOutput(c, w.ModXover2);
}

void XoverSelectOutput(const EditorContext& c, const ctl::Led& button) {
    auto& m = c.M;
    auto& w = m.XOVERForm;
    const int32_t n = button.Tag;
    // The digit is the ninth character, e.g. '1' of "ModXover1". The tag and the digit are each
    // range-checked but not compared with each other.
    const char digit = button.Name.size() >= 9 ? button.Name[8] : '\0';
    if ((n != 1 && n != 2) || DigitValue(digit) == 0) return;
    m.CurrentXoverDigit = digit;
    w.OutputField = std::string(1, digit);

    CountDraw(w.XoverGraph, n);
    m.CurrentXoverOutput = n;
    w.XoverGraph.Title = std::string("OUT ") + digit + " CrossOver";

    // Only the low-edge controls are re-enabled here; both output LEDs are switched off.
    w.OrdenSpin0L.Enabled = true;
    w.TipoXCombo0L.Enabled = true;
    w.FrecEdit0L.Enabled = true;
    w.FrecSpinB0L.Enabled = true;
    w.ModXover1.On = false;
    w.ModXover2.On = false;

    c.Host.RealTimeTarget() = 0;
    XoverShowOutput(c);
}

void XoverShowOutput(const EditorContext& c) {
    auto& m = c.M;
    auto& w = m.XOVERForm;
    const int n = DigitValue(m.CurrentXoverDigit);
    if (n == 0) return;
    TXOVER& x = m.XoverOutputs[n];

    // The order and type controls change without redesigning: each write that changes a control
    // runs its change handler, which sees 0 here and runs only the common tail (PEQ refresh, redraw,
    // the real-time send).
    {
        m.XoverControlsLive = 0;
        ctl::ReenableOnThrow live{m.XoverControlsLive};
        auto order = [&](ctl::SpinEdit& spin, int32_t v) {
            const int32_t before = spin.Value;
            spin.SetValue(v);
            if (spin.Value != before) XoverControlChange(c, spin.Name);
        };
        auto type = [&](ctl::Combo& list, int32_t item) {
            const int32_t before = list.ItemIndex;
            list.SetItemIndex(item);
            if (list.ItemIndex != before) XoverControlChange(c, list.Name);
        };
        // The orders are written before the types, and the handler runs only when a write actually
        // changed the control.
        order(w.OrdenSpin0L, x.LowEdge.Order);
        order(w.OrdenSpin0H, x.HighEdge.Order);
        type(w.TipoXCombo0L, TypeToItem(x.LowEdge.XoverType, 'L'));
        type(w.TipoXCombo0H, TypeToItem(x.HighEdge.XoverType, 'H'));
        m.XoverControlsLive = 1;
    }

    // The frequencies go through the spin, so they are rounded to integers, and the edit shows the
    // spin's value. The change handler is then called explicitly with live mode on. The low edge
    // is handled first, so the high edge's clamp sees the low edge's new Fc.
    w.FrecSpin0L.SetValue(SpinRound(x.LowEdge.Fc, w.FrecSpin0L));
    w.FrecEdit0L.SetValue(w.FrecSpin0L.Value);
    XoverControlChange(c, "FrecSpin0L");
    w.FrecSpin0H.SetValue(SpinRound(x.HighEdge.Fc, w.FrecSpin0H));
    w.FrecEdit0H.SetValue(w.FrecSpin0H.Value);
    XoverControlChange(c, "FrecSpin0H");

    // Glyph 1 marks an edge that is free of the other edge's clamp.
    w.OnlyL.GlyphIndex = m.LowEdgeOnly[n] ? 1 : 0;
    w.OnlyH.GlyphIndex = m.HighEdgeOnly[n] ? 1 : 0;
    CountDraw(w.XoverGraph, n);
}

void XoverControlChange(const EditorContext& c, const std::string& sender) {
    auto& m = c.M;
    auto& w = m.XOVERForm;

    // With live mode off, only the refresh tail below runs; the controls are not read back and
    // nothing is redesigned.
    if (m.XoverControlsLive == 1) {
        w.OutputField = std::string(1, m.CurrentXoverDigit);
        const int n = DigitValue(m.CurrentXoverDigit);
        if (n == 0) return;
        m.CurrentXoverOutput = n;

        // Any other sender keeps the edge from the previous change.
        if (sender == "TipoXCombo0L" || sender == "FrecSpin0L" || sender == "OrdenSpin0L")
            m.CurrentXoverEdge = 'L';
        else if (sender == "TipoXCombo0H" || sender == "FrecSpin0H" || sender == "OrdenSpin0H")
            m.CurrentXoverEdge = 'H';
        const char edge = m.CurrentXoverEdge;
        TXOVER& x = m.XoverOutputs[n];
        TXOVERPB& side = edge == 'L' ? x.LowEdge : x.HighEdge;

        // The edges may not cross unless the edge's "only" flag is set. Example: high Fc 5000 and
        // low spin 6000 give a low Fc of 5000; low Fc 100 and high spin 80 give a high Fc of 100.
        // An equal value counts as crossing. The clamped value is written back to both controls.
        int64_t f = w.FrecSpin(edge)->Value;
        if (edge == 'L') {
            if (f >= x.HighEdge.Fc && m.LowEdgeOnly[n] == 0) f = SpinRound(x.HighEdge.Fc, w.FrecSpin0L);
        } else {
            if (f <= x.LowEdge.Fc && m.HighEdgeOnly[n] == 0) f = SpinRound(x.LowEdge.Fc, w.FrecSpin0H);
        }
        side.Fc = static_cast<double>(f);
        w.FrecSpin(edge)->SetValue(f);
        w.FrecEdit(edge)->SetValue(static_cast<long double>(f));

        side.Order = w.OrdenSpin(edge)->Value;

        // A list without a selection (a stored side type 7, 8 or above) keeps the side's type.
        const int32_t item = w.TipoXCombo(edge)->ItemIndex;
        if (item == 0)
            side.XoverType = xtBypass;
        else if (item >= 1 && item <= 3)
            side.XoverType = static_cast<TXoverType>(edge == 'L' ? 2 * item : 2 * item - 1);

        // The Q cascades design from each section's own frequency, so those are kept.
        if (side.XoverType != xtQCascadeLP && side.XoverType != xtQCascadeHP)
            for (int k = 1; k <= 4; ++k) side.Sections[k].Freq = side.Fc;
        DesignSide(c, side);

        // Both sides' used sections; a side never contributes more than its four DSP sections.
        int count = 0;
        // The high edge's sections fill the slots first, then the low edge's. Example: high uses 2
        // and low uses 4, so slots 1..6 are filled and count is 6. Slots past count keep their
        // older pointers and are not used in the response.
        const int usedHigh = std::clamp(x.HighEdge.UsedSections, 0, 4);
        const int usedLow = std::clamp(x.LowEdge.UsedSections, 0, 4);
        for (int k = 1; k <= usedHigh; ++k) m.XoverDisplaySections[++count] = &x.HighEdge.Sections[k];
        for (int k = 1; k <= usedLow; ++k) m.XoverDisplaySections[++count] = &x.LowEdge.Sections[k];
        m.XoverDisplayCount = count;
        std::span<const TSOS* const> sections(&m.XoverDisplaySections[1], 8);
        CascadeResponse(m.Grid, sections, count, m.XoverMagnitude[n], m.XoverPhase[n]);

        auto& series = w.XoverGraph.Series[n];
        series.Clear();
        // Clamping the last index to GridSize−1 keeps every read inside the curves and the
        // frequency grid.
        const int32_t last = std::clamp(m.Grid.GridPoints, 0, GridSize - 1);
        const TResponseCurve& magnitude = m.XoverMagnitude[n];
        const TResponseCurve& phase = m.XoverPhase[n];
        // With both switches on, the magnitude points and then the phase points go into the same
        // series, one after the other.
        series.Points.reserve(size_t(last + 1) * (w.Magn.On + w.Phas.On));
        if (w.Magn.On)
            for (int j = 0; j <= last; ++j) series.Add(m.Grid.FreqGrid[j], magnitude[j]);
        if (w.Phas.On)
            for (int j = 0; j <= last; ++j) series.Add(m.Grid.FreqGrid[j], XoverPhaseDegrees(phase[j]));

        const std::string digit(1, m.CurrentXoverDigit);
        // The labels read the spin values, which after the clamp above equal the stored Fc values
        // as integers.
        c.Host.SetMainFormLabel("fc1Xover" + digit + "L",
                                XoverLowSummary(x.LowEdge.XoverType, w.FrecSpin0L.Value));
        c.Host.SetMainFormLabel("fc2Xover" + digit + "L",
                                XoverHighSummary(x.HighEdge.XoverType, w.FrecSpin0H.Value));
    }

    // The tail runs in both modes: a PEQ refresh when the host allows it and the PEQ window is
    // shown, the real-time send, and a repaint.
    const int n = m.CurrentXoverOutput;
    if (c.Host.SkipPeqRefresh() == 0 && m.PEQForm.Visible) PEQRefresh(c);
    CountDraw(w.XoverGraph, n);
    if (RealTimeAllowed(c)) XoverSendRealtime(c);
    w.XoverGraph.RepaintCount++;
    CountDraw(w.XoverGraph, n);

    auto& peqGraph = m.PEQForm.xygraph1;
    peqGraph.Series[1].Color = 0xFFFF00;
    peqGraph.Series[2].Color = 0x0000FF;
    // PEQ series are 1-based, hence the +1 on the output index.
    CountDraw(peqGraph, m.PeqOutputIndex + 1);
}

void XoverSendRealtime(const EditorContext& c) {
    auto& m = c.M;
    const int n = m.CurrentXoverOutput;
    if (n != 1 && n != 2) return;
    TXOVER& x = m.XoverOutputs[n];
    // For each output, the low edge is sent first, then the high edge, each from section 4 down to
    // 1 at the addresses set by the init. Sections 5..8 are never sent.
    for (TXOVERPB* side : {&x.LowEdge, &x.HighEdge})
        for (int k = 4; k >= 1; --k) {
            const TSOS& s = side->Sections[k];
            SendRealTimeBiquad(c, s.Address, s.B0, s.B1, s.B2, s.A1, s.A2);
        }
}

void XoverEditToSpin(const EditorContext& c, ctl::RealEdit& edit) {
    auto& w = c.M.XOVERForm;
    if (edit.Name.size() < 10) return;
    // Characters 9 and 10 of the edit name pick the spin: "FrecEdit0L" gives "Frecspin0L", which
    // is matched without regard to case.
    std::string name = "Frecspin" + edit.Name.substr(8, 2);
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ctl::SpinEdit* spin = lower == "frecspin0l" ? &w.FrecSpin0L
                          : lower == "frecspin0h" ? &w.FrecSpin0H
                                                  : nullptr;
    if (!spin) return;
    // The value is rounded into the spin and the change runs under the spin's name. The edit then
    // shows the spin's value, which the clamp may have moved.
    spin->SetValue(SpinRound(static_cast<double>(edit.Value()), *spin));
    XoverControlChange(c, spin->Name);
    edit.SetValue(spin->Value);
}

}  // namespace kormund
