#include "tavrel/Flashing.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "shell/FileText.h"
#include "ui/Dialogs.h"
#include "ui/Text.h"
#include "ui/Wait.h"

namespace tavrel {

namespace {

struct HardwareEntry {
    int32_t id;
    const char* name;
};

// Id 4 is the board this program serves; the others are the maker's other boards and units.
constexpr HardwareEntry HardwareTable[] = {
    {HardwareXelb24Evaluation, "Xelb-24 Evaluation Board"},
    {2, "Two-Way Controller DSP"},
    {3, "Three-Way Controller DSP"},
    {HardwareXelb24Cabinet, "Xelb-24 Cabinet DSP"},
    {24, "Rack Processor 2x4"},
    {26, "Rack Processor 2x6"},
    {44, "Rack Processor 4x4"},
    {48, "Rack Processor 4x8"},
    {124, "Amplifier Module 2x4"},
    {126, "Amplifier Module 2x6"},
    {148, "Amplifier Module 4x8"},
    {224, "Installation Processor 2x4"},
    {226, "Installation Processor 2x6"},
    {244, "Installation Processor 4x4"},
    {248, "Installation Processor 4x8"},
};

constexpr uintmax_t MaxHexFileSize = 16u << 20;

std::string Dec(long long v) { return std::to_string(v); }

// Value of two hex digits at pos, or -1.
int HexByte(const std::string& s, size_t pos) {
    int hi = HexDigitValue(s[pos]);
    int lo = HexDigitValue(s[pos + 1]);
    return (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
}

std::string LineText(size_t lineNo) { return "line " + std::to_string(lineNo); }

struct Stored {
    bool any = false;      // a word landed in the image
    bool written = false;  // one that a run writes to the board
    bool unerased = false; // one of those that is not FFFFFF, the erased value
};

// The whole words of a data record at its byte address; words beyond the image are dropped.
Stored StoreDataRecord(const std::string& line, int count, uint64_t byteAddress, FirmwareImageArray& image) {
    const uint64_t first = byteAddress / 4;
    Stored stored;
    for (int k = 0; k < count / 4; ++k) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) word |= uint32_t(HexByte(line, 9 + 2 * size_t(4 * k + b))) << (8 * b);
        const uint64_t at = first + uint64_t(k);
        if (at < FirmwareWords) {
            image[size_t(at)] = word;
            stored.any = true;
            if (WrittenWord(size_t(at))) {
                stored.written = true;
                stored.unerased = stored.unerased || (word & 0xFFFFFF) != 0xFFFFFF;  // the fourth byte is not sent
            }
        }
    }
    return stored;
}

void Blank(FirmwareImageArray& image) { std::memset(image.data(), 0xFF, sizeof image); }  // 0xFFFFFFFF each

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string HardwareName(int32_t id) {
    for (const auto& e : HardwareTable)
        if (e.id == id) return e.name;
    return "ERROR : Not Detected";
}

bool ReadHexFile(const std::string& fileName, FirmwareImageArray& image, std::string& error) {
    Blank(image);
    // A full image is about half a megabyte of text; anything far larger is not a firmware file,
    // and is refused before it is read.
    std::error_code ec;
    const bool large = std::filesystem::file_size(fileName, ec) > MaxHexFileSize && !ec;
    const auto text = large ? std::nullopt : shell::ReadFileBytes(fileName, MaxHexFileSize + 1);
    if (!large && !text) {
        error = "can't read the file";
        return false;
    }
    if (large || text->size() > MaxHexFileSize) {
        error = "the file is too large for a firmware image";
        return false;
    }
    return ParseHexText(*text, image, error);
}

bool ParseHexText(std::string_view text, FirmwareImageArray& image, std::string& error) {
    Blank(image);
    bool stored = false;
    bool written = false;
    bool unerased = false;
    auto refuse = [&](const std::string& why) {
        if (stored) Blank(image);
        error = why;
        return false;
    };

    uint32_t extended = 0;
    bool endSeen = false;
    bool dataSeen = false;
    size_t lineNo = 0;
    for (std::string& line : shell::SplitLines(text)) {
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty()) continue;
        if (line[0] != ':') return refuse(LineText(lineNo) + " does not start with ':'");
        for (size_t i = 1; i < line.size(); ++i)
            if (HexDigitValue(line[i]) < 0)
                return refuse(LineText(lineNo) + ": '" + std::string(1, line[i]) + "' is not a hex digit");
        if (line.size() < 11) return refuse(LineText(lineNo) + " is shorter than a record");
        const int count = HexByte(line, 1);
        const size_t want = 11 + 2 * size_t(count);
        if (line.size() < want) return refuse(LineText(lineNo) + " is shorter than its byte count says");
        if (line.size() > want) return refuse(LineText(lineNo) + " is longer than its byte count says");
        unsigned sum = 0;
        for (size_t pos = 1; pos < want; pos += 2) sum += unsigned(HexByte(line, pos));
        if ((sum & 0xFF) != 0) return refuse(LineText(lineNo) + ": checksum does not match");

        const uint32_t address = uint32_t(HexByte(line, 3)) * 256 + uint32_t(HexByte(line, 5));
        const int type = HexByte(line, 7);
        if (type == 0x04) {
            if (count != 2) return refuse(LineText(lineNo) + ": extended address record of wrong size");
            extended = uint32_t(HexByte(line, 9)) * 256 + uint32_t(HexByte(line, 11));
        } else if (type == 0x00) {
            dataSeen = true;
            const Stored s = StoreDataRecord(line, count, uint64_t(extended) * 65536 + address, image);
            stored = stored || s.any;
            written = written || s.written;
            unerased = unerased || s.unerased;
        } else if (type == 0x01) {
            endSeen = true;
        } else if (type == 0x02) {
            // Segment addresses would move the data elsewhere than this reader puts it.
            return refuse(LineText(lineNo) + ": segment address records are not supported");
        }
        // Start-address records carry nothing for the image.
    }
    if (!endSeen) return refuse("no end record: the file is cut short");
    if (!dataSeen) return refuse("no data records");
    // Every page would be erased and written blank.
    if (!written) return refuse("no data in the program memory that is written (words 0 to 127 and 768 to 49151)");
    // Every page would be erased and written blank just the same.
    if (!unerased) return refuse("every word of the program memory that is written is FFFFFF, the erased value");
    return true;
}

