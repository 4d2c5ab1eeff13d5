/*
 * Imports up to two measured frequency-response files into rows 1 and 2 of ImpData. Each path is
 * read, with a fallback by file name in the setup folder, and checked against its format's header.
 * Its lines are parsed into frequency, magnitude and phase entries, read from fixed columns or
 * from tab-separated fields. The entries are then interpolated linearly onto the shared frequency
 * grid, with the reference level subtracted; grid points outside the measured range get −140 and
 * phase 0. A problem with one file shows a message and leaves its row as it was, while running out
 * of memory ends the import with the window still open.
 */
#include "kormund/dsp/impdata.h"

#include <QSettings>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>
#include <string_view>

#include "numbers/Numbers.h"
#include "shell/FileText.h"
#include "ui/Dialogs.h"
#include "ui/Text.h"

namespace kormund {
namespace {

struct Columns { int from, to; };  // 1-based, inclusive; {0,0} = none

enum class HeaderCheck { Exact, ClioLayouts, Search, None };

struct FormatInfo {
    const char* name;
    HeaderCheck check;
    int headerLine;
    const char* header;
    int firstDataLine;
    Columns freq, mag, phase;
    bool degrees;  // phase converted to radians after resampling
};

const std::string kMlssaHeader = std::string("      \"Hz\"  \"Mag (dB)\"       \"deg\"");

// The format number indexes the table directly, so it must be 0..10; ImportOne checks that range
// before calling. The Smaart row has no columns because its lines are split at tabs instead.
const FormatInfo& Format(int32_t f) {
    static const FormatInfo table[11] = {
        {"CLIO", HeaderCheck::ClioLayouts, 0, "    Freq\t      dB\t   Phase", 1, {1, 8}, {10, 17}, {19, 26}, true},
        {"MLSSA", HeaderCheck::Exact, 1, kMlssaHeader.c_str(), 2, {1, 10}, {12, 22}, {24, 34}, true},
        {"WINAIR", HeaderCheck::Exact, 0, " WinAIRR saved file", 4, {1, 10}, {11, 22}, {23, 34}, false},
        {"SIA Smaart Pro - Transfer Function", HeaderCheck::Search, 1,
         "; Frequency (Hz)\tMagnitude (dB)\tPhase (degrees)", 18, {}, {}, {}, true},
        {"MiniLyzer", HeaderCheck::Exact, 0, "    f[Hz] Level[dBu]", 1, {1, 9}, {12, 20}, {0, 0}, false},
        {"", HeaderCheck::None, 0, "", 0, {}, {}, {}, false},
        {" CALSOD ", HeaderCheck::Exact, 0, "CALSOD", 8, {1, 9}, {10, 17}, {18, 25}, true},
        {"DAAS 32 - CALSOD ", HeaderCheck::Exact, 0, "CALSOD", 8, {1, 9}, {10, 17}, {18, 25}, false},
        {"LoudSpeaker Lab - CALSOD ", HeaderCheck::Exact, 0, "CALSOD", 8, {1, 9}, {10, 17}, {18, 25}, false},
        {"MiniLyzerSPL", HeaderCheck::None, 0, "", 1, {1, 9}, {12, 20}, {0, 0}, false},
        {"MiniLyzerFFT", HeaderCheck::None, 0, "", 7, {1, 9}, {12, 18}, {0, 0}, false},
    };
    return table[f];
}

constexpr Columns kClio2Freq{1, 9}, kClio2Mag{17, 24}, kClio2Phase{33, 39};

std::string_view Slice(std::string_view line, Columns c) {
    // A start past the end of the line gives an empty view, and substr shortens a range that runs
    // past the end. Example: {10,17} on a 12-character line gives characters 10..12.
    size_t from = size_t(c.from - 1);
    if (from >= line.size()) return {};
    return line.substr(from, size_t(c.to - c.from + 1));
}

// Lines 0..39 are all that a header check looks at.
constexpr size_t HeadLines = 40;

std::string AfterLastSeparator(const std::string& path) {
    size_t p = path.find_last_of("\\/");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// Fills grid points 0..points inclusive, that is points+1 values.
void FillRow(ImpData& d, int k, int32_t points, float mag, float ph) {
    for (int32_t g = 0; g <= points; ++g) {
        d.MeasuredMagnitude[k][size_t(g)] = mag;
        d.MeasuredPhase[k][size_t(g)] = ph;
    }
}

bool HeaderMatches(const std::vector<std::string_view>& lines, const FormatInfo& f, bool& secondClio) {
    secondClio = false;
    switch (f.check) {
        case HeaderCheck::None: return true;
        case HeaderCheck::Exact:
            return size_t(f.headerLine) < lines.size() && lines[size_t(f.headerLine)] == f.header;
        case HeaderCheck::ClioLayouts:
            if (lines.empty()) return false;
            if (lines[0] == f.header) return true;
            // Only the first line decides between the two CLIO layouts.
            if (lines[0].substr(0, 9) == "Freq [Hz]") {
                secondClio = true;
                return true;
            }
            return false;
        case HeaderCheck::Search:
            for (size_t i = 1; i <= 39 && i < lines.size(); ++i)
                if (lines[i] == f.header) return true;
            return false;
    }
    return false;
}

// A value as the float that keeps it; one beyond its range is refused as the conversion refuses text.
float Stored(long double v, std::string_view text) {
    // Written as a negated comparison so that NaN is refused along with values beyond the float
    // range, e.g. 1e39.
    if (!(std::fabs(v) <= std::numeric_limits<float>::max()))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return float(v);
}

float Number(std::string_view text) { return Stored(TextToFloat(std::string(text)), text); }

enum class Found { Text, Missing, Refused };

// One place to look: the file's text, nothing there (errno), or a file refused with the reason why.
struct Attempt {
    Found found = Found::Missing;
    std::string refusal;
    int error = ENOENT;
};

Attempt ReadAt(const ImportContext& ctx, const std::string& path, std::string& text) {
    shell::RegularFile file = ctx.ReadFile(path);
    switch (file.Status) {
        // A failed open that reports no error number is reported as ENOENT.
        case shell::RegularFile::CannotOpen: return {Found::Missing, {}, file.Error ? file.Error : ENOENT};
        case shell::RegularFile::NotRegular: return {Found::Refused, ui::FileName(path) + " is not a regular file."};
        case shell::RegularFile::Read: break;
    }
    // A file is refused, not truncated, when it exceeds the byte limit; the message states the
    // limit in MiB.
    if (file.Bytes.size() > MaxMeasuredFileBytes)
        return {Found::Refused, ui::FileName(path) + " is too large for a measured response (more than " +
                                    std::to_string(MaxMeasuredFileBytes >> 20) + " MiB)."};
    text = std::move(file.Bytes);
    return {Found::Text, {}};
}

// The measured file of an edit: under its path, else, whatever kept that from being read, by its
// name in the setup file's folder. When neither gives a text, the first refusal shows its message,
// or, with nothing at either place, a message names both.
Found ReadMeasured(const ImportContext& ctx, const std::string& edit, const std::string& name, std::string& text) {
    // The setup file spells them in Latin-1; the file system in its own encoding.
    const auto asPath = [](const std::string& latin1) {
        return ui::PathFromQt(QString::fromLatin1(latin1.data(), qsizetype(latin1.size())));
    };
    // The edit's own path is tried first; only a text found there skips the second place.
    const Attempt first = ReadAt(ctx, asPath(edit), text);
    if (first.found == Found::Text) return Found::Text;
    const std::string beside = ctx.SetupFolder + asPath(name);
    // When both places name the same path, it is read once and the message names it once. The
    // untried Attempt defaults to Missing.
    const bool twice = beside != asPath(edit);
    const Attempt second = twice ? ReadAt(ctx, beside, text) : Attempt{};
    if (second.found == Found::Text) return Found::Text;
    // A refusal at the first place wins over one at the second, and a refusal silences the "cannot
    // be read" message.
    const Attempt& refused = first.found == Found::Refused ? first : second;
    if (refused.found == Found::Refused) {
        ui::ShowMessage(refused.refusal);
        return Found::Refused;
    }
    std::string missing = ui::FileName(asPath(edit)) + " cannot be read (" + ui::SystemReason(first.error) + ")";
    if (twice) missing += ", nor " + ui::FileName(beside) + " (" + ui::SystemReason(second.error) + ")";
    ui::ShowMessage(missing + ".");
    return Found::Missing;
}

// The parsed entries, one per data line that the format reads.
struct Entries {
    std::vector<float> freq, mag, ph;
    // The line index is 0-based; messages show it plus one.
    std::vector<size_t> lineOf;  // the line each entry was read from
    size_t size() const { return freq.size(); }
    void Add(float f, float m, float p, size_t line) {
        freq.push_back(f);
        mag.push_back(m);
        ph.push_back(p);
        lineOf.push_back(line);
    }
};

void ParseLine(const ImpData& d, int32_t fmt, std::string_view line, Columns cf, Columns cm, Columns cp,
               size_t index, Entries& e) {
    if (fmt == ifSmaart) {
        // Smaart lines that do not start with a digit, such as comment lines, are skipped. A data
        // line needs two tabs, and only up to 15 characters of the third field are read.
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) return;
        const size_t t1 = line.find('\t');
        const size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string_view::npos)
            throw EConvertError("'" + std::string(line) + "' is not a valid floating point value");
        const float f = Number(line.substr(0, t1));
        const float m = Number(line.substr(t1 + 1, t2 - t1 - 1));
        e.Add(f, m, Number(line.substr(t2 + 1, 15)), index);
    } else if (fmt == ifMiniLyzer) {
        const float f = Number(Slice(line, cf));
        const std::string_view levelText = Slice(line, cm);
        const long double level = TextToFloat(std::string(levelText));
        // The dBu level becomes volts against 0.775 V, is divided by the sensitivity, and is
        // expressed in dB against 2e-5. Example: 0 dBu with sensitivity 0.0775 gives 10, and
        // 20·log10(10/2e-5) ≈ 114 dB.
        const long double volts = std::pow(10.0L, level / 20.0L) * 0.775L / d.MicSensitivity;
        e.Add(f, Stored(20.0L * std::log10(volts / 2e-5L), levelText), 0.0f, index);
    } else {
        const float f = Number(Slice(line, cf));
        const float m = Number(Slice(line, cm));
        // A format without a phase column stores phase 0.
        e.Add(f, m, cp.from ? Number(Slice(line, cp)) : 0.0f, index);
    }
}

// One file into row k; false when the import must end (no memory).
bool ImportOne(ImpData& d, const ImportContext& ctx, int k, std::string& edit) {
    const int32_t points = ctx.Grid->GridPoints;
    if (edit.empty()) return true;
    d.ImportFileNames[size_t(k)] = AfterLastSeparator(edit);
    // A path that fills the whole name field is skipped with a message and its row keeps the zeros
    // set by the caller.
    if (ctx.NameField && edit.size() >= ctx.NameField) {
        // Writers cut a longer path to the field: a file of the cut name is not the one measured.
        ui::ShowMessage(edit + " may be cut short: it fills all " + std::to_string(ctx.NameField) +
                        " characters that a setup file keeps for a path. It was not read.");
        return true;
    }
    std::string text;
    Entries e;
    bool secondClio = false;
    const int32_t fmt = d.ImportFormat;
    try {
        const Found found = ReadMeasured(ctx, edit, d.ImportFileNames[size_t(k)], text);
        // A file missing at both places empties the path field; a refused file keeps it.
        if (found == Found::Missing) edit.clear();
        if (found != Found::Text) return true;
        if (fmt < 0 || fmt > ifMiniLyzerFft) return true;  // no such layout: the row stays 0
        if (fmt == ifNone) {
            // Nothing is parsed: every grid point lies outside the (empty) measured range.
            FillRow(d, k, points, -140.0f, 0.0f);
            return true;
        }
        const FormatInfo& f = Format(fmt);
        shell::LineCursor cursor(text);
        std::vector<std::string_view> head;
        // Up to 40 lines are kept for the header check. Data lines within them are parsed from the
        // head, and the rest come from the cursor, with the line index running on.
        for (std::string_view line; head.size() < HeadLines && cursor.Next(line);) head.push_back(line);
        if (!HeaderMatches(head, f, secondClio)) {
            ui::ShowMessage(edit + " is not a valid " + f.name + " exported data file.");
            return true;
        }
        const Columns cf = secondClio ? kClio2Freq : f.freq;
        const Columns cm = secondClio ? kClio2Mag : f.mag;
        const Columns cp = secondClio ? kClio2Phase : f.phase;
        size_t index = size_t(f.firstDataLine);
        for (; index < head.size(); ++index) ParseLine(d, fmt, head[index], cf, cm, cp, index, e);
        for (std::string_view line; cursor.Next(line); ++index) ParseLine(d, fmt, line, cf, cm, cp, index, e);
        // The entry after the last data line counts as 0.
        e.Add(0.0f, 0.0f, 0.0f, index);
    } catch (const std::bad_alloc&) {
        ui::ShowMessage(OutOfMemoryText);
        return false;
    }
    const FormatInfo& f = Format(fmt);
    // The sentinel is not counted in n; fewer than two real entries fill the row as out of range.
    const size_t n = e.size() - 1;
    if (n < 2) {
        FillRow(d, k, points, -140.0f, 0.0f);
        return true;
    }
    // A zero-width or falling segment cannot be interpolated.
    for (size_t s = 0; s + 1 < n; ++s) {
        if (!(e.freq[s + 1] > e.freq[s])) {
            ui::ShowMessage(edit + " : the frequency column must rise from line to line (line " +
                            std::to_string(e.lineOf[s + 1] + 1) + ").");
            return true;
        }
    }

    const auto& freq = e.freq;
    const auto& mag = e.mag;
    const auto& ph = e.ph;
    const float fmax = freq[n - 1], fmin = freq[0];
    const long double reference = d.ImpDataForm.dBspl.Value();
    size_t s = 0;
    bool stop = false;
    for (int32_t g = 0; g <= points; ++g) {
        const long double fg = ctx.Grid->FreqGrid[size_t(g)];
        // The segment advances while the grid frequency has reached the next entry, so the grid
        // must rise. Example: entries 20, 40, 80 and a grid point of 30 use segment 0 at half its
        // width. Once s reaches the last real entry, its partner is the sentinel: a point equal to
        // fmax reads mag[n−1], and larger ones are replaced below.
        while (!stop && fg > freq[s] && fg >= freq[s + 1]) {
            ++s;
            if (s == n - 1) stop = true;
        }
        const long double slopeBase = (long double)freq[s + 1] - freq[s];
        // The reference from the dBspl field is subtracted: with the reset value 90, a measured 95
        // dB becomes 5.
        long double m = mag[s] + (mag[s + 1] - (long double)mag[s]) / slopeBase * (fg - freq[s]) - reference;
        long double p = ph[s] + (ph[s + 1] - (long double)ph[s]) / slopeBase * (fg - freq[s]);
        // Phase is interpolated in the file's unit and converted to radians only afterwards.
        if (f.degrees) p = p * 3.14159265358979323846264338327950288L / 180.0L;
        // Points below fmin are extrapolated from segment 0 and points above fmax from the
        // sentinel segment; both are overwritten here.
        if (fg > fmax || fg < fmin) {
            m = -140.0L;
            p = 0.0L;
        }
        d.MeasuredMagnitude[size_t(k)][size_t(g)] = float(m);
        d.MeasuredPhase[size_t(k)][size_t(g)] = float(p);
    }
    return true;
}

}  // namespace

