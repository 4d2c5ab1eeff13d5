// Every text file the programs read, written with each kind of line end: LF, CR LF, a lone CR (as
// older editors write) and a mix of the three. Each reader, through its own entry point, gives for
// every kind what it gives for LF.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kormund/Program.h"
#include "kormund/WSerial_Interface.h"
#include "kormund/dsp/FreqGrid.h"
#include "kormund/dsp/impdata.h"
#include "shell/FileText.h"
#include "tavrel/Flashing.h"
#include "tavrel/MainUnit.h"
#include "tavrel/WebUpdate.h"
#include "ui/Dialogs.h"
#include "verinfo/VerInfo.h"

namespace {

// Reads the file's bytes unchanged, binary mode keeping every CR; a file that will not open adds a
// non-fatal failure naming the path and gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fixture's lines (its file has LF or CR LF ends).
std::vector<std::string> FixtureLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = ReadAll(path);
    // Splits on LF only and drops one CR before it, so LF and CR LF fixtures give the same lines;
    // a final LF adds no empty line: "a\r\nb\n" gives {"a", "b"}, "a\n\n" gives {"a", ""}.
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

enum class Ends { LF, CRLF, CR, Mixed };
const char* Name(Ends e) {
    switch (e) {
        case Ends::LF: return "LF";
        case Ends::CRLF: return "CR LF";
        case Ends::CR: return "CR";
        case Ends::Mixed: return "mixed";
    }
    return "";
}

// The lines joined with the kind's line ends; the mix takes CR, CR LF and LF in turn (a CR is never
// followed by a lone LF, which would read as one CR LF).
std::string Join(const std::vector<std::string>& lines, Ends ends, bool finalEnd) {
    // Line i gets mix[i % 3]: for {"a", "", "b"} with a final end the text is "a\r\r\nb\n".
    static const char* const mix[] = {"\r", "\r\n", "\n"};
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        // Without finalEnd the last line gets no end: {"a", "b"} in LF gives "a\nb" rather than
        // "a\nb\n"; an empty vector gives "".
        if (i + 1 == lines.size() && !finalEnd) break;
        switch (ends) {
            case Ends::LF: text += "\n"; break;
            case Ends::CRLF: text += "\r\n"; break;
            case Ends::CR: text += "\r"; break;
            case Ends::Mixed: text += mix[i % 3]; break;
        }
    }
    return text;
}

// Hashes the raw bytes into 16 lowercase hex digits, so two large buffers can be compared as short
// texts; out holds the 16 digits and the terminating NUL that snprintf writes.
std::string Digest(const void* data, size_t size) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    // The separator goes in only once out is non-empty, so leading empty parts leave no trace:
    // {"", "x"} gives "x", while {"a", "", "b"} gives "a |  | b".
    for (const auto& p : parts) out += (out.empty() ? "" : " | ") + p;
    return out;
}

struct NoWindow : tavrel::WebUpdateView {
    void SetInfoText(const std::string&) override {}
    void SetGaugeMax(int) override {}
    void SetGaugeProgress(int) override {}
    void RepaintInfo() override {}
    void SetSpeedText(const std::string&) override {}
    void SetDownloadControlsVisible(bool) override {}
    void CloseAppImageClick() override {}
};

struct Reader {
    std::string name;
    std::vector<std::string> lines;
    // What the reader gives with LF ends after every line; one ending in a blank is its start.
    std::string lfResult;
    // The reader's result on a file of this text, told as a text to compare.
    std::function<std::string(const std::string& text)> read;
};

