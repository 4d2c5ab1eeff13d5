/*
 * Wraps each USB bridge driver call for one D2XXUnit. Calls that need a device return
 * FT_INVALID_HANDLE without reaching the driver when none is open, and failures go to the unit's
 * ReportError hook. ReportUsbError turns a failure into a message and an offline link. UsbRead and
 * UsbWrite move at most one buffer per call and keep the last status in UsbStatus.
 */
#include "kormund/D2XXUnit.h"

#include <algorithm>

#include "kormund/Program.h"
#include "ui/Dialogs.h"

namespace kormund {

namespace {

// Reports a failed status with the wrapper's text; passes the status on.
FT_STATUS Checked(D2XXUnit& u, FT_STATUS st, const char* text) {
    // Only failures are reported, and only if a hook is set; the status is returned unchanged
    // either way.
    if (st != FT_OK && u.ReportError) u.ReportError(text, st);
    return st;
}

}  // namespace

std::string UsbStatusDescription(FT_STATUS status) {
    switch (status) {
        case 1: return " - Invalid Handle...";
        case 2: return " - Device Not Found....";
        case 3: return " - Device Not Opened...";
        case 4: return " - General IO Error...";
        case 5: return " - Insufficient Resources...";
        case 6: return " - Invalid Parameter ...";
        // Status 0 and any code above 6 get no suffix, so the message is the wrapper text alone.
        default: return "";
    }
}

void ReportUsbError(Program& p, const std::string& text, FT_STATUS status) {
    if (p.Usb.UsbErrorReportEnabled == 0 || status == FT_OK) return;
    const std::string message = text + UsbStatusDescription(status);
    // Goes offline before the message box, then lights OffLineB and USBButton, which OffLineBClick
    // has just cleared.
    OffLineBClick(p, TagOffline);
    p.Connect.OffLineB.StateOn = true;
    p.Connect.USBButton.StateOn = true;
    p.Refresh();
    // The message comes after Refresh, so the window already shows the offline state.
    ui::MessageDlg(message, ui::MsgType::Error, ui::Buttons::OK);
}

FT_STATUS UsbOpen(D2XXUnit& u) {
    if (u.UsbHandle) {  // never leak a handle: an open device is closed first
        // Closed without a report; only the new open's status is checked.
        FT_Close(u.UsbHandle);
        u.UsbHandle = nullptr;
    }
    FT_HANDLE h = nullptr;
    FT_STATUS st = FT_Open(u.UsbDeviceIndex, &h);
    // The handle is kept only on success, so IsOpen stays false after a failed open.
    u.UsbHandle = st == FT_OK ? h : nullptr;
    return Checked(u, st, UsbOpenText);
}

FT_STATUS UsbClose(D2XXUnit& u) {
    if (!u.UsbHandle) return FT_OK;
    FT_STATUS st = FT_Close(u.UsbHandle);
    // Cleared even when FT_Close fails, so a failed close is not retried.
    u.UsbHandle = nullptr;
    return Checked(u, st, "FT_Close");
}

// The calls below need an open device; without one nothing reaches the library.
#define KOR_NEED_HANDLE(u) \
    if (!(u).UsbHandle) return FT_INVALID_HANDLE

FT_STATUS UsbSetRts(D2XXUnit& u) {
    KOR_NEED_HANDLE(u);
    return Checked(u, FT_SetRts(u.UsbHandle), "FT_SetRTS");
}

FT_STATUS UsbSetDtr(D2XXUnit& u) {
    KOR_NEED_HANDLE(u);
    return Checked(u, FT_SetDtr(u.UsbHandle), "FT_SetDTR");
}

FT_STATUS UsbSetBaudRate(D2XXUnit& u) {
    KOR_NEED_HANDLE(u);
    return Checked(u, FT_SetBaudRate(u.UsbHandle, u.UsbBaudRate), "FT_SetBaudRate");
}

FT_STATUS UsbSetDataCharacteristics(D2XXUnit& u) {
    KOR_NEED_HANDLE(u);
    return Checked(u, FT_SetDataCharacteristics(u.UsbHandle, u.UsbDataBits, u.UsbStopBits, u.UsbParity),
                   "FT_SetDataCharacteristics");
}

FT_STATUS UsbSetFlowControl(D2XXUnit& u) {
    KOR_NEED_HANDLE(u);
    return Checked(u, FT_SetFlowControl(u.UsbHandle, u.UsbFlowControl, u.UsbXonChar, u.UsbXoffChar),
                   "FT_SetFlowControl");
}

FT_STATUS UsbSetChars(D2XXUnit& u) {
    KOR_NEED_HANDLE(u);
    return Checked(u,
                   FT_SetChars(u.UsbHandle, u.UsbEventChar, u.UsbEventCharEnabled ? 1 : 0, u.UsbErrorChar,
                               u.UsbErrorCharEnabled ? 1 : 0),
                   "FT_SetChars");
}

FT_STATUS UsbSetTimeouts(D2XXUnit& u, uint32_t readMs, uint32_t writeMs) {
    KOR_NEED_HANDLE(u);
    return Checked(u, FT_SetTimeouts(u.UsbHandle, readMs, writeMs), UsbTimeoutsText);
}

FT_STATUS UsbPurge(D2XXUnit& u) {
    KOR_NEED_HANDLE(u);
    // Clears the receive side only, and a failure is not reported, unlike the other wrappers.
    return FT_Purge(u.UsbHandle, FT_PURGE_RX);
}

uint32_t UsbWaiting(D2XXUnit& u) {
    DWORD n = 0;
    // No handle and a failed query both read as zero waiting bytes.
    if (!u.UsbHandle || FT_GetQueueStatus(u.UsbHandle, &n) != FT_OK) return 0;
    return n;
}

#undef KOR_NEED_HANDLE

namespace {

// One FT_Write or FT_Read of up to n bytes (at most the buffer), its status kept in UsbStatus; the
// bytes moved.
template <class Call>
uint32_t Moved(D2XXUnit& u, uint32_t n, const char* text, Call call) {
    if (!u.UsbHandle) return 0;
    DWORD done = 0;
    // Requests above the buffer are cut: n = 40000 moves at most 32768 bytes, so callers must loop
    // for the rest.
    u.UsbStatus = call(std::min<uint32_t>(n, UsbBufferSize), &done);
    Checked(u, u.UsbStatus, text);
    // May be fewer bytes than asked when the driver's timeout ends the call.
    return done;
}

}  // namespace

uint32_t UsbWrite(D2XXUnit& u, uint32_t n) {
    return Moved(u, n, "USB Write Failed",
                 [&](DWORD k, DWORD* done) { return FT_Write(u.UsbHandle, u.UsbTxBuffer.data(), k, done); });
}

uint32_t UsbRead(D2XXUnit& u, uint32_t n) {
    return Moved(u, n, "USB Read Failed",
                 [&](DWORD k, DWORD* got) { return FT_Read(u.UsbHandle, u.UsbRxBuffer.data(), k, got); });
}

}  // namespace kormund
