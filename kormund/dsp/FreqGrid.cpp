/*
 * Builds the logarithmic frequency grid: points 0..n run from fmin upward by one log step each,
 * and each point is rounded to whole hertz. Each point then gets its angular frequency and its
 * e^(-jω) value. The work is done on a copy that is assigned back only after the floating-point
 * checks pass, so a throw leaves the caller's grid as it was.
 */
#include "kormund/dsp/FreqGrid.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace kormund {

void BuildFrequencyGrid(TFreqGrid& grid, int32_t SampleRate, int32_t n, double fmin, double fmax) {
    using X = long double;
    // The limit matches the 513-entry arrays.
    if (n < 0 || n >= GridSize) throw std::out_of_range("BuildFrequencyGrid: n");
    FpGuard guard("BuildFrequencyGrid");
    X lo = std::log10(X(fmin));
    X hi = std::log10(X(fmax));
    // For example, with the defaults 20 Hz to 23999 Hz over 400 points, the step is (4.38019 −
    // 1.30103)/400 ≈ 0.0076979 decades, so index 400 lands on 23999 Hz.
    X step = (hi - lo) / grid.GridPoints;
    FpBarrier(step);
    guard.Check();
    TFreqGrid g = grid;  // handed over only when every point is sound
    for (int32_t i = 0; i <= n; ++i) {
        double f = CompPow10(static_cast<double>(lo + i * step));
        // NaN and values outside int32 fail the range test below, because every comparison with
        // NaN is false.
        double r = std::nearbyint(f);
        if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
            throw FloatingPointError(FloatingPointError::InvalidOp, "BuildFrequencyGrid");
        g.FreqGrid[i] = static_cast<int32_t>(r);
        // Omega comes from the rounded frequency. For example, 1000 Hz at 48000 gives
        // 2π·1000/48000 ≈ 0.1309 rad, which is then narrowed to float.
        g.OmegaGrid[i] = static_cast<float>(X(g.FreqGrid[i]) * 2 * std::numbers::pi_v<long double> /
                                            SampleRate);
        g.SectionResponse[i] = TComplex{0.0, 0.0};
        // ZInv is built from the narrowed float omega, so it matches the stored OmegaGrid exactly.
        g.ZInvGrid[i] = CompExp(CompMake(0.0, -double(g.OmegaGrid[i])));
    }
    FpBarrier(g.OmegaGrid);
    guard.Check();
    // The caller's grid changes only here, after the final check.
    grid = g;
}

}  // namespace kormund
