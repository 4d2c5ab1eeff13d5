// The FTDI device as the link of a transaction (kormund/D2XXUnit.h's wrappers).
#include <algorithm>

#include "kormund/D2XXUnit.h"
#include "kormund/LinkAdapters.h"
#include "ui/Quit.h"
#include "ui/Wait.h"

namespace kormund {

bool UsbLink::Open() { return UsbOpen(usb_) == FT_OK; }

void UsbLink::Close() { UsbClose(usb_); }

void UsbLink::Send(const uint8_t* data, size_t n) {
    if (!ui::TransferBegins()) return;  // the program ends before the road sent anything: it sends nothing
    std::copy_n(data, n, usb_.UsbTxBuffer.begin());
    UsbWrite(usb_, uint32_t(n));
}

void UsbLink::Flush() { UsbPurge(usb_); }

bool UsbLink::Reply(uint8_t& b) { return PrepareReceive() && Byte(b); }

bool UsbLink::PrepareReceive() { return UsbSetTimeouts(usb_, 1000, 1000) == FT_OK; }

bool UsbLink::Byte(uint8_t& b) {
    if (UsbRead(usb_, 1) == 0) return false;  // the read time-out passed in silence
    b = usb_.UsbRxBuffer[0];
    return true;
}

bool UsbLink::Quiet(int ms) {
    const uint32_t start = ui::TickCount();
    for (;;) {
        if (UsbWaiting(usb_) > 0) return false;
        if (ui::TickCount() - start >= uint32_t(ms)) return true;
        ui::Sleep(1);
    }
}

std::span<const uint8_t> UsbLink::Read() { return {usb_.UsbRxBuffer.data(), UsbRead(usb_, BlockSize)}; }

}  // namespace kormund
