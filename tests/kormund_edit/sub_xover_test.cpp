/*
 * Tests the sub boost sections on the loudness form and the crossover editor of the model through
 * the EditTest fixture. Sub tests move the gain slider and follow SubGainChange into the selected
 * section's gain, Q and coefficients, and then into the frames sent: first to address 116, then
 * the crossover refresh. Crossover tests drive controls by sender name through XoverControlChange,
 * or switch outputs with XoverSelectOutput and XoverShowOutput. They then check edge limits,
 * types, orders, used sections, the display list, phase wrapping, the main form's summary labels,
 * Bessel cutoff clamps and the frame of each section. Output 2 is current after init, so most
 * tests act on XoverOutputs[2].
 */
#include "EditFixture.h"

#include <algorithm>
#include <numbers>

using namespace kormund;
using kedit::Bytes;
using kedit::EditTest;

namespace {

// A peaking section at 0 dB is flat, so init leaves B0 = 1, B1 = −A1 and B2 = −A2. The numerator
// then equals the denominator 1 − A1 z^-1 − A2 z^-2.
TEST_F(EditTest, SubInitMakesTwoUnityPeakingSectionsAt116) {
    EXPECT_EQ(model.SubSelected, 1);
    for (int s = 1; s <= 2; ++s) {
        const TSOS& f = model.SubFilters[s];
        EXPECT_EQ(f.Address, 116);
        EXPECT_EQ(f.FilterType, ftPeaking);
        EXPECT_EQ(f.Freq, 55.0);
        EXPECT_EQ(f.Q, 1.5);
        EXPECT_EQ(f.Gain, 0.0);
        EXPECT_NEAR(double(f.B0), 1.0, 1e-15);
        EXPECT_NEAR(double(f.B1 + f.A1), 0.0, 1e-15);
        EXPECT_NEAR(double(f.B2 + f.A2), 0.0, 1e-15);
    }
    EXPECT_EQ(model.LoudnessForm.FilterGainSlider.Value, 121);
    EXPECT_EQ(model.LoudnessForm.FilterGainEdit.Text, "0.0");
}

// The slider fits gain = (120 − slider)/10, clipped at 0: 0 gives 12 dB, 60 gives 6 dB, and 121
// gives 0, not −0.1. Only the selected section takes the new gain; the other keeps its own.
TEST_F(EditTest, SubSliderBoostsTheSelectedSectionOnlyAndSendsItTo116) {
    host.RealTimeOn();
    auto& w = model.LoudnessForm;
    struct Step { int selected, slider; const char* edit; double gain1, gain2; };
    const Step steps[] = {
        {1, 0, "12.0", 12.0, 0.0},
        {2, 60, "6.0", 12.0, 6.0},
        {2, 120, "0.0", 12.0, 0.0},
        {1, 121, "0.0", 0.0, 0.0},
    };
    for (const Step& k : steps) {
        host.frames.clear();
        model.SubSelected = k.selected;
        w.FilterGainSlider.SetValue(k.slider);
        SubGainChange(c);
        EXPECT_EQ(w.FilterGainEdit.Text, k.edit);
        EXPECT_EQ(model.SubFilters[1].Gain, k.gain1);
        EXPECT_EQ(model.SubFilters[2].Gain, k.gain2);
        // The sub's own frame, then the crossover refresh sends output 2's eight sections.
        ASSERT_EQ(host.frames.size(), 9u);
        int at116 = 0;
        for (const Bytes& f : host.frames) at116 += kedit::Address(f) == 116;
        EXPECT_EQ(at116, 1);
        const TSOS& f = model.SubFilters[k.selected];
        Bytes expect{0x65, 0x12, host.rt.RealTimeTarget, 0x00, 0x00, 116};
        for (long double x : {f.B0, f.B1, f.B2, f.A1, f.A2}) {
            Bytes word = kedit::Word(x);
            expect.insert(expect.end(), word.begin(), word.end());
        }
        expect.push_back(0x55);
        EXPECT_EQ(host.frames[0], expect);
    }
}

// For ftHighPassQ the boost sets Q = gain/3.8 + 0.707; at 12 dB that is 12/3.8 + 0.707 ≈ 3.865.
TEST_F(EditTest, SubHighPassTakesItsQFromTheBoost) {
    model.SubFilters[1].FilterType = ftHighPassQ;
    model.LoudnessForm.FilterGainSlider.SetValue(0);
    SubGainChange(c);
    EXPECT_NEAR(model.SubFilters[1].Q, 12 / 3.8 + 0.707, 1e-12);
    EXPECT_EQ(model.SubFilters[1].FilterType, ftHighPassQ);
    EXPECT_EQ(model.SubFilters[1].Gain, 12.0);

    // An ftStopBand section stores the new gain, but its coefficients stay as they were.
    model.SubFilters[2].FilterType = ftStopBand;
    const long double b0 = model.SubFilters[2].B0;
    model.SubSelected = 2;
    SubGainChange(c);
    EXPECT_EQ(model.SubFilters[2].B0, b0);
    EXPECT_EQ(model.SubFilters[2].Gain, 12.0);
}

TEST_F(EditTest, CrossoverInitialState) {
    EXPECT_EQ(model.CurrentXoverOutput, 2);
    EXPECT_EQ(model.CurrentXoverDigit, '2');
    EXPECT_EQ(model.XOVERForm.XoverGraph.Title, "OUT 2 CrossOver");
    // Output 1's high-edge sections sit at 91 to 106 and its low-edge sections at 111 to 126, in
    // steps of 5. Output 2 adds 40 to each.
    const int high[2][4] = {{91, 96, 101, 106}, {131, 136, 141, 146}};
    const int low[2][4] = {{111, 116, 121, 126}, {151, 156, 161, 166}};
    for (int n = 1; n <= 2; ++n) {
        const TXOVER& x = model.XoverOutputs[n];
        EXPECT_EQ(x.LowEdge.Fc, 100);
        EXPECT_EQ(x.HighEdge.Fc, 5000);
        EXPECT_EQ(x.LowEdge.Order, 2);
        EXPECT_EQ(x.HighEdge.XoverType, xtBypass);
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(x.HighEdge.Sections[k].Address, high[n - 1][k - 1]);
            EXPECT_EQ(x.LowEdge.Sections[k].Address, low[n - 1][k - 1]);
        }
    }
    EXPECT_EQ(model.XOVERForm.FrecSpin0L.Value, 100);
    EXPECT_EQ(model.XOVERForm.FrecEdit0H.Text, "5000");
    EXPECT_EQ(model.XOVERForm.TipoXCombo0H.ItemIndex, 0);
    EXPECT_EQ(model.XoverUnitText, " dBs");
}

