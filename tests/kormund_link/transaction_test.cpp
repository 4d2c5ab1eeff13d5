// The command and receive transactions (kormund/Handshake.h) over a link in memory, with the rules
// of each of the three links: every step, every fault, and what each link does differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "kormund/Handshake.h"
#include "kormund/WSerial_Interface.h"
#include "tests/support/MemoryLink.h"

using namespace kormund;
using memlink::Chunk;
using memlink::MemoryLink;

namespace {

#define EXCL "\xA1\xA1"

// The steps of the board's side; a fault names one of them.
enum class At { None, Start, Command, Memory, Length, Block, Rest, End, RBegin, RCommand, RProgram, RLength, RData, REnd };

// The board in memory: it follows the host byte by byte, answers as the board does, and after a read
// command sends the memory back, each block as one chunk (or split) and waiting for its echo.
struct Board {
    At silentFrom = At::None;     // answers nothing from this step on
    At wrongAt = At::None;        // answers this step with `wrong`
    uint8_t wrong = 0;
    std::vector<uint8_t> memory{};  // what a read sends after its two length bytes
    std::optional<std::pair<uint8_t, uint8_t>> lengthBytes{};  // in place of the memory's size
    size_t split = 0;             // a block as two chunks: split bytes, then the rest
    int surplusAtBlock = -1;      // this block of a read (or the rest, after the blocks) comes with
    std::vector<uint8_t> surplus{};  // these bytes more in its chunk
    bool surplusAfterLength = false;  // or the length's low byte does
    std::vector<uint8_t> afterEnd{};  // a read's end byte comes with these bytes more

    std::vector<uint8_t> received{};  // the host's bytes of the command transaction's data

    bool operator()(std::span<const uint8_t> written, std::deque<Chunk>& sent) {
        for (uint8_t b : written) Take(b, sent);
        return true;
    }

    // Where the board is (kept public so that a case can be written as one initializer).
    int pos_ = 0;       // byte of the command transaction
    uint8_t cmd_ = 0, mem_ = 0;
    uint16_t length_ = 0;
    bool reading_ = false;
    size_t sentData_ = 0;  // bytes of the memory sent back
    int echoes_ = 0;       // echoes of the receive steps awaited so far

