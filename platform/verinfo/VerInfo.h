#pragma once
// Version block of an executable: the four-part file version and the string table per translation,
// written at build time (cmake/VersionBlock.cmake) and read back from a file by path.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verinfo {

struct VersionInfo {
    std::array<uint16_t, 4> fileVersion{};  // major, minor, release, build
    std::vector<std::string> translations;  // "040904E4": language id then code page, hex
    // Keyed by the full query path, e.g. "\StringFileInfo\040904E4\CompanyName".
    std::map<std::string, std::string> values;
};

// The block of the executable at path, or nothing when the file is missing or has none.
std::optional<VersionInfo> ReadVersionInfo(const std::string& path);
// The block's text, one "key=value" a line; nothing without a valid file version.
std::optional<VersionInfo> ParseVersionBlock(std::string_view body);

// Value at a query path such as "\StringFileInfo\040904E4\FileVersion"; the hex digits of the
// translation compare without regard to case. Nothing when the path is not in the block.
std::optional<std::string> QueryValue(const VersionInfo& info, const std::string& path);

// "a.b.c.d" from the fixed file version.
std::string FileVersionText(const VersionInfo& info);

// The running program's own file (its full path).
std::string OwnExecutablePath();

// The system default language id (LANGID) taken from the user's locale; C/POSIX gives 0x0409.
uint16_t SystemDefaultLangId();

}  // namespace verinfo
