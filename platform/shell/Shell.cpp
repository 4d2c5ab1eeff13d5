#include "shell/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <unistd.h>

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