    bool Silent(At step) const { return silentFrom != At::None && step >= silentFrom; }
    void Answer(At step, uint8_t v, std::deque<Chunk>& sent) {
        if (Silent(step)) return;
        sent.push_back({wrongAt == step ? wrong : v});
    }
    void Send(At step, Chunk c, std::deque<Chunk>& sent) {
        if (Silent(step)) return;
        if (split > 0 && split < c.size()) {
            sent.push_back(Chunk(c.begin(), c.begin() + long(split)));
            sent.push_back(Chunk(c.begin() + long(split), c.end()));
        } else {
            sent.push_back(std::move(c));
        }
    }
    uint16_t ReadLength() const {
        return lengthBytes ? uint16_t(lengthBytes->first * 256 + lengthBytes->second) : uint16_t(memory.size());
    }
    void Take(uint8_t b, std::deque<Chunk>& sent) {
        if (reading_) return Echoed(sent);
        const int p = pos_++;
        if (p == 0) return Answer(At::Start, StartByte, sent);
        if (p == 1) return cmd_ = b, Answer(At::Command, b, sent);
        if (p == 2) return mem_ = b, Answer(At::Memory, b, sent);
        if (p == 3) return;  // the memory number again
        if (p == 4) return void(length_ = uint16_t(b << 8));
        if (p == 5) return length_ |= b, Answer(At::Length, b, sent);
        const size_t data = size_t(p - 6);
        if (data < length_) {
            received.push_back(b);
            const bool blockEnd = (data + 1) % BlockSize == 0;
            if (blockEnd) return Answer(At::Block, b, sent);
            if (data + 1 == length_) Answer(At::Rest, b, sent);
            return;
        }
        // The end byte.
        Answer(At::End, EndByte, sent);
        pos_ = 0;
        if (cmd_ == CmdReadMemory) reading_ = true;  // the host's start byte comes next
    }
    // One byte of the host during a read: the start byte, then the echo of each thing sent.
    void Echoed(std::deque<Chunk>& sent) {
        const int e = echoes_++;
        const uint16_t n = ReadLength();
        if (e == 0) return Send(At::RBegin, {wrongAt == At::RBegin ? wrong : StartByte}, sent);
        if (e == 1) return Send(At::RCommand, {CmdReadMemory}, sent);
        if (e == 2) return Send(At::RProgram, {mem_}, sent);
        if (e == 3) return Send(At::RLength, {uint8_t(n >> 8)}, sent);
        if (e == 4) {
            Chunk low{uint8_t(n & 0xFF)};
            if (surplusAfterLength) low.insert(low.end(), surplus.begin(), surplus.end());
            return Send(At::RLength, std::move(low), sent);
        }
        if (n > memory.size()) return;  // blank, or more than the host takes: it reads no more
        if (sentData_ < n) {
            const size_t take = std::min(BlockSize, n - sentData_);
            Chunk c(memory.begin() + long(sentData_), memory.begin() + long(sentData_ + take));
            if (surplusAtBlock >= 0 && sentData_ == BlockSize * size_t(surplusAtBlock))
                c.insert(c.end(), surplus.begin(), surplus.end());
            sentData_ += take;
            return Send(At::RData, std::move(c), sent);
        }
        if (endSent_) return;
        endSent_ = true;
        Chunk end{wrongAt == At::REnd ? wrong : EndByte};
        end.insert(end.end(), afterEnd.begin(), afterEnd.end());
        Send(At::REnd, std::move(end), sent);
    }
    bool endSent_ = false;
};

// Records what a transaction shows.
struct View : TransferView {
    std::vector<std::string> infos, copies, boxes;
    std::string info, comLabel;
    int pumps = 0, shown = 0, closed = 0, max = -1, progress = 0, total = 0, memoryNumber = -1;
    int reconnects = 0, blankCalls = 0, answeredAfterBlank = 0;
    void Info(const std::string& t) override { infos.push_back(info = t); }
    void CopyInfo() override { copies.push_back(info); }
    void ComLabel(const std::string& t) override { comLabel = t; }
    void ShowStatus() override { ++shown; }
    void CloseStatus() override { ++closed; }
    void Pump(int n) override { pumps += n; }
    void Refresh() override {}
    void SetProgressMax(int m) override { max = m; }
    int ProgressMax() const override { return max; }
    void SetProgress(int v) override { progress = v; }
    void AddProgress(int s) override { progress += s; }
    void AddTotalProgress(int s) override { total += s; }
    std::string MemoryText() const override { return "3"; }
    void SetMemoryNumber(int m) override { memoryNumber = m; }
    void ShowMessage(const std::string& t) override { boxes.push_back(t); }
    void ShowProtected(const std::string& t) override { boxes.push_back(t); }
    void Reconnect() override { ++reconnects; }
    void BlankMemory(bool answered) override { ++blankCalls, answeredAfterBlank += answered; }
    bool Saw(const std::string& t) const { return std::find(infos.begin(), infos.end(), t) != infos.end(); }
};

// The three links: their rules and how their replies are read; the event links also with the pieces
// of an answer coming apart (each an event the transaction takes before the next comes).
struct Kind {
    const char* name;
    const LinkRules* rules;
    MemoryLink::Reading reading;
    size_t eventCap;
    MemoryLink::Arrival arrival = MemoryLink::Arrival::Together;
};
const Kind Usb{"USB", &UsbRules, MemoryLink::Reading::Stream, SIZE_MAX};
const Kind Tcp{"TCP", &EthernetRules, MemoryLink::Reading::Events, EthRxBufferSize};
const Kind Com{"serial", &SerialRules, MemoryLink::Reading::Events, SIZE_MAX};
const Kind TcpApart{"TCP, pieces apart", &EthernetRules, MemoryLink::Reading::Events, EthRxBufferSize,
                    MemoryLink::Arrival::Apart};
const Kind ComApart{"serial, pieces apart", &SerialRules, MemoryLink::Reading::Events, SIZE_MAX,
                    MemoryLink::Arrival::Apart};
const Kind Kinds[] = {Usb, Tcp, Com, TcpApart, ComApart};

// A value that differs per link: USB, TCP, serial.
template <class T>
struct PerLink {
    T usb, tcp, com;
    const T& operator[](const Kind& k) const { return k.rules == &UsbRules ? usb : k.rules == &EthernetRules ? tcp : com; }
};
template <class T>
PerLink<T> All(T v) { return {v, v, v}; }

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + seed);
    return v;
}

