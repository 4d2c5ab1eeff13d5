// Values a setup file or a memory image can bring, run through the editor refresh that follows a
// load: each either works or raises one of the model's reported errors; none crashes or hangs.
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "EditFixture.h"
#include "kormund/dsp/CompMath.h"

using namespace kormund;
using kedit::EditTest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What loading does after the fields are in: the selections of every editor, step by step.
std::vector<std::function<void(const EditorContext&)>> LoadSteps() {
    return {
        [](const EditorContext& c) { DelayTrackChange(c, c.M.DelayFinoForm.Del1track); },
        [](const EditorContext& c) { DelayTrackChange(c, c.M.DelayFinoForm.Del2track); },
        [](const EditorContext& c) { GainsModelToControls(c); },
        [](const EditorContext& c) { GainTrackChange(c, c.M.GainsForm.Output1Track); },
        [](const EditorContext& c) { GainTrackChange(c, c.M.GainsForm.Output2Track); },
        [](const EditorContext& c) { XoverSelectOutput(c, c.M.XOVERForm.ModXover1); },
        [](const EditorContext& c) { XoverSelectOutput(c, c.M.XOVERForm.ModXover2); },
        [](const EditorContext& c) { DynamicSelectOutput(c, c.M.Dynamicform.Output2B); },
        [](const EditorContext& c) { DynamicSelectOutput(c, c.M.Dynamicform.Output1B); },
        [](const EditorContext& c) { DynPeakSelectOutput(c, c.M.DynPeakform.Output1B); },
        [](const EditorContext& c) { PEQSelectOutput(c, c.M.PEQForm.ModPEQ2); },
        [](const EditorContext& c) { for (int b = 8; b >= 1; --b) SetSpinFiltro(c, b); },
        [](const EditorContext& c) { PEQSelectOutput(c, c.M.PEQForm.ModPEQ1); },
        [](const EditorContext& c) { for (int b = 8; b >= 1; --b) SetSpinFiltro(c, b); },
    };
}

// Every coefficient and gain that the model would send to the board is a number.
bool ModelIsFinite(const EditorModel& m) {
    auto finite = [](const TSOS& s) {
        return std::isfinite(s.B0) && std::isfinite(s.B1) && std::isfinite(s.B2) && std::isfinite(s.A1) &&
               std::isfinite(s.A2);
    };
    for (int o = 1; o <= 2; ++o)
        for (int b = 1; b <= 8; ++b)
            if (!finite(m.PeqBands[o][b])) return false;
    for (int n = 1; n <= 2; ++n)
        for (const TXOVERPB* side : {&m.XoverOutputs[n].LowEdge, &m.XoverOutputs[n].HighEdge})
            for (int k = 1; k <= 8; ++k)
                if (!finite(side->Sections[k])) return false;
    for (int n = 1; n <= 2; ++n)
        for (const TDYNAMIC* d : {&m.RmsDynamics[n], &m.PeakDynamics[n]})
            for (long double g : d->DspGains)
                if (!std::isfinite(g)) return false;
    return true;
}

// Runs each step; a reported error of the model is fine, anything else fails the test. Returns the
// number of reported errors; without one, the model must have come out as numbers.
int ExpectHandled(const EditorContext& c, const std::string& what) {
    int errors = 0;
    for (auto& step : LoadSteps()) {
        try {
            step(c);
        } catch (const FloatingPointError&) {
            ++errors;
        } catch (const std::invalid_argument&) {
            ++errors;
        } catch (const std::out_of_range&) {
            ++errors;
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": " << e.what();
        }
    }
    if (errors == 0) {
        EXPECT_TRUE(ModelIsFinite(c.M)) << what << ": a value that is no number, not reported";
    }
    return errors;
}