// Each written file lives in dir, which is removed with the fixture, so every test starts with an
// empty folder.
class LineEnds : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Unnamed files are numbered 1, 2, 3 in turn so none overwrites another; a named file reuses
    // its name, each write replacing the last.
    int files = 0;
    std::string Write(const std::string& text, const std::string& name = "") {
        const std::string path = dir.path().toStdString() + "/" + (name.empty() ? std::to_string(++files) : name);
        // The temporary stream is flushed and closed at the end of this statement, before any
        // reader opens the path; binary mode writes the CR and LF bytes exactly as Join made them.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::string Hex(bool ok, const tavrel::FirmwareImageArray& image, const std::string& error) {
        // On success the digest covers the whole image object, so every line-end kind must fill it
        // byte for byte alike; on failure the error text itself is compared.
        return ok ? "ok " + Digest(image.data(), sizeof image) : "refused: " + error;
    }

    std::vector<Reader> Readers() {
        const std::vector<std::string> firmware = FixtureLines(TAVREL_DIR "soxelb24.fw");
        const std::vector<std::string> listing = FixtureLines(KORMUND_DIR "xelb22dsp.lst");
        // The listing plus one empty last line, which must still give the same line count as the
        // plain listing.
        std::vector<std::string> listingAndEmptyLine = listing;
        listingAndEmptyLine.push_back("");
        return {
            {"HEX file", firmware, "ok ",
             [this](const std::string& text) {
                 auto image = std::make_unique<tavrel::FirmwareImageArray>();
                 std::string error;
                 // This case goes through a written file; the next hands the same text straight to
                 // the parser, so both paths are checked.
                 const bool ok = tavrel::ReadHexFile(Write(text), *image, error);
                 return Hex(ok, *image, error);
             }},
            {"HEX text", firmware, "ok ",
             [](const std::string& text) {
                 auto image = std::make_unique<tavrel::FirmwareImageArray>();
                 std::string error;
                 const bool ok = tavrel::ParseHexText(text, *image, error);
                 return Hex(ok, *image, error);
             }},
            {"version file, newer", {"5311", "setup.run", "further lines are ignored"},
             tavrel::WebUpdate::NewerVersionQuestion, [this](const std::string& text) { return Offer(text); }},
            {"version file, the same", {"5310", "setup.run"}, "", [this](const std::string& text) { return Offer(text); }},
            {"model list", FixtureLines(MODEL_LIST), "43 lines: MODELS | ORB-5 | ORB-8 | ",
             [this](const std::string& text) { return Models(text); }},
            {"model list, empty lines and blanks", {"MODELS", "", "ORB-5 ", " ORB-8", "", ""},
             "6 lines: MODELS |  | ORB-5  |  ORB-8 |  | ", [this](const std::string& text) { return Models(text); }},
            {"switch file, on", {"1", "anything"}, "on",
             [this](const std::string& text) { return Switch(text); }},
            {"switch file, blank after the 1", {"1 ", "1"}, "off",
             [this](const std::string& text) { return Switch(text); }},
            {"DSP listing", listing, "ok 1536 lines ",
             [this](const std::string& text) { return Listing(text); }},
            {"DSP listing, one empty line after it", listingAndEmptyLine, "ok 1536 lines ",
             [this](const std::string& text) { return Listing(text); }},
            {"measured file", FixtureLines(KORMUND_DIR "measured/woofer-clio.txt"), "no box, ",
             [this](const std::string& text) { return Measured(text); }},
            {"version block",
             {"FixedFileVersion=1.9.0.0", "Translation=0c0a04e4", "", "\\StringFileInfo\\0C0A04E4\\FileVersion=1.9.0.0 "},
             "1.9.0.0 0C0A04E4 \\StringFileInfo\\0C0A04E4\\FileVersion='1.9.0.0 '",
             [](const std::string& text) {
                 const auto info = verinfo::ParseVersionBlock(text);
                 if (!info) return std::string("none");
                 std::string out = verinfo::FileVersionText(*info);
                 for (const auto& t : info->translations) out += " " + t;
                 for (const auto& [key, value] : info->values) out += " " + key + "='" + value + "'";
                 return out;
             }},
        };
    }

    std::string Offer(const std::string& text) {
        net::UpdateSettings offline;  // an installer named is never fetched
        offline.UpdateBaseUrl = "fuzz:/";
        NoWindow view;
        ui::ScopedResponder boxes;
        // The folder passed ends in a slash, as Write's paths do; {5, 3, 1, 0} is the version the
        // text's version is weighed against.
        tavrel::WebUpdate(view, dir.path().toStdString() + "/").OfferNewerVersion(text, {5, 3, 1, 0}, offline);
        return Joined(boxes.MessageTexts());
    }

    std::string Models(const std::string& text) {
        // nullopt reads as "unreadable"; otherwise the count and the lines themselves, so an extra
        // or lost trailing empty line changes the result.
        const auto lines = tavrel::ReadModelListFile(Write(text, "zkcab.dat"));
        return lines ? std::to_string(lines->size()) + " lines: " + Joined(*lines) : "unreadable";
    }

    std::string Switch(const std::string& text) {
        const auto on = tavrel::SwitchFileTurnsOn(Write(text, "backdoor.txt"));
        return !on ? "unreadable" : *on ? "on" : "off";
    }

    std::string Listing(const std::string& text) {
        kormund::Program p;
        const bool ok = kormund::LoadDspProgramListing(p, Write(text, "xelb22dsp.lst"));
        std::string all;
        // Each line is followed by "|" so line boundaries reach the digest: {"ab"} and {"a", "b"}
        // hash differently.
        for (const auto& l : p.Serial.DspProgramListing) all += l + "|";
        return std::string(ok ? "ok " : "refused ") + std::to_string(p.Serial.DspProgramListing.size()) +
               " lines " + Digest(all.data(), all.size());
    }

    std::string Measured(const std::string& text) {
        kormund::TFreqGrid grid;
        // The grid is built at 48000 from its own point count and frequency range before the
        // import reads against it.
        kormund::BuildFrequencyGrid(grid, 48000, grid.GridPoints, grid.GridMinFreq, grid.GridMaxFreq);
        kormund::ImportContext ctx;
        ctx.Grid = &grid;
        ctx.SetupFolder = dir.path().toStdString() + "/";
        auto d = std::make_unique<kormund::ImpData>();
        d->ImportFormat = kormund::ifClio;
        d->ImpDataForm.Edit1 = Write(text, "woofer-clio.txt");
        ui::ScopedResponder boxes;
        kormund::ImportMeasurementFiles(*d, ctx);
        const std::string shown = Joined(boxes.MessageTexts());
        // Both whole measured arrays are hashed, so every kind must import the same values bit for
        // bit; any box shown comes first.
        return (shown.empty() ? "no box, " : "boxes: " + shown + ", ") +
               Digest(d->MeasuredMagnitude.data(), sizeof d->MeasuredMagnitude) +
               Digest(d->MeasuredPhase.data(), sizeof d->MeasuredPhase);
    }
};

