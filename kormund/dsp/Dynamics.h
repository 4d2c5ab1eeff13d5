#pragma once
// Gain computer of one dynamics processor: static curve and the 33 gains of the DSP table.
#include <array>
#include <cstdint>

#include "kormund/dsp/RangeArray.h"

namespace kormund {

enum TDynamicsMode : uint8_t {
    dmLimit = 0,      // flat above the knee
    dmThreshold = 1,  // slope 1/Ratio above the knee
};

// Input levels of the 33 DSP gains: -96, -93, ... 0 dB.
extern const std::array<float, 33> DynGridDb;

class TDYNAMIC {
public:
    float Threshold = -23.0f;
    float Ratio = 1.0f;
    float MakeupGain = 0.0f;
    float Settle = 0.9f;
    float GateTop = -83.0f;
    float GateRamp = -98.0f;
    uint8_t ExtraFlag = 0;
    float LoadOhms = 8.0f;
    float BoxPower = 400.0f;
    float AmpGain = 41.0f;
    float AmpAux = 600.0f;
    uint8_t FullVoltage = 1;
    int32_t AuxInt = 1;
    TDynamicsMode Mode = dmLimit;
    float Knee = 4.0f;
    uint8_t Bypass = 0;
    uint8_t HalfRate = 1;
    int32_t PointCount = 93;
    RangeArray<float, 1, 256> InLin, InDb, OutLin, OutDb, Gain;
    float XdBmax = 10.0f;
    long double FixedCoef = 0.0L;
    long double RmsAverageCoef = 0.0L;
    std::array<long double, 33> DspGains{};
    int32_t HoldSamples = 0;
    int32_t DecayCount = 0;
    int32_t AuxSamples = 0;

    TDYNAMIC();  // TDYNAMIC.Create: defaults, then ComputeCurve

    // Recompute the grid and the curve arrays from the fields. On a fault (FloatingPointError) or a
    // PointCount outside 34..257 (std::invalid_argument) nothing is changed.
    void ComputeCurve();
    // InLin/InDb for indices 1..N-1; same checks as ComputeCurve.
    void BuildInputGrid(int32_t N, double startLevel, double endLevel);

    // The 33 table gains Gain[N-33+j], j = 0..32.
    float TableGain(int j) const { return Gain[PointCount - 33 + j]; }

private:
    // The fields and curves as the last ComputeCurve left them: while both are unchanged, computing
    // again would give the same curves (the editors refresh a curve several times per setting).
    struct Computed {
        int32_t PointCount = 0;
        float Threshold = 0, Ratio = 0, MakeupGain = 0, Knee = 0;
        TDynamicsMode Mode = dmLimit;
        uint8_t Bypass = 0;
        RangeArray<float, 1, 256> InLin, InDb, OutLin, OutDb, Gain;
    };
    bool computed_ = false;
    Computed last_;
    bool SameAsComputed() const;
};

}  // namespace kormund
