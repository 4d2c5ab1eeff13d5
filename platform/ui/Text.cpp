/*
 * Converts program texts in which file names sit between Shift Out and Shift In marks. FileName
 * wraps a path in the marks and escapes its control bytes. ForEachPart splits a text back into
 * plain runs and marked names. The ToQt and Unmarked pairs read plain runs as Latin-1 bytes,
 * optionally with control bytes escaped. They read names as UTF-8, or keep them as their bytes. A
 * name byte that is not valid UTF-8 shows as a \xHH escape.
 */
#include "ui/Text.h"

#include <QFile>

#include <cstring>
#include <string_view>

namespace ui {
namespace {

// The ASCII Shift Out and Shift In control bytes.
constexpr char ShiftOut = '\x0E', ShiftIn = '\x0F';

// C0 controls and DEL only; 0x80 to 0x9F do not count here, so they can stay inside a name.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Two uppercase hex digits from the high and low nibble, e.g. 0x1B gives "\x1B".
void AppendHex(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 0xF];
}

// Calls part(bytes, isName) for each run of the text, in order.
template <class F>
void ForEachPart(std::string_view text, F part) {
    size_t start = 0, i = 0;
    while (i < text.size()) {
        if (text[i] == ShiftOut) {
            size_t j = i + 1;
            while (j < text.size() && !IsControl(uint8_t(text[j]))) ++j;
            // A mark pair counts only if the scan meets Shift In first. In "a\x0Eb\nc\x0F" the
            // newline stops it, so that Shift Out stays a plain byte and scanning resumes at the
            // next byte.
            if (j < text.size() && text[j] == ShiftIn) {
                if (i > start) part(text.substr(start, i - start), false);
                part(text.substr(i + 1, j - i - 1), true);
                // The next plain run starts just after the Shift In.
                start = i = j + 1;
                continue;
            }
        }
        ++i;
    }
    // The trailing plain run; an empty text calls part no times.
    if (start < text.size()) part(text.substr(start), false);
}

// The text with each byte that keep(c) refuses as an escape ("\r", "\t", "\n", "\x1B").
template <class Keep>
std::string EscapedBut(std::string_view text, Keep keep) {
    std::string out;
    for (unsigned char c : text) {
        if (keep(c))
            out += char(c);
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            AppendHex(out, c);
    }
    return out;
}

// A program text as a box shows it: a control character shows as an escape, never raw; line breaks
// stay.
std::string Escaped(std::string_view text) {
    // Keeps printable ASCII, newline and bytes from 0xA0 up. C0 controls other than newline, DEL
    // and 0x80 to 0x9F become escapes, e.g. 0x85 gives "\x85".
    return EscapedBut(text, [](unsigned char c) { return c == '\n' || (c >= 0x20 && c < 0x7F) || c >= 0xA0; });
}

QString Latin1(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// The length of the UTF-8 sequence at s[i], 0 when none starts there (a stray, overlong or
// surrogate byte, or one past U+10FFFF).
size_t Utf8Length(std::string_view s, size_t i) {
    const unsigned char c = uint8_t(s[i]);
    // 0xC0, 0xC1 and 0xF5 and above never lead a sequence; this rules out overlong two-byte forms
    // and code points past U+10FFFF.
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // Checked before any continuation byte is read, so a sequence cut off at the end returns 0
    // without reading past the view.
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return 0;
    const unsigned char second = uint8_t(s[i + 1]);
    // Second-byte limits: E0 needs A0 or more (else overlong), ED at most 9F (else a surrogate),
    // F0 at least 90 (else overlong) and F4 at most 8F (else beyond U+10FFFF). For example, ED A0
    // 80 returns 0.
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
        (c == 0xF4 && second > 0x8F))
        return 0;
    return n;
}

void AppendName(QString& out, std::string_view name) {
    size_t i = 0;
    while (i < name.size()) {
        const unsigned char c = uint8_t(name[i]);
        if (c < 0x80) {
            out += QChar(c);
            ++i;
        } else if (const size_t n = Utf8Length(name, i)) {
            out += QString::fromUtf8(name.data() + i, qsizetype(n));
            i += n;
        } else {
            std::string hex;
            AppendHex(hex, c);
            out += Latin1(hex);
            ++i;
        }
    }
}

QString ToQtWith(const std::string& text, bool escape) {
    QString out;
    ForEachPart(text, [&](std::string_view part, bool name) {
        if (name)
            AppendName(out, part);
        else
            out += escape ? Latin1(Escaped(part)) : Latin1(part);
    });
    return out;
}

std::string UnmarkedWith(const std::string& text, bool escape) {
    std::string out;
    ForEachPart(text, [&](std::string_view part, bool name) {
        if (name || !escape)
            out += part;
        else
            out += Escaped(part);
    });
    return out;
}

}  // namespace

std::string FileName(const std::string& path) {
    // Every control byte is escaped, Shift Out and Shift In included, so no byte of the path can
    // end the marked name early or start another.
    return ShiftOut + EscapedBut(path, [](unsigned char c) { return !IsControl(c); }) + ShiftIn;
}

QString ToQt(const std::string& text) { return ToQtWith(text, false); }
QString ToQtShown(const std::string& text) { return ToQtWith(text, true); }
std::string Unmarked(const std::string& text) { return UnmarkedWith(text, false); }
std::string UnmarkedShown(const std::string& text) { return UnmarkedWith(text, true); }
// Goes through QString so that names decode as UTF-8 and plain runs as Latin-1 before both are
// encoded for the locale.
std::string ToLocal(const std::string& text) { return ToQt(text).toLocal8Bit().toStdString(); }
std::string FromQt(const QString& text) { return text.toLatin1().toStdString(); }
std::string SystemReason(int error) { return FromQt(QString::fromLocal8Bit(std::strerror(error))); }
QString PathToQt(const std::string& path) { return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size()))); }
std::string PathFromQt(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace ui
