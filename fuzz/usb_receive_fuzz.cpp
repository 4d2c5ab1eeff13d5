// The receive transaction over USB through the FT_* calls, against the fuzzer's script as the one
// device in memory. See TransactionFuzz.h.
#include "TransactionFuzz.h"

namespace {

// No time passes on the script's device: what has not come when the host looks does not come
// before its next write, so a quiet wait is over at once.
struct ScriptUsbLink : kormund::UsbLink {
    using kormund::UsbLink::UsbLink;
    bool Quiet(int) override { return kormund::UsbLink::Quiet(0); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    fuzz::ScriptDevice board(data, size);
    kormund::Program& p = fuzz::KormundProgram();
    p.Connect.UsbLinked = 1;
    p.Connect.MemoryNotBlank = 1;
    fuzz::UnpumpedView view(p);
    ScriptUsbLink link(p.Usb);
    fuzz::ReadMemoryOne(link, kormund::UsbRules);
    kormund::UsbClose(p.Usb);
    return 0;
}
