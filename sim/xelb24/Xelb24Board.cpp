/*
 * Simulates the board's side of the serial line. Serve reads one byte at a time and hands it to
 * one of two handlers. If the reset vector currently lands in the boot loader, the byte goes to
 * the boot-loader command handler; otherwise a sync byte starts a cabinet transaction. All board
 * state (program memory, presets, counters, faults) sits behind m_, which is held only for short
 * sections and released before any line I/O, so test threads can inspect and reconfigure the board
 * mid-transaction. LoadProgram, PowerCycle and the boot loader's start command recompute the boot
 * mode from words 0 and 1 and the version word. Xelb22ProbeBoard runs its own echo-based loop and
 * records each completed transaction.
 */
#include "xelb24/Xelb24Board.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace xelb24 {

namespace {

using namespace std::chrono_literals;
// Per-byte wait once a transaction has begun; between transactions Serve polls in 50 ms steps so
// it notices Stopping.
constexpr auto ByteTimeout = 2000ms;  // inside a transaction

constexpr uint8_t Sync = 0xA9;
constexpr uint8_t End = 0x55;
constexpr uint8_t Ack = 0x55;
constexpr uint8_t Nak = 0x00;
// Written after a command's body bytes have arrived, before the host sends the end byte.
constexpr uint8_t BodyReply = 0x06;

// A reported rate of 0 (the link could not tell the host's speed) counts as a match, so only a
// known, different rate makes the board deaf.
bool BaudIs(const sim::BoardLink& link, uint32_t rate) {
    const uint32_t r = link.HostBaudRate();
    return r == 0 || r == rate;
}

// Three bytes, high first: 0x00 0x06 0x40 give pc 0x640. Gives nullopt when fewer arrive in time.
std::optional<uint32_t> ReadAddress(sim::BoardLink& link) {
    const Bytes a = link.Read(3, ByteTimeout);
    if (a.size() != 3) return std::nullopt;
    return uint32_t(a[0]) << 16 | uint32_t(a[1]) << 8 | a[2];
}

// Pcs 0x100..0x5FF; memory indices elsewhere are pc / 2, so this is words 0x80..0x2FF.
bool InBootArea(uint32_t pc) { return pc >= BootLoaderStartPc && pc < BootAreaEndPc; }

}  // namespace

std::vector<uint32_t> OldFirmware(uint8_t major, uint8_t minor) {
    std::vector<uint32_t> w(ProgramWords, ErasedWord);
    w[0] = GotoWord0(ApplicationStartPc);
    w[1] = GotoWord1(ApplicationStartPc);
    // Pc 0x600 is word 0x300, so words 0x300..0x3FF get 0x0A0000..0x0A00FF. Version 5.2 gives
    // 0xA50205 at word 0xBFFE.
    for (uint32_t i = 0; i < 256; ++i) w[ApplicationStartPc / 2 + i] = 0x0A0000 | i;
    w[VersionWord] = VersionWordValue(major, minor);
    return w;
}

// Starts as a board with firmware 5.2 in the application, until a test loads something else.
Xelb24Board::Xelb24Board() { LoadProgram(OldFirmware(5, 2)); }

void Xelb24Board::LoadProgram(const std::vector<uint32_t>& words) {
    std::lock_guard lock(m_);
    memory_.assign(ProgramWords, ErasedWord);
    // Words beyond ProgramWords are dropped and each word is cut to 24 bits; a shorter image
    // leaves the rest erased.
    for (size_t i = 0; i < std::min(words.size(), memory_.size()); ++i) memory_[i] = words[i] & 0xFFFFFF;
    // The boot loader always replaces whatever the image holds in the boot area, so images cannot
    // alter it.
    for (uint32_t w = BootLoaderStartPc / 2; w < BootAreaEndPc / 2; ++w) memory_[w] = BootLoaderWord(w);
    bootMode_ = DecideBootMode();
}

