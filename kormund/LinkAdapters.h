#pragma once
// The program's side of the handshake protocol (Handshake.h): the windows as a TransferView, and the
// three links as ByteLinks, each in a file of its own (ProgramView.cpp, UsbLink.cpp, SerialLink.cpp,
// EthernetLink.cpp). Each takes the units it uses; the entry points (SendCommandUsb and the others,
// WSerial_Interface.h) make them from the program. Tests and fuzz targets put their own link or view
// in their place.
#include <cstdint>
#include <span>
#include <string>

#include "kormund/Handshake.h"

class QTcpSocket;

namespace kormund {

struct Program;
struct D2XXUnit;
struct LoadAllMemUnit;
struct MainUnit;
struct WSerialUnit;
class WindowPump;

// The library window, the status window and the hidden form's spin edit.
class ProgramView : public TransferView {
public:
    ProgramView(LoadAllMemUnit& library, WSerialUnit& status, MainUnit& main, WindowPump& windows)
        : library_(library), status_(status), main_(main), windows_(windows) {}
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
    void ShowMessage(const std::string& text) override;
    void ShowProtected(const std::string& text) override;

protected:
    LoadAllMemUnit& library_;
    WSerialUnit& status_;
    MainUnit& main_;
    WindowPump& windows_;
};

// The FTDI device: one write per send, reads bounded by the device's 1000 ms read time-out.
class UsbLink : public ByteLink {
public:
    explicit UsbLink(D2XXUnit& usb) : usb_(usb) {}
    bool Open() override;
    void Close() override;
    void Send(const uint8_t* data, size_t n) override;
    void Flush() override;
    bool Reply(uint8_t& b) override;  // sets the time-outs before each answer
    bool PrepareReceive() override;
    bool Byte(uint8_t& b) override;
    std::span<const uint8_t> Read() override;  // one read of up to 64 bytes
    bool Quiet(int ms) override;               // the device's queue stays empty

private:
    D2XXUnit& usb_;
};

// The serial port Comm1: a reply is the first byte of the next receive event, waited for 2000 ms.
class SerialLink : public ByteLink {
public:
    SerialLink(WSerialUnit& serial, WindowPump& windows) : serial_(serial), windows_(windows) {}
    bool Open() override;
    void Close() override {}  // the port stays connected between transactions
    void Send(const uint8_t* data, size_t n) override;  // arms the reply wait first
    void Flush() override;
    bool Reply(uint8_t& b) override;
    std::span<const uint8_t> Read() override;
    bool Quiet(int ms) override;  // the port tells only at its polls: their delay is added to ms
    void DataPhase(bool on) override;
    bool OpenFrame() override;   // connects the port if it is not
    void CloseFrame() override;  // and disconnects it

private:
    WSerialUnit& serial_;
    WindowPump& windows_;
    bool unread_ = false;  // the receive event of the last reply held more than its first byte
};

// ClientSocket1: a reply is the first byte of the next read event, waited for 2000 ms.
class EthernetLink : public ByteLink {
public:
    EthernetLink(QTcpSocket& socket, WSerialUnit& serial, WindowPump& windows)
        : socket_(socket), serial_(serial), windows_(windows) {}
    bool Open() override;  // closes and reopens the connection
    void Close() override;
    void Send(const uint8_t* data, size_t n) override;  // what came before it is no answer
    bool Reply(uint8_t& b) override;
    std::span<const uint8_t> Read() override;  // the read event's bytes (at most 101)
    bool Quiet(int ms) override;
    bool Connected() const override;

private:
    QTcpSocket& socket_;
    WSerialUnit& serial_;
    WindowPump& windows_;
    bool unread_ = false;  // the read event of the last reply held more than its first byte
};

// A read over USB: a blank memory sets the USB link up afresh (UsbConnect) before its probe, and
// afterwards the link choice learns whether the board answered.
class UsbReadView : public ProgramView {
public:
    explicit UsbReadView(Program& p);
    void Reconnect() override;
    void BlankMemory(bool boardAnswered) override;

private:
    Program& p_;
};

// The program's own view and links (WSerial_Interface.cpp, WSerial_Ethernet.cpp).
ProgramView ViewOf(Program& p);
SerialLink SerialLinkOf(Program& p);
EthernetLink EthernetLinkOf(Program& p);

// A read of memory mem over the link, then the model header from it.
void ReadMemoryOver(Program& p, ByteLink& link, TransferView& view, const LinkRules& rules, int32_t mem);
// The entry points' bodies over a link with the program's view: a command transaction with the 0/1
// flag (0 success), and a read.
uint8_t CommandOver(Program& p, ByteLink&& link, const LinkRules& rules, uint8_t cmd, uint8_t mem, uint16_t length,
                    bool showStatus);
void ReadOver(Program& p, ByteLink&& link, const LinkRules& rules, int32_t mem);

}  // namespace kormund