// Without the "only" flag, the low edge cannot go above the high edge's 5000 and the high edge
// cannot go below the low edge's 100. With the flag set, the spin value is taken as it is. The
// spin and edit always show the value actually stored.
TEST_F(EditTest, CrossoverEdgeLimits) {
    struct Case { char edge; uint8_t only; int spin; double expect; };
    const Case cases[] = {
        {'L', 0, 6000, 5000}, {'L', 1, 6000, 6000}, {'L', 0, 5000, 5000}, {'L', 0, 4999, 4999},
        {'H', 0, 50, 100},    {'H', 1, 50, 50},     {'H', 0, 100, 100},   {'H', 0, 101, 101},
    };
    auto& w = model.XOVERForm;
    for (const Case& k : cases) {
        // Re-initialising resets both edges to 100 and 5000 before each case.
        XoverFormInit(c);
        model.LowEdgeOnly[2] = k.edge == 'L' ? k.only : 0;
        model.HighEdgeOnly[2] = k.edge == 'H' ? k.only : 0;
        w.FrecSpin(k.edge)->SetValue(k.spin);
        XoverControlChange(c, k.edge == 'L' ? "FrecSpin0L" : "FrecSpin0H");
        const TXOVER& x = model.XoverOutputs[2];
        EXPECT_EQ((k.edge == 'L' ? x.LowEdge : x.HighEdge).Fc, k.expect) << k.edge << k.spin;
        EXPECT_EQ(w.FrecSpin(k.edge)->Value, int(k.expect));
        EXPECT_EQ(w.FrecEdit(k.edge)->Value(), k.expect);
    }
}

