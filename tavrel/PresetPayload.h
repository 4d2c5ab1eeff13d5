#pragma once
// The preset payload: one preset record of LibraryImage serialised into the 2840-byte message that
// cmdSendMemory carries. Multi-byte values low byte first.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tavrel/PresetLibrary.h"

namespace tavrel {

constexpr size_t PresetPayloadSize = 3072;
constexpr size_t PresetPayloadLength = 2840;
constexpr int32_t ModelIdBase = 20000;

// A scaled value that is not a number or lies outside the 64-bit integer range.
class InvalidOperationError : public std::runtime_error {
public:
    InvalidOperationError() : std::runtime_error("Invalid floating point operation") {}
};

// Trunc toward zero of an extended value into 64 bits; throws InvalidOperationError.
int64_t TruncExtended(long double x);

class PayloadUnit {
public:
    std::array<uint8_t, PresetPayloadSize> PresetPayload{};
    int32_t PayloadIndex = 0;

    void PutPayloadByte(uint8_t b);
    void PutPayloadWord(uint16_t w);
    // 28-bit fixed point with 23 fraction bits: Trunc(x * 2^23), low 28 bits, low byte first. Both
    // give the same bytes and fault for every double; the double one is the faster.
    void PutPayloadCoefficient(long double x);
    void PutPayloadCoefficient(double x);

    // n: 0-based preset number; modelIndex: the selected item of the model list. Throws
    // InvalidOperationError (the payload is then incomplete and must not be sent).
    void BuildPresetPayload(int n, const LibraryImageArray& image, int modelIndex);

    // Payload bytes 0..1.
    uint16_t Length() const { return uint16_t(PresetPayload[0] | PresetPayload[1] << 8); }

private:
    void PutCoefficientWord(int64_t scaled);
};

}  // namespace tavrel
