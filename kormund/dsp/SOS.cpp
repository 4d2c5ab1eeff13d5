/*
 * Designs the five coefficients of one biquad section for each filter type and computes the
 * frequency response of a cascade of sections. Each design works in long double under an FpGuard
 * and passes its result to Store. Store writes the coefficients only when no fault was raised and
 * every value is finite, so a failed design leaves the section as it was. The one exception is the
 * 0 dB shelf, which goes straight to SetBypass. CascadeResponse gets one curve per section from
 * SectionCurve, which keeps curves per grid in grid.SectionCache, and sums their dB and radians.
 * LowPassSectionQ and HighPassSectionQ invert the second-order pass form to get Q back from the
 * coefficients.
 */
#include "kormund/dsp/SOS.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace kormund {

namespace {
using X = long double;
constexpr X Pi = std::numbers::pi_v<long double>;
constexpr X Sqrt2 = std::numbers::sqrt2_v<long double>;

// Coefficients in the header's sign convention, denominator 1 - A1 z^-1 - A2 z^-2. The defaults
// match SetBypass, so a design that leaves b2 and a2 alone is first order.
struct Coefs {
    X b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// Writes the coefficients only when their computation raised no fault.
void Store(TSOS& s, Coefs c, const FpGuard& guard) {
    // The barrier makes the arithmetic finish before the guard reads the flags. Check throws on a
    // raised fault, and the isfinite loop also rejects Inf or NaN. Only after all three checks do
    // the members change.
    FpBarrier(c.b0, c.b1, c.b2, c.a1, c.a2);
    guard.Check();
    for (X v : {c.b0, c.b1, c.b2, c.a1, c.a2})
        if (!std::isfinite(v)) throw FloatingPointError(FloatingPointError::InvalidOp, "TSOS design");
    s.B0 = c.b0;
    s.B1 = c.b1;
    s.B2 = c.b2;
    s.A1 = c.a1;
    s.A2 = c.a2;
}

// Normalised angular frequency 2π·Freq/fs; 1000 Hz at 48000 Hz gives about 0.1309 rad.
X Omega(const TSOS& s, int32_t fs) { return 2 * Pi * s.Freq / fs; }
// tan(w/2), the bilinear frequency term; 1000 Hz at 48000 Hz gives about 0.0655.
X HalfTan(const TSOS& s, int32_t fs) { return CompTan(static_cast<double>(Omega(s, fs) / 2)); }
// The reciprocal form 1/tan(π·Freq/fs); at Freq = fs/4 this is 1/tan(π/4), so Kc = 1.
X PrewarpKc(const TSOS& s, int32_t fs) { return 1 / X(CompTan(static_cast<double>(Pi * s.Freq / fs))); }
// Converts dB to linear amplitude: 6 dB gives about 1.995 and -6 dB about 0.501.
X Db20(double gain) { return CompPow10(static_cast<double>(X(gain) / 20)); }

enum class Side { Low, High };

// A first-order shelf; the high side only swaps K for 1/K and flips the signs of b1 and a1. b2 and
// a2 keep the zeros from Coefs.
void Shelf6(TSOS& s, int32_t fs, Side side, TFilterType type) {
    FpGuard guard("TSOS shelf 6 dB");
    X G = Db20(s.Gain);
    if (s.Gain == 0.0) {  // 0/0 otherwise; the type is kept
        s.SetBypass();
        return;
    }
    X K = HalfTan(s, fs);
    // Gc is the gain at the corner. It is G/√2 above +3 dB, G·√2 below -3 dB and √G in between.
    X Gc;
    if (G > Sqrt2)
        Gc = G / Sqrt2;
    else if (G < 1 / Sqrt2)
        Gc = G * Sqrt2;
    else
        Gc = std::sqrt(G);
    // r places the pole so that the shelf passes through Gc at Freq. For example, 6 dB gives G ≈
    // 1.995, Gc ≈ 1.411 and r ≈ 0.705.
    X r = std::sqrt((Gc * Gc - 1) / (G * G - Gc * Gc));
    X p = side == Side::Low ? K * r : r / K;
    // n normalises the denominator. On the low side a1 = 2n - 1 = (1 - p)/(1 + p), the pole.
    X n = 1 / (1 + p);
    Coefs c;
    c.b0 = (G * p + 1) * n;
    if (side == Side::Low) {
        c.b1 = -(1 - G * p) * n;
        c.a1 = 2 * n - 1;
    } else {
        c.b1 = (1 - G * p) * n;
        c.a1 = -(2 * n - 1);
    }
    Store(s, c, guard);
    s.FilterType = type;
}

// A second-order shelf with √2 corner terms. V is the linear gain of |Gain|. A cut takes the
// boost's numerator as its denominator and the other way round, so +x dB and -x dB sections are
// exact inverses.
void Shelf12(TSOS& s, int32_t fs, Side side, TFilterType type) {
    FpGuard guard("TSOS shelf 12 dB");
    if (s.Gain == 0.0) {  // no 0 dB form; the type is kept
        s.SetBypass();
        return;
    }
    X K = HalfTan(s, fs);
    X V = CompPow10(static_cast<double>(X(std::fabs(s.Gain)) / 20));
    X sV = std::sqrt(V);
    X K2 = K * K;
    Coefs c;
    if (side == Side::Low) {
        if (s.Gain > 0) {
            X D = 1 + Sqrt2 * K + K2;
            c.b0 = (1 + sV * Sqrt2 * K + V * K2) / D;
            c.b1 = 2 * (V * K2 - 1) / D;
            c.b2 = (1 - sV * Sqrt2 * K + V * K2) / D;
            c.a1 = -2 * (K2 - 1) / D;
            c.a2 = -(1 - Sqrt2 * K + K2) / D;
        } else {
            X D = 1 + sV * Sqrt2 * K + V * K2;
            c.b0 = (1 + Sqrt2 * K + K2) / D;
            c.b1 = 2 * (K2 - 1) / D;
            c.b2 = (1 - Sqrt2 * K + K2) / D;
            c.a1 = -2 * (V * K2 - 1) / D;
            c.a2 = -(1 - sV * Sqrt2 * K + V * K2) / D;
        }
    } else {
        if (s.Gain > 0) {
            X D = 1 + Sqrt2 * K + K2;
            c.b0 = (V + sV * Sqrt2 * K + K2) / D;
            c.b1 = 2 * (K2 - V) / D;
            c.b2 = (V - sV * Sqrt2 * K + K2) / D;
            c.a1 = -2 * (K2 - 1) / D;
            c.a2 = -(1 - Sqrt2 * K + K2) / D;
        } else {
            X D = V + sV * Sqrt2 * K + K2;
            c.b0 = (1 + Sqrt2 * K + K2) / D;
            c.b1 = 2 * (K2 - 1) / D;
            c.b2 = (1 - Sqrt2 * K + K2) / D;
            c.a1 = -2 * (K2 - V) / D;
            c.a2 = -(V - sV * Sqrt2 * K + K2) / D;
        }
    }
    Store(s, c, guard);
    s.FilterType = type;
}

// The PassQ form with Q fixed at 1/√2: 2 + √2·sin w equals 2(1 + α) when α = sin w/√2. Gain is set
// to 0 only after Store has succeeded.
void ButterworthPass(TSOS& s, int32_t fs, Side side, TFilterType type) {
    FpGuard guard("TSOS Butterworth");
    X w = Omega(s, fs);
    X sw = std::sin(w), cw = std::cos(w);
    X d = 2 + Sqrt2 * sw;
    X cc = side == Side::Low ? (1 - cw) / d : (1 + cw) / d;
    Coefs c;
    c.b0 = cc;
    c.b1 = side == Side::Low ? 2 * cc : -2 * cc;
    c.b2 = cc;
    c.a1 = 4 * cw / d;
    c.a2 = -(2 - Sqrt2 * sw) / d;
    Store(s, c, guard);
    s.FilterType = type;
    s.Gain = 0.0;
}

// alpha = sin w/(2Q). Q = 0 makes alpha infinite and a2 NaN, so Store throws and the section is
// kept.
void PassQ(TSOS& s, int32_t fs, Side side, TFilterType type) {
    FpGuard guard("TSOS pass Q");
    X w = Omega(s, fs);
    X sw = std::sin(w), cw = std::cos(w);
    X alpha = sw / (2 * X(s.Q));
    X d = 2 * (1 + alpha);
    X cc = side == Side::Low ? (1 - cw) / d : (1 + cw) / d;
    Coefs c;
    c.b0 = cc;
    c.b1 = side == Side::Low ? 2 * cc : -2 * cc;
    c.b2 = cc;
    c.a1 = 4 * cw / d;
    c.a2 = -2 * (1 - alpha) / d;
    Store(s, c, guard);
    s.FilterType = type;
}

// First-order pass with its pole at p = (1 - K)/(1 + K). The low pass has unit gain at DC, since
// (b0 + b1)/(1 - a1) = 1, and the high pass has unit gain at Nyquist. At fs/4, K = 1 and p = 0.
void Pass1(TSOS& s, int32_t fs, Side side, TFilterType type) {
    FpGuard guard("TSOS first order");
    X K = HalfTan(s, fs);
    X p = (1 - K) / (1 + K);
    Coefs c;
    X cc = side == Side::Low ? (1 - p) / 2 : (1 + p) / 2;
    c.b0 = cc;
    c.b1 = side == Side::Low ? cc : -cc;
    c.b2 = 0;
    c.a1 = p;
    c.a2 = 0;
    Store(s, c, guard);
    s.FilterType = type;
    s.Gain = 0.0;
}

// Band pass and stop band share the effective Q and the pole radius term.
X BandN(const TSOS& s, int32_t fs, X w) {
    // Q is floored at 2·Freq/fs, so w/Qe never exceeds π and the tan argument stays at or below
    // π/2. For example, 1000 Hz at 48000 Hz floors Q at about 0.0417, and n stays within (0, 1].
    X Qe = s.Q;
    X minQ = 2 * X(s.Freq) / fs;
    if (Qe < minQ) Qe = minQ;
    X t = CompTan(static_cast<double>((w / Qe) / 2));
    return 1 / (1 + t);
}

// A is the square root of the linear gain, and Q works as the shelf slope. R below 0.1 gives beta
// = 0.1, so beta stays real when R is negative. For example, 0 dB with Q 0.707 gives A = 1, R ≈
// 2.83 and beta ≈ 1.68.
void ShelfQ(TSOS& s, int32_t fs, Side side, TFilterType type) {
    FpGuard guard("TSOS shelf Q");
    X A = std::sqrt(Db20(s.Gain));
    X R = (A * A + 1) / X(s.Q) - (A - 1) * (A - 1);
    X beta = R < X(0.1) ? X(0.1) : std::sqrt(R);
    X w = Omega(s, fs);
    X cw = std::cos(w), sw = std::sin(w);
    Coefs c;
    if (side == Side::Low) {
        X a0 = (A + 1) + (A - 1) * cw + beta * sw;
        c.b0 = A * ((A + 1) - (A - 1) * cw + beta * sw) / a0;
        c.b1 = 2 * A * ((A - 1) - (A + 1) * cw) / a0;
        c.b2 = A * ((A + 1) - (A - 1) * cw - beta * sw) / a0;
        c.a1 = 2 * ((A - 1) + (A + 1) * cw) / a0;
        c.a2 = -((A + 1) + (A - 1) * cw - beta * sw) / a0;
    } else {
        X a0 = (A + 1) - (A - 1) * cw + beta * sw;
        c.b0 = A * ((A + 1) + (A - 1) * cw + beta * sw) / a0;
        c.b1 = -2 * A * ((A - 1) + (A + 1) * cw) / a0;
        c.b2 = A * ((A + 1) + (A - 1) * cw - beta * sw) / a0;
        c.a1 = -2 * ((A - 1) - (A + 1) * cw) / a0;
        c.a2 = -((A + 1) - (A - 1) * cw - beta * sw) / a0;
    }
    Store(s, c, guard);
    s.FilterType = type;
}
}  // namespace

// Unity pass-through. FilterType, Gain, Freq and Q stay as they are, which is how the 0 dB shelves
// keep their type.
void TSOS::SetBypass() {
    B0 = 1;
    B1 = B2 = A1 = A2 = 0;
}

// alpha·A in the numerator and alpha/A in the denominator set the boost or cut at Freq. At 0 dB, A
// = 1 and the numerator equals the denominator, so the section is flat.
void TSOS::DesignPeaking(int32_t SampleRate) {
    FpGuard guard("DesignPeaking");
    X w = Omega(*this, SampleRate);
    X A = std::sqrt(Db20(Gain));
    X alpha = std::sin(w) / (2 * X(Q));
    X cw = std::cos(w);
    X a0 = 1 + alpha / A;
    Coefs c;
    c.b0 = (1 + alpha * A) / a0;
    c.b1 = -2 * cw / a0;
    c.b2 = (1 - alpha * A) / a0;
    c.a1 = 2 * cw / a0;
    c.a2 = -(1 - alpha / A) / a0;
    Store(*this, c, guard);
    FilterType = ftPeaking;
}

void TSOS::DesignPeakingConstQ(int32_t SampleRate) {
    FpGuard guard("DesignPeakingConstQ");
    // At exactly 12000 Hz the prewarp takes pi * 12000.5 instead.
    double arg = Freq == 12000.0 ? 37700.68263940432 / SampleRate
                                 : static_cast<double>(Pi * Freq / SampleRate);
    X Kc = 1 / X(CompTan(arg));
    X Vb, Vc;
    // A boost puts its gain into the numerator's middle term (Vb) and a cut into the denominator's
    // (Vc), so x dB of cut exactly inverts x dB of boost. For example, -6 dB gives Vb = 1 and Vc ≈
    // 1.995.
    if (Gain >= 0) {
        Vb = Db20(Gain);
        Vc = 1;
    } else {
        Vb = 1;
        Vc = CompPow10(static_cast<double>(X(-Gain) / 20));
    }
    X K2 = Kc * Kc;
    X D = K2 + (Vc / X(Q)) * Kc + 1;
    Coefs c;
    c.b0 = (K2 + (Vb / X(Q)) * Kc + 1) / D;
    c.b1 = 2 * (1 - K2) / D;
    c.b2 = (1 - (Vb / X(Q)) * Kc + K2) / D;
    c.a1 = -2 * (1 - K2) / D;
    c.a2 = -(1 - (Vc / X(Q)) * Kc + K2) / D;
    Store(*this, c, guard);
    FilterType = ftPeakingConstQ;
}

void TSOS::DesignLowShelf6(int32_t SampleRate) { Shelf6(*this, SampleRate, Side::Low, ftLowShelf6); }
void TSOS::DesignHighShelf6(int32_t SampleRate) { Shelf6(*this, SampleRate, Side::High, ftHighShelf6); }
void TSOS::DesignLowShelf12(int32_t SampleRate) { Shelf12(*this, SampleRate, Side::Low, ftLowShelf12); }
void TSOS::DesignHighShelf12(int32_t SampleRate) {
    Shelf12(*this, SampleRate, Side::High, ftHighShelf12);
}
void TSOS::DesignLowPassButterworth(int32_t SampleRate) {
    ButterworthPass(*this, SampleRate, Side::Low, ftLowPassButterworth);
}
void TSOS::DesignHighPassButterworth(int32_t SampleRate) {
    ButterworthPass(*this, SampleRate, Side::High, ftHighPassButterworth);
}
void TSOS::DesignLowPassQ(int32_t SampleRate) {
    PassQ(*this, SampleRate, Side::Low, ftLowPassQ);
    Gain = 0.0;
}
void TSOS::DesignHighPassQ(int32_t SampleRate) { PassQ(*this, SampleRate, Side::High, ftHighPassQ); }

// Gain scales the whole response linearly. b1 = 0 and b2 = -b0 put the zeros at DC and at Nyquist.
void TSOS::DesignBandPass(int32_t SampleRate) {
    FpGuard guard("DesignBandPass");
    X w = Omega(*this, SampleRate);
    X G = Db20(Gain);
    X n = BandN(*this, SampleRate, w);
    X cw = std::cos(w);
    Coefs c;
    c.b0 = (1 - n) * G;
    c.b1 = 0;
    c.b2 = -(1 - n) * G;
    c.a1 = 2 * n * cw;
    c.a2 = -(2 * n - 1);
    Store(*this, c, guard);
    FilterType = ftBandPass;
}

// The numerator n(1 - 2cos w·z^-1 + z^-2) puts its zeros on the unit circle at w. The poles are
// the band pass's, and Gain is not read.
void TSOS::DesignStopBand(int32_t SampleRate) {
    FpGuard guard("DesignStopBand");
    X w = Omega(*this, SampleRate);
    X n = BandN(*this, SampleRate, w);
    X cw = std::cos(w);
    Coefs c;
    c.b0 = n;
    c.b1 = -2 * n * cw;
    c.b2 = n;
    c.a1 = 2 * n * cw;
    c.a2 = -(2 * n - 1);
    Store(*this, c, guard);
    FilterType = ftStopBand;
}

// b1 evaluates to 1 and A1 = -b0, so H = (b0 + z^-1)/(1 + b0 z^-1), which has unit magnitude
// everywhere. At Freq = fs/4, Kc = 1 and b0 = 0, which gives a pure one-sample delay.
void TSOS::DesignAllPass1(int32_t SampleRate) {
    FpGuard guard("DesignAllPass1");
    X Kc = PrewarpKc(*this, SampleRate);
    Coefs c;
    c.b0 = (1 - Kc) / (1 + Kc);
    c.b1 = (1 + Kc) / (1 + Kc);
    c.b2 = 0;
    c.a1 = -(1 - Kc) / (1 + Kc);
    c.a2 = 0;
    Store(*this, c, guard);
    FilterType = ftAllPass1;
}

// The numerator is the standard-form denominator reversed: b0 = -A2, b1 = -A1 and b2 = D/D = 1.
// This is the second-order all-pass form.
void TSOS::DesignAllPass2(int32_t SampleRate) {
    FpGuard guard("DesignAllPass2");
    X Kc = PrewarpKc(*this, SampleRate);
    X K2 = Kc * Kc;
    X D = 1 + Kc / X(Q) + K2;
    Coefs c;
    c.b0 = (1 - Kc / X(Q) + K2) / D;
    c.b1 = 2 * (1 - K2) / D;
    c.b2 = (1 + Kc / X(Q) + K2) / D;
    c.a1 = -2 * (1 - K2) / D;
    c.a2 = -(1 - Kc / X(Q) + K2) / D;
    Store(*this, c, guard);
    FilterType = ftAllPass2;
}

void TSOS::DesignLowPass1(int32_t SampleRate) { Pass1(*this, SampleRate, Side::Low, ftLowPass1); }
void TSOS::DesignHighPass1(int32_t SampleRate) { Pass1(*this, SampleRate, Side::High, ftHighPass1); }
void TSOS::DesignLowShelfQ(int32_t SampleRate) { ShelfQ(*this, SampleRate, Side::Low, ftLowShelfQ); }
void TSOS::DesignHighShelfQ(int32_t SampleRate) { ShelfQ(*this, SampleRate, Side::High, ftHighShelfQ); }

// These doubles are also the values that SectionCurve compares bit for bit when it looks up a
// cached curve.
double TSOS::GetCoef(uint8_t index) const {
    switch (index) {
        case 0: return static_cast<double>(B0);
        case 1: return static_cast<double>(B1);
        case 2: return static_cast<double>(B2);
        case 3: return static_cast<double>(A1);
        case 4: return static_cast<double>(A2);
    }
    throw std::out_of_range("TSOS.GetCoef index");
}

namespace {
// One section's response at one grid point, the CompMath operations written out in doubles: the
// curves are single precision, so the extended intermediates of the routines would not show.
struct PointResponse {
    TComplex h;
    double db, rad;
};

// z is a ZInvGrid entry, so the polynomials are in z^-1. The denominator is in the standard sign
// form, which is why CascadeResponse negates A1 and A2 first.
inline PointResponse EvaluatePoint(const TComplex& z, double b0, double b1, double b2, double a1,
                                   double a2) {
    // numerator b0 + z(b1 + z b2), denominator 1 + z(a1 + z a2), Horner's rule
    double nr = z.Re * b2 + b1, ni = z.Im * b2;
    double tr = z.Re * nr - z.Im * ni, ti = z.Re * ni + z.Im * nr;
    nr = b0 + tr;
    ni = ti;
    double dr = z.Re * a2 + a1, di = z.Im * a2;
    tr = z.Re * dr - z.Im * di;
    ti = z.Re * di + z.Im * dr;
    dr = 1.0 + tr;
    di = ti;
    PointResponse p;
    if (std::fabs(dr) > std::fabs(di)) {  // Smith's division, as CompDiv
        const double r = -di / dr, d = (r * r + 1) * dr;
        p.h = {(nr - ni * r) / d, (nr * r + ni) / d};
    } else {
        // dr and di are both zero, so the denominator vanishes at this grid point.
        if (di == 0.0) throw FloatingPointError(FloatingPointError::InvalidOp, "CascadeResponse");
        const double r = dr / di, d = (r * r + 1) * di;
        p.h = {(nr * r + ni) / d, (ni * r - nr) / d};
    }
    const double abs = std::sqrt(p.h.Re * p.h.Re + p.h.Im * p.h.Im);
    // A response of exactly zero has no dB value, so log(0) is refused.
    if (abs == 0.0) throw FloatingPointError(FloatingPointError::ZeroDivide, "CascadeResponse");
    p.db = 20 * (std::log(abs) / Ln10);
    // CompPhase's branch rule
    const double re = p.h.Re, im = p.h.Im;
    constexpr double pi = std::numbers::pi;
    if (im == 0.0)
        p.rad = re >= 0.0 ? 0.0 : -pi;
    else if (re == 0.0)
        p.rad = im < 0.0 ? -pi / 2 : pi / 2;
    else if (re > 0.0)
        p.rad = std::atan(im / re);
    else
        p.rad = im > 0.0 ? std::atan(im / re) + pi : std::atan(im / re) - pi;
    return p;
}

// Both editors redraw a cascade after every control they set, mostly with all but one section as
// before; a section is evaluated once and its curve reused while its coefficients and the grid stay.
constexpr size_t SectionCacheSize = 32;

const TSectionCurve& SectionCurve(TFreqGrid& grid, const std::array<double, 5>& coefs) {
    TSectionCache& cache = grid.SectionCache;
    const int last = grid.GridPoints;
    const size_t zbytes = sizeof(TComplex) * size_t(last + 1);
    // A change in the point count or in any ZInv value invalidates every curve, because each was
    // evaluated on the old grid. The new grid then becomes the reference.
    if (cache.Points != last || std::memcmp(cache.ZInv.data(), grid.ZInvGrid.data(), zbytes) != 0) {
        for (TSectionCurve& c : cache.Curves) c.Valid = false;
        cache.Points = last;
        std::memcpy(cache.ZInv.data(), grid.ZInvGrid.data(), zbytes);
    }
    auto& curves = cache.Curves;
    TSectionCurve* slot = nullptr;
    for (TSectionCurve& c : curves) {
        // A hit needs all five doubles to be bit-identical.
        if (c.Valid && std::memcmp(c.Coefs.data(), coefs.data(), sizeof coefs) == 0) {
            c.LastUse = ++cache.Uses;
            feraiseexcept(c.Flags);
            return c;
        }
        // The slot chosen is the last invalid slot if any exists, otherwise the least recently
        // used valid one.
        if (!slot || !c.Valid || (slot->Valid && c.LastUse < slot->LastUse)) slot = &c;
    }
    // The cache grows to 32 entries while no invalid slot is free. After that, the least recently
    // used curve is overwritten.
    if (curves.size() < SectionCacheSize && (!slot || slot->Valid)) slot = &curves.emplace_back();

    // The evaluation's own flags are kept with the curve, so that a reuse raises them again.
    slot->Valid = false;
    // The caller's flags are set aside and cleared so that fetestexcept sees only this evaluation.
    // They are restored afterwards, with the new flags raised on top.
    std::fexcept_t outer;
    fegetexceptflag(&outer, FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    const auto [b0, b1, b2, a1, a2] = coefs;
    // Valid stays false until every point is done, so a throw from EvaluatePoint leaves this slot
    // free for reuse.
    for (int i = 0; i <= last; ++i) {
        const PointResponse p = EvaluatePoint(grid.ZInvGrid[i], b0, b1, b2, a1, a2);
        slot->H[i] = p.h;
        slot->Db[i] = p.db;
        slot->Rad[i] = p.rad;
    }
    FpBarrier(slot->H, slot->Db, slot->Rad);
    slot->Flags = fetestexcept(FE_ALL_EXCEPT);
    fesetexceptflag(&outer, FE_ALL_EXCEPT);
    feraiseexcept(slot->Flags);
    slot->Coefs = coefs;
    slot->Valid = true;
    slot->LastUse = ++cache.Uses;
    return *slot;
}
}  // namespace

void CascadeResponse(TFreqGrid& grid, std::span<const TSOS* const> sections, int32_t count,
                     TResponseCurve& magnitude, TResponseCurve& phase) {
    if (grid.GridPoints < 0 || grid.GridPoints >= GridSize)
        throw std::out_of_range("CascadeResponse: GridPoints");
    // count ≤ 0 passes these checks and yields all-zero curves, with SectionResponse left
    // untouched.
    if (count > 0 && static_cast<size_t>(count) > sections.size())
        throw std::out_of_range("CascadeResponse: count");
    for (int32_t k = 0; k < count; ++k)
        if (!sections[k]) throw std::invalid_argument("CascadeResponse: missing section");
    FpGuard guard("CascadeResponse");
    const int last = grid.GridPoints;
    // Built aside and handed over only when no fault was met; the points past `last` stay.
    TResponseCurve mag, ph;
    for (int i = 0; i <= last; ++i) mag[i] = ph[i] = 0.0f;
    const TSectionCurve* lastCurve = nullptr;
    for (int32_t k = 0; k < count; ++k) {
        const TSOS* s = sections[k];
        // A1 and A2 are negated to turn 1 - A1 z^-1 - A2 z^-2 into the 1 + a1 z^-1 + a2 z^-2 that
        // EvaluatePoint expects.
        const TSectionCurve& curve =
            SectionCurve(grid, {s->GetCoef(0), s->GetCoef(1), s->GetCoef(2), -s->GetCoef(3), -s->GetCoef(4)});
        for (int i = 0; i <= last; ++i) {
            // dB values add because magnitudes multiply in a cascade. A sum within 1e-8 of zero is
            // snapped to 0, so a boost followed by an equal cut shows an exact 0 dB line.
            mag[i] = static_cast<float>(mag[i] + curve.Db[i]);
            if (std::fabs(mag[i]) < 1e-8) mag[i] = 0.0f;
            ph[i] = static_cast<float>(ph[i] + curve.Rad[i]);
        }
        lastCurve = &curve;  // the last section's stays in place: no section is looked up after it
    }
    FpBarrier(mag, ph);
    guard.Check();
    // A sum can overflow float without a flag from the double section curves, so each point is
    // checked before anything is handed over.
    for (int i = 0; i <= last; ++i)
        if (!std::isfinite(mag[i]) || !std::isfinite(ph[i]))
            throw FloatingPointError(FloatingPointError::Overflow, "CascadeResponse");
    const size_t points = size_t(last + 1);
    std::copy_n(mag.begin(), points, magnitude.begin());
    std::copy_n(ph.begin(), points, phase.begin());
    if (lastCurve) std::copy_n(lastCurve->H.begin(), points, grid.SectionResponse.begin());
}

// For the PassQ low-pass form, A1/(2·B0) + 1 = (1 + cos w)/(1 - cos w), so x = cot(w/2). Then 1/B0
// - 1 - x² = 2α/(1 - cos w), and y = α/sin w = 1/(2Q), which returns Q.
double LowPassSectionQ(const TSOS& section) {
    FpGuard guard("LowPassSectionQ");
    X x = std::sqrt(section.A1 / (2 * section.B0) + 1);
    X y = ((1 / section.B0 - 1) - x * x) / (2 * x);
    X q = 1 / (2 * y);
    // When y = 0, as for a first-order section at fs/4, the division faults and Check throws
    // FloatingPointError instead of returning Inf.
    FpBarrier(q);
    guard.Check();
    return static_cast<double>(q);
}

// For the PassQ high-pass form, 2·B0/(2·B0 - A1) also gives x = cot(w/2), and x/(2·B0) - (x² +
// 1)/(2x) reduces to α/sin w = 1/(2Q).
double HighPassSectionQ(const TSOS& section) {
    FpGuard guard("HighPassSectionQ");
    X x = std::sqrt(2 * section.B0 / (2 * section.B0 - section.A1));
    X y = x / (2 * section.B0) - (x * x + 1) / (2 * x);
    X q = 1 / (2 * y);
    FpBarrier(q);
    guard.Check();
    return static_cast<double>(q);
}

}  // namespace kormund