TEST_F(EditTest, HostileBandValues) {
    host.RealTimeOn();
    for (double v : {0.0, -1.0, kNaN, kInf, -kInf, 1e300, 24000.0, 1e-300})
        for (uint8_t type : {0, 1, 6, 11, 12, 14, 17, 19, 20, 255}) {
            TSOS& b = model.PeqBands[1][3];
            b.FilterType = TFilterType(type);
            b.Freq = v;
            b.Q = v;
            b.Gain = v;
            const int errors = ExpectHandled(c, "band " + std::to_string(type) + " " + std::to_string(v));
            // A design that reads no number, or divides by zero at 0 Hz, reports it.
            const bool designs = type == 1 || type == 6 || type == 11 || type == 17;
            if (designs && (std::isnan(v) || std::isinf(v) || v == 0.0)) {
                EXPECT_GT(errors, 0) << "band " << int(type) << " at " << v;
            }
            // A type that no design produces leaves the coefficients, and nothing goes wrong.
            if (type == 14 || type == 20 || type == 255) {
                EXPECT_EQ(errors, 0) << int(type);
            }
            b = TSOS();
        }
}

TEST_F(EditTest, HostileCrossoverValues) {
    host.RealTimeOn();
    for (double fc : {0.0, -5.0, kNaN, kInf, 1e12, 30000.0})
        for (int order : {-3, 0, 1, 7, 9, 1000000})
            for (uint8_t type : {0, 2, 5, 6, 7, 8, 9, 200}) {
                for (int n = 1; n <= 2; ++n) {
                    TXOVER& x = model.XoverOutputs[n];
                    x.LowEdge.Fc = fc;
                    x.HighEdge.Fc = fc;
                    x.LowEdge.Order = order;
                    x.HighEdge.Order = order;
                    x.LowEdge.XoverType = TXoverType(type);
                    x.HighEdge.XoverType = TXoverType(type);
                }
                const int errors = ExpectHandled(c, "xover");
                // A frequency that is no number reads as the spin's minimum and designs; 0 Hz is a
                // real corner of 0 that the designing types cannot take.
                const bool designs = type == 2 || type == 5 || type == 7;
                if (designs && fc == 0.0) {
                    EXPECT_GT(errors, 0) << int(type) << " " << order;
                }
                if (std::isnan(fc) || type == 0 || type > 8) {
                    EXPECT_EQ(errors, 0) << int(type) << " " << fc;
                }
                EXPECT_EQ(model.XoverControlsLive, 1);
                EXPECT_EQ(model.BesselClampDepth, 0);
                EXPECT_LE(model.XoverDisplayCount, 8);
            }
}

TEST_F(EditTest, HostileDynamicsDelayAndGainValues) {
    host.RealTimeOn();
    const float f[] = {0.0f, -1e30f, 1e30f, float(kNaN), float(kInf), -83.0f, 40.0f};
    for (float v : f) {
        for (int n = 1; n <= 3; ++n)
            for (TDYNAMIC* d : {&model.RmsDynamics[n], &model.PeakDynamics[n]}) {
                d->Threshold = v;
                d->Ratio = v;
                d->Knee = v;
                d->MakeupGain = v;
                d->GateTop = v;
                d->GateRamp = v;
                d->LoadOhms = v;
                d->BoxPower = v;
                d->AmpGain = v;
                d->RmsAverageCoef = v;
                d->HoldSamples = INT32_MIN;
                d->DecayCount = INT32_MAX;
                d->Mode = TDynamicsMode(7);
            }
        model.DelaySamples[1] = INT32_MIN;
        model.RelativeDistanceSamples[1] = INT32_MAX;
        model.OutputGain[1] = double(v);
        model.OutputGain[2] = kNaN;
        const int errors = ExpectHandled(c, "dynamics " + std::to_string(v));
        // Values that overflow the gain curve are reported; the class default and plain values work.
        if (std::isnan(v) || v > 1e29f) {
            EXPECT_GT(errors, 0) << v;
        }
        if (v == -83.0f || v == 40.0f || v == 0.0f) {
            EXPECT_EQ(errors, 0) << v;
        }
        EXPECT_EQ(model.RmsRefreshEnabled, 1);
        EXPECT_EQ(model.PeakRefreshEnabled, 1);
    }
}

}  // namespace