bool Xelb24Board::DecideBootMode() const {
    // Where the reset vector goes: a GOTO into the boot loader, or no firmware at all.
    const uint32_t w0 = memory_[0], w1 = memory_[1];
    // True means boot loader. A word 0 whose top byte is not 0x04 is no GOTO, so the board stays
    // in the boot loader.
    if ((w0 & 0xFF0000) != 0x040000) return true;
    // GotoWord0(0x600) = 0x040600 and word 1 = 0 give target 0x600, not below 0x600, so the
    // application runs. A target of 0x100, or any lower pc, keeps the boot loader.
    const uint32_t target = (w0 & 0xFFFE) | (w1 & 0x7F) << 16;
    if (target < BootAreaEndPc) return true;
    // An image without the version word is no firmware, unless the test sets the version itself.
    return !versionOverride_ && (memory_[VersionWord] >> 16) != VersionMarker;
}

// Revives a dead board and re-reads the reset vector. Memory, faults and counters are kept.
void Xelb24Board::PowerCycle() {
    std::lock_guard lock(m_);
    dead_ = false;
    bootMode_ = DecideBootMode();
}

void Xelb24Board::SetFaults(const BoardFaults& f) {
    std::lock_guard lock(m_);
    faults_ = f;
    // The greeting counts are copied and count down here. The per-pc maps are decremented inside
    // faults_ itself, so each SetFaults call rearms them.
    greetingsIgnoredLeft_ = f.greetingsIgnored;
    greetingsLateLeft_ = f.greetingsLate;
}
void Xelb24Board::SetModelId(uint16_t id) { std::lock_guard lock(m_); modelId_ = id; }
void Xelb24Board::SetHardwareId(uint8_t id) { std::lock_guard lock(m_); hardwareId_ = id; }
void Xelb24Board::SetBootLoaderVersion(uint8_t major, uint8_t minor) {
    std::lock_guard lock(m_);
    bootMajor_ = major;
    bootMinor_ = minor;
}
void Xelb24Board::SetFirmwareVersion(uint8_t major, uint8_t minor) {
    std::lock_guard lock(m_);
    versionOverride_ = std::make_pair(major, minor);
}
void Xelb24Board::ClearFirmwareVersion() { std::lock_guard lock(m_); versionOverride_.reset(); }

std::vector<uint32_t> Xelb24Board::ProgramMemory() const { std::lock_guard lock(m_); return memory_; }
bool Xelb24Board::InBootLoader() const { std::lock_guard lock(m_); return bootMode_; }
bool Xelb24Board::Dead() const { std::lock_guard lock(m_); return dead_; }
uint16_t Xelb24Board::ModelId() const { std::lock_guard lock(m_); return modelId_; }
int Xelb24Board::CurrentPreset() const { std::lock_guard lock(m_); return currentPreset_; }
bool Xelb24Board::NormalFunction() const { std::lock_guard lock(m_); return normalFunction_; }
std::vector<uint8_t> Xelb24Board::Commands() const { std::lock_guard lock(m_); return commands_; }
Xelb24Board::Counters Xelb24Board::Count() const { std::lock_guard lock(m_); return counters_; }
std::vector<uint32_t> Xelb24Board::ErasedPcs() const { std::lock_guard lock(m_); return erasedPcs_; }
std::vector<uint32_t> Xelb24Board::WrittenPcs() const { std::lock_guard lock(m_); return writtenPcs_; }
std::vector<uint8_t> Xelb24Board::BootCommands() const { std::lock_guard lock(m_); return bootCommands_; }

Bytes Xelb24Board::Preset(int n) const {
    std::lock_guard lock(m_);
    // presets_ has 21 slots so that n indexes it directly; slot 0 is never filled.
    return n >= 1 && n <= 20 ? presets_[size_t(n)] : Bytes{};
}

// Caller holds m_. An override wins. Otherwise the word is decoded only with the marker in its top
// byte: 0xA50205 gives major 5 (low byte), minor 2. Without the marker it gives 0.0.
std::pair<uint8_t, uint8_t> Xelb24Board::VersionLocked() const {
    if (versionOverride_) return *versionOverride_;
    const uint32_t v = memory_[VersionWord];
    if ((v >> 16) != VersionMarker) return {0, 0};
    return {uint8_t(v), uint8_t(v >> 8)};
}

std::pair<uint8_t, uint8_t> Xelb24Board::FirmwareVersion() const {
    std::lock_guard lock(m_);
    return VersionLocked();
}

