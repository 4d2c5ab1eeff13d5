/*
 * Computes the static curve of one dynamics processor on N-1 points: linear steps from the knee
 * start up to full scale, then the 33 fixed levels -96..0 dB whose gains form the DSP table.
 * ComputeCurve and BuildInputGrid work on copies under an FpGuard and write the fields back only
 * after the check passes. ComputeCurve also records what it committed, so an unchanged call
 * returns at once.
 */
#include "kormund/dsp/Dynamics.h"

#include <cstring>
#include <stdexcept>

#include "kormund/dsp/CompMath.h"

namespace kormund {

namespace {
using X = long double;
using Curve = RangeArray<float, 1, 256>;

constexpr std::array<float, 33> MakeDynGrid() {
    std::array<float, 33> g{};
    for (int j = 0; j < 33; ++j) g[j] = static_cast<float>(-96 + 3 * j);
    return g;
}

void CheckPointCount(int32_t N) {
    // 33 table levels plus at least one linear point, and index N-1 within 1..256.
    if (N < 34 || N > 257) throw std::invalid_argument("dynamics point count out of range");
}

void FillInputGrid(Curve& inLin, Curve& inDb, int32_t N, double startLevel, double endLevel) {
    // The second loop overwrites entry M with the -96 dB level. With the default N = 93, the
    // linear steps fill 1..59 and the table sits at 60..92.
    const int32_t M = N - 33;
    const double step = (endLevel - startLevel) / M;
    for (int32_t i = 1; i <= M; ++i) {
        inLin[i] = static_cast<float>(X(startLevel) + X(i - 1) * step);
        inDb[i] = static_cast<float>(20 * X(CompLog10(inLin[i])));
    }
    for (int32_t j = 0; j <= 32; ++j) {
        const int32_t i = M + j;
        inLin[i] = static_cast<float>(CompPow10(static_cast<double>(X(DynGridDb[j]) / 20)));
        inDb[i] = DynGridDb[j];
    }
}
}  // namespace

const std::array<float, 33> DynGridDb = MakeDynGrid();

TDYNAMIC::TDYNAMIC() { ComputeCurve(); }

void TDYNAMIC::BuildInputGrid(int32_t N, double startLevel, double endLevel) {
    CheckPointCount(N);
    FpGuard guard("TDYNAMIC.BuildInputGrid");
    Curve lin = InLin, db = InDb;
    FillInputGrid(lin, db, N, startLevel, endLevel);
    FpBarrier(lin, db);
    guard.Check();
    InLin = lin;
    InDb = db;
}

bool TDYNAMIC::SameAsComputed() const {
    // Fields are compared bitwise, so a NaN field still counts as unchanged and -0 counts as
    // different from 0.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const Computed& c = last_;
    return computed_ && c.PointCount == PointCount && same(c.Threshold, Threshold) && same(c.Ratio, Ratio) &&
           same(c.MakeupGain, MakeupGain) && same(c.Knee, Knee) && c.Mode == Mode && c.Bypass == Bypass &&
           same(c.InLin, InLin) && same(c.InDb, InDb) && same(c.OutLin, OutLin) && same(c.OutDb, OutDb) &&
           same(c.Gain, Gain);
}

void TDYNAMIC::ComputeCurve() {
    const int32_t N = PointCount;
    CheckPointCount(N);
    if (SameAsComputed()) return;
    FpGuard guard("TDYNAMIC.ComputeCurve");
    // Everything is built aside and taken over only when no fault was met.
    float threshold = Threshold == 0.0f ? -0.001f : Threshold;
    Curve inLin = InLin, inDb = InDb, outLin = OutLin, outDb = OutDb, gain = Gain;

    const bool sloped = Mode == dmThreshold;
    const double s1 = 1.0;
    const float s2 = sloped ? static_cast<float>(1 / X(Ratio)) : 0.0f;
    const double slope = sloped ? static_cast<double>(1 / X(Ratio)) : 0.0;

    FillInputGrid(inLin, inDb, N, CompPow10(static_cast<double>((X(threshold) - Knee) / 20)), 1.0);

    // T is about the threshold, because inDb[1] lies Knee below it, and W is the half width of the
    // knee. The quadratic a + bx + cx² has slope 1 at T - W and slope s2 at T + W, where it meets
    // the line. With T = 0, W = 1 and limit mode it gives -1 at x = -1 and 0 at x = 1.
    const double T = static_cast<double>(X(inDb[1]) + Knee);
    const double W = Knee > 0.5f ? double(Knee) : 0.2;
    const double a = -(2 * T * W * (s1 + s2 - 2) + (T * T + W * W) * (s1 - s2)) / (4 * W);
    const double b = ((s1 - s2) * T + (s1 + s2) * W) / (2 * W);
    const double c = -(s1 - s2) / (4 * W);

    for (int32_t i = 1; i <= N - 1; ++i) {
        const double x = inDb[i];
        if (x <= T + W)
            outDb[i] = static_cast<float>(MakeupGain + a + b * x + c * (x * x));
        else
            outDb[i] = static_cast<float>(MakeupGain + T + (x - T) * slope);
        outLin[i] = static_cast<float>(CompPow10(static_cast<double>(X(outDb[i]) / 20)));
        gain[i] = static_cast<float>(double(outLin[i]) / inLin[i]);
    }
    // Unity wherever the gain does not fall towards the next level; the 0 dB entry always stays.
    for (int32_t i = N - 33; i <= N - 2; ++i)
        if (!(gain[i] > gain[i + 1])) gain[i] = 1.0f;
    if (Bypass == 1)
        for (int32_t i = N - 33; i <= N - 1; ++i) gain[i] = 1.0f;

    FpBarrier(inLin, inDb, outLin, outDb, gain);
    guard.Check();
    Threshold = threshold;
    InLin = inLin;
    InDb = inDb;
    OutLin = outLin;
    OutDb = outDb;
    Gain = gain;
    last_ = Computed{PointCount, Threshold, Ratio, MakeupGain, Knee, Mode, Bypass, InLin, InDb, OutLin, OutDb, Gain};
    computed_ = true;
}

}  // namespace kormund
