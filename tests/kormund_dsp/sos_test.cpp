/*
 * Tests TSOS, a second-order section. Each Design method turns Gain, Freq and Q at a sample rate
 * into long double coefficients B0, B1, B2, A1 and A2, and sets FilterType. Reference coefficients
 * for every design are compared first. Further tests check which designs reset Gain, the 0 dB
 * shelves, the constant-Q branch at 12 kHz, the LowShelfQ beta, the band-pass Q floor, defaults,
 * GetCoef and SetBypass, that a failing design changes nothing, and that the Q helpers invert the
 * pass designs. The stored A1 and A2 fit a denominator 1 - A1 z^-1 - A2 z^-2, as the DC and
 * Nyquist checks show.
 */
#include "kormund/dsp/SOS.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

using namespace kormund;

namespace {
constexpr int32_t Fs = 48000;
using Design = void (TSOS::*)(int32_t);

// One design call and the coefficients it must produce at 48 kHz. The first-order rows (LowShelf6,
// HighShelf6, AllPass1, LowPass1, HighPass1) expect B2 and A2 of 0.
struct CoefCase {
    const char* name;
    Design design;
    double gain, freq, q;
    std::array<long double, 5> coefs;  // B0, B1, B2, A1, A2
};

// Returns the coefficients in the same order as CoefCase::coefs.
std::array<long double, 5> Coefs(const TSOS& s) { return {s.B0, s.B1, s.B2, s.A1, s.A2}; }

// Reference values computed once at 200-bit precision from the design formulas, with the steps
// that pass through doubles (tangent argument and result, 10^x) rounded as doubles.
const CoefCase CoefCases[] = {
    {"Peaking", &TSOS::DesignPeaking, 6.0, 1000.0, 0.707, {1.06105107921848443475L, -1.86125590247304435267L, 0.81626552706657639449L, 1.86125590247304435267L, -0.877316606285060829243L}},
    {"Peaking", &TSOS::DesignPeaking, -12.0, 100.0, 4.0, {0.997563349981407096473L, -1.99332116499688460252L, 0.995928602307227530892L, 1.99332116499688460252L, -0.993491952288634627364L}},
    {"PeakingConstQ", &TSOS::DesignPeakingConstQ, 6.0, 1000.0, 2.0, {1.03145066613490700013L, -1.92022965643693796494L, 0.905348576312265507787L, 1.92022965643693796494L, -0.936799242447172507921L}},
    {"PeakingConstQ", &TSOS::DesignPeakingConstQ, -9.0, 5000.0, 0.5, {0.592387933233951468503L, -0.584266799420921468573L, 0.144064249858188412859L, 0.584266799420921468573L, 0.263547816907860118638L}},
    {"PeakingConstQ", &TSOS::DesignPeakingConstQ, 3.0, 12000.0, 1.0, {1.13751251467789814429L, 0.00008726646259977575383L, 0.19582081960736462622L, -0.00008726646259977575383L, -0.333333334285262770508L}},
    {"PeakingConstQ", &TSOS::DesignPeakingConstQ, 3.0, 12000.001, 1.0, {1.13751251487425067521L, 0.000000174532925124523534829L, 0.195820818459086465844L, -0.000000174532925124523534829L, -0.333333333333337141051L}},
    {"LowShelf6", &TSOS::DesignLowShelf6, 6.0, 200.0, 0.707, {1.00910665754349650659L, -0.972593327663355704534L, 0L, 0.981699985206852211128L, 0L}},
    {"LowShelf6", &TSOS::DesignLowShelf6, -10.0, 200.0, 0.707, {0.975586491973852396726L, -0.953005203293057824992L, 0L, 0.928591695266910221718L, 0L}},
    {"LowShelf6", &TSOS::DesignLowShelf6, 2.0, 500.0, 0.707, {1.00734037943710308016L, -0.935960825444723553957L, 0L, 0.94330120488182663412L, 0L}},
    {"LowShelf6", &TSOS::DesignLowShelf6, -2.0, 500.0, 0.707, {0.992713109106968542968L, -0.936427471922587649888L, 0L, 0.929140581029556192856L, 0L}},
    {"HighShelf6", &TSOS::DesignHighShelf6, 6.0, 2000.0, 0.707, {1.83873085833761243194L, -1.52417769124384621729L, 0L, 0.68544683290623378535L, 0L}},
    {"HighShelf6", &TSOS::DesignHighShelf6, -10.0, 2000.0, 0.707, {0.346639219041817251845L, -0.257687221538718148346L, 0L, 0.911048002496900896501L, 0L}},
    {"HighShelf6", &TSOS::DesignHighShelf6, 2.0, 500.0, 0.707, {1.24975175967595848563L, -1.17889234070551467707L, 0L, 0.929140581029556191439L, 0L}},
    {"LowShelf12", &TSOS::DesignLowShelf12, 6.0, 300.0, 0.707, {1.0115163574256844682L, -1.94373107245791305275L, 0.935208164115777281002L, 1.94447765776709346871L, -0.945977936232281333249L}},
    {"LowShelf12", &TSOS::DesignLowShelf12, -6.0, 300.0, 0.707, {0.988614759078149096133L, -1.9223393111662587591L, 0.935207749521521498969L, 1.92160122591069207672L, -0.924560593855237277477L}},
    {"HighShelf12", &TSOS::DesignHighShelf12, 6.0, 3000.0, 0.707, {1.84134731177934253581L, -2.96122275809768634474L, 1.23969377515071368976L, 1.45424358625158483564L, -0.574061915083954716473L}},
    {"HighShelf12", &TSOS::DesignHighShelf12, -6.0, 3000.0, 0.707, {0.543080598430761870145L, -0.789771477085607957849L, 0.311761888380103331747L, 1.60818262755448269571L, -0.673253637279739939753L}},
    {"LowPassButterworth", &TSOS::DesignLowPassButterworth, 0.0, 1000.0, 0.707, {0.00391612666054736947685L, 0.0078322533210947389537L, 0.00391612666054736947685L, 1.81534108270456807555L, -0.831005589346757553454L}},
    {"HighPassButterworth", &TSOS::DesignHighPassButterworth, 0.0, 1000.0, 0.707, {0.91158666801283140725L, -1.8231733360256628145L, 0.91158666801283140725L, 1.81534108270456807555L, -0.831005589346757553454L}},
    {"LowPassQ", &TSOS::DesignLowPassQ, 0.0, 1000.0, 2.0, {0.00414239650255863497201L, 0.00828479300511726994403L, 0.00414239650255863497201L, 1.92022965643693797381L, -0.936799242447172513702L}},
    {"HighPassQ", &TSOS::DesignHighPassQ, 6.0, 1000.0, 2.0, {0.964257224721027621879L, -1.92851444944205524376L, 0.964257224721027621879L, 1.92022965643693797381L, -0.936799242447172513702L}},
    {"BandPass", &TSOS::DesignBandPass, 3.0, 1000.0, 2.0, {0.0447758807286988578733L, 0L, -0.0447758807286988578733L, 1.92003430763890444024L, -0.936602207992061368549L}},
    {"BandPass", &TSOS::DesignBandPass, 0.0, 1000.0, 0.01, {0.999999999999999938768L, 0L, -0.999999999999999938768L, 0.000000000000000121416977601252812032L, 0.999999999999999877535L}},
    {"StopBand", &TSOS::DesignStopBand, 0.0, 1000.0, 4.0, {0.983899544465399662029L, -1.95096429493650676094L, 0.983899544465399662029L, 1.95096429493650676094L, -0.967799088930799324059L}},
    {"StopBand", &TSOS::DesignStopBand, 0.0, 1000.0, 0.01, {0.0000000000000000612323399573676541969L, -0.000000000000000121416977601252812032L, 0.0000000000000000612323399573676541969L, 0.000000000000000121416977601252812032L, 0.999999999999999877535L}},
    {"AllPass1", &TSOS::DesignAllPass1, 0.0, 1000.0, 0.707, {-0.876976462992756856249L, 1L, 0L, 0.876976462992756856249L, 0L}},
    {"AllPass2", &TSOS::DesignAllPass2, 0.0, 1000.0, 0.7, {0.829436186216818181628L, -1.81378510603596570791L, 1.0L, 1.81378510603596570791L, -0.829436186216818181628L}},
    {"LowPass1", &TSOS::DesignLowPass1, 0.0, 1000.0, 0.707, {0.0615117685036215718753L, 0.0615117685036215718753L, 0L, 0.876976462992756856249L, 0L}},
    {"HighPass1", &TSOS::DesignHighPass1, 0.0, 1000.0, 0.707, {0.938488231496378428125L, -0.938488231496378428125L, 0L, 0.876976462992756856249L, 0L}},
    {"LowShelfQ", &TSOS::DesignLowShelfQ, 6.0, 1000.0, 0.707, {1.03796041402269920774L, -1.81273404672283972685L, 0.79690795654380596683L, 1.81825448837696402197L, -0.829347928912380879441L}},
    {"LowShelfQ", &TSOS::DesignLowShelfQ, 20.0, 1000.0, 3.0, {1.01665102290284097205L, -1.96608409885009958029L, 1.00358715460832893824L, 1.99045343424758122928L, -0.995868842113688261313L}},
    {"LowShelfQ", &TSOS::DesignLowShelfQ, 0.0, 1000.0, 1.0, {1.0L, -1.81534108270456807555L, 0.831005589346757553454L, 1.81534108270456807555L, -0.831005589346757553454L}},
    {"HighShelfQ", &TSOS::DesignHighShelfQ, 6.0, 1000.0, 0.707, {1.9222913398364393163L, -3.49521485662577364767L, 1.59424834145955666905L, 1.74643851753213100489L, -0.767763342202353342575L}},
    {"HighShelfQ", &TSOS::DesignHighShelfQ, -20.0, 1000.0, 3.0, {0.102619154225200263573L, -0.1957341914603605981L, 0.0985063655141514820415L, 1.98160289185906658542L, -0.986994220138057732933L}},
};

TEST(TSOSDesign, CoefficientsOfEveryType) {
    for (const auto& c : CoefCases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.gain << " dB " << c.freq << " Hz Q "
                                        << c.q);
        TSOS s;
        s.Gain = c.gain;
        s.Freq = c.freq;
        s.Q = c.q;
        (s.*c.design)(Fs);
        auto got = Coefs(s);
        for (int k = 0; k < 5; ++k) {
            // The tolerance is 1e-15 relative with a floor of 1e-15 absolute: a coefficient of
            // 1.86 allows 1.86e-15, and one of 0.0039 allows 1e-15.
            long double tol = 1e-15L * std::max(1.0L, std::fabs(c.coefs[k]));
            // Both sides are compared as doubles, so bits beyond double precision are not checked.
            EXPECT_NEAR(double(got[k]), double(c.coefs[k]), double(tol)) << "coefficient " << k;
        }
        // A design must not rewrite Freq or Q.
        EXPECT_EQ(s.Freq, c.freq);
        EXPECT_EQ(s.Q, c.q);
    }
}

