/*
 * Provides file helpers, a reader for a four-byte word from the coefficient area of an image, and
 * a seed-driven setup for the library tests. SeedSetup writes values derived from one integer into
 * the editor model and the program's main state, passing them through the editors' change
 * handlers. ExpectDecoded then checks what the decoder returns after an image of that setup has
 * been built and read back. LibTest initialises the editors before each test, so Apply and the
 * builder find a ready model. Its SaveSeed applies a seed and saves it as a setup file in a
 * temporary folder.
 */
#pragma once
// Shared pieces of the library-builder tests: a program state whose editors are initialised, a
// temporary folder, and a setup that differs per seed.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "kormund/DATAfr_Builder.h"
#include "kormund/MainEditing.h"
#include "kormund/OpenSave.h"
#include "kormund/ParamDecoder.h"
#include "kormund/Program.h"
#include "kormund/ProgramEditors.h"
#include "ui/Dialogs.h"

namespace klib {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector.
inline Bytes ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// An existing file is truncated before writing.
inline void WriteAll(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Four bytes of the coefficient word at word index i of an image.
inline Bytes Word(const std::array<uint8_t, kormund::ImageBufferSize>& img, size_t i) {
    // Word i starts 4·i bytes into the coefficient area; for example, word 2 covers offsets +8 to
    // +11. There is no bounds check.
    const size_t at = kormund::CoefficientAreaOffset + 4 * i;
    return Bytes(img.begin() + std::ptrdiff_t(at), img.begin() + std::ptrdiff_t(at + 4));
}

// Turns a fixed four-byte word into Bytes, so it compares directly with what Word returns.
inline Bytes Vec(const std::array<uint8_t, 4>& a) { return Bytes(a.begin(), a.end()); }

// Settings that each seed makes distinct, all on the steps of the image's parameter codes.
struct SeedSetup {
    int seed;
    std::string Name() const { return "Preset " + std::to_string(seed); }
    // Gives 17 when (b + o + seed) is a multiple of 3, otherwise 1 for odd bands and 0 for even
    // ones. For example, seed 1, output 1, band 1 gives 3 % 3 = 0, so 17.
    uint8_t BandType(int o, int b) const { return uint8_t((b + o + seed) % 3 == 0 ? 17 : (b % 2 ? 1 : 0)); }
    // Every seed, output and band gives a different frequency. For example, seed 3, output 2, band
    // 4 gives 400 + 30 + 2 = 432.
    double BandFreq(int o, int b) const { return 100.0 * b + 10 * seed + o; }
    // Ranges from -5.5 dB for band 1 to -2.0 dB for band 8, plus 0 to 0.4 dB depending on the
    // seed.
    double BandGain(int o, int b) const { return -6.0 + 0.5 * b + 0.1 * ((seed + o) % 5); }
    double BandQ(int o, int b) const { return 0.7 + 0.1 * ((b + seed + o) % 9); }
    double HighFc(int n) const { return 2000.0 + 100 * seed + n; }
    double LowFc(int n) const { return 50.0 + seed + n; }
    int HighOrder(int n) const { return (seed + n) % 2 ? 4 : 2; }
    int Track(int n) const { return 40 + seed + 3 * n; }
    bool Mute(int n) const { return (seed + n) % 4 == 0; }
    bool Pol(int n) const { return (seed + n) % 3 == 0; }
    // Output 1's delay is seed + 5 and output 2's is seed + 10.
    int Delay(int n) const { return seed + 5 * n; }
    int InputDelay() const { return 10 * seed; }
    int Temperature() const { return 18 + seed; }
    int Route(int n) const { return (seed + n) % 2; }
    int Distance(int n) const { return seed * n; }
    float Threshold(int n) const { return float(-10 - seed - n); }
    float Ratio(int n) const { return float(1 + (seed + n) % 9); }
    float Knee(int n) const { return 0.5f * float((seed + n) % 6); }
    int HoldMs(int n) const { return 2 + (seed + n) % 5; }
    int DecayCode(int n) const { return 5 + seed + n; }
    int AverageCode(int n) const { return 60 + seed + n; }
    float BoxPower(int n) const { return float(300 + 10 * seed + n); }
    int Gate(int n) const { return (seed + n) % 8; }

    void Apply(kormund::Program& p) const {
        using namespace kormund;
        auto& m = Editors(p).Model;
        EditorContext c = Editors(p).Context();
        p.Main.SystemName = Name();
        p.Setup.SystemInfo = {"Project " + std::to_string(seed), "Eng " + std::to_string(seed),
                              "Comment\r\nline " + std::to_string(seed)};
        // Outputs and bands are indexed from 1: outputs 1 to 2, bands 1 to 8.
        for (int o = 1; o <= 2; ++o)
            for (int b = 1; b <= 8; ++b) {
                TSOS& s = m.PeqBands[o][b];
                s.FilterType = TFilterType(BandType(o, b));
                s.Freq = BandFreq(o, b);
                s.Gain = BandGain(o, b);
                s.Q = BandQ(o, b);
                // Recomputes the band's coefficients at 48000 Hz from its new type, frequency,
                // gain and Q.
                RedesignByType(s, 48000);
            }
        for (int n = 1; n <= 2; ++n) {
            TXOVER& x = m.XoverOutputs[n];
            x.HighEdge.XoverType = xtButterworthLP;
            x.HighEdge.Fc = HighFc(n);
            x.HighEdge.Order = HighOrder(n);
            x.LowEdge.XoverType = xtLinkwitzRileyHP;
            x.LowEdge.Fc = LowFc(n);
            x.LowEdge.Order = 4;
            m.LowEdgeOnly[n] = uint8_t((seed + n) % 2);
            m.HighEdgeOnly[n] = 0;
        }
        XoverSelectOutput(c, m.XOVERForm.ModXover1);
        XoverSelectOutput(c, m.XOVERForm.ModXover2);
        auto& g = m.GainsForm;
        for (int n = 1; n <= 2; ++n) {
            g.Track(n)->SetValue(Track(n));
            g.Mute(n)->On = Mute(n);
            g.Pol(n)->On = Pol(n);
            // The polarity value is set to match the button just set above it.
            m.OutputPolarity[n] = Pol(n) ? -1.0f : 1.0f;
            // The slider value goes through the same change handler a user's move would call.
            GainTrackChange(c, *g.Track(n));
        }
        auto& dl = m.DelayFinoForm;
        dl.TemperaturaSpin.SetValue(Temperature());
        // The delay slider runs backwards from 139: a delay of 5 samples is the value 134.
        dl.Del1track.SetValue(139 - Delay(1));
        DelayTrackChange(c, dl.Del1track);
        dl.Del2track.SetValue(139 - Delay(2));
        DelayTrackChange(c, dl.Del2track);
        m.InputDelaySamples = InputDelay();
        // The input delay is set both directly in the model and on its slider, which runs
        // backwards from 4159.
        dl.InDeltrack.SetValue(4159 - InputDelay());
        for (int n = 1; n <= 2; ++n) {
            m.RelativeDistanceSamples[n] = Distance(n);
            p.Main.RouteState[size_t(n)] = Route(n);
            // The two levels follow the route: route 0 gives A = 1 and B = 0, route 1 gives the
            // reverse.
            p.Main.RouteLevelA[size_t(n)] = Route(n) == 0 ? 1.0 : 0.0;
            p.Main.RouteLevelB[size_t(n)] = Route(n) == 1 ? 1.0 : 0.0;
            for (TDYNAMIC* d : {&m.RmsDynamics[n], &m.PeakDynamics[n]}) {
                d->Threshold = Threshold(n);
                d->Ratio = Ratio(n);
                d->Knee = Knee(n);
                d->Mode = (seed + n) % 2 ? dmThreshold : dmLimit;
                // For example, code 60 gives 1 − 10^−0.000125 ≈ 0.000288.
                d->RmsAverageCoef = 1.0L - std::pow(10.0L, -AverageCode(n) / 480000.0L);
                d->AuxSamples = 0;
                // Hold is 48 samples per millisecond, matching the 48000 Hz rate.
                d->HoldSamples = 48 * HoldMs(n);
                // For example, code 6 gives 6 / 0.137 ≈ 43.8, rounded to 44.
                d->DecayCount = int32_t(std::nearbyint(DecayCode(n) / 0.137));
                d->BoxPower = BoxPower(n);
            }
            m.RmsDynamics[n].GateTop = float(Gate(n));
            m.RmsDynamics[n].GateRamp = 2.0f;
        }
        DynamicSelectOutput(c, m.Dynamicform.Output2B);
        DynamicSelectOutput(c, m.Dynamicform.Output1B);
        DynPeakSelectOutput(c, m.DynPeakform.Output1B);
        DynPeakSelectOutput(c, m.DynPeakform.Output2B);
    }

    // What the decoder gives back of an image built from this setup; a setup file on the way has
    // already lowered the route state by one.
    void ExpectDecoded(kormund::Program& p, bool viaSetupFile = false) const {
        using namespace kormund;
        auto& m = Editors(p).Model;
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The decoded name comes back padded with spaces to 40 characters.
        EXPECT_EQ(p.Main.SystemName, Name() + std::string(40 - Name().size(), ' '));
        for (int o = 1; o <= 2; ++o)
            for (int b = 1; b <= 8; ++b) {
                const TSOS& s = m.PeqBands[o][b];
                EXPECT_EQ(s.FilterType, BandType(o, b)) << o << "/" << b;
                EXPECT_EQ(s.Freq, BandFreq(o, b));
                EXPECT_NEAR(s.Gain, BandGain(o, b), 1e-9);
                EXPECT_NEAR(s.Q, BandQ(o, b), 1e-9);
            }
        for (int n = 1; n <= 2; ++n) {
            const TXOVER& x = m.XoverOutputs[n];
            EXPECT_EQ(x.HighEdge.XoverType, xtButterworthLP);
            EXPECT_EQ(x.HighEdge.Fc, HighFc(n));
            EXPECT_EQ(x.HighEdge.Order, HighOrder(n));
            EXPECT_EQ(x.LowEdge.XoverType, xtLinkwitzRileyHP);
            EXPECT_EQ(x.LowEdge.Fc, LowFc(n));
            EXPECT_EQ(x.LowEdge.Order, 4);
            EXPECT_EQ(m.LowEdgeOnly[n], (seed + n) % 2);
            auto& g = m.GainsForm;
            EXPECT_EQ(g.Track(n)->Value, Track(n));
            EXPECT_EQ(g.Mute(n)->On, Mute(n));
            EXPECT_EQ(g.Pol(n)->On, Pol(n));
            EXPECT_EQ(m.DelaySamples[n], Delay(n));
            EXPECT_EQ(m.RelativeDistanceSamples[n], Distance(n));
            // Through a setup file, the route state arrives already lowered and wrapped to a byte.
            // For example, route 0 becomes 255 and the decoded value is 254; directly, route 1
            // decodes as 0.
            const int built = viaSetupFile ? uint8_t(Route(n) - 1) : Route(n);
            EXPECT_EQ(p.Main.RouteState[size_t(n)], built - 1);
            const TDYNAMIC& d = m.RmsDynamics[n];
            // The decoded threshold is 0.05 below the value that was set.
            EXPECT_NEAR(d.Threshold, Threshold(n) - 0.05, 1e-5);
            EXPECT_EQ(d.Ratio, Ratio(n));
            EXPECT_EQ(d.Knee, Knee(n));
            EXPECT_EQ(d.Mode, (seed + n) % 2 ? dmThreshold : dmLimit);
            EXPECT_NEAR(double(d.RmsAverageCoef), double(1.0L - std::pow(10.0L, -AverageCode(n) / 480000.0L)), 1e-12);
            EXPECT_EQ(d.HoldSamples, 48 * HoldMs(n));
            EXPECT_EQ(d.DecayCount, int32_t(std::nearbyint(DecayCode(n) / 0.137)));
            EXPECT_EQ(d.BoxPower, BoxPower(n));
            EXPECT_EQ(d.GateTop, float(Gate(n)));
            EXPECT_EQ(d.GateRamp, 2.0f);
            // Only threshold, knee and hold are checked for the peak dynamics.
            const TDYNAMIC& k = m.PeakDynamics[n];
            EXPECT_NEAR(k.Threshold, Threshold(n) - 0.05, 1e-5);
            EXPECT_EQ(k.Knee, Knee(n));
            EXPECT_EQ(k.HoldSamples, 48 * HoldMs(n));
        }
        EXPECT_EQ(m.DelayFinoForm.TemperaturaSpin.Value, Temperature());
        EXPECT_EQ(m.InputDelaySamples, InputDelay());
    }
};

// Declared after SeedSetup but used through BoardTest, which runs its own preparation before this
// SetUp.
class LibTest : public ::testing::Test {
protected:
    // Captures every dialog raised during the fixture's lifetime. Tests read its calls and can
    // queue answers on it.
    ui::ScopedResponder dialogs;
    // The folder and its files are removed when the fixture is destroyed.
    QTemporaryDir dir;
    kormund::Program p;

    void SetUp() override {
        kormund::InitialiseEditors(p, false);
        kormund::CloseProgresion(p);
        // Cleared last, so messages raised while the editors are set up are not counted by the
        // tests.
        dialogs.Clear();
    }
    std::string Path(const std::string& name) const { return (dir.path() + "/").toStdString() + name; }
    kormund::EditorModel& M() { return Editors(p).Model; }

    // Saves the setup of `seed` as `name`; returns its path.
    std::string SaveSeed(const std::string& name, int seed) {
        SeedSetup{seed}.Apply(p);
        p.Setup.SaveDialog1FileName = Path(name);
        EXPECT_TRUE(kormund::SaveSetupFile(p));
        return Path(name);
    }
};

}  // namespace klib