void BuildWritePacket(std::array<uint8_t, BootPacketSize>& packet, uint32_t pc, const uint32_t* words) {
    packet[0] = bcWrite;
    packet[1] = uint8_t(pc >> 16);
    packet[2] = uint8_t(pc >> 8);
    packet[3] = uint8_t(pc);
    packet[4] = 0x10;
    unsigned sum = 0;
    for (int k = 0; k < 4; ++k) {
        const uint32_t w = words[k];
        const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), 0};
        for (int i = 0; i < 4; ++i) {
            packet[size_t(5 + 4 * k + i)] = b[i];
            sum += b[i];
        }
    }
    packet[21] = uint8_t(sum);
}

std::string RefusedFileText(const std::string& fileName, const std::string& error) {
    return "ERROR : Firmware file " + ui::FileName(fileName) + " refused: " + error;
}

bool FlashUnit::LoadHexFile(const std::string& fileName, std::string& error) {
    loadedFile_.reset();
    if (!ReadHexFile(fileName, FirmwareImage, error)) return false;
    loadedFile_ = fileName;
    return true;
}

void FlashUnit::ReportRefusedFile(const std::string& fileName, const std::string& error) {
    const std::string text = RefusedFileText(fileName, error);
    log_.WriteLog(text);
    ui::MessageDlg(text, ui::MsgType::Error, ui::Buttons::OK);
}

void FlashUnit::PrepareErase(uint32_t pc) {
    BootPacket[0] = bcErase;
    BootPacket[1] = uint8_t(pc >> 16);
    BootPacket[2] = uint8_t(pc >> 8);
    BootPacket[3] = uint8_t(pc);
}

void FlashUnit::PrepareWrite(uint32_t pc, uint32_t word) {
    BuildWritePacket(BootPacket, pc, &FirmwareImage[word]);
}

