#pragma once
// Crossover sides (up to 8 biquad sections) and the crossover of one output.
#include <array>
#include <cstdint>
#include <functional>

#include "kormund/dsp/RangeArray.h"
#include "kormund/dsp/SOS.h"

namespace kormund {

enum TXoverType : uint8_t {
    xtBypass = 0,
    xtButterworthLP = 1,
    xtButterworthHP = 2,
    xtLinkwitzRileyLP = 3,
    xtLinkwitzRileyHP = 4,
    xtBesselLP = 5,
    xtBesselHP = 6,
    xtQCascadeLP = 7,
    xtQCascadeHP = 8,
};

// Bessel tables, float32 as the program carries them.
extern const RangeArray<float, 1, 20> BesselA;
extern const RangeArray<float, 1, 20> BesselB;
extern const RangeArray<float, 0, 3> BesselFirstOrderScale;
extern const RangeArray<float, 1, 8> BesselMaxCutoff;
extern const RangeArray<int32_t, 1, 8> BesselFirstSlot;

class TXOVERPB {
public:
    RangeArray<TSOS, 1, 8> Sections;  // cascade order
    int32_t Order = 4;
    int32_t UsedSections = 1;
    TXoverType XoverType = xtBypass;
    double Fc = 1000.0;

    // Called with the limit when a Bessel low pass was clamped to its highest corner; the
    // crossover editor fills it (FrecEdit0H := limit, then XoverEditToSpin). May be empty.
    std::function<void(double limit)> OnBesselCutoffClamp;

    TXOVERPB() = default;  // TXOVERPB.Create

    // Redesign from XoverType, Order and Fc. The caller first copies Fc into Freq of sections 1..4
    // (all types but 7 and 8). Orders outside 1..8 leave the side in bypass. Every design below
    // either completes or throws (FloatingPointError, std::out_of_range) with the side as it was.
    void Design(int32_t SampleRate);
    void ResetSections(int32_t lo, int32_t hi);
    void DesignButterworth(int32_t order, int32_t first, double fc, int32_t sign, int32_t SampleRate);
    void DesignBessel(int32_t order, int32_t sign, int32_t SampleRate);
    void DesignQCascade(int32_t order, int32_t sign, int32_t SampleRate);
};

class TXOVER : public TXOVERPB {
public:
    TXOVERPB LowEdge;   // high-pass side at the lower edge of the band
    TXOVERPB HighEdge;  // low-pass side at the upper edge of the band
    TXOVER() = default;  // TXOVER.Create
};

}  // namespace kormund