// zeroesGain marks the designs that set Gain to 0 after designing.
struct TypeCase {
    Design design;
    TFilterType type;
    bool zeroesGain;
};

TEST(TSOSDesign, TypeCodeAndGain) {
    const TypeCase cases[] = {
        {&TSOS::DesignPeaking, ftPeaking, false},
        {&TSOS::DesignPeakingConstQ, ftPeakingConstQ, false},
        {&TSOS::DesignLowShelf6, ftLowShelf6, false},
        {&TSOS::DesignHighShelf6, ftHighShelf6, false},
        {&TSOS::DesignLowShelf12, ftLowShelf12, false},
        {&TSOS::DesignHighShelf12, ftHighShelf12, false},
        {&TSOS::DesignLowPassButterworth, ftLowPassButterworth, true},
        {&TSOS::DesignHighPassButterworth, ftHighPassButterworth, true},
        {&TSOS::DesignLowPassQ, ftLowPassQ, true},
        {&TSOS::DesignHighPassQ, ftHighPassQ, false},
        {&TSOS::DesignBandPass, ftBandPass, false},
        {&TSOS::DesignStopBand, ftStopBand, false},
        {&TSOS::DesignAllPass1, ftAllPass1, false},
        {&TSOS::DesignAllPass2, ftAllPass2, false},
        {&TSOS::DesignLowPass1, ftLowPass1, true},
        {&TSOS::DesignHighPass1, ftHighPass1, true},
        {&TSOS::DesignLowShelfQ, ftLowShelfQ, false},
        {&TSOS::DesignHighShelfQ, ftHighShelfQ, false},
    };
    for (const auto& c : cases) {
        TSOS s;
        // Setting Gain to 6 before each design shows which designs reset it: the two Butterworth
        // designs, LowPassQ, LowPass1 and HighPass1. HighPassQ keeps it.
        s.Gain = 6.0;
        (s.*c.design)(Fs);
        // Every design sets its own FilterType code.
        EXPECT_EQ(s.FilterType, c.type);
        EXPECT_EQ(s.Gain, c.zeroesGain ? 0.0 : 6.0) << int(c.type);
    }
}