TEST(CommandTransaction, EveryStepAndFaultOnEveryLink) {
    struct Case {
        const char* name;
        uint8_t cmd, mem;
        uint16_t length;
        At silentFrom, wrongAt;
        uint8_t wrong;
        PerLink<bool> ok;
        PerLink<std::string> last;  // the library Info afterwards
        std::vector<std::string> dialogs;
    } cases[] = {
        {"probe", CmdProbe, 0, 0, At::None, At::None, 0, All(true), All<std::string>("Communication OK..."), {}},
        {"memory image: 55 blocks and 50 bytes", CmdWriteMemory, 3, 3570, At::None, At::None, 0, All(true),
         All<std::string>("Communication OK..."), {}},
        {"DSP program: 120 blocks", CmdUploadDspProgram, 15, 7680, At::None, At::None, 0, All(true),
         All<std::string>("Communication OK..."), {}},
        {"one byte", CmdKeyboardLock, 0, 1, At::None, At::None, 0, All(true), All<std::string>("Communication OK..."), {}},
        {"wrong start", CmdWriteMemory, 3, 70, At::None, At::Start, 0x00, All(false),
         {"  " EXCL "ERROR!! HEADER NO VALID(0)", "  " EXCL "ERROR!! DATA NO VALID(0)", "  " EXCL "ERROR!! HEADER NO VALID(0)"}, {}},
        {"wrong memory answer", CmdWriteMemory, 3, 70, At::None, At::Memory, 4, {false, true, false},
         {"  " EXCL "ERROR!! DATA NO VALID (n_prog)", "Communication OK...", "  " EXCL "ERROR!! DATA NO VALID (n_prog)"}, {}},
        {"current memory answered 5", CmdCurrentMemory, 3, 0, At::None, At::Memory, 5, All(true),
         All<std::string>("Communication OK..."), {}},
        {"protected memory", CmdWriteMemory, 3, 70, At::None, At::Memory, ProtectedReply, All(false),
         All<std::string>("Sending PROGRAM NUMBER..."), {ProtectedText}},
        {"wrong length", CmdWriteMemory, 3, 70, At::None, At::Length, 0x47, All(false),
         All<std::string>(EXCL "ERROR!! DATA NO VALID (Long)"), {}},
        {"wrong end", CmdWriteMemory, 3, 70, At::None, At::End, 0x00, All(false),
         All<std::string>(" " EXCL "ERROR!! DATA NO VALID (END)"), {"ERROR"}},
        {"silent at start", CmdWriteMemory, 3, 70, At::Start, At::None, 0, All(false), All<std::string>("Sending START..."), {}},
        {"silent at command", CmdWriteMemory, 3, 70, At::Command, At::None, 0, All(false), All<std::string>("Sending COMMAND..."), {}},
        {"silent at memory", CmdWriteMemory, 3, 70, At::Memory, At::None, 0, All(false),
         All<std::string>("Sending PROGRAM NUMBER..."), {}},
        {"silent at length", CmdWriteMemory, 3, 70, At::Length, At::None, 0, All(false), All<std::string>("Sending LONG..."), {}},
        {"silent at a block", CmdWriteMemory, 3, 70, At::Block, At::None, 0, All(false),
         All<std::string>("Sending DATA... to Memory 3"), {}},
        {"silent at the rest", CmdWriteMemory, 3, 70, At::Rest, At::None, 0, All(false),
         All<std::string>("Sending DATA... to Memory 3"), {}},
        {"silent at end", CmdWriteMemory, 3, 70, At::End, At::None, 0, All(false), All<std::string>("Sending END..."), {}},
    };
    for (const Kind& k : Kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + ": " + c.name);
            Board board{.silentFrom = c.silentFrom, .wrongAt = c.wrongAt, .wrong = c.wrong};
            MemoryLink link(k.reading, std::ref(board), k.eventCap, k.arrival);
            View view;
            TransferBuffers buf;
            const auto data = Pattern(c.length, c.mem);
            std::copy(data.begin(), data.end(), buf.ImageBuffer.begin());
            EXPECT_EQ(CommandTransaction(link, view, buf, *k.rules, c.cmd, c.mem, c.length, true), c.ok[k]);
            EXPECT_EQ(view.info, c.last[k]);
            EXPECT_EQ(view.boxes, c.dialogs);
            const bool ok = c.ok[k];
            const bool isProtected = c.wrongAt == At::Memory && c.wrong == ProtectedReply;
            // Closed by the transaction: a protected memory on every link, success over USB only.
            EXPECT_EQ(link.closes, isProtected || (ok && k.rules == &UsbRules) ? 1 : 0);
            // The status window closes after success; after a failure the caller closes it.
            EXPECT_EQ(view.closed, ok ? 1 : 0);
            EXPECT_EQ(view.shown, 1);
            if (!ok) continue;
            EXPECT_EQ(board.received, data);
            // The host's writes: start, command, memory twice, the length, blocks, the rest, end.
            const size_t blocks = c.length / 64, rest = c.length % 64;
            const size_t lengthWrites = k.rules == &EthernetRules ? 1 : 2;
            ASSERT_EQ(link.writes.size(), 4 + lengthWrites + blocks + (rest ? 1 : 0) + 1);
            for (size_t j = 0; j < blocks; ++j) EXPECT_EQ(link.writes[4 + lengthWrites + j].size(), 64u);
            if (rest) {
                EXPECT_EQ(link.writes[4 + lengthWrites + blocks].size(), rest);
            }
            EXPECT_EQ(view.max, c.length);
            EXPECT_EQ(view.progress, int(64 * blocks));
            // Only the links that pump move the total gauge and copy texts to the status window.
            EXPECT_EQ(view.total, k.rules == &SerialRules ? 0 : int(64 * blocks));
            EXPECT_EQ(view.copies.empty(), k.rules == &SerialRules);
            EXPECT_EQ(view.comLabel, PerLink<std::string>({"Comunication: USB", "Comunication: ETHERNET", ""})[k]);
            if (c.cmd == CmdCurrentMemory) {
                EXPECT_EQ(view.memoryNumber, k.rules == &EthernetRules ? -1 : 5);
            }
        }
    }
}

