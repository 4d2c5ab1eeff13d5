#pragma once
// Real-time frames: coefficient values sent straight to the running board, unacknowledged.
#include <array>
#include <cstdint>

namespace kormund {

struct Program;
class ByteLink;
class TransferView;
struct LinkRules;

enum RealTimeKind : uint8_t { rtBiquad = 0, rtBlock = 1, rtValue = 2, rtLevel = 3 };

constexpr size_t RealTimeStageRow = 111;
constexpr size_t RealTimePayloadSize = 112;

struct RealTimeUnit {
    uint8_t RealTimeBusy = 0;
    uint8_t RealTimeTarget = 1;
    uint8_t RealTimeMode = 0;
    int32_t RealTimeLength = 0;
    int32_t CoefLength = 0;   // append counter shared with the image builder
    int32_t DspAddress = 0;   // DSP address of the next real-time write
    std::array<std::array<uint8_t, RealTimeStageRow>, 256> RealTimeStage{};
    std::array<uint8_t, RealTimePayloadSize> RealTimePayload{};
};

void PutRealTimeCoef(Program& p, uint8_t target, long double x);
// One frame with the current RealTimePayload over the link, by its rules (the Frame* of LinkRules);
// 0 sent, 1 not sent.
uint8_t SendRealTimeFrame(ByteLink& link, TransferView& view, const LinkRules& rules, RealTimeUnit& rt,
                          uint8_t target, uint8_t kind);
// The frame over each link of the program.
uint8_t SendRealTimeUsb(Program& p, uint8_t target, uint8_t kind);
uint8_t SendRealTimeEthernet(Program& p, uint8_t target, uint8_t kind);
uint8_t SendRealTimeSerial(Program& p, uint8_t target, uint8_t kind);

}  // namespace kormund
