// The programs' 8-bit texts on their way to Qt and back: their own Latin-1 and the file names that
// join them, each read in its own encoding.
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "ui/Text.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(Text, ProgramTextAndFileNamesReadEachInTheirOwnEncoding) {
    const std::string dir = "/tmp/\xC3\xB1" "and\xC3\xBA-\xC5\x81\xC3\xB3" "d\xC5\xBA";  // ñandú-Łódź in UTF-8
    struct Case {
        const char* what;
        std::string text;
        QString qt;
        std::string unmarked;
    } cases[] = {
        {"a name in a Latin-1 text", "\xA1\xA1 " + ui::FileName(dir + "/x.x22") + " is not a Xelb 22File",
         U("¡¡ /tmp/ñandú-Łódź/x.x22 is not a Xelb 22File"), "\xA1\xA1 " + dir + "/x.x22 is not a Xelb 22File"},
        {"Latin-1 that looks like UTF-8 stays Latin-1", "\xC3\xB1 " + ui::FileName("\xC3\xB1"), U("Ã± ñ"),
         "\xC3\xB1 \xC3\xB1"},
        {"two names", ui::FileName("\xC5\x81") + "+" + ui::FileName("\xC3\xB3"), U("Ł+ó"), "\xC5\x81+\xC3\xB3"},
        {"a name that is not UTF-8", ui::FileName("caf\xE9\xC3(\xED\xA0\x80\xF4\x90\x80\x80.x22"),
         U("caf\\xE9\\xC3(\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80.x22"), "caf\xE9\xC3(\xED\xA0\x80\xF4\x90\x80\x80.x22"},
        {"a name's control characters", ui::FileName("a\nb\rc\td\x1B\x7F" "e"), U("a\\nb\\rc\\td\\x1B\\x7Fe"),
         "a\\nb\\rc\\td\\x1B\\x7Fe"},
        {"an empty name", "[" + ui::FileName("") + "]", U("[]"), "[]"},
        // Marks that enclose no name are bytes of the text (a file's content may hold them).
        {"a lone shift out", "a\x0E\xC3\xB1", U("a\x0EÃ±"), "a\x0E\xC3\xB1"},
        {"a lone shift in", "a\x0F\xC3\xB1", U("a\x0FÃ±"), "a\x0F\xC3\xB1"},
        {"a control character between the marks", "\x0E\xC3\xB1\n\x0F", U("\x0EÃ±\n\x0F"), "\x0E\xC3\xB1\n\x0F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ui::ToQt(c.text), c.qt);
        EXPECT_EQ(ui::Unmarked(c.text), c.unmarked);
        EXPECT_EQ(ui::ToLocal(c.text), c.qt.toLocal8Bit().toStdString());
    }
    // As a box shows them: the program's control characters escaped, the name as it is.
    const std::string boxed = "\x01\t" + ui::FileName("\xC5\x81") + "\n\x0E";
    EXPECT_EQ(ui::ToQtShown(boxed), U("\\x01\\tŁ\n\\x0E"));
    EXPECT_EQ(ui::UnmarkedShown(boxed), "\\x01\\t\xC5\x81\n\\x0E");
}

// A path goes to Qt and comes back as the same bytes; an edit's text comes back as Latin-1.
TEST(Text, PathsRoundTripAndEditsComeBackAsLatin1) {
    for (const char* path : {"/tmp/\xC3\xB1" "and\xC3\xBA-\xC5\x81\xC3\xB3" "d\xC5\xBA/x.x22", "plain.x22", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ui::PathFromQt(ui::PathToQt(path)), path);
    }
    EXPECT_EQ(ui::PathToQt("\xC5\x81"), U("Ł"));
    EXPECT_EQ(ui::FromQt(U("¡¡Señal")), "\xA1\xA1Se\xF1" "al");
    EXPECT_EQ(ui::FromQt(U("Łódź")), "?\xF3" "d?");
    EXPECT_EQ(ui::ToQt("\xA1\xA1Se\xF1" "al"), U("¡¡Señal"));
}

}  // namespace
