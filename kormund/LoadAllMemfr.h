#pragma once
// Library file (up to 13 memory images) and the library updater window TLoadAllMemForm.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kormund/ModelTable.h"
#include "shell/Shell.h"

namespace kormund {

struct Program;

constexpr size_t LibraryFileSize = 57121;
constexpr int LibraryMaxMemories = 13;

struct GaugeState {
    int MaxValue = 100;
    int Progress = 0;
    bool Visible = true;
};

struct LoadAllMemUnit {
    std::array<uint8_t, LibraryFileSize> LibraryBuffer{};  // byte 0 is MemoryCount
    std::string ServiceCode;
    // Where the model libraries and manuals lie, with a trailing '/': beside our own executable
    // (links resolved), whatever folder we were started from. Tests point it at their own.
    std::string LibraryFolder = shell::ProgramFolder();

    // Window state.
    bool Visible = false;
    std::string Info = "Conecting...";
    std::vector<std::string> InfoHistory;  // every text Info showed, oldest first (capped)
    GaugeState ProgressBar;
    GaugeState TotalProgress;
    int ComboBox1ItemIndex = -1;
    bool ComboBox1Enabled = false;
    std::string ComboBox1Text() const;
    bool SendPanelVisible = false;
    std::string Send1Caption = "Update";
    bool Send1Enabled = true;
    std::string ConnectedL = "No Connected";
    bool ConnectBVisible = true;
    std::array<std::string, LibraryMaxMemories> EditText{};  // Edit1 .. Edit13
    std::string Edit40;
    std::string LibraryPath;  // the file LibraryBuffer was read from ("" when it was not)
    std::string OpenDialog2FileName;
    std::string OpenDialog2InitialDir;
    bool Panel1Visible = false;
    bool Password_EditVisible = false;
    std::string Password_Edit;
    std::string Panel11Caption;
    bool HourGlass = false;
    std::vector<std::string> OpenDialog1Files;  // setup files chosen for the batch import

    uint8_t MemoryCount() const { return LibraryBuffer[0]; }
    void SetInfo(const std::string& text);
};

// Reads a library file whole (a regular file only); "" on success, else the message to show (nothing
// is changed then).
std::string ReadLibraryFile(const std::string& path, std::array<uint8_t, LibraryFileSize>& out);
// The same on the file's bytes already read; path names it in the messages.
std::string ReadLibraryBytes(const std::string& path, std::string_view bytes,
                             std::array<uint8_t, LibraryFileSize>& out);
using LibraryReader = std::function<std::string(const std::string& path, std::array<uint8_t, LibraryFileSize>& out)>;
// Checks count and records of a library image (name: its file, in the message); "" when sound, else
// what is wrong with it.
std::string CheckLibrary(const std::array<uint8_t, LibraryFileSize>& lib, const std::string& name = "");
// Writes the buffer as one 57121-byte file, whole or not at all (shell::WriteWholeFile); "" on success.
std::string WriteLibraryFileTo(const std::string& path, const std::array<uint8_t, LibraryFileSize>& lib);

// The service code for a year and month.
std::string MakeServiceCode(int year, int month);

// Handlers and routines of the window.
void LoadAllMemFormCreate(Program& p);
void LoadAllMemFormActivate(Program& p);
void ComboBox1Change(Program& p);
// The library window's open; read reads the chosen file (a caller that has the bytes already reads them instead).
void OpenLibraryBClick(Program& p, const LibraryReader& read = ReadLibraryFile);
void ListLibraryNames(Program& p);
void Send1Click(Program& p);
void MakeLibraryBClick(Program& p);
void WriteLibraryFile(Program& p, const std::string& path);
void LoadDirectoryBClick(Program& p);
void Clear1BClick(Program& p);
void UpdateDSPClick(Program& p);
void ResetDSPClick(Program& p);
void ConnectBClick(Program& p);
void Image1Click(Program& p);
void webClick(Program& p);
void mailClick(Program& p);
void LOGOImageClick(Program& p);
void Password_EditKeyDown(Program& p, int key);

// Library window texts.
inline constexpr const char* WebAddress = "http://www.zorcab-acoustics.example";
inline constexpr const char* MailAddress = "service@zorcab-acoustics.example";

// Model header: selects the model that a memory read from the board names.
void ApplyMemoryHeader(Program& p);

// Batch import of the setup files chosen in OpenDialog1Files into LibraryBuffer.
void ImportSetupFiles(Program& p);

}  // namespace kormund
