#include "kormund/WSerial_Interface.h"

#include <cmath>
#include <fstream>
#include <functional>

#include "kormund/Program.h"
#include "shell/Shell.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"

namespace kormund {

namespace {

constexpr size_t HistoryCap = 4000;

// "¡¡" in the program's 8-bit code page.
#define KOR_EXCL "\xA1\xA1"

void Remember(std::vector<std::string>& history, const std::string& text) {
    if (history.size() >= HistoryCap) history.erase(history.begin(), history.begin() + HistoryCap / 2);
    history.push_back(text);
}

// Library Info := t, copied to the status window, then 50 pump passes.
void Show(Program& p, const std::string& t) {
    p.Library.SetInfo(t);
    p.Serial.SetInfo(p.Library.Info);
    p.Pump(50);
}

void CopyInfo(Program& p) { p.Serial.SetInfo(p.Library.Info); }

void PutByte(Program& p, uint8_t b) {
    p.Usb.UsbTxBuffer[0] = b;
    UsbWrite(p, 1);
}

// One reply byte into LastReply; false on a failed time-out setting or silence.
bool UsbReply(Program& p) {
    if (UsbSetTimeouts(p, 1000, 1000) != FT_OK) return false;
    if (UsbRead(p, 1) == 0) return false;
    p.Serial.LastReply = p.Usb.UsbRxBuffer[0];
    return true;
}

void SetSpinValue(Program& p, int v) {
    auto& s = p.Main.NProgramSpin;
    s.Value = std::clamp(v, s.MinValue, s.MaxValue);
}

std::string DataSuffix(Program& p, uint8_t cmd, bool dspSuffix) {
    if (cmd == CmdWriteMemory || cmd == CmdReadMemory) return " to Memory " + p.Main.NProgramSpin.Text();
    if (cmd == CmdUploadDspProgram && dspSuffix) return " DSP Program ";
    return "";
}

}  // namespace

WSerialUnit::WSerialUnit() {
    Wait_Timer.setInterval(2000);
    TimerConexion.setInterval(3000);
}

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
    if (c.SerialLinked || c.UsbLinked || c.EthernetLinked) SetDeviceButtons(p, true);
}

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
    p.Serial.TimerConexionTag = 1;
    p.Serial.TimerConexion.stop();
}

void Wait_TimerTimer(Program& p) { p.Serial.WaitTimedOut = 1; }

void OkButtonClick(Program& p) {
    auto& buf = p.Serial.ImageBuffer;
    const uint32_t length = uint32_t(buf[0]) * 256 + buf[1] + 2;
    if (length > ImageBufferSize) {  // the image's own length must fit the buffer
        p.Library.SetInfo(KOR_EXCL "ERROR!! DATA NO VALID (Long)");
        p.Refresh();
        return;
    }
    const uint8_t mem = uint8_t(p.Main.NProgramSpin.Value);
    if (p.Connect.UsbLinked) {
        p.Library.SetInfo("Write to memorie " + p.Main.NProgramSpin.Text());
        SendCommandUsb(p, CmdWriteMemory, mem, uint16_t(length), true);
    } else if (SendCommandSerial(p, CmdWriteMemory, mem, uint16_t(length), true) == 0) {
        EnableDeviceButtons(p);
    }
}

// ---- Command transaction over USB ----

