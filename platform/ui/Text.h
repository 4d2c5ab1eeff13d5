#pragma once
// Texts between the programs' 8-bit strings and Qt. The programs' own texts are Latin-1; a file name
// keeps the bytes the file system holds (UTF-8 under Qt 6 on Linux, whatever the locale) and is
// marked where it joins such a text, so that each part is read in its own encoding.
#include <QString>

#include <string>

namespace ui {

// A file name (or path) for a text that is shown or logged: its bytes, control characters escaped
// ("\r", "\t", "\n", "\x1B"), between the marks Shift Out and Shift In.
std::string FileName(const std::string& path);
// A text as Qt shows it: Latin-1, each marked name decoded as UTF-8, a byte of a name that is no
// UTF-8 shown as an escape ("\xE9"). A mark that does not enclose a name is a byte like any other.
QString ToQt(const std::string& text);
// The same with control characters of the program's parts escaped, as a box shows them (line
// breaks stay).
QString ToQtShown(const std::string& text);
// The text with its names' marks dropped: names as their bytes, the rest as it is.
std::string Unmarked(const std::string& text);
// The same with control characters of the program's parts escaped, as a box shows them.
std::string UnmarkedShown(const std::string& text);
// A text for a byte file or a terminal in the locale's encoding: what ToQt shows.
std::string ToLocal(const std::string& text);
// The program's 8-bit text of an edit or a list: Latin-1; a character outside it becomes '?'.
std::string FromQt(const QString& text);
// The system's reason for errno `error` (strerror, in the locale's language) as a program text.
std::string SystemReason(int error);
// A path between the file system's bytes and Qt (file dialogs, QFile, QFileInfo).
QString PathToQt(const std::string& path);
std::string PathFromQt(const QString& path);

}  // namespace ui
