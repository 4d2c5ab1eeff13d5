#pragma once
// Firmware image and boot-loader flashing of the Xelb-24 board.
//
// Program memory is addressed by pc in 16-bit units: instruction word n lies at pc = 2n. The boot
// loader's own area (pc 0x100 up to 0x600) is never erased nor written.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavrel/D2XXUnit.h"
#include "tavrel/ProgressView.h"
#include "tavrel/UpdateLog.h"

namespace tavrel {

constexpr size_t FirmwareWords = 0xC001;    // entries of FirmwareImage
constexpr size_t BootPacketSize = 132;
constexpr uint32_t BootAreaStart = 0x100;   // pc
constexpr uint32_t BootAreaEnd = 0x600;     // pc, not included
constexpr uint32_t EraseEnd = 0x17FFF;      // pc; erase addresses stay below it
constexpr uint32_t WriteEndWord = 0xC000;   // word index; write packets start below it
constexpr uint8_t BootAck = 0x55;
constexpr uint32_t ErasePageStep = 0x40;    // pc; one erase clears the page at its address
constexpr uint32_t BlockZeroWords = 32;     // words 0 to 31 (pc 0 to 0x3F): the reset vector's block
constexpr uint32_t WordsPerPacket = 4;      // instruction words of one bcWrite

// Packet sizes of the boot-loader commands.
constexpr size_t ErasePacketSize = 4;   // bcErase, pc high, middle, low
constexpr size_t WritePacketSize = 22;  // bcWrite, pc (3), count 0x10, 16 data bytes, checksum
constexpr uint32_t VersionReplySize = 4;     // major, minor, hardware id, 0x55
constexpr uint32_t GreetingDrainBytes = 10;  // read before each greeting and thrown away

// Greetings of the boot loader before the run gives up.
constexpr int GreetingAttempts = 64;
// Pauses of the run (ms): before each acknowledgement is read, after each greeting, and before a
// resend (the main erase phase waits longer for a page the board is still clearing).
constexpr uint32_t AckPauseMs = 3;
constexpr uint32_t GreetingPauseMs = 100;
constexpr uint32_t ResendPauseMs = 2;
constexpr uint32_t ErasePauseMs = 50;
// After a greeting whose reply did not come whole within the read time-out, the line must stay quiet
// this long before the next greeting goes out.
constexpr uint32_t LateAnswerQuietMs = 1500;
// How long after its packet an answer may come before the run ends with its error: busy boards were
// seen answering up to 8.5 s late.
constexpr uint32_t LateAnswerLimitMs = 10000;
// Bytes the run takes for one packet (or drops while waiting for a quiet line) before it gives up on
// a board that keeps sending.
constexpr int LateBytesDropped = 64;

// The hardware ids that this program's firmware may be flashed onto.
constexpr int32_t HardwareXelb24Cabinet = 4;
constexpr int32_t HardwareXelb24Evaluation = 1;

enum TBootCommand : uint8_t {
    bcVersion = 0x01,
    bcWrite = 0x02,
    bcErase = 0x04,
    bcStart = 0x05,
};

// 0..15 for a hex digit (either case), -1 for any other character.
int HexDigitValue(char character);

// Display name of a hardware id, "ERROR : Not Detected" for an id the table does not hold.
std::string HardwareName(int32_t id);

// True when the pc lies in the boot loader's own area.
constexpr bool InBootArea(uint32_t pc) { return pc >= BootAreaStart && pc < BootAreaEnd; }
// True for an image word that a run writes to the board: block 0 and the application area.
constexpr bool WrittenWord(size_t word) { return word < WriteEndWord && !InBootArea(uint32_t(2 * word)); }

using FirmwareImageArray = std::array<uint32_t, FirmwareWords>;

// Reads an Intel HEX file into image (every entry 0xFFFFFFFF first). A file that cannot be read, or
// that is damaged (a non-hex character where a digit must be, a line shorter or longer than its
// byte count says, a checksum that does not match, a line without ':', no end record, no word that
// a run writes to the board, or none of those words other than FFFFFF, the erased value), is refused: false, the reason in error, and image holds no part of it
// (all 0xFFFFFFFF).
bool ReadHexFile(const std::string& fileName, FirmwareImageArray& image, std::string& error);
// The same on the file's text already read.
bool ParseHexText(std::string_view text, FirmwareImageArray& image, std::string& error);

// The log line and box text of a firmware file that is refused.
std::string RefusedFileText(const std::string& fileName, const std::string& error);

// Builds the 22-byte bcWrite packet at pc for the 4 instruction words given (fourth bytes sent as 0).
void BuildWritePacket(std::array<uint8_t, BootPacketSize>& packet, uint32_t pc, const uint32_t* words);

// The flashing run. The single instance is owned by the program (the main form) beside the link;
// it is large (the firmware image), so own it on the heap.
class FlashUnit {
public:
    FlashUnit(D2XXUnit& usb, UpdateLog& log, ProgressView& view) : usb_(usb), log_(log), view_(view) {}

