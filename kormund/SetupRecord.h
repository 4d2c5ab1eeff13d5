#pragma once
// The setup file's one fixed-size record (".x22"), encoded and decoded field by field, little-endian.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kormund {

constexpr size_t SetupRecordSize = 2620;
constexpr size_t OldSetupRecordSize = 2616;  // files written before InputDelay was added
constexpr size_t ImportFileField = 100;      // characters of ImportFile1, ImportFile2

struct TSetupPeqBand {
    double Gain = 0, Freq = 0, Q = 0;
    uint8_t FilterType = 0;
};

struct TSetupXover {
    float LowEdgeFc = 0, HighEdgeFc = 0;
    int32_t HighEdgeOrder = 0, LowEdgeOrder = 0;
    uint8_t HighEdgeXoverType = 0, LowEdgeXoverType = 0;
};

struct TSetupDynamics {
    float Threshold = 0, Ratio = 0, MakeupGain = 0, RmsAverageCoef = 0;
    int32_t HoldSamples = 0, DecayCount = 0, AuxSamples = 0;
    uint8_t ExtraFlag = 0, Mode = 0;
    float Knee = 0;
    uint8_t FullVoltage = 0, HalfRate = 0, Bypass = 0;
    float XdBmax = 0, AmpGain = 0, LoadOhms = 0, BoxPower = 0, AmpAux = 0;
    int32_t AuxInt = 0;
};

// A string[n] field keeps its stored length byte (0..255) and the bytes that follow, so that a
// reader can compare exactly; Text() gives at most n characters.
struct ShortString {
    uint8_t Length = 0;
    std::string Chars;  // the bytes after the length byte, as many as the field has room for
    std::string Text() const { return Chars.substr(0, Length); }
};

struct TSetupFileRecord {
    ShortString Magic;          // string[5]
    std::string Version;        // string[4]
    std::string Header;         // string[100]
    std::string SystemName;     // string[40]
    std::string ProjectName;    // string[30]
    std::string Engineer;       // string[30]
    std::string Comments;       // string[200]
    int32_t SampleRate = 0;
    int32_t Temperature = 0;
    std::array<int32_t, 2> DelaySamples{};
    std::array<int32_t, 2> PeqSetupInts{};
    std::array<TSetupPeqBand, 8> PeqBands1{}, PeqBands2{};
    std::array<double, 2> OutputGain{};
    uint8_t Polarity1 = 0, Polarity2 = 0, Mute1 = 0, Mute2 = 0;
    std::array<TSetupXover, 2> Xovers{};
    std::array<uint8_t, 2> LowEdgeOnly{}, HighEdgeOnly{};
    std::array<TSetupDynamics, 3> RmsDynamics{}, PeakDynamics{};
    std::array<int32_t, 2> RouteState{}, RouteLevelA10{}, RouteLevelB10{};
    std::string ImportFile1, ImportFile2;  // string[100]
    int32_t ImportFormat = 0;
    float ReferenceLevel = 0;
    std::array<int32_t, 2> RelativeDistance{};
    std::array<int32_t, 3> RmsGateTop{}, RmsGateRamp{};
    int32_t InputDelay = 0;
};

// 2620 bytes; reserved ranges are zero; strings longer than their field are cut.
std::array<uint8_t, SetupRecordSize> EncodeSetupRecord(const TSetupFileRecord& rec);

// Decodes the bytes there are (a 2616-byte record lacks InputDelay, which stays as given in rec).
// Bytes beyond `size` are not read; a length byte above a field's capacity reads no further than
// the field.
void DecodeSetupRecord(const uint8_t* bytes, size_t size, TSetupFileRecord& rec);

// The magic compares exactly: the stored length byte must be 5 and the characters "QUENF".
bool SetupMagicValid(const TSetupFileRecord& rec);

}  // namespace kormund