shell::RegularFile ReadMeasuredFile(const std::string& path) {
    // The limit passed is one byte above MaxMeasuredFileBytes, the size beyond which ReadAt
    // refuses a file.
    return shell::ReadRegularFile(path, MaxMeasuredFileBytes + 1);
}

double TextToFloat(const std::string& text) {
    long double v = 0;
    // Text that does not parse, and results that are infinite or NaN, are refused with the same
    // message.
    if (!num::StrToFloat(text, v) || !std::isfinite(double(v)))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return double(v);
}

void ImportMeasurementFiles(ImpData& d, const ImportContext& ctx) {
    // Both rows are zeroed first, so an empty or skipped path leaves zeros in its row.
    FillRow(d, 1, ctx.Grid->GridPoints, 0.0f, 0.0f);
    FillRow(d, 2, ctx.Grid->GridPoints, 0.0f, 0.0f);
    // Slot 0 is unused so that k stays 1-based like the rows.
    std::string* edits[3] = {nullptr, &d.ImpDataForm.Edit1, &d.ImpDataForm.Edit2};
    for (int k = 1; k <= 2; ++k)
        if (!ImportOne(d, ctx, k, *edits[k])) return;  // the window stays open
    // The window closes only when neither file ran out of memory.
    d.ImpDataForm.Closed = true;
}

void ImpDataReset(ImpData& d, LinkButtonsView* linkButtons) {
    d.ImpDataForm.Edit1.clear();
    d.ImpDataForm.Edit2.clear();
    // Reset clears both paths and sets the reference level to 90; the link buttons change only
    // when a view is given.
    d.ImpDataForm.dBspl.SetValue(90);
    if (linkButtons) {
        linkButtons->EnableOfflineAndComButtons();
        linkButtons->ShowUsbAndEthernetButtons();
    }
}

float LoadMicSensitivity() {
    QSettings settings;
    bool ok = false;
    float v = settings.value("MicSensitivity", DefaultMicSensitivity).toFloat(&ok);
    // A value that is not a number, is not positive or is not finite falls back to the default.
    return (ok && v > 0.0f && std::isfinite(v)) ? v : DefaultMicSensitivity;
}

}  // namespace kormund