TEST(TSOSDesign, ZeroDbShelvesWriteBypassAndKeepTheirType) {
    for (Design d : {&TSOS::DesignLowShelf6, &TSOS::DesignHighShelf6, &TSOS::DesignLowShelf12,
                     &TSOS::DesignHighShelf12}) {
        TSOS s;
        s.Gain = 4.0;
        // An earlier peaking design sets the type that a 0 dB shelf must keep.
        s.DesignPeaking(Fs);
        ASSERT_EQ(s.FilterType, ftPeaking);
        s.Gain = 0.0;
        (s.*d)(Fs);
        // At 0 dB each fixed-slope shelf writes the bypass coefficients (1, 0, 0, 0, 0) without
        // changing FilterType.
        EXPECT_EQ(Coefs(s), (std::array<long double, 5>{1, 0, 0, 0, 0}));
        EXPECT_EQ(s.FilterType, ftPeaking);
    }
}

TEST(TSOSDesign, ConstantQAtExactly12000UsesTheShiftedTangent) {
    // Only 12000.0 itself takes pi * 12000.5 / fs; 12000.001 takes its own frequency.
    TSOS exact, near;
    exact.Gain = near.Gain = 3.0;
    exact.Q = near.Q = 1.0;
    exact.Freq = 12000.0;
    near.Freq = 12000.001;
    exact.DesignPeakingConstQ(Fs);
    near.DesignPeakingConstQ(Fs);
    // kc is the reciprocal tangent of the shifted angle named above, and the expected B1 is 2 (1 -
    // kc^2) / (kc^2 + kc + 1).
    long double kc = 1 / std::tan(37700.68263940432L / Fs);
    EXPECT_NEAR(double(exact.B1), double(2 * (1 - kc * kc) / (kc * kc + kc + 1)), 1e-15);
    EXPECT_GT(exact.B1, 8e-5L);  // tan(pi/4) would give a B1 of about 0
    // The neighbouring frequency gives a B1 near 1.7e-7, as in the 12000.001 row of CoefCases.
    EXPECT_LT(near.B1, 2e-7L);
    EXPECT_GT(near.B1, 1e-7L);
}

