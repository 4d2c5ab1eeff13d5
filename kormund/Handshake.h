#pragma once
// The board's handshake protocol, written once for every link: the command transaction (host to
// board) and the receive transaction (board to host). It sees the link as a ByteLink, the windows as
// a TransferView, and what differs between the links as LinkRules. The adapters of the USB device,
// the serial port and the TCP socket, and the windows' view, fill these in (LinkAdapters.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kormund {

enum DeviceCommand : uint8_t {
    CmdProbe = 0,
    CmdUploadDspProgram = 1,
    CmdWriteMemory = 3,
    CmdReadMemory = 4,
    CmdKeyboardLock = 5,
    CmdSetPassword = 6,
    CmdLoadMemory = 7,
    CmdResetDsp = 8,
    CmdRealTime = 0x12,
    CmdCurrentMemory = 19,
    CmdOnlyChangeFromKeyboard = 20,
};

constexpr uint8_t StartByte = 0x65;
constexpr uint8_t EndByte = 0x55;
constexpr uint8_t ProtectedReply = 0xFF;
// Both length bytes of a read: the memory holds nothing.
constexpr uint8_t BlankLengthByte = 0xFF;
constexpr size_t ImageBufferSize = 32768;
constexpr size_t BlockSize = 64;
// The longest memory a read takes: the buffer less one block.
constexpr size_t ReceiveLengthLimit = ImageBufferSize - BlockSize;

// What a transaction reads and writes: the data sent, the memory received, the last answer.
struct TransferBuffers {
    std::array<uint8_t, ImageBufferSize> ImageBuffer{};
    std::array<uint8_t, ImageBufferSize> ReceiveBuffer{};
    uint16_t ReceivedLength = 0;
    uint8_t LastReply = 0;
};

// One link to the board.
class ByteLink {
public:
    virtual ~ByteLink() = default;
    // Opens the link for a transaction; false when it cannot (the link has said why).
    virtual bool Open() = 0;
    // Closes it (after a protected memory; over USB also after a transaction that succeeded).
    virtual void Close() = 0;
    // One write of n bytes.
    virtual void Send(const uint8_t* data, size_t n) = 0;
    // Drops what the board sent and the host has not taken (a late answer to an earlier
    // transaction), before a transaction's first byte.
    virtual void Flush() {}
    // The board's answer to a byte of the command transaction; false after silence.
    virtual bool Reply(uint8_t& b) = 0;
    // Before the first byte of a receive transaction; false when the link cannot be set up for it.
    virtual bool PrepareReceive() { return true; }
    // One byte of a receive step; false after silence.
    virtual bool Byte(uint8_t& b) { return Reply(b); }
    // The bytes of one read of the data phase (at most 64 over USB, one receive event otherwise);
    // empty after silence.
    virtual std::span<const uint8_t> Read() = 0;
    // Nothing more from the board: no byte beyond those taken (the rest of a read event that gave
    // one byte, bytes waiting on a stream) and none that comes within ms (0: only what is there).
    virtual bool Quiet(int ms) = 0;
    // The data phase of a receive transaction starts (true) or ends (false).
    virtual void DataPhase(bool) {}
    // Around a real-time frame on a link that opens for each frame; false when it does not open.
    virtual bool OpenFrame() { return Open(); }
    virtual void CloseFrame() { Close(); }
    // Connected already (a real-time frame that needs a connection goes out only then).
    virtual bool Connected() const { return true; }
};

// What a transaction shows while it runs: the library window's Info label and gauges, the status
// window, the hidden form's memory number, passes of the message pump, its boxes, and what the
// program learns from a blank memory.
class TransferView {
public:
    virtual ~TransferView() = default;
    virtual void Info(const std::string& text) = 0;  // the library window's Info label
    virtual void CopyInfo() = 0;                     // the status window's label := the library's
    virtual void ComLabel(const std::string& text) = 0;
    virtual void ShowStatus() = 0;
    virtual void CloseStatus() = 0;
    virtual void Pump(int passes) = 0;  // bring the windows up to date, then pump
    virtual void Refresh() = 0;         // bring the windows up to date
    virtual void SetProgressMax(int max) = 0;
    virtual int ProgressMax() const = 0;
    virtual void SetProgress(int progress) = 0;
    virtual void AddProgress(int step) = 0;
    virtual void AddTotalProgress(int step) = 0;
    virtual std::string MemoryText() const = 0;   // the memory-number spin edit's text
    virtual void SetMemoryNumber(int memory) = 0;  // the spin edit's value (within its range)
    virtual void ShowMessage(const std::string& text) = 0;    // a plain box
    virtual void ShowProtected(const std::string& text) = 0;  // an information box with one Yes button
    // The blank memory's probe (ReprobeBlankBoard): the link is set up afresh before it, and the
    // program learns afterwards whether the board answered.
    virtual void Reconnect() {}
    virtual void BlankMemory(bool boardAnswered) { (void)boardAnswered; }
};