TEST_F(EditTest, CrossoverControlsSetTypeAndOrderOfTheirEdge) {
    auto& w = model.XOVERForm;
    struct Case { const char* sender; int item; int order; uint8_t type; int used; };
    // Combo item 1 is Butterworth, 2 Linkwitz-Riley, 3 Bessel and 0 bypass, with high-pass on the
    // L edge and low-pass on the H edge. Butterworth order 4 uses 2 sections, Linkwitz-Riley order
    // 8 uses 4, Bessel order 2 uses 1 and bypass keeps 1.
    const Case cases[] = {
        {"TipoXCombo0L", 1, 4, xtButterworthHP, 2}, {"OrdenSpin0L", 2, 8, xtLinkwitzRileyHP, 4},
        {"TipoXCombo0H", 3, 2, xtBesselLP, 1},      {"OrdenSpin0H", 2, 8, xtLinkwitzRileyLP, 4},
        {"TipoXCombo0H", 0, 6, xtBypass, 1},
    };
    for (const Case& k : cases) {
        // The edge letter is the last character of the sender name.
        const char edge = k.sender[std::string(k.sender).size() - 1];
        w.TipoXCombo(edge)->SetItemIndex(k.item);
        w.OrdenSpin(edge)->SetValue(k.order);
        XoverControlChange(c, k.sender);
        EXPECT_EQ(model.CurrentXoverEdge, edge);
        const TXOVERPB& side = edge == 'L' ? model.XoverOutputs[2].LowEdge : model.XoverOutputs[2].HighEdge;
        EXPECT_EQ(side.XoverType, k.type) << k.sender;
        EXPECT_EQ(side.Order, k.order);
        EXPECT_EQ(side.UsedSections, k.used);
    }
    // Both sides of order 8: all eight display sections, high edge first.
    w.TipoXCombo0H.SetItemIndex(2);
    XoverControlChange(c, "TipoXCombo0H");
    EXPECT_EQ(model.XoverDisplayCount, 8);
    EXPECT_EQ(model.XoverDisplaySections[1], &model.XoverOutputs[2].HighEdge.Sections[1]);
    EXPECT_EQ(model.XoverDisplaySections[5], &model.XoverOutputs[2].LowEdge.Sections[1]);
    // The 401 curve points cover grid indices 0 to 400, running from 20 to 23999 Hz.
    EXPECT_EQ(w.XoverGraph.Series[2].Points.size(), 401u);
    EXPECT_EQ(w.XoverGraph.Series[2].Points[0].first, 20);
    EXPECT_EQ(w.XoverGraph.Series[2].Points[400].first, 23999);
}

TEST(CrossoverPhase, IsDrawnWithinPlusMinus180) {
    const double d = std::numbers::pi / 180;
    struct Case { double degrees, drawn; };
    // Angles outside ±180 are shifted by whole turns: 500 − 360 = 140 and 190 − 360 = −170. 3.316
    // rad is about 190°, so it is drawn near −170.
    for (Case k : {Case{190, -170}, Case{-190, 170}, Case{0, 0}, Case{179, 179}, Case{-179, -179},
                   Case{350, -10}, Case{-350, 10}, Case{500, 140}})
        EXPECT_NEAR(XoverPhaseDegrees(k.degrees * d), k.drawn, 1e-9) << k.degrees;
    EXPECT_NEAR(XoverPhaseDegrees(3.316), -170.0, 0.01);
}