TEST(TSOSDesign, LowShelfQAtTwentyDbQ3UsesBetaPointOne) {
    TSOS s;
    s.Gain = 20.0;
    s.Q = 3.0;
    s.Freq = 1000.0;
    s.DesignLowShelfQ(Fs);
    // Numerator and denominator at z = 1 and z = -1: DC gain A^2 = 10, unity at fs/2.
    long double dc = (s.B0 + s.B1 + s.B2) / (1 - s.A1 - s.A2);
    // At z = -1 it is (B0 - B1 + B2) / (1 + A1 - A2).
    long double ny = (s.B0 - s.B1 + s.B2) / (1 + s.A1 - s.A2);
    EXPECT_NEAR(double(dc), 10.0, 1e-12);
    EXPECT_NEAR(double(ny), 1.0, 1e-12);
    // beta enters as B0 - B2 = 2 A beta sin w / a0.
    long double w = 2 * std::numbers::pi_v<long double> * 1000 / Fs, A = std::sqrt(10.0L);
    // a0 is built with 0.1 as the beta term, so any other beta would change the expected B0 - B2.
    long double a0 = (A + 1) + (A - 1) * std::cos(w) + 0.1L * std::sin(w);
    EXPECT_NEAR(double(s.B0 - s.B2), double(2 * A * 0.1L * std::sin(w) / a0), 1e-15);
}

