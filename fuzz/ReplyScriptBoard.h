#pragma once
// A board on a pseudo-terminal that answers each byte the host sends with the next reply of a
// script: a length byte (0 = no answer, 255 = the line drops) and that many bytes. At the end of the
// script the line drops at the host's next byte, or after 300 ms without one.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "harness/PtyBoard.h"

namespace fuzz {

class ReplyScriptBoard {
public:
    ReplyScriptBoard(const uint8_t* data, size_t size) : script_(std::make_shared<Script>()) {
        script_->bytes.assign(data, data + size);
        pty_ = std::make_unique<sim::PtyBoard>([s = script_](sim::BoardLink& link) { Serve(*s, link); });
        std::lock_guard lock(script_->mu);
        script_->pty = pty_.get();
    }
    ~ReplyScriptBoard() {
        {
            std::lock_guard lock(script_->mu);
            script_->pty = nullptr;
        }
        pty_.reset();
    }
    ReplyScriptBoard(const ReplyScriptBoard&) = delete;
    ReplyScriptBoard& operator=(const ReplyScriptBoard&) = delete;

    const std::string& SlavePath() const { return pty_->SlavePath(); }

private:
    struct Script {
        std::vector<uint8_t> bytes;
        size_t pos = 0;
        std::mutex mu;
        sim::PtyBoard* pty = nullptr;
    };

    static void Serve(Script& s, sim::BoardLink& link) {
        using namespace std::chrono_literals;
        auto hangUp = [&s] {
            std::lock_guard lock(s.mu);
            if (s.pty) s.pty->HangUp();
        };
        while (!link.Stopping()) {
            const bool done = s.pos >= s.bytes.size();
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
    }

    std::shared_ptr<Script> script_;
    std::unique_ptr<sim::PtyBoard> pty_;
};

}  // namespace fuzz
