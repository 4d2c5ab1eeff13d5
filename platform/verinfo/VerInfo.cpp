/*
 * Reads a program's version block back from its own ELF64 file: the whole file is loaded, the
 * section headers are walked for the first section named ".verinfo", its text up to the first NUL
 * is parsed as "key=value" lines, and lookups pass through the same path normalisation as parsing.
 * Two stand-alone helpers give the running program's path and a language id from the locale
 * variables.
 */
#include "verinfo/VerInfo.h"

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <fstream>
#include <iterator>

#include "shell/FileText.h"

namespace verinfo {
namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename T>
bool Load(const std::string& file, uint64_t off, T& out) {
    // Written as a subtraction so that off plus sizeof(T) cannot overflow: with a 100-byte file,
    // off 96 and an 8-byte T, 100 - 96 = 4 < 8 and nothing is copied.
    if (off > file.size() || file.size() - off < sizeof(T)) return false;
    std::memcpy(&out, file.data() + off, sizeof(T));
    return true;
}

// Contents of the ELF64 section ".verinfo", or nothing.
std::optional<std::string> VerinfoSection(const std::string& file) {
    Elf64_Ehdr eh;
    // The entry-size check is what lets later code find header i at e_shoff + i *
    // sizeof(Elf64_Shdr).
    if (!Load(file, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;
    // Header of the section-name string table; each section's name lies at this header's sh_offset
    // plus that section's sh_name.
    Elf64_Shdr names;
    if (eh.e_shstrndx >= eh.e_shnum ||
        !Load(file, eh.e_shoff + uint64_t(eh.e_shstrndx) * sizeof(Elf64_Shdr), names))
        return std::nullopt;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        if (!Load(file, eh.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr), sh)) return std::nullopt;
        uint64_t nameOff = names.sh_offset + sh.sh_name;
        if (nameOff >= file.size()) continue;
        const char* name = file.data() + nameOff;
        size_t maxLen = file.size() - nameOff;
        // A name with no NUL before the end of the file is skipped, so strcmp never reads past the
        // buffer.
        if (strnlen(name, maxLen) == maxLen || std::strcmp(name, ".verinfo") != 0) continue;
        // The first section with the right name decides: if its data lies outside the file, the
        // search ends with nothing.
        if (sh.sh_type == SHT_NOBITS || sh.sh_offset > file.size() ||
            file.size() - sh.sh_offset < sh.sh_size)
            return std::nullopt;
        std::string data = file.substr(sh.sh_offset, sh.sh_size);
        // The section may hold padding and several blocks; the first is ours.
        data = data.substr(0, data.find('\0'));
        return data;
    }
    return std::nullopt;
}

std::string Upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The translation part ("\StringFileInfo\xxxxxxxx\") compares case-blind; the key exactly.
std::string NormalisePath(const std::string& path) {
    const std::string prefix = "\\StringFileInfo\\";
    // Needs the prefix, eight translation characters and at least one more:
    // "\StringFileInfo\040904e4\X" becomes "\StringFileInfo\040904E4\X"; a shorter or different
    // path is returned unchanged.
    if (path.size() < prefix.size() + 9 || path.compare(0, prefix.size(), prefix) != 0) return path;
    return prefix + Upper(path.substr(prefix.size(), 8)) + path.substr(prefix.size() + 8);
}

}  // namespace

std::optional<VersionInfo> ReadVersionInfo(const std::string& path) {
    auto file = ReadWhole(path);
    if (!file) return std::nullopt;
    auto body = VerinfoSection(*file);
    if (!body || body->empty()) return std::nullopt;
    return ParseVersionBlock(*body);
}

std::optional<VersionInfo> ParseVersionBlock(std::string_view body) {
    VersionInfo info;
    bool haveFixed = false;
    shell::LineCursor lines(body);
    for (std::string_view line; lines.Next(line);) {
        // Lines without '=' are skipped; the key ends at the first '=', so a value may itself hold
        // '='. A repeated key keeps its last value.
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key(line.substr(0, eq)), value(line.substr(eq + 1));
        if (key == "FixedFileVersion") {
            unsigned a, b, c, d;
            char tail;
            if (std::sscanf(value.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 &&
                a < 65536 && b < 65536 && c < 65536 && d < 65536) {
                info.fileVersion = {uint16_t(a), uint16_t(b), uint16_t(c), uint16_t(d)};
                haveFixed = true;
            }
        } else if (key == "Translation") {
            // Upper-cased so it matches the translation part of the normalised keys.
            info.translations.push_back(Upper(value));
        } else {
            info.values[NormalisePath(key)] = value;
        }
    }
    // A block whose file version never parsed yields nothing, whatever strings it holds.
    if (!haveFixed) return std::nullopt;
    return info;
}

std::optional<std::string> QueryValue(const VersionInfo& info, const std::string& path) {
    auto it = info.values.find(NormalisePath(path));
    if (it == info.values.end()) return std::nullopt;
    return it->second;
}

std::string FileVersionText(const VersionInfo& info) {
    const auto& v = info.fileVersion;
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

std::string OwnExecutablePath() {
    char buf[4096];
    // readlink adds no NUL, so its returned length bounds the string; failure gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, size_t(n));
}

uint16_t SystemDefaultLangId() {
    // Language and country of the user's locale, as the system's language ids number them.
    struct Entry { const char* tag; uint16_t id; };
    static const Entry table[] = {
        {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en", 0x0409}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A},
        {"es", 0x0C0A},    {"de_DE", 0x0407}, {"de", 0x0407}, {"fr_FR", 0x040C}, {"fr", 0x040C},
        {"it_IT", 0x0410}, {"it", 0x0410},    {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"pt", 0x0816},
        {"nl_NL", 0x0413}, {"nl", 0x0413},    {"ja_JP", 0x0411}, {"ja", 0x0411}, {"zh_CN", 0x0804},
        {"zh", 0x0804},    {"ru_RU", 0x0419}, {"ru", 0x0419},
    };
    const char* env = nullptr;
    // The first of these variables that is set and not empty wins; with none, the locale counts as
    // "C".
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        env = std::getenv(var);
        if (env && *env) break;
        env = nullptr;
    }
    std::string loc = env ? env : "C";
    // Codeset and modifier are cut: "pt_BR.UTF-8" becomes "pt_BR" and matches exactly;
    // "de_AT.UTF-8" finds no exact tag, so the second pass tries the language "de".
    loc = loc.substr(0, loc.find_first_of(".@"));
    for (const auto& e : table)
        if (loc == e.tag) return e.id;
    auto lang = loc.substr(0, loc.find('_'));
    for (const auto& e : table)
        if (lang == e.tag) return e.id;
    // Locales matched by neither pass, "C" among them, get the id the header gives for C/POSIX.
    return 0x0409;
}

}  // namespace verinfo
