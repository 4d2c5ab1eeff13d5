/*
 * Carries out the link choice on the shared Program state. OffLineBClick clears every LED, sets
 * the link flags by tag, then always finishes through OKBotonClick. OKBotonClick probes and reads
 * the board over USB, shows the Ethernet window, or reports offline. UsbConnect checks that the
 * device opens and accepts its settings, then closes the handle again.
 */
#include "kormund/Connect.h"

#include "kormund/Program.h"
#include "shell/Shell.h"
#include "ui/Dialogs.h"
#include "ui/Quit.h"

namespace kormund {

void OffLineBClick(Program& p, int32_t senderTag) {
    auto& c = p.Connect;
    c.SelectedLinkTag = senderTag;
    for (LedButtonState* b : {&c.USBButton, &c.OffLineB, &c.Com1B, &c.Com2B, &c.EtherButton})
        b->StateOn = false;
    c.LinkMode = LinkOffline;
    switch (senderTag) {
        case TagOffline:
            c.LinkMode = LinkOffline;
            p.Serial.Comm1.Disconnect();
            c.UsbLinked = c.EthernetLinked = c.SerialLinked = 0;
            p.Library.Visible = true;
            DisableDeviceButtons(p);
            break;
        case TagUsb:
            // First runs the full offline path, including its own OKBotonClick, so the USB link
            // starts from a closed port and cleared flags.
            OffLineBClick(p, TagOffline);
            c.UsbLinked = 1;
            c.EthernetLinked = 0;
            c.SerialLinked = 0;
            UsbConnect(p);
            p.Library.Visible = true;
            break;
        case TagEthernet:
            c.LinkMode = LinkEthernet;
            c.EthernetLinked = 1;
            c.UsbLinked = 0;
            c.SerialLinked = 0;
            p.Main.EthernetB.Visible = true;
            EnableDeviceButtons(p);
            p.Library.Visible = true;
            break;
        // TagCom1 and TagCom2 land here: the buttons stay cleared and LinkMode stays offline.
        default:
            break;
    }
    OKBotonClick(p);
    c.Visible = false;
    p.Refresh();
}

void UsbConnect(Program& p) {
    auto& c = p.Connect;
    if (UsbOpen(p.Usb) != FT_OK) {
        // A failed open falls back to offline; UsbLinked and LinkMode are reset again after that
        // call.
        OffLineBClick(p, TagOffline);
        c.UsbLinked = 0;
        c.LinkMode = LinkOffline;
        return;
    }
    UsbSetBaudRate(p.Usb);
    UsbSetRts(p.Usb);
    UsbSetDtr(p.Usb);
    UsbSetDataCharacteristics(p.Usb);
    UsbSetFlowControl(p.Usb);
    UsbSetChars(p.Usb);
    UsbSetTimeouts(p.Usb, 1000, 1000);
    // The handle is not kept: the settings are checked, then the port closes.
    UsbClose(p.Usb);
    c.UsbLinked = 1;
    c.LinkMode = LinkUsb;
    EnableDeviceButtons(p);
}

void OKBotonClick(Program& p) {
    auto& c = p.Connect;
    if (c.UsbLinked) {
        CloseClientSocket(p);
        // Any nonzero probe result is treated as no board: close, message, then offline.
        if (SendCommandUsb(p, CmdProbe, 0, 0, false) != 0) {
            UsbClose(p.Usb);
            p.Refresh();
            ui::ShowMessage(NotXelbText);
            p.Main.InfoLabel = "Status : Offline";
            OffLineBClick(p, TagOffline);
        } else if (ui::Ending()) {
            UsbClose(p.Usb);  // the program ends: no read after the probe
        } else {
            ReadMemoryUsb(p, p.Main.NProgramSpin.Value);
            // A blank memory (MemoryNotBlank 0) reconnects, probes again and enables the library's
            // combo and send panel.
            if (c.MemoryNotBlank || ui::Ending()) {  // ending: no probe after the read
                UsbClose(p.Usb);
            } else {
                c.UsbLinked = 1;
                c.EthernetLinked = 0;
                c.SerialLinked = 0;
                UsbConnect(p);
                SendCommandUsb(p, CmdProbe, 0, 0, false);
                p.Library.ComboBox1Enabled = true;
                p.Library.SendPanelVisible = true;
            }
            p.Library.ConnectedL = "Status : USB";
        }
        p.Library.Visible = true;
    }
    if (c.EthernetLinked) {
        c.SkipPeqRefresh = 0;
        if (p.Host) p.Host->ShowEthernetWindow();
    }
    // The status line reads offline only when no link flag is left.
    if (c.LinkMode == LinkOffline && !c.UsbLinked && !c.EthernetLinked && !c.SerialLinked) {
        CloseClientSocket(p);
        c.SkipPeqRefresh = 0;
        p.Main.InfoLabel = "Status : Offline";
    }
    CloseStatusWindow(p);
}

void ConnectFormCreate(Program& p) {
    // A folder that does not fit the 100-character buffer leaves it empty.
    std::string t = shell::TempFolder();
    // The test is strict: a 99-character path is kept, a 100-character one becomes empty.
    p.Connect.TempFolderPath = t.size() < 100 ? t : std::string();
}

void CerrarIconClick(Program& p) {
    if (p.Host) p.Host->CloseMainForm();
}

}  // namespace kormund
