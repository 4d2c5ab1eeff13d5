/*
 * Exercises the crossover designer: a side (TXOVERPB) takes a type, an order and Fc, and Design
 * fills its sections 1..8, sets UsedSections and leaves the unused sections as bypass sections.
 * The helpers compare sections field by field with exact equality. Prepare mirrors what the editor
 * does before a design. Each test sets a side up, calls Design at 48 kHz, and checks the section
 * layout, Qs, frequencies, or the state left after a failure. Butterworth, Linkwitz-Riley, Bessel
 * and Q-cascade types are covered, along with the bypass, unknown-type and bad-order cases.
 */
#include "kormund/dsp/XOVER.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ui/Dialogs.h"

using namespace kormund;

namespace {
constexpr int32_t Fs = 48000;

// A section counts as bypassed when B0 is 1 and B1, B2, A1 and A2 are all 0; its filter type, Freq
// and Q are not looked at, so a reset section can keep its old parameters.
bool IsBypass(const TSOS& s) { return s.B0 == 1 && s.B1 == 0 && s.B2 == 0 && s.A1 == 0 && s.A2 == 0; }

// Exact comparison, Address included, so two sections match only if they came from bit-identical
// designs.
bool SameSection(const TSOS& a, const TSOS& b) {
    return a.B0 == b.B0 && a.B1 == b.B1 && a.B2 == b.B2 && a.A1 == b.A1 && a.A2 == b.A2 &&
           a.FilterType == b.FilterType && a.Gain == b.Gain && a.Freq == b.Freq && a.Q == b.Q &&
           a.Address == b.Address;
}

// Sections are indexed 1..8 (0 and 9 throw, see Defaults); Order, UsedSections, type and Fc must
// also agree.
bool SameSide(const TXOVERPB& a, const TXOVERPB& b) {
    for (int k = 1; k <= 8; ++k)
        if (!SameSection(a.Sections[k], b.Sections[k])) return false;
    return a.Order == b.Order && a.UsedSections == b.UsedSections && a.XoverType == b.XoverType &&
           a.Fc == b.Fc;
}

// The crossover editor copies Fc into sections 1..4 before each design.
void Prepare(TXOVERPB& side, TXoverType type, int order, double fc) {
    side.XoverType = type;
    side.Order = order;
    side.Fc = fc;
    // Only sections 1..4 get the frequency; sections 5..8 keep whatever Freq they had.
    for (int k = 1; k <= 4; ++k) side.Sections[k].Freq = fc;
}

// Q of the u-th pole pair of an analog Butterworth filter of the given order. For order 2, u 1:
// the angle is 3π/4, the cosine −0.7071 and Q 0.7071. For order 4, u 1: the angle is 5π/8, the
// cosine −0.3827 and Q 1.3066.
double AnalogQ(int order, int u) {
    return -1 / (2 * std::cos(((order - 1) + 2 * u) * std::numbers::pi / (2 * order)));
}

TEST(TXOVER, Defaults) {
    TXOVER x;
    // TXOVER itself converts to a TXOVERPB pointer, so the object and its two edges get the same
    // default checks.
    const TXOVERPB* sides[] = {&x, &x.LowEdge, &x.HighEdge};
    for (const TXOVERPB* side : sides) {
        EXPECT_EQ(side->Order, 4);
        EXPECT_EQ(side->UsedSections, 1);
        EXPECT_EQ(side->XoverType, xtBypass);
        EXPECT_EQ(side->Fc, 1000.0);
        for (int k = 1; k <= 8; ++k) EXPECT_TRUE(SameSection(side->Sections[k], TSOS{}));
    }
    // Indexing outside 1..8 throws std::out_of_range.
    EXPECT_THROW(x.LowEdge.Sections[9], std::out_of_range);
    EXPECT_THROW(x.LowEdge.Sections[0], std::out_of_range);
}

TEST(Butterworth, SectionLayoutAndQOfEveryOrder) {
    for (auto type : {xtButterworthLP, xtButterworthHP}) {
        const bool low = type == xtButterworthLP;
        for (int order = 1; order <= 8; ++order) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << " order " << order);
            TXOVERPB side;
            Prepare(side, type, order, 2000);
            // A gain set before the design lets the last check show that Design leaves Gain alone.
            side.Sections[1].Gain = 5.0;
            side.Design(Fs);
            // One section per pole pair, plus a first-order section for odd orders: order 5 gives
            // 2 + 1 = 3, and order 4 gives 2.
            const int used = order % 2 ? order / 2 + 1 : order / 2;
            EXPECT_EQ(side.UsedSections, used);
            int k = 1;
            // For odd orders the first-order section comes first and has no second-order terms, so
            // the pole pairs start at section 2.
            if (order % 2) {
                EXPECT_EQ(side.Sections[1].FilterType, low ? ftLowPass1 : ftHighPass1);
                EXPECT_EQ(side.Sections[1].B2, 0);
                EXPECT_EQ(side.Sections[1].A2, 0);
                k = 2;
            }
            // u numbers the pole pairs from 1, whatever section they land in, matching AnalogQ.
            for (int u = 1; k <= used; ++k, ++u) {
                EXPECT_EQ(side.Sections[k].FilterType, low ? ftLowPassQ : ftHighPassQ);
                EXPECT_NEAR(side.Sections[k].Q, AnalogQ(order, u), 1e-12) << "section " << k;
            }
            // Each used section carries Fc as its Freq, and each section past UsedSections is a
            // bypass.
            for (k = 1; k <= used; ++k) EXPECT_EQ(side.Sections[k].Freq, 2000.0);
            for (; k <= 8; ++k) EXPECT_TRUE(IsBypass(side.Sections[k]));
            EXPECT_EQ(side.Sections[1].Gain, 5.0);  // not touched
        }
    }
}

