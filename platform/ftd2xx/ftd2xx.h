#pragma once
// FT_* calls of the USB-serial bridge's driver library, over Linux serial devices.
//
// Devices: FTDI USB-serial ttys found in sysfs (vendor 0403, driver ftdi_sio), in a stable order;
// or, when FTD2XX_DEVICES is set, the device paths it lists separated by colons (set but empty means
// no device attached). Settings made on a device are remembered and applied again on every open.
// Open is exclusive; a line that vanished gives FT_IO_ERROR. No call waits without bound: a time-out
// of 0, and a device whose time-outs were never set, waits ftd2xx::LongestWaitMs.
#include <cstdint>
#include <string>
#include <vector>

using FT_STATUS = uint32_t;
using FT_HANDLE = void*;
using DWORD = uint32_t;
using ULONG = uint32_t;
using USHORT = uint16_t;
using UCHAR = uint8_t;

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_OTHER_ERROR = 17,
};

constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000u;

constexpr UCHAR FT_BITS_8 = 8;
constexpr UCHAR FT_BITS_7 = 7;
constexpr UCHAR FT_STOP_BITS_1 = 0;
constexpr UCHAR FT_STOP_BITS_2 = 2;
constexpr UCHAR FT_PARITY_NONE = 0;
constexpr UCHAR FT_PARITY_ODD = 1;
constexpr UCHAR FT_PARITY_EVEN = 2;

constexpr USHORT FT_FLOW_NONE = 0x0000;
constexpr USHORT FT_FLOW_RTS_CTS = 0x0100;
constexpr USHORT FT_FLOW_DTR_DSR = 0x0200;
constexpr USHORT FT_FLOW_XON_XOFF = 0x0400;

constexpr ULONG FT_PURGE_RX = 1;
constexpr ULONG FT_PURGE_TX = 2;

// Count-only listing: pvArg1 points at a DWORD that receives the number of devices.
FT_STATUS FT_ListDevices(void* pvArg1, void* pvArg2, DWORD dwFlags);
// A fresh open holds nothing received: what the device took in while it was closed is dropped.
FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle);
FT_STATUS FT_Close(FT_HANDLE ftHandle);
// Returns when n bytes have arrived or the read time-out ran out (OK with fewer bytes).
FT_STATUS FT_Read(FT_HANDLE ftHandle, void* buffer, DWORD bytesToRead, DWORD* bytesReturned);
// FT_IO_ERROR when not every byte left within the write time-out (the count says how many did).
FT_STATUS FT_Write(FT_HANDLE ftHandle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten);
// Standard rates 300 to 921600; others give FT_INVALID_BAUD_RATE.
FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG baudRate);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR wordLength, UCHAR stopBits, UCHAR parity);
FT_STATUS FT_SetFlowControl(FT_HANDLE ftHandle, USHORT flowControl, UCHAR xon, UCHAR xoff);
FT_STATUS FT_SetRts(FT_HANDLE ftHandle);
FT_STATUS FT_SetDtr(FT_HANDLE ftHandle);
FT_STATUS FT_SetChars(FT_HANDLE ftHandle, UCHAR eventChar, UCHAR eventCharEnabled, UCHAR errorChar,
                      UCHAR errorCharEnabled);
FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, ULONG readTimeout, ULONG writeTimeout);
// 2..255 ms; written to the port's sysfs latency_timer when it is writable.
FT_STATUS FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR latency);
FT_STATUS FT_SetUSBParameters(FT_HANDLE ftHandle, ULONG inTransferSize, ULONG outTransferSize);
// Drops what was received and not read yet (FT_PURGE_RX) and what waits to go out (FT_PURGE_TX).
FT_STATUS FT_Purge(FT_HANDLE ftHandle, ULONG mask);
// The number of bytes received and not read yet.
FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* rxBytes);

namespace ftd2xx {
// What a read or write time-out of 0 (also the value before any is set) stands for; longer than any
// time-out the programs set, short enough that a silent line never freezes a window for good.
constexpr ULONG LongestWaitMs = 5000;
// The device paths in index order, as FT_ListDevices and FT_Open see them now.
std::vector<std::string> DevicePaths();
// Root of the sysfs tree searched when FTD2XX_DEVICES is unset (tests point it at a fake tree).
void SetSysfsRoot(const std::string& root);
// Forget the settings remembered for every device (tests start clean).
void ForgetSettings();

// A device in memory (tests and fuzz targets): while one is installed it is the one device listed,
// reads never wait (fewer bytes than asked is a read time-out at once) and settings are accepted.
class MemoryDevice {
public:
    virtual ~MemoryDevice() = default;
    // The host wrote these bytes; false when the line is gone.
    virtual bool Written(const uint8_t* data, size_t n) = 0;
    // Up to n bytes that the device sent into out; false when the line is gone.
    virtual bool Take(uint8_t* out, size_t n, size_t& got) = 0;
    // The host purged its input: what the device sent and the host did not read is dropped.
    virtual void Purge() {}
    // Bytes the device sent that the host has not read.
    virtual size_t Waiting() const { return 0; }
};
// nullptr: back to the serial devices. The device must outlive its installation.
void SetMemoryDevice(MemoryDevice* device);
}  // namespace ftd2xx
