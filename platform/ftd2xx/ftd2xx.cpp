#include "ftd2xx/ftd2xx.h"
// Placeholder until the serial-device layer lands.
FT_STATUS FT_ListDevices(void* a, void*, DWORD) { *static_cast<DWORD*>(a) = 0; return FT_OK; }
FT_STATUS FT_Open(int, FT_HANDLE*) { return FT_DEVICE_NOT_FOUND; }
FT_STATUS FT_Close(FT_HANDLE) { return FT_INVALID_HANDLE; }
FT_STATUS FT_Read(FT_HANDLE, void*, DWORD, DWORD*) { return FT_INVALID_HANDLE; }
FT_STATUS FT_Write(FT_HANDLE, const void*, DWORD, DWORD*) { return FT_INVALID_HANDLE; }
FT_STATUS FT_SetBaudRate(FT_HANDLE, ULONG) { return FT_INVALID_HANDLE; }
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE, UCHAR, UCHAR, UCHAR) { return FT_INVALID_HANDLE; }
FT_STATUS FT_SetFlowControl(FT_HANDLE, USHORT, UCHAR, UCHAR) { return FT_INVALID_HANDLE; }
FT_STATUS FT_SetRts(FT_HANDLE) { return FT_INVALID_HANDLE; }
FT_STATUS FT_SetDtr(FT_HANDLE) { return FT_INVALID_HANDLE; }
FT_STATUS FT_SetChars(FT_HANDLE, UCHAR, UCHAR, UCHAR, UCHAR) { return FT_INVALID_HANDLE; }
FT_STATUS FT_SetTimeouts(FT_HANDLE, ULONG, ULONG) { return FT_INVALID_HANDLE; }
FT_STATUS FT_SetLatencyTimer(FT_HANDLE, UCHAR) { return FT_INVALID_HANDLE; }
FT_STATUS FT_SetUSBParameters(FT_HANDLE, ULONG, ULONG) { return FT_INVALID_HANDLE; }
namespace ftd2xx {
std::vector<std::string> DevicePaths() { return {}; }
void SetSysfsRoot(const std::string&) {}
void ForgetSettings() {}
}