// Spot values rounded to four places. Order 5 has Qs 1.6180 and 0.6180 after its first-order
// section; order 2 has 0.7071; order 4 has 1.3066 and 0.5412.
TEST(Butterworth, QuotedQs) {
    TXOVERPB side;
    Prepare(side, xtButterworthLP, 5, 1000);
    side.Design(Fs);
    EXPECT_EQ(side.UsedSections, 3);
    EXPECT_EQ(side.Sections[1].FilterType, ftLowPass1);
    EXPECT_NEAR(side.Sections[2].Q, 1.6180, 5e-5);
    EXPECT_NEAR(side.Sections[3].Q, 0.6180, 5e-5);
    Prepare(side, xtButterworthHP, 2, 1000);
    side.Design(Fs);
    EXPECT_NEAR(side.Sections[1].Q, 0.7071, 5e-5);
    Prepare(side, xtButterworthLP, 4, 1000);
    side.Design(Fs);
    EXPECT_NEAR(side.Sections[1].Q, 1.3066, 5e-5);
    EXPECT_NEAR(side.Sections[2].Q, 0.5412, 5e-5);
}

TEST(Butterworth, FirstOrderAtAQuarterOfTheRate) {
    // The recovery formula meets y = 0 for an exact first-order section at fs/4: reported.
    TSOS exact;
    exact.B0 = 0.5;
    exact.B1 = 0.5;
    exact.A1 = 0;
    try {
        LowPassSectionQ(exact);
        ADD_FAILURE() << "no exception";
    } catch (const FloatingPointError& e) {
        EXPECT_EQ(e.kind(), FloatingPointError::ZeroDivide);
    }
    // The design itself goes through (the tangent is not exactly 1), coefficients sound.
    TXOVERPB side;
    // 12000 Hz is a quarter of 48000; order 3 puts its first-order section there, and the
    // coefficients land within 1e-15 of the exact ones.
    Prepare(side, xtButterworthLP, 3, 12000);
    ASSERT_NO_THROW(side.Design(Fs));
    EXPECT_NEAR(double(side.Sections[1].B0), 0.5, 1e-15);
    EXPECT_NEAR(double(side.Sections[1].A1), 0.0, 1e-15);
    // Section 2 is the order-3 pole pair: the angle is 4π/6, the cosine −0.5 and Q 1.
    EXPECT_NEAR(side.Sections[2].Q, 1.0, 1e-12);
    // Linkwitz-Riley order 2 is two first-order high-pass copies, so section 2 sits at the same
    // quarter-rate point.
    Prepare(side, xtLinkwitzRileyHP, 2, 12000);
    ASSERT_NO_THROW(side.Design(Fs));
    EXPECT_NEAR(double(side.Sections[2].B0), 0.5, 1e-15);
}

TEST(LinkwitzRiley, OddOrderIsRaised) {
    TXOVERPB side;
    // Order 3 for a Linkwitz-Riley type is raised to 4 and written back to Order, giving two
    // identical sections with Q 0.7071.
    Prepare(side, xtLinkwitzRileyLP, 3, 1000);
    side.Design(Fs);
    EXPECT_EQ(side.Order, 4);
    EXPECT_EQ(side.UsedSections, 2);
    EXPECT_TRUE(SameSection(side.Sections[1], side.Sections[2]));
    EXPECT_EQ(side.Sections[1].FilterType, ftLowPassQ);
    EXPECT_NEAR(side.Sections[1].Q, 0.7071, 5e-5);
    for (int k = 3; k <= 8; ++k) EXPECT_TRUE(IsBypass(side.Sections[k]));
}