uint8_t SendCommandUsb(Program& p, uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus) {
    auto& s = p.Serial;
    auto& lib = p.Library;
    if (length > ImageBufferSize) {  // never send past the image buffer
        lib.SetInfo(KOR_EXCL "ERROR!! DATA NO VALID (Long)");
        p.Refresh();
        return 1;
    }
    // 1. Open.
    if (showStatus) ShowStatusWindow(p);
    const FT_STATUS opened = UsbOpen(p);
    s.Info_Com_Label = "Comunication: USB";
    p.Pump(50);
    if (opened != FT_OK) {
        CloseStatusWindow(p);
        return 1;
    }
    // 2. Blocks.
    lib.ProgressBar.MaxValue = length;
    const int blocks = int(std::trunc(length / 64.0));
    const int rest = length - 64 * blocks;
    // 3. Start.
    Show(p, "Sending START...");
    PutByte(p, StartByte);
    if (!UsbReply(p)) return 1;
    if (s.LastReply != StartByte) {
        lib.SetInfo("  " KOR_EXCL "ERROR!! HEADER NO VALID(" + std::to_string(s.LastReply) + ")");
        p.Pump(50);
        return 1;
    }
    // 4. Command.
    Show(p, "Received START...");
    Show(p, "Sending COMMAND...");
    PutByte(p, cmd);
    if (!UsbReply(p)) return 1;
    Show(p, "Received COMMAND...");
    // 5. Memory number.
    Show(p, "Sending PROGRAM NUMBER...");
    PutByte(p, mem);
    if (!UsbReply(p)) return 1;
    uint8_t answered = mem;
    if (s.LastReply == mem) {
        Show(p, "Received Program Number...");
    } else if (s.LastReply == ProtectedReply) {
        p.Refresh();
        ui::MessageDlg(ProtectedText, ui::MsgType::Information, ui::Buttons::Yes);
        UsbClose(p);
        return 1;
    } else if (cmd == CmdCurrentMemory) {
        answered = s.LastReply;
        p.Pump(50);
        CopyInfo(p);
        p.Pump(50);
    } else {
        lib.SetInfo("  " KOR_EXCL "ERROR!! DATA NO VALID (n_prog)");
        p.Refresh();
        return 1;
    }
    // 6. Memory again, length.
    PutByte(p, mem);
    Show(p, "Sending LONG...");
    const uint8_t lo = uint8_t(length & 0xFF);
    PutByte(p, uint8_t(length >> 8));
    PutByte(p, lo);
    if (!UsbReply(p)) return 1;
    if (s.LastReply != lo) {
        lib.SetInfo(KOR_EXCL "ERROR!! DATA NO VALID (Long)");
        p.Pump(50);
        return 1;
    }
    // 7.
    Show(p, "Received LONG...");
    Show(p, "Sending DATA..." + DataSuffix(p, cmd, true));
    // 8. Blocks, each answered by one byte.
    for (int j = 0; j < blocks; ++j) {
        std::copy_n(s.ImageBuffer.begin() + 64 * j, 64, p.Usb.UsbTxBuffer.begin());
        UsbWrite(p, 64);
        if (!UsbReply(p)) return 1;
        lib.ProgressBar.Progress = 64 * (j + 1);
        lib.TotalProgress.Progress += 64;
        p.Pump(50);
    }
    // 9. Rest.
    if (rest > 0) {
        std::copy_n(s.ImageBuffer.begin() + 64 * blocks, rest, p.Usb.UsbTxBuffer.begin());
        UsbWrite(p, uint32_t(rest));
        if (!UsbReply(p)) return 1;
    }
    // 10. End.
    Show(p, "Sending END...");
    PutByte(p, EndByte);
    if (!UsbReply(p)) return 1;
    if (s.LastReply != EndByte) {
        p.Refresh();
        ui::ShowMessage("ERROR");
        lib.SetInfo(" " KOR_EXCL "ERROR!! DATA NO VALID (END)");
        p.Pump(50);
        return 1;
    }
    // 11.
    lib.SetInfo("Received END...");
    p.Pump(50);
    lib.SetInfo("Communication OK...");
    p.Pump(50);
    CopyInfo(p);
    UsbClose(p);
    if (cmd == CmdCurrentMemory) SetSpinValue(p, answered);
    CloseStatusWindow(p);
    return 0;
}

