/*
 * Tests `ImportMeasurementFiles`, which reads the measured-response text files named in
 * `ImpDataForm`'s two edits and puts them onto a frequency grid as magnitude relative to the
 * `dBspl` reference and as phase. Each test writes files into a per-process temporary folder and
 * points an `ImportContext` at a synthetic 20 Hz-step grid and a setups subfolder. It then
 * inspects rows 1 and 2 of `MeasuredMagnitude` and `MeasuredPhase`. `ui::ScopedResponder` captures
 * the message boxes shown, so refusals are checked by their exact text. The cases cover each
 * import format, lookup beside the setup file, non-regular and oversized files, number conversion
 * and decimal separators.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

#include "kormund/dsp/impdata.h"
#include "support/Locale.h"
#include "ui/Dialogs.h"

using namespace kormund;
namespace fs = std::filesystem;

namespace {

// A small grid: 20, 40, 60 ... Hz at indices 0..400 (the test only needs known frequencies).
struct Grid {
    TFreqGrid f;
    Grid() {
        // Index `i` holds 20 + 20i Hz, so index 1 is 40 Hz, index 3 is 80 Hz and index 400 is 8020
        // Hz.
        for (int i = 0; i <= 400; ++i) f.FreqGrid[size_t(i)] = 20 + 20 * i;
    }
};

class ImpDataTest : public ::testing::Test {
protected:
    // The process id keeps parallel test processes out of each other's files; `TearDown` removes
    // the whole tree.
    fs::path dir = fs::path(testing::TempDir()) / ("impdata_" + std::to_string(::getpid()));
    Grid grid;
    ImpData d;
    ImportContext ctx;
    void SetUp() override {
        fs::create_directories(dir);
        ctx.Grid = &grid.f;
        // The trailing "/" matters: expected messages concatenate `SetupFolder` with a bare file
        // name, such as `SetupFolder + "gone.txt"`.
        ctx.SetupFolder = (dir / "setups").string() + "/";
        fs::create_directories(dir / "setups");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text) {
        auto p = dir / name;
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the import reads it. Binary mode keeps "\r\n" exactly as written.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Row `k` is the file number (1 for `Edit1`, 2 for `Edit2`) and `g` is the grid index; `Mag(1,
    // 2)` is the first file at 60 Hz.
    float Mag(int k, int g) const { return d.MeasuredMagnitude[size_t(k)][size_t(g)]; }
    float Ph(int k, int g) const { return d.MeasuredPhase[size_t(k)][size_t(g)]; }
};

// Appends spaces up to width `w`; a string already `w` long or longer comes back unchanged, never
// cut.
std::string Pad(const std::string& s, size_t w) { return s + std::string(w > s.size() ? w - s.size() : 0, ' '); }

// Puts fields at 1-based columns.
std::string Cols(std::initializer_list<std::pair<int, std::string>> fields) {
    // Pads to `col - 1` characters before each field. For example, `{{1, "40"}, {12, "90"}}` gives
    // "40", then 9 spaces, then "90" starting at column 12. A field that runs past the next column
    // is followed directly by that next field, with no space.
    std::string line;
    for (auto& [col, text] : fields) {
        line = Pad(line, size_t(col - 1));
        line += text;
    }
    return line;
}

}  // namespace


// One import format per case: the `ImportFormat` value, the header lines, where the columns start
// and whether phase is in degrees.
struct FormatCase {
    const char* label;
    int32_t format;
    std::vector<std::string> head;  // lines before the first data line
    // Only `.first` of each pair is read, by `Cols`; two pairs mean the format has no phase
    // column.
    std::vector<std::pair<int, int>> cols;  // 1-based start of freq, mag[, phase]; empty = tab-separated
    bool degrees;  // phase converted from degrees
};

std::vector<std::string> Lines(std::initializer_list<std::string> first, size_t total) {
    std::vector<std::string> v(first);
    while (v.size() < total) v.push_back("comment");
    return v;
}

TEST_F(ImpDataTest, EveryFormatReadsItsColumnsAndConvertsPhaseAsItShould) {
    const std::string mlssa = "      \"Hz\"  \"Mag (dB)\"       \"deg\"";
    // Guards the exact width of the MLSSA column header the test depends on.
    ASSERT_EQ(mlssa.size(), 34u);
    std::vector<std::string> smaartHead = Lines({"x"}, 18);
    smaartHead[5] = "; Frequency (Hz)\tMagnitude (dB)\tPhase (degrees)";
    smaartHead[8] = "123\tnot data";  // numeric lines before line 18 are not used
    const std::vector<FormatCase> cases = {
        {"clio", 0, {"    Freq\t      dB\t   Phase"}, {{1, 0}, {10, 0}, {19, 0}}, true},
        {"clio2", 0, {"Freq [Hz]   dB   Phase"}, {{1, 0}, {17, 0}, {33, 0}}, true},
        {"mlssa", 1, {"title", mlssa}, {{1, 0}, {12, 0}, {24, 0}}, true},
        {"winair", 2, Lines({" WinAIRR saved file"}, 4), {{1, 0}, {11, 0}, {23, 0}}, false},
        {"smaart", 3, smaartHead, {}, true},
        {"calsod", 6, Lines({"CALSOD"}, 8), {{1, 0}, {10, 0}, {18, 0}}, true},
        {"daas", 7, Lines({"CALSOD"}, 8), {{1, 0}, {10, 0}, {18, 0}}, false},
        {"lsplab", 8, Lines({"CALSOD"}, 8), {{1, 0}, {10, 0}, {18, 0}}, false},
        {"spl", 9, {"    f[Hz] Level[dBSPL]"}, {{1, 0}, {12, 0}}, false},
        {"fft", 10, Lines({"a"}, 7), {{1, 0}, {12, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text;
        for (auto& h : c.head) text += h + "\r\n";
        // Two points: 40 Hz at 90 dB with phase 0, and 80 Hz at 96 dB with phase 90. The grid's 60
        // Hz lies halfway, at 93 dB and phase 45.
        for (auto [f, m, p] : {std::tuple{"40", "90.0", "0"}, std::tuple{"80", "96.0", "90"}}) {
            if (c.cols.empty()) {
                text += std::string(f) + "\t" + m + "\t" + p + "\r\n";
                continue;
            }
            // Two-column formats get no phase field; three-column formats rebuild the line with
            // the phase at its column.
            std::string line = Cols({{c.cols[0].first, f}, {c.cols[1].first, m}});
            if (c.cols.size() > 2) line = Cols({{c.cols[0].first, f}, {c.cols[1].first, m}, {c.cols[2].first, p}});
            text += line + "\r\n";
        }
        // A fresh `ImpData` for each format, so no row or form state carries over from the
        // previous case.
        d = ImpData{};
        d.ImportFormat = c.format;
        d.ImpDataForm.Edit1 = Write(std::string(c.label) + ".txt", text);
        ui::ScopedResponder r;
        ImportMeasurementFiles(d, ctx);
        EXPECT_TRUE(r.calls.empty()) << (r.calls.empty() ? "" : r.calls[0].text);
        EXPECT_TRUE(d.ImpDataForm.Closed);
        EXPECT_FLOAT_EQ(Mag(1, 0), -140.0f);  // 20 Hz: below the measured range
        EXPECT_FLOAT_EQ(Ph(1, 0), 0.0f);
        EXPECT_FLOAT_EQ(Mag(1, 1), 0.0f);     // 40 Hz, 90 dB at the 90 dB reference
        EXPECT_FLOAT_EQ(Mag(1, 2), 3.0f);     // 60 Hz, halfway
        EXPECT_FLOAT_EQ(Mag(1, 3), 6.0f);     // 80 Hz: the last measured value
        EXPECT_FLOAT_EQ(Mag(1, 4), -140.0f);  // above the range
        const bool hasPhase = c.cols.empty() || c.cols.size() > 2;
        // Phase at 60 Hz: 0 when the format has no phase column, π/4 when 45 degrees are converted
        // to radians, and the raw 45 otherwise.
        float expected = !hasPhase ? 0.0f : c.degrees ? float(M_PI / 4) : 45.0f;
        EXPECT_NEAR(Ph(1, 2), expected, 1e-6);
        EXPECT_FLOAT_EQ(Mag(2, 2), 0.0f);  // no second file: row stays 0
    }
}

TEST_F(ImpDataTest, DbuFormatConvertsThroughTheMicrophoneSensitivity) {
    d.ImportFormat = ifMiniLyzer;
    // Sensitivity in volts per pascal (0.01 = 10 mV/Pa), as the expected value below uses it.
    d.MicSensitivity = 0.01f;
    d.ImpDataForm.Edit1 = Write("dbu.txt", "    f[Hz] Level[dBu]\n" + Cols({{1, "40"}, {12, "0"}}) + "\n" +
                                               Cols({{1, "80"}, {12, "6"}}) + "\n");
    ImportMeasurementFiles(d, ctx);
    // 0 dBu = 0.775 V; at 10 mV/Pa that is 77.5 Pa = 20 log10(77.5 / 2e-5) dB SPL.
    const double spl = 20 * std::log10(0.775 / 0.01 / 2e-5);
    // The magnitude is relative to the default 90 dB reference; the 6 dBu point lands exactly 6 dB
    // higher.
    EXPECT_NEAR(Mag(1, 1), spl - 90, 1e-3);
    EXPECT_NEAR(Mag(1, 3), spl + 6 - 90, 1e-3);
    // This format has no phase column, so phase stays 0.
    EXPECT_FLOAT_EQ(Ph(1, 2), 0.0f);
}

TEST_F(ImpDataTest, HeaderMismatchNamesTheFileAndFormat) {
    struct Case { int32_t format; const char* text; const char* name; };
    // Each case gives text that fails that format's header check, together with the format name
    // exactly as the message spells it, spaces included. An empty file counts as a mismatch too.
    for (auto c : {Case{0, "Frequency\n40 90 0\n", "CLIO"}, Case{1, "\"Hz\"\n", "MLSSA"},
                   Case{3, "no header here\n", "SIA Smaart Pro - Transfer Function"},
                   Case{6, "calsod\n", " CALSOD "}, Case{7, "", "DAAS 32 - CALSOD "}}) {
        d = ImpData{};
        d.ImportFormat = c.format;
        std::string path = Write("bad.txt", c.text);
        d.ImpDataForm.Edit1 = path;
        ui::ScopedResponder r;
        ImportMeasurementFiles(d, ctx);
        ASSERT_EQ(r.MessageTexts().size(), 1u) << c.name;
        EXPECT_EQ(r.MessageTexts()[0], path + " is not a valid " + c.name + " exported data file.");
        EXPECT_EQ(r.calls[0].type, ui::MsgType::Plain);
        // Nothing is stored from a refused file.
        EXPECT_FLOAT_EQ(Mag(1, 1), 0.0f);
        EXPECT_EQ(d.ImpDataForm.Edit1, path);  // only a missing file empties the edit
    }
}

TEST_F(ImpDataTest, MissingFileIsLookedUpBesideTheSetupFileThenForgotten) {
    d.ImportFormat = ifMiniLyzerSpl;
    std::ofstream(ctx.SetupFolder + "meas.txt") << "h\n" << Cols({{1, "40"}, {12, "90"}}) << "\n"
                                                 << Cols({{1, "80"}, {12, "96"}}) << "\n";
    // A Windows path that does not exist here, so the import falls back to the file of the same
    // base name in `SetupFolder`.
    d.ImpDataForm.Edit1 = "C:\\Measurements\\meas.txt";
    d.ImpDataForm.Edit2 = "C:\\Measurements\\gone.txt";
    ui::ScopedResponder r;
    ImportMeasurementFiles(d, ctx);
    // The reason is taken from `strerror` rather than written out, matching whatever wording the C
    // library uses.
    const std::string missing = std::strerror(ENOENT);
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"C:\\Measurements\\gone.txt cannot be read (" + missing +
                                                          "), nor " + ctx.SetupFolder + "gone.txt (" + missing + ")."}));
    EXPECT_FLOAT_EQ(Mag(1, 2), 3.0f);
    // Only base names are kept in `ImportFileNames`, for the file found and for the one missing.
    EXPECT_EQ(d.ImportFileNames[1], "meas.txt");
    EXPECT_EQ(d.ImportFileNames[2], "gone.txt");
    EXPECT_EQ(d.ImpDataForm.Edit1, "C:\\Measurements\\meas.txt");
    // A file that cannot be read at either place empties its edit; `Edit1`, read from beside the
    // setup file, keeps its text.
    EXPECT_EQ(d.ImpDataForm.Edit2, "");
    EXPECT_FLOAT_EQ(Mag(2, 2), 0.0f);

    // named by its place beside the setup file: one place to look, one reason
    d = ImpData{};
    // The edit already names the place beside the setup file, so there is no second place and the
    // message gives one reason.
    d.ImpDataForm.Edit1 = ctx.SetupFolder + "gone.txt";
    r.Clear();
    ImportMeasurementFiles(d, ctx);
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{ctx.SetupFolder + "gone.txt cannot be read (" + missing + ")."}));
    EXPECT_EQ(d.ImpDataForm.Edit1, "");
}

// An edit that fills the setup file's field may have been cut by its writer: not read, whatever has
// the cut name; one character less is read. Without a field (the import window) any length is read.
TEST_F(ImpDataTest, AnEditThatFillsTheSetupFilesFieldIsNotRead) {
    const std::string good = "h\n" + Cols({{1, "40"}, {12, "90"}}) + "\n" + Cols({{1, "80"}, {12, "96"}}) + "\n";
    struct Case { size_t length, field; bool read; };
    const Case cases[] = {{99, 100, true}, {100, 100, false}, {100, 0, true}, {150, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " characters, field " + std::to_string(c.field));
        // "C:\M\" is 5 characters, so the edit is exactly `c.length` long; 100 gives 95 'n's. A
        // good file of that base name exists beside the setup file, so only the length rule
        // decides.
        const std::string edit = "C:\\M\\" + std::string(c.length - 5, 'n');
        std::ofstream(ctx.SetupFolder + edit.substr(5), std::ios::binary) << good;
        d = ImpData{};
        d.ImportFormat = ifMiniLyzerSpl;
        d.ImpDataForm.Edit1 = edit;
        ctx.NameField = c.field;
        ui::ScopedResponder r;
        ImportMeasurementFiles(d, ctx);
        const std::vector<std::string> boxes =
            c.read ? std::vector<std::string>{}
                   : std::vector<std::string>{edit + " may be cut short: it fills all 100 characters that a setup "
                                                     "file keeps for a path. It was not read."};
        EXPECT_EQ(r.MessageTexts(), boxes);
        // 3.0 is 60 Hz halfway between 90 and 96 dB, less the 90 dB reference; a refused file
        // leaves 0.
        EXPECT_FLOAT_EQ(Mag(1, 2), c.read ? 3.0f : 0.0f);
        EXPECT_EQ(d.ImpDataForm.Edit1, edit);
        EXPECT_TRUE(d.ImpDataForm.Closed);
    }
}

TEST_F(ImpDataTest, FewerThanTwoDataLinesGiveTheFloorEverywhere) {
    d.ImportFormat = ifMiniLyzerSpl;
    d.ImpDataForm.Edit1 = Write("one.txt", "h\n" + Cols({{1, "60"}, {12, "90"}}) + "\n");
    d.ImpDataForm.Edit2 = Write("none.txt", "h\n");
    ImportMeasurementFiles(d, ctx);
    // Includes index 2 (60 Hz), where the single measured point lies exactly; even there the floor
    // is stored.
    for (int g : {0, 2, 400}) {
        EXPECT_FLOAT_EQ(Mag(1, g), -140.0f);
        EXPECT_FLOAT_EQ(Mag(2, g), -140.0f);
    }
}

TEST_F(ImpDataTest, NonNumbersEndTheImportWithAConversionError) {
    d.ImportFormat = ifMiniLyzerSpl;
    // Empty text, a comma decimal, hex, "inf", a bare exponent and a double sign all fail
    // conversion. The import throws instead of showing a box and leaves the form open.
    for (const char* bad : {"abc", "", "1,5", "0x10", "inf", "1e", "--1"}) {
        // The form is reset on each pass, so the check below shows that this pass left `Closed`
        // false.
        d.ImpDataForm = {};
        d.ImpDataForm.Edit1 = Write("nan.txt", "h\n" + Cols({{1, "40"}, {12, bad}}) + "\n");
        EXPECT_THROW(ImportMeasurementFiles(d, ctx), EConvertError) << bad;
        EXPECT_FALSE(d.ImpDataForm.Closed);
    }
    // A Smaart data line with one tab has a column that is not a number.
    d.ImportFormat = ifSmaart;
    std::string text;
    // Eighteen header lines with the Smaart column header on the fourth; the data line has only
    // two tab-separated fields.
    for (int i = 0; i < 18; ++i) text += (i == 3 ? "; Frequency (Hz)\tMagnitude (dB)\tPhase (degrees)" : "x") + std::string("\n");
    d.ImpDataForm.Edit1 = Write("smaart.txt", text + "40\t90\n");
    EXPECT_THROW(ImportMeasurementFiles(d, ctx), EConvertError);
}

TEST_F(ImpDataTest, FrequencyColumnThatDoesNotRiseIsRefused) {
    d.ImportFormat = ifMiniLyzerSpl;
    // "40" repeats the frequency and "30" falls; both are refused with a message naming the file,
    // and nothing is stored.
    for (const char* second : {"40", "30"}) {
        d.ImpDataForm.Edit1 = Write("flat.txt", "h\n" + Cols({{1, "40"}, {12, "90"}}) + "\n" +
                                                    Cols({{1, second}, {12, "96"}}) + "\n");
        ui::ScopedResponder r;
        ImportMeasurementFiles(d, ctx);
        ASSERT_EQ(r.MessageTexts().size(), 1u);
        EXPECT_NE(r.MessageTexts()[0].find(d.ImpDataForm.Edit1), std::string::npos);
        EXPECT_FLOAT_EQ(Mag(1, 2), 0.0f);
    }
}

TEST_F(ImpDataTest, TextToFloatAcceptsWhatTheConversionAccepts) {
    struct Case { const char* text; double value; };
    // Surrounding blanks and tabs, a leading plus sign, a missing digit on either side of the
    // point and an exponent are all accepted.
    for (auto c : {Case{"  12.5 ", 12.5}, Case{"-3", -3}, Case{"+.5", 0.5}, Case{"1.", 1}, Case{"1E3", 1000},
                   Case{"2.5e-1\t", 0.25}})
        EXPECT_DOUBLE_EQ(TextToFloat(c.text), c.value) << c.text;
}

TEST_F(ImpDataTest, ResetClearsEditsAndShowsTheLinkButtons) {
    // Counts calls to the two link-button hooks; the reset must call each exactly once.
    struct View : LinkButtonsView {
        int enabled = 0, shown = 0;
        void EnableOfflineAndComButtons() override { ++enabled; }
        void ShowUsbAndEthernetButtons() override { ++shown; }
    } view;
    d.ImpDataForm.Edit1 = "a";
    d.ImpDataForm.Edit2 = "b";
    d.ImpDataForm.dBspl.SetValue(70);
    ImpDataReset(d, &view);
    EXPECT_EQ(d.ImpDataForm.Edit1, "");
    EXPECT_EQ(d.ImpDataForm.Edit2, "");
    // The reference returns to 90.0, the value that the other tests' magnitudes are measured
    // against.
    EXPECT_EQ(d.ImpDataForm.dBspl.Text, "90.0");
    EXPECT_EQ(view.enabled, 1);
    EXPECT_EQ(view.shown, 1);
}

// Lines that the Smaart layout skips take no place among the data.
TEST_F(ImpDataTest, SmaartSkippedLinesTakeNoPlace) {
    d.ImportFormat = ifSmaart;
    std::string head;
    for (int i = 0; i < 18; ++i) head += (i == 3 ? "; Frequency (Hz)\tMagnitude (dB)\tPhase (degrees)" : "x") + std::string("\n");
    // Points at 40, 80 and 120 Hz with 90, 94 and 98 dB, and phases 0, 40 and 80 degrees.
    const std::string a = "40\t90\t0\n", b = "80\t94\t40\n", c = "120\t98\t80\n";
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"a comment among the data", a + "; comment\n" + b + c},
        {"a blank last line", a + b + c + "\n"},
        {"an end line", a + b + c + "; end\n"},
    };
    for (const auto& k : cases) {
        d.ImpDataForm = {};
        d.ImpDataForm.Edit1 = Write("smaart.txt", head + k.data);
        ui::ScopedResponder r;
        ImportMeasurementFiles(d, ctx);
        EXPECT_TRUE(r.MessageTexts().empty()) << k.what;
        // Grid: 20, 40, 60, ... Hz; 90 dB is the reference 0 dB.
        EXPECT_FLOAT_EQ(Mag(1, 0), -140.0f) << k.what;
        EXPECT_FLOAT_EQ(Mag(1, 1), 0.0f) << k.what;
        // At 60 Hz, halfway between 90 and 94 dB gives 92, so 2 after the reference. Index 5 (120
        // Hz) gives 98 − 90 = 8, index 3 (80 Hz) carries 40 degrees in radians, and index 6 (140
        // Hz) lies past the last point.
        EXPECT_FLOAT_EQ(Mag(1, 2), 2.0f) << k.what;
        EXPECT_FLOAT_EQ(Mag(1, 5), 8.0f) << k.what;
        EXPECT_NEAR(Ph(1, 3), 40 * M_PI / 180, 1e-6) << k.what;
        EXPECT_FLOAT_EQ(Mag(1, 6), -140.0f) << k.what;
    }
}

// QApplication sets the C library's locale from LANG; the import reads through the program's setting.
TEST_F(ImpDataTest, NumbersUnderACommaLocale) {
    testsupport::CommaCLocale comma;
    // Without a comma locale in force the test would not show that the import ignores the C
    // library's setting.
    ASSERT_TRUE(comma.Active());
    d.ImportFormat = ifMiniLyzerSpl;
    d.ImpDataForm.Edit1 = Write("point.txt", "h\n" + Cols({{1, "40"}, {12, "12.5"}}) + "\n" +
                                                 Cols({{1, "80"}, {12, "-3.5e1"}}) + "\n");
    {
        // The program's separator is set to a point, so "12.5" converts despite the comma C
        // locale. A reference of 0 makes the magnitudes read as written.
        testsupport::ScopedSeparators point('.');
        d.ImpDataForm.dBspl.SetValue(0);
        ImportMeasurementFiles(d, ctx);
        EXPECT_FLOAT_EQ(Mag(1, 1), 12.5f);
        EXPECT_FLOAT_EQ(Mag(1, 3), -35.0f);
    }
    {
        // With a comma separator the same file does not convert, and says so.
        testsupport::ScopedSeparators commaSeparator(',', '.');
        d.ImpDataForm.dBspl.SetValue(0);  // "0,0" now
        // The previous import closed the form, so it is reopened before the next run.
        d.ImpDataForm.Closed = false;
        // The file written with points no longer converts once the program's separator is a comma.
        EXPECT_THROW(ImportMeasurementFiles(d, ctx), EConvertError);
        d.ImpDataForm.Edit1 = Write("comma.txt", "h\n" + Cols({{1, "40"}, {12, "12,5"}}) + "\n" +
                                                     Cols({{1, "80"}, {12, "-3,5e1"}}) + "\n");
        ImportMeasurementFiles(d, ctx);
        EXPECT_FLOAT_EQ(Mag(1, 1), 12.5f);
        EXPECT_FLOAT_EQ(Mag(1, 3), -35.0f);
    }
}

// A measured file is read only when it is a regular file: a device would be read without end, a
// FIFO would wait for a writer for ever.
TEST_F(ImpDataTest, FilesThatAreNotRegularAreRefusedWithTheirName) {
    // A FIFO, a folder and /dev/zero are tried as named. A FIFO is also placed beside the setup
    // file for the case whose Windows path does not exist.
    const std::string fifo = (dir / "fifo.txt").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((ctx.SetupFolder + "beside.txt").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.txt");
    struct Case { std::string edit, refused; };
    const Case cases[] = {
        {"/dev/zero", "/dev/zero"},
        {fifo, fifo},
        {(dir / "folder.txt").string(), (dir / "folder.txt").string()},
        {"C:\\Measurements\\beside.txt", ctx.SetupFolder + "beside.txt"},  // the second place to look
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        d = ImpData{};
        d.ImportFormat = ifMiniLyzerSpl;
        d.ImpDataForm.Edit1 = c.edit;
        ui::ScopedResponder r;
        ImportMeasurementFiles(d, ctx);
        // The message names the path actually refused; for the fallback case that is the path in
        // `SetupFolder`, not the edit.
        EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{c.refused + " is not a regular file."}));
        EXPECT_EQ(r.calls.at(0).type, ui::MsgType::Plain);
        EXPECT_EQ(d.ImpDataForm.Edit1, c.edit);
        EXPECT_FLOAT_EQ(Mag(1, 2), 0.0f);
        EXPECT_TRUE(d.ImpDataForm.Closed);
    }
}

TEST_F(ImpDataTest, AFileLargerThanTheBoundIsRefused) {
    // A file of exactly the bound is read and then fails the CLIO header check; one byte more is
    // refused by size before any reading.
    for (size_t size : {MaxMeasuredFileBytes, MaxMeasuredFileBytes + 1}) {
        const std::string path = Write("big.txt", "");
        fs::resize_file(path, size);  // a sparse file of zero bytes, no line end
        d = ImpData{};
        d.ImportFormat = ifClio;
        d.ImpDataForm.Edit1 = path;
        ui::ScopedResponder r;
        ImportMeasurementFiles(d, ctx);
        const std::string text = size > MaxMeasuredFileBytes
                                     ? path + " is too large for a measured response (more than 16 MiB)."
                                     : path + " is not a valid CLIO exported data file.";  // read, then checked
        EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{text}));
    }
}

// Whatever keeps the named file from being read, the file of its name beside the setup file is read
// in its place; only when that fails too does the refusal show.
TEST_F(ImpDataTest, ARefusedFileIsReadByItsNameBesideTheSetupFile) {
    // Each kind of unreadable file is crossed with three states of its namesake beside the setup
    // file: a good file, nothing, or a folder.
    const std::string fifo = (dir / "fifo.txt").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder.txt");
    const std::string big = Write("big.txt", "");
    fs::resize_file(big, MaxMeasuredFileBytes + 1);
    const std::string good = "h\n" + Cols({{1, "40"}, {12, "90"}}) + "\n" + Cols({{1, "80"}, {12, "96"}}) + "\n";
    struct Case { std::string edit, name, refusal; };
    const Case cases[] = {
        {fifo, "fifo.txt", fifo + " is not a regular file."},
        {(dir / "folder.txt").string(), "folder.txt", (dir / "folder.txt").string() + " is not a regular file."},
        {"/dev/zero", "zero", "/dev/zero is not a regular file."},
        {big, "big.txt", big + " is too large for a measured response (more than 16 MiB)."},
    };
    enum Beside { Good, Nothing, Refused };
    for (const auto& c : cases)
        for (Beside beside : {Good, Nothing, Refused}) {
            SCOPED_TRACE(c.edit + (beside == Good      ? " beside a good file"
                                   : beside == Nothing ? " alone"
                                                       : " beside a folder"));
            const fs::path there = ctx.SetupFolder + c.name;
            // Clears the previous pass's file or folder so that each state starts from nothing.
            fs::remove_all(there);
            if (beside == Good) std::ofstream(there, std::ios::binary) << good;
            if (beside == Refused) fs::create_directories(there);
            d = ImpData{};
            d.ImportFormat = ifMiniLyzerSpl;
            d.ImpDataForm.Edit1 = c.edit;
            ui::ScopedResponder r;
            ImportMeasurementFiles(d, ctx);
            // When the fallback also fails, only the named file's refusal is shown, with no second
            // reason added.
            const std::vector<std::string> boxes = beside == Good ? std::vector<std::string>{}
                                                                  : std::vector<std::string>{c.refusal};
            EXPECT_EQ(r.MessageTexts(), boxes);
            EXPECT_FLOAT_EQ(Mag(1, 2), beside == Good ? 3.0f : 0.0f);
            EXPECT_EQ(d.ImpDataForm.Edit1, c.edit);
            EXPECT_TRUE(d.ImpDataForm.Closed);
        }
}

TEST_F(ImpDataTest, NoMemoryForTheFileEndsTheImportWithTheMessage) {
    // Every read throws `bad_alloc`; both files are named, yet one message is shown and the form
    // stays open.
    ctx.ReadFile = [](const std::string&) -> shell::RegularFile { throw std::bad_alloc(); };
    d.ImpDataForm.Edit1 = "a.txt";
    d.ImpDataForm.Edit2 = "b.txt";
    ui::ScopedResponder r;
    ImportMeasurementFiles(d, ctx);
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Not enough memory. Please close the others programs."}));
    EXPECT_FALSE(d.ImpDataForm.Closed);
}

// Every measured value is kept as a float: one beyond its range is refused as text that does not
// convert is, never kept as infinity.
TEST_F(ImpDataTest, ValuesBeyondTheFloatAreRefused) {
    const std::string clio = "    Freq\t      dB\t   Phase\n" + Cols({{1, "40"}, {10, "90"}, {19, "0"}}) + "\n";
    const std::string spl = "h\n" + Cols({{1, "40"}, {12, "90"}}) + "\n";
    const std::string dbu = "    f[Hz] Level[dBu]\n" + Cols({{1, "40"}, {12, "90"}}) + "\n";
    struct Case { int32_t format; std::string head, line, value; };
    // Values beyond the float range appear in the frequency, magnitude and phase columns and as an
    // SPL level. The dBu case holds a level that fits a float but whose conversion to dB SPL
    // overflows.
    const Case cases[] = {
        {ifClio, clio, Cols({{1, "1e39"}, {10, "90"}, {19, "0"}}), "1e39"},
        {ifClio, clio, Cols({{1, "80"}, {10, "1e39"}, {19, "0"}}), "1e39"},
        {ifClio, clio, Cols({{1, "80"}, {10, "90"}, {19, "-4e38"}}), "-4e38"},
        {ifMiniLyzerSpl, spl, Cols({{1, "80"}, {12, "3.5e38"}}), "3.5e38"},
        {ifMiniLyzer, dbu, Cols({{1, "80"}, {12, "3e38"}}), "3e38"},  // a level whose dB SPL overflows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        d = ImpData{};
        d.ImportFormat = c.format;
        d.ImpDataForm.Edit1 = Write("big.txt", c.head + c.line + "\n");
        try {
            ImportMeasurementFiles(d, ctx);
            ADD_FAILURE() << "kept";
        } catch (const EConvertError& e) {
            const std::string what = e.what();
            // `rfind` at position 0 tests that the message starts with a quote followed by the
            // value exactly as written.
            EXPECT_EQ(what.rfind("'" + c.value, 0), 0u) << what;
            EXPECT_NE(what.find("' is not a valid floating point value"), std::string::npos) << what;
        }
        EXPECT_FALSE(d.ImpDataForm.Closed);
    }
    // The largest float itself is kept.
    d = ImpData{};
    d.ImportFormat = ifMiniLyzerSpl;
    d.ImpDataForm.Edit1 = Write("max.txt", "h\n" + Cols({{1, "40"}, {12, "90"}}) + "\n" +
                                               Cols({{1, "80"}, {12, "3.4028234e38"}}) + "\n");
    // A value just within the float range is kept, and subtracting the reference leaves it finite.
    EXPECT_NO_THROW(ImportMeasurementFiles(d, ctx));
    EXPECT_TRUE(std::isfinite(Mag(1, 3)));
}