// Each Linkwitz-Riley order n is two copies of the order n/2 Butterworth layout; order 6, for
// example, gives first-order, Q, first-order, Q.
TEST(LinkwitzRiley, SectionLayouts) {
    struct Case {
        int order;
        std::vector<TFilterType> types;
    } cases[] = {
        {2, {ftHighPass1, ftHighPass1}},
        {4, {ftHighPassQ, ftHighPassQ}},
        {6, {ftHighPass1, ftHighPassQ, ftHighPass1, ftHighPassQ}},
        {8, {ftHighPassQ, ftHighPassQ, ftHighPassQ, ftHighPassQ}},
    };
    for (const auto& c : cases) {
        TXOVERPB side;
        Prepare(side, xtLinkwitzRileyHP, c.order, 800);
        side.Design(Fs);
        EXPECT_EQ(side.UsedSections, int(c.types.size())) << c.order;
        for (size_t k = 0; k < c.types.size(); ++k)
            EXPECT_EQ(side.Sections[int(k) + 1].FilterType, c.types[k]) << c.order << " " << k;
        // Two copies of the same half-order Butterworth filter.
        const int half = int(c.types.size()) / 2;
        for (int k = 1; k <= half; ++k)
            EXPECT_TRUE(SameSection(side.Sections[k], side.Sections[k + half])) << c.order;
    }
}

TEST(Bessel, LowPassAboveTheLimitIsClampedAndBypassed) {
    // Collects the message-box calls made during the test so the clamp message can be read back.
    ui::ScopedResponder dialogs;
    TXOVERPB side;
    std::vector<double> hooked;
    // The hook receives the limit that the cutoff was clamped to.
    side.OnBesselCutoffClamp = [&](double limit) { hooked.push_back(limit); };
    Prepare(side, xtButterworthLP, 4, 15000);  // a real design first, to see the reset
    side.Design(Fs);
    Prepare(side, xtBesselLP, 4, 15000);
    // 15000 is above the order-4 low-pass limit of 14900. The result is one OK message, one hook
    // call, Fc set to the limit, and all eight sections as bypasses.
    side.Design(Fs);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, "Maximum Bessel Cutoff = 14900 for LowPass of order 4");
    EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Plain);
    EXPECT_EQ(dialogs.calls[0].buttons, ui::Buttons::OK);
    EXPECT_EQ(hooked, std::vector<double>{14900.0});
    EXPECT_EQ(side.Fc, 14900.0);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(side.Sections[k].Freq, 14900.0);
    // Sections 1..3 get the clamped frequency, but section 4 keeps the 15000 that Prepare wrote.
    EXPECT_EQ(side.Sections[4].Freq, 15000.0);
    for (int k = 1; k <= 8; ++k) EXPECT_TRUE(IsBypass(side.Sections[k])) << k;
    // UsedSections still reads 2 after the clamp, the same as the earlier order-4 design.
    EXPECT_EQ(side.UsedSections, 2);

    dialogs.Clear();
    TXOVERPB hp;
    // The limit applies only to low-pass: a high-pass with the same order and frequency shows no
    // message and designs a real section.
    Prepare(hp, xtBesselHP, 4, 15000);
    hp.Design(Fs);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(hp.Sections[1].FilterType, ftHighPassQ);
    EXPECT_FALSE(IsBypass(hp.Sections[1]));
}

TEST(Bessel, LimitTextOfEveryOrder) {
    // Limit texts for orders 1..8, as the message shows them.
    const char* texts[] = {"20000", "18800", "16500", "14900", "13650", "12550", "11650", "10900"};
    for (int order = 1; order <= 8; ++order) {
        ui::ScopedResponder dialogs;
        TXOVERPB side;  // no hook: nothing else to reach
        // 21000 is above each listed limit, so each order gives exactly one message.
        Prepare(side, xtBesselLP, order, 21000);
        side.Design(Fs);
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].text, std::string("Maximum Bessel Cutoff = ") + texts[order - 1] +
                                             " for LowPass of order " + std::to_string(order));
        // Exactly at the limit is allowed.
        dialogs.Clear();
        // A cutoff equal to BesselMaxCutoff[order] is not clamped; only values above it are.
        Prepare(side, xtBesselLP, order, BesselMaxCutoff[order]);
        side.Design(Fs);
        EXPECT_TRUE(dialogs.calls.empty()) << order;
    }
}

