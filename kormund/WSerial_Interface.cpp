/*
 * Runs device commands and memory reads over the USB and serial links, keeps the status window and
 * device buttons in step with the link state, and builds and uploads the DSP program. Command and
 * read entry points choose a link and its rules and pass them, with a ProgramView over the
 * program, to CommandTransaction or ReceiveTransaction; a command's data are whatever ImageBuffer
 * holds when it is called. On the serial link, Comm1ReceiveData collects bytes and raises
 * SerialDataReady, and WaitSerialReply pumps the windows until that flag is set or Wait_Timer sets
 * WaitTimedOut. The DSP program goes from listing text to checked lines, then to DspProgramImage
 * and ImageBuffer, and is uploaded to memory DspProgramMemory before a DSP reset.
 */
#include "kormund/WSerial_Interface.h"

#include <algorithm>
#include <cstring>

#include "kormund/LinkAdapters.h"
#include "kormund/Program.h"
#include "shell/FileText.h"
#include "shell/Shell.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"

namespace kormund {

namespace {

// Upper bound of an info history; when it is reached, Remember drops the oldest half in one erase,
// so trimming happens once every 2000 texts rather than on every push.
constexpr size_t HistoryCap = 4000;

// Appends to a capped history: at 4000 entries the oldest 2000 are erased first, so the history
// then holds 2001.
void Remember(std::vector<std::string>& history, const std::string& text) {
    if (history.size() >= HistoryCap) history.erase(history.begin(), history.begin() + HistoryCap / 2);
    history.push_back(text);
}

}  // namespace

// Wait_Timer bounds each serial reply wait to SerialReplyWaitMs (2000 ms); TimerConexion gets 3000
// ms.
WSerialUnit::WSerialUnit() {
    Wait_Timer.setInterval(SerialReplyWaitMs);
    TimerConexion.setInterval(3000);
}

// Every text shown is also remembered, so InfoHistory lists them oldest first.
void WSerialUnit::SetInfo(const std::string& text) {
    Info = text;
    Remember(InfoHistory, text);
}

void LoadAllMemUnit::SetInfo(const std::string& text) {
    Info = text;
    Remember(InfoHistory, text);
}

// ---- Status window, device buttons, going offline ----

void StatusFormCreate(Program& p) {
    p.Connect.USBButton.Visible = true;
    p.Connect.EtherButton.Visible = true;
}

void ShowStatusWindow(Program& p) {
    p.Serial.Visible = true;
    p.Refresh();
}

void CloseStatusWindow(Program& p) {
    p.Serial.Visible = false;
    p.Refresh();
}

namespace {
// One switch covers all nine device buttons plus the program-number spin, so disabling and
// enabling always act on the same set.
void SetDeviceButtons(Program& p, bool enabled) {
    auto& m = p.Main;
    for (ControlState* c : {&m.ReadButton, &m.WriteButton, &m.ChangeButton, &m.UpdateDSP, &m.ResetDSP,
                            &m.UnblockB, &m.BlockB, &m.PasswordB, &m.OnlyChangeProgB})
        c->Enabled = enabled;
    m.NProgramSpin.Enabled = enabled;
}
}  // namespace

void DisableDeviceButtons(Program& p) { SetDeviceButtons(p, false); }

void EnableDeviceButtons(Program& p) {
    auto& c = p.Connect;
    // Buttons are re-enabled only while a serial, USB or Ethernet link is up; when offline this
    // leaves them as they were.
    if (c.SerialLinked || c.UsbLinked || c.EthernetLinked) SetDeviceButtons(p, true);
}

// Drops every link at once: LinkMode goes offline and all three link flags are cleared, then both
// the serial port and the client socket are closed, whichever was in use.
void GoOffline(Program& p) {
    CloseStatusWindow(p);
    auto& c = p.Connect;
    c.LinkMode = LinkOffline;
    c.UsbLinked = c.EthernetLinked = c.SerialLinked = 0;
    p.Serial.Comm1.Disconnect();
    CloseClientSocket(p);
    p.Main.InfoLabel = "Status: Offline";
    p.Refresh();
}

void TimerConexionTimer(Program& p) {
    // Records that the period passed and stops the timer, so the tag is set once per start.
    p.Serial.TimerConexionTag = 1;
    p.Serial.TimerConexion.stop();
}

// Only raises the flag; WaitForReply polls it in its loop and stops the timer itself.
void Wait_TimerTimer(Program& p) { p.Serial.WaitTimedOut = 1; }

void OkButtonClick(Program& p) {
    auto& buf = p.Serial.ImageBuffer;
    // The first two bytes hold the image's length big-endian, not counting themselves; for
    // example, bytes 0x01, 0x2C give 1*256 + 44 + 2 = 302 bytes to send.
    const uint32_t length = uint32_t(buf[0]) * 256 + buf[1] + 2;
    if (length > ImageBufferSize) {  // the image's own length must fit the buffer
        p.Library.SetInfo(LengthBeyondImageText);
        p.Refresh();
        return;
    }
    // The memory number is the program spin's value truncated to a byte.
    const uint8_t mem = uint8_t(p.Main.NProgramSpin.Value);
    // USB is used when linked; on the serial path the device buttons are re-enabled only when the
    // command returned 0.
    if (p.Connect.UsbLinked) {
        p.Library.SetInfo("Write to memorie " + p.Main.NProgramSpin.Text());
        SendCommandUsb(p, CmdWriteMemory, mem, uint16_t(length), true);
    } else if (SendCommandSerial(p, CmdWriteMemory, mem, uint16_t(length), true) == 0) {
        EnableDeviceButtons(p);
    }
}

// ---- The program's view and links ----

ProgramView ViewOf(Program& p) { return ProgramView(p.Library, p.Serial, p.Main, p); }

SerialLink SerialLinkOf(Program& p) { return SerialLink(p.Serial, p); }

// A ProgramView for USB reads that also keeps the program, so it can reconnect the USB link and
// act on the board's answer.
UsbReadView::UsbReadView(Program& p) : ProgramView(p.Library, p.Serial, p.Main, p), p_(p) {}

void UsbReadView::Reconnect() { UsbConnect(p_); }

// When the board answered, the status reads USB; otherwise the user is told it is not the expected
// processor and the program goes offline. Either way MemoryNotBlank is cleared, undoing the 1 set
// by ReadMemoryUsb.
void UsbReadView::BlankMemory(bool boardAnswered) {
    if (boardAnswered) {
        p_.Library.ConnectedL = "Status : USB";
    } else {
        p_.Refresh();
        ui::ShowMessage(NotXelbText);
        p_.Main.InfoLabel = "Status : Offline";
        OffLineBClick(p_, TagOffline);
    }
    p_.Connect.MemoryNotBlank = 0;
}

void ReadMemoryOver(Program& p, ByteLink& link, TransferView& view, const LinkRules& rules, int32_t mem) {
    // ApplyMemoryHeader runs only after the receive transaction reports success.
    if (ReceiveTransaction(link, view, p.Serial, rules, uint8_t(mem))) ApplyMemoryHeader(p);
}

uint8_t CommandOver(Program& p, ByteLink&& link, const LinkRules& rules, uint8_t cmd, uint8_t mem, uint16_t length,
                    bool showStatus) {
    ProgramView view = ViewOf(p);
    // Maps the transaction's bool to this unit's convention: true gives 0 (success) and false
    // gives 1.
    return CommandTransaction(link, view, p.Serial, rules, cmd, mem, length, showStatus) ? 0 : 1;
}

// The link is taken by rvalue so a temporary such as SerialLinkOf(p) can be passed; it lives until
// this call returns.
void ReadOver(Program& p, ByteLink&& link, const LinkRules& rules, int32_t mem) {
    ProgramView view = ViewOf(p);
    ReadMemoryOver(p, link, view, rules, mem);
}

// ---- USB ----

uint8_t SendCommandUsb(Program& p, uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus) {
    return CommandOver(p, UsbLink(p.Usb), UsbRules, cmd, mem, length, showStatus);
}

void ReadMemoryUsb(Program& p, int32_t mem) {
    // Set before the read; UsbReadView::BlankMemory is what clears it.
    p.Connect.MemoryNotBlank = 1;
    UsbReadView view(p);
    UsbLink link(p.Usb);
    ReadMemoryOver(p, link, view, UsbRules, mem);
}

void SendKeyboardLock(Program& p, bool lock) {
    p.Refresh();
    const char* q = lock ? "Do you want to LOCK the Keyboard?" : "Do you want to UNLOCK the Keyboard?";
    if (ui::MessageDlg(q, ui::MsgType::Warning, ui::Buttons::OKCancel) != ui::Answer::OK) return;
    // The command's single data byte is ImageBuffer[0]: 0xFF to lock, 0x00 to unlock. A cancelled
    // question sends nothing.
    p.Serial.ImageBuffer[0] = lock ? 0xFF : 0x00;
    if (p.Connect.UsbLinked)
        SendCommandUsb(p, CmdKeyboardLock, 0, 1, true);
    else
        SendCommandSerial(p, CmdKeyboardLock, 0, 1, true);
}

// ---- Serial port ----

void Comm1ReceiveData(Program& p, const uint8_t* data, int count) {
    auto& s = p.Serial;
    // Empty or negative deliveries change nothing, so they neither drop pending bytes nor raise
    // SerialDataReady.
    if (count <= 0) return;
    // Bytes that come before the waiting transaction took the last ones are kept with them.
    if (!s.SerialDataReady) s.SerialRxData.clear();
    // Appends to what is pending; for example, a reply that arrives as 3 and then 2 bytes before
    // it is taken leaves 5 bytes and SerialRxCount 5.
    s.SerialRxData.insert(s.SerialRxData.end(), data, data + count);
    // LastReply is the first byte since the buffer last restarted, not the newest one.
    s.LastReply = s.SerialRxData[0];
    s.SerialDataReady = 1;
    s.SerialRxCount = int32_t(s.SerialRxData.size());
}

void Comm1ReceiveData_BIG(Program& p, const uint8_t* data, int count) { Comm1ReceiveData(p, data, count); }

// ready is taken by reference because the receive handler sets it while the windows are pumped,
// and the loop re-reads it on each 2 ms pass. WaitTimedOut is cleared and the timer started before
// the first check, so each wait gets its full interval.
bool WaitForReply(WSerialUnit& s, const uint8_t& ready, WindowPump& windows) {
    s.WaitTimedOut = 0;
    s.Wait_Timer.start();
    while (!ready && !s.WaitTimedOut) {
        windows.Refresh();
        ui::Delay(2);
    }
    s.Wait_Timer.stop();
    // The result rests on ready alone, so a reply that lands on the same pass as the time-out
    // still counts as success.
    return ready != 0;
}

uint8_t WaitSerialReply(WSerialUnit& s, WindowPump& windows, bool showError) {
    // SerialDataReady was cleared when the byte that provokes the reply went out (SerialLink::Send),
    // so a reply that came while the windows were pumped is not lost.
    if (WaitForReply(s, s.SerialDataReady, windows)) {
        s.SerialDataReady = 0;  // taken: the next wait waits for new bytes
        return 0;
    }
    // The time-out handler runs only when asked for and installed; the result is 1 either way.
    if (showError && s.ReplyTimedOut) s.ReplyTimedOut();
    return 1;
}

void SerialReplyTimedOut(Program& p) {
    ui::Beep(ui::BeepKind::Default);
    p.Refresh();
    ui::MessageDlg(SerialTimeoutText, ui::MsgType::Error, ui::Buttons::OK);
    // The port is read before going offline so that the COM button of the port in use can be shown
    // selected again afterwards.
    const int port = p.Serial.Comm1.Port;
    OffLineBClick(p, TagOffline);
    p.Connect.OffLineB.StateOn = true;
    if (port == 1) p.Connect.Com1B.StateOn = true;
    if (port == 2) p.Connect.Com2B.StateOn = true;
    CloseStatusWindow(p);
}

uint8_t ResetDspSerial(Program& p) { return SendCommandSerial(p, CmdResetDsp, 0, 0, true); }

uint8_t SendCommandSerial(Program& p, uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus) {
    return CommandOver(p, SerialLinkOf(p), SerialRules, cmd, mem, length, showStatus);
}

void ReadMemorySerial(Program& p, int32_t mem) { ReadOver(p, SerialLinkOf(p), SerialRules, mem); }

// ---- DSP program ----

uint8_t HexDigitValue(char ch) {
    // Any other character gives 0 rather than an error; PrepareDspProgram converts only listings
    // that passed CheckDspProgramListing.
    if (ch >= '0' && ch <= '9') return uint8_t(ch - '0');
    if (ch >= 'A' && ch <= 'F') return uint8_t(ch - 'A' + 10);
    if (ch >= 'a' && ch <= 'f') return uint8_t(ch - 'a' + 10);
    return 0;
}

std::string DspProgramListingPath() { return shell::ProgramFolder() + "xelb22dsp.lst"; }

std::string ReadDspProgramListing(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    // A whole listing is under 50 kB; what lies past this bound cannot make a valid one.
    constexpr size_t MaxListingBytes = 1 << 20;
    // Asks for one byte beyond the bound so that an oversized file can be told apart from one of
    // exactly MaxListingBytes.
    const shell::RegularFile file = shell::ReadRegularFile(path, MaxListingBytes + 1);
    switch (file.Status) {
        case shell::RegularFile::NotRegular: return path + " is not a regular file.";
        case shell::RegularFile::CannotOpen:
            // The error code is turned into text through strerror; 0 gives a generic text.
            return path + " cannot be read (" + (file.Error ? std::strerror(file.Error) : "unknown error") + ").";
        case shell::RegularFile::Read: break;
    }
    if (file.Bytes.size() > MaxListingBytes) return path + " is far larger than a listing.";
    // Blank lines are kept only when a line follows them: those at the end (as an editor may leave
    // them) are no part of the listing. One line past the listing's is enough to refuse it.
    auto blank = [](std::string_view l) { return l.find_first_not_of(" \t") == std::string_view::npos; };
    // Reading stops at 1537 lines, since one extra line is enough for CheckDspProgramListing to
    // report too many.
    const size_t enough = size_t(DspProgramLines) + 1;
    size_t blanks = 0;
    shell::LineCursor cursor(file.Bytes);
    for (std::string_view line; lines.size() < enough && cursor.Next(line);) {
        if (blank(line)) {
            ++blanks;
            continue;
        }
        // Pending blank lines are added as empty strings only now that a non-blank line follows,
        // capped at enough; for example, 1535 lines kept with 3 pending blanks gives size 1537,
        // and the current line is dropped.
        lines.resize(std::min(lines.size() + blanks, enough));
        blanks = 0;
        if (lines.size() < enough) lines.emplace_back(line);
    }
    // Blank lines still pending at the end of the file are discarded.
    return "";
}

std::string CheckDspProgramListing(const std::vector<std::string>& lines, const std::string& name) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    auto whole = [&](const std::string& l) {
        // Exactly 30 characters: five 6-character groups of "0xHH, ", with the comma and space
        // required after the last group too.
        if (l.size() != size_t(DspProgramLineLength)) return false;
        for (size_t o = 0; o < l.size(); o += 6)
            if (l[o] != '0' || l[o + 1] != 'x' || !hex(l[o + 2]) || !hex(l[o + 3]) || l[o + 4] != ',' ||
                l[o + 5] != ' ')
                return false;
        return true;
    };
    // The format is checked over the first 1536 lines before the count, so a malformed line is
    // reported ahead of a wrong length.
    for (size_t i = 0; i < std::min(lines.size(), size_t(DspProgramLines)); ++i)
        if (!whole(lines[i]))
            return "line " + std::to_string(i + 1) + " of " + name + " is not five groups of \"0xHH, \".";
    if (lines.size() > size_t(DspProgramLines))
        return name + " has more than " + std::to_string(DspProgramLines) + " lines.";
    if (lines.size() < size_t(DspProgramLines))
        return name + " has " + std::to_string(lines.size()) + " lines; it must have " +
               std::to_string(DspProgramLines) + ".";
    return "";
}

