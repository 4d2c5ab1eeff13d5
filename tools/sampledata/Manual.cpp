/*
 * Builds small one-page PDF files as strings. Literal turns text into PDF string syntax,
 * MinimalPdf lays out a title and lines in a content stream and wraps it in six numbered objects
 * with a cross-reference table of their byte offsets, and ModelManualPdf supplies the text of a
 * model's manual. The output depends only on the arguments.
 */
#include "sampledata/Manual.h"

#include <cstdio>

namespace sampledata {

namespace {

// A PDF literal string: backslash, parentheses and control characters escaped.
std::string Literal(const std::string& text) {
    // Backslash and both parentheses get a backslash; bytes below 0x20 become a space; all other
    // bytes, including those above 0x7F, pass unchanged.
    std::string out = "(";
    for (unsigned char c : text) {
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            out += ' ';
        } else {
            out += char(c);
        }
    }
    return out + ")";
}

}  // namespace

std::string MinimalPdf(const std::string& title, const std::vector<std::string>& lines) {
    // Points on the 595 x 842 page.
    constexpr int Top = 780, Leading = 15, Bottom = 60;
    std::string content = "BT\n/F1 18 Tf\n56 " + std::to_string(Top) + " Td\n" + Literal(title) + " Tj\n" +
                          "/F2 11 Tf\n" + std::to_string(Leading) + " TL\n0 -14 Td\n";
    // y tracks the baseline: the title sits at 780, the 14-point move brings it to 766, and each
    // T* drops another 15 before its line is shown.
    int y = Top - 14;
    for (const auto& line : lines) {
        // A line is shown only if its baseline stays at or above 60, so at most 47 lines fit, the
        // last at 766 - 47·15 = 61.
        if (y - Leading < Bottom) break;
        content += "T* " + Literal(line) + " Tj\n";
        y -= Leading;
    }
    content += "ET\n";

    // Object numbers are positions here plus one, which references such as "2 0 R" rely on;
    // reordering breaks them.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Entry 0 is the free head, so the count is objects plus one, here 7.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char entry[21];
        // Each entry is exactly 20 bytes as the table format requires; the 21st byte holds the
        // terminator.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Title plus thirteen lines, within the 47 that fit.
std::string ModelManualPdf(const std::string& model, const std::string& program) {
    return MinimalPdf(model + " - cabinet manual",
                      {
                          "Sample manual made by the build for the demo; not product documentation.",
                          "",
                          "Cabinet model: " + model,
                          "Updater: " + program,
                          "",
                          "Updating the cabinet",
                          "  1. Power on the cabinet and wait until the soft start has finished.",
                          "  2. Connect the USB cable and start " + program + ".",
                          "  3. Connect, check the model shown, then press Update.",
                          "  4. Do not disconnect the PC or the cabinet until the update has finished.",
                          "  5. Switch the cabinet off and on again when you are asked to.",
                          "",
                          "The presets and the DSP program come from the model's library beside the updater.",
                      });
}

}  // namespace sampledata