// With Magn off and Phas on, series 2 holds each point's wrapped XoverPhase value instead of the
// magnitude.
TEST_F(EditTest, CrossoverPlotsThePhaseInDegrees) {
    auto& w = model.XOVERForm;
    w.Magn.On = false;
    w.Phas.On = true;
    w.TipoXCombo0H.SetItemIndex(1);
    w.OrdenSpin0H.SetValue(8);
    XoverControlChange(c, "TipoXCombo0H");
    const auto& pts = w.XoverGraph.Series[2].Points;
    ASSERT_EQ(pts.size(), 401u);
    for (size_t j = 0; j < pts.size(); ++j) {
        EXPECT_GE(pts[j].second, -180.0);
        EXPECT_LE(pts[j].second, 180.0);
        EXPECT_NEAR(pts[j].second, XoverPhaseDegrees(model.XoverPhase[2][j]), 1e-9);
    }
}

// A bypassed edge shows "  -- " in both labels. A designed type shows its cutoff, here the low
// edge's 100, and Q-cascade sides show "   C ".
TEST_F(EditTest, CrossoverSummaryLabels) {
    host.mainFormHasLabels = true;
    auto& w = model.XOVERForm;
    XoverControlChange(c, "FrecSpin0L");
    EXPECT_EQ(host.labels["fc1Xover2L"], "  -- ");
    EXPECT_EQ(host.labels["fc2Xover2L"], "  -- ");
    w.TipoXCombo0L.SetItemIndex(2);
    XoverControlChange(c, "TipoXCombo0L");
    EXPECT_EQ(host.labels["fc1Xover2L"], "100");

    model.XoverOutputs[2].LowEdge.XoverType = xtQCascadeHP;
    model.XoverOutputs[2].HighEdge.XoverType = xtQCascadeLP;
    XoverShowOutput(c);
    EXPECT_EQ(host.labels["fc1Xover2L"], "   C ");
    EXPECT_EQ(host.labels["fc2Xover2L"], "   C ");
    // Without such labels on the main form nothing is written.
    host.labels.clear();
    host.mainFormHasLabels = false;
    XoverControlChange(c, "FrecSpin0L");
    EXPECT_TRUE(host.labels.empty());
}

// A Q-cascade type has no list item, so both combos read −1. The types are kept, and each section
// is designed as a Q high-pass from its own Freq and Q.
TEST_F(EditTest, CrossoverQCascadeSidesKeepTheirTypeWithNoListSelection) {
    auto& w = model.XOVERForm;
    TXOVER& x = model.XoverOutputs[2];
    x.LowEdge.XoverType = xtQCascadeHP;
    x.HighEdge.XoverType = xtQCascadeLP;
    x.LowEdge.Sections[1].Freq = 80;
    x.LowEdge.Sections[1].Q = 0.9;
    XoverShowOutput(c);
    EXPECT_EQ(w.TipoXCombo0L.ItemIndex, -1);
    EXPECT_EQ(w.TipoXCombo0H.ItemIndex, -1);
    EXPECT_EQ(x.LowEdge.XoverType, xtQCascadeHP);
    EXPECT_EQ(x.HighEdge.XoverType, xtQCascadeLP);
    // Designed from the sections' own frequency and Q.
    EXPECT_EQ(x.LowEdge.Sections[1].Freq, 80);
    EXPECT_EQ(x.LowEdge.Sections[1].FilterType, ftHighPassQ);
    EXPECT_NE(x.LowEdge.Sections[1].B0, 1.0L);
}