void SendKeyboardLock(Program& p, bool lock) {
    p.Refresh();
    const char* q = lock ? "Do you want to LOCK the Keyboard?" : "Do you want to UNLOCK the Keyboard?";
    if (ui::MessageDlg(q, ui::MsgType::Warning, ui::Buttons::OKCancel) != ui::Answer::OK) return;
    p.Serial.ImageBuffer[0] = lock ? 0xFF : 0x00;
    if (p.Connect.UsbLinked)
        SendCommandUsb(p, CmdKeyboardLock, 0, 1, true);
    else
        SendCommandSerial(p, CmdKeyboardLock, 0, 1, true);
}

// ---- Command transaction over the serial port ----

void Comm1ReceiveData(Program& p, const uint8_t* data, int count) {
    auto& s = p.Serial;
    if (count <= 0) return;
    s.LastReply = data[0];
    s.SerialDataReady = 1;
    s.SerialRxData.assign(data, data + count);
    s.SerialRxCount = count;
}

void Comm1ReceiveData_BIG(Program& p, const uint8_t* data, int count) { Comm1ReceiveData(p, data, count); }

uint8_t WaitSerialReply(Program& p, bool showError) {
    auto& s = p.Serial;
    s.SerialDataReady = 0;
    s.WaitTimedOut = 0;
    s.Wait_Timer.start();
    while (!s.SerialDataReady && !s.WaitTimedOut) {
        p.Refresh();
        ui::Delay(2);
    }
    s.Wait_Timer.stop();
    if (s.WaitTimedOut && !s.SerialDataReady) {
        if (showError) {
            ui::Beep(ui::BeepKind::Default);
            p.Refresh();
            ui::MessageDlg(SerialTimeoutText, ui::MsgType::Error, ui::Buttons::OK);
            const int port = s.Comm1.Port;
            OffLineBClick(p, TagOffline);
            p.Connect.OffLineB.StateOn = true;
            if (port == 1) p.Connect.Com1B.StateOn = true;
            if (port == 2) p.Connect.Com2B.StateOn = true;
            CloseStatusWindow(p);
        }
        return 1;
    }
    return 0;
}

uint8_t ResetDspSerial(Program& p) { return SendCommandSerial(p, CmdResetDsp, 0, 0, true); }

