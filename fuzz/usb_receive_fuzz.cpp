// The receive transaction over USB (ReadMemoryUsb, its command transaction first), against a board on
// a pseudo-terminal that answers each byte the host sends with the next reply of the fuzzer's script.
#include <QDir>

#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "kormund/Program.h"  // before the terminal headers, whose B0 macro clashes
#include "ReplyScriptBoard.h"
#include "ftd2xx/ftd2xx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    fuzz::ReplyScriptBoard board(data, size);
    sim::ScopedDeviceList devices({board.SlavePath()});
    ftd2xx::ForgetSettings();
    // One program for the run: its creation reads the version block of this (large) executable.
    static auto p = [] {
        auto q = std::make_unique<kormund::Program>();
        q->Library.LibraryFolder = fuzz::Folder();  // the model's library is looked up here
        kormund::MainMenuFormCreate(*q);
        kormund::LoadAllMemFormCreate(*q);
        kormund::StatusFormCreate(*q);
        return q;
    }();
    p->Connect.UsbLinked = 1;
    p->Serial.ReceiveBuffer.fill(0);
    kormund::ReadMemoryUsb(*p, 1);
    kormund::UsbClose(*p);
    return 0;
}
