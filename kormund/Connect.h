#pragma once
// Link choice: the link state every transfer routine consults, and the link-choice window's
// controls that the units drive.
#include <cstdint>
#include <string>

namespace kormund {

struct Program;

// Tags of the link buttons.
enum LinkTag : int32_t { TagOffline = 0, TagCom1 = 1, TagCom2 = 2, TagUsb = 3, TagEthernet = 4 };
// Values of LinkMode.
enum : int32_t { LinkOffline = 0, LinkUsb = 3, LinkEthernet = 4 };

struct LedButtonState {
    int32_t Tag = 0;
    bool StateOn = false;
    bool Visible = true;
};

struct ConnectUnit {
    // Link state.
    int32_t LinkMode = LinkOffline;
    uint8_t UsbLinked = 0;
    uint8_t EthernetLinked = 0;
    uint8_t SerialLinked = 0;
    int32_t SelectedLinkTag = 0;
    uint8_t MemoryNotBlank = 1;
    uint8_t SkipPeqRefresh = 1;
    std::string TempFolderPath;

    // TConnectForm: the LED buttons (USB and ETHERNET hidden until the status window exists).
    LedButtonState USBButton{TagUsb, false, false};
    LedButtonState OffLineB{TagOffline, true, true};
    LedButtonState Com1B{TagCom1, false, true};
    LedButtonState Com2B{TagCom2, false, true};
    LedButtonState EtherButton{TagEthernet, false, false};
    bool Visible = true;            // the link-choice window is shown
    std::string Panel11Caption;     // program name and version
};

// Handler of every link button; senderTag is the Tag of the button pressed.
void OffLineBClick(Program& p, int32_t senderTag);
// Finishes a link choice.
void OKBotonClick(Program& p);
// Opens, configures and closes the USB device and marks the USB link.
void UsbConnect(Program& p);
// TConnectForm.FormCreate: fills TempFolderPath.
void ConnectFormCreate(Program& p);
// Closes the link-choice window, which ends the program.
void CerrarIconClick(Program& p);

}  // namespace kormund