bool DspProgramListingValid(const std::vector<std::string>& lines) { return CheckDspProgramListing(lines).empty(); }

bool LoadDspProgramListing(Program& p, const std::string& path) {
    p.Serial.DspProgramListingFile = path;
    return ReadDspProgramListing(path, p.Serial.DspProgramListing).empty() &&
           DspProgramListingValid(p.Serial.DspProgramListing);
}

bool PrepareDspProgram(Program& p) {
    auto& s = p.Serial;
    // Zeroed first, so a refused listing leaves no part of an earlier image.
    s.DspProgramImage.fill(0);
    const std::string& file = s.DspProgramListingFile;
    // Read once here: what is checked is what goes out, whatever happens to the file meanwhile.
    std::string fault = file.empty() ? "" : ReadDspProgramListing(file, s.DspProgramListing);
    // With no file set, the listing already held is checked as it is, under the name "the
    // listing".
    if (fault.empty()) fault = CheckDspProgramListing(s.DspProgramListing, file.empty() ? "the listing" : file);
    if (!fault.empty()) {  // never send a program that is not whole
        p.Refresh();
        ui::MessageDlg("The DSP Program of this software is missing or damaged: " + fault + " Nothing was sent.",
                       ui::MsgType::Error, ui::Buttons::OK);
        return false;
    }
    for (size_t i = 0; i < s.DspProgramListing.size(); ++i) {
        const std::string& l = s.DspProgramListing[i];
        for (size_t k = 0; k < 5; ++k)
            s.DspProgramImage[5 * i + k] =
                uint8_t(HexDigitValue(l[6 * k + 2]) * 16 + HexDigitValue(l[6 * k + 3]));
    }
    return true;
}

