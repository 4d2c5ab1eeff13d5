#pragma once
// Real-time frames: coefficient values sent straight to the running board, unacknowledged.
#include <array>
#include <cstdint>
#include <vector>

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
    // Frames of edits made while a job held the link, sent when it ends: the latest to each target
    // (target byte, kind and DSP address), in the order of those edits.
    struct HeldFrame {
        uint8_t Target = 0, Kind = 0;
        std::array<uint8_t, RealTimePayloadSize> Payload{};
    };
    std::vector<HeldFrame> Held;
    bool SendingHeld = false;  // the ending job sends them: the link is its own
};

void PutRealTimeCoef(Program& p, uint8_t target, long double x);
// One frame with the current RealTimePayload over the link, by its rules (the Frame* of LinkRules);
// 0 sent, 1 not sent.
uint8_t SendRealTimeFrame(ByteLink& link, TransferView& view, const LinkRules& rules, RealTimeUnit& rt,
                          uint8_t target, uint8_t kind);
// While a job runs and a link is up: keeps the current RealTimePayload as the frame to (target,
// kind, its DSP address) for the job's end, in place of one kept earlier; true when kept.
bool HoldRealTimeFrame(Program& p, uint8_t target, uint8_t kind);
// At the end of a job, while it still holds the link: the kept frames, in order, on the links up now.
void SendHeldRealTimeFrames(Program& p);
// The frame over each link of the program.
uint8_t SendRealTimeUsb(Program& p, uint8_t target, uint8_t kind);
uint8_t SendRealTimeEthernet(Program& p, uint8_t target, uint8_t kind);
uint8_t SendRealTimeSerial(Program& p, uint8_t target, uint8_t kind);

}  // namespace kormund
