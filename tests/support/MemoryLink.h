#pragma once
// A link to a board in memory for the handshake protocol (kormund/Handshake.h): every write of the
// host goes to the board at once, and what the board sends back waits on the line in the pieces it
// was sent in. No real time passes: a reply the board has not sent is silence at once.
//
// Two ways of reading, as the real links read:
// - Stream (USB): a reply byte is the next byte; a data read takes up to 64 bytes of the next piece
//   (a piece is what one read of the device returns).
// - Events (TCP, serial port): the bytes on the line reach the host in read events. An event that
//   the transaction has not taken keeps its bytes and gathers what comes after them, up to eventCap
//   (101 for TCP); the rest waits for the next event. A reply is the first byte of an event (the
//   rest of it is dropped), a data read takes the whole event. A write of the host drops what came
//   before it, so its answer is what comes after it; opening the link (a new connection) starts
//   with nothing pending.
//   Arrival says how the pieces of one answer come: Together, all of them have come when the host
//   looks (one event, up to eventCap); Apart, each piece comes once the host has taken the event
//   before it (a module that forwards a block in segments with a gap).
// Late bytes, which come after the host stopped waiting (an answer after its time-out), are put on
// the line with Arrive. A stream keeps them across a close and an open, as a USB bridge's buffer
// does; Flush drops whatever is on the line.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "kormund/Handshake.h"

namespace memlink {

using Chunk = std::vector<uint8_t>;
// The board: takes one write of the host and appends the pieces it sends back; false when the line
// is gone (nothing more is read).
using Board = std::function<bool(std::span<const uint8_t> written, std::deque<Chunk>& sent)>;

class MemoryLink : public kormund::ByteLink {
public:
    enum class Reading { Stream, Events };
    enum class Arrival { Together, Apart };
    MemoryLink(Reading reading, Board board, size_t eventCap = SIZE_MAX, Arrival arrival = Arrival::Together)
        : reading_(reading), board_(std::move(board)), eventCap_(eventCap), arrival_(arrival) {}

    // What the host did, for the tests.
    std::vector<Chunk> writes;
    int opens = 0, closes = 0;
    bool openFails = false, prepareFails = false;

    // Bytes that reach the host late, after what is on the line.
    void Arrive(Chunk c) { line_.push_back(std::move(c)); }

    bool Open() override {
        ++opens;
        if (reading_ == Reading::Events) Drop();
        return !openFails;
    }
    void Close() override { ++closes; }
    void Send(const uint8_t* data, size_t n) override {
        writes.emplace_back(data, data + n);
        if (reading_ == Reading::Events) Drop();
        if (alive_) alive_ = board_({data, n}, line_);
    }
    void Flush() override { Drop(); }
    bool Reply(uint8_t& b) override {
        if (reading_ == Reading::Stream) {
            Skip();
            if (line_.empty()) return false;
            b = line_.front()[0];
            line_.front().erase(line_.front().begin());
            return true;
        }
        if (!Event()) return false;
        b = event_[0];
        unread_ = event_.size() > 1;
        Take();
        return true;
    }
    bool PrepareReceive() override { return !prepareFails; }
    std::span<const uint8_t> Read() override {
        if (reading_ == Reading::Stream) {
            Skip();
            if (line_.empty()) return {};
            last_.clear();
            Gather(last_, kormund::BlockSize, false);
            return last_;
        }
        if (!Event()) return {};
        last_ = event_;
        unread_ = false;
        Take();
        return last_;
    }
    // No time passes here: what the board has sent is all there is.
    bool Quiet(int) override {
        Skip();
        if (reading_ == Reading::Stream) return line_.empty();
        return !unread_ && !ready_ && line_.empty();
    }
    int dataPhases = 0;
    void DataPhase(bool on) override { dataPhases += on ? 1 : 0; }

private:
    void Skip() {
        while (!line_.empty() && line_.front().empty()) line_.pop_front();
    }
    // Moves up to `cap` bytes from the line to `out`: from one piece, or across pieces when they
    // have all come.
    void Gather(Chunk& out, size_t cap, bool acrossPieces) {
        Skip();
        while (!line_.empty() && out.size() < cap) {
            Chunk& c = line_.front();
            const size_t n = std::min(c.size(), cap - out.size());
            out.insert(out.end(), c.begin(), c.begin() + long(n));
            c.erase(c.begin(), c.begin() + long(n));
            Skip();
            if (!acrossPieces) break;
        }
    }
    // The read event the host waits for, made of what is on the line; false when nothing came.
    bool Event() {
        if (!ready_) {
            event_.clear();
            Gather(event_, eventCap_, arrival_ == Arrival::Together);
            ready_ = !event_.empty();
        }
        return ready_;
    }
    void Take() {
        ready_ = false;
        event_.clear();
    }
    void Drop() {
        Take();
        unread_ = false;
        line_.clear();
    }

    Reading reading_;
    Board board_;
    size_t eventCap_;
    Arrival arrival_;
    bool alive_ = true;
    std::deque<Chunk> line_;
    Chunk event_;
    bool ready_ = false;
    bool unread_ = false;  // the event of the last reply held more than its first byte
    Chunk last_;
};

}  // namespace memlink
