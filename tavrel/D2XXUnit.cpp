/*
 * Wraps the FT_* D2XX calls on a single handle and implements two byte-level board protocols on
 * top of them. Most wrappers report a failure in a message box, naming the call and the status
 * text. UsbRead and UsbWrite also store the status in UsbStatus for callers to test. The protocol
 * routines open the device, exchange bytes through SendBytes or Ask (purge, then write) and
 * UsbRead into UsbInBuffer, then close; each returns true on failure. Configure closes the handle
 * after setting it up, so CabinetConnect and ProbeOlderBoard open the device again for their first
 * exchange.
 */
#include "tavrel/D2XXUnit.h"

#include <algorithm>

#include "ui/Dialogs.h"
#include "ui/Quit.h"

namespace tavrel {

namespace {

// Indexed by the FT_STATUS value. UsbStatusText uses only indexes 1 to 17, so the empty entry 0 is
// never shown.
constexpr const char* StatusTexts[] = {
    "",
    " - Invalid handle...",
    " - Device not found...",
    " - Device not opened...",
    " - General IO error...",
    " - Insufficient resources...",
    " - Invalid parameter...",
    " - Invalid baud rate...",
    " Device not opened for erase...",
    " Device not opened for write...",
    " - Failed to write...",
    " - EEPROM read failed...",
    " - EEPROM write failed...",
    " - EEPROM erase failed...",
    " - EEPROM not present...",
    " - EEPROM not programmed...",
    " - Invalid arguments...",
    " - Other error ...",
};

// A failed open: the message, and the failure flag. Nothing is closed, since this call opened
// nothing and a handle still held belongs to the flashing run.
bool NoDeviceMessage() {
    ui::Beep(ui::BeepKind::Default);
    ui::MessageDlg("No USB Devices Detected", ui::MsgType::Information, ui::Buttons::OK);
    // It returns true so that callers can return its result directly as their failure flag.
    return true;
}

constexpr uint8_t OlderStartByte = 0x65;  // 'e'
constexpr uint8_t OlderEndByte = 0x55;    // 'U'
constexpr uint8_t OlderCmdCurrentMemory = 19;

}  // namespace

std::string UsbStatusText(FT_STATUS status) {
    // Example: status 2 gives " - Device not found...". Status 0, or any status of 18 or more,
    // gives the fallback text with the number.
    if (status >= 1 && status <= 17) return StatusTexts[status];
    return " - Unknown error (status " + std::to_string(status) + ")...";
}

void D2XXUnit::UsbReportError(const std::string& callName, FT_STATUS status) {
    // FT_OK shows nothing, so every wrapper can call this unconditionally.
    if (status == FT_OK) return;
    ui::MessageDlg(callName + UsbStatusText(status), ui::MsgType::Error, ui::Buttons::OK);
}

FT_STATUS D2XXUnit::UsbDeviceCount() {
    DWORD count = 0;
    FT_STATUS st = FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    UsbDevicesFound = count;
    UsbReportError("GetFTDeviceCount", st);
    return st;
}

FT_STATUS D2XXUnit::UsbOpen(int index) {
    // A failed open leaves a held handle as it was: it belongs to a flashing run.
    FT_HANDLE h = nullptr;
    FT_STATUS st = FT_Open(index, &h);
    // UsbHandle is replaced only on success.
    if (st == FT_OK) UsbHandle = h;
    return st;
}

FT_STATUS D2XXUnit::UsbClose() {
    // Closing what was never opened is a no-op: a failed open reports itself once.
    if (!UsbHandle) return FT_OK;
    FT_STATUS st = FT_Close(UsbHandle);
    // The handle is cleared even when FT_Close fails, so a later UsbClose is a no-op.
    UsbHandle = nullptr;
    UsbReportError("FT_Close", st);
    return st;
}

uint32_t D2XXUnit::UsbRead(uint32_t n) {
    DWORD done = 0;
    // n is clamped to the 65536-byte buffer. done can be less than n when the read time-out ends
    // the read first.
    n = std::min<uint32_t>(n, UsbBufferSize);
    FT_STATUS st = FT_Read(UsbHandle, UsbInBuffer.data(), n, &done);
    UsbStatus = int32_t(st);
    UsbReportError("FT_Read", st);
    return done;
}

uint32_t D2XXUnit::UsbWrite(uint32_t n) {
    if (!ui::TransferBegins()) return 0;  // the program ends before the road sent anything: it sends nothing
    DWORD done = 0;
    n = std::min<uint32_t>(n, UsbBufferSize);
    FT_STATUS st = FT_Write(UsbHandle, UsbOutBuffer.data(), n, &done);
    UsbStatus = int32_t(st);
    UsbReportError("FT_Write", st);
    return done;
}

FT_STATUS D2XXUnit::UsbSetBaudRate() {
    FT_STATUS st = FT_SetBaudRate(UsbHandle, UsbBaudRate);
    UsbReportError("FT_SetBaudRate", st);
    return st;
}

FT_STATUS D2XXUnit::UsbSetDataCharacteristics() {
    FT_STATUS st = FT_SetDataCharacteristics(UsbHandle, UsbDataBits, UsbStopBits, UsbParity);
    UsbReportError("FT_SetDataCharacteristics", st);
    return st;
}

FT_STATUS D2XXUnit::UsbSetFlowControl() {
    FT_STATUS st = FT_SetFlowControl(UsbHandle, UsbFlowControl, UsbXonChar, UsbXoffChar);
    UsbReportError("FT_SetFlowControl", st);
    return st;
}

FT_STATUS D2XXUnit::UsbSetRts() {
    FT_STATUS st = FT_SetRts(UsbHandle);
    UsbReportError("FT_SetRTS", st);
    return st;
}

FT_STATUS D2XXUnit::UsbSetDtr() {
    FT_STATUS st = FT_SetDtr(UsbHandle);
    UsbReportError("FT_SetDTR", st);
    return st;
}

FT_STATUS D2XXUnit::UsbSetChars() {
    FT_STATUS st = FT_SetChars(UsbHandle, UsbEventChar, UsbEventCharEnabled, UsbErrorChar, UsbErrorCharEnabled);
    UsbReportError("FT_SetChars", st);
    return st;
}

FT_STATUS D2XXUnit::UsbSetTimeouts(uint32_t readMs, uint32_t writeMs) {
    FT_STATUS st = FT_SetTimeouts(UsbHandle, readMs, writeMs);
    UsbReportError("FT_SetTimeouts", st);
    return st;
}

FT_STATUS D2XXUnit::UsbSetLatencyTimer(uint8_t ms) {
    FT_STATUS st = FT_SetLatencyTimer(UsbHandle, ms);
    UsbReportError("FT_SetLatencyTimer ", st);
    return st;
}

FT_STATUS D2XXUnit::UsbSetUsbParameters(uint32_t inSize, uint32_t outSize) {
    FT_STATUS st = FT_SetUSBParameters(UsbHandle, inSize, outSize);
    UsbReportError("FT_SetUSBParameters ", st);
    return st;
}

// With no handle open, this returns FT_INVALID_HANDLE without calling the driver.
FT_STATUS D2XXUnit::UsbPurge() { return UsbHandle ? FT_Purge(UsbHandle, FT_PURGE_RX) : FT_STATUS(FT_INVALID_HANDLE); }

void D2XXUnit::Ask(uint32_t n) {
    UsbPurge();  // a late answer to an earlier byte is no answer to this one
    UsbWrite(n);
}

void D2XXUnit::SendBytes(std::initializer_list<uint8_t> bytes) {
    // Each list passed in this file holds at most three bytes, far below the buffer size.
    std::copy(bytes.begin(), bytes.end(), UsbOutBuffer.begin());
    Ask(uint32_t(bytes.size()));
}

void D2XXUnit::Configure(uint32_t readMs, uint32_t writeMs, uint8_t latencyMs) {
    UsbSetBaudRate();
    UsbSetRts();
    UsbSetDtr();
    UsbSetDataCharacteristics();
    UsbSetFlowControl();
    UsbSetChars();
    UsbSetTimeouts(readMs, writeMs);
    UsbSetLatencyTimer(latencyMs);
    // This ends with UsbClose, so callers must reopen the device before any exchange.
    UsbSetUsbParameters(4096, 4096);
    UsbClose();
}

bool D2XXUnit::CabinetConnect(int deviceIndex) {
    if (UsbOpen(deviceIndex) != FT_OK) return NoDeviceMessage();
    // These fields are kept for later use: ProbeOlderBoard passes them to Configure. Before any
    // connect they are 0.
    UsbReadTimeout = 1000;
    UsbWriteTimeout = 1000;
    Configure(1000, 1000, 16);
    const std::array<uint8_t, CommandDataSize> none{};
    // cmdQuery falls to the default case, so the exchange is only sync, version, command byte and
    // end.
    return CabinetCommand(deviceIndex, cmdQuery, 0, 0, true, none);
}

bool D2XXUnit::CabinetCommand(int deviceIndex, uint8_t command, uint8_t value, uint16_t length, bool openDevice,
                              const std::array<uint8_t, CommandDataSize>& data) {
    // A memory longer than the caller's buffer would send bytes from beyond it.
    if (command == cmdSendMemory && length > CommandDataSize) return true;
    if (openDevice && UsbOpen(deviceIndex) != FT_OK) return NoDeviceMessage();

    SendBytes({CabinetSync});
    UsbRead(1);
    // The board must echo the sync byte. Otherwise the device is closed, even when openDevice is
    // false.
    if (UsbInBuffer[0] != CabinetSync) {
        UsbClose();
        return true;
    }

    SendBytes({0x05, 0x03});
    UsbRead(4);
    CabinetFwMajor = UsbInBuffer[0];
    CabinetFwMinor = UsbInBuffer[1];
    // The model id is the last two reply bytes, high byte first: 0x01 and 0x02 give 258.
    CabinetModelId = UsbInBuffer[2] * 256 + UsbInBuffer[3];

    SendBytes({command});
    switch (command) {
    case cmdSendMemory:
        SendBytes({value});
        SendBytes({data[0], data[1]});
        // The first two data bytes go out again here, as the start of the full block. The check
        // above keeps length within the 3072-byte data array.
        std::copy_n(data.begin(), length, UsbOutBuffer.begin());
        Ask(length);
        UsbRead(1);
        break;
    case cmdChangePreset:
        SendBytes({value});
        SendBytes({0x00, 0x00});
        UsbRead(1);
        break;
    case cmdReadData: {
        UsbRead(1);
        // The board sends one count byte, then that many bytes. A count of at most 255 always fits
        // ReadDataBuffer.
        uint8_t n = UsbInBuffer[0];
        UsbRead(n);
        std::copy_n(UsbInBuffer.begin(), n, ReadDataBuffer.begin());
        break;
    }
    case cmdNormalFunction:
        // Only the low byte of length is sent.
        SendBytes({uint8_t(length & 0xFF)});
        UsbRead(1);
        break;
    case cmdModel:
        SendBytes({uint8_t(length >> 8), uint8_t(length & 0xFF)});
        UsbRead(1);
        break;
    default:
        break;
    }

    SendBytes({CabinetEnd});
    UsbRead(1);
    if (UsbInBuffer[0] == CabinetEnd) {
        // On success the handle is closed only if this call opened it, so a caller's open handle
        // stays open.
        if (openDevice) UsbClose();
        return false;
    }
    UsbClose();
    // On failure the firmware version is zeroed so that a stale version is not kept.
    CabinetFwMajor = 0;
    CabinetFwMinor = 0;
    return true;
}

bool D2XXUnit::EnterBootLoader(int deviceIndex) {
    if (UsbOpen(deviceIndex) != FT_OK) return NoDeviceMessage();
    SendBytes({CabinetSync});
    UsbRead(1);
    const uint8_t first = UsbInBuffer[0];
    // The handle stays open for the flashing run.
    if (first == 0xFF) return false;  // already in the boot loader
    bool failed = first != CabinetSync;

    SendBytes({0x05, 0x03, cmdBootLoader});
    UsbRead(4);
    DeviceVersion[0] = UsbInBuffer[0];
    DeviceVersion[1] = UsbInBuffer[1];

    SendBytes({CabinetEnd});
    UsbRead(1);
    const uint8_t last = UsbInBuffer[0];
    if (last != CabinetEnd) failed = true;
    // These end replies clear the failure, even when the sync byte was not echoed. On success the
    // handle is left open.
    if (last == 0xFF || last == CabinetSync || last == 0x00) failed = false;

    if (failed) UsbClose();
    return failed;
}

bool D2XXUnit::ProbeOlderBoard() {
    if (UsbOpen(0) != FT_OK) return NoDeviceMessage();
    // Configure closes device 0. OlderBoardSend opens it again.
    Configure(UsbReadTimeout, UsbWriteTimeout, 8);
    const uint8_t none[1] = {0};
    return OlderBoardSend(0, 0, 0, none);
}

bool D2XXUnit::OlderBoardSend(uint8_t command, uint8_t memoryNumber, uint16_t length, const uint8_t* data) {
    if (UsbOpen(0) != FT_OK) return NoDeviceMessage();
    auto fail = [this] {
        UsbClose();
        return true;
    };
    // Example: length 150 gives 2 blocks of 64 bytes and a rest of 22.
    const uint16_t blocks = length / 64;
    const uint16_t rest = length % 64;

    SendBytes({OlderStartByte});
    UsbRead(1);
    if (UsbInBuffer[0] != OlderStartByte) return fail();

    SendBytes({command});
    // The reply to the command byte is not examined.
    UsbRead(1);

    SendBytes({memoryNumber});
    UsbRead(1);
    // The current-memory command is exempt from the memory-number echo check.
    if (UsbInBuffer[0] != memoryNumber && command != OlderCmdCurrentMemory) return fail();

    const uint8_t lengthLow = uint8_t(length & 0xFF);
    SendBytes({memoryNumber});
    SendBytes({uint8_t(length >> 8)});
    SendBytes({lengthLow});
    UsbRead(1);
    // Of the two length bytes, only the low byte's echo is checked.
    if (UsbInBuffer[0] != lengthLow) return fail();

    for (uint16_t j = 0; j < blocks; ++j) {
        std::copy_n(data + 64 * j, 64, UsbOutBuffer.begin());
        Ask(64);
        UsbRead(1);
        // Each block is acknowledged by an echo of its own last byte.
        if (UsbInBuffer[0] != data[64 * j + 63]) return fail();
    }
    if (rest > 0) {
        // The remainder's answer is not examined, as the board's own sender does.
        std::copy_n(data + 64 * blocks, rest, UsbOutBuffer.begin());
        Ask(rest);
        UsbRead(1);
    }

    SendBytes({OlderEndByte});
    UsbRead(1);
    if (UsbInBuffer[0] != OlderEndByte) return fail();
    UsbClose();
    return false;
}

}  // namespace tavrel