// Output 1's frames go low edge section 4 down to section 1, then high edge section 4 down to
// section 1, so the addresses run 126 down to 91.
TEST_F(EditTest, CrossoverSendsEightSectionsLowEdgeFirstSection4First) {
    host.RealTimeOn();
    auto& w = model.XOVERForm;
    XoverSelectOutput(c, w.ModXover1);
    host.frames.clear();
    w.TipoXCombo0L.SetItemIndex(2);
    w.OrdenSpin0L.SetValue(8);
    XoverControlChange(c, "TipoXCombo0L");
    ASSERT_EQ(host.frames.size(), 8u);
    const int order[8] = {126, 121, 116, 111, 106, 101, 96, 91};
    const TXOVER& x = model.XoverOutputs[1];
    const TSOS* sections[8] = {&x.LowEdge.Sections[4], &x.LowEdge.Sections[3], &x.LowEdge.Sections[2],
                               &x.LowEdge.Sections[1], &x.HighEdge.Sections[4], &x.HighEdge.Sections[3],
                               &x.HighEdge.Sections[2], &x.HighEdge.Sections[1]};
    for (int f = 0; f < 8; ++f) {
        const Bytes& fr = host.frames[size_t(f)];
        EXPECT_EQ(kedit::Address(fr), order[f]);
        // Selecting the output leaves the target at 0, and byte 3 holds rtBiquad for each section.
        EXPECT_EQ(fr[2], 0);  // target 0 after the output choice
        EXPECT_EQ(fr[3], rtBiquad);
        const TSOS& s = *sections[f];
        Bytes coefs;
        for (long double v : {s.B0, s.B1, s.B2, s.A1, s.A2}) {
            Bytes word = kedit::Word(v);
            coefs.insert(coefs.end(), word.begin(), word.end());
        }
        EXPECT_EQ(Bytes(fr.begin() + 6, fr.end() - 1), coefs);
    }
    EXPECT_NE(x.LowEdge.Sections[4].B0, 1.0L);
}

// Showing an output writes its orders and types into the controls; each control that changes runs
// the common tail of the change handler (redraw, PEQ refresh, real-time send) without a redesign.
TEST_F(EditTest, ShowingAnOutputRunsTheTailForEachControlItChanges) {
    // skip is set to 0 and the PEQ form is visible, so every tail also refreshes the PEQ editor
    // and sends its current band at address 11.
    host.RealTimeOn();
    host.skip = 0;
    model.PEQForm.Visible = true;
    auto& w = model.XOVERForm;
    TXOVER& x = model.XoverOutputs[1];
    x.LowEdge.Order = 4;
    x.LowEdge.XoverType = xtButterworthHP;
    x.HighEdge.Order = 6;
    x.HighEdge.XoverType = xtLinkwitzRileyLP;
    // Output 2 is current, its controls at order 2 and "ByPass".
    struct Case {
        const char* what;
        int changedControls;
    };
    // The first show changes four controls, the two orders and the two types. Showing the same
    // output again changes none, leaving only the two frequency tails.
    for (const Case& k : {Case{"output 1 after output 2", 4}, Case{"output 1 again", 0}}) {
        SCOPED_TRACE(k.what);
        host.frames.clear();
        const int repaints = w.XoverGraph.RepaintCount;
        const int peqDraws = model.PEQForm.xygraph1.Series[1].DrawCount;
        XoverSelectOutput(c, w.ModXover1);
        // The two frequency changes that follow the writes run the whole handler each.
        const int tails = k.changedControls + 2;
        // Each tail refreshes the PEQ editor, which sends its current band, then sends the crossover.
        const auto xover = std::count_if(host.frames.begin(), host.frames.end(),
                                         [](const Bytes& f) { return kedit::Address(f) >= 91; });
        const auto band = std::count_if(host.frames.begin(), host.frames.end(),
                                        [](const Bytes& f) { return kedit::Address(f) == 11; });
        // Each tail sends 8 crossover frames and 1 band frame. The first pass has 6 tails, giving
        // 54 frames; the second has 2, giving 18.
        EXPECT_EQ(xover, 8 * tails);
        EXPECT_EQ(band, tails);
        EXPECT_EQ(host.frames.size(), size_t(9 * tails));
        EXPECT_EQ(w.XoverGraph.RepaintCount - repaints, tails);
        EXPECT_GE(model.PEQForm.xygraph1.Series[1].DrawCount - peqDraws, tails);
        EXPECT_EQ(model.XoverControlsLive, 1);
        EXPECT_EQ(w.OrdenSpin0L.Value, 4);
        EXPECT_EQ(w.OrdenSpin0H.Value, 6);
        EXPECT_EQ(w.TipoXCombo0L.ItemIndex, 1);
        EXPECT_EQ(w.TipoXCombo0H.ItemIndex, 2);
    }
    // The writes' tails send the sections as they stand; only the frequency changes redesign.
    EXPECT_EQ(x.LowEdge.UsedSections, 2);
    EXPECT_EQ(x.HighEdge.UsedSections, 4);
}

