#pragma once
// The logarithmic frequency grid on which responses are evaluated and plotted.
#include <array>
#include <cstdint>

#include "kormund/dsp/CompMath.h"

namespace kormund {

constexpr int GridSize = 513;  // arrays of 513 entries, 0..GridPoints used

struct TFreqGrid {
    int32_t GridPoints = 400;    // last grid index
    int32_t GridMinFreq = 20;    // Hz
    int32_t GridMaxFreq = 23999; // Round(SampleRate/2) - 1
    std::array<int32_t, GridSize> FreqGrid{};       // Hz, rounded
    std::array<float, GridSize> OmegaGrid{};        // 2*pi*FreqGrid/SampleRate, single precision
    std::array<TComplex, GridSize> ZInvGrid{};      // e^(-j*OmegaGrid)
    std::array<TComplex, GridSize> SectionResponse{};  // scratch of CascadeResponse
};

// Fills indices 0..n from fmin to fmax in GridPoints logarithmic steps (the grid's GridPoints, not
// n). n outside 0..512 throws std::out_of_range.
void BuildFrequencyGrid(TFreqGrid& grid, int32_t SampleRate, int32_t n, double fmin, double fmax);

}  // namespace kormund
