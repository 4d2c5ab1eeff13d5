#pragma once
// Import of measured frequency responses exported by outside analysers, resampled onto the
// frequency grid.
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kormund/dsp/EditorControls.h"
#include "kormund/dsp/FreqGrid.h"
#include "shell/FileText.h"

namespace kormund {

enum TImportFormat : int32_t {
    ifClio = 0,
    ifMlssa = 1,
    ifWinair = 2,
    ifSmaart = 3,
    ifMiniLyzer = 4,
    ifNone = 5,
    ifCalsod = 6,
    ifDaas = 7,
    ifLspLab = 8,
    ifMiniLyzerSpl = 9,
    ifMiniLyzerFft = 10,
};

// The platform's text-to-number conversion failed; the import ends.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* OutOfMemoryText = "Not enough memory. Please close the others programs.";

// Default microphone sensitivity (V/Pa) for the dBu format when the setting holds none.
constexpr float DefaultMicSensitivity = 0.01f;

// The import window's controls that the routines use; the window itself is never created.
struct TImpDataForm {
    std::string Edit1, Edit2;  // full paths of measured files 1 and 2; empty = no file
    // Reference level that becomes 0 dB: "0.0", -140..140 (NaN gives 140).
    ctl::RealEdit dBspl{"dBspl", 0, "0.0", -140, 140, true, "90.0"};
    bool Closed = false;
};

struct ImpData {
    int32_t ImportFormat = ifClio;
    // [1..2][0..512]; row 0 unused.
    std::array<std::array<float, 513>, 3> MeasuredMagnitude{};
    std::array<std::array<float, 513>, 3> MeasuredPhase{};
    std::array<std::string, 3> ImportFileNames;
    float MicSensitivity = DefaultMicSensitivity;
    TImpDataForm ImpDataForm;
};

// Largest measured file read: exports of a few thousand points are well under 1 MiB.
constexpr size_t MaxMeasuredFileBytes = size_t(16) << 20;

// A measured file: a regular file only, and no more than one byte over MaxMeasuredFileBytes.
shell::RegularFile ReadMeasuredFile(const std::string& path);

// Folder (with trailing separator) of the setup file named by the editor's open dialog, for the
// second attempt to find a measured file.
struct ImportContext {
    const TFreqGrid* Grid = nullptr;  // FreqGrid[0..GridPoints]
    std::string SetupFolder;
    // Characters the edits came from (a setup file's field); an edit that fills them may have been
    // cut by whatever wrote it and is not read. 0: no such field.
    size_t NameField = 0;
    // A measured file's bytes (a caller with the bytes in memory hands them in here).
    std::function<shell::RegularFile(const std::string& path)> ReadFile = ReadMeasuredFile;
};

// Fills both rows of MeasuredMagnitude/MeasuredPhase from Edit1 and Edit2, then closes the window.
// A file that cannot be read under its path (missing, not a regular file, larger than
// MaxMeasuredFileBytes) is read by its name in SetupFolder; when that fails too, a message names it
// and its row stays 0 (a missing file's edit is emptied). An edit that fills NameField is not read.
// Throws EConvertError when a column is not a number or holds a value outside the range of the float
// that keeps it.
void ImportMeasurementFiles(ImpData& data, const ImportContext& ctx);

// The link-choice window's buttons that ImpDataReset enables and shows.
struct LinkButtonsView {
    virtual ~LinkButtonsView() = default;
    virtual void EnableOfflineAndComButtons() = 0;
    virtual void ShowUsbAndEthernetButtons() = 0;
};

void ImpDataReset(ImpData& data, LinkButtonsView* linkButtons);

// Microphone sensitivity from the settings, the default when absent or not positive.
float LoadMicSensitivity();

// Text to float through the program's decimal separator, blanks around the number allowed; throws
// EConvertError when it does not convert.
double TextToFloat(const std::string& text);

}  // namespace kormund