FlashUnit::StepResult FlashUnit::SendAndWait(size_t length, uint32_t pauseMs) {
    // Each copy of the packet goes out with a version request behind it. The board answers in the
    // order it was asked, so what comes before that request's reply is this copy's answer (and any
    // second answer to it), and nothing owed for it comes later: a copy counts as done only on its
    // own answer, and the next packet goes out only once the board has answered everything sent.
    // The first failed device call ends the step: a pulled cable gives one box, not one per resend.
    const uint32_t pc = uint32_t(BootPacket[1]) << 16 | uint32_t(BootPacket[2]) << 8 | BootPacket[3];
    for (int resends = 0;; ++resends) {
        if (usb_.UsbStatus != 0) return StepResult::UsbFailed;
        std::copy_n(BootPacket.begin(), length, usb_.UsbOutBuffer.begin());
        usb_.UsbOutBuffer[length] = bcVersion;
        usb_.Ask(uint32_t(length + 1));
        if (usb_.UsbStatus != 0) return StepResult::UsbFailed;
        view_.Pause(AckPauseMs);
        std::vector<uint8_t> answers;
        switch (ReadAnswers(answers)) {
        case Heard::UsbFailed:
            return StepResult::UsbFailed;
        case Heard::Silent:
            log_.WriteLog("ERROR : No answer from the board within " + Dec(AnswerLimitMs) + " ms");
            return StepResult::NoAnswer;
        case Heard::Babbling:
            log_.WriteLog("ERROR : The board does not fall silent");
            return StepResult::NoAnswer;
        case Heard::Answered:
        case Heard::Unanswered:
            break;
        }
        if (answers.size() > 1) log_.WriteLog("Second answer dropped : " + Dec(pc));
        // Done only when the board said so and nothing else for this copy.
        const bool done = !answers.empty() && std::all_of(answers.begin(), answers.end(),
                                                          [](uint8_t b) { return b == BootAck; });
        if (done) return StepResult::Done;
        if (resends >= MaxResends) {
            log_.WriteLog("ERROR : Not done by the board after " + Dec(MaxResends) + " resends");
            return StepResult::NoAnswer;
        }
        view_.Pause(pauseMs);
        ++BootRetries;
    }
}

FlashUnit::Heard FlashUnit::ReadAnswers(std::vector<uint8_t>& answers) {
    const auto& reply = versionReply_;
    auto endsWithReply = [&](const std::vector<uint8_t>& v) {
        return v.size() >= reply.size() && std::equal(reply.begin(), reply.end(), v.end() - long(reply.size()));
    };
    // The bytes that could still complete a reply begun at the end of what came.
    auto missing = [&](const std::vector<uint8_t>& v) {
        for (size_t k = std::min(v.size(), reply.size() - 1); k > 0; --k)
            if (std::equal(reply.begin(), reply.begin() + long(k), v.end() - long(k))) return uint32_t(reply.size() - k);
        return uint32_t(reply.size());
    };
    std::vector<uint8_t> heard;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AnswerLimitMs);
    for (;;) {
        // Whole replies in front of the answer are late replies to greetings: dropped.
        while (heard.size() > reply.size() && std::equal(reply.begin(), reply.end(), heard.begin()))
            heard.erase(heard.begin(), heard.begin() + long(reply.size()));
        if (heard.size() > reply.size() && endsWithReply(heard)) {
            answers.assign(heard.begin(), heard.end() - long(reply.size()));
            return Heard::Answered;
        }
        if (heard.size() > size_t(LateBytesDropped)) return Heard::Babbling;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return heard.size() == reply.size() && endsWithReply(heard) ? Heard::Unanswered : Heard::Silent;
        // A reply alone may be a late one to a greeting, with this copy's answer still to come: it is
        // taken as the packet's own only when nothing follows it before the limit.
        const bool alone = heard.empty() || heard.size() == reply.size();
        const bool shortened = uint32_t(left.count()) < ReadMs();  // the last read ends at the limit
        if (shortened) usb_.UsbSetTimeouts(uint32_t(left.count()), WriteMs());
        const uint32_t got = usb_.UsbRead(alone ? 1 + uint32_t(reply.size()) : missing(heard));
        const bool readFailed = usb_.UsbStatus != 0;
        if (shortened) usb_.UsbSetTimeouts(ReadMs(), WriteMs());
        if (readFailed || usb_.UsbStatus != 0) return Heard::UsbFailed;
        heard.insert(heard.end(), usb_.UsbInBuffer.begin(), usb_.UsbInBuffer.begin() + got);
    }
}

