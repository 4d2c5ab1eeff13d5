#pragma once
// Simulated Xelb-24 cabinet board: the cabinet command protocol of its application (at 115200 baud
// only), its boot loader with a program-memory model, stored presets and model id; and a minimal
// Xelb 22 board that answers the 57600-baud probe transaction. Both run on sim::PtyBoard.
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <map>
#include <vector>

#include "harness/PtyBoard.h"
#include "xelb24/FirmwareLayout.h"

namespace xelb24 {

using sim::Bytes;

constexpr uint32_t CabinetBaudRate = 115200;
constexpr uint32_t OlderBoardBaudRate = 57600;

// Protocol-level faults of the board (the harness adds line-level ones).
struct BoardFaults {
    bool silent = false;          // hears everything, answers nothing
    bool wrongSyncEcho = false;   // answers the sync byte with 0xA8 and drops the transaction
    bool syncAnswerFF = false;    // answers the sync byte with 0xFF and drops the transaction
    bool noEndEcho = false;       // carries out the command but does not echo the end byte
    std::optional<int> stopAfterWrites;  // dies after acknowledging this many bcWrite packets
    std::map<uint32_t, int> nakAtPc;     // the next n erases or writes at a pc: answered 0x00, not done
    int greetingsIgnored = 0;            // the first n bcVersion requests get no answer
    // The next n erases or writes at a pc are carried out and answered lateBy later (the board
    // busy meanwhile): an acknowledgement after the host's time-out.
    std::map<uint32_t, int> lateAtPc;
    int greetingsLate = 0;               // the first n bcVersion requests are answered lateBy later
    std::chrono::milliseconds lateBy{1100};
    // The next n erases or writes at a pc are carried out and answered twice, twiceGap apart (the
    // board busy meanwhile).
    std::map<uint32_t, int> twiceAtPc;
    std::chrono::milliseconds twiceGap{300};
    // The next n erases or writes at a pc are heard whole, then neither carried out nor answered.
    std::map<uint32_t, int> unansweredAtPc;
};

class Xelb24Board {
public:
    Xelb24Board();

    // The board's side of the line; returns when the harness stops.
    void Serve(sim::BoardLink& link);

    // Set-up (any time; thread-safe).
    void SetFaults(const BoardFaults& f);
    void SetModelId(uint16_t id);
    void SetHardwareId(uint8_t id);
    void SetBootLoaderVersion(uint8_t major, uint8_t minor);
    // Report this version instead of the one the written image holds.
    void SetFirmwareVersion(uint8_t major, uint8_t minor);
    void ClearFirmwareVersion();
    // Replace program memory (instruction words; the boot area keeps the boot loader).
    void LoadProgram(const std::vector<uint32_t>& words);
    // Power off and on: the board starts where its reset vector points, and a dead board lives again.
    void PowerCycle();

    // What the board holds now.
    std::vector<uint32_t> ProgramMemory() const;
    bool InBootLoader() const;
    bool Dead() const;
    uint16_t ModelId() const;
    std::pair<uint8_t, uint8_t> FirmwareVersion() const;
    Bytes Preset(int n) const;  // payload stored for preset n (1..20), empty when none
    int CurrentPreset() const;
    bool NormalFunction() const;
    std::vector<uint8_t> Commands() const;  // command bytes of the completed cabinet transactions

    struct Counters {
        int erases = 0;
        int writes = 0;
        int bootAreaRequests = 0;   // erase or write aimed at the boot loader's own area
        int badPackets = 0;         // wrong count or checksum
        int nonZeroFourthBytes = 0;
        int starts = 0;
        int versionRequests = 0;
    };
    Counters Count() const;
    // pcs of the erase and write commands carried out (or refused for the boot area), in order.
    std::vector<uint32_t> ErasedPcs() const;
    std::vector<uint32_t> WrittenPcs() const;
    // Command bytes the boot loader was sent, in order.
    std::vector<uint8_t> BootCommands() const;

    // The boot loader's own words, as the board was made.
    static uint32_t BootLoaderWord(uint32_t word) { return 0x0B0000 | word; }

private:
    void HandleApplication(sim::BoardLink& link);
    void HandleBoot(sim::BoardLink& link, uint8_t command);
    bool DecideBootMode() const;  // caller holds m_
    std::pair<uint8_t, uint8_t> VersionLocked() const;

    mutable std::mutex m_;
    std::vector<uint32_t> memory_;
    bool bootMode_ = false;
    bool dead_ = false;
    uint16_t modelId_ = 20003;
    uint8_t hardwareId_ = 4;
    uint8_t bootMajor_ = 1, bootMinor_ = 2;
    std::optional<std::pair<uint8_t, uint8_t>> versionOverride_;
    std::array<Bytes, 21> presets_{};
    int currentPreset_ = 0;
    bool normalFunction_ = false;
    std::vector<uint8_t> commands_;
    BoardFaults faults_;
    Counters counters_;
    std::vector<uint32_t> erasedPcs_, writtenPcs_;
    std::vector<uint8_t> bootCommands_;
    int greetingsIgnoredLeft_ = 0;
    int greetingsLateLeft_ = 0;
};

// A program image of old firmware major.minor: reset vector to the application, a little code and
// the version word; the rest erased.
std::vector<uint32_t> OldFirmware(uint8_t major, uint8_t minor);

// The older Xelb 22 board, as far as the probe goes: each command transaction at 57600 baud is
// answered ('e' echo, command echo, memory echo, length low byte, each block's last byte, 'U' echo).
class Xelb22ProbeBoard {
public:
    void Serve(sim::BoardLink& link);
    struct Transaction {
        uint8_t command = 0;
        uint8_t memory = 0;
        uint16_t length = 0;
        bool completed = false;
    };
    std::vector<Transaction> Transactions() const;

private:
    mutable std::mutex m_;
    std::vector<Transaction> transactions_;
};

}  // namespace xelb24
