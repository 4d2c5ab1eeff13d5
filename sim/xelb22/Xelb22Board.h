#pragma once
// The Xelb 22 board's side of the handshake protocol, fed by any BoardLink (pseudo-terminal or TCP):
// command transactions with their echoes and acknowledgements, the receive transaction of a memory
// read, memories 1..13 (blank, protected or holding an image), memory 15 (the DSP program), DSP
// reset, the current memory, and the unacknowledged real-time frames.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "harness/PtyBoard.h"

namespace sim {

struct Xelb22Faults {
    bool silent = false;           // hears everything, answers nothing
    bool wrongStartEcho = false;   // answers the start byte with 0x00
    bool wrongLengthEcho = false;  // answers the length with the low byte inverted
    // A write to this memory goes silent after silentAtBlock whole blocks, in the middle of the next
    // one; the board then stays silent.
    int silentAtMemory = 0;
    int silentAtBlock = 10;
    // A memory read sends these bytes more than its length: right after the length's low byte
    // (surplusAfterLength) or after block surplusAtBlock (0 is the first; the rest counts as the
    // block after the last), in the same write.
    int surplusAtBlock = -1;
    bool surplusAfterLength = false;
    Bytes surplus{};
    // A memory read ends with this byte instead of the end byte.
    std::optional<uint8_t> readEndByte{};
};

class Xelb22Board {
public:
    struct Command {
        uint8_t cmd = 0, mem = 0;
        uint16_t length = 0;
    };
    struct RealTimeFrame {
        uint8_t target = 0, kind = 0;
        Bytes payload;
    };

    Xelb22Board();

    // The board's loop: serves the link until it stops.
    void Serve(BoardLink& link);
    // As a function for PtyBoard.
    std::function<void(BoardLink&)> Logic() {
        return [this](BoardLink& l) { Serve(l); };
    }

    // Memories 1..13 and 15. A blank memory reports the length 0xFFFF.
    void SetMemory(int mem, const Bytes& data);
    void SetBlank(int mem);
    void SetProtected(int mem, bool on);
    Bytes Memory(int mem) const;  // empty when blank
    bool IsBlank(int mem) const;
    void SetCurrentMemory(int mem);
    int CurrentMemory() const;
    void SetFaults(const Xelb22Faults& f);
    // Only this baud rate is heard (0: any).
    void SetListenBaud(uint32_t baud);

    int ResetCount() const;
    std::vector<Command> Commands() const;
    std::vector<RealTimeFrame> RealTimeFrames() const;
    uint8_t KeyboardLock() const;
    Bytes Password() const;
    bool OnlyChangeFromKeyboard() const;
    bool WentSilent() const;
    // Transactions that came to their end, carried out or not: once it counts one, the board has
    // read every byte of it, the host's last echo of a read included.
    int TransactionsEnded() const;

    // The board's wait for the host's next byte inside a transaction.
    std::atomic<int> innerTimeoutMs{5000};
    // When set, each block of a memory read goes out in two writes split after this many bytes.
    std::atomic<size_t> splitSendAt{0};
    // When set, every byte in either direction takes its time on a line at this rate (10 bits a
    // byte), as on the real cable: a write of several bytes reaches the host byte by byte as the
    // line carries them, not all at once at its end.
    std::atomic<uint32_t> lineBaud{0};

    // When set, the answer to each block of a memory write or of the DSP program's upload waits
    // until gate(memory) is true: gateStepMs at the first block, gateStepMs longer at each block
    // after it up to gateBlockWaitMs (the host's read time-out is longer), and gateTransferMs at
    // most over one transfer.
    void SetGate(std::function<bool(int memory)> gate);
    std::atomic<int> gateStepMs{10};
    std::atomic<int> gateBlockWaitMs{300};
    std::atomic<int> gateTransferMs{60000};
    // The memories whose transfer ran out of its gate's time with the gate still closed.
    std::vector<int> GateRanOut() const;

private:
    void ServeOn(BoardLink& link);
    bool Transaction(BoardLink& link, uint8_t firstAfterStart, bool haveFirst);
    bool SendMemory(BoardLink& link, uint8_t cmd, int mem);
    void RealTime(BoardLink& link);
    std::optional<uint8_t> Next(BoardLink& link);
    bool Answer(BoardLink& link, uint8_t b);
    struct GateHold {
        bool open = false;
        int blocks = 0;
        std::chrono::milliseconds held{0};
    };
    void Hold(int mem, GateHold& hold);

    mutable std::mutex m_;
    std::array<std::optional<Bytes>, 16> mem_{};
    std::array<bool, 16> protected_{};
    int current_ = 1;
    int resets_ = 0;
    uint8_t lock_ = 0;
    Bytes password_;
    bool onlyChange_ = false;
    Xelb22Faults faults_;
    bool deaf_ = false;
    uint32_t listenBaud_ = 57600;
    int realTimeLength_ = 0;
    std::vector<Command> commands_;
    int transactionsEnded_ = 0;
    std::vector<RealTimeFrame> frames_;
    std::function<bool(int)> gate_;
    std::vector<int> gateRanOut_;
};

}  // namespace sim
