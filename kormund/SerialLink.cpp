// The serial port Comm1 as the link of a transaction.
#include "kormund/LinkAdapters.h"
#include "kormund/WSerial_Interface.h"
#include "kormund/WindowPump.h"
#include "ui/Quit.h"
#include "ui/Wait.h"

namespace kormund {

bool SerialLink::Open() {
    serial_.Comm1.Disconnect();
    serial_.Comm1.Connect();  // a port that did not open shows as silence
    return true;
}

void SerialLink::Send(const uint8_t* data, size_t n) {
    unread_ = false;
    if (!ui::TransferBegins()) return;  // the program ends before the road sent anything: it sends nothing
    serial_.SerialDataReady = 0;
    serial_.Comm1.SendData(data, int(n));
}

void SerialLink::Flush() {
    serial_.Comm1.PurgeInput();  // the port keeps what came while it was closed
    serial_.SerialDataReady = 0;
    serial_.SerialRxData.clear();
    serial_.SerialRxCount = 0;
}

bool SerialLink::Reply(uint8_t& b) {
    if (WaitSerialReply(serial_, windows_, true) != 0) return false;
    b = serial_.LastReply;
    unread_ = serial_.SerialRxData.size() > 1;
    return true;
}

std::span<const uint8_t> SerialLink::Read() {
    unread_ = false;
    if (WaitSerialReply(serial_, windows_, true) != 0) return {};
    return serial_.SerialRxData;
}

bool SerialLink::Quiet(int ms) {
    if (unread_) return false;
    const uint32_t start = ui::TickCount();
    const uint32_t wait = ms > 0 ? uint32_t(ms + serial_.Comm1.PollingDelayMs) : 0;
    for (;;) {
        if (serial_.SerialDataReady) return false;  // a receive event came after the last one taken
        if (ui::TickCount() - start >= wait) return true;
        windows_.Refresh();
        ui::Delay(2);
    }
}

void SerialLink::DataPhase(bool on) { serial_.BigReceive = on; }

bool SerialLink::OpenFrame() {
    serial_.Comm1.Connect();  // a port that did not open sends nothing
    return true;
}

void SerialLink::CloseFrame() { serial_.Comm1.Disconnect(); }

}  // namespace kormund
