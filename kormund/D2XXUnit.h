#pragma once
// Kormund's thin layer over the USB-serial bridge's driver: link state, buffers, one wrapper per call,
// and ReportUsbError, which shows a failed call and takes the program offline.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ftd2xx/ftd2xx.h"

namespace kormund {

struct Program;

constexpr size_t UsbBufferSize = 32768;

struct D2XXUnit {
    FT_HANDLE UsbHandle = nullptr;  // valid from a successful UsbOpen to the next UsbClose
    int32_t UsbDeviceIndex = 0;
    uint32_t UsbBaudRate = 57600;
    uint8_t UsbDataBits = 8;
    uint8_t UsbStopBits = 0;
    uint8_t UsbParity = 0;
    uint16_t UsbFlowControl = 0;
    uint8_t UsbXonChar = 0x11;
    uint8_t UsbXoffChar = 0x13;
    uint8_t UsbEventChar = 0;
    uint8_t UsbEventCharEnabled = 0;
    uint8_t UsbErrorChar = 0;
    uint8_t UsbErrorCharEnabled = 0;
    uint8_t UsbErrorReportEnabled = 1;
    FT_STATUS UsbStatus = FT_OK;
    std::array<uint8_t, UsbBufferSize> UsbTxBuffer{};
    std::array<uint8_t, UsbBufferSize> UsbRxBuffer{};
    // Where a failed call is reported (the program's ReportUsbError); nothing when unset.
    std::function<void(const std::string& text, FT_STATUS status)> ReportError;

    bool IsOpen() const { return UsbHandle != nullptr; }
};

// Each returns the driver status (UsbRead/UsbWrite the bytes moved) and reports a failure.
FT_STATUS UsbOpen(D2XXUnit& u);
// A device that is not open is left alone (returns FT_OK).
FT_STATUS UsbClose(D2XXUnit& u);
FT_STATUS UsbSetRts(D2XXUnit& u);
FT_STATUS UsbSetDtr(D2XXUnit& u);
FT_STATUS UsbSetBaudRate(D2XXUnit& u);
FT_STATUS UsbSetDataCharacteristics(D2XXUnit& u);
FT_STATUS UsbSetFlowControl(D2XXUnit& u);
FT_STATUS UsbSetChars(D2XXUnit& u);
FT_STATUS UsbSetTimeouts(D2XXUnit& u, uint32_t readMs, uint32_t writeMs);
uint32_t UsbWrite(D2XXUnit& u, uint32_t n);  // sends UsbTxBuffer[0..n-1]
uint32_t UsbRead(D2XXUnit& u, uint32_t n);   // fills UsbRxBuffer from byte 0
// Drops what came in and was not read. Not reported: a line that is gone fails the next write or read.
FT_STATUS UsbPurge(D2XXUnit& u);
// Bytes that came in and were not read (0 when that cannot be told). Not reported, as UsbPurge.
uint32_t UsbWaiting(D2XXUnit& u);

// The description appended to a wrapper's text for a status ("" for 0 and 7 and above).
std::string UsbStatusDescription(FT_STATUS status);
// Shows a failed call and takes the program offline (the unit's ReportError).
void ReportUsbError(Program& p, const std::string& text, FT_STATUS status);

// Wrapper texts shown by ReportUsbError.
inline constexpr const char* UsbOpenText =
    "Can't open the USB. Please verify that the USB is connected and your Box is switch on";
inline constexpr const char* UsbTimeoutsText =
    "Comunication ERROR. Please verify that the USB port is correct";

}  // namespace kormund
