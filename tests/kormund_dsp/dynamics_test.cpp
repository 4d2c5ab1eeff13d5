/*
 * Tests TDYNAMIC, which turns threshold, ratio, knee, makeup gain and mode into curves of input
 * level (InLin, InDb), output level (OutDb, OutLin) and gain (Gain). TableGain reads 33 of those
 * gains back at the fixed levels of DynGridDb, which run from -96 to 0 dB in 3 dB steps. Each test
 * sets public fields, calls ComputeCurve or BuildInputGrid, and then reads the arrays. A new
 * object already holds a computed curve, since the first test reads its table without calling
 * anything. Later tests check that each call depends on the fields alone and that rejected
 * settings write nothing.
 */
#include "kormund/dsp/Dynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kormund/dsp/CompMath.h"

using namespace kormund;

namespace {

// Entries below the first one covered by top must be exactly unity, and the rest follow top in
// order. With nine values, first is 24, so entries 0 to 23 are checked against 1.0 and entries 24
// to 32 against top[0] to top[8].
void ExpectTable(const TDYNAMIC& d, const std::vector<double>& top, double tol = 5e-5) {
    const int first = 33 - int(top.size());
    for (int j = 0; j < first; ++j) EXPECT_EQ(d.TableGain(j), 1.0f) << "entry " << j;
    for (int j = first; j < 33; ++j)
        EXPECT_NEAR(d.TableGain(j), top[j - first], tol) << "entry " << j << " (" << DynGridDb[j] << " dB)";
}

TEST(TDYNAMIC, CreateDefaultsAndTable) {
    TDYNAMIC d;
    EXPECT_EQ(d.Threshold, -23.0f);
    EXPECT_EQ(d.Ratio, 1.0f);
    EXPECT_EQ(d.Knee, 4.0f);
    EXPECT_EQ(d.Mode, dmLimit);
    EXPECT_EQ(d.PointCount, 93);
    EXPECT_EQ(d.Settle, 0.9f);
    EXPECT_EQ(d.GateTop, -83.0f);
    EXPECT_EQ(d.GateRamp, -98.0f);
    EXPECT_EQ(d.XdBmax, 10.0f);
    EXPECT_EQ(d.HalfRate, 1);
    EXPECT_EQ(d.FullVoltage, 1);
    EXPECT_EQ(d.AuxInt, 1);
    for (long double g : d.DspGains) EXPECT_EQ(g, 0.0L);
    // -96..-27 dB unity, then the limiter at -23 dB.
    ExpectTable(d, {0.9373, 0.7718, 0.5623, 0.3981, 0.2818, 0.1995, 0.1413, 0.1, 0.0708});
    EXPECT_EQ(DynGridDb[0], -96.0f);
    EXPECT_EQ(DynGridDb[32], 0.0f);
    // At both ends, table entry j is Gain[60 + j], so the table is the stretch of the curve from
    // index 60 to 92.
    EXPECT_EQ(d.TableGain(0), d.Gain[60]);
    EXPECT_EQ(d.TableGain(32), d.Gain[92]);
}

TEST(TDYNAMIC, ThresholdMinus6Ratio2InBothModes) {
    struct Case {
        TDynamicsMode mode;
        std::vector<double> top;  // -9, -6, -3, 0 dB
        // This is the output in dB for a 0 dB input. In threshold mode it is -6 + (0 + 6)/2 = -3;
        // in limit mode it is the threshold itself, -6.
        double outAt0;
    } cases[] = {
        {dmThreshold, {0.9964, 0.9441, 0.8384, 0.7079}, -3.0},
        {dmLimit, {0.9928, 0.8913, 0.7029, 0.5012}, -6.0},
    };
    for (const auto& c : cases) {
        TDYNAMIC d;
        d.Threshold = -6;
        d.Ratio = 2;
        d.Knee = 4;
        // Makeup is zero, so the expected gains come from the curve alone.
        d.MakeupGain = 0;
        d.Mode = c.mode;
        d.ComputeCurve();
        ExpectTable(d, c.top);
        // OutDb[92] is the 0 dB point, because DynGridDb[32] is placed at 60 + 32.
        EXPECT_NEAR(d.OutDb[92], c.outAt0, 1e-5);
    }
}

TEST(TDYNAMIC, ThresholdZeroBecomesMinusOneThousandth) {
    TDYNAMIC d;
    d.Threshold = 0;
    // ComputeCurve rewrites a zero threshold to -0.001, and a second call keeps that value.
    d.ComputeCurve();
    EXPECT_EQ(d.Threshold, -0.001f);
    d.ComputeCurve();
    EXPECT_EQ(d.Threshold, -0.001f);
    // The lowest curve point sits one knee width (the default 4 dB) below the rewritten threshold,
    // so the adjustment reaches the input grid.
    EXPECT_NEAR(d.InDb[1], -0.001 - 4, 1e-5);
}

TEST(TDYNAMIC, NarrowKneeUsesTwoTenthsOfADecibel) {
    // In limit mode the curve passes T - W/4 at the threshold.
    struct Case {
        float knee;
        double halfWidth;
    } cases[] = {{0.3f, 0.2}, {0.5f, 0.2}, {0.6f, 0.6f}, {4.0f, 4.0}};
    // Knees of 0.3 and 0.5 dB both act as 0.2 dB, while 0.6 and 4 keep their own width. For W = 4,
    // the -6 dB entry expects -6 - 4/4 = -7 dB.
    for (const auto& c : cases) {
        TDYNAMIC d;
        d.Threshold = -6;
        d.Knee = c.knee;
        d.ComputeCurve();
        EXPECT_NEAR(d.OutDb[90], -6 - c.halfWidth / 4, 1e-4) << c.knee;  // -6 dB entry
        // In limit mode a 0 dB input lands on the threshold whatever the knee.
        EXPECT_NEAR(d.OutDb[92], -6, 1e-5) << c.knee;
    }
}

TEST(TDYNAMIC, BypassGivesUnityWhateverTheFields) {
    struct Case {
        float threshold, ratio, knee, makeup;
        TDynamicsMode mode;
    } cases[] = {{-23, 1, 4, 0, dmLimit}, {-40, 8, 0.2f, 12, dmThreshold}, {0, 2, 10, -6, dmThreshold}};
    for (const auto& c : cases) {
        TDYNAMIC d;
        d.Threshold = c.threshold, d.Ratio = c.ratio, d.Knee = c.knee, d.MakeupGain = c.makeup;
        d.Mode = c.mode;
        // With Bypass set, all 33 entries are exactly 1, even for a zero threshold, a steep ratio
        // or a nonzero makeup.
        d.Bypass = 1;
        d.ComputeCurve();
        for (int j = 0; j < 33; ++j) EXPECT_EQ(d.TableGain(j), 1.0f);
    }
}

TEST(TDYNAMIC, MakeupDoesNotSurviveBelowTheKnee) {
    TDYNAMIC d;
    d.Threshold = -20;
    d.Ratio = 4;
    d.Knee = 4;
    d.MakeupGain = 6;
    d.Mode = dmThreshold;
    d.ComputeCurve();
    // Below T - W = -24 dB the gain rises with level: unity, not 10^(6/20).
    for (int j = 0; j <= 23; ++j) EXPECT_EQ(d.TableGain(j), 1.0f) << j;
    // Entry 24 is -24 dB, which is T - W. There the gain is the makeup alone, 10^(6/20), about
    // 1.995.
    EXPECT_NEAR(d.TableGain(24), std::pow(10.0, 6 / 20.0), 1e-4);  // the knee's start
    for (int j = 27; j <= 32; ++j) {  // above T + W: makeup + T + (x - T)/4
        const double x = DynGridDb[j];
        // At x = 0 this is 6 - 20 + 5 - 0 = -9 dB, a gain near 0.355.
        EXPECT_NEAR(d.TableGain(j), std::pow(10.0, (6 - 20 + (x + 20) / 4 - x) / 20), 1e-5) << j;
    }
}

TEST(TDYNAMIC, BuildInputGrid) {
    TDYNAMIC d;
    // Sentinels at index 93 must survive, so the call writes only below the point count.
    d.InLin[93] = 42.0f;
    d.InDb[93] = 43.0f;
    d.BuildInputGrid(93, 0.1, 1.0);
    for (int i = 1; i <= 59; ++i) {
        // Linear points step by 0.9/60 from 0.1, so point 2 is 0.115. The sum is formed in long
        // double and rounded to float, which fixes the exact bits expected.
        EXPECT_EQ(d.InLin[i], float(0.1L + (i - 1) * (0.9 / 60))) << i;
        EXPECT_NEAR(d.InDb[i], 20 * std::log10(double(d.InLin[i])), 1e-5) << i;
    }
    for (int j = 0; j <= 32; ++j) {
        // Points 60 to 92 take the fixed table levels, and their linear values are 10^(dB/20) of
        // those levels.
        EXPECT_EQ(d.InDb[60 + j], DynGridDb[j]);
        EXPECT_NEAR(d.InLin[60 + j], std::pow(10.0, DynGridDb[j] / 20.0), 1e-7 * d.InLin[60 + j]);
    }
    EXPECT_EQ(d.InLin[93], 42.0f);
    EXPECT_EQ(d.InDb[93], 43.0f);
}

TEST(TDYNAMIC, ComputingAgainFollowsEveryChange) {
    // After each change the curves are those of a fresh processor with the same fields.
    auto expectFresh = [](const TDYNAMIC& d, const char* step) {
        // The reference is a fresh object given the same fields and computed once, so any state
        // kept between calls would show as a difference.
        TDYNAMIC fresh;
        fresh.Threshold = d.Threshold, fresh.Ratio = d.Ratio, fresh.MakeupGain = d.MakeupGain;
        fresh.Knee = d.Knee, fresh.Mode = d.Mode, fresh.Bypass = d.Bypass, fresh.PointCount = d.PointCount;
        fresh.ComputeCurve();
        EXPECT_EQ(d.InLin, fresh.InLin) << step;
        EXPECT_EQ(d.InDb, fresh.InDb) << step;
        EXPECT_EQ(d.OutDb, fresh.OutDb) << step;
        EXPECT_EQ(d.OutLin, fresh.OutLin) << step;
        EXPECT_EQ(d.Gain, fresh.Gain) << step;
    };
    TDYNAMIC d;
    d.Mode = dmThreshold, d.Ratio = 2, d.Threshold = -10;
    d.ComputeCurve();
    d.ComputeCurve();
    expectFresh(d, "again");
    // Overwritten Gain and OutDb entries must be replaced by the next call, so ComputeCurve cannot
    // rely on its earlier output.
    d.Gain[5] = 9;
    d.OutDb[80] = 9;
    d.ComputeCurve();
    expectFresh(d, "curves written over");
    // An explicit BuildInputGrid between calls must leave no trace after the next ComputeCurve.
    d.BuildInputGrid(93, 0.1, 1.0);
    d.ComputeCurve();
    expectFresh(d, "input grid rebuilt");
    // The changes accumulate: each step keeps the ones before it, ending with bypass on and 120
    // points.
    const std::pair<const char*, void (*)(TDYNAMIC&)> changes[] = {
        {"threshold", [](TDYNAMIC& x) { x.Threshold = -20; }},
        {"ratio", [](TDYNAMIC& x) { x.Ratio = 4; }},
        {"makeup", [](TDYNAMIC& x) { x.MakeupGain = 3; }},
        {"knee", [](TDYNAMIC& x) { x.Knee = 0.25f; }},
        {"mode", [](TDYNAMIC& x) { x.Mode = dmLimit; }},
        {"bypass", [](TDYNAMIC& x) { x.Bypass = 1; }},
        {"points", [](TDYNAMIC& x) { x.PointCount = 120; }},
    };
    for (const auto& [name, change] : changes) {
        change(d);
        d.ComputeCurve();
        expectFresh(d, name);
    }
}

TEST(TDYNAMIC, BadSettingsChangeNothing) {
    TDYNAMIC d;
    const auto gain = d.Gain;
    // Point counts of 33 and 258 are both rejected with invalid_argument, as is a 20-point input
    // grid.
    d.PointCount = 33;
    EXPECT_THROW(d.ComputeCurve(), std::invalid_argument);
    d.PointCount = 258;
    EXPECT_THROW(d.ComputeCurve(), std::invalid_argument);
    EXPECT_THROW(d.BuildInputGrid(20, 0.1, 1.0), std::invalid_argument);
    d.PointCount = 93;
    d.Threshold = 0;
    d.Mode = dmThreshold;
    d.Ratio = 0;  // slope 1/0
    EXPECT_THROW(d.ComputeCurve(), FloatingPointError);
    // The failing call leaves the zero threshold unrewritten and Gain equal to the constructor's
    // table, so a failed computation commits nothing.
    EXPECT_EQ(d.Threshold, 0.0f);
    EXPECT_EQ(d.Gain, gain);
}

}  // namespace
