#pragma once
// The program's side of the handshake protocol (Handshake.h): the windows as a TransferView, and
// the three links as ByteLinks. SendCommandUsb and the other entry points use them; tests and fuzz
// targets put their own link or view in their place.
#include <cstdint>
#include <span>

#include "kormund/Handshake.h"

namespace kormund {

struct Program;

// The library window, the status window and the hidden form's spin edit of the program.
class ProgramView : public TransferView {
public:
    explicit ProgramView(Program& p) : p_(p) {}
    void Info(const std::string& text) override;
    void CopyInfo() override;
    void ComLabel(const std::string& text) override;
    void ShowStatus() override;
    void CloseStatus() override;
    void Pump(int passes) override;
    void Refresh() override;
    void SetProgressMax(int max) override;
    int ProgressMax() const override;
    void SetProgress(int progress) override;
    void AddProgress(int step) override;
    void AddTotalProgress(int step) override;
    std::string MemoryText() const override;
    void SetMemoryNumber(int memory) override;

protected:
    Program& p_;
};

// The FTDI device: one write per send, reads bounded by the device's 1000 ms read time-out.
class UsbLink : public ByteLink {
public:
    // `view` serves the re-probe after a blank memory.
    UsbLink(Program& p, TransferView& view) : p_(p), view_(view) {}
    bool Open() override;
    void Close() override;
    void Send(const uint8_t* data, size_t n) override;
    bool Reply(uint8_t& b) override;  // sets the time-outs before each answer
    bool PrepareReceive() override;
    bool Byte(uint8_t& b) override;
    std::span<const uint8_t> Read() override;  // one read of up to 64 bytes
    bool BlankMemory() override;               // closes, re-probes, and reports a board that is none

private:
    Program& p_;
    TransferView& view_;
};

// The serial port Comm1: a reply is the first byte of the next receive event, waited for 2000 ms.
class SerialLink : public ByteLink {
public:
    SerialLink(Program& p, TransferView&) : p_(p) {}
    bool Open() override;
    void Close() override {}  // the port stays connected between transactions
    void Send(const uint8_t* data, size_t n) override;  // arms the reply wait first
    bool Reply(uint8_t& b) override;
    std::span<const uint8_t> Read() override;
    void DataPhase(bool on) override;

private:
    Program& p_;
};

// ClientSocket1: a reply is the first byte of the next read event, waited for 2000 ms.
class EthernetLink : public ByteLink {
public:
    EthernetLink(Program& p, TransferView&) : p_(p) {}
    bool Open() override;   // closes and reopens the connection
    void Close() override;
    void Send(const uint8_t* data, size_t n) override;
    bool Reply(uint8_t& b) override;
    std::span<const uint8_t> Read() override;  // the read event's bytes (at most 101)

private:
    Program& p_;
};

// A read of memory mem over the link, then the model header from it.
void ReadMemoryOver(Program& p, ByteLink& link, TransferView& view, const LinkRules& rules, int32_t mem);

// The entry points' bodies over a link of the program: a command transaction with the 0/1 flag
// (0 success), and a read.
template <class Link>
uint8_t CommandOver(Program& p, const LinkRules& rules, uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus);
template <class Link>
void ReadOver(Program& p, const LinkRules& rules, int32_t mem);

}  // namespace kormund