uint8_t SendCommandSerial(Program& p, uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus) {
    auto& s = p.Serial;
    auto& lib = p.Library;
    if (length > ImageBufferSize) {
        lib.SetInfo(KOR_EXCL "ERROR!! DATA NO VALID (Long)");
        return 1;
    }
    if (showStatus) ShowStatusWindow(p);
    s.Comm1.Disconnect();
    s.Comm1.Connect();
    lib.ProgressBar.MaxValue = length;
    lib.ProgressBar.Progress = 0;
    const int blocks = int(std::trunc(length / 64.0));
    const int rest = length - 64 * blocks;
    auto reply = [&] { return WaitSerialReply(p, true) == 0; };

    lib.SetInfo("Sending START...");
    s.Comm1.SendByte(StartByte);
    if (!reply()) return 1;
    if (s.LastReply != StartByte) {
        lib.SetInfo("  " KOR_EXCL "ERROR!! HEADER NO VALID(" + std::to_string(s.LastReply) + ")");
        return 1;
    }
    lib.SetInfo("Received START...");
    lib.SetInfo("Sending COMMAND...");
    s.Comm1.SendByte(cmd);
    if (!reply()) return 1;
    lib.SetInfo("Received COMMAND...");
    lib.SetInfo("Sending PROGRAM NUMBER...");
    s.Comm1.SendByte(mem);
    if (!reply()) return 1;
    uint8_t answered = mem;
    if (s.LastReply == mem) {
        lib.SetInfo("Received Program Number...");
    } else if (s.LastReply == ProtectedReply) {
        p.Refresh();
        ui::MessageDlg(ProtectedText, ui::MsgType::Information, ui::Buttons::Yes);
        return 1;
    } else if (cmd == CmdCurrentMemory) {
        answered = s.LastReply;
    } else {
        lib.SetInfo("  " KOR_EXCL "ERROR!! DATA NO VALID (n_prog)");
        return 1;
    }
    s.Comm1.SendByte(mem);
    lib.SetInfo("Sending LONG...");
    const uint8_t lo = uint8_t(length & 0xFF);
    s.Comm1.SendByte(uint8_t(length >> 8));
    s.Comm1.SendByte(lo);
    if (!reply()) return 1;
    if (s.LastReply != lo) {
        lib.SetInfo(KOR_EXCL "ERROR!! DATA NO VALID (Long)");
        return 1;
    }
    lib.SetInfo("Received LONG...");
    lib.SetInfo("Sending DATA..." + DataSuffix(p, cmd, false));
    for (int j = 0; j < blocks; ++j) {
        s.Comm1.SendData(s.ImageBuffer.data() + 64 * j, 64);
        if (!reply()) return 1;
        lib.ProgressBar.Progress = 64 * (j + 1);
    }
    if (rest > 0) {
        s.Comm1.SendData(s.ImageBuffer.data() + 64 * blocks, rest);
        if (!reply()) return 1;
    }
    lib.SetInfo("Sending END...");
    s.Comm1.SendByte(EndByte);
    if (!reply()) return 1;
    if (s.LastReply != EndByte) {
        p.Refresh();
        ui::ShowMessage("ERROR");
        lib.SetInfo(" " KOR_EXCL "ERROR!! DATA NO VALID (END)");
        return 1;
    }
    lib.SetInfo("Received END...");
    lib.SetInfo("Communication OK...");
    if (cmd == CmdCurrentMemory) SetSpinValue(p, answered);
    CloseStatusWindow(p);
    return 0;
}

// ---- Receive transaction over USB ----

namespace {

void StepText(Program& p, const char* text) {
    p.Library.SetInfo(text);
    p.Pump(100);
}

// One byte from the board; false after a silent read time-out.
bool UsbByte(Program& p, uint8_t& b) {
    if (UsbRead(p, 1) == 0) return false;
    b = p.Usb.UsbRxBuffer[0];
    return true;
}

uint8_t UsbReceiveBegin(Program& p) {
    StepText(p, "Receiving BEGIN...");
    if (UsbSetTimeouts(p, 1000, 1000) != FT_OK) return 1;
    uint8_t b;
    if (!UsbByte(p, b)) return 1;
    p.Serial.LastReply = b;
    if (b != StartByte)
        p.Library.SetInfo("  " KOR_EXCL "ERROR!! El dato no es el esperado(" + std::to_string(b) + ")");
    PutByte(p, StartByte);
    return 0;
}

uint8_t UsbReceiveEcho(Program& p, const char* text) {
    StepText(p, text);
    uint8_t b;
    if (!UsbByte(p, b)) return 1;
    p.Serial.LastReply = b;
    PutByte(p, b);
    return 0;
}

uint8_t UsbReceiveLength(Program& p) {
    StepText(p, "Receiving LONG...");
    auto& s = p.Serial;
    uint8_t b;
    if (!UsbByte(p, b)) return 1;
    s.ReceiveBuffer[0] = b;
    PutByte(p, b);
    if (!UsbByte(p, b)) return 1;
    s.ReceiveBuffer[1] = b;
    PutByte(p, b);
    if (s.ReceiveBuffer[0] == 0xFF && s.ReceiveBuffer[1] == 0xFF) {
        UsbClose(p);
        UsbConnect(p);
        if (SendCommandUsb(p, CmdProbe, 0, 0, false) == 0) {
            p.Library.ConnectedL = "Status : USB";
        } else {
            UsbClose(p);
            p.Refresh();
            ui::ShowMessage(NotXelbText);
            p.Main.InfoLabel = "Status : Offline";
            OffLineBClick(p, TagOffline);
        }
        p.Connect.MemoryNotBlank = 0;
        return 1;
    }
    p.Library.SetInfo("Received LONG...");
    return 0;
}

// Appends every byte of reads of 64 until at least `want` bytes came; false on silence.
bool Gather(Program& p, size_t& pos, size_t want) {
    auto& s = p.Serial;
    size_t got = 0;
    while (got < want) {
        const uint32_t n = UsbRead(p, 64);
        if (n == 0) return false;
        const size_t room = s.ReceiveBuffer.size() - std::min(pos, s.ReceiveBuffer.size());
        std::copy_n(p.Usb.UsbRxBuffer.begin(), std::min<size_t>(n, room), s.ReceiveBuffer.begin() + pos);
        pos += std::min<size_t>(n, room);
        got += n;
    }
    return true;
}

uint8_t UsbReceiveData(Program& p) {
    return ReceiveDataPhase(
        p, [&](size_t& pos, size_t want) { return Gather(p, pos, want); }, [&](uint8_t b) { PutByte(p, b); });
}

uint8_t UsbReceiveEnd(Program& p) {
    StepText(p, "Receiving END ...");
    uint8_t b;
    if (!UsbByte(p, b)) return 1;
    p.Serial.LastReply = b;
    if (b != EndByte) p.Library.SetInfo(" ERROR FINAL...");
    PutByte(p, b);
    p.Library.SetInfo("Received END...");
    return 0;
}

}  // namespace

