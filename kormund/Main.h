#pragma once
// The hidden editor main form's state and device commands (unit Main). The form is created and never
// shown; its components are shared by the live code.
#include <QTcpSocket>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kormund/controls/AppVerInfo.h"

namespace kormund {

struct Program;

struct SpinEditState {
    int Value = 1;
    int MinValue = 1;
    int MaxValue = 13;
    bool Enabled = true;
    std::string Text() const { return std::to_string(Value); }
};

struct ControlState {
    bool Visible = true;
    bool Enabled = true;
};

// Ethernet port of the board's module.
constexpr quint16 ModulePort = 1001;

struct MainUnit {
    int32_t SampleRate = 48000;
    std::array<int32_t, 3> RouteState{};              // outputs 1..2
    std::array<double, 3> RouteLevelA{0, 1.0, 1.0};
    std::array<double, 3> RouteLevelB{};
    std::array<double, 3> RouteLevelC{};
    uint8_t NewCancelled = 0;
    uint8_t LibrarySendBusy = 0;
    int32_t LogoClickCount = 0;
    int32_t GridPoints = 400;
    bool RealTimeGlyphOn = false;                     // picture 1 of ImageList1 in RealTimeGlyph

    // Shared components.
    SpinEditState NProgramSpin;
    std::string SystemName = "NoName";
    std::string InfoLabel = "No Connected";
    bool InfoLabelGreen = false;  // InfoLabel's font colour, green once an Ethernet connection is made
    std::unique_ptr<QTcpSocket> ClientSocket1 = std::make_unique<QTcpSocket>();
    std::unique_ptr<TAppVerInfo> AppVerInfo1;  // created with the form

    // Device controls switched with the link state, in this order.
    ControlState ReadButton, WriteButton, ChangeButton, UpdateDSP, ResetDSP, UnblockB, BlockB,
        PasswordB, OnlyChangeProgB;
    ControlState EthernetB{false, true};
    ControlState CopyAllMem{false, true};
    ControlState LoadAllMemB{false, true};
    // The password window is not part of this program: PasswordBClick sends only when a caller has
    // filled the 7 bytes and set this.
    bool PasswordReady = false;
};

// FormCreate of the hidden form: link defaults, routes, grid size.
void MainMenuFormCreate(Program& p);
void MainMenuFormActivate(Program& p);

// Device commands.
void ReadButtonClick(Program& p);
void WriteButtonClick(Program& p);
void ChangeButtonClick(Program& p);
void BlockBClick(Program& p);
void UnblockBClick(Program& p);
void PasswordBClick(Program& p);
void OnlyChangeProgBClick(Program& p);
void MainUpdateDSPClick(Program& p);
void MainResetDSPClick(Program& p);
void CopyAllMemClick(Program& p);
void Label9Click(Program& p);
void SystemNameChange(Program& p);

// Closes ClientSocket1 and pumps until it is inactive.
void CloseClientSocket(Program& p);

}  // namespace kormund