bool FlashUnit::AwaitQuiet() {
    // One byte a read: each read ends at a byte or after QuietMs of nothing.
    usb_.UsbSetTimeouts(QuietMs, WriteMs());
    bool quiet = false;
    for (int dropped = 0; !quiet && dropped <= LateBytesDropped && usb_.UsbStatus == 0; ++dropped)
        quiet = usb_.UsbRead(1) == 0;
    usb_.UsbSetTimeouts(ReadMs(), WriteMs());
    if (usb_.UsbStatus != 0) return false;
    if (!quiet) log_.WriteLog("ERROR : The board does not fall silent");
    return quiet;
}

bool FlashUnit::Fail() {
    usb_.UsbClose();
    return true;
}

bool FlashUnit::FlashFirmware(const std::string& fileName) {
    log_.WriteLog("Start update");
    view_.SetGaugeMax(GreetingAttempts);
    view_.SetGaugeProgress(0);
    const bool written = Greet() && CheckHardware() && LoadImage(fileName) && PointBlockZeroAtBootLoader() &&
                         EraseApplication() && WriteApplication() && WriteBlockZero();
    loadedFile_.reset();  // the next run checks its file again
    if (!written) return Fail();
    Start();
    return false;
}

bool FlashUnit::Greet() {
    bool greeted = false;
    for (int attempt = 1; attempt <= GreetingAttempts && !greeted; ++attempt) {
        // Drain what the board may have sent before, without waiting the full time-out.
        usb_.UsbSetTimeouts(DrainTimeoutMs, WriteMs());
        usb_.UsbRead(GreetingDrainBytes);
        usb_.UsbSetTimeouts(ReadMs(), WriteMs());
        view_.Pause(AckPauseMs);
        usb_.UsbOutBuffer[0] = bcVersion;
        usb_.UsbWrite(1);
        const bool writeFailed = usb_.UsbStatus != 0;
        std::fill_n(usb_.UsbInBuffer.begin(), 11, uint8_t(0));
        usb_.UsbInBuffer[3] = 0xFF;
        const bool whole = usb_.UsbRead(VersionReplySize) == VersionReplySize;
        BootLoaderMajor = usb_.UsbInBuffer[0];
        BootLoaderMinor = usb_.UsbInBuffer[1];
        view_.SetInfoText("Connecting..." + Dec(attempt));
        view_.SetGaugeProgress(attempt);
        ui::ProcessMessages();
        view_.Pause(GreetingPauseMs);
        greeted = usb_.UsbInBuffer[3] == BootAck;
        if (!greeted && (writeFailed || usb_.UsbStatus != 0)) {
            // A link that fails now fails on every attempt: nothing is erased yet, stop here.
            log_.WriteLog("ERROR : USB failure while connecting to the boot loader");
            return false;
        }
        // A reply that did not come whole in time may still come, and is no reply to the next attempt.
        if (!whole && attempt < GreetingAttempts && !AwaitQuiet()) {
            if (usb_.UsbStatus != 0) log_.WriteLog("ERROR : USB failure while connecting to the boot loader");
            return false;
        }
    }
    if (!greeted) {
        log_.WriteLog("ERROR: Reached the maximum number of attempts");
        return false;
    }
    std::copy_n(usb_.UsbInBuffer.begin(), VersionReplySize, versionReply_.begin());
    log_.WriteLog("BootLoader version detected : v" + Dec(BootLoaderMajor) + "." + Dec(BootLoaderMinor));
    return true;
}

bool FlashUnit::CheckHardware() {
    HardwareId = usb_.UsbInBuffer[2];
    log_.WriteLog("Hardware detected : " + HardwareName(HardwareId));
    log_.WriteLog("Device version detected : v" + Dec(usb_.DeviceVersion[0]) + "." + Dec(usb_.DeviceVersion[1]));
    if (HardwareId != HardwareXelb24Cabinet && HardwareId != HardwareXelb24Evaluation) {
        log_.WriteLog("ERROR: Device is not a Xelb-24 Cabinet DSP");
        return false;
    }
    return true;
}

bool FlashUnit::LoadImage(const std::string& fileName) {
    // A damaged file would brick the board: it is refused while nothing is erased yet. The update
    // road has read it before the board was asked into its boot loader.
    std::string error;
    if (loadedFile_ != fileName && !LoadHexFile(fileName, error)) {
        ReportRefusedFile(fileName, error);
        return false;
    }
    log_.WriteLog("Firmware loaded");
    return true;
}

