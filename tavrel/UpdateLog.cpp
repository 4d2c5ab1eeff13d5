#include "tavrel/UpdateLog.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "ui/Dialogs.h"

namespace tavrel {

namespace fs = std::filesystem;

UpdateLog::UpdateLog(std::string folder) : folder_(std::move(folder)) {}

std::string UpdateLog::Path() const { return folder_ + "Zorcabupdate.log"; }

std::string UpdateLog::Stamp(const std::tm& t) {
    // Day and month names follow the user's time locale.
    char buf[128];
    size_t n = std::strftime(buf, sizeof buf, "[%a %d %b, %H:%M] ", &t);
    return std::string(buf, n);
}

void UpdateLog::DeleteLog() {
    std::error_code ec;
    fs::remove(Path(), ec);
}

void UpdateLog::WriteLog(const std::string& text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string line = Stamp(local) + text + "\r\n";
    if (Sink) {
        Sink(line);
        return;
    }

    const std::string path = Path();
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (!ec && (long long)size > RotationLimit) fs::rename(path, path + ".1", ec);

    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) f = std::fopen(path.c_str(), "wb");
    if (!f) return;  // the line is lost, silently
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) ui::MessageDlg("I/O error writing " + path, ui::MsgType::Error, ui::Buttons::OK);
}

}  // namespace tavrel
