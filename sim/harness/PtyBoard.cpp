/*
 * Runs a simulated board behind a pseudo-terminal: the constructor opens the pair and starts a
 * pump thread that copies what the host writes on the slave into a queue, and optionally a board
 * thread that reads that queue and answers through the same Impl, seen as a BoardLink. Outgoing
 * bytes pass the fault settings before reaching the master end. A wake pipe breaks the pump's poll
 * whenever stopping, faults or a hang-up request change, and the destructor stops and joins both
 * threads before the descriptors close. ScopedDeviceList swaps the FTD2XX_DEVICES variable for a
 * scope.
 */
#include "harness/PtyBoard.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <stdexcept>

namespace sim {

namespace {

// Speed codes not in the table, B0 among them, give 0, which callers report as an unknown rate.
uint32_t SpeedToRate(speed_t s) {
    struct Entry {
        speed_t code;
        uint32_t rate;
    };
    static constexpr Entry table[] = {
        {B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},     {B4800, 4800},
        {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
        {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const auto& e : table)
        if (e.code == s) return e.rate;
    return 0;
}

// VMIN and VTIME of 0 make reads return at once with whatever is there; a failing tcgetattr leaves
// the terminal untouched.
void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

// Threads: the pump reads the master end into rxQueue; the board thread runs the board's logic.
// Only the pump closes the master end, so no one polls a descriptor that another thread closed.
struct PtyBoard::Impl : BoardLink {
    mutable std::mutex mu;           // guards everything below except the descriptors
    mutable std::mutex fdMu;         // held while the master descriptor is used outside the pump
    std::condition_variable cv;
    std::deque<uint8_t> rxQueue;
    // Kept the same length as rxQueue, one time per byte, so ReadByte can pop both together.
    std::deque<std::chrono::steady_clock::time_point> rxTimes;  // when each queued byte was read
    std::chrono::steady_clock::time_point lastArrival{};
    Bytes received, sent;
    Faults faults;
    size_t sentCount = 0;            // bytes the board asked to send, faults or not
    bool hangUpRequested = false;
    bool hungUp = false;
    std::atomic<bool> stopping{false};
    int master = -1;
    int slaveKeep = -1;              // keeps the pair alive between the host's close and re-open
    // The pump polls wake[0]; one byte written to wake[1] breaks that poll so it re-checks
    // stopping, faults and hang-up requests.
    int wake[2] = {-1, -1};
    std::thread pump, board;

    // Runs only after ~PtyBoard has joined both threads, since impl_ is destroyed after that
    // destructor's body.
    ~Impl() override {
        for (int fd : {master, slaveKeep, wake[0], wake[1]})
            if (fd >= 0) close(fd);
    }

    void Wake() {
        char c = 1;
        (void)!write(wake[1], &c, 1);
    }

    // fdMu first, so no write or tcgetattr sees the descriptor mid-close; mu comes after it and is
    // never held while fdMu is taken, then HangUp's waiters are woken.
    void CloseMaster() {
        std::lock_guard fl(fdMu);
        if (master >= 0) close(master);
        master = -1;
        std::lock_guard lock(mu);
        hungUp = true;
        cv.notify_all();
    }

    void Pump() {
        for (;;) {
            bool closeNow, isHung;
            {
                std::lock_guard lock(mu);
                // With hangUpAfter 10 the line closes once 10 bytes have been received; checked
                // each pass, so a limit lowered by SetFaults takes effect after the wake.
                bool limit = faults.hangUpAfter && received.size() >= *faults.hangUpAfter;
                closeNow = (hangUpRequested || limit) && !hungUp;
                isHung = hungUp;
            }
            if (closeNow) {
                CloseMaster();
                isHung = true;
            }
            if (stopping) return;
            // poll ignores a negative descriptor, so after a hang-up only the wake pipe is
            // watched.
            pollfd p[2] = {{wake[0], POLLIN, 0}, {isHung ? -1 : master, POLLIN, 0}};
            int r = poll(p, 2, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Drains up to 64 wake bytes; any left over only cause one more pass.
            if (p[0].revents & POLLIN) {
                char buf[64];
                (void)!read(wake[0], buf, sizeof buf);
            }
            if (p[1].revents & POLLIN) {
                uint8_t buf[4096];
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) {
                    const auto at = std::chrono::steady_clock::now();
                    std::lock_guard lock(mu);
                    size_t take = size_t(n);
                    if (faults.hangUpAfter)  // bytes past the limit are lost with the line
                        take = std::min(take, *faults.hangUpAfter - std::min(*faults.hangUpAfter, received.size()));
                    received.insert(received.end(), buf, buf + take);
                    rxQueue.insert(rxQueue.end(), buf, buf + take);
                    rxTimes.insert(rxTimes.end(), take, at);
                    cv.notify_all();
                }
            } else if (p[1].revents & (POLLHUP | POLLERR)) {
                // No slave open at all (cannot happen while slaveKeep is open); do not spin.
                std::unique_lock lock(mu);
                // Waits on the condition variable rather than sleeping, so a stop or hang-up
                // notification ends the pause early.
                cv.wait_for(lock, std::chrono::milliseconds(5));
            }
        }
    }

    // BoardLink
    std::optional<uint8_t> ReadByte(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mu);
        cv.wait_for(lock, timeout, [&] { return !rxQueue.empty() || stopping; });
        // Returns nothing while stopping even when bytes are still queued; lastArrival follows the
        // popped byte's read time.
        if (rxQueue.empty() || stopping) return std::nullopt;
        uint8_t b = rxQueue.front();
        rxQueue.pop_front();
        lastArrival = rxTimes.front();
        rxTimes.pop_front();
        return b;
    }

    void Write(const Bytes& bytes) override {
        Bytes wire;
        std::optional<size_t> late;  // where in wire the late byte is
        std::chrono::milliseconds lateBy{};
        {
            std::lock_guard lock(mu);
            for (uint8_t b : bytes) {
                // Every byte takes an index, dropped or not: with stopAfter 3 and sentCount 1, a
                // five-byte write gets indexes 1 to 5 and only those at 1 and 2 reach wire. A
                // dropped byte can never be the late one, since the drop comes first.
                size_t index = sentCount++;
                if (faults.silent) continue;
                if (faults.stopAfter && index >= *faults.stopAfter) continue;
                if (faults.wrongByteAt && index == *faults.wrongByteAt) b = uint8_t(~b);
                if (faults.lateByteAt && index == *faults.lateByteAt) late = wire.size(), lateBy = faults.lateBy;
                wire.push_back(b);
            }
        }
        if (!late) return Emit(wire);
        // Bytes before the late one go out at once; the wait below ends early only when stopping.
        Emit(Bytes(wire.begin(), wire.begin() + long(*late)));
        {
            std::unique_lock lock(mu);
            // mu is released for the wait, so the pump keeps receiving while the board's side is
            // held up.
            cv.wait_for(lock, lateBy, [&] { return stopping.load(); });
        }
        Emit(Bytes(wire.begin() + long(*late), wire.end()));
    }

    void Emit(const Bytes& wire) {
        // Logged before the write, so whoever has read the bytes finds them in the log.
        size_t base;
        {
            std::lock_guard lock(mu);
            base = sent.size();
            // Trimmed back below to what was written, so the log ends up holding exactly the bytes
            // that reached the master.
            sent.insert(sent.end(), wire.begin(), wire.end());
        }
        size_t done = 0;
        while (done < wire.size() && !stopping) {
            // Taken per attempt and released between attempts, so CloseMaster waits at most about
            // one 10 ms poll.
            std::lock_guard fl(fdMu);
            if (master < 0) break;  // hung up: the bytes go nowhere
            ssize_t n = write(master, wire.data() + done, wire.size() - done);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            // EAGAIN comes from the non-blocking master when the slave's buffer is full; other
            // errors end the write.
            if (n < 0 && errno != EAGAIN && errno != EINTR) break;
            pollfd p{master, POLLOUT, 0};
            poll(&p, 1, 10);  // short, so a hang-up is not held up by this lock
        }
        if (done < wire.size()) {
            std::lock_guard lock(mu);
            sent.resize(base + done);
        }
    }

    std::optional<termios> HostTermios() const {
        std::lock_guard fl(fdMu);
        termios t{};
        // The pair shares one termios: the master shows what the host set on the slave.
        int fd = master >= 0 ? master : slaveKeep;
        if (fd < 0 || tcgetattr(fd, &t) != 0) return std::nullopt;
        return t;
    }

    uint32_t HostBaudRate() const override {
        auto t = HostTermios();
        // Uses the output speed of the termios the host set.
        return t ? SpeedToRate(cfgetospeed(&*t)) : 0;
    }

    bool Stopping() const override { return stopping; }

    std::chrono::steady_clock::time_point LastArrival() const override {
        std::lock_guard lock(mu);
        return lastArrival;
    }
};

// On a throw, impl_ is already built, so its destructor closes whatever descriptors were opened;
// the threads start only after every step succeeded.
PtyBoard::PtyBoard(std::function<void(BoardLink&)> board, Faults faults) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.faults = faults;
    m.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m.master < 0 || grantpt(m.master) != 0 || unlockpt(m.master) != 0)
        throw std::runtime_error("PtyBoard: no pseudo-terminal");
    char name[256];
    if (ptsname_r(m.master, name, sizeof name) != 0) throw std::runtime_error("PtyBoard: no slave name");
    slavePath_ = name;
    m.slaveKeep = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m.slaveKeep < 0) throw std::runtime_error("PtyBoard: cannot open " + slavePath_);
    MakeRaw(m.slaveKeep);  // no echo of the board's bytes before the host opens
    fcntl(m.master, F_SETFL, fcntl(m.master, F_GETFL) | O_NONBLOCK);
    if (pipe2(m.wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("PtyBoard: no pipe");
    // Both threads hold a reference to Impl, which stays alive until the destructor has joined
    // them.
    m.pump = std::thread([&m] { m.Pump(); });
    // With an empty board function only the pump runs, and the host's bytes are merely logged and
    // queued.
    if (board)
        m.board = std::thread([&m, board = std::move(board)] { board(m); });
}

// stopping is set under mu so no cv waiter can miss it; the board thread is joined first and must
// return once ReadByte gives nothing or Stopping() is true.
PtyBoard::~PtyBoard() {
    Impl& m = *impl_;
    {
        std::lock_guard lock(m.mu);
        m.stopping = true;
        m.cv.notify_all();
    }
    m.Wake();
    if (m.board.joinable()) m.board.join();
    if (m.pump.joinable()) m.pump.join();
}

void PtyBoard::SetFaults(const Faults& f) {
    {
        std::lock_guard lock(impl_->mu);
        impl_->faults = f;
    }
    impl_->Wake();  // a new hang-up limit may already be reached
}

void PtyBoard::HangUp() {
    Impl& m = *impl_;
    std::unique_lock lock(m.mu);
    m.hangUpRequested = true;
    // mu is dropped around Wake, then HangUp blocks until the pump's CloseMaster sets hungUp; it
    // returns at once if the line is already down.
    lock.unlock();
    m.Wake();
    lock.lock();
    m.cv.wait(lock, [&] { return m.hungUp || m.stopping; });
}

Bytes PtyBoard::Received() const {
    std::lock_guard lock(impl_->mu);
    return impl_->received;
}

std::optional<termios> PtyBoard::HostTermios() const { return impl_->HostTermios(); }

uint32_t PtyBoard::HostBaudRate() const { return impl_->HostBaudRate(); }

Bytes PtyBoard::Sent() const {
    std::lock_guard lock(impl_->mu);
    return impl_->sent;
}

// Example: {"/dev/pts/3", "/dev/pts/4"} gives "/dev/pts/3:/dev/pts/4"; an empty list sets an empty
// value. The old value is saved only if the variable was set.
ScopedDeviceList::ScopedDeviceList(const std::vector<std::string>& paths) {
    if (const char* v = std::getenv("FTD2XX_DEVICES")) previous_ = v;
    std::string joined;
    for (size_t i = 0; i < paths.size(); ++i) joined += (i ? ":" : "") + paths[i];
    setenv("FTD2XX_DEVICES", joined.c_str(), 1);
}

ScopedDeviceList::~ScopedDeviceList() {
    // Unset again when it was unset before construction.
    if (previous_)
        setenv("FTD2XX_DEVICES", previous_->c_str(), 1);
    else
        unsetenv("FTD2XX_DEVICES");
}

}  // namespace sim
