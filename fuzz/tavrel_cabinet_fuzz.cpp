// Tavrel's exchanges with the cabinet through the FT_* calls, against a board in memory that answers
// each byte the host sends with the next reply of the fuzzer's script (ReplyScript.h). The first
// byte picks the exchange: 0..5 connect, then one cabinet command; 6 boot loader entry, then the
// flashing of a small firmware file; 7 the probe for an older board. The flashing run's pauses and
// the read time-outs take no time.
// FUZZ_OPTIONS: -max_len=1024
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "ReplyScript.h"
#include "tavrel/D2XXUnit.h"
#include "tavrel/Flashing.h"
#include "tavrel/ProgressView.h"
#include "tavrel/UpdateLog.h"

namespace {

const uint8_t Commands[] = {tavrel::cmdQuery,       tavrel::cmdSendMemory,      tavrel::cmdChangePreset,
                            tavrel::cmdReadData,    tavrel::cmdNormalFunction,  tavrel::cmdModel};

// Shows nothing and pauses for no time.
class InstantView : public tavrel::NullProgressView {
public:
    void Pause(uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    setenv("TZ", "UTC", 1);  // the log's time stamps without a look at the zone file for each line
    // Two data records outside the boot loader's area and the end record.
    const std::string hex = ":080000000102030004050600E3\r\n:08200000070809000A0B0C009F\r\n:00000001FF\r\n";
    fuzz::WriteFile(fuzz::Folder() + "small.hex", hex.data(), hex.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::Dialogs();
    static tavrel::UpdateLog log = [] {
        tavrel::UpdateLog l(fuzz::Folder());
        l.Sink = [](const std::string&) {};  // each line is stamped, then dropped: no disk per input
        return l;
    }();
    static InstantView view;
    static auto usb = std::make_unique<tavrel::D2XXUnit>();
    static auto flash = std::make_unique<tavrel::FlashUnit>(*usb, log, view);
    fuzz::ScriptDevice board(data + 1, size - 1);
    usb->UsbBaudRate = 115200;
    usb->UsbReadTimeout = usb->UsbWriteTimeout = 1000;
    const uint8_t pick = data[0] % 8;
    if (pick < 6) {
        std::array<uint8_t, tavrel::CommandDataSize> body{};
        body[0] = 0x0D;
        body[1] = 0xF2;
        if (!usb->CabinetConnect(0)) usb->CabinetCommand(0, Commands[pick], 3, 498, true, body);
    } else if (pick == 6) {
        usb->UsbReadTimeout = usb->UsbWriteTimeout = 100;
        if (usb->UsbOpen(0) == FT_OK) {
            usb->UsbSetBaudRate();
            usb->UsbSetTimeouts(100, 100);
            usb->UsbClose();
        }
        if (!usb->EnterBootLoader(0)) flash->FlashFirmware(fuzz::Folder() + "small.hex");
    } else {
        usb->ProbeOlderBoard();
    }
    usb->UsbClose();
    if (usb->UsbHandle != nullptr) __builtin_trap();
    fuzz::Dialogs();  // the boxes of this input go with it (see FuzzSupport.h)
    return 0;
}