TEST(Bessel, Order3LowPassAt1000) {
    TXOVERPB side;
    // Order 3 at 1000 Hz gives a first-order section at 1323 Hz and a pole pair at 1447.6 Hz with
    // Q 0.6911, each scaled from Fc by its table entry.
    Prepare(side, xtBesselLP, 3, 1000);
    side.Design(Fs);
    EXPECT_EQ(side.UsedSections, 2);
    EXPECT_EQ(side.Sections[1].FilterType, ftLowPass1);
    EXPECT_NEAR(side.Sections[1].Freq, 1323.0, 1e-3);
    EXPECT_EQ(side.Sections[2].FilterType, ftLowPassQ);
    EXPECT_NEAR(side.Sections[2].Freq, 1447.6, 0.05);
    EXPECT_NEAR(side.Sections[2].Q, 0.6911, 5e-5);
    // The expected frequency divides by the square root of the single-precision value of 0.4772,
    // so the 1e-9 check follows that rounded value.
    EXPECT_NEAR(side.Sections[2].Freq, 1000 / std::sqrt(double(0.4772f)), 1e-9);
}

TEST(Bessel, SectionsOfEveryOrder) {
    // Frequencies scaled from Fc and Qs from the tables, both sides.
    for (int order = 1; order <= 8; ++order) {
        for (int sign : {+1, -1}) {
            TXOVERPB side;
            Prepare(side, sign > 0 ? xtBesselLP : xtBesselHP, order, 1000);
            side.Design(Fs);
            // The table slots for an order start at BesselFirstSlot[order]. An odd order's first
            // slot goes to its first-order section, whose scale comes from
            // BesselFirstOrderScale[order / 2].
            int q = BesselFirstSlot[order];
            int k = 1;
            if (order % 2) {
                const double scale = BesselFirstOrderScale[order / 2];
                EXPECT_NEAR(side.Sections[1].Freq, sign > 0 ? 1000 * scale : 1000 / scale, 1e-9);
                EXPECT_EQ(side.Sections[1].FilterType, sign > 0 ? ftLowPass1 : ftHighPass1);
                ++q;
                ++k;
            }
            // Low-pass divides Fc by √B and high-pass multiplies it; both take Q = √B / A from the
            // same slot. For example, √0.4772 ≈ 0.6908 and 1000 / 0.6908 ≈ 1447.6.
            for (; k <= side.UsedSections; ++k, ++q) {
                const double root = std::sqrt(double(BesselB[q]));
                EXPECT_NEAR(side.Sections[k].Freq, sign > 0 ? 1000 / root : 1000 * root, 1e-9);
                EXPECT_NEAR(side.Sections[k].Q, root / BesselA[q], 1e-12);
                EXPECT_EQ(side.Sections[k].FilterType, sign > 0 ? ftLowPassQ : ftHighPassQ);
            }
            EXPECT_EQ(side.UsedSections, order % 2 ? order / 2 + 1 : order / 2);
        }
    }
    // Spot checks: order 2 at about 1272 Hz with Q 0.5773, and the four order-8 Qs.
    TXOVERPB two;
    Prepare(two, xtBesselLP, 2, 1000);
    two.Design(Fs);
    EXPECT_NEAR(two.Sections[1].Freq, 1272, 0.5);
    EXPECT_NEAR(two.Sections[1].Q, 0.5773, 5e-5);
    TXOVERPB eight;
    Prepare(eight, xtBesselLP, 8, 1000);
    eight.Design(Fs);
    const double qs[] = {0.5060, 0.5596, 0.7109, 1.2254};
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(eight.Sections[k].Q, qs[k - 1], 5e-5);
}

