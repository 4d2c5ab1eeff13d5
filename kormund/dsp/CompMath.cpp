/*
 * Complex arithmetic plus base-10 log and power, computed in long double and narrowed to double.
 * Every result passes through Checked, which throws FloatingPointError for a non-finite value.
 * Known singular inputs (a zero divisor, a zero cosine, a logarithm of zero or less) throw before
 * any computing. FpGuard is the flag-based alternative: construct it, compute, pass the results
 * through FpBarrier, call Check, and let the destructor restore the caller's flags.
 */
#include "kormund/dsp/CompMath.h"

#include <cmath>
#include <numbers>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kormund {

namespace {
using X = long double;
constexpr X Pi = std::numbers::pi_v<long double>;

[[noreturn, gnu::cold]] void Fault(double d, const char* where) {
    throw FloatingPointError(std::isnan(d) ? FloatingPointError::InvalidOp : FloatingPointError::Overflow,
                             where);
}

// A non-finite result of finite operands: NaN is an invalid operation, infinity an overflow.
inline double Checked(X v, const char* where) {
    // Narrowing first means a long double result beyond double's range becomes infinity and counts
    // as an overflow.
    double d = static_cast<double>(v);
    if (!std::isfinite(d)) [[unlikely]] Fault(d, where);
    return d;
}
}  // namespace

// Constant-initialised, so no start-up order can see it unset.
const double Ln10 = std::numbers::ln10;

const char* FloatingPointError::KindText(Kind kind) {
    switch (kind) {
        case ZeroDivide: return "Floating point division by zero";
        case InvalidOp: return "Invalid floating point operation";
        case Overflow: return "Floating point overflow";
    }
    // Reached only for a value outside the enumeration.
    return "Floating point error";
}

FloatingPointError::FloatingPointError(Kind kind, const std::string& where)
    : std::runtime_error(KindText(kind)), kind_(kind), where_(where) {}

void ClearUpperVectorState() {
#if defined(__AVX__)
    _mm256_zeroupper();
#elif defined(__x86_64__) || defined(__i386__)
    // This code is SSE only, so nothing of its own lives in the upper halves.
    static const bool avx = __builtin_cpu_supports("avx");
    // The CPU test runs only once. Without AVX, vzeroupper would be an illegal instruction, so it
    // is issued only when AVX is supported.
    if (avx) asm volatile("vzeroupper");
#endif
}

FpGuard::FpGuard(const char* where) : where_(where) {
    ClearUpperVectorState();
    // Saving before clearing lets Check see only the faults raised inside the guarded computation.
    // The destructor then puts back the caller's flags and drops these.
    fegetexceptflag(&saved_, FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
}

FpGuard::~FpGuard() { fesetexceptflag(&saved_, FE_ALL_EXCEPT); }

void FpGuard::Check() const {
    // Underflow and inexact are not checked. When several faults are raised, division by zero is
    // reported first, then invalid, then overflow.
    int raised = fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    if (raised & FE_DIVBYZERO) throw FloatingPointError(FloatingPointError::ZeroDivide, where_);
    if (raised & FE_INVALID) throw FloatingPointError(FloatingPointError::InvalidOp, where_);
    if (raised & FE_OVERFLOW) throw FloatingPointError(FloatingPointError::Overflow, where_);
}

TComplex CompMake(double re, double im) { return TComplex{re, im}; }

TComplex CompAdd(const TComplex& a, const TComplex& b) {
    X re = X(a.Re) + b.Re;
    X im = X(a.Im) + b.Im;
    return TComplex{Checked(re, "CompAdd"), Checked(im, "CompAdd")};
}

TComplex CompMul(const TComplex& a, const TComplex& b) {
    X re = X(a.Re) * b.Re - X(a.Im) * b.Im;
    X im = X(a.Re) * b.Im + X(a.Im) * b.Re;
    return TComplex{Checked(re, "CompMul"), Checked(im, "CompMul")};
}

TComplex CompDiv(const TComplex& a, const TComplex& b) {
    X re, im;
    // Dividing by the larger part of b keeps the denominator from overflowing. For example, a = 1
    // and b = 2 + j give r = -0.5, d = 2.5 and the result 0.4 - 0.2j.
    if (std::fabs(b.Re) > std::fabs(b.Im)) {
        X r = -X(b.Im) / b.Re;
        X d = (r * r + 1) * b.Re;
        re = (a.Re - a.Im * r) / d;
        im = (a.Re * r + a.Im) / d;
    } else {
        if (b.Im == 0.0)  // both parts zero: 0/0 in the ratio
            throw FloatingPointError(FloatingPointError::InvalidOp, "CompDiv");
        X r = X(b.Re) / b.Im;
        X d = (r * r + 1) * b.Im;
        re = (a.Re * r + a.Im) / d;
        im = (a.Im * r - a.Re) / d;
    }
    return TComplex{Checked(re, "CompDiv"), Checked(im, "CompDiv")};
}

double CompAbs(const TComplex& z) {
    return Checked(std::sqrt(X(z.Re) * z.Re + X(z.Im) * z.Im), "CompAbs");
}

TComplex CompExp(const TComplex& z) {
    X e = std::exp(X(z.Re));
    return TComplex{Checked(e * std::cos(X(z.Im)), "CompExp"),
                    Checked(e * std::sin(X(z.Im)), "CompExp")};
}

double CompPhase(double re, double im) {
    if (im == 0.0) return re >= 0.0 ? 0.0 : static_cast<double>(-Pi);
    if (re == 0.0) return im < 0.0 ? static_cast<double>(-Pi / 2) : static_cast<double>(Pi / 2);
    // The axes are handled above, so atan never divides by zero. For re < 0 the angle moves by pi
    // toward the sign of im: (-1, 1) gives -pi/4 + pi = 3pi/4.
    X t = std::atan(X(im) / re);
    if (re > 0.0) return Checked(t, "CompPhase");
    return Checked(im > 0.0 ? t + Pi : t - Pi, "CompPhase");
}

double CompTan(double x) {
    X c = std::cos(X(x));
    // Only an exactly zero cosine throws ZeroDivide; any other large quotient is left to Checked.
    if (c == 0.0L) throw FloatingPointError(FloatingPointError::ZeroDivide, "CompTan");
    return Checked(std::sin(X(x)) / c, "CompTan");
}

double CompLog10(double x) {
    // Zero is a division by zero, and a negative or NaN argument is an invalid operation, since
    // !(x > 0) is true for NaN. For example, log10(1000) = ln 1000 / ln 10 = 3.
    if (x == 0.0) throw FloatingPointError(FloatingPointError::ZeroDivide, "CompLog10");
    if (!(x > 0.0)) throw FloatingPointError(FloatingPointError::InvalidOp, "CompLog10");
    return Checked(std::log(X(x)) / Ln10, "CompLog10");
}

// An exponent too large for a double, such as 400, overflows to infinity and throws Overflow
// through Checked.
double CompPow10(double x) { return Checked(std::exp(X(x) * Ln10), "CompPow10"); }

}  // namespace kormund