TEST(CommandTransaction, TextsAndPumpingOfAProbe) {
    const std::vector<std::string> usb = {"Sending START...", "Received START...", "Sending COMMAND...",
        "Received COMMAND...", "Sending PROGRAM NUMBER...", "Received Program Number...", "Sending LONG...",
        "Received LONG...", "Sending DATA...", "Sending END...", "Received END...", "Communication OK..."};
    std::vector<std::string> tcp = usb;
    tcp.erase(tcp.begin() + 10);  // no "Received END..."
    const PerLink<std::vector<std::string>> texts{usb, tcp, usb};
    // 50 passes per step; USB 50 after the open, TCP 1 after naming the link and 1 at the end.
    const PerLink<int> pumps{50 + 12 * 50, 1 + 10 * 50 + 1, 0};
    for (const Kind& k : Kinds) {
        SCOPED_TRACE(k.name);
        Board board;
        MemoryLink link(k.reading, std::ref(board), k.eventCap, k.arrival);
        View view;
        TransferBuffers buf;
        ASSERT_TRUE(CommandTransaction(link, view, buf, *k.rules, CmdProbe, 0, 0, false));
        EXPECT_EQ(view.infos, texts[k]);
        EXPECT_EQ(view.pumps, pumps[k]);
        EXPECT_EQ(view.shown, 0);
        EXPECT_EQ(link.writes, (std::vector<Chunk>(k.rules == &EthernetRules
            ? std::vector<Chunk>{{0x65}, {0}, {0}, {0}, {0, 0}, {0x55}}
            : std::vector<Chunk>{{0x65}, {0}, {0}, {0}, {0}, {0}, {0x55}})));
    }
}

