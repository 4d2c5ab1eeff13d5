// A minimal pseudo-terminal harness behind sim/harness/PtyBoard.h, used only while the shared one is
// a placeholder. The harness keeps a slave descriptor of its own so that the terminal's settings
// survive the host's close and open, and so that the master never reads a hang-up.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "harness/PtyBoard.h"

namespace sim {

// Serves both as the harness state and as the BoardLink handed to the board thread. pending and
// pendingAt are used by the read path; faults, received and sent are guarded by m because test
// code reads and replaces them.
struct PtyBoard::Impl : BoardLink {
    int master = -1;
    int slave = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> hungUp{false};
    mutable std::mutex m;
    Faults faults;
    Bytes received, sent;
    std::thread thread;
    Bytes pending;  // read from the master, not yet handed to the board
    size_t pendingAt = 0;

    // Each byte gets the full timeout again, so the total wait can exceed it. Returns short on a
    // timeout, stop or hang-up.
    Bytes Read(size_t n, std::chrono::milliseconds timeout) override {
        Bytes out;
        while (out.size() < n) {
            auto b = ReadByte(timeout);
            if (!b) break;
            out.push_back(*b);
        }
        return out;
    }

    std::optional<uint8_t> ReadByte(std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!stopping && !hungUp) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (pendingAt == pending.size()) {
                // The deadline is checked only with the buffer empty, so bytes already read are
                // handed over even after it passes.
                if (left.count() < 0) return std::nullopt;
                pollfd p{master, POLLIN, 0};
                // The poll is capped at 20 ms so the stop and hang-up flags are rechecked at least
                // that often.
                const int r = poll(&p, 1, int(std::min<long>(left.count(), 20)));
                if (r <= 0) continue;
                uint8_t chunk[512];
                const ssize_t got = read(master, chunk, sizeof chunk);
                if (got <= 0) continue;
                pending.assign(chunk, chunk + got);
                pendingAt = 0;
            }
            const uint8_t b = pending[pendingAt++];
            std::lock_guard lock(m);
            received.push_back(b);
            // The byte reaching the count is still returned; reads and writes after it fail.
            if (faults.hangUpAfter && received.size() >= *faults.hangUpAfter) {
                hungUp = true;
                CloseAll();
            }
            return b;
        }
        return std::nullopt;
    }

    // Faults act by position in sent. With stopAfter 4, bytes from the fifth on are dropped. With
    // wrongByteAt 0, a first byte of 0x55 goes out as 0xAA, and sent records the altered byte.
    void Write(const Bytes& bytes) override {
        std::lock_guard lock(m);
        if (faults.silent || hungUp) return;
        for (uint8_t b : bytes) {
            if (faults.stopAfter && sent.size() >= *faults.stopAfter) return;
            uint8_t out = b;
            if (faults.wrongByteAt && sent.size() == *faults.wrongByteAt) out = uint8_t(~b);
            sent.push_back(out);
            if (write(master, &out, 1) != 1) return;
        }
    }

    // Reads the speed the host set on the shared terminal; unlisted speeds give 0.
    uint32_t HostBaudRate() const override {
        termios t{};
        if (master < 0 || tcgetattr(master, &t) != 0) return 0;
        switch (cfgetospeed(&t)) {
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        case B230400: return 230400;
        default: return 0;
        }
    }

    bool Stopping() const override { return stopping; }

    void CloseAll() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
        slave = master = -1;
    }
};

PtyBoard::PtyBoard(std::function<void(BoardLink&)> board, Faults faults) : impl_(std::make_unique<Impl>()) {
    impl_->faults = faults;
    impl_->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (impl_->master < 0 || grantpt(impl_->master) != 0 || unlockpt(impl_->master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slavePath_ = ptsname(impl_->master);
    impl_->slave = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(impl_->slave, &t);
    cfmakeraw(&t);
    tcsetattr(impl_->slave, TCSANOW, &t);
    // The thread starts last, after the descriptors and raw mode are set up.
    impl_->thread = std::thread([this, board = std::move(board)] { board(*impl_); });
}

PtyBoard::~PtyBoard() {
    // Set before the join so the board's loop can end, and descriptors are closed only after the
    // thread is gone.
    impl_->stopping = true;
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->CloseAll();
}

void PtyBoard::SetFaults(const Faults& f) {
    std::lock_guard lock(impl_->m);
    impl_->faults = f;
}

void PtyBoard::HangUp() {
    std::lock_guard lock(impl_->m);
    impl_->hungUp = true;
    impl_->CloseAll();
}

Bytes PtyBoard::Received() const {
    std::lock_guard lock(impl_->m);
    return impl_->received;
}

Bytes PtyBoard::Sent() const {
    std::lock_guard lock(impl_->m);
    return impl_->sent;
}

// Joins paths with ':' into FTD2XX_DEVICES; the destructor restores the previous value, or unsets
// it when there was none.
ScopedDeviceList::ScopedDeviceList(const std::vector<std::string>& paths) {
    if (const char* p = getenv("FTD2XX_DEVICES")) previous_ = p;
    std::string joined;
    for (size_t i = 0; i < paths.size(); ++i) joined += (i ? ":" : "") + paths[i];
    setenv("FTD2XX_DEVICES", joined.c_str(), 1);
}

ScopedDeviceList::~ScopedDeviceList() {
    if (previous_)
        setenv("FTD2XX_DEVICES", previous_->c_str(), 1);
    else
        unsetenv("FTD2XX_DEVICES");
}

}  // namespace sim
