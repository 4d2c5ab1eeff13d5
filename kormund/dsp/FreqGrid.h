#pragma once
// The logarithmic frequency grid on which responses are evaluated and plotted.
#include <array>
#include <cstdint>
#include <vector>

#include "kormund/dsp/CompMath.h"

namespace kormund {

constexpr int GridSize = 513;  // arrays of 513 entries, 0..GridPoints used

// One section's response on a grid, kept so that a section whose coefficients have not changed is
// not evaluated again.
struct TSectionCurve {
    std::array<double, 5> Coefs{};  // b0, b1, b2, a1, a2 as evaluated
    bool Valid = false;             // false while (or after a fault in) an evaluation
    int Flags = 0;                  // floating-point flags the evaluation raised
    uint64_t LastUse = 0;
    std::array<TComplex, GridSize> H{};
    std::array<double, GridSize> Db{}, Rad{};
};

// The curves of the sections evaluated last, valid for the grid points they were evaluated on.
struct TSectionCache {
    int32_t Points = -1;
    std::array<TComplex, GridSize> ZInv{};
    uint64_t Uses = 0;
    std::vector<TSectionCurve> Curves;
};

struct TFreqGrid {
    int32_t GridPoints = 400;    // last grid index
    int32_t GridMinFreq = 20;    // Hz
    int32_t GridMaxFreq = 23999; // Round(SampleRate/2) - 1
    std::array<int32_t, GridSize> FreqGrid{};       // Hz, rounded
    std::array<float, GridSize> OmegaGrid{};        // 2*pi*FreqGrid/SampleRate, single precision
    std::array<TComplex, GridSize> ZInvGrid{};      // e^(-j*OmegaGrid)
    std::array<TComplex, GridSize> SectionResponse{};  // scratch of CascadeResponse
    TSectionCache SectionCache;                        // CascadeResponse's memory of sections
};

// Fills indices 0..n from fmin to fmax in GridPoints logarithmic steps (the grid's GridPoints, not
// n). n outside 0..512 throws std::out_of_range.
void BuildFrequencyGrid(TFreqGrid& grid, int32_t SampleRate, int32_t n, double fmin, double fmax);

}  // namespace kormund