uint8_t ReceiveDataPhase(Program& p, const std::function<bool(size_t& pos, size_t want)>& gather,
                         const std::function<void(uint8_t)>& put) {
    auto& s = p.Serial;
    auto& lib = p.Library;
    s.ReceivedLength = uint16_t(s.ReceiveBuffer[0] * 256 + s.ReceiveBuffer[1]);
    if (s.ReceivedLength > ImageBufferSize - 64) {  // blank (0xFFFF) or more than the buffer holds
        lib.SetInfo(KOR_EXCL "ERROR!! DATA NO VALID (Long)");
        p.Refresh();
        return 1;
    }
    const int blocks = int(std::trunc(s.ReceivedLength / 64.0));
    const int rest = s.ReceivedLength & 63;
    size_t pos = 0;
    for (int j = 0; j < blocks; ++j) {
        if (!gather(pos, 64)) return 1;
        ShowStatusWindow(p);
        lib.SetInfo("Receive data...");
        p.Pump(100);
        lib.ProgressBar.MaxValue = s.ReceivedLength;
        lib.SetInfo("LONG : " + std::to_string(s.ReceivedLength));
        const uint8_t ack = s.ReceiveBuffer[pos - 1];
        lib.ProgressBar.Progress += 64;
        lib.SetInfo("Reading Configuration " + p.Main.NProgramSpin.Text() + " from the " + "Xelb 22");
        put(ack);
        p.Pump(100);
    }
    if (rest != 0) {
        if (!gather(pos, size_t(rest))) return 1;
        const uint8_t ack = s.ReceiveBuffer[pos - 1];
        lib.SetInfo("Rest...");
        p.Pump(100);
        lib.ProgressBar.Progress = lib.ProgressBar.MaxValue;
        put(ack);
    }
    lib.SetInfo("Data Received...");
    return 0;
}

void ReadMemoryUsb(Program& p, int32_t mem) {
    p.Connect.MemoryNotBlank = 1;
    if (SendCommandUsb(p, CmdReadMemory, uint8_t(mem), 0, false) == 1) return;
    p.Library.SetInfo("Read program...");
    p.Pump(100);
    if (UsbOpen(p) != FT_OK) {
        CloseStatusWindow(p);
        return;
    }
    PutByte(p, StartByte);
    p.Library.SetInfo("Start comunication...");
    p.Pump(100);
    if (UsbReceiveBegin(p) || UsbReceiveEcho(p, "Receiving COMMAND...") ||
        UsbReceiveEcho(p, "Receiving PROGRAM...") || UsbReceiveLength(p) || UsbReceiveData(p) ||
        UsbReceiveEnd(p))
        return;
    p.Library.SetInfo("Comunication is OK...");
    CloseStatusWindow(p);
    ApplyMemoryHeader(p);
}

