#pragma once
// Complex numbers and the base-10 log/pow every decibel conversion of the model goes through.
#include <cfenv>
#include <stdexcept>
#include <string>

namespace kormund {

// A division by zero, invalid operation or overflow in the parameter model. Raised before the
// routine that met it has changed anything, so the handler that catches it can just report it.
class FloatingPointError : public std::runtime_error {
public:
    enum Kind { ZeroDivide, InvalidOp, Overflow };
    FloatingPointError(Kind kind, const std::string& where);
    Kind kind() const { return kind_; }
    const std::string& where() const { return where_; }
    // The run time's text for the fault ("Floating point division by zero", ...).
    static const char* KindText(Kind kind);
private:
    Kind kind_;
    std::string where_;
};

// Marks the upper halves of the vector registers unused (vzeroupper where the processor has AVX).
// The GUI library's AVX2 fill routines return with them in use; while they are, every return from
// libm's AVX variants of log, atan, tan or pow into this SSE code stalls, which makes the response
// loops many times slower inside the program than in a bare process.
void ClearUpperVectorState();

// Clears the floating-point fault flags for one computation and throws FloatingPointError from
// Check() when the computation raised one. The caller's flags are restored on scope exit. It also
// starts the computation with the upper vector state clear (ClearUpperVectorState).
class FpGuard {
public:
    explicit FpGuard(const char* where);
    ~FpGuard();
    FpGuard(const FpGuard&) = delete;
    FpGuard& operator=(const FpGuard&) = delete;
    void Check() const;
private:
    const char* where_;
    std::fexcept_t saved_{};
};

// Forces computed values out before a flag check, so the compiler cannot move the work past it.
template <typename T>
inline void FpBarrierOne(T& v) {
    asm volatile("" : "+m"(v) : : "memory");
}
template <typename... T>
inline void FpBarrier(T&... v) {
    (FpBarrierOne(v), ...);
}

struct TComplex {
    double Re = 0.0;
    double Im = 0.0;
    bool operator==(const TComplex&) const = default;
};

// ln 10 as a double: the divisor of CompLog10 and the factor of CompPow10.
extern const double Ln10;

TComplex CompMake(double re, double im);
TComplex CompAdd(const TComplex& a, const TComplex& b);
TComplex CompMul(const TComplex& a, const TComplex& b);
// a / b by Smith's method; b = 0 throws FloatingPointError.
TComplex CompDiv(const TComplex& a, const TComplex& b);
double CompAbs(const TComplex& z);
TComplex CompExp(const TComplex& z);
// Angle of re + j*im in [-pi, pi); the negative real axis gives -pi.
double CompPhase(double re, double im);
double CompTan(double x);
// x must be > 0, otherwise FloatingPointError.
double CompLog10(double x);
double CompPow10(double x);

}  // namespace kormund