// A Bessel low-pass of order 4 caps its cutoff at 14900. The handler reports the cap, moves the
// spin and edit to the cap, and the spin's own change redesigns the side there.
TEST_F(EditTest, BesselCutoffMovesTheHighEdgeControls) {
    auto& w = model.XOVERForm;
    w.TipoXCombo0H.SetItemIndex(3);
    w.OrdenSpin0H.SetValue(4);
    w.FrecSpin0H.SetValue(15000);
    XoverControlChange(c, "FrecSpin0H");
    EXPECT_EQ(dialogs.MessageTexts(),
              std::vector<std::string>{"Maximum Bessel Cutoff = 14900 for LowPass of order 4"});
    const TXOVERPB& h = model.XoverOutputs[2].HighEdge;
    EXPECT_EQ(h.Fc, 14900);
    EXPECT_EQ(w.FrecSpin0H.Value, 14900);
    EXPECT_EQ(w.FrecEdit0H.Text, "14900");
    // The spin's change handler redesigned the side at the limit.
    EXPECT_EQ(h.Sections[1].FilterType, ftLowPassQ);
    EXPECT_FALSE(h.OnBesselCutoffClamp);
}

// With the low edge fixed at 16000, the 17000 request is first pushed back to 16000 and then
// capped at 14900, which gives two messages. BesselClampDepth returns to 0 afterwards, so the
// nested changes end.
TEST_F(EditTest, BesselCutoffBelowAFixedLowEdgeEnds) {
    auto& w = model.XOVERForm;
    model.LowEdgeOnly[2] = 1;
    w.FrecSpin0L.SetValue(16000);
    XoverControlChange(c, "FrecSpin0L");
    w.TipoXCombo0H.SetItemIndex(3);
    w.OrdenSpin0H.SetValue(4);
    w.FrecSpin0H.SetValue(17000);
    XoverControlChange(c, "FrecSpin0H");  // the high edge is pushed back to 16000 and clamped again
    EXPECT_EQ(dialogs.MessageTexts().size(), 2u);
    EXPECT_EQ(model.XoverOutputs[2].HighEdge.Fc, 14900);
    EXPECT_EQ(w.FrecSpin0H.Value, 14900);
    EXPECT_EQ(model.BesselClampDepth, 0);
}

TEST_F(EditTest, EditToSpinRoundsClampsAndRedesigns) {
    auto& w = model.XOVERForm;
    struct Case { const char* text; int spin; const char* shown; };
    // "250.4" rounds to 250, and "5" is raised to the spin's 10. Unreadable text also ends at 10,
    // and the edit then shows the spin value as a whole number.
    for (Case k : {Case{"250.4", 250, "250"}, Case{"5", 10, "10"}, Case{"abc", 10, "10"}}) {
        w.FrecEdit0L.Text = k.text;
        XoverEditToSpin(c, w.FrecEdit0L);
        EXPECT_EQ(w.FrecSpin0L.Value, k.spin) << k.text;
        EXPECT_EQ(w.FrecEdit0L.Text, k.shown);
        EXPECT_EQ(model.XoverOutputs[2].LowEdge.Fc, k.spin);
    }
}

}  // namespace
