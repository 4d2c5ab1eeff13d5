#pragma once
// Setup files (".x22"): save the model as one record, open one into the model and the editors, and
// the batch import of setup files into a library (unit OpenSave). Stages show on TProgresionForm.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kormund/SetupRecord.h"
#include "kormund/dsp/impdata.h"

namespace kormund {

struct Program;

// Texts of the system-info window; its preset name is the main form's SystemName.
struct SystemInfoTexts {
    std::string ProjectName, Engineer, Comments;
};

// TProgresionForm ("Opening Sarvik File").
struct ProgresionState {
    bool Visible = false;
    bool BarVisible = false;
    std::string Label1 = "Opening ";
    int Position = 0;
    std::string InfoL;
    std::vector<std::pair<int, std::string>> Stages;  // every (position, text) shown, oldest first
    int ShowCount = 0;
};

// What the windows do for the unit. The program's forms implement it; tests may leave it unset.
class SetupView {
public:
    virtual ~SetupView() = default;
    virtual void ProgressChanged(const ProgresionState& s) { (void)s; }
    // The system-info window's texts into `t` (before a save), and `t` into the window (after a load).
    virtual void ReadSystemInfo(SystemInfoTexts& t) { (void)t; }
    virtual void WriteSystemInfo(const SystemInfoTexts& t) { (void)t; }
    virtual void MainCaptionChanged(const std::string& caption) { (void)caption; }
    // The editor main form's file dialogs: true with the chosen path.
    virtual bool RunOpenSetupDialog(std::string& fileName) { (void)fileName; return false; }
    virtual bool RunSaveSetupDialog(std::string& fileName) { (void)fileName; return false; }
};

struct OpenSaveUnit {
    SystemInfoTexts SystemInfo;
    ProgresionState Progresion;
    ImpData Imp;                     // measured-response import (impdata)
    std::string OpenDialog1FileName;  // the editor main form's setup-file dialogs
    std::string SaveDialog1FileName;
    std::string MainCaption = "MainMenu";
    bool ModelInitialised = false;  // a new configuration has set up every editor
    SetupView* View = nullptr;
};

inline constexpr const char* SetupMagic = "QUENF";
inline constexpr const char* SetupVersion = "2.0.";
inline constexpr const char* SetupHeader = "Zelk Xelb 222.0.0.0";
inline constexpr const char* MainCaptionPrefix = "Xelb 22 - Quendo - Ruvo : ";
constexpr int ImportMaxFiles = 13;
// Longest measured-file path a save keeps: one under the field, so that a full field always tells of
// a path that some writer cut.
constexpr size_t MeasuredPathMax = ImportFileField - 1;

// Texts of the setup-file messages for a file name.
std::string NotASetupFileText(const std::string& name);
std::string OlderSetupFileText(const std::string& name);

// The current model as a record (Header from `fileName`).
TSetupFileRecord BuildSetupRecord(Program& p, const std::string& fileName);
// Writes the model to SaveDialog1FileName, whole or not at all (shell::WriteWholeFile); false after an
// error box. A measured-file path longer than MeasuredPathMax is refused before anything changes.
bool SaveSetupFile(Program& p);
// Reads OpenDialog1FileName and applies it; false when nothing or not all was loaded.
bool OpenSetupFile(Program& p);
// The same on a setup file's bytes already read; path names the file.
bool OpenSetupBytes(Program& p, const std::string& path, std::string_view bytes);
// Loads one record into the model and the editor controls, stage by stage. `fileName` names the
// setup file (its folder is the second place to look for the measured files). May throw what the
// model throws (FloatingPointError, EConvertError, its range errors) and std::bad_alloc.
void ApplySetupRecord(Program& p, const TSetupFileRecord& rec, const std::string& fileName);
// The batch import: the library window's selected setup files into LibraryBuffer.
void ImportSetupFiles(Program& p);

// The progress window.
void ShowProgresion(Program& p);
void CloseProgresion(Program& p);
void ProgresionStage(Program& p, int position, const std::string& text, int pumps);

}  // namespace kormund
