/*
 * Tests the frequency-response path. BuildFrequencyGrid fills a TFreqGrid with rising integer
 * frequencies from 20 Hz to 23999 Hz at indices 0 to 400, together with their angular frequencies
 * and z^-1 values. CascadeResponse then sums each TSOS section's magnitude in dB and phase in
 * radians over that grid into two TResponseCurve arrays, using grid.SectionResponse as scratch for
 * one section's complex response. The fixture builds a 48 kHz grid before each test, and Run and
 * RunSide pass lists of sections to CascadeResponse. Tests cover the grid values, exact flatness
 * of bypass and all-pass sections, agreement with direct complex evaluation, design landmarks at
 * chosen frequencies, independence from earlier calls, and outputs left untouched when a fault is
 * raised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "kormund/dsp/FreqGrid.h"
#include "kormund/dsp/SOS.h"
#include "kormund/dsp/XOVER.h"

using namespace kormund;

namespace {
constexpr int32_t Fs = 48000;
// Half power is what each Butterworth side must show at its cutoff.
const double Minus3dB = -10 * std::log10(2.0);  // -3.0103
// Half amplitude is what each Linkwitz-Riley side must show at its crossover.
const double Minus6dB = -20 * std::log10(2.0);  // -6.0206

class Response : public testing::Test {
protected:
    // The grid uses its own default count and frequency limits, so tests can index it by the
    // values checked in GridPoints.
    void SetUp() override {
        BuildFrequencyGrid(grid, Fs, grid.GridPoints, grid.GridMinFreq, grid.GridMaxFreq);
    }
    // Cascade response of the given sections.
    void Run(std::vector<const TSOS*> sections) {
        CascadeResponse(grid, sections, int32_t(sections.size()), mag, ph);
    }
    // Sections are used from index 1 to UsedSections; index 0 takes no part in the cascade.
    void RunSide(const TXOVERPB& side) {
        std::vector<const TSOS*> v;
        for (int k = 1; k <= side.UsedSections; ++k) v.push_back(&side.Sections[k]);
        Run(v);
    }
    // Exact search over indices 0 to GridPoints, returning -1 if the frequency is absent. The
    // tests ask only for 118, 693 and 4078 Hz, which GridPoints places at 100, 200 and 300.
    int IndexOf(int32_t f) const {
        for (int i = 0; i <= grid.GridPoints; ++i)
            if (grid.FreqGrid[i] == f) return i;
        return -1;
    }
    TFreqGrid grid;
    TResponseCurve mag{}, ph{};
};

TEST_F(Response, GridPoints) {
    // Frequencies are rounded to integers and rise about 5.9 times every 100 points, for example
    // 118 Hz at 100 and 693 Hz at 200. Points 0 and 1 both round to 20 Hz.
    const std::pair<int, int32_t> points[] = {{0, 20},   {1, 20},    {2, 21},      {100, 118},
                                              {200, 693}, {300, 4078}, {399, 23577}, {400, 23999}};
    for (auto [i, f] : points) EXPECT_EQ(grid.FreqGrid[i], f) << i;
    // The check is non-decreasing only, because rounding can repeat a frequency.
    for (int i = 1; i <= 400; ++i) EXPECT_GE(grid.FreqGrid[i], grid.FreqGrid[i - 1]);
    for (int i = 0; i <= 400; ++i) {
        // Omega is formed in double and rounded to float, and z^-1 must be cos(om) - j sin(om) of
        // that float value.
        const float om = float(grid.FreqGrid[i] * 2 * std::numbers::pi / Fs);
        EXPECT_EQ(grid.OmegaGrid[i], om);
        EXPECT_NEAR(grid.ZInvGrid[i].Re, std::cos(double(om)), 1e-15);
        EXPECT_NEAR(grid.ZInvGrid[i].Im, -std::sin(double(om)), 1e-15);
        EXPECT_EQ(grid.SectionResponse[i], (TComplex{0, 0}));
    }
    // Entries past the grid stay zero.
    for (int i = 401; i < GridSize; ++i) EXPECT_EQ(grid.FreqGrid[i], 0);
    // A count equal to GridSize is rejected, so the count must stay below the array size.
    EXPECT_THROW(BuildFrequencyGrid(grid, Fs, GridSize, 20, 23999), std::out_of_range);
    TFreqGrid before = grid;
    // A minimum frequency of 0 raises a floating-point fault, and the existing frequencies stay as
    // they were.
    EXPECT_THROW(BuildFrequencyGrid(grid, Fs, 400, 0, 23999), FloatingPointError);
    EXPECT_EQ(grid.FreqGrid, before.FreqGrid);
}

TEST_F(Response, BypassIsExactlyFlat) {
    // Prefilling with 7 shows that every grid point is written and index 401 is not.
    mag.fill(7.0f);
    ph.fill(7.0f);
    // Default sections are bypass (1, 0, 0, 0, 0), each contributing exactly 0 dB and 0 rad.
    TSOS a, b;
    Run({&a, &b});
    for (int i = 0; i <= 400; ++i) {
        EXPECT_EQ(mag[i], 0.0f) << i;
        EXPECT_EQ(ph[i], 0.0f) << i;
    }
    EXPECT_EQ(mag[401], 7.0f);  // beyond the grid nothing is touched
    mag.fill(7.0f);
    ph.fill(7.0f);
    // An empty cascade also writes zeros over the grid.
    Run(std::vector<const TSOS*>{});
    for (int i = 0; i <= 400; ++i) EXPECT_EQ(mag[i] + ph[i], 0.0f) << i;
}

TEST_F(Response, CascadeAgainstDirectEvaluation) {
    // dB and radians of three sections summed, computed once at 200-bit precision; the phase
    // sum at 118 Hz lies beyond pi (no unwrapping).
    TSOS peak, shelf, hp;
    peak.Gain = 6, peak.Freq = 1000, peak.Q = 0.707;
    peak.DesignPeaking(Fs);
    shelf.Gain = -6, shelf.Freq = 300;
    shelf.DesignLowShelf12(Fs);
    hp.Gain = 6, hp.Freq = 1000, hp.Q = 2;
    hp.DesignHighPassQ(Fs);
    Run({&peak, &shelf, &hp});
    // Index 100 is 118 Hz, far below the 1 kHz high-pass, hence about -42.8 dB; index 300 is 4078
    // Hz.
    EXPECT_NEAR(mag[100], -42.7875743359, 2e-5);
    EXPECT_NEAR(ph[100], 3.37570577187, 2e-6);
    EXPECT_NEAR(mag[300], 1.16855523634, 2e-6);
    EXPECT_NEAR(ph[300], -0.0520614254133, 2e-7);

    // The scratch holds the last section's own complex response.
    auto cascadeScratch = grid.SectionResponse;
    TResponseCurve m1, p1;
    const TSOS* last[] = {&hp};
    // Evaluating the high-pass alone rebuilds the same scratch bit for bit.
    CascadeResponse(grid, last, 1, m1, p1);
    EXPECT_EQ(cascadeScratch, grid.SectionResponse);

    // dB add up section by section.
    TResponseCurve m2, p2, m3, p3;
    const TSOS* first[] = {&peak};
    const TSOS* second[] = {&shelf};
    CascadeResponse(grid, first, 1, m2, p2);
    CascadeResponse(grid, second, 1, m3, p3);
    // m1 is the high-pass, m2 the peak and m3 the shelf; their sum matches the cascade to 1e-4 dB
    // at every point.
    for (int i = 0; i <= 400; ++i) EXPECT_NEAR(mag[i], m1[i] + m2[i] + m3[i], 1e-4) << i;
}

TEST_F(Response, SameCurvesAsTheComplexRoutines) {
    // The loop is written out in doubles; the curves must match an evaluation through the
    // CompMath routines (extended intermediates) to the last bits of a float.
    std::vector<TSOS> s(9);
    s[0].Gain = 9, s[0].Freq = 63, s[0].Q = 5;
    s[0].DesignPeaking(Fs);
    s[1].Gain = -7, s[1].Freq = 8000, s[1].Q = 0.4;
    s[1].DesignPeakingConstQ(Fs);
    s[2].Gain = 4, s[2].Freq = 150;
    s[2].DesignLowShelf6(Fs);
    s[3].Freq = 20000, s[3].Q = 1.2;
    s[3].DesignLowPassQ(Fs);
    s[4].Freq = 30;
    s[4].DesignHighPass1(Fs);
    s[5].Freq = 2500, s[5].Q = 6;
    s[5].DesignStopBand(Fs);
    s[6].Freq = 700, s[6].Q = 0.9, s[6].Gain = 2;
    s[6].DesignBandPass(Fs);
    s[7].Freq = 3000, s[7].Q = 2;
    s[7].DesignAllPass2(Fs);
    s[8].Gain = -15, s[8].Freq = 5000, s[8].Q = 1.5;
    s[8].DesignHighShelfQ(Fs);
    std::vector<const TSOS*> v;
    for (const auto& x : s) v.push_back(&x);
    Run(v);
    TResponseCurve refMag{}, refPh{};
    for (const TSOS* x : v) {
        // A1 and A2 are negated because the stored values fit a denominator 1 - A1 z^-1 - A2 z^-2,
        // and GetCoef returns them as stored.
        const TComplex b0 = CompMake(x->GetCoef(0), 0), b1 = CompMake(x->GetCoef(1), 0),
                       b2 = CompMake(x->GetCoef(2), 0), a1 = CompMake(-x->GetCoef(3), 0),
                       a2 = CompMake(-x->GetCoef(4), 0);
        for (int i = 0; i <= 400; ++i) {
            const TComplex z = grid.ZInvGrid[i];
            // Numerator and denominator are evaluated in Horner form in powers of the grid's z^-1.
            TComplex n = CompAdd(b0, CompMul(z, CompAdd(b1, CompMul(z, b2))));
            TComplex d = CompAdd(CompMake(1, 0), CompMul(z, CompAdd(a1, CompMul(z, a2))));
            TComplex h = CompDiv(n, d);
            refMag[i] = float(refMag[i] + 20 * CompLog10(CompAbs(h)));
            // Sums below 1e-8 dB are cleared in the same way the cascade's curves are, so
            // cancelling sections compare equal.
            if (std::fabs(refMag[i]) < 1e-8) refMag[i] = 0;
            refPh[i] = float(refPh[i] + CompPhase(h.Re, h.Im));
        }
    }
    for (int i = 0; i <= 400; ++i) {
        // The tolerance is 5e-7 relative, with a floor of 1, so values near zero are held to 5e-7
        // absolute.
        EXPECT_NEAR(mag[i], refMag[i], 5e-7 * std::max(1.0f, std::fabs(refMag[i]))) << i;
        EXPECT_NEAR(ph[i], refPh[i], 5e-7 * std::max(1.0f, std::fabs(refPh[i]))) << i;
    }
}

TEST_F(Response, AllPassIsFlat) {
    for (double f : {50.0, 1000.0, 15000.0}) {
        for (double q : {0.3, 0.7071, 4.0}) {
            TSOS ap1, ap2;
            ap1.Freq = ap2.Freq = f;
            ap2.Q = q;
            ap1.DesignAllPass1(Fs);
            ap2.DesignAllPass2(Fs);
            // One first-order and one second-order all-pass run in series for each frequency and
            // Q.
            Run({&ap1, &ap2});
            // Within 1e-9 dB; in fact exactly 0, as values under 1e-8 dB are cleared.
            for (int i = 0; i <= 400; ++i) ASSERT_EQ(mag[i], 0.0f) << f << " " << q << " " << i;
        }
    }
    // The clearing matters: the raw decibels of an all-pass are not all exactly 0.
    TSOS ap;
    ap.Freq = 1000, ap.Q = 0.7;
    ap.DesignAllPass2(Fs);
    const TSOS* one[] = {&ap};
    CascadeResponse(grid, one, 1, mag, ph);
    int nonzero = 0;
    for (int i = 0; i <= 400; ++i)
        nonzero += 20 * CompLog10(CompAbs(grid.SectionResponse[i])) != 0.0;
    EXPECT_GT(nonzero, 0);
}

TEST_F(Response, PeakingReachesItsGainAtItsFrequency) {
    for (int32_t f : {118, 693, 4078}) {
        // The centre frequency is one the grid carries exactly, so its point is found by exact
        // match.
        const int i = IndexOf(f);
        for (double gain : {-12.0, -3.0, 3.0, 12.0}) {
            for (double q : {0.5, 2.0, 8.0}) {
                TSOS adaptive, constant;
                adaptive.Freq = constant.Freq = f;
                adaptive.Gain = constant.Gain = gain;
                adaptive.Q = constant.Q = q;
                adaptive.DesignPeaking(Fs);
                constant.DesignPeakingConstQ(Fs);
                Run({&adaptive});
                // Both peaking variants reach the set gain at the centre within 1e-4 dB for every
                // gain and Q tried.
                EXPECT_NEAR(mag[i], gain, 1e-4) << f << " " << gain << " " << q;
                Run({&constant});
                EXPECT_NEAR(mag[i], gain, 1e-4) << f << " " << gain << " " << q;
            }
        }
    }
}

TEST_F(Response, ButterworthSideIsMinus3dBAtFc) {
    for (int32_t f : {118, 693, 4078}) {
        const int i = IndexOf(f);
        for (auto type : {xtButterworthLP, xtButterworthHP}) {
            for (int order = 1; order <= 8; ++order) {
                TXOVERPB side;
                side.XoverType = type;
                side.Order = order;
                side.Fc = f;
                side.Design(Fs);
                RunSide(side);
                // Every order from 1 to 8, low-pass or high-pass, must be -3.01 dB at Fc.
                EXPECT_NEAR(mag[i], Minus3dB, 2e-4) << f << " type " << int(type) << " order " << order;
            }
        }
    }
}

TEST_F(Response, LinkwitzRileySideIsMinus6dBAtFcAndSumsFlat) {
    for (int32_t f : {118, 693, 4078}) {
        const int i = IndexOf(f);
        for (int order = 2; order <= 8; ++order) {
            TXOVERPB lp, hp;
            lp.XoverType = xtLinkwitzRileyLP;
            hp.XoverType = xtLinkwitzRileyHP;
            lp.Order = hp.Order = order;
            lp.Fc = hp.Fc = f;
            lp.Design(Fs);
            hp.Design(Fs);
            RunSide(lp);
            // These copies keep the low-pass curves before RunSide overwrites mag and ph with the
            // high-pass.
            TResponseCurve lpMag = mag, lpPh = ph;
            EXPECT_NEAR(mag[i], Minus6dB, 2e-4) << f << " order " << order;
            RunSide(hp);
            EXPECT_NEAR(mag[i], Minus6dB, 2e-4) << f << " order " << order;
            // Only orders 4 and 8 are checked for a flat sum.
            if (lp.Order == 4 || lp.Order == 8) {
                for (int j = 0; j <= 400; ++j) {
                    // Each side is rebuilt as a complex value from its dB and phase, and the two
                    // are added. The sum's magnitude must be 0 dB within 1e-3 at every grid point.
                    std::complex<double> sum = std::polar(std::pow(10.0, lpMag[j] / 20.0), double(lpPh[j])) +
                                               std::polar(std::pow(10.0, mag[j] / 20.0), double(ph[j]));
                    ASSERT_NEAR(20 * std::log10(std::abs(sum)), 0.0, 1e-3) << f << " " << order << " " << j;
                }
            }
        }
    }
}

TEST_F(Response, CurvesFollowChangedSectionsAndGrid) {
    // A cascade met before, then with one section redesigned, then on another grid: each time the
    // curves are those of a grid that never evaluated anything.
    TSOS peak, hp;
    peak.Gain = 6, peak.Freq = 1000, peak.Q = 0.707;
    peak.DesignPeaking(Fs);
    hp.Freq = 200, hp.Q = 0.707;
    hp.DesignHighPassQ(Fs);
    auto expectFresh = [&](int32_t rate, const char* step) {
        TFreqGrid fresh;
        BuildFrequencyGrid(fresh, rate, fresh.GridPoints, fresh.GridMinFreq, fresh.GridMaxFreq);
        // The current curves are the starting values, so the comparison covers the whole arrays.
        TResponseCurve m = mag, p = ph;
        const TSOS* both[] = {&peak, &hp};
        CascadeResponse(fresh, both, 2, m, p);
        EXPECT_EQ(m, mag) << step;
        EXPECT_EQ(p, ph) << step;
        // The scratch must match too, so it reflects only the latest evaluation.
        EXPECT_EQ(fresh.SectionResponse, grid.SectionResponse) << step;
    };
    Run({&peak, &hp});
    Run({&peak, &hp});
    expectFresh(Fs, "again");
    hp.Freq = 400;
    hp.DesignHighPassQ(Fs);
    Run({&peak, &hp});
    expectFresh(Fs, "redesigned");
    // After the grid is rebuilt at 44.1 kHz, results must equal those of a new 44.1 kHz grid.
    BuildFrequencyGrid(grid, 44100, grid.GridPoints, grid.GridMinFreq, grid.GridMaxFreq);
    Run({&peak, &hp});
    expectFresh(44100, "other grid");
}

TEST_F(Response, FaultOfASectionMetBeforeComesAgain) {
    // An overflowing section raises the same fault each time, also after a cascade that used it
    // failed, and the same as on a grid that never met it.
    TSOS peak, huge;
    peak.Gain = 6, peak.Freq = 1000, peak.Q = 0.707;
    peak.DesignPeaking(Fs);
    // Coefficients near the largest double overflow during evaluation, while A1 and A2 keep their
    // default of 0.
    huge.B0 = 1e308L, huge.B1 = 1e308L, huge.B2 = 1e308L;
    const TSOS* both[] = {&peak, &huge};
    auto kindOf = [&](TFreqGrid& g) {
        try {
            CascadeResponse(g, both, 2, mag, ph);
        } catch (const FloatingPointError& e) {
            // The lambda returns the kind of fault, or -1 if none was raised.
            return int(e.kind());
        }
        return -1;
    };
    // A copy taken before any cascade gives the reference fault kind.
    TFreqGrid fresh = grid;
    const int expected = kindOf(fresh);
    EXPECT_NE(expected, -1);
    // A successful cascade sets the curves that the two failing rounds must leave unchanged.
    Run({&peak});
    const auto m = mag, p = ph;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(kindOf(grid), expected) << round;
        EXPECT_EQ(mag, m) << round;
        EXPECT_EQ(ph, p) << round;
    }
}

TEST_F(Response, FaultLeavesTheCurvesUntouched) {
    TSOS silent;
    silent.B0 = 0;  // numerator 0 everywhere: log of 0
    mag.fill(5.0f);
    ph.fill(5.0f);
    // Both the curves and the scratch must survive the fault unchanged.
    auto scratch = grid.SectionResponse;
    EXPECT_THROW(Run({&silent}), FloatingPointError);
    // Every entry, including those past the grid, still holds 5 + 5.
    for (int i = 0; i < GridSize; ++i) ASSERT_EQ(mag[i] + ph[i], 10.0f);
    EXPECT_EQ(scratch, grid.SectionResponse);
    const TSOS* one[] = {&silent};
    // A count larger than the number of sections given raises out_of_range.
    EXPECT_THROW(CascadeResponse(grid, one, 2, mag, ph), std::out_of_range);
}

}  // namespace