// ---- Receive transaction over the serial port ----

namespace {

bool SerialByte(Program& p, uint8_t& b) {
    if (WaitSerialReply(p, true) != 0) return false;
    b = p.Serial.LastReply;
    return true;
}

// Appends the bytes of receive events until at least `want` came; false on a time-out.
bool SerialGather(Program& p, size_t& pos, size_t want) {
    auto& s = p.Serial;
    size_t got = 0;
    while (got < want) {
        if (WaitSerialReply(p, true) != 0) return false;
        const size_t room = s.ReceiveBuffer.size() - std::min(pos, s.ReceiveBuffer.size());
        const size_t n = std::min<size_t>(size_t(s.SerialRxCount), room);
        std::copy_n(s.SerialRxData.begin(), n, s.ReceiveBuffer.begin() + pos);
        pos += n;
        got += size_t(s.SerialRxCount);
    }
    return true;
}

}  // namespace

void ReadMemorySerial(Program& p, int32_t mem) {
    auto& s = p.Serial;
    auto& lib = p.Library;
    if (SendCommandSerial(p, CmdReadMemory, uint8_t(mem), 0, false) == 1) return;
    lib.SetInfo("Read program...");
    s.SerialDataReady = 0;
    s.Comm1.SendByte(StartByte);
    lib.SetInfo("Start comunication...");
    uint8_t b;
    // BEGIN
    StepText(p, "Receiving BEGIN...");
    if (!SerialByte(p, b)) return;
    if (b != StartByte) lib.SetInfo("  " KOR_EXCL "ERROR!! El dato no es el esperado (129)");
    lib.SetInfo("Received BEGIN...");
    s.Comm1.SendByte(StartByte);
    // COMMAND, PROGRAM
    for (const char* t : {"Receiving COMMAND...", "Receiving PROGRAM..."}) {
        StepText(p, t);
        if (!SerialByte(p, b)) return;
        s.Comm1.SendByte(b);
    }
    // LONG
    StepText(p, "Receiving LONG...");
    for (int i = 0; i < 2; ++i) {
        if (!SerialByte(p, b)) return;
        s.ReceiveBuffer[size_t(i)] = b;
        s.Comm1.SendByte(b);
    }
    lib.SetInfo("Received LONG...");
    // DATA
    s.ReceivedLength = uint16_t(s.ReceiveBuffer[0] * 256 + s.ReceiveBuffer[1]);
    if (s.ReceivedLength > ImageBufferSize - 64) {
        lib.SetInfo(KOR_EXCL "ERROR!! DATA NO VALID (Long)");
        return;
    }
    s.BigReceive = true;
    const int blocks = int(std::trunc(s.ReceivedLength / 64.0));
    const int rest = s.ReceivedLength & 63;
    size_t pos = 0;
    bool ok = true;
    for (int j = 0; ok && j < blocks; ++j) {
        ok = SerialGather(p, pos, 64);
        if (!ok) break;
        ShowStatusWindow(p);
        lib.SetInfo("Receive data...");
        lib.ProgressBar.MaxValue = s.ReceivedLength;
        lib.SetInfo("LONG : " + std::to_string(s.ReceivedLength));
        lib.ProgressBar.Progress += 64;
        lib.SetInfo("Reading Configuration " + p.Main.NProgramSpin.Text() + " from the " + "Xelb 22");
        s.Comm1.SendByte(s.ReceiveBuffer[pos - 1]);
    }
    if (ok && rest != 0) {
        ok = SerialGather(p, pos, size_t(rest));
        if (ok) {
            lib.SetInfo("Rest...");
            lib.ProgressBar.Progress = lib.ProgressBar.MaxValue;
            s.Comm1.SendByte(s.ReceiveBuffer[pos - 1]);
        }
    }
    s.BigReceive = false;
    if (!ok) return;
    lib.SetInfo("Data Received...");
    // END
    StepText(p, "Receiving END ...");
    if (!SerialByte(p, b)) return;
    if (b != EndByte) lib.SetInfo(" ERROR FINAL...");
    s.Comm1.SendByte(b);
    lib.SetInfo("Received END...");
    lib.SetInfo("Comunication is OK...");
    CloseStatusWindow(p);
    ApplyMemoryHeader(p);
}