// A Q cascade designs each section from its own Freq and Q, without Fc. Order 5 gives a
// first-order section and then two Q sections, each bit-equal to a standalone TSOS design.
TEST(QCascade, EachSectionFromItsOwnFrequencyAndQ) {
    TXOVERPB side;
    side.XoverType = xtQCascadeHP;
    side.Order = 5;
    const double f[] = {100, 200, 300};
    const double q[] = {0.7, 1.5, 0.6};
    for (int k = 1; k <= 3; ++k) side.Sections[k].Freq = f[k - 1], side.Sections[k].Q = q[k - 1];
    side.Design(Fs);
    EXPECT_EQ(side.UsedSections, 3);
    TSOS e1, e2, e3;
    e1.Freq = 100, e1.Q = 0.7;
    e1.DesignHighPass1(Fs);
    e2.Freq = 200, e2.Q = 1.5;
    e2.DesignHighPassQ(Fs);
    e3.Freq = 300, e3.Q = 0.6;
    e3.DesignHighPassQ(Fs);
    EXPECT_TRUE(SameSection(side.Sections[1], e1));
    EXPECT_TRUE(SameSection(side.Sections[2], e2));
    EXPECT_TRUE(SameSection(side.Sections[3], e3));

    // Order 2 low-pass redesigns section 1 from the Freq and Q already there and turns section 2,
    // designed above, into a bypass.
    side.XoverType = xtQCascadeLP;
    side.Order = 2;
    side.Design(Fs);
    EXPECT_EQ(side.UsedSections, 1);
    EXPECT_EQ(side.Sections[1].FilterType, ftLowPassQ);
    EXPECT_TRUE(IsBypass(side.Sections[2]));
}

TEST(XoverDesign, BypassTypeUnknownTypeAndBadOrders) {
    TXOVERPB side;
    Prepare(side, xtButterworthLP, 6, 1000);
    side.Design(Fs);
    // Copy of a good order-6 design that the later cases are compared against.
    TXOVERPB designed = side;

    // A type value outside the enumeration leaves each section, Order and UsedSections as they
    // were.
    side.XoverType = TXoverType(9);
    side.Design(Fs);
    // Expected side: the earlier design with only the type changed.
    EXPECT_TRUE(SameSide(side, [&] { TXOVERPB d = designed; d.XoverType = TXoverType(9); return d; }()));

    // Bypass resets all eight sections and sets UsedSections to 1.
    side.XoverType = xtBypass;
    side.Design(Fs);
    EXPECT_EQ(side.UsedSections, 1);
    for (int k = 1; k <= 8; ++k) EXPECT_TRUE(IsBypass(side.Sections[k]));

    // Orders outside 1..8 do not throw for any type tried. The side becomes all bypass with
    // UsedSections 1, and Order is kept as given, neither raised nor clamped.
    for (int order : {0, -3, 9, 100}) {
        for (auto type : {xtButterworthHP, xtLinkwitzRileyLP, xtBesselLP, xtQCascadeHP}) {
            TXOVERPB bad = designed;
            bad.XoverType = type;
            bad.Order = order;
            ASSERT_NO_THROW(bad.Design(Fs)) << order;
            EXPECT_EQ(bad.UsedSections, 1);
            EXPECT_EQ(bad.Order, order);
            for (int k = 1; k <= 8; ++k) EXPECT_TRUE(IsBypass(bad.Sections[k]));
        }
    }
}

// A design that throws commits nothing: the sections, Order and UsedSections keep the earlier
// design.
TEST(XoverDesign, FaultLeavesTheSideAsItWas) {
    TXOVERPB side;
    Prepare(side, xtButterworthHP, 4, 1000);
    side.Design(Fs);
    const TXOVERPB before = side;
    side.Fc = 0;  // tangent of 0 under a division
    EXPECT_THROW(side.Design(Fs), FloatingPointError);
    // Only the Fc that the test itself set differs from the earlier state.
    TXOVERPB expected = before;
    expected.Fc = 0;
    EXPECT_TRUE(SameSide(side, expected));

    Prepare(side, xtQCascadeLP, 4, 1000);
    // A zero Q in section 2 makes the Q-cascade design throw; section 1 is left as it was too.
    side.Sections[2].Q = 0;
    const TXOVERPB before2 = side;
    EXPECT_THROW(side.Design(Fs), FloatingPointError);
    EXPECT_TRUE(SameSide(side, before2));
}

TEST(XoverDesign, ResetSections) {
    TXOVERPB side;
    Prepare(side, xtButterworthLP, 8, 1000);
    side.Design(Fs);
    // ResetSections(2, 3) bypasses sections 2 and 3 inclusive while keeping their FilterType and
    // Q. It leaves sections 1 and 4 designed and sets UsedSections to 1.
    side.ResetSections(2, 3);
    EXPECT_EQ(side.UsedSections, 1);
    EXPECT_FALSE(IsBypass(side.Sections[1]));
    EXPECT_TRUE(IsBypass(side.Sections[2]));
    EXPECT_TRUE(IsBypass(side.Sections[3]));
    EXPECT_FALSE(IsBypass(side.Sections[4]));
    EXPECT_EQ(side.Sections[2].FilterType, ftLowPassQ);
    EXPECT_NEAR(side.Sections[2].Q, AnalogQ(8, 2), 1e-12);
}

}  // namespace
