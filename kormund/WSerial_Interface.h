#pragma once
// The entry points of the handshake protocol over USB, Ethernet and the serial port (the protocol
// itself is Handshake.cpp, the links LinkAdapters.h), the transfer status window, the built-in DSP
// program and going offline.
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kormund/CommPort.h"
#include "kormund/Handshake.h"

namespace kormund {

struct Program;
class WindowPump;

constexpr size_t EthRxBufferSize = 101;
constexpr int DspProgramLines = 1536;
constexpr int DspProgramLineLength = 30;
constexpr uint16_t DspProgramSize = 7680;
constexpr uint8_t DspProgramMemory = 15;

// How long a transaction on the serial port waits for each reply.
constexpr int SerialReplyWaitMs = 2000;

// The transfer buffers (TransferBuffers) and what the links and the status window keep.
struct WSerialUnit : TransferBuffers {
    // Ethernet link (filled by the socket's read event).
    std::array<uint8_t, ImageBufferSize> EthTxBuffer{};
    std::array<uint8_t, EthRxBufferSize> EthRxBuffer{};
    uint8_t EthRxReady = 0;
    int32_t EthRxCount = 0;  // bytes of the last read event (at most 101 kept)
    uint32_t ReadEventPauseMs = 50;  // the read event's sleep before it takes the bytes

    // Reply waits.
    uint8_t WaitTimedOut = 0;
    // A serial reply wait that ran out: its box and going offline (the program's SerialReplyTimedOut).
    std::function<void()> ReplyTimedOut;
    QTimer Wait_Timer;       // SerialReplyWaitMs, single shot per wait; sets WaitTimedOut
    QTimer TimerConexion;    // 3000 ms; nothing enables it
    int32_t TimerConexionTag = 0;

    // Serial link.
    CommPortDriver Comm1;
    uint8_t SerialDataReady = 0;        // cleared when a byte goes out and when a reply is taken
    std::vector<uint8_t> SerialRxData;  // bytes received since the reply wait was armed
    int32_t SerialRxCount = 0;
    bool BigReceive = false;            // Comm1ReceiveData_BIG installed

    // The built-in DSP program (Memo2) and its image.
    std::vector<std::string> DspProgramListing;
    // The listing's file: each upload reads it here again before its first byte ("": the listing
    // held above is the one checked and sent).
    std::string DspProgramListingFile;
    std::array<uint8_t, DspProgramSize> DspProgramImage{};

    // TW_Serial_Info_Form.
    bool Visible = false;
    std::string Info = "Conecting...";
    std::string Info_Com_Label = "Comunication Port : COM1";
    std::vector<std::string> InfoHistory;  // every text the Info label showed, oldest first (capped)

    WSerialUnit();
    void SetInfo(const std::string& text);
};

// Status window.
void StatusFormCreate(Program& p);    // FormCreate: shows USBButton and EtherButton
void ShowStatusWindow(Program& p);
void CloseStatusWindow(Program& p);
void DisableDeviceButtons(Program& p);
void EnableDeviceButtons(Program& p);
void GoOffline(Program& p);
void OkButtonClick(Program& p);
void TimerConexionTimer(Program& p);
void Wait_TimerTimer(Program& p);

// Command transaction: 0 success, 1 failure. The data are ImageBuffer[0 .. length-1].
uint8_t SendCommandUsb(Program& p, uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus);
uint8_t SendCommandSerial(Program& p, uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus);
uint8_t SendCommandEthernet(Program& p, uint8_t cmd, uint8_t mem, uint16_t length, bool showStatus);  // Ethernet path
void SendKeyboardLock(Program& p, bool lock);
uint8_t ResetDspSerial(Program& p);
// Pumps until `ready` is set or the 2000 ms reply timer ran out; true when it was set.
bool WaitForReply(WSerialUnit& s, const uint8_t& ready, WindowPump& windows);
// The serial reply wait: 0 when a receive event came, 1 after the time-out (with showError, also the
// box and going offline: ReplyTimedOut).
uint8_t WaitSerialReply(WSerialUnit& s, WindowPump& windows, bool showError);
void SerialReplyTimedOut(Program& p);
void Comm1ReceiveData(Program& p, const uint8_t* data, int count);
void Comm1ReceiveData_BIG(Program& p, const uint8_t* data, int count);

// Receive transaction.
void ReadMemoryUsb(Program& p, int32_t mem);
void ReadMemorySerial(Program& p, int32_t mem);
void ReadMemoryEthernet(Program& p, int32_t mem);  // Ethernet path

// DSP program.
using DspProgram = std::array<uint8_t, DspProgramSize>;
uint8_t HexDigitValue(char ch);
// Reads a listing file (a regular file only, bounded); blank lines at its end are dropped. "" when
// it could be read, else why not (lines is then empty).
std::string ReadDspProgramListing(const std::string& path, std::vector<std::string>& lines);
// Loads the listing (Memo2) from the program's resource file and keeps the file as the one every
// upload reads again; false when it is missing or malformed.
bool LoadDspProgramListing(Program& p, const std::string& path);
// Resource file of the listing, beside the executable.
std::string DspProgramListingPath();
// "" when the listing has 1536 lines of the "0xHH, " x 5 form, else the first fault (name: the
// listing in the text).
std::string CheckDspProgramListing(const std::vector<std::string>& lines, const std::string& name = "the listing");
bool DspProgramListingValid(const std::vector<std::string>& lines);
// Reads the listing (again from DspProgramListingFile when set), checks it and converts it into
// DspProgramImage; false, with its box, when it is not whole. Nothing is sent.
bool PrepareDspProgram(Program& p);
// Uploads a checked image as memory 15 and resets the DSP: 0 when done, 1 otherwise.
uint8_t SendDspProgram(Program& p, const DspProgram& image);
// PrepareDspProgram, then SendDspProgram of what was checked: 0 when done, 1 otherwise.
uint8_t UpdateDspProgram(Program& p);
uint8_t UploadDspProgram(Program& p, uint8_t mem, uint16_t length);

// Texts shared by several routines.
inline constexpr const char* NotXelbText = "This is not a Xelb 22 processor, It cannot communicate.";
inline constexpr const char* SerialTimeoutText =
    "Comunication ERROR. Please verify that the COM port selected is correct and there isn't a USB "
    "Connected and your Xelb 22 unit is in its Main Menu";

}  // namespace kormund