TEST(CommandTransaction, DataTextNamesTheMemoryOrTheDspProgram) {
    const PerLink<std::string> dsp{"Sending DATA... DSP Program ", "Sending DATA... DSP Program", "Sending DATA..."};
    for (const Kind& k : Kinds) {
        for (auto [cmd, mem, text] : {std::tuple{CmdWriteMemory, 3, std::string("Sending DATA... to Memory 3")},
                                      std::tuple{CmdUploadDspProgram, 15, dsp[k]},
                                      std::tuple{CmdResetDsp, 0, std::string("Sending DATA...")}}) {
            Board board;
            MemoryLink link(k.reading, std::ref(board), k.eventCap, k.arrival);
            View view;
            TransferBuffers buf;
            ASSERT_TRUE(CommandTransaction(link, view, buf, *k.rules, uint8_t(cmd), uint8_t(mem), 0, false));
            EXPECT_TRUE(view.Saw(text)) << k.name << " " << text;
        }
    }
}

TEST(CommandTransaction, LinkThatDoesNotOpenAndLengthBeyondTheBuffer) {
    for (const Kind& k : Kinds) {
        Board board;
        MemoryLink link(k.reading, std::ref(board), k.eventCap, k.arrival);
        link.openFails = true;
        View view;
        TransferBuffers buf;
        EXPECT_FALSE(CommandTransaction(link, view, buf, *k.rules, CmdProbe, 0, 0, true)) << k.name;
        EXPECT_EQ(view.closed, 1) << k.name;
        EXPECT_TRUE(link.writes.empty()) << k.name;
        link.openFails = false;
        EXPECT_FALSE(CommandTransaction(link, view, buf, *k.rules, CmdWriteMemory, 1, 40000, true)) << k.name;
        EXPECT_EQ(view.info, LengthBeyondImageText) << k.name;
        EXPECT_TRUE(link.writes.empty()) << k.name;
    }
}

