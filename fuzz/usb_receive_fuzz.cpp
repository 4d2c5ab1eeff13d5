// The receive transaction over USB (ReadMemoryUsb, its command transaction first), against a board on
// a pseudo-terminal that answers each byte the host sends with the next reply of the fuzzer's script:
// a length byte (0 = no answer, 255 = the line drops) and that many bytes. At the end of the script
// the line drops at the host's next byte, or after 300 ms without one.
#include <QDir>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "kormund/Program.h"  // before the terminal headers, whose B0 macro clashes
#include "ftd2xx/ftd2xx.h"
#include "harness/PtyBoard.h"

namespace {

struct Script {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    auto script = std::make_shared<Script>();
    script->bytes.assign(data, data + size);
    sim::PtyBoard* self = nullptr;
    std::mutex selfMu;
    auto board = [script, &self, &selfMu](sim::BoardLink& link) {
        using namespace std::chrono_literals;
        auto hangUp = [&] {
            std::lock_guard lock(selfMu);
            if (self) self->HangUp();
        };
        while (!link.Stopping()) {
            Script& s = *script;
            const bool done = s.pos >= s.bytes.size();
            // Once the script is out, the line drops at the host's next byte or after a short silence.
            if (!link.ReadByte(done ? 300ms : 100ms)) {
                if (done) return hangUp();
                continue;
            }
            if (done) return hangUp();
            const uint8_t len = s.bytes[s.pos++];
            if (len == 255) return hangUp();
            const size_t n = std::min<size_t>(len, s.bytes.size() - s.pos);
            link.Write(sim::Bytes(s.bytes.begin() + long(s.pos), s.bytes.begin() + long(s.pos + n)));
            s.pos += n;
        }
    };
    auto pty = std::make_unique<sim::PtyBoard>(board);
    {
        std::lock_guard lock(selfMu);
        self = pty.get();
    }
    {
        sim::ScopedDeviceList devices({pty->SlavePath()});
        ftd2xx::ForgetSettings();
        // One program for the run: its creation reads the version block of this (large) executable.
        static auto p = [] {
            auto q = std::make_unique<kormund::Program>();
            kormund::MainMenuFormCreate(*q);
            kormund::LoadAllMemFormCreate(*q);
            kormund::StatusFormCreate(*q);
            return q;
        }();
        const QString previous = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(fuzz::Folder()));  // the model's library is looked up here
        p->Connect.UsbLinked = 1;
        p->Serial.ReceiveBuffer.fill(0);
        kormund::ReadMemoryUsb(*p, 1);
        kormund::UsbClose(*p);
        QDir::setCurrent(previous);
    }
    {
        std::lock_guard lock(selfMu);
        self = nullptr;
    }
    pty.reset();
    return 0;
}
