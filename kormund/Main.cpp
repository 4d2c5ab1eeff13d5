/*
 * Runs the device commands of the hidden main form. Most handlers disable the device buttons, send
 * one or more commands over each linked transport (USB, Ethernet, serial) and then enable the
 * buttons again. The write commands first build a memory image. Its first two bytes give the
 * transfer length, and the image is checked against ImageBufferSize before anything is sent. All
 * state is shared through Program: Main holds the form, Connect says which links are up, and Usb
 * and Serial hold the transports.
 */
#include "kormund/Main.h"

#include "kormund/DATAfr_Builder.h"
#include "kormund/Program.h"
#include "kormund/WSerial_Ethernet.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"

namespace kormund {

namespace {

// Refreshes the program's views before the modal dialog opens, so the dialog stands over current
// state, and returns the button that was chosen.
ui::Answer Ask(Program& p, const std::string& text, ui::MsgType type, ui::Buttons buttons) {
    p.Refresh();
    return ui::MessageDlg(text, type, buttons);
}

// Takes the length from the first two image bytes, high byte first, and adds 2 for those bytes.
// For example, bytes 1 and 16 give 256 + 16 + 2 = 274. It sets the length in every case and
// returns 1 when that length exceeds ImageBufferSize, otherwise 0.
uint8_t ImageTransferLength(Program& p, uint32_t& length) {
    const auto& b = p.Serial.ImageBuffer;
    length = uint32_t(b[0]) * 256 + b[1] + 2;
    return length > ImageBufferSize ? 1 : 0;
}

// Builds the image of the model and its transfer length. A build that failed has shown its fault and
// left ImageBuffer as it was, so nothing may be sent from it: the command ends with the device
// buttons back, as the link was never touched.
bool BuildImageToSend(Program& p, uint32_t& length) {
    if (BuildMemoryImage(p) && !ImageTransferLength(p, length)) return true;
    p.Main.LibrarySendBusy = 0;
    EnableDeviceButtons(p);
    p.Refresh();
    return false;
}

}  // namespace

void CloseClientSocket(Program& p) { CloseSocket(*p.Main.ClientSocket1); }

// Sets the USB link defaults (57600 baud, 8 data bits) and puts both output routes on level A
// alone. Index 0 of each route array is not used. AppVerInfo1 is created only when it is absent,
// so a later call from InitialiseEditors keeps the existing one.
void MainMenuFormCreate(Program& p) {
    auto& m = p.Main;
    p.RealTime.RealTimeTarget = 1;
    auto& u = p.Usb;
    u.UsbBaudRate = 57600;
    u.UsbDataBits = 8;
    u.UsbStopBits = 0;
    u.UsbParity = 0;
    u.UsbFlowControl = 0;
    u.UsbEventCharEnabled = 0;
    u.UsbErrorCharEnabled = 0;
    for (int n = 1; n <= 2; ++n) {
        m.RouteLevelA[size_t(n)] = 1.0;
        m.RouteLevelB[size_t(n)] = 0.0;
        m.RouteLevelC[size_t(n)] = 0.0;
        m.RouteState[size_t(n)] = 0;
    }
    m.GridPoints = 400;
    if (!m.AppVerInfo1) m.AppVerInfo1 = std::make_unique<TAppVerInfo>();
}

void MainMenuFormActivate(Program& p) {
    ui::ProcessMessages();
    // The glyph follows RealTimeMode. The logo click count restarts here, so the 20 clicks counted
    // by Label9Click must all fall within one activation.
    p.Main.RealTimeGlyphOn = p.RealTime.RealTimeMode != 0;
    p.Main.LogoClickCount = 0;
}

void ReadButtonClick(Program& p) {
    auto& c = p.Connect;
    DisableDeviceButtons(p);
    // NewCancelled is set when the New command's save question was cancelled. In that case nothing
    // is read, and only the buttons come back.
    if (!p.Main.NewCancelled) {
        const int n = p.Main.NProgramSpin.Value;
        // Each linked transport is read in turn. USB is opened and closed around its read, serial
        // is disconnected after its read, and Ethernet is left as it was.
        if (c.UsbLinked) {
            UsbConnect(p);
            ReadMemoryUsb(p, n);
            UsbClose(p.Usb);
        }
        if (c.EthernetLinked) ReadMemoryEthernet(p, n);
        if (c.SerialLinked) {
            ReadMemorySerial(p, n);
            p.Serial.Comm1.Disconnect();
        }
    }
    EnableDeviceButtons(p);
    p.Refresh();
}

void WriteButtonClick(Program& p) {
    auto& c = p.Connect;
    auto& m = p.Main;
    const int n = m.NProgramSpin.Value;
    // Any answer other than Yes returns before the buttons are disabled, so there is nothing to
    // restore.
    if (Ask(p, "The memory " + std::to_string(n) + " have a preset stored. Do you want to overwrite it?",
            ui::MsgType::Warning, ui::Buttons::YesNoCancel) != ui::Answer::Yes)
        return;
    DisableDeviceButtons(p);
    m.LibrarySendBusy = 1;
    uint32_t length = 0;
    // When this fails, BuildImageToSend has already restored the buttons and cleared
    // LibrarySendBusy.
    if (!BuildImageToSend(p, length)) return;
    const auto mem = uint8_t(n);
    const auto len = uint16_t(length);
    if (c.UsbLinked) {
        UsbConnect(p);
        // Writes the image into memory n, pumps once, then loads that memory. A write result of 1
        // closes the status window and USB and asks the user to reconnect; answering OK shows the
        // link-choice window.
        if (SendCommandUsb(p, CmdWriteMemory, mem, len, true) == 1) {
            CloseStatusWindow(p);
            UsbClose(p.Usb);
            if (Ask(p, "The Xelb 22 was closed. You need to Reconnect.", ui::MsgType::Warning, ui::Buttons::OK) ==
                ui::Answer::OK)
                c.Visible = true;
            p.Refresh();
            return;
        }
        p.Pump(1);
        if (SendCommandUsb(p, CmdLoadMemory, mem, 0, true) == 1) {
            UsbClose(p.Usb);
            return;
        }
    }
    if (c.EthernetLinked) {
        // A write result of 1 reports the error and calls GoOffline. After one pump the load
        // command is sent.
        if (SendCommandEthernet(p, CmdWriteMemory, mem, len, true) == 1) {
            CloseStatusWindow(p);
            Ask(p, "ETHERNET: Communication Error with Xelb 22", ui::MsgType::Error, ui::Buttons::OK);
            GoOffline(p);
        }
        p.Pump(1);
        if (SendCommandEthernet(p, CmdLoadMemory, mem, 0, true) == 1) GoOffline(p);
    }
    if (c.SerialLinked) {
        // On serial, a result of 1 from either command ends the whole command at once.
        if (SendCommandSerial(p, CmdWriteMemory, mem, len, true) == 1) return;
        p.Pump(1);
        if (SendCommandSerial(p, CmdLoadMemory, mem, 0, true) == 1) return;
    }
    // The buttons and LibrarySendBusy are restored only after every linked transport has run.
    p.Pump(1);
    EnableDeviceButtons(p);
    m.LibrarySendBusy = 0;
    p.Refresh();
}

void ChangeButtonClick(Program& p) {
    auto& c = p.Connect;
    const int n = p.Main.NProgramSpin.Value;
    if (Ask(p,
            "Do you want to Change the present configuration and load the memory " + std::to_string(n) +
                " in the " + "Xelb 22" + " ?",
            ui::MsgType::Warning, ui::Buttons::YesNoCancel) != ui::Answer::Yes)
        return;
    DisableDeviceButtons(p);
    const auto mem = uint8_t(n);
    if (c.UsbLinked) {
        UsbConnect(p);
        // Loads memory n without writing it first. The command runs only after a Yes answer.
        if (SendCommandUsb(p, CmdLoadMemory, mem, 0, true) == 1) {
            UsbClose(p.Usb);
            return;
        }
    }
    if (c.EthernetLinked && SendCommandEthernet(p, CmdLoadMemory, mem, 0, true) == 1) return;
    if (c.SerialLinked && SendCommandSerial(p, CmdLoadMemory, mem, 0, true) == 1) return;
    EnableDeviceButtons(p);
    p.Refresh();
}

void BlockBClick(Program& p) {
    DisableDeviceButtons(p);
    // SendKeyboardLock sends the lock, or the unlock in UnblockBClick, while the device buttons
    // are disabled.
    SendKeyboardLock(p, true);
    EnableDeviceButtons(p);
}

void UnblockBClick(Program& p) {
    DisableDeviceButtons(p);
    SendKeyboardLock(p, false);
    EnableDeviceButtons(p);
}

void PasswordBClick(Program& p) {
    // Without the password window nothing is sent.
    if (!p.Main.PasswordReady) return;
    // The flag is cleared before sending, so each filling of the 7 password bytes is sent at most
    // once.
    p.Main.PasswordReady = false;
    DisableDeviceButtons(p);
    // Uses USB when it is linked and serial otherwise; Ethernet is not tried.
    if (p.Connect.UsbLinked) {
        UsbConnect(p);
        if (SendCommandUsb(p, CmdSetPassword, 0, 7, true) == 1) {
            UsbClose(p.Usb);
            return;
        }
    } else if (SendCommandSerial(p, CmdSetPassword, 0, 7, true) == 1) {
        return;
    }
    EnableDeviceButtons(p);
}

void OnlyChangeProgBClick(Program& p) {
    DisableDeviceButtons(p);
    if (Ask(p, "Do you want to Activate, Only Change Memory from Keyboard?", ui::MsgType::Warning,
            ui::Buttons::OKCancel) != ui::Answer::OK) {
        EnableDeviceButtons(p);
        return;
    }
    // Sets the first ImageBuffer byte before a command of length 1.
    p.Serial.ImageBuffer[0] = 0xFF;
    if (p.Connect.UsbLinked) {
        UsbConnect(p);
        if (SendCommandUsb(p, CmdOnlyChangeFromKeyboard, 0, 1, true) == 1) return;
    } else if (SendCommandSerial(p, CmdOnlyChangeFromKeyboard, 0, 1, true) == 1) {
        return;
    }
    EnableDeviceButtons(p);
}

void MainUpdateDSPClick(Program& p) {
    ui::Beep(ui::BeepKind::Warning);
    if (Ask(p,
            "WARNING!!! Updating the DSP Operating System may left your Xelb 22 unit blocked if it does not "
            "finish correctlly. Please, be sure that  everything is connected well. Do you want to continue "
            "anyway?",
            ui::MsgType::Warning, ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    // Runs only after a Yes answer, with the device buttons disabled for the whole of
    // UpdateDspProgram.
    DisableDeviceButtons(p);
    UpdateDspProgram(p);
    EnableDeviceButtons(p);
}

void MainResetDSPClick(Program& p) {
    auto& c = p.Connect;
    ui::Beep(ui::BeepKind::Default);
    if (Ask(p, "Do you want to RESET the DSP?", ui::MsgType::Information, ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    DisableDeviceButtons(p);
    if (c.UsbLinked) {
        UsbConnect(p);
        if (SendCommandUsb(p, CmdResetDsp, 0, 0, true) == 1) {
            UsbClose(p.Usb);
            return;
        }
    }
    if (c.EthernetLinked && SendCommandEthernet(p, CmdResetDsp, 0, 0, true) == 1) return;
    if (c.SerialLinked && SendCommandSerial(p, CmdResetDsp, 0, 0, true) == 1) return;
    EnableDeviceButtons(p);
    p.Refresh();
}

void CopyAllMemClick(Program& p) {
    auto& m = p.Main;
    DisableDeviceButtons(p);
    m.LibrarySendBusy = 1;
    uint32_t length = 0;
    if (!BuildImageToSend(p, length)) return;
    // Writes the same image into memories 1 to 13 and moves NProgramSpin to each memory in turn.
    // It pumps 20000 between writes and uses USB when linked, otherwise serial.
    for (int n = 1; n <= 13; ++n) {
        m.NProgramSpin.Value = n;
        if (p.Connect.UsbLinked) {
            if (SendCommandUsb(p, CmdWriteMemory, uint8_t(n), uint16_t(length), true) == 1) {
                UsbClose(p.Usb);
                return;
            }
        } else if (SendCommandSerial(p, CmdWriteMemory, uint8_t(n), uint16_t(length), true) == 1) {
            return;
        }
        p.Pump(20000);
    }
    EnableDeviceButtons(p);
    m.LibrarySendBusy = 0;
}

void Label9Click(Program& p) {
    // The 20th click shows CopyAllMem and LoadAllMemB and restarts the count.
    if (++p.Main.LogoClickCount == 20) {
        p.Main.CopyAllMem.Visible = true;
        p.Main.LoadAllMemB.Visible = true;
        p.Main.LogoClickCount = 0;
    }
}

void SystemNameChange(Program& p) { p.Refresh(); }

}  // namespace kormund