TEST(ReceiveTransaction, EveryStepAndFaultOnEveryLink) {
    const auto image = Pattern(3570, 9);
    struct Case {
        const char* name;
        std::vector<uint8_t> memory;
        size_t split;
        std::optional<std::pair<uint8_t, uint8_t>> lengthBytes;
        At silentFrom, wrongAt;
        uint8_t wrong;
        PerLink<bool> ok;
        PerLink<std::string> shown;  // a text the read showed ("" = none asked)
    } cases[] = {
        {"55 blocks and 50 bytes", image, 0, {}, At::None, At::None, 0, All(true), All<std::string>("Data Received...")},
        {"each block in two reads of 40 and 24", image, 40, {}, At::None, At::None, 0, All(true),
         All<std::string>("Data Received...")},
        {"length 0", {}, 0, {}, At::None, At::None, 0, All(true), All<std::string>("Data Received...")},
        {"wrong BEGIN goes on", Pattern(10, 1), 0, {}, At::None, At::RBegin, 0x66, All(true),
         {"  " EXCL "ERROR!! El dato no es el esperado(102)", "  " EXCL "ERROR!! El dato no es el esperado(102)",
          "  " EXCL "ERROR!! El dato no es el esperado (129)"}},
        {"wrong END fails", Pattern(10, 1), 0, {}, At::None, At::REnd, 0x00, All(false), All<std::string>(" ERROR FINAL...")},
        {"blank memory", {}, 0, std::pair<uint8_t, uint8_t>{0xFF, 0xFF}, At::None, At::None, 0, All(false),
         {"Receiving LONG...", ReceivedLengthRefusedText, ReceivedLengthRefusedText}},
        {"length beyond the buffer", {}, 0, std::pair<uint8_t, uint8_t>{0x7F, 0xF0}, At::None, At::None, 0, All(false),
         All<std::string>(ReceivedLengthRefusedText)},
        {"silent at BEGIN", image, 0, {}, At::RBegin, At::None, 0, All(false), All<std::string>("Receiving BEGIN...")},
        {"silent at COMMAND", image, 0, {}, At::RCommand, At::None, 0, All(false), All<std::string>("Receiving COMMAND...")},
        {"silent at PROGRAM", image, 0, {}, At::RProgram, At::None, 0, All(false), All<std::string>("Receiving PROGRAM...")},
        {"silent at LONG", image, 0, {}, At::RLength, At::None, 0, All(false), All<std::string>("Receiving LONG...")},
        {"silent at DATA", image, 0, {}, At::RData, At::None, 0, All(false), All<std::string>("Received LONG...")},
        {"silent at END", image, 0, {}, At::REnd, At::None, 0, All(false), All<std::string>("Receiving END ...")},
        {"the read command fails", image, 0, {}, At::Start, At::None, 0, All(false), All<std::string>("Sending START...")},
    };
    for (const Kind& k : Kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + ": " + c.name);
            Board board{.silentFrom = c.silentFrom, .wrongAt = c.wrongAt, .wrong = c.wrong, .memory = c.memory,
                        .lengthBytes = c.lengthBytes, .split = c.split};
            MemoryLink link(k.reading, std::ref(board), k.eventCap, k.arrival);
            View view;
            TransferBuffers buf;
            EXPECT_EQ(ReceiveTransaction(link, view, buf, *k.rules, 1), c.ok[k]);
            EXPECT_TRUE(view.boxes.empty());
            if (!c.shown[k].empty()) {
                EXPECT_TRUE(view.Saw(c.shown[k])) << view.info;
            }
            const bool blank = c.lengthBytes == std::pair<uint8_t, uint8_t>{0xFF, 0xFF};
            // USB probes again after a blank memory (this board, reading still, stays silent).
            EXPECT_EQ(view.blankCalls, blank && k.rules == &UsbRules ? 1 : 0);
            EXPECT_EQ(view.reconnects, view.blankCalls);
            EXPECT_EQ(view.answeredAfterBlank, 0);
            if (!c.ok[k]) {
                EXPECT_FALSE(view.Saw("Comunication is OK..."));
                continue;
            }
            EXPECT_EQ(view.info, "Comunication is OK...");
            EXPECT_EQ(buf.ReceivedLength, c.memory.size());
            EXPECT_TRUE(std::equal(c.memory.begin(), c.memory.end(), buf.ReceiveBuffer.begin()));
            // The host's side of the read after the command: start, five echoes, one acknowledgement per
            // block and the rest (the last byte of each), the END echo.
            const size_t blocks = c.memory.size() / 64, rest = c.memory.size() % 64;
            const size_t commandWrites = k.rules == &EthernetRules ? 6 : 7;
            ASSERT_EQ(link.writes.size(), commandWrites + 1 + 5 + blocks + (rest ? 1 : 0) + 1);
            const size_t firstAck = commandWrites + 6;
            for (size_t j = 0; j < blocks; ++j) EXPECT_EQ(link.writes[firstAck + j], Chunk{c.memory[64 * j + 63]});
            if (rest) {
                EXPECT_EQ(link.writes[firstAck + blocks], Chunk{c.memory.back()});
            }
            EXPECT_EQ(link.writes.back(), Chunk{uint8_t(c.wrongAt == At::REnd ? c.wrong : EndByte)});
            EXPECT_EQ(link.dataPhases, 1);
            // Opened for the read command, and over USB again for the read, over TCP before it.
            EXPECT_EQ(link.opens, k.rules == &SerialRules ? 1 : 2);
            EXPECT_EQ(view.Saw("Received BEGIN..."), k.rules == &SerialRules);
            if (blocks) {
                EXPECT_EQ(view.progress, view.max);
            }
        }
    }
}