TEST(TSOSDesign, BandPassRaisesTooSmallQ) {
    TSOS s;
    s.Q = 0.01;
    s.Freq = 1000.0;
    s.DesignBandPass(Fs);
    // Qe = 2000/48000 puts the tangent at pi/2: n ~ 6e-17, a pole pair on the unit circle.
    EXPECT_NEAR(double(s.B0), 1.0, 1e-15);
    EXPECT_NEAR(double(s.A2), 1.0, 1e-15);
    EXPECT_LT(std::fabs(double(s.A1)), 1e-15);
    EXPECT_EQ(s.Q, 0.01);  // the raised Q is not stored
}

TEST(TSOS, CreateSetBypassAndGetCoef) {
    TSOS s;
    // A new section is bypass, with type ftBypass, Gain 0, Freq 1000, Q 0.707 and Address 0.
    EXPECT_EQ(Coefs(s), (std::array<long double, 5>{1, 0, 0, 0, 0}));
    EXPECT_EQ(s.FilterType, ftBypass);
    EXPECT_EQ(s.Gain, 0.0);
    EXPECT_EQ(s.Freq, 1000.0);
    EXPECT_EQ(s.Q, 0.707);
    EXPECT_EQ(s.Address, 0);

    s.Q = 2;
    s.Gain = 3;
    s.DesignStopBand(Fs);
    // GetCoef(k) returns coefficient k as a double in B0, B1, B2, A1, A2 order, and an index of 5
    // is out of range.
    for (uint8_t k = 0; k < 5; ++k) EXPECT_EQ(s.GetCoef(k), double(Coefs(s)[k]));
    EXPECT_THROW(s.GetCoef(5), std::out_of_range);
    // SetBypass resets only the coefficients; type, Gain, Freq and Q stay as they were.
    s.SetBypass();
    EXPECT_EQ(Coefs(s), (std::array<long double, 5>{1, 0, 0, 0, 0}));
    EXPECT_EQ(s.FilterType, ftStopBand);
    EXPECT_EQ(s.Gain, 3.0);
    EXPECT_EQ(s.Freq, 1000.0);
    EXPECT_EQ(s.Q, 2.0);
}

TEST(TSOSDesign, FaultsLeaveTheSectionUnchanged) {
    struct Case {
        Design design;
        double freq, q;
    } cases[] = {
        {&TSOS::DesignPeaking, 1000, 0},       {&TSOS::DesignAllPass1, 0, 1},
        {&TSOS::DesignAllPass2, 0, 1},         {&TSOS::DesignPeakingConstQ, 0, 1},
        {&TSOS::DesignPeakingConstQ, 1000, 0}, {&TSOS::DesignLowPassQ, 1000, 0},
        {&TSOS::DesignHighShelf6, 0, 1},       {&TSOS::DesignBandPass, 0, 0},
        {&TSOS::DesignLowShelfQ, 1000, 0},
    };
    // Each row pairs a design with a Freq or Q of 0 that makes it raise FloatingPointError.
    for (const auto& c : cases) {
        TSOS s;
        s.Gain = 6;
        // A prior peaking design leaves non-bypass coefficients and a known type, so any partial
        // write would show.
        s.DesignPeaking(Fs);
        const auto before = Coefs(s);
        s.Freq = c.freq;
        s.Q = c.q;
        EXPECT_THROW((s.*c.design)(Fs), FloatingPointError) << c.freq << " " << c.q;
        // The coefficients, type and Gain must all be as before the failed call.
        EXPECT_EQ(Coefs(s), before);
        EXPECT_EQ(s.FilterType, ftPeaking);
        EXPECT_EQ(s.Gain, 6.0);
    }
}

TEST(SectionQ, RecoversTheDesignQ) {
    // LowPassSectionQ and HighPassSectionQ must recover the design Q from the coefficients to 1e-9
    // relative, over Q from 0.3 to 8 and frequencies from 40 Hz to 9 kHz.
    for (double q : {0.3, 0.5, 0.7071, 1.0, 2.5, 8.0}) {
        for (double f : {40.0, 1000.0, 9000.0}) {
            TSOS lp, hp;
            lp.Q = hp.Q = q;
            lp.Freq = hp.Freq = f;
            lp.DesignLowPassQ(Fs);
            hp.DesignHighPassQ(Fs);
            EXPECT_NEAR(LowPassSectionQ(lp), q, 1e-9 * q) << q << " " << f;
            EXPECT_NEAR(HighPassSectionQ(hp), q, 1e-9 * q) << q << " " << f;
        }
    }
}

}  // namespace