void Xelb24Board::Serve(sim::BoardLink& link) {
    while (!link.Stopping()) {
        const auto b = link.ReadByte(50ms);
        // A timeout just loops back to check Stopping.
        if (!b) continue;
        bool boot, quiet;
        {
            // Only a snapshot is taken, so faults set or PowerCycle called from a test apply from
            // the next byte on.
            std::lock_guard lock(m_);
            boot = bootMode_;
            quiet = faults_.silent || dead_;
        }
        // At another rate the bytes arrive garbled: nothing the board recognises.
        if (quiet || !BaudIs(link, CabinetBaudRate)) continue;
        // In boot mode every byte is a command and is logged, even unknown ones. In the
        // application, bytes other than Sync are dropped.
        if (boot) {
            std::unique_lock lock(m_);
            bootCommands_.push_back(*b);
            lock.unlock();
            HandleBoot(link, *b);
        } else if (*b == Sync) {
            HandleApplication(link);
        }
    }
}

// Transaction order: Sync echo, query 05 03, a four-byte reply (firmware major, minor, model high,
// model low), command byte, optional body answered with BodyReply, end byte, end echo. Any short
// or wrong input abandons it silently.
void Xelb24Board::HandleApplication(sim::BoardLink& link) {
    BoardFaults f;
    {
        std::lock_guard lock(m_);
        f = faults_;
    }
    // syncAnswerFF wins when both are set. Either one ends the transaction after the wrong echo.
    if (f.syncAnswerFF || f.wrongSyncEcho) {
        link.Write(f.syncAnswerFF ? uint8_t(0xFF) : uint8_t(0xA8));
        return;
    }
    link.Write(Sync);

    const Bytes query = link.Read(2, ByteTimeout);
    if (query != Bytes{0x05, 0x03}) return;
    {
        std::unique_lock lock(m_);
        const auto [major, minor] = VersionLocked();
        const uint16_t model = modelId_;
        // Unlocked before writing, so a slow line never holds m_ against test threads.
        lock.unlock();
        link.Write(Bytes{major, minor, uint8_t(model >> 8), uint8_t(model)});
    }

    const auto cmd = link.ReadByte(ByteTimeout);
    if (!cmd) return;
    auto next = [&] { return link.ReadByte(ByteTimeout); };
    // What the command changes, applied once the end byte arrived.
    std::function<void()> apply = [] {};
    switch (*cmd) {
    case 0:  // query only
        break;
    case 3: {  // preset: number, length (low first), then that many bytes
        const auto n = next();
        const Bytes len = link.Read(2, ByteTimeout);
        if (!n || len.size() != 2) return;
        // Low byte first: 0x10 0x02 give 0x0210, i.e. 528 bytes.
        const size_t length = size_t(len[0]) | size_t(len[1]) << 8;
        Bytes data = link.Read(length, ByteTimeout);
        if (data.size() != length) return;
        link.Write(BodyReply);
        apply = [this, n = *n, data = std::move(data)] {
            // Numbers outside 1..20 are acknowledged and the end byte echoed, but nothing is
            // stored.
            if (n >= 1 && n <= 20) presets_[n] = data;
        };
        break;
    }
    case 7: {  // change preset
        const auto n = next();
        // Two bytes after the preset number are read and ignored.
        const Bytes pad = link.Read(2, ByteTimeout);
        if (!n || pad.size() != 2) return;
        link.Write(BodyReply);
        apply = [this, n = *n] { currentPreset_ = n; };
        break;
    }
    case 9:  // into the boot loader once the end byte is echoed
        // Serve reads bootMode_ on the next byte, so everything after the end echo goes to the
        // boot loader.
        apply = [this] { bootMode_ = true; };
        break;
    case 21:  // read data: nothing to tell
        // Answered at once, before the end byte.
        link.Write(uint8_t(0));
        break;
    case 22: {  // normal function
        // One body byte is read and ignored.
        if (!next()) return;
        link.Write(BodyReply);
        apply = [this] { normalFunction_ = true; };
        break;
    }
    case 24: {  // model id, high byte first
        const Bytes id = link.Read(2, ByteTimeout);
        if (id.size() != 2) return;
        link.Write(BodyReply);
        // High byte first: 0x4E 0x23 give 20003.
        apply = [this, id] { modelId_ = uint16_t(id[0] << 8 | id[1]); };
        break;
    }
    // Unknown commands change nothing but still need the end byte, and are recorded and echoed.
    default:
        break;
    }

    const auto end = next();
    if (!end || *end != End) return;
    {
        std::lock_guard lock(m_);
        apply();
        commands_.push_back(*cmd);
    }
    // With noEndEcho the command has already been applied and recorded; only the echo is withheld.
    if (!f.noEndEcho) link.Write(End);
}