bool FlashUnit::PointBlockZeroAtBootLoader() {
    BootRetries = 0;
    PrepareErase(0);
    if (SendAndWait(ErasePacketSize, ResendPauseMs) != StepResult::Done) {
        log_.WriteLog("ERROR : Erasing memory 0");
        return false;
    }
    log_.WriteLog("Erased first memory block : " + Dec(BootRetries));

    // Boot jump: from here until block 0 is rewritten an interrupted board starts in its boot loader.
    static constexpr uint8_t BootJump[WritePacketSize] = {bcWrite, 0,    0,    0,    0x10, 0x00, 0x01, 0x04,
                                                          0x00,    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                                          0xFF,    0xFF, 0xFF, 0xFF, 0xFF, 0xFD};
    std::copy(std::begin(BootJump), std::end(BootJump), BootPacket.begin());
    if (SendAndWait(WritePacketSize, ResendPauseMs) != StepResult::Done) {
        log_.WriteLog("ERROR : Writing memory 0");
        return false;
    }
    log_.WriteLog("Unconditional jump recorded : " + Dec(BootRetries));
    return true;
}

bool FlashUnit::EraseApplication() {
    view_.SetGaugeMax(int(EraseEnd));
    for (uint32_t pc = ErasePageStep; pc < EraseEnd; pc += ErasePageStep) {
        view_.SetGaugeProgress(int(pc));
        view_.SetInfoText("Erasing " + Dec(pc) + " BL" + Dec(BootLoaderMajor) + Dec(BootLoaderMinor) + " MPBL" +
                          Dec(HardwareId) + " MPFW" + Dec(HardwareId));
        if (InBootArea(pc)) continue;
        PrepareErase(pc);
        if (SendAndWait(ErasePacketSize, ErasePauseMs) != StepResult::Done) {
            log_.WriteLog("ERROR : Erasing memory " + Dec(pc));
            return false;
        }
    }
    log_.WriteLog("All memory erased : " + Dec(BootRetries));
    return true;
}

bool FlashUnit::WriteApplication() {
    BootPacket.fill(0);
    view_.SetGaugeMax(int(WriteEndWord));
    view_.SetInfoText("Writing Firmware ");
    ui::ProcessMessages();
    for (uint32_t w = BlockZeroWords; w < WriteEndWord; w += WordsPerPacket) {
        view_.SetGaugeProgress(int(w));
        view_.SetInfoText("Writing Firmware " + Dec(w));
        view_.RepaintInfo();
        const uint32_t pc = 2 * w;
        if (InBootArea(pc)) continue;
        PrepareWrite(pc, w);
        if (SendAndWait(WritePacketSize, ResendPauseMs) != StepResult::Done) {
            log_.WriteLog("ERROR : Writing memory " + Dec(pc));
            return false;
        }
    }
    log_.WriteLog("Firmaware Saved : " + Dec(BootRetries));
    return true;
}

bool FlashUnit::WriteBlockZero() {
    PrepareErase(0);
    if (SendAndWait(ErasePacketSize, ResendPauseMs) != StepResult::Done) {
        log_.WriteLog("ERROR : Erasing memory 0");
        return false;
    }
    log_.WriteLog("First block erased : " + Dec(BootRetries));

    // Block 0 last: the firmware's own reset vector.
    BootPacket.fill(0);
    ui::ProcessMessages();
    for (uint32_t w = 0; w < BlockZeroWords; w += WordsPerPacket) {
        view_.SetGaugeProgress(int(w));
        view_.SetInfoText("Writing Firmware " + Dec(w));
        ui::ProcessMessages();
        PrepareWrite(2 * w, w);
        if (SendAndWait(WritePacketSize, ResendPauseMs) != StepResult::Done) {
            log_.WriteLog("ERROR : Writing memory " + Dec(2 * w));
            return false;
        }
    }
    log_.WriteLog("Initial Jump writed : " + Dec(BootRetries));
    return true;
}

void FlashUnit::Start() {
    usb_.UsbOutBuffer[0] = bcStart;
    usb_.UsbWrite(1);
    log_.WriteLog("Start command : " + Dec(BootRetries));
    log_.WriteLog("Firmware : OK");
    usb_.UsbClose();
}

}  // namespace tavrel
