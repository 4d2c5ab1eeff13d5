// Real-time frames: start, command 0x12, target, kind, payload, end; nothing is answered.
#include <cstddef>

#include "kormund/RealTime.h"

#include "kormund/Handshake.h"
#include "kormund/LinkAdapters.h"
#include "kormund/Program.h"

namespace kormund {

namespace {

// Payload length of a kind; other kinds keep the previous frame's length.
int32_t LengthFor(uint8_t kind, int32_t previous) {
    static constexpr int32_t lengths[] = {22, 100, 6, 6};
    return kind < 4 ? lengths[kind] : previous;
}

}  // namespace

void PutRealTimeCoef(Program& p, uint8_t target, long double x) {
    auto& rt = p.RealTime;
    const auto w = CoefWord(x);
    if (rt.CoefLength >= 0 && size_t(rt.CoefLength) + 4 <= RealTimeStageRow)
        std::copy(w.begin(), w.end(), rt.RealTimeStage[target].begin() + rt.CoefLength);
    rt.CoefLength += 4;
}

uint8_t SendRealTimeFrame(ByteLink& link, TransferView& view, const LinkRules& r, RealTimeUnit& rt, uint8_t target,
                          uint8_t kind) {
    // A frame that cannot go out is reported, not counted as sent.
    if (r.FrameNeedsConnection && !link.Connected()) return 1;
    if (r.FrameOpensLink && !link.OpenFrame()) return 1;
    rt.RealTimeBusy = 1;
    rt.RealTimeLength = LengthFor(kind, rt.RealTimeLength);
    const uint8_t header[4] = {StartByte, CmdRealTime, target, kind};
    const uint8_t* payload = rt.RealTimePayload.data();
    const size_t length = size_t(rt.RealTimeLength);
    if (r.FrameByteByByte) {
        for (uint8_t b : header) link.Send(&b, 1);
        for (size_t i = 0; i < length; ++i) link.Send(payload + i, 1);
    } else {
        link.Send(header, sizeof header);
        link.Send(payload, length);
    }
    link.Send(&EndByte, 1);
    if (r.FrameClosesStatus) view.CloseStatus();
    rt.RealTimeBusy = 0;
    if (r.FrameOpensLink) link.CloseFrame();
    return 0;
}

namespace {

// One frame over the program's link with the program's status window. Not while a job runs: its
// bytes would land inside that job's transaction, which the board would take them for.
uint8_t FrameOver(Program& p, ByteLink&& link, const LinkRules& rules, uint8_t target, uint8_t kind) {
    if (p.Jobs.Running()) return 1;
    ProgramView view = ViewOf(p);
    return SendRealTimeFrame(link, view, rules, p.RealTime, target, kind);
}

}  // namespace

uint8_t SendRealTimeUsb(Program& p, uint8_t target, uint8_t kind) {
    return FrameOver(p, UsbLink(p.Usb), UsbRules, target, kind);
}

uint8_t SendRealTimeEthernet(Program& p, uint8_t target, uint8_t kind) {
    return FrameOver(p, EthernetLinkOf(p), EthernetRules, target, kind);
}

uint8_t SendRealTimeSerial(Program& p, uint8_t target, uint8_t kind) {
    return FrameOver(p, SerialLinkOf(p), SerialRules, target, kind);
}

}  // namespace kormund