void Xelb24Board::HandleBoot(sim::BoardLink& link, uint8_t command) {
    // Takes one of the n faults left at pc, if any.
    auto takeFault = [&](std::map<uint32_t, int>& at, uint32_t pc) {
        std::lock_guard lock(m_);
        auto it = at.find(pc);
        if (it == at.end() || it->second <= 0) return false;
        --it->second;
        return true;
    };
    auto nakOnce = [&](uint32_t pc) { return takeFault(faults_.nakAtPc, pc); };
    auto unansweredOnce = [&](uint32_t pc) { return takeFault(faults_.unansweredAtPc, pc); };
    // Busy for the wait: what the host sends meanwhile waits on the line.
    auto busyFor = [&](std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until && !link.Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // The delay and the doubled acknowledgement are independent; both can hit the same pc, delay
    // first.
    auto ackMaybeLate = [&](uint32_t pc) {
        std::chrono::milliseconds wait{0};
        {
            std::lock_guard lock(m_);
            auto it = faults_.lateAtPc.find(pc);
            if (it != faults_.lateAtPc.end() && it->second > 0) {
                --it->second;
                wait = faults_.lateBy;
            }
        }
        busyFor(wait);
        link.Write(Ack);
        if (!takeFault(faults_.twiceAtPc, pc)) return;
        std::chrono::milliseconds gap;
        {
            std::lock_guard lock(m_);
            gap = faults_.twiceGap;
        }
        busyFor(gap);
        link.Write(Ack);
    };
    switch (command) {
    // Counted even when the greeting is ignored. The reply is the boot loader's major, minor,
    // hardware id, then Ack.
    case 0x01: {
        std::unique_lock lock(m_);
        ++counters_.versionRequests;
        if (greetingsIgnoredLeft_ > 0) {
            --greetingsIgnoredLeft_;
            return;
        }
        const Bytes reply{bootMajor_, bootMinor_, hardwareId_, Ack};
        const bool late = greetingsLateLeft_ > 0;
        if (late) --greetingsLateLeft_;
        const auto wait = faults_.lateBy;
        lock.unlock();
        if (late) busyFor(wait);
        link.Write(reply);
        return;
    }
    case 0x04: {
        const auto pc = ReadAddress(link);
        // The unanswered fault is checked first, so when both are set at a pc it is consumed and
        // the nak count is left alone.
        if (!pc || unansweredOnce(*pc)) return;
        if (nakOnce(*pc)) {
            link.Write(Nak);
            return;
        }
        {
            std::lock_guard lock(m_);
            // Rounded down to a 64-pc page of 32 words: pc 0x647 gives page 0x640, words
            // 0x320..0x33F. erasedPcs_ records the pc as sent.
            const uint32_t page = *pc & ~0x3Fu;
            erasedPcs_.push_back(*pc);
            // Only the page start decides. A page in the boot area is left intact, yet still
            // acknowledged.
            if (InBootArea(page)) {
                ++counters_.bootAreaRequests;
            } else {
                for (uint32_t w = page / 2; w < page / 2 + 32 && w < ProgramWords; ++w) memory_[w] = ErasedWord;
                ++counters_.erases;
            }
        }
        ackMaybeLate(*pc);
        return;
    }
    // Packet: pc, count, count data bytes, and a checksum that is the 8-bit sum of the data.
    case 0x02: {
        const auto pc = ReadAddress(link);
        if (!pc) return;
        const auto count = link.ReadByte(ByteTimeout);
        if (!count) return;
        const Bytes data = link.Read(*count, ByteTimeout);
        const auto sum = link.ReadByte(ByteTimeout);
        if (data.size() != *count || !sum) return;
        uint8_t total = 0;
        for (uint8_t b : data) total = uint8_t(total + b);
        // Only 16 bytes (four words of four) are accepted. Bad packets are refused before any pc
        // fault is consumed.
        if (*count != 0x10 || total != *sum) {
            std::lock_guard lock(m_);
            ++counters_.badPackets;
            link.Write(Nak);
            return;
        }
        if (unansweredOnce(*pc)) return;
        if (nakOnce(*pc)) {
            link.Write(Nak);
            return;
        }
        bool dies = false;
        {
            std::lock_guard lock(m_);
            writtenPcs_.push_back(*pc);
            // Four words span pcs pc..pc+6, so a packet touching the boot area at either end is
            // refused: pc 0xFC reaches 0x102.
            if (InBootArea(*pc) || InBootArea(*pc + 6)) {
                ++counters_.bootAreaRequests;
            } else {
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t w = *pc / 2 + k;
                    // Low byte first: 0x56 0x34 0x12 give 0x123456. The fourth byte is only
                    // counted, never stored.
                    const uint32_t word = uint32_t(data[4 * k]) | uint32_t(data[4 * k + 1]) << 8 |
                                          uint32_t(data[4 * k + 2]) << 16;
                    if (data[4 * k + 3] != 0) ++counters_.nonZeroFourthBytes;
                    // Programming flash only clears bits: a word not erased first keeps its zeros.
                    if (w < ProgramWords) memory_[w] &= word;
                }
            }
            ++counters_.writes;
            // Refused boot-area packets count as writes too. The board dies only after
            // acknowledging the packet that reaches the limit, then ignores everything until
            // PowerCycle.
            dies = faults_.stopAfterWrites && counters_.writes >= *faults_.stopAfterWrites;
        }
        ackMaybeLate(*pc);
        if (dies) {
            std::lock_guard lock(m_);
            dead_ = true;
        }
        return;
    }
    case 0x05: {
        std::lock_guard lock(m_);
        ++counters_.starts;
        // No reply. A reset vector still aimed at the boot loader, or a missing version word,
        // leaves the board in boot mode.
        bootMode_ = DecideBootMode();
        return;
    }
    default:
        return;  // the boot loader knows nothing else
    }
}