TEST(ReceiveTransaction, PumpingPerLink) {
    // 100 passes at each step's start on every link; USB and TCP also after the texts of the read.
    for (const Kind& k : Kinds) {
        Board board{.memory = Pattern(130, 3)};  // two blocks and a rest
        MemoryLink link(k.reading, std::ref(board), k.eventCap, k.arrival);
        View view;
        TransferBuffers buf;
        ASSERT_TRUE(ReceiveTransaction(link, view, buf, *k.rules, 1));
        View command;
        Board again;
        MemoryLink other(k.reading, std::ref(again), k.eventCap, k.arrival);
        TransferBuffers b2;
        ASSERT_TRUE(CommandTransaction(other, command, b2, *k.rules, CmdReadMemory, 1, 0, false));
        const int steps = 5 * ReceiveStepPumps;
        const int read = k.rules == &UsbRules ? 100 + 100 + 2 * 200 + 100 : k.rules == &EthernetRules ? 100 + 2 * 200 + 100 : 0;
        EXPECT_EQ(view.pumps - command.pumps, steps + read) << k.name;
    }
}

// An answer that comes after its wait ran out (here the END) is no answer to the next transaction,
// a command or a read, on any link: what is waiting when a transaction begins is dropped (a USB
// stream keeps it across the close and the open).
TEST(Links, ALateAnswerIsNoAnswerToTheNextTransaction) {
    const auto image = Pattern(130, 2);
    for (const Kind& k : Kinds) {
        for (bool read : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (read ? ", then a read" : ", then a probe"));
            Board board{.silentFrom = At::End, .memory = image};
            MemoryLink link(k.reading, std::ref(board), k.eventCap, k.arrival);
            View view;
            TransferBuffers buf;
            EXPECT_FALSE(CommandTransaction(link, view, buf, *k.rules, CmdProbe, 0, 0, false));
            link.Close();
            link.Arrive({EndByte});
            board.silentFrom = At::None;
            if (read) {
                EXPECT_TRUE(ReceiveTransaction(link, view, buf, *k.rules, 1)) << view.info;
                EXPECT_TRUE(std::equal(image.begin(), image.end(), buf.ReceiveBuffer.begin()));
            } else {
                EXPECT_TRUE(CommandTransaction(link, view, buf, *k.rules, CmdProbe, 0, 0, false)) << view.info;
            }
            EXPECT_FALSE(view.Saw("  " EXCL "ERROR!! DATA NO VALID(85)"));
            EXPECT_FALSE(view.Saw("  " EXCL "ERROR!! HEADER NO VALID(85)"));
        }
    }
}

