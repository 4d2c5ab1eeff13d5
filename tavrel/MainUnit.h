#pragma once
// Plain routines of the main window's unit: model list, own version, temp folder, waiting, boxes,
// and the service mode's access code and switch file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

constexpr int ModelListMaxLines = 100;
constexpr const char* ModelListFile = "zkcab.dat";
constexpr const char* ServiceSwitchFile = "backdoor.txt";

// Up to 100 lines of the model list file; nothing when it cannot be opened or read.
std::optional<std::vector<std::string>> ReadModelListFile(const std::string& path);
// The same on the file's text already read.
std::vector<std::string> ModelListLines(std::string_view text);

// File version "a.b.c.d" of an executable, or "" when it is missing or has no version block.
std::string GetExeVersion(const std::string& fileName);

// The four parts of a version text; a part that is not a number counts 0.
std::array<int32_t, 4> VersionDigits(const std::string& versionText);

// The user's temp folder with a trailing separator: one that this user alone can change, on a path
// no other user can change (a folder "tavrel-<uid>" of its own inside a sticky one such as /tmp;
// else "tavrel" in the user's cache folder); empty when there is none (shell::UserTempFolder).
std::string GetTempFolder();

// Waits ms milliseconds while the window keeps handling its events.
void Delay(uint32_t ms);

// Tavrel's boxes with an OK button; a warning beeps first.
void WarningBox(const std::string& text);
void ErrorBox(const std::string& text);
void InfoBox(const std::string& text);

// Access code of the service mode for a year and month: decimal digits, nothing else goes in.
std::string ServiceCodeFor(int year, int month);

// True when the switch file exists and its first line is exactly "1".
// Nothing when it exists but cannot be read.
std::optional<bool> SwitchFileTurnsOn(const std::string& path);
// The same on the text of a switch file that exists.
bool SwitchTextTurnsOn(std::string_view text);

}  // namespace tavrel
