/*
 * Thin routines behind the main window: they read the model list and the switch file through shell
 * helpers, turn a version text into numbers, and show boxes through the ui layer. Each reader is
 * split into a file part and a text part that works on bytes already read; none keeps state.
 */
#include "tavrel/MainUnit.h"

#include <filesystem>

#include "shell/FileText.h"
#include "shell/Shell.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"
#include "verinfo/VerInfo.h"

namespace tavrel {

std::optional<std::vector<std::string>> ReadModelListFile(const std::string& path) {
    const auto text = shell::ReadFileBytes(path);
    if (!text) return std::nullopt;
    return ModelListLines(*text);
}

std::vector<std::string> ModelListLines(std::string_view text) { return shell::SplitLines(text, ModelListMaxLines); }

std::string GetExeVersion(const std::string& fileName) {
    auto info = verinfo::ReadVersionInfo(fileName);
    if (!info) return "";
    return verinfo::FileVersionText(*info);
}

std::array<int32_t, 4> VersionDigits(const std::string& versionText) {
    std::array<int32_t, 4> v{};
    size_t pos = 0;
    for (int i = 0; i < 4 && pos <= versionText.size(); ++i) {
        size_t dot = versionText.find('.', pos);
        std::string part = versionText.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        int32_t n = 0;
        bool ok = !part.empty() && part.size() <= 5;
        for (char c : part) {
            if (c < '0' || c > '9') { ok = false; break; }
            n = n * 10 + (c - '0');
        }
        v[i] = ok ? n : 0;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    return v;
}

// The log and the instance lock are this user's alone, also where the temp folder is shared (/tmp).
std::string GetTempFolder() { return shell::UserTempFolder("tavrel"); }

void Delay(uint32_t ms) { ui::Delay(ms); }

void WarningBox(const std::string& text) {
    ui::Beep(ui::BeepKind::Warning);
    ui::MessageDlg(text, ui::MsgType::Warning, ui::Buttons::OK);
}

void ErrorBox(const std::string& text) { ui::MessageDlg(text, ui::MsgType::Error, ui::Buttons::OK); }
void InfoBox(const std::string& text) { ui::MessageDlg(text, ui::MsgType::Information, ui::Buttons::OK); }

std::string ServiceCodeFor(int year, int month) {
    // Year and month fold into one count, and the multiply, add and modulo keep the result within
    // 100000..999999, so it is always six digits.
    const uint64_t n = uint64_t(year) * 12u + uint64_t(month);
    return std::to_string((n * 7919u + 104729u) % 900000u + 100000u);
}

std::optional<bool> SwitchFileTurnsOn(const std::string& path) {
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, counts as off rather than as
    // unreadable.
    if (!std::filesystem::exists(path, ec)) return false;
    const auto text = shell::ReadFileBytes(path);
    if (!text) return std::nullopt;
    return SwitchTextTurnsOn(*text);
}

bool SwitchTextTurnsOn(std::string_view text) {
    const std::vector<std::string> first = shell::SplitLines(text, 1);
    return !first.empty() && first[0] == "1";
}

}  // namespace tavrel