// A block or the rest of a read answered with more bytes than the step asks for fails the read: the
// extra bytes are no part of the memory, and none of them reaches ReceiveBuffer.
TEST(ReceiveTransaction, MoreBytesThanAStepAsksForFailTheRead) {
    const auto image = Pattern(200, 4);  // three blocks and a rest of 8
    const uint8_t Foreign = 0x40;  // a value the image does not hold
    const std::vector<uint8_t> foreign(10, Foreign);
    for (const Kind& k : Kinds) {
        for (int at : {0, 1, 3}) {
            SCOPED_TRACE(std::string(k.name) + (at == 3 ? ", the rest" : ", block " + std::to_string(at)));
            Board board{.memory = image, .surplusAtBlock = at, .surplus = foreign};
            MemoryLink link(k.reading, std::ref(board), k.eventCap, k.arrival);
            View view;
            TransferBuffers buf;
            EXPECT_FALSE(ReceiveTransaction(link, view, buf, *k.rules, 1));
            EXPECT_TRUE(view.Saw(SurplusDataText));
            EXPECT_FALSE(view.Saw("Comunication is OK..."));
            EXPECT_EQ(std::count(buf.ReceiveBuffer.begin(), buf.ReceiveBuffer.end(), Foreign), 0);
        }
    }
}

// More bytes with the length's low byte, or after the end byte: the board owes exactly its steps, its
// memory and the end byte, so the read fails and no model is taken from it.
TEST(ReceiveTransaction, BytesWithTheLengthOrAfterTheEndFailTheRead) {
    const auto image = Pattern(128, 6);  // two blocks, no rest
    const std::vector<uint8_t> foreign(10, 0x40);
    for (const Kind& k : Kinds) {
        for (bool afterLength : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (afterLength ? ", after the length" : ", after the end"));
            Board board{.memory = image};
            if (afterLength) {
                board.surplusAfterLength = true;
                board.surplus = foreign;
            } else {
                board.afterEnd = foreign;
            }
            MemoryLink link(k.reading, std::ref(board), k.eventCap, k.arrival);
            View view;
            TransferBuffers buf;
            EXPECT_FALSE(ReceiveTransaction(link, view, buf, *k.rules, 1));
            EXPECT_TRUE(view.Saw(SurplusDataText)) << view.info;
            EXPECT_FALSE(view.Saw("Comunication is OK..."));
        }
    }
}

// A block the board sends in pieces is one block, whether the pieces come together in one event
// (an event the transaction had not taken yet) or apart; a board that answers more than was asked
// does not shift the answers that follow.
TEST(EventLinks, PiecesAndExtraBytes) {
    const auto image = Pattern(200, 5);
    for (const Kind& k : {Tcp, Com, TcpApart, ComApart}) {
        for (size_t split : {size_t(1), size_t(40), size_t(63)}) {
            SCOPED_TRACE(std::string(k.name) + " split " + std::to_string(split));
            Board board{.memory = image, .split = split};
            MemoryLink link(k.reading, std::ref(board), k.eventCap, k.arrival);
            View view;
            TransferBuffers buf;
            ASSERT_TRUE(ReceiveTransaction(link, view, buf, *k.rules, 1));
            EXPECT_TRUE(std::equal(image.begin(), image.end(), buf.ReceiveBuffer.begin()));
        }
        // Each answer of a probe comes twice: the second copy is dropped with the next write.
        Board board;
        MemoryLink link(k.reading, [&](std::span<const uint8_t> w, std::deque<Chunk>& sent) {
            const size_t before = sent.size();
            board(w, sent);
            for (size_t i = before, n = sent.size(); i < n; ++i) sent.push_back(sent[i]);
            return true;
        }, k.eventCap, k.arrival);
        View view;
        TransferBuffers buf;
        EXPECT_TRUE(CommandTransaction(link, view, buf, *k.rules, CmdWriteMemory, 3, 70, false)) << k.name;
    }
}

TEST(ReceiveTransaction, LinkThatCannotBeSetUpForTheRead) {
    Board board{.memory = Pattern(10, 1)};
    MemoryLink link(MemoryLink::Reading::Stream, std::ref(board));
    link.prepareFails = true;
    View view;
    TransferBuffers buf;
    EXPECT_FALSE(ReceiveTransaction(link, view, buf, UsbRules, 1));
    EXPECT_EQ(view.info, "Receiving BEGIN...");
}

}  // namespace
