/*
 * Designs a crossover filter into the side's TSOS sections 1..8. Design resets all eight to bypass
 * and dispatches on XoverType to a Butterworth, Linkwitz-Riley, Bessel or Q-cascade design. It
 * then records in UsedSections how many sections that design fills. Each design runs inside
 * AllOrNothing, which copies Sections, Order, UsedSections and Fc and restores them before
 * rethrowing, so a failed design leaves the side unchanged. Bessel sections are scaled from the
 * BesselA/BesselB slot tables, and Q-cascade sections are designed from each section's own Freq
 * and Q.
 */
#include "kormund/dsp/XOVER.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "ui/Dialogs.h"

namespace kormund {

// For slot q, a section's Freq is scaled by √BesselB[q] and its Q is set to
// √BesselB[q]/BesselA[q]. The slots where BesselB is 0 are the ones that odd orders skip for their
// first-order section.
const RangeArray<float, 1, 20> BesselA{{1.0f, 1.3617f, 0.756f, 0.9996f, 1.3397f, 0.7743f, 0.6656f,
                                        1.1402f, 0.6216f, 1.2217f, 0.9686f, 0.5131f, 0.5937f,
                                        1.0944f, 0.8304f, 0.4332f, 1.1112f, 0.9754f, 0.7202f,
                                        0.3728f}};
const RangeArray<float, 1, 20> BesselB{{0.0f, 0.618f, 0.0f, 0.4772f, 0.4889f, 0.389f, 0.0f, 0.4128f,
                                        0.3245f, 0.3887f, 0.3505f, 0.2756f, 0.0f, 0.3395f, 0.3011f,
                                        0.2381f, 0.3162f, 0.2979f, 0.2621f, 0.2087f}};
// Indexed by order/2 for the odd orders 1, 3, 5 and 7. A low pass multiplies the first section's
// Freq by this value and a high pass divides by it.
const RangeArray<float, 0, 3> BesselFirstOrderScale{{1.0f, 1.323f, 1.502f, 1.684f}};
// Indexed by order. A Bessel low pass whose Sections[1].Freq exceeds this value is clamped instead
// of designed.
const RangeArray<float, 1, 8> BesselMaxCutoff{
    {20000.0f, 18800.0f, 16500.0f, 14900.0f, 13650.0f, 12550.0f, 11650.0f, 10900.0f}};
// Order n uses SectionsFor(n) consecutive slots starting here. For example, order 5 spends slot 7
// on its first-order section and uses 8 and 9 for its two second-order sections.
const RangeArray<int32_t, 1, 8> BesselFirstSlot{{1, 2, 3, 5, 7, 10, 13, 17}};

namespace {
using X = long double;
constexpr X Pi = std::numbers::pi_v<long double>;

bool IsOdd(int32_t n) { return n % 2 != 0; }

// One first-order section for an odd order plus order/2 second-order ones; 5 gives 3 and 4 gives
// 2.
int32_t SectionsFor(int32_t order) { return IsOdd(order) ? order / 2 + 1 : order / 2; }

// Shortest decimal text of a float ("18800").
std::string FloatText(float v) {
    char buf[32];
    // to_chars without a format gives the shortest text that reads back to the same float, and 32
    // chars is enough for any float.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Runs a redesign; on an exception the side is put back as it was.
template <typename F>
void AllOrNothing(TXOVERPB& side, F&& f) {
    // Copied by value, so the restore puts back every section's coefficients and parameters.
    auto sections = side.Sections;
    int32_t order = side.Order, used = side.UsedSections;
    double fc = side.Fc;
    try {
        f();
    } catch (...) {
        side.Sections = sections;
        side.Order = order;
        side.UsedSections = used;
        side.Fc = fc;
        throw;
    }
}
}  // namespace

void TXOVERPB::ResetSections(int32_t lo, int32_t hi) {
    for (int32_t k = lo; k <= hi; ++k) Sections[k].SetBypass();
    // Set to 1 whatever the range, so a design that returns early reports one used section.
    UsedSections = 1;
}

void TXOVERPB::Design(int32_t SampleRate) {
    // Types past the Q cascade return at once, leaving the sections and UsedSections as they were.
    if (XoverType > xtQCascadeHP) return;
    AllOrNothing(*this, [&] {
        ResetSections(1, 8);
        if (XoverType == xtBypass) {
            UsedSections = 1;
            return;
        }
        // The sections hold orders 1..8 only; anything else stays bypass.
        if (Order < 1 || Order > 8) return;
        const int32_t sign = IsOdd(XoverType) ? +1 : -1;  // odd codes are the low passes
        switch (XoverType) {
            case xtButterworthLP:
            case xtButterworthHP:
                DesignButterworth(Order, 1, Fc, sign, SampleRate);
                UsedSections = SectionsFor(Order);
                break;
            case xtLinkwitzRileyLP:
            case xtLinkwitzRileyHP: {
                // Odd orders are rounded up and written back to Order. Two equal Butterworth
                // halves of order h are cascaded. Order 2 puts a first-order section in slots 1
                // and 2, and orders 6 and 8 fill slots 1–2 and then 3–4. If the second half
                // throws, Design's AllOrNothing also undoes the first half and Order.
                if (IsOdd(Order)) Order = Order + 1;
                const int32_t h = Order / 2;
                const bool pairOfTwo = Order == 2 || Order == 4;
                DesignButterworth(h, 1, Fc, sign, SampleRate);
                DesignButterworth(h, pairOfTwo ? 2 : 3, Fc, sign, SampleRate);
                UsedSections = pairOfTwo ? 2 : 4;
                break;
            }
            case xtBesselLP:
            case xtBesselHP:
                // Set before DesignBessel, so it stays set even when the cutoff is clamped and no
                // section is designed.
                UsedSections = SectionsFor(Order);
                DesignBessel(Order, sign, SampleRate);
                break;
            case xtQCascadeLP:
            case xtQCascadeHP:
                UsedSections = SectionsFor(Order);
                DesignQCascade(Order, sign, SampleRate);
                break;
            default:
                break;
        }
    });
}

// A bilinear Butterworth design written into consecutive sections starting at `first`. For a high
// pass, g = 1/tan(w/2) turns the low-pass formulas into their mirror. An odd order puts its
// first-order section first.
void TXOVERPB::DesignButterworth(int32_t order, int32_t first, double fc, int32_t sign,
                                 int32_t SampleRate) {
    AllOrNothing(*this, [&] {
        FpGuard guard("DesignButterworth");
        const X w = 2 * Pi * fc / SampleRate;
        const X t = CompTan(static_cast<double>(w / 2));
        const X g = sign == -1 ? 1 / t : t;
        const int32_t h = order / 2;
        int32_t k = first;
        // Freq and Q are set from the coefficients already written, so the section's parameters
        // describe what it runs.
        auto finish = [&](TSOS& s, bool firstOrder) {
            s.Freq = fc;
            try {
                s.Q = sign == +1 ? LowPassSectionQ(s) : HighPassSectionQ(s);
            } catch (const FloatingPointError&) {
                // A first-order section at a quarter of the sample rate has no Q to recover;
                // it keeps the one it had (nothing reads it).
                if (!firstOrder) throw;
            }
            if (firstOrder)
                s.FilterType = sign == +1 ? ftLowPass1 : ftHighPass1;
            else
                s.FilterType = sign == +1 ? ftLowPassQ : ftHighPassQ;
        };
        // Here b1 = ±b0 and a1 = ∓(g - 1)/(g + 1). At fs/4, g = 1 and a1 = 0.
        if (IsOdd(order)) {
            X b0 = g / (g + 1);
            X b1 = sign * b0;
            X a1 = -sign * (g - 1) / (g + 1);
            FpBarrier(b0, b1, a1);
            guard.Check();
            TSOS& s = Sections[k];
            s.B0 = b0;
            s.B1 = b1;
            s.B2 = 0;
            s.A1 = a1;
            s.A2 = 0;
            finish(s, true);
            ++k;
        }
        for (int32_t u = 1; u <= h; ++u) {
            // Pole angle of pair u. For example, order 2 with u = 1 gives 3π/4, so E = 1 + √2·g +
            // g², and order 3 with u = 1 gives 2π/3.
            X theta = ((order - 1) + 2 * u) * Pi / (2 * order);
            X ct = std::cos(theta);
            X E = 1 - 2 * g * ct + g * g;
            X G = g * g / E;
            X a1 = sign * (-2 * (g * g - 1) / E);
            X a2 = -(1 + 2 * g * ct + g * g) / E;
            X b1 = 2 * G * sign;
            // Faults are checked before the section is touched, so Sections[k] keeps its old
            // values when one is raised.
            FpBarrier(G, a1, a2, b1);
            guard.Check();
            TSOS& s = Sections[k];
            s.B0 = G;
            s.B1 = b1;
            s.B2 = G;
            s.A1 = a1;
            s.A2 = a2;
            finish(s, false);
            ++k;
        }
    });
}

void TXOVERPB::DesignBessel(int32_t order, int32_t sign, int32_t SampleRate) {
    const float limit = BesselMaxCutoff[order];
    // Only a low pass is limited, and only Sections[1].Freq is compared. On a clamp, slots 1..3
    // and Fc take the limit, the callback is told, and the sections are left as they were, which
    // is bypass when called from Design.
    if (sign == +1 && Sections[1].Freq > limit) {
        ui::ShowMessage("Maximum Bessel Cutoff = " + FloatText(limit) + " for LowPass of order " +
                        std::to_string(order));
        for (int32_t k = 1; k <= 3; ++k) Sections[k].Freq = limit;
        Fc = limit;
        if (OnBesselCutoffClamp) OnBesselCutoffClamp(limit);
        return;
    }
    AllOrNothing(*this, [&] {
        FpGuard guard("DesignBessel");
        int32_t q = BesselFirstSlot[order];
        const int32_t h = order / 2;
        int32_t k = 1;
        if (IsOdd(order)) {
            TSOS& s = Sections[1];
            const X scale = BesselFirstOrderScale[h];
            // Scales the section's current Freq in place, so the result depends on the value the
            // section held before the call.
            s.Freq = static_cast<double>(sign == +1 ? s.Freq * scale : s.Freq / scale);
            if (sign == +1)
                s.DesignLowPass1(SampleRate);
            else
                s.DesignHighPass1(SampleRate);
            // Skips the slot that belongs to the first-order section.
            ++q;
            k = 2;
        }
        for (int32_t u = 0; u < h; ++u, ++k, ++q) {
            TSOS& s = Sections[k];
            // A low pass divides Freq by root and a high pass multiplies by it. For example, order
            // 2 uses slot 2: root ≈ 0.786, Q ≈ 0.577, and a 1000 Hz low pass moves to about 1272
            // Hz.
            const X root = std::sqrt(X(BesselB[q]));
            s.Freq = static_cast<double>(sign == +1 ? s.Freq / root : s.Freq * root);
            s.Q = static_cast<double>(root / BesselA[q]);
            // Faults from the sqrt or the Q division surface here, before the section is
            // redesigned.
            guard.Check();
            if (sign == +1)
                s.DesignLowPassQ(SampleRate);
            else
                s.DesignHighPassQ(SampleRate);
        }
    });
}

// Each section is designed from its own Freq and Q, so these must be set beforehand. UsedSections
// comes from Design.
void TXOVERPB::DesignQCascade(int32_t order, int32_t sign, int32_t SampleRate) {
    AllOrNothing(*this, [&] {
        const int32_t h = order / 2;
        int32_t k = 1;
        if (IsOdd(order)) {
            if (sign == -1)
                Sections[1].DesignHighPass1(SampleRate);
            else
                Sections[1].DesignLowPass1(SampleRate);
            k = 2;
        }
        for (int32_t u = 0; u < h; ++u, ++k) {
            if (sign == -1)
                Sections[k].DesignHighPassQ(SampleRate);
            else
                Sections[k].DesignLowPassQ(SampleRate);
        }
    });
}

}  // namespace kormund