uint8_t SendDspProgram(Program& p, const DspProgram& image) {
    // Copied to the start of ImageBuffer because the command transactions send their data from
    // there.
    std::copy(image.begin(), image.end(), p.Serial.ImageBuffer.begin());
    return UploadDspProgram(p, DspProgramMemory, DspProgramSize);
}

uint8_t UpdateDspProgram(Program& p) {
    if (!PrepareDspProgram(p)) return 1;
    return SendDspProgram(p, p.Serial.DspProgramImage);
}

uint8_t UploadDspProgram(Program& p, uint8_t mem, uint16_t length) {
    auto& c = p.Connect;
    // With no link up nothing is sent and 1 is returned.
    if (!c.UsbLinked && !c.EthernetLinked && !c.SerialLinked) return 1;
    uint8_t failed = 0;
    // Each linked path runs the upload and then the reset; USB reconnects first and closes its
    // link when either command fails.
    if (c.UsbLinked) {
        UsbConnect(p);
        if (SendCommandUsb(p, CmdUploadDspProgram, mem, length, true) != 0) {
            UsbClose(p.Usb);
            return 1;
        }
        if (SendCommandUsb(p, CmdResetDsp, 0, 0, true) != 0) {
            UsbClose(p.Usb);
            return 1;
        }
        // Progress is forced to full only after both commands on that link succeeded.
        p.Library.ProgressBar.MaxValue = 100;
        p.Library.ProgressBar.Progress = 100;
    }
    if (c.EthernetLinked) {
        if (SendCommandEthernet(p, CmdUploadDspProgram, mem, length, true) != 0) return 1;
        if (SendCommandEthernet(p, CmdResetDsp, 0, 0, true) != 0) return 1;
        p.Library.ProgressBar.MaxValue = 100;
        p.Library.ProgressBar.Progress = 100;
    }
    if (c.SerialLinked) {
        // The serial upload runs with showStatus false; a failed upload returns 1, otherwise the
        // reset's result becomes the return value.
        if (SendCommandSerial(p, CmdUploadDspProgram, mem, length, false) == 1) return 1;
        failed = ResetDspSerial(p);
    }
    return failed;
}

}  // namespace kormund
