/*
 * Program-side logic of the library updater: reading, checking and writing the fixed-size library
 * image, listing its preset names, sending it to the board one memory at a time followed by the
 * DSP program, and the window's smaller handlers. The handlers work on Program::Library and
 * related parts of Program, and show their results through p.Refresh and message boxes. The image
 * holds the memory count in byte 0, then that many records, each taking its stored length plus 2
 * bytes. CheckLibrary must pass before anything is sent, and a failed read leaves the buffer
 * zeroed, so a count of 0 means nothing is loaded.
 */
#include "kormund/LoadAllMemfr.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <memory>

#include "kormund/Program.h"
#include "shell/FileText.h"
#include "shell/Shell.h"
#include "ui/Dialogs.h"
#include "ui/Quit.h"
#include "ui/Text.h"
#include "ui/Wait.h"

namespace kormund {

namespace {

std::string CurrentDir() { return ui::PathFromQt(QDir::currentPath()); }

// Refreshes before the modal box so the window behind it shows the current state.
void Warn(Program& p, const std::string& text) {
    p.Refresh();
    ui::MessageDlg(text, ui::MsgType::Warning, ui::Buttons::OK);
}

// The end state of a send that stopped and invites a new attempt.
void SendStopped(Program& p) {
    // Re-enabling Send1 and clearing the busy flag let the user press Update again.
    p.Library.Send1Enabled = true;
    p.Main.LibrarySendBusy = 0;
    EnableDeviceButtons(p);
    p.Refresh();
}

}  // namespace

// Falls back to the placeholder text for -1 or for an index past the model list.
std::string LoadAllMemUnit::ComboBox1Text() const {
    if (ComboBox1ItemIndex < 0 || ComboBox1ItemIndex >= ModelCount) return "Select your model";
    return ModelTable[size_t(ComboBox1ItemIndex)].ListText;
}

// ---- Library file ----

std::string CheckLibrary(const std::array<uint8_t, LibraryFileSize>& lib, const std::string& name) {
    // name only feeds the message; an empty name gives the generic wording.
    const std::string library = name.empty() ? "this library" : "the library file " + ui::FileName(name);
    // Byte 0 is the count, from 0 to 255; anything above LibraryMaxMemories (13) is refused.
    const int count = lib[0];
    if (count > LibraryMaxMemories)
        return (name.empty() ? "This library" : "The library file " + ui::FileName(name)) + " holds " + std::to_string(count) +
               " memories; a Xelb 22 has only 13.";
    // Every record of the count is one whole image: its length word says so and its bytes are there.
    size_t p = 1;
    for (int i = 1; i <= count; ++i) {
        // Records are stepped at the fixed MemoryImageSize. Each must end inside the file and
        // carry the expected ImageLength, and the first that fails is reported by its 1-based
        // number, as in "Memory 3 of ...".
        if (p + MemoryImageSize > LibraryFileSize || RecordImageLength(lib, p) != ImageLength)
            return "Memory " + std::to_string(i) + " of " + library + " is damaged.";
        p += MemoryImageSize;
    }
    // An empty string means sound; a count of 0 passes too, since the loop never runs.
    return "";
}

std::string ReadLibraryFile(const std::string& path, std::array<uint8_t, LibraryFileSize>& out) {
    // Bytes after the library are not read.
    const shell::RegularFile file = shell::ReadRegularFile(path, LibraryFileSize);
    switch (file.Status) {
        case shell::RegularFile::Read: return ReadLibraryBytes(path, file.Bytes, out);
        case shell::RegularFile::NotRegular: return "The library file " + ui::FileName(path) + " is not a regular file.";
        // Falls out of the switch to the shared cannot-open message.
        case shell::RegularFile::CannotOpen: break;
    }
    return "Cannot open the library file " + ui::FileName(path) + ".";
}

std::string ReadLibraryBytes(const std::string& path, std::string_view bytes,
                             std::array<uint8_t, LibraryFileSize>& out) {
    // Longer input is accepted, and only its first LibraryFileSize bytes are copied.
    if (bytes.size() < LibraryFileSize)
        return "The library file " + ui::FileName(path) + " is too short: it must hold " + std::to_string(LibraryFileSize) +
               " bytes.";
    // The check runs on a scratch copy, so out stays unchanged when it fails.
    std::array<uint8_t, LibraryFileSize> tmp{};
    std::memcpy(tmp.data(), bytes.data(), tmp.size());
    if (std::string err = CheckLibrary(tmp, path); !err.empty()) return err + " The library was not loaded.";
    out = tmp;
    return "";
}

std::string WriteLibraryFileTo(const std::string& path, const std::array<uint8_t, LibraryFileSize>& lib) {
    // The array is written as raw bytes, exactly LibraryFileSize of them.
    const std::string_view bytes(reinterpret_cast<const char*>(lib.data()), lib.size());
    if (std::string reason; !shell::WriteWholeFile(path, bytes, &reason))
        return "Cannot write the library file " + ui::FileName(path) + ": " + reason + ".";
    return "";
}

std::string MakeServiceCode(int year, int month) {
    // Six digits that change every month.
    const unsigned v = unsigned(year) * 12u + unsigned(month);
    const unsigned code = (v * 7331u + 4127u) % 1000000u;
    // The code is below 1000000, so six digits and the terminator fit in 8 bytes. %06u pads with
    // zeros, so 4127 becomes 004127.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06u", code);
    return buf;
}

// ---- Window ----

void LoadAllMemFormCreate(Program& p) {
    // Starts with a zero count, so nothing counts as loaded until a library is read.
    p.Library.LibraryBuffer.fill(0);
    const QDate today = QDate::currentDate();
    // The code belongs to the calendar month in which the window was created.
    p.Library.ServiceCode = MakeServiceCode(today.year(), today.month());
}

void LoadAllMemFormActivate(Program& p) {
    MainMenuFormActivate(p);
    p.Library.Panel1Visible = true;
    p.Library.Panel11Caption = p.Connect.Panel11Caption;
    p.Refresh();
}

// Choosing a model resets the send panel and loads that model's library at once. The panel shows
// only when a USB link or a connected socket exists, and the Update caption names the model.
void ComboBox1Change(Program& p) {
    auto& lib = p.Library;
    lib.ProgressBar.Visible = false;
    lib.TotalProgress.Visible = false;
    lib.SendPanelVisible =
        p.Connect.UsbLinked || p.Main.ClientSocket1->state() == QAbstractSocket::ConnectedState;
    lib.SetInfo("");
    lib.Send1Caption = "Update " + lib.ComboBox1Text();
    // With no valid model, the file name chosen before is kept and opened again.
    if (lib.ComboBox1ItemIndex >= 0 && lib.ComboBox1ItemIndex < ModelCount)
        lib.OpenDialog2FileName = ModelLibraryFileName(lib.ComboBox1ItemIndex);
    OpenLibraryBClick(p);
}

void Clear1BClick(Program& p) {
    for (auto& e : p.Library.EditText) e.clear();
}

// Appends each record's preset-name characters to EditText, so callers clear the rows first; both
// callers run Clear1BClick. Records are staged in Serial.ImageBuffer, and the walk stops at the
// first record whose length would run past the file or the image buffer, which leaves later rows
// empty.
void ListLibraryNames(Program& p) {
    auto& lib = p.Library;
    auto& img = p.Serial.ImageBuffer;
    const int count = std::min<int>(lib.MemoryCount(), LibraryMaxMemories);
    size_t pos = 1;
    for (int i = 1; i <= count; ++i) {
        if (pos + 2 > LibraryFileSize) break;
        // The + 2 covers the length word, so a stored length of 100 moves pos on by 102.
        const size_t len = size_t(RecordImageLength(lib.LibraryBuffer, pos)) + 2;
        if (pos + len > LibraryFileSize || len > ImageBufferSize) break;
        std::copy_n(lib.LibraryBuffer.begin() + pos, len, img.begin());
        for (size_t k = PresetNameOffset; k < PresetNameOffset + PresetNameLength; ++k)
            lib.EditText[size_t(i - 1)].push_back(char(img[k]));
        pos += len;
    }
}

// Names and buffer are cleared first, so a failed read leaves nothing loaded. A relative name is
// looked up in LibraryFolder. read defaults to ReadLibraryFile; another reader lets bytes already
// in hand go through the same checks.
void OpenLibraryBClick(Program& p, const LibraryReader& read) {
    auto& lib = p.Library;
    Clear1BClick(p);
    lib.LibraryBuffer.fill(0);
    lib.OpenDialog2InitialDir = lib.LibraryFolder;
    lib.HourGlass = true;
    p.Refresh();
    std::string path = lib.OpenDialog2FileName;
    if (!path.empty() && !QFileInfo(ui::PathToQt(path)).isAbsolute())
        path = lib.LibraryFolder + path;
    const std::string err = path.empty() ? "No library file was chosen." : read(path, lib.LibraryBuffer);
    lib.HourGlass = false;
    lib.LibraryPath.clear();
    if (!err.empty()) {  // nothing of it is kept: no names, no memory to send
        lib.LibraryBuffer.fill(0);
        lib.Edit40.clear();
        p.Refresh();
        ui::MessageDlg(err, ui::MsgType::Error, ui::Buttons::OK);
        return;
    }
    // Edit40 keeps only the file name; LibraryPath keeps the full path, which CheckLibrary names
    // in later messages.
    lib.Edit40 = ui::FileName(ui::PathFromQt(QFileInfo(ui::PathToQt(path)).fileName()));
    lib.LibraryPath = path;
    ListLibraryNames(p);
    p.Refresh();
}

// Sends each memory record, then the DSP program. An offline link first opens a modal link choice.
// A quit, or an empty or damaged library, stops the update before any byte goes out, and the DSP
// program is prepared before the first record. Each stop path goes through SendStopped, so Update
// can be pressed again.
void Send1Click(Program& p) {
    auto& lib = p.Library;
    auto& c = p.Connect;
    DisableDeviceButtons(p);
    p.Main.LibrarySendBusy = 1;
    if (c.LinkMode == LinkOffline) {
        Warn(p, "You must be connected not offline");
        LinkChoiceLoan loan(p);  // the link chosen here is the one this update goes on with
        if (p.Host) p.Host->ShowConnectModal();
    }
    if (ui::Ending()) {  // ended before anything went out: no transfer starts now
        SendStopped(p);
        return;
    }
    lib.ComboBox1Enabled = false;
    lib.ProgressBar.Visible = true;
    lib.TotalProgress.Visible = true;
    lib.Send1Enabled = false;
    // A count of 0 means no library: the user is led to the open step instead, and the send still
    // stops.
    if (lib.MemoryCount() == 0) {
        Warn(p, "You must open a library before the sending");
        OpenLibraryBClick(p);
        SendStopped(p);
        return;
    }
    if (std::string err = CheckLibrary(lib.LibraryBuffer, lib.LibraryPath); !err.empty()) {  // nothing of it is sent
        p.Refresh();
        ui::MessageDlg(err + " Nothing was sent.", ui::MsgType::Error, ui::Buttons::OK);
        SendStopped(p);
        return;
    }
    // The DSP program is read and checked before the first byte too: no memory goes out without it.
    if (!PrepareDspProgram(p)) {
        SendStopped(p);
        return;
    }
    // The library as it is now is what goes out, whatever happens to the window's buffer meanwhile;
    // so does the DSP program as it was checked.
    const auto library = std::make_unique<const std::array<uint8_t, LibraryFileSize>>(lib.LibraryBuffer);
    const auto dspProgram = std::make_unique<const DspProgram>(p.Serial.DspProgramImage);
    if (c.UsbLinked) UsbConnect(p);
    lib.TotalProgress.Progress = 0;
    // The count is read from the snapshot, not from the live buffer.
    const int count = (*library)[0];
    size_t pos = 1;
    for (int i = 1; i <= count; ++i) {
        const uint16_t len = RecordImageLength(*library, pos);
        // Recomputed for each record from that record's length. With 3 records of length 1050, the
        // maximum is 3 * 1000 + DspProgramSize.
        lib.TotalProgress.MaxValue = count * (int(len) - 50) + DspProgramSize;
        // The length plus 2 bytes, the length word included, are staged in ImageBuffer for the
        // send.
        std::copy_n(library->begin() + pos, size_t(len) + 2, p.Serial.ImageBuffer.begin());
        p.Main.NProgramSpin.Value = i;
        lib.ProgressBar.Progress = 0;
        if (c.UsbLinked) {
            // A USB send that returns 1 ends the whole update: the link is closed and the user is
            // asked to reconnect.
            if (SendCommandUsb(p, CmdWriteMemory, uint8_t(p.Main.NProgramSpin.Value), uint16_t(len + 2), true) == 1) {
                CloseStatusWindow(p);
                UsbClose(p.Usb);
                p.Refresh();
                if (ui::MessageDlg("The Xelb 22 was closed. You need to Reconnect.", ui::MsgType::Warning,
                                   ui::Buttons::OK) == ui::Answer::OK)
                    c.Visible = true;
                SendStopped(p);
                return;
            }
        }
        if (c.EthernetLinked) {
            // An Ethernet send that returns 1 drops the link with GoOffline; the offline check
            // after the loop reports it.
            if (SendCommandEthernet(p, CmdWriteMemory, uint8_t(p.Main.NProgramSpin.Value), uint16_t(len + 2), true) == 1) {
                CloseStatusWindow(p);
                p.Refresh();
                ui::MessageDlg("ETHERNET: Communication Error with Xelb 22", ui::MsgType::Error, ui::Buttons::OK);
                GoOffline(p);
            }
            p.Pump(1);
        }
        // pos moves on by the length plus 2, to the next record.
        pos += size_t(len) + 2;
    }
    p.Main.LibrarySendBusy = 0;
    EnableDeviceButtons(p);
    // Twenty pump-and-sleep rounds let pending events be handled before the link state is checked.
    for (int k = 0; k < 20; ++k) {
        p.Pump(1);
        ui::Sleep(1);
    }
    // A link lost on the way is not a finished update.
    if (c.LinkMode == LinkOffline) {
        lib.Send1Enabled = true;
        Warn(p, "The Xelb 22 was closed. You need to Reconnect.");
        c.Visible = true;
        p.Refresh();
        return;
    }
    // The DSP program sent here is the copy checked before the first record.
    if (SendDspProgram(p, *dspProgram) != 0) {
        lib.Send1Enabled = true;
        CloseStatusWindow(p);
        UsbClose(p.Usb);
        Warn(p, "The DSP Program was not updated. You need to Reconnect and press Update again.");
        c.Visible = true;
        p.Refresh();
        return;
    }
    lib.Send1Enabled = true;
    lib.SendPanelVisible = false;
    lib.ConnectBVisible = true;
    p.Refresh();
    ui::MessageDlg("Turn Off and ON the cabinet.", ui::MsgType::Information, ui::Buttons::OK);
}

// Errors are shown in a box; nothing is returned to the caller.
void WriteLibraryFile(Program& p, const std::string& path) {
    if (std::string err = WriteLibraryFileTo(path, p.Library.LibraryBuffer); !err.empty()) {
        p.Refresh();
        ui::MessageDlg(err, ui::MsgType::Error, ui::Buttons::OK);
    }
}

// With no memories loaded, the user is led to the import step instead of saving an empty library.
// The host's save dialog may change the default name before the file is written.
void MakeLibraryBClick(Program& p) {
    if (p.Library.MemoryCount() == 0) {
        Warn(p, "You must to Load the files before saving");
        LoadDirectoryBClick(p);
        return;
    }
    std::string name = "NoName";
    if (p.Host && p.Host->RunSaveLibraryDialog(CurrentDir(), name)) WriteLibraryFile(p, name);
}

// Imports the chosen setup files into the buffer and lists their names; with no host, the file
// list stays empty.
void LoadDirectoryBClick(Program& p) {
    Clear1BClick(p);
    p.Library.OpenDialog1Files.clear();
    if (p.Host) p.Host->RunOpenSetupFilesDialog(CurrentDir(), p.Library.OpenDialog1Files);
    ImportSetupFiles(p);
    ListLibraryNames(p);
    p.Refresh();
}

void UpdateDSPClick(Program& p) { UpdateDspProgram(p); }

void ResetDSPClick(Program& p) { MainResetDSPClick(p); }

// Showing the link-choice window is all this does; Refresh makes it appear.
void ConnectBClick(Program& p) {
    p.Connect.Visible = true;
    p.Refresh();
}

// Opens the chosen model's manual from LibraryFolder; does nothing while no model is chosen.
void Image1Click(Program& p) {
    const int i = p.Library.ComboBox1ItemIndex;
    if (i < 0 || i >= ModelCount) return;
    shell::OpenDocument(p.Library.LibraryFolder + ModelManualFileName(i));
}

void webClick(Program&) { shell::OpenDocument(WebAddress); }

void mailClick(Program&) { shell::OpenDocument(std::string("mailto:") + MailAddress); }

// Every fourth logo click shows the password field and restarts the count.
void LOGOImageClick(Program& p) {
    if (++p.Main.LogoClickCount == 4) {
        p.Library.Password_EditVisible = true;
        p.Main.LogoClickCount = 0;
    }
    p.Refresh();
}

// Only Enter (13) runs the check. A match with the month's service code enables model choice, and
// any other text disables it.
void Password_EditKeyDown(Program& p, int key) {
    if (key != 13) return;
    p.Library.ComboBox1Enabled = p.Library.Password_Edit == p.Library.ServiceCode;
    p.Refresh();
}

// ---- Model header ----

void ApplyMemoryHeader(Program& p) {
    p.Pump(100);
    auto& lib = p.Library;
    const int8_t code = int8_t(p.Serial.ReceiveBuffer[ModelCodeOffset]);
    if (code >= 2) {
        if (code - 2 >= ModelCount) {  // names no model of the list: the user chooses
            lib.ComboBox1ItemIndex = -1;
            lib.ComboBox1Enabled = true;
            Warn(p, "The model stored in the Xelb 22 (code " + std::to_string(code) +
                        ") is not in the model list. Please select your model.");
            return;
        }
        lib.ComboBox1ItemIndex = code - 2;
        lib.ComboBox1Enabled = false;
        ComboBox1Change(p);
    } else {
        lib.ComboBox1Enabled = true;
    }
    p.Refresh();
}

}  // namespace kormund