TEST_F(LineEnds, EveryReaderGivesTheSameForEachKindOfLineEnd) {
    ASSERT_TRUE(dir.isValid());
    for (const Reader& r : Readers()) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.lines.empty());
        for (bool finalEnd : {true, false}) {
            SCOPED_TRACE(finalEnd ? "with a line end after the last line" : "without a line end after the last line");
            // The LF reading is the reference each other kind is held to, for both final-end
            // choices.
            const std::string lf = r.read(Join(r.lines, Ends::LF, finalEnd));
            // lfResult is checked only with a final end; without one, only agreement between the
            // kinds is asked.
            if (finalEnd) {
                // An expected text ending in a blank is a prefix: "ok " checks only three
                // characters and leaves the digest free, while "" has no blank, so the
                // same-version offer must show nothing.
                const bool start = !r.lfResult.empty() && r.lfResult.back() == ' ';
                EXPECT_EQ(start ? lf.substr(0, r.lfResult.size()) : lf, r.lfResult);
            }
            for (Ends e : {Ends::CRLF, Ends::CR, Ends::Mixed}) EXPECT_EQ(r.read(Join(r.lines, e, finalEnd)), lf) << Name(e);
        }
    }
}

TEST(LineSplit, CrLfIsOneLineEndAndALoneCrEndsALine) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // CR LF is one end and a lone CR or LF one end each, so "\n\r" holds two empty lines and
    // "a\r\r\nb" an empty line between a and b; a final end adds none.
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"\r", {""}},
        {"\r\n", {""}},
        {"\n\r", {"", ""}},
        {"a\rb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\rb\r", {"a", "", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"a \t\rb \n", {"a \t", "b "}},  // blanks stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(shell::SplitLines(c.text), c.lines);
        std::vector<std::string> cursor;
        shell::LineCursor lines(c.text);
        for (std::string_view line; lines.Next(line);) cursor.emplace_back(line);
        EXPECT_EQ(cursor, c.lines);
    }
    // With a limit of 3 only the first three lines come back and "d" is left out.
    EXPECT_EQ(shell::SplitLines("a\rb\r\nc\nd", 3), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
