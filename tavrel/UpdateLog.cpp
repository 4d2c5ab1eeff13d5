#include "tavrel/UpdateLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "ui/Dialogs.h"
#include "ui/Text.h"

namespace tavrel {

namespace fs = std::filesystem;

std::string EndAskedLine(const std::string& signal, bool updating) {
    return "End of the program asked (" + signal + ")" +
           (updating ? "; it ends when the update is done." : "; no update running, it ends now.");
}

namespace {

bool OurFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
}

// The log opened for appending, or -1. Never a file of another user's: a link or a file of theirs at
// the log's path (or a link of ours into a file of theirs) gives way to a fresh file of ours; a link
// of ours into a file of ours is written through. O_NONBLOCK: a pipe there never holds the program.
int OpenOwnLog(const std::string& path) {
    constexpr int Append = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.c_str(), Append | O_NOFOLLOW, 0644);
    if (fd >= 0) {
        if (OurFile(fd)) return fd;
        ::close(fd);
    } else {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return -1;
        if (S_ISLNK(st.st_mode) && st.st_uid == ::geteuid()) {
            fd = ::open(path.c_str(), Append, 0644);
            if (fd >= 0 && OurFile(fd)) return fd;
            if (fd >= 0) ::close(fd);
        } else if (st.st_uid == ::geteuid()) {
            return -1;  // our own file that cannot be written (read-only, a folder): the line is lost
        }
    }
    if (::unlink(path.c_str()) != 0) return -1;
    return ::open(path.c_str(), Append | O_EXCL | O_NOFOLLOW, 0644);
}

}  // namespace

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
    // Text in the locale's encoding, as the stamp is: the program's Latin-1 and the file names both
    // read as the boxes show them.
    const std::string line = Stamp(local) + ui::ToLocal(text) + "\r\n";
    if (Sink) {
        Sink(line);
        return;
    }

    const std::string path = Path();
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (!ec && (long long)size > RotationLimit) fs::rename(path, path + ".1", ec);

    // One appending write of the whole line, without a stream buffer for a line that is written at once.
    const int fd = OpenOwnLog(path);
    if (fd < 0) return;  // the line is lost, silently
    bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    ok = (::close(fd) == 0) && ok;
    if (!ok) ui::MessageDlg("I/O error writing " + ui::FileName(path), ui::MsgType::Error, ui::Buttons::OK);
}

}  // namespace tavrel
