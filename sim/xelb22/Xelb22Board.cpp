#include "xelb22/Xelb22Board.h"

#include <sys/prctl.h>

#include <algorithm>
#include <thread>

#include "ui/WakeMargin.h"

namespace sim {

namespace {
constexpr uint8_t Start = 0x65, End = 0x55, Protected = 0xFF;
constexpr uint8_t CmdUpload = 1, CmdWrite = 3, CmdRead = 4, CmdLock = 5, CmdPassword = 6, CmdLoad = 7,
                  CmdReset = 8, CmdRealTime = 0x12, CmdCurrent = 19, CmdOnlyChange = 20;
// Bytes of a real-time frame that follow start and command come at once: a short look tells them
// apart from a command transaction, whose command byte waits for the start echo.
constexpr std::chrono::milliseconds FrameLook{15};
}  // namespace

Xelb22Board::Xelb22Board() {
    mem_[15] = Bytes(7680, 0);
}

void Xelb22Board::SetMemory(int mem, const Bytes& data) {
    std::lock_guard l(m_);
    mem_.at(size_t(mem)) = data;
}

void Xelb22Board::SetBlank(int mem) {
    std::lock_guard l(m_);
    mem_.at(size_t(mem)).reset();
}

void Xelb22Board::SetProtected(int mem, bool on) {
    std::lock_guard l(m_);
    protected_.at(size_t(mem)) = on;
}

Bytes Xelb22Board::Memory(int mem) const {
    std::lock_guard l(m_);
    return mem_.at(size_t(mem)).value_or(Bytes{});
}

bool Xelb22Board::IsBlank(int mem) const {
    std::lock_guard l(m_);
    return !mem_.at(size_t(mem)).has_value();
}

void Xelb22Board::SetCurrentMemory(int mem) {
    std::lock_guard l(m_);
    current_ = mem;
}

int Xelb22Board::CurrentMemory() const {
    std::lock_guard l(m_);
    return current_;
}

void Xelb22Board::SetFaults(const Xelb22Faults& f) {
    std::lock_guard l(m_);
    faults_ = f;
    deaf_ = false;
}

void Xelb22Board::SetListenBaud(uint32_t baud) {
    std::lock_guard l(m_);
    listenBaud_ = baud;
}

int Xelb22Board::ResetCount() const {
    std::lock_guard l(m_);
    return resets_;
}

std::vector<Xelb22Board::Command> Xelb22Board::Commands() const {
    std::lock_guard l(m_);
    return commands_;
}

std::vector<Xelb22Board::RealTimeFrame> Xelb22Board::RealTimeFrames() const {
    std::lock_guard l(m_);
    return frames_;
}

uint8_t Xelb22Board::KeyboardLock() const {
    std::lock_guard l(m_);
    return lock_;
}

Bytes Xelb22Board::Password() const {
    std::lock_guard l(m_);
    return password_;
}

bool Xelb22Board::OnlyChangeFromKeyboard() const {
    std::lock_guard l(m_);
    return onlyChange_;
}

bool Xelb22Board::WentSilent() const {
    std::lock_guard l(m_);
    return deaf_;
}

int Xelb22Board::TransactionsEnded() const {
    std::lock_guard l(m_);
    return transactionsEnded_;
}

std::vector<int> Xelb22Board::GateRanOut() const {
    std::lock_guard l(m_);
    return gateRanOut_;
}

void Xelb22Board::SetGate(std::function<bool(int)> gate) {
    std::lock_guard l(m_);
    gate_ = std::move(gate);
}

void Xelb22Board::Hold(int mem, GateHold& hold) {
    using namespace std::chrono;
    std::function<bool(int)> gate;
    {
        std::lock_guard l(m_);
        gate = gate_;
    }
    const milliseconds budget = milliseconds(gateTransferMs.load()) - hold.held;
    if (!gate || hold.open || budget <= milliseconds(0)) return;
    // The host answers the watcher between blocks only: short waits while it reads, longer ones
    // for a watcher that is slow to come.
    ++hold.blocks;
    const auto wait =
        std::min({milliseconds(gateStepMs.load()) * hold.blocks, milliseconds(gateBlockWaitMs.load()), budget});
    const auto start = steady_clock::now();
    while (!(hold.open = gate(mem)) && steady_clock::now() < start + wait)
        std::this_thread::sleep_for(milliseconds(2));
    hold.held += duration_cast<milliseconds>(steady_clock::now() - start);
    if (!hold.open && hold.held >= milliseconds(gateTransferMs.load())) {
        std::lock_guard l(m_);
        gateRanOut_.push_back(mem);
    }
}

std::optional<uint8_t> Xelb22Board::Next(BoardLink& link) {
    return link.ReadByte(std::chrono::milliseconds(innerTimeoutMs.load()));
}

bool Xelb22Board::Answer(BoardLink& link, uint8_t b) {
    {
        std::lock_guard l(m_);
        if (deaf_ || faults_.silent) return false;
    }
    link.Write(b);
    return true;
}

namespace {

// Forwards to the real link and spends each byte's time on the line. The line is busy until due_:
// bytes read add their time to it from when they came off the terminal, and a write waits for it
// before its own bytes go out, so an answer costs one sleep (and one wake-up) rather than one for
// the read and one for the write. The sleep ends a learned margin early and the rest is spun,
// so the answer leaves when the line is free rather than a wake-up latency later.
class PacedLink : public BoardLink {
    using Clock = std::chrono::steady_clock;

public:
    PacedLink(BoardLink& inner, const std::atomic<uint32_t>& baud) : inner_(inner), baud_(baud) {}
    std::optional<uint8_t> ReadByte(std::chrono::milliseconds timeout) override {
        auto b = inner_.ReadByte(timeout);
        if (b) Owe(1, inner_.LastArrival());
        return b;
    }
    void Write(const Bytes& bytes) override {
        const uint32_t baud = baud_.load();
        if (!baud) {
            inner_.Write(bytes);
            return;
        }
        // Byte by byte, each once the line has carried it, as the host sees a line. Only the last
        // byte's wait is kept to the microsecond (the answer the host waits for); a byte before it
        // that comes late goes out at once after its wake-up, the ones due by then with it.
        const auto byteTime = std::chrono::nanoseconds(10'000'000'000u / baud);
        due_ = std::max(due_, Clock::now());
        for (size_t at = 0; at < bytes.size();) {
            size_t n = 1;
            due_ += byteTime;
            if (at + 1 < bytes.size()) {
                std::this_thread::sleep_until(due_);
                for (const auto now = Clock::now(); at + n + 1 < bytes.size() && due_ + byteTime <= now; ++n)
                    due_ += byteTime;
            } else {
                WaitForLine();
            }
            inner_.Write(Bytes(bytes.begin() + long(at), bytes.begin() + long(at + n)));
            at += n;
        }
    }

    uint32_t HostBaudRate() const override { return inner_.HostBaudRate(); }
    bool Stopping() const override { return inner_.Stopping(); }
    Clock::time_point LastArrival() const override { return inner_.LastArrival(); }

private:
    void WaitForLine() {
        const auto now = Clock::now();
        if (due_ <= now) return;
        const auto wake = margin_.WakeAt(due_, due_ - now);
        std::this_thread::sleep_until(wake);
        margin_.Learn(wake, Clock::now());
        ui::WakeMargin::SpinUntil(due_);
    }
    void Owe(size_t n, Clock::time_point from) {
        if (const uint32_t baud = baud_.load())
            due_ = std::max(due_, from) + std::chrono::nanoseconds(uint64_t(n) * 10'000'000'000u / baud);
    }
    BoardLink& inner_;
    const std::atomic<uint32_t>& baud_;
    Clock::time_point due_{};
    // Nine wake-ups in ten within the margin (the simulator's processor time is not the program's).
    ui::WakeMargin margin_{0.9, std::chrono::milliseconds(2)};
};

}  // namespace

void Xelb22Board::Serve(BoardLink& link) {
    // The pacing sleeps a byte's time (174 us at 57600 baud) many times over; the default slack of
    // 50 us on each would add a third to a single byte.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    PacedLink paced(link, lineBaud);
    ServeOn(paced);
}

void Xelb22Board::ServeOn(BoardLink& link) {
    while (!link.Stopping()) {
        auto b = link.ReadByte(std::chrono::milliseconds(200));
        if (!b) continue;
        {
            std::lock_guard l(m_);
            const uint32_t host = link.HostBaudRate();
            if (listenBaud_ && host && host != listenBaud_) continue;  // noise at another rate
            if (deaf_ || faults_.silent) continue;
        }
        if (*b != Start) continue;
        auto look = link.ReadByte(FrameLook);
        if (look && *look == CmdRealTime) {
            RealTime(link);
            continue;
        }
        Transaction(link, look.value_or(0), look.has_value());
        std::lock_guard l(m_);
        ++transactionsEnded_;
    }
}

void Xelb22Board::RealTime(BoardLink& link) {
    RealTimeFrame f;
    auto target = Next(link);
    auto kind = Next(link);
    if (!target || !kind) return;
    f.target = *target;
    f.kind = *kind;
    int len;
    {
        std::lock_guard l(m_);
        static constexpr int lengths[] = {22, 100, 6, 6};
        if (f.kind < 4) realTimeLength_ = lengths[f.kind];
        len = realTimeLength_;
    }
    f.payload = link.Read(size_t(len), std::chrono::milliseconds(innerTimeoutMs.load()));
    if (f.payload.size() != size_t(len)) return;
    auto end = Next(link);
    if (!end || *end != End) return;
    std::lock_guard l(m_);
    frames_.push_back(std::move(f));
}

bool Xelb22Board::Transaction(BoardLink& link, uint8_t first, bool haveFirst) {
    bool wrongStart, wrongLength;
    {
        std::lock_guard l(m_);
        wrongStart = faults_.wrongStartEcho;
        wrongLength = faults_.wrongLengthEcho;
    }
    if (!Answer(link, wrongStart ? 0x00 : Start)) return false;
    std::optional<uint8_t> cmd = haveFirst ? std::optional<uint8_t>(first) : Next(link);
    if (!cmd || !Answer(link, *cmd)) return false;
    auto mem = Next(link);
    if (!mem) return false;
    uint8_t memAnswer = *mem;
    {
        std::lock_guard l(m_);
        if (*cmd == CmdCurrent)
            memAnswer = uint8_t(current_);
        else if (*cmd == CmdWrite && *mem < 16 && protected_[*mem])
            memAnswer = Protected;
    }
    if (!Answer(link, memAnswer)) return false;
    if (memAnswer == Protected) return false;
    auto again = Next(link);
    auto hi = Next(link);
    auto lo = Next(link);
    if (!again || !hi || !lo) return false;
    if (!Answer(link, wrongLength ? uint8_t(~*lo) : *lo)) return false;
    const uint16_t length = uint16_t(*hi << 8 | *lo);
    Bytes data;
    data.reserve(length);
    int silentAt = -1;
    {
        std::lock_guard l(m_);
        if (*cmd == CmdWrite && faults_.silentAtMemory == *mem) silentAt = faults_.silentAtBlock;
    }
    const int blocks = length / 64, rest = length % 64;
    const bool gated = *cmd == CmdWrite || *cmd == CmdUpload;
    GateHold hold;
    for (int j = 0; j < blocks; ++j) {
        if (j == silentAt) {  // half a block, then nothing more
            link.Read(32, std::chrono::milliseconds(innerTimeoutMs.load()));
            std::lock_guard l(m_);
            deaf_ = true;
            return false;
        }
        Bytes blk = link.Read(64, std::chrono::milliseconds(innerTimeoutMs.load()));
        if (blk.size() != 64) return false;
        data.insert(data.end(), blk.begin(), blk.end());
        if (gated) Hold(*mem, hold);
        if (!Answer(link, blk.back())) return false;
    }
    if (rest) {
        Bytes blk = link.Read(size_t(rest), std::chrono::milliseconds(innerTimeoutMs.load()));
        if (blk.size() != size_t(rest)) return false;
        data.insert(data.end(), blk.begin(), blk.end());
        if (gated) Hold(*mem, hold);
        if (!Answer(link, blk.back())) return false;
    }
    auto end = Next(link);
    if (!end) return false;
    if (*end != End) {
        Answer(link, 0x00);
        return false;
    }
    {
        std::lock_guard l(m_);
        if (deaf_ || faults_.silent) return false;
    }
    // Done before the end answer, so that whoever hears it finds the command carried out.
    {
        std::lock_guard l(m_);
        commands_.push_back({*cmd, *mem, length});
        switch (*cmd) {
            case CmdWrite:
                if (*mem >= 1 && *mem <= 13) mem_[*mem] = data;
                break;
            case CmdUpload:
                if (*mem == 15) mem_[15] = data;
                break;
            case CmdLock:
                if (!data.empty()) lock_ = data[0];
                break;
            case CmdPassword: password_ = data; break;
            case CmdLoad:
                if (*mem >= 1 && *mem <= 13) current_ = *mem;
                break;
            case CmdReset: ++resets_; break;
            case CmdOnlyChange: onlyChange_ = true; break;
            default: break;
        }
    }
    if (!Answer(link, End)) return false;
    if (*cmd == CmdRead) return SendMemory(link, *cmd, *mem);
    return true;
}

bool Xelb22Board::SendMemory(BoardLink& link, uint8_t cmd, int mem) {
    std::optional<Bytes> data;
    {
        std::lock_guard l(m_);
        if (mem >= 0 && mem < 16) data = mem_[size_t(mem)];
    }
    auto start = Next(link);
    if (!start || *start != Start) return false;
    auto say = [&](uint8_t b) {  // one byte, answered by its echo
        if (!Answer(link, b)) return false;
        return Next(link).has_value();
    };
    if (!say(Start) || !say(cmd) || !say(uint8_t(mem))) return false;
    if (!data) return say(0xFF) && say(0xFF);
    const size_t length = std::min<size_t>(data->size(), 0xFFFE);
    Bytes surplus;
    bool afterLength;
    int surplusAt;
    uint8_t end;
    {
        std::lock_guard l(m_);
        surplus = faults_.surplus;
        afterLength = faults_.surplusAfterLength;
        surplusAt = faults_.surplusAtBlock;
        end = faults_.readEndByte.value_or(End);
    }
    if (!say(uint8_t(length >> 8))) return false;
    Bytes low{uint8_t(length & 0xFF)};
    if (afterLength) low.insert(low.end(), surplus.begin(), surplus.end());
    {
        std::lock_guard l(m_);
        if (deaf_ || faults_.silent) return false;
    }
    link.Write(low);
    if (!Next(link)) return false;
    for (size_t pos = 0; pos < length;) {
        const size_t n = std::min<size_t>(64, length - pos);
        Bytes extra;
        {
            std::lock_guard l(m_);
            if (deaf_ || faults_.silent) return false;
        }
        if (surplusAt >= 0 && pos == 64 * size_t(surplusAt)) extra = surplus;
        const auto from = data->begin() + long(pos);
        const size_t split = splitSendAt.load();
        if (split && n > split) {
            link.Write(Bytes(from, from + long(split)));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            Bytes tail(from + long(split), from + long(n));
            tail.insert(tail.end(), extra.begin(), extra.end());
            link.Write(tail);
        } else {
            Bytes block(from, from + long(n));
            block.insert(block.end(), extra.begin(), extra.end());
            link.Write(block);
        }
        pos += n;
        if (!Next(link)) return false;
    }
    return say(end);
}

}  // namespace sim
