#pragma once
// The one USB link to the one attached cabinet: wrappers around the FT_* calls that show every failed
// call, and the cabinet command protocol.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "ftd2xx/ftd2xx.h"

namespace tavrel {

enum TCabinetCommand : uint8_t {
    cmdQuery = 0,
    cmdSendMemory = 3,
    cmdChangePreset = 7,
    cmdBootLoader = 9,
    cmdReadData = 21,
    cmdNormalFunction = 22,
    cmdModel = 24,
};

constexpr uint8_t CabinetSync = 0xA9;
constexpr uint8_t CabinetEnd = 0x55;
constexpr size_t UsbBufferSize = 65536;
constexpr size_t CommandDataSize = 3072;

class D2XXUnit {
public:
    // Link state.
    FT_HANDLE UsbHandle = nullptr;
    uint32_t UsbBaudRate = 0;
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
    uint32_t UsbReadTimeout = 0;
    uint32_t UsbWriteTimeout = 0;
    int32_t UsbStatus = 0;
    uint32_t UsbDevicesFound = 0;
    std::array<uint8_t, UsbBufferSize> UsbInBuffer{};
    std::array<uint8_t, UsbBufferSize> UsbOutBuffer{};
    uint8_t CabinetFwMajor = 0;
    uint8_t CabinetFwMinor = 0;
    int32_t CabinetModelId = 0;
    std::array<uint8_t, 2> DeviceVersion{};
    // Where a cmdReadData reply lands (the command's data argument is the caller's read-only buffer).
    std::array<uint8_t, CommandDataSize> ReadDataBuffer{};

    // Wrappers: each returns the FT status (UsbRead/UsbWrite the bytes done) and reports a failure.
    FT_STATUS UsbDeviceCount();
    FT_STATUS UsbOpen(int index);
    FT_STATUS UsbClose();
    uint32_t UsbRead(uint32_t n);
    uint32_t UsbWrite(uint32_t n);
    FT_STATUS UsbSetBaudRate();
    FT_STATUS UsbSetDataCharacteristics();
    FT_STATUS UsbSetFlowControl();
    FT_STATUS UsbSetRts();
    FT_STATUS UsbSetDtr();
    FT_STATUS UsbSetChars();
    FT_STATUS UsbSetTimeouts(uint32_t readMs, uint32_t writeMs);
    FT_STATUS UsbSetLatencyTimer(uint8_t ms);
    FT_STATUS UsbSetUsbParameters(uint32_t inSize, uint32_t outSize);
    // Drops what came in and was not read. Not reported: a line that is gone fails the next write or read.
    FT_STATUS UsbPurge();
    // UsbWrite(n) of a packet that the board answers: what came in before it is dropped first.
    void Ask(uint32_t n);
    static void UsbReportError(const std::string& callName, FT_STATUS status);

    // Protocol routines: true = failure.
    bool CabinetConnect(int deviceIndex);
    bool CabinetCommand(int deviceIndex, uint8_t command, uint8_t value, uint16_t length, bool openDevice,
                        const std::array<uint8_t, CommandDataSize>& data);
    bool EnterBootLoader(int deviceIndex);
    // True when no older board answered.
    bool ProbeOlderBoard();
    bool OlderBoardSend(uint8_t command, uint8_t memoryNumber, uint16_t length, const uint8_t* data);
    // Settings of a connect or probe on the open device, then close it.
    void Configure(uint32_t readMs, uint32_t writeMs, uint8_t latencyMs);

private:
    // One write of these bytes from the start of UsbOutBuffer; only what comes after it answers it.
    void SendBytes(std::initializer_list<uint8_t> bytes);
};

// Text appended to a call name when an FT_* call fails.
std::string UsbStatusText(FT_STATUS status);

}  // namespace tavrel