// The differences between the links, as data.
struct LinkRules {
    // Command transaction.
    const char* ComLabel;      // the status window's link label (nullptr: left alone)
    bool LabelAfterOpen;       // named after the open (USB) or before it (TCP)
    int OpenPumps;             // passes after naming the link
    int StepPumps;             // passes after each step's text
    bool StatusSteps;          // step texts copied to the status window, blocks counted on the total gauge
    const char* StartMismatch; // text before the decimal value of a wrong start answer
    bool AnyMemoryAnswer;      // every memory answer but the protected one goes on
    bool ProgramNumberCopied;  // "Received Program Number..." reaches the status window
    bool CurrentMemoryToSpin;  // command 19 puts the answered memory into the spin edit
    bool LengthInOneSend;      // the two length bytes as one write
    const char* DspSuffix;     // after "Sending DATA..." for the DSP program
    bool GaugeFromZero;        // the gauge restarts at 0 with each transaction
    bool ReceivedEnd;          // "Received END..." before "Communication OK..."
    int OkPumps;               // passes after "Communication OK..." before it is copied
    int CopiedPumps;           // passes after it is copied
    bool CloseAfterSuccess;
    // Receive transaction.
    bool OpenBeforeRead;       // the link is opened and the status window shown before the read command
    bool ReopenAfterCommand;   // the link is opened again after the read command
    bool ReadProgramText;      // "Read program..." after the read command
    int ReadPumps;             // passes after the texts of the read outside each step's start
    bool BeginMismatchValue;   // a wrong BEGIN byte is shown by its value (else a fixed text)
    bool ReceivedBegin;        // "Received BEGIN..." before the BEGIN echo
    bool BlankReprobes;        // the blank length ends the read with a new probe (ReprobeBlankBoard)
    // Real-time frame (kormund/RealTime.h).
    bool FrameOpensLink;       // opened before and closed after each frame; one that does not open sends nothing
    bool FrameNeedsConnection; // sent only on a link that is connected already
    bool FrameByteByByte;      // each byte of the frame its own write
    bool FrameClosesStatus;    // the status window is closed after the frame
};

extern const LinkRules UsbRules;
extern const LinkRules EthernetRules;
extern const LinkRules SerialRules;

// Passes of the message pump at the start of every receive step.
constexpr int ReceiveStepPumps = 100;
// After its end byte the board owes nothing: a byte that comes within this wait is no part of the
// memory read. A byte takes 0.17 ms at 57600 baud, and a USB bridge holds what it got for up to its
// latency timer (16 ms) before the host sees it.
constexpr int EndQuietMs = 40;

// The command transaction: start, command, memory number, length, the data
// (ImageBuffer[0 .. length-1]) in blocks of 64 and a rest, end. True on success.
bool CommandTransaction(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& rules,
                        uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus);

// The six steps of the receive transaction, in this order; each true to go on.
bool ReceiveBegin(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& rules);
bool ReceiveCommand(ByteLink& link, TransferView& view, TransferBuffers& buf);
bool ReceiveProgram(ByteLink& link, TransferView& view, TransferBuffers& buf);
bool ReceiveLength(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& rules);
bool ReceiveData(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& rules);
bool ReceiveEnd(ByteLink& link, TransferView& view, TransferBuffers& buf);

// The blank length where the rules probe again: the link is closed and set up afresh, the board is
// probed, and the view learns whether it answered. False: the read ends.
bool ReprobeBlankBoard(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& rules);

// A whole read of memory mem: the read command, the start byte, the six steps. True when
// ReceiveBuffer holds the memory.
bool ReceiveTransaction(ByteLink& link, TransferView& view, TransferBuffers& buf, const LinkRules& rules,
                        uint8_t mem);

// Texts of the transactions.
inline constexpr const char* ProtectedText =
    "MEMORY PROTECTED. If you want to override it, you must unprotect it from the keyboard of the "
    "Processor.";
// "¡¡" in the program's 8-bit code page.
#define KOR_EXCL "\xA1\xA1"
// The board answered the length with another byte.
inline constexpr const char* WrongLengthAnswerText = KOR_EXCL "ERROR!! DATA NO VALID (Long)";
// A command whose data would run past ImageBuffer (nothing is sent), in the same words.
inline constexpr const char* LengthBeyondImageText = WrongLengthAnswerText;
// A read whose length is beyond ReceiveLengthLimit (the blank length where no probe follows), in the
// same words.
inline constexpr const char* ReceivedLengthRefusedText = WrongLengthAnswerText;
// More bytes than a read's steps, its length and its end byte leave room for (with a step's byte,
// after a block or the rest, or after the end byte), in the same words.
inline constexpr const char* SurplusDataText = WrongLengthAnswerText;

}  // namespace kormund
