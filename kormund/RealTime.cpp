// Real-time frames: start, command 0x12, target, kind, payload, end; nothing is answered.
#include <cstddef>

#include "kormund/RealTime.h"

#include "kormund/Program.h"
#include "kormund/WSerial_Ethernet.h"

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

uint8_t SendRealTimeUsb(Program& p, uint8_t target, uint8_t kind) {
    auto& rt = p.RealTime;
    auto& tx = p.Usb.UsbTxBuffer;
    if (UsbOpen(p) != FT_OK) return 1;
    rt.RealTimeBusy = 1;
    rt.RealTimeLength = LengthFor(kind, rt.RealTimeLength);
    tx[0] = StartByte;
    tx[1] = CmdRealTime;
    tx[2] = target;
    tx[3] = kind;
    UsbWrite(p, 4);
    std::copy_n(rt.RealTimePayload.begin(), rt.RealTimeLength, tx.begin());
    UsbWrite(p, uint32_t(rt.RealTimeLength));
    tx[0] = EndByte;
    UsbWrite(p, 1);
    rt.RealTimeBusy = 0;
    UsbClose(p);
    return 0;
}

uint8_t SendRealTimeEthernet(Program& p, uint8_t target, uint8_t kind) {
    auto& rt = p.RealTime;
    auto& tx = p.Serial.EthTxBuffer;
    // A frame that cannot go out is reported, not counted as sent.
    if (!ClientSocketConnected(p)) return 1;
    rt.RealTimeBusy = 1;
    rt.RealTimeLength = LengthFor(kind, rt.RealTimeLength);
    tx[0] = StartByte;
    tx[1] = CmdRealTime;
    tx[2] = target;
    tx[3] = kind;
    EthSend(p, 4);
    std::copy_n(rt.RealTimePayload.begin(), rt.RealTimeLength, tx.begin());
    EthSend(p, rt.RealTimeLength);
    tx[0] = EndByte;
    EthSend(p, 1);
    rt.RealTimeBusy = 0;
    return 0;
}

uint8_t SendRealTimeSerial(Program& p, uint8_t target, uint8_t kind) {
    auto& rt = p.RealTime;
    auto& port = p.Serial.Comm1;
    rt.RealTimeBusy = 1;
    port.Connect();
    rt.RealTimeLength = LengthFor(kind, rt.RealTimeLength);
    for (uint8_t b : {StartByte, uint8_t(CmdRealTime), target, kind}) port.SendByte(b);
    for (int32_t i = 0; i < rt.RealTimeLength; ++i) port.SendByte(rt.RealTimePayload[size_t(i)]);
    port.SendByte(EndByte);
    CloseStatusWindow(p);
    rt.RealTimeBusy = 0;
    port.Disconnect();
    return 0;
}

}  // namespace kormund
