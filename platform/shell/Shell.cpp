#include "shell/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace shell {
namespace {
Recorder* g_recorder = nullptr;

QString Q(const std::string& s) { return QString::fromLocal8Bit(s.data(), qsizetype(s.size())); }
}  // namespace

void SetRecorder(Recorder* recorder) { g_recorder = recorder; }

std::string ProgramFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, size_t(n));
    return path.substr(0, path.rfind('/') + 1);
}

std::string TempFolder() {
    std::string t = QDir::tempPath().toStdString();
    if (t.empty()) t = "/tmp";
    if (t.back() != '/') t += '/';
    return t;
}

namespace {

// Nobody but this user can add, remove or replace what a folder holds.
bool OursAlone(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// A folder made (mode 0700) or found at path that is ours alone and not a link.
bool PrivateFolderAt(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && OursAlone(st);
}

}  // namespace

std::string UserFolderIn(const std::string& temp, const std::string& prefix) {
    std::string base = temp.empty() ? std::string("/") : temp;
    if (base.back() != '/') base += '/';
    struct stat st {};
    if (::stat(base.c_str(), &st) == 0 && OursAlone(st)) return base;
    // A shared folder (/tmp): a name of this user's; in a sticky folder only its owner can move it.
    const std::string name = base + prefix + "-" + std::to_string(::geteuid());
    if (PrivateFolderAt(name)) return name + "/";
    for (int n = 1; n <= 9; ++n)
        if (PrivateFolderAt(name + "-" + std::to_string(n))) return name + "-" + std::to_string(n) + "/";
    std::string fresh = name + "-XXXXXX";
    if (::mkdtemp(fresh.data())) return fresh + "/";
    return base;
}

std::string UserTempFolder(const std::string& prefix) { return UserFolderIn(TempFolder(), prefix); }

bool OpenDocument(const std::string& target) {
    if (g_recorder) {
        g_recorder->calls.push_back({ShellCall::Open, target});
        return g_recorder->result;
    }
    QString t = Q(target);
    QUrl url = (t.startsWith("http://") || t.startsWith("https://") || t.startsWith("mailto:"))
                   ? QUrl(t)
                   : QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}

bool StartProgram(const std::string& path) {
    if (g_recorder) {
        g_recorder->calls.push_back({ShellCall::Start, path});
        return g_recorder->result;
    }
    QFileInfo fi(Q(path));
    if (!fi.isAbsolute() || !fi.isFile() || !fi.isExecutable()) return false;
    return QProcess::startDetached(fi.absoluteFilePath(), {});
}

bool StartProgramBeside(const std::string& fileName) {
    // A bare file name only: a path part would reach outside our folder.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
        return false;
    return StartProgram(ProgramFolder() + fileName);
}

}  // namespace shell