    FirmwareImageArray FirmwareImage{};
    std::array<uint8_t, BootPacketSize> BootPacket{};
    int32_t BootLoaderMajor = 0;
    int32_t BootLoaderMinor = 0;
    int32_t HardwareId = 0;
    int32_t BootRetries = 0;

    // Resends of one packet before the run gives up on a board that stopped answering.
    int MaxResends = 10;
    // Read time-out of the greeting's drain read, so that an idle line costs little.
    uint32_t DrainTimeoutMs = 20;
    // How long the line must stay quiet after a greeting whose reply did not come in time.
    uint32_t QuietMs = LateAnswerQuietMs;
    // How long after its packet the run waits for the board's answer.
    uint32_t AnswerLimitMs = LateAnswerLimitMs;

    // Expects the device open and the board in its boot loader; closes the device at the end,
    // success or failure. Returns the failure flag: true = failed, false = the firmware is written
    // and started. The image that LoadHexFile took from the same file is flashed as it is; without
    // one, the file is read after the greeting.
    bool FlashFirmware(const std::string& fileName);

    // Fills FirmwareImage from the file; false (and the reason in error) when refused.
    bool LoadHexFile(const std::string& fileName, std::string& error);
    // Logs a refused file and shows it in an error box.
    void ReportRefusedFile(const std::string& fileName, const std::string& error);

private:
    // The phases of a run, in order; each logs its end and returns true when it did its work.
    bool Greet();                       // the boot loader's version reply
    bool CheckHardware();               // a board that this firmware is for
    bool LoadImage(const std::string& fileName);
    bool PointBlockZeroAtBootLoader();  // block 0 erased, the boot jump written
    bool EraseApplication();            // every page outside block 0 and the boot area
    bool WriteApplication();
    bool WriteBlockZero();              // erased again and written with the firmware's reset vector
    void Start();                       // bcStart, then the device is closed

    enum class StepResult { Done, UsbFailed, NoAnswer };
    StepResult SendAndWait(size_t length, uint32_t pauseMs);
    // What the board sent for one copy of a packet: its answers, then the reply to the version
    // request sent behind it.
    enum class Heard { Answered, Unanswered, Silent, Babbling, UsbFailed };
    Heard ReadAnswers(std::vector<uint8_t>& answers);
    bool AwaitQuiet();
    uint32_t ReadMs() const { return usb_.UsbReadTimeout ? usb_.UsbReadTimeout : 1000; }
    uint32_t WriteMs() const { return usb_.UsbWriteTimeout ? usb_.UsbWriteTimeout : 1000; }
    void PrepareErase(uint32_t pc);
    void PrepareWrite(uint32_t pc, uint32_t word);
    bool Fail();

    D2XXUnit& usb_;
    UpdateLog& log_;
    ProgressView& view_;
    std::optional<std::string> loadedFile_;  // the file FirmwareImage holds, once checked
    std::array<uint8_t, VersionReplySize> versionReply_{};  // as the greeting was answered
};

}  // namespace tavrel
