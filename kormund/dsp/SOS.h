#pragma once
// One biquad section: five coefficients as the DSP runs them and the design that produced them.
// H(z) = (B0 + B1 z^-1 + B2 z^-2) / (1 - A1 z^-1 - A2 z^-2).
#include <array>
#include <cstdint>
#include <span>

#include "kormund/dsp/CompMath.h"
#include "kormund/dsp/FreqGrid.h"

namespace kormund {

enum TFilterType : uint8_t {
    ftBypass = 0,
    ftPeaking = 1,
    ftLowShelf6 = 2,
    ftHighShelf6 = 3,
    ftLowPassButterworth = 4,
    ftHighPassButterworth = 5,
    ftBandPass = 6,
    ftStopBand = 7,
    ftAllPass1 = 8,
    ftAllPass2 = 9,
    ftLowPassQ = 10,
    ftHighPassQ = 11,
    ftLowPass1 = 12,
    ftHighPass1 = 13,
    // 14: no design produces it
    ftLowShelfQ = 15,
    ftHighShelfQ = 16,
    ftPeakingConstQ = 17,
    ftLowShelf12 = 18,
    ftHighShelf12 = 19,
};

// Every design reads Gain, Freq, Q and the current sample rate (passed in at each call), and
// writes the coefficients only when the arithmetic raised no fault (else FloatingPointError and
// the section is unchanged).
class TSOS {
public:
    long double B0 = 1.0L;
    long double B1 = 0.0L;
    long double B2 = 0.0L;
    long double A1 = 0.0L;
    long double A2 = 0.0L;
    TFilterType FilterType = ftBypass;
    double Gain = 0.0;     // dB
    double Freq = 1000.0;  // Hz
    double Q = 0.707;      // slope for the Q shelves
    int32_t Address = 0;   // DSP address of B0's coefficient word

    TSOS() = default;  // TSOS.Create

    void SetBypass();
    void DesignPeaking(int32_t SampleRate);
    void DesignPeakingConstQ(int32_t SampleRate);
    void DesignLowShelf6(int32_t SampleRate);
    void DesignHighShelf6(int32_t SampleRate);
    void DesignLowShelf12(int32_t SampleRate);
    void DesignHighShelf12(int32_t SampleRate);
    void DesignLowPassButterworth(int32_t SampleRate);
    void DesignHighPassButterworth(int32_t SampleRate);
    void DesignLowPassQ(int32_t SampleRate);
    void DesignHighPassQ(int32_t SampleRate);
    void DesignBandPass(int32_t SampleRate);
    void DesignStopBand(int32_t SampleRate);
    void DesignAllPass1(int32_t SampleRate);
    void DesignAllPass2(int32_t SampleRate);
    void DesignLowPass1(int32_t SampleRate);
    void DesignHighPass1(int32_t SampleRate);
    void DesignLowShelfQ(int32_t SampleRate);
    void DesignHighShelfQ(int32_t SampleRate);

    // 0 B0, 1 B1, 2 B2, 3 A1, 4 A2 (as doubles); other indexes throw std::out_of_range.
    double GetCoef(uint8_t index) const;
};

using TResponseCurve = std::array<float, GridSize>;

// Response of sections[0..count-1] in cascade at grid indices 0..GridPoints: dB summed into
// magnitude, radians summed into phase (no unwrapping). Leaves grid.SectionResponse holding the
// last section's complex response. count beyond sections.size() throws std::out_of_range.
void CascadeResponse(TFreqGrid& grid, std::span<const TSOS* const> sections, int32_t count,
                     TResponseCurve& magnitude, TResponseCurve& phase);

// Q of a designed second-order low/high pass, recovered from B0 and A1.
double LowPassSectionQ(const TSOS& section);
double HighPassSectionQ(const TSOS& section);

}  // namespace kormund