void Xelb22ProbeBoard::Serve(sim::BoardLink& link) {
    using namespace std::chrono_literals;
    while (!link.Stopping()) {
        const auto b = link.ReadByte(50ms);
        // Stages: 'e', command, memory, then the memory again plus a two-byte length, high first;
        // each is answered with an echo.
        if (!b || *b != 'e' || !BaudIs(link, OlderBoardBaudRate)) continue;
        link.Write(uint8_t('e'));
        Transaction t;
        const auto cmd = link.ReadByte(ByteTimeout);
        if (!cmd) continue;
        t.command = *cmd;
        link.Write(*cmd);
        const auto mem = link.ReadByte(ByteTimeout);
        if (!mem) continue;
        t.memory = *mem;
        link.Write(*mem);
        const Bytes rest = link.Read(3, ByteTimeout);  // the memory again, length high, length low
        if (rest.size() != 3) continue;
        t.length = uint16_t(rest[1] << 8 | rest[2]);
        // Only the low length byte is echoed.
        link.Write(rest[2]);
        bool ok = true;
        for (size_t left = t.length; left > 0 && ok;) {
            // Data arrive in blocks of up to 64 bytes, each answered with its last byte: length
            // 130 gives blocks 64, 64, 2.
            const size_t n = std::min<size_t>(left, 64);
            const Bytes block = link.Read(n, ByteTimeout);
            ok = block.size() == n;
            if (ok) link.Write(block.back());
            left -= n;
        }
        // A short block, like any other short read, drops the transaction unrecorded, so
        // transactions_ holds only completed ones.
        if (!ok) continue;
        const auto end = link.ReadByte(ByteTimeout);
        if (!end || *end != 'U') continue;
        t.completed = true;
        {
            // Recorded before the echo, so a host that has its answer sees the record too.
            std::lock_guard lock(m_);
            transactions_.push_back(t);
        }
        link.Write(uint8_t('U'));
    }
}

std::vector<Xelb22ProbeBoard::Transaction> Xelb22ProbeBoard::Transactions() const {
    std::lock_guard lock(m_);
    return transactions_;
}

}  // namespace xelb24