// ---- DSP program ----

uint8_t HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return uint8_t(ch - '0');
    if (ch >= 'A' && ch <= 'F') return uint8_t(ch - 'A' + 10);
    if (ch >= 'a' && ch <= 'f') return uint8_t(ch - 'a' + 10);
    return 0;
}

std::string DspProgramListingPath() { return shell::ProgramFolder() + "xelb22dsp.lst"; }

bool DspProgramListingValid(const std::vector<std::string>& lines) {
    if (lines.size() != size_t(DspProgramLines)) return false;
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    for (const auto& l : lines) {
        if (l.size() != size_t(DspProgramLineLength)) return false;
        for (int k = 0; k < 5; ++k) {
            const size_t o = size_t(6 * k);
            if (l[o] != '0' || l[o + 1] != 'x' || !hex(l[o + 2]) || !hex(l[o + 3]) || l[o + 4] != ',' ||
                l[o + 5] != ' ')
                return false;
        }
    }
    return true;
}

bool LoadDspProgramListing(Program& p, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (lines.size() > size_t(DspProgramLines) + 1) break;
    }
    if (!lines.empty() && lines.back().empty() && lines.size() == size_t(DspProgramLines) + 1) lines.pop_back();
    p.Serial.DspProgramListing = lines;
    return DspProgramListingValid(lines);
}

uint8_t UpdateDspProgram(Program& p) {
    auto& s = p.Serial;
    s.DspProgramImage.fill(0);
    if (!DspProgramListingValid(s.DspProgramListing)) {  // never send a program that is not whole
        p.Refresh();
        ui::MessageDlg("The DSP Program of this software is missing or damaged. Nothing was sent.",
                       ui::MsgType::Error, ui::Buttons::OK);
        return 1;
    }
    for (size_t i = 0; i < s.DspProgramListing.size(); ++i) {
        const std::string& l = s.DspProgramListing[i];
        for (size_t k = 0; k < 5; ++k)
            s.DspProgramImage[5 * i + k] =
                uint8_t(HexDigitValue(l[6 * k + 2]) * 16 + HexDigitValue(l[6 * k + 3]));
    }
    std::copy(s.DspProgramImage.begin(), s.DspProgramImage.end(), s.ImageBuffer.begin());
    return UploadDspProgram(p, DspProgramMemory, DspProgramSize);
}

uint8_t UploadDspProgram(Program& p, uint8_t mem, uint16_t length) {
    auto& c = p.Connect;
    if (!c.UsbLinked && !c.EthernetLinked && !c.SerialLinked) return 1;
    uint8_t failed = 0;
    if (c.UsbLinked) {
        UsbConnect(p);
        if (SendCommandUsb(p, CmdUploadDspProgram, mem, length, true) != 0) {
            UsbClose(p);
            return 1;
        }
        if (SendCommandUsb(p, CmdResetDsp, 0, 0, true) != 0) {
            UsbClose(p);
            return 1;
        }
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
        if (SendCommandSerial(p, CmdUploadDspProgram, mem, length, false) == 1) return 1;
        failed = ResetDspSerial(p);
    }
    return failed;
}

}  // namespace kormund
