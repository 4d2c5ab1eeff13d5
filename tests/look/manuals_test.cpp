// The sample manuals: one PDF per model beside each program, well formed, the same bytes every
// build, and what each program's manual icon opens.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTemporaryDir>

#include <fstream>
#include <regex>
#include <sstream>

#include "kormund/LoadAllMemfr.h"
#include "kormund/ModelTable.h"
#include "kormund/Program.h"
#include "sampledata/Manual.h"
#include "sampledata/SampleData.h"
#include "shell/Shell.h"
#include "SampleTavrel.h"
#include "ui/Dialogs.h"

namespace {

// Reads the file whole through its buffer; a file that will not open gives "", which PdfProblem
// reports as "no header".
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "" when the file is a PDF whose cross-reference table and stream lengths are right, else what
// is wrong.
std::string PdfProblem(const std::string& pdf) {
    // rfind from position 0 can only match at the start, so this is a prefix test.
    if (pdf.rfind("%PDF-1.", 0) != 0) return "no header";
    const size_t sx = pdf.rfind("startxref\n");
    // The header test already proved at least seven bytes, so size() - 6 cannot wrap; the file
    // must end in exactly "%%EOF\n".
    if (sx == std::string::npos || pdf.substr(pdf.size() - 6) != "%%EOF\n") return "no trailer";
    // The ten characters of "startxref\n" are skipped and stoul reads the decimal offset up to the
    // next non-digit.
    const size_t xref = std::stoul(pdf.substr(sx + 10));
    if (pdf.compare(xref, 5, "xref\n") != 0) return "startxref does not point at the table";
    std::istringstream table(pdf.substr(xref + 5));
    size_t first = 0, count = 0;
    // Only one subsection starting at object 0 is accepted; a count of at least 2 means the free
    // entry and one object or more.
    table >> first >> count;
    if (first != 0 || count < 2) return "bad table size";
    std::string line;
    // Drops the rest of the header line so the first 20-byte entry starts the next read.
    std::getline(table, line);
    for (size_t k = 0; k < count; ++k) {
        char entry[20];
        if (!table.read(entry, 20)) return "short table";
        // Entry 0 is the free-list head and has no object to find.
        if (k == 0) continue;
        const size_t off = std::stoul(std::string(entry, 10));
        const std::string head = std::to_string(k) + " 0 obj\n";
        // The first ten characters of entry k are its offset, where "k 0 obj\n" must begin: an
        // entry 1 of 0000000015 needs "1 0 obj\n" at byte 15.
        if (pdf.compare(off, head.size(), head) != 0) return "object " + std::to_string(k) + " not at its offset";
    }
    std::smatch m;
    const std::regex stream("/Length (\\d+) >>\nstream\n");
    if (!std::regex_search(pdf, m, stream)) return "no content stream";
    const size_t start = size_t(m.position(0) + m.length(0));
    // Only the first stream is checked: counting Length bytes from just after "stream\n" must land
    // on "endstream".
    if (pdf.compare(start + std::stoul(m[1]), 9, "endstream") != 0) return "stream length is wrong";
    return "";
}

}  // namespace

TEST(Manuals, WriterMakesAWellFormedPage) {
    const struct {
        const char* name;
        std::string title;
        std::vector<std::string> lines;
        std::vector<std::string> within;  // bytes the page must carry
        std::vector<std::string> without;
    } cases[] = {
        {"plain", "ORB-8", {"one", "", "two"}, {"(ORB-8) Tj", "T* (one) Tj", "T* () Tj", "T* (two) Tj"}, {}},
        {"escapes", "A (B) \\ C", {"x)"}, {"(A \\(B\\) \\\\ C) Tj", "(x\\)) Tj"}, {}},
        {"control bytes", "tab\there", {"cr\rlf\n"}, {"(tab here)", "(cr lf )"}, {"\t"}},
        {"longer than a page", "long", std::vector<std::string>(80, "row"), {"T* (row) Tj"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = sampledata::MinimalPdf(c.title, c.lines);
        EXPECT_EQ(PdfProblem(pdf), "");
        for (const auto& s : c.within) EXPECT_NE(pdf.find(s), std::string::npos) << s;
        for (const auto& s : c.without) EXPECT_EQ(pdf.find(s), std::string::npos) << s;
        // The same title and lines must give the same bytes on a second call.
        EXPECT_EQ(pdf, sampledata::MinimalPdf(c.title, c.lines));
    }
    // A page holds what fits above its bottom margin: the rest is left out, not drawn off the page.
    const std::string longPdf = sampledata::MinimalPdf("long", std::vector<std::string>(80, "row"));
    size_t rows = 0;
    // Counts every occurrence, searching on from one byte past the last hit.
    for (size_t at = longPdf.find("T* (row)"); at != std::string::npos; at = longPdf.find("T* (row)", at + 1)) ++rows;
    EXPECT_GT(rows, 30u);
    EXPECT_LT(rows, 80u);
}

TEST(Manuals, OnePerModelBesideEachProgram) {
    // Each model name must have its PDF in the sample folder, well formed and identical to what
    // the generator makes for it.
    for (const auto& name : sampledata::ModelNames()) {
        SCOPED_TRACE(name);
        const std::string pdf = ReadAll(std::string(TAVREL_DIR) + name + ".pdf");
        EXPECT_EQ(PdfProblem(pdf), "");
        EXPECT_EQ(pdf, sampledata::ModelManualPdf(name, "Tavrel"));  // the same bytes every build
    }
    for (int m = 0; m < kormund::ModelCount; ++m) {
        SCOPED_TRACE(m);
        const std::string pdf = ReadAll(KORMUND_DIR + kormund::ModelManualFileName(m));
        EXPECT_EQ(PdfProblem(pdf), "");
        const int shown = m == 28 ? 19 : m;  // entry 28 opens the manual of entry 19
        // The expected bytes come from the list text of the shown entry with the program's label.
        EXPECT_EQ(pdf, sampledata::ModelManualPdf(kormund::ModelTable[size_t(shown)].ListText, "Kormund"));
    }
}

TEST(Manuals, EachManualIconOpensAnExistingPdf) {
    // Answers any box for the whole test; the inner block ends the first program before the second
    // is set up.
    ui::ScopedResponder answers;
    {
        SampleTavrel t;
        auto& f = *t.program->MainForm;
        for (int item = 1; item < f.ModelComboBox->count(); ++item) {
            SCOPED_TRACE(item);
            // Records the shell opens made in this scope; each click must make exactly one, and
            // its target must be a well-formed PDF.
            shell::ScopedRecorder opened;
            f.ModelComboBox->setCurrentIndex(item);
            f.ModelComboBoxChange();
            f.PDFImageClick();
            ASSERT_EQ(opened.calls.size(), 1u);
            EXPECT_EQ(PdfProblem(ReadAll(opened.calls[0].target)), "") << opened.calls[0].target;
        }
    }
    kormund::Program p;
    p.Library.LibraryFolder = KORMUND_DIR;
    for (int m = 0; m < kormund::ModelCount; ++m) {
        SCOPED_TRACE(m);
        shell::ScopedRecorder opened;
        p.Library.ComboBox1ItemIndex = m;
        // With the sample folder as the library folder, the icon click for model index m must be
        // recorded as one open.
        kormund::Image1Click(p);
        ASSERT_EQ(opened.calls.size(), 1u);
        EXPECT_EQ(PdfProblem(ReadAll(opened.calls[0].target)), "") << opened.calls[0].target;
    }
}
