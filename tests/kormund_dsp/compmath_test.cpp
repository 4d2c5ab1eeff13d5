/*
 * Tests for the complex and real number helpers. They check that CompPhase stays within [-Pi, Pi)
 * and decides the axes exactly, that CompDiv gives the same quotient on both branches, and that
 * log10 and pow10 round-trip. Faults are reported as a FloatingPointError carrying a kind. The
 * tests also check that a result may share storage with an operand, and that FpGuard reports
 * faults raised inside its scope while restoring the caller's flags. On x86-64 they check that the
 * guard starts with the upper vector state clear.
 */
#include "kormund/dsp/CompMath.h"

#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cfenv>
#include <cmath>
#include <numbers>

using namespace kormund;

namespace {
constexpr double Pi = std::numbers::pi;

struct PhaseCase {
    double re, im, expected;
};

TEST(CompPhase, AxesAndQuadrants) {
    // (-1, 0) must give -Pi, not +Pi, so the range includes -Pi and excludes Pi. A negative zero
    // real part and a real part of -1e-300 must not tip the result across the axis.
    const PhaseCase cases[] = {
        {-1, 0, -Pi},          {0, 0, 0},         {-0.0, 0, 0},     {2, 0, 0},
        {0, 2, Pi / 2},        {0, -2, -Pi / 2},  {1, 1, Pi / 4},   {1, -1, -Pi / 4},
        {-1, -1, -3 * Pi / 4}, {-1, 1, 3 * Pi / 4}, {-1e-300, 1, Pi / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.re << " " << c.im);
        EXPECT_NEAR(CompPhase(c.re, c.im), c.expected, 1e-15);
        // The range bounds are checked for every case, on top of closeness to the expected value.
        EXPECT_LT(CompPhase(c.re, c.im), Pi);
        EXPECT_GE(CompPhase(c.re, c.im), -Pi);
    }
    // The axes are decided exactly, not through the arc tangent.
    EXPECT_EQ(CompPhase(-1, 0), -Pi);
    EXPECT_EQ(CompPhase(0, 0), 0.0);
    EXPECT_EQ(CompPhase(0, 2), Pi / 2);
    EXPECT_EQ(CompPhase(0, -2), -Pi / 2);
}

TEST(CompDiv, BothBranches) {
    struct Case {
        TComplex a, b, q;
    } cases[] = {
        {{1, 0}, {1, 1}, {0.5, -0.5}},  // equal magnitudes: second branch
        {{1, 2}, {3, 1}, {0.5, 0.5}},   // |Re| > |Im|
        {{4, 2}, {0, 2}, {1, -2}},      // pure imaginary divisor
        {{-3, 4}, {-1, 2}, {2.2, 0.4}},
        {{5, 0}, {-2, 0}, {-2.5, 0}},
    };
    for (const auto& c : cases) {
        // Worked case: (1+2i)/(3+i) = (1+2i)(3-i)/10 = (5+5i)/10 = 0.5+0.5i.
        TComplex q = CompDiv(c.a, c.b);
        EXPECT_NEAR(q.Re, c.q.Re, 1e-15);
        EXPECT_NEAR(q.Im, c.q.Im, 1e-15);
    }
    // 1/(1+i) = (1-i)/2 is exact in binary, so equality is required here rather than nearness.
    TComplex q = CompDiv({1, 0}, {1, 1});
    EXPECT_EQ(q.Re, 0.5);
    EXPECT_EQ(q.Im, -0.5);
}

TEST(CompDiv, ZeroDivisorIsReported) {
    try {
        // A zero divisor is reported as an invalid operation, not as a divide by zero.
        CompDiv({1, 1}, {0, 0});
        FAIL() << "no exception";
    } catch (const FloatingPointError& e) {
        EXPECT_EQ(e.kind(), FloatingPointError::InvalidOp);
        EXPECT_STREQ(e.what(), "Invalid floating point operation");
    }
}

TEST(CompMath, LogAndPowIdentities) {
    EXPECT_EQ(CompLog10(1), 0.0);
    EXPECT_EQ(CompPow10(0), 1.0);
    EXPECT_EQ(Ln10, 2.302585092994046);
    // Ln10 must equal the long double natural log of 10 rounded once to double.
    EXPECT_EQ(Ln10, static_cast<double>(std::log(10.0L)));
    // The round trip is checked from 1e-12 to 1e200, relative to x, so that small and huge values
    // count alike.
    for (double x : {1e-12, 0.001, 0.5, 2.0, 10.0, 1000.0, 123456.789, 1e200}) {
        EXPECT_NEAR(CompPow10(CompLog10(x)) / x, 1.0, 1e-13) << x;
        EXPECT_NEAR(CompLog10(x), std::log10(x), 1e-13 * std::max(1.0, std::fabs(std::log10(x))));
    }
    for (int e = -20; e <= 20; ++e) EXPECT_NEAR(CompLog10(CompPow10(e)), e, 1e-13) << e;
    // 20 log10 of 2 and of 1/sqrt 2: the decibel figures the filter checks rely on.
    EXPECT_NEAR(20 * CompLog10(2), 6.020599913279624, 1e-13);
    EXPECT_NEAR(20 * CompLog10(std::sqrt(0.5)), -3.010299956639812, 1e-13);
}

TEST(CompMath, OutsideTheDomainIsReported) {
    struct Case {
        double (*f)(double);
        double x;
        FloatingPointError::Kind kind;
    } cases[] = {
        {CompLog10, 0.0, FloatingPointError::ZeroDivide},
        {CompLog10, -1.0, FloatingPointError::InvalidOp},
        {CompLog10, std::nan(""), FloatingPointError::InvalidOp},
        {CompPow10, 400.0, FloatingPointError::Overflow},
    };
    for (const auto& c : cases) {
        // Each case must throw. For example, 10^400 exceeds the double range of about 1.8e308 and
        // so reports overflow.
        try {
            c.f(c.x);
            ADD_FAILURE() << "no exception for " << c.x;
        } catch (const FloatingPointError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.x;
        }
    }
    EXPECT_EQ(CompPow10(-400.0), 0.0);  // underflow is not a fault
}

TEST(CompMath, ProductsSumsAndFriends) {
    TComplex p = CompMul({1, 2}, {3, -4});
    // (1+2i)(3-4i) = 3 - 4i + 6i + 8 = 11+2i.
    EXPECT_EQ(p, (TComplex{11, 2}));
    EXPECT_EQ(CompAdd({1, 2}, {3, -4}), (TComplex{4, -2}));
    EXPECT_EQ(CompAbs({3, 4}), 5.0);
    EXPECT_EQ(CompMake(1.5, -2.5), (TComplex{1.5, -2.5}));
    TComplex e = CompExp({0, -Pi / 2});
    EXPECT_NEAR(e.Re, 0, 1e-16);
    EXPECT_NEAR(e.Im, -1, 1e-16);
    e = CompExp({1, 0});
    EXPECT_NEAR(e.Re, std::exp(1.0), 1e-15);
    EXPECT_NEAR(CompTan(Pi / 4), 1.0, 1e-15);
    EXPECT_NEAR(CompTan(1.0), std::tan(1.0), 1e-15);
}

TEST(CompMath, ResultMayBeAnOperand) {
    // Each call writes into one of its own operands, and the result must match the call made on an
    // untouched copy bit for bit.
    const TComplex a0{0.3, -1.7}, b{2.5, 0.25};
    TComplex a = a0;
    a = CompMul(a, b);
    EXPECT_EQ(a, CompMul(a0, b));
    a = a0;
    a = CompMul(b, a);
    EXPECT_EQ(a, CompMul(b, a0));
    a = a0;
    a = CompAdd(a, a);
    EXPECT_EQ(a, CompAdd(a0, a0));
    a = a0;
    a = CompDiv(a, b);
    EXPECT_EQ(a, CompDiv(a0, b));
}

TEST(FpGuard, ReportsAndRestoresTheCallersFlags) {
    feclearexcept(FE_ALL_EXCEPT);
    // A flag set before the guard lets the test see whether the guard hands the caller's flags
    // back afterwards.
    feraiseexcept(FE_INEXACT);
    {
        FpGuard guard("test");
        volatile double zero = 0.0;
        volatile double r = 1.0 / zero;
        (void)r;
        // The division by a volatile zero raises the divide-by-zero flag inside the guard, and
        // Check turns it into an exception.
        EXPECT_THROW(guard.Check(), FloatingPointError);
    }
    // After the scope ends, the caller's inexact flag is back and the guarded divide-by-zero flag
    // is gone.
    EXPECT_TRUE(fetestexcept(FE_INEXACT));
    EXPECT_FALSE(fetestexcept(FE_DIVBYZERO));
    {
        FpGuard guard("clean");
        volatile double a = 1.0, b = 3.0;
        volatile double r = a / b;
        (void)r;
        EXPECT_NO_THROW(guard.Check());
    }
    feclearexcept(FE_ALL_EXCEPT);
}

#if defined(__x86_64__)
// XINUSE bit 2: the upper halves of ymm0..15 are in use, as the GUI library's AVX2 fills leave them.
bool UpperStateInUse() {
    unsigned lo, hi;
    // XGETBV with ECX=1 reads the in-use state bits rather than the enabled ones.
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo >> 2) & 1;
}

TEST(FpGuard, StartsTheComputationWithTheUpperVectorStateClear) {
    unsigned a, b, c, d;
    // CPUID leaf 0xD, subleaf 1, EAX bit 2 says whether XGETBV with ECX=1 is available.
    if (!__builtin_cpu_supports("avx") || !__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || !((a >> 2) & 1))
        GTEST_SKIP() << "no AVX, or the processor does not tell which state is in use";
    // Setting ymm1 to all ones marks the upper halves as in use.
    asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1");
    ASSERT_TRUE(UpperStateInUse());
    FpGuard guard("upper");
    EXPECT_FALSE(UpperStateInUse());
}
#endif

}  // namespace
