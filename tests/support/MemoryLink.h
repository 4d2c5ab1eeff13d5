#pragma once
// A link to a board in memory for the handshake protocol (kormund/Handshake.h): every write of the
// host goes to the board at once, and what the board sends back in answer waits in chunks. No real
// time passes: a reply the board has not sent is silence at once.
//
// Two ways of reading, as the real links read:
// - Stream (USB): a reply byte is the next byte; a data read takes up to 64 bytes of the next chunk
//   (a chunk is what one read of the device returns).
// - Events (TCP, serial port): a chunk is one receive event; a reply is its first byte (the rest is
//   dropped), a data read takes the whole event, at most eventCap bytes of it.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "kormund/Handshake.h"

namespace memlink {

using Chunk = std::vector<uint8_t>;
// The board: takes one write of the host and appends the chunks it sends back; false when the line
// is gone (nothing more is read).
using Board = std::function<bool(std::span<const uint8_t> written, std::deque<Chunk>& sent)>;

class MemoryLink : public kormund::ByteLink {
public:
    enum class Reading { Stream, Events };
    MemoryLink(Reading reading, Board board, size_t eventCap = SIZE_MAX)
        : reading_(reading), board_(std::move(board)), eventCap_(eventCap) {}

    // What the host did, for the tests.
    std::vector<Chunk> writes;
    int opens = 0, closes = 0, blankCalls = 0;
    bool openFails = false, prepareFails = false;
    bool blankEndsRead = false;  // BlankMemory's answer (USB re-probes and ends the read)

    bool Open() override {
        ++opens;
        return !openFails;
    }
    void Close() override { ++closes; }
    void Send(const uint8_t* data, size_t n) override {
        writes.emplace_back(data, data + n);
        if (alive_) alive_ = board_({data, n}, chunks_);
    }
    bool Reply(uint8_t& b) override {
        Drop();
        if (chunks_.empty()) return false;
        b = chunks_.front()[0];
        if (reading_ == Reading::Events || chunks_.front().size() == 1)
            chunks_.pop_front();
        else
            chunks_.front().erase(chunks_.front().begin());
        return true;
    }
    bool PrepareReceive() override { return !prepareFails; }
    std::span<const uint8_t> Read() override {
        Drop();
        if (chunks_.empty()) return {};
        Chunk& c = chunks_.front();
        const size_t n = std::min(c.size(), reading_ == Reading::Stream ? kormund::BlockSize : eventCap_);
        last_.assign(c.begin(), c.begin() + long(n));
        if (reading_ == Reading::Events || n == c.size())
            chunks_.pop_front();
        else
            c.erase(c.begin(), c.begin() + long(n));
        return last_;
    }
    bool BlankMemory() override {
        ++blankCalls;
        return blankEndsRead;
    }
    int dataPhases = 0;
    void DataPhase(bool on) override { dataPhases += on ? 1 : 0; }

private:
    void Drop() {
        while (!chunks_.empty() && chunks_.front().empty()) chunks_.pop_front();
    }
    Reading reading_;
    Board board_;
    size_t eventCap_;
    bool alive_ = true;
    std::deque<Chunk> chunks_;
    Chunk last_;
};

}  // namespace memlink
