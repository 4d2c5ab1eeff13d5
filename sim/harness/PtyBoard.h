#pragma once
// Harness for simulated boards: a pseudo-terminal pair whose slave path the programs open as a
// device (through FTD2XX_DEVICES), with the board's side running in a thread on the master end.
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

// Faults the board's side can be told to show.
struct Faults {
    bool silent = false;                  // read everything, answer nothing
    std::optional<size_t> wrongByteAt{};  // the byte with this index among all bytes sent is inverted
    std::optional<size_t> stopAfter{};    // send at most this many bytes in all, then stay silent
    std::optional<size_t> hangUpAfter{};  // after this many bytes received, close the terminal
    // The byte with this index among all bytes sent goes out lateBy after the board sent it (the
    // board's side waits meanwhile, as a busy board does): an answer after the host's time-out.
    std::optional<size_t> lateByteAt{};
    std::chrono::milliseconds lateBy{1100};
};

// The board's end of the line, handed to the board's logic.
class BoardLink {
public:
    virtual ~BoardLink() = default;
    // Up to n bytes, waiting at most timeout for the first and each further byte; fewer on time-out.
    // By default byte by byte through ReadByte.
    virtual Bytes Read(size_t n, std::chrono::milliseconds timeout) {
        Bytes out;
        while (out.size() < n) {
            auto b = ReadByte(timeout);
            if (!b) break;
            out.push_back(*b);
        }
        return out;
    }
    // One byte, or nothing on time-out or when the harness is stopping.
    virtual std::optional<uint8_t> ReadByte(std::chrono::milliseconds timeout) = 0;
    virtual void Write(const Bytes& bytes) = 0;
    void Write(uint8_t b) { Write(Bytes{b}); }
    // Baud rate that the host last set on the terminal (0 when unknown).
    virtual uint32_t HostBaudRate() const = 0;
    // True once the harness is stopping: the board's loop returns.
    virtual bool Stopping() const = 0;
    // When the byte last read came off the line: pacing counts from then, not from when the
    // board's thread got to it. Links without their own reader give the present moment.
    virtual std::chrono::steady_clock::time_point LastArrival() const { return std::chrono::steady_clock::now(); }
};

// A pseudo-terminal with a board's logic on the master side.
// board(link) runs in its own thread until it returns or the harness stops.
class PtyBoard {
public:
    explicit PtyBoard(std::function<void(BoardLink&)> board, Faults faults = {});
    ~PtyBoard();  // stops the thread and closes both ends
    PtyBoard(const PtyBoard&) = delete;
    PtyBoard& operator=(const PtyBoard&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    void SetFaults(const Faults& f);
    // Close the master end now: the device vanishes for whoever has the slave open.
    void HangUp();
    // All bytes the host sent so far, and all the board sent.
    Bytes Received() const;
    Bytes Sent() const;
    // The terminal settings the host made on the slave (read through the master end).
    std::optional<termios> HostTermios() const;
    // Baud rate the host last set (0 when unknown), as the board's link sees it.
    uint32_t HostBaudRate() const;

    struct Impl;
private:
    std::unique_ptr<Impl> impl_;
    std::string slavePath_;
};

// Sets FTD2XX_DEVICES to the given paths (joined by ':') for its lifetime, then restores it.
class ScopedDeviceList {
public:
    explicit ScopedDeviceList(const std::vector<std::string>& paths);
    ~ScopedDeviceList();
private:
    std::optional<std::string> previous_;
};

}  // namespace sim
