// Real-time frames: start, command 0x12, target, kind, payload, end; nothing is answered.
#include <cstddef>
#include <utility>

#include "kormund/RealTime.h"

#include "kormund/Handshake.h"
#include "kormund/LinkAdapters.h"
#include "kormund/Program.h"
#include "kormund/ProgramEditors.h"
#include "kormund/dsp/PEQS.h"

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
    if (p.Jobs.Running() && !p.RealTime.SendingHeld) return 1;
    ProgramView view = ViewOf(p);
    return SendRealTimeFrame(link, view, rules, p.RealTime, target, kind);
}

// Where a frame writes: its target byte, its kind and the DSP address its payload starts with.
bool SameTarget(const RealTimeUnit::HeldFrame& f, uint8_t target, uint8_t kind, const RealTimeUnit& rt) {
    return f.Target == target && f.Kind == kind && f.Payload[0] == rt.RealTimePayload[0] &&
           f.Payload[1] == rt.RealTimePayload[1];
}

}  // namespace

bool HoldRealTimeFrame(Program& p, uint8_t target, uint8_t kind) {
    auto& rt = p.RealTime;
    const auto& c = p.Connect;
    if (!p.Jobs.Running() || rt.SendingHeld || !(c.UsbLinked || c.EthernetLinked || c.SerialLinked)) return false;
    std::erase_if(rt.Held, [&](const RealTimeUnit::HeldFrame& f) { return SameTarget(f, target, kind, rt); });
    rt.Held.push_back({target, kind, rt.RealTimePayload});
    return true;
}

void SendHeldRealTimeFrames(Program& p) {
    auto& rt = p.RealTime;
    if (rt.Held.empty()) return;
    const std::vector<RealTimeUnit::HeldFrame> held = std::exchange(rt.Held, {});
    rt.SendingHeld = true;
    EditorHost& host = Editors(p).Host;
    for (const auto& f : held) {
        rt.RealTimePayload = f.Payload;
        SendRealTimeOnLinks(host, f.Target, f.Kind);
    }
    rt.SendingHeld = false;
}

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
