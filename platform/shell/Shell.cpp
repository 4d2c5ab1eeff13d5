#include "shell/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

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

// Inside a user namespace (a sandbox, or the tests' private network) an owner that the namespace
// does not map, root among them, shows as the kernel's overflow uid: true for that uid there.
bool OwnerOutsideTheNamespace(uid_t uid) {
    static const std::optional<uid_t> unmapped = [] {
        uid_t overflow = 65534;
        if (FILE* f = std::fopen("/proc/sys/kernel/overflowuid", "r")) {
            unsigned long v = 0;
            if (std::fscanf(f, "%lu", &v) == 1) overflow = uid_t(v);
            std::fclose(f);
        }
        FILE* map = std::fopen("/proc/self/uid_map", "r");
        if (!map) return std::optional<uid_t>();
        unsigned long inside = 0, outside = 0, count = 0;
        bool mapped = false;
        while (std::fscanf(map, "%lu %lu %lu", &inside, &outside, &count) == 3)
            mapped = mapped || (overflow >= inside && overflow - inside < count);
        std::fclose(map);
        return mapped ? std::optional<uid_t>() : std::optional<uid_t>(overflow);
    }();
    return unmapped == uid;
}

// What another user can do to a folder on the way: empty when they can neither move nor replace
// what it holds (it is root's or ours, and no one else may write it, or it is sticky as /tmp).
// A folder whose owner lies outside our user namespace counts as root's only where that owner
// alone may write it (/ and /home seen from inside): a sticky one of an unknown owner does not.
std::string Exposure(const std::string& path, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
    const bool outsideOwner = OwnerOutsideTheNamespace(st.st_uid) && (st.st_mode & 022) == 0;
    if (st.st_uid != 0 && st.st_uid != ::geteuid() && !outsideOwner) return path + " belongs to another user";
    if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0) return path + " is writable by others";
    return "";
}

// The real path of a folder, when every folder from / down to it passes Exposure.
std::optional<std::string> SafeRealPath(const std::string& path, std::string* why) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        if (why) *why = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::string real(resolved);
    std::free(resolved);
    for (size_t end = 0;;) {
        const std::string step = end == 0 ? std::string("/") : real.substr(0, end);
        struct stat st {};
        if (::lstat(step.c_str(), &st) != 0) {
            if (why) *why = step + ": " + std::strerror(errno);
            return std::nullopt;
        }
        const std::string exposed = Exposure(step, st);
        if (!exposed.empty()) {
            if (why) *why = exposed;
            return std::nullopt;
        }
        if (end == real.size()) break;
        end = std::min(real.find('/', end + 1), real.size());
    }
    return real == "/" ? real : real + "/";
}

// A folder made (mode 0700) or found at path that is ours alone and not a link.
bool PrivateFolderAt(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && OursAlone(st);
}

// folder (absolute) made where missing, each new step 0700, below folders no other user can change;
// the last one ours alone. Its real path with a trailing '/', or nothing.
std::optional<std::string> OwnFolderBelowSafe(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return std::nullopt;
    std::vector<std::string> missing;
    std::string top = folder;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    struct stat st {};
    while (::stat(top.c_str(), &st) != 0) {
        if (errno != ENOENT || top == "/") return std::nullopt;
        const size_t slash = top.rfind('/');
        missing.push_back(top.substr(slash + 1));
        top = slash == 0 ? "/" : top.substr(0, slash);
    }
    auto at = SafeRealPath(top, nullptr);
    if (!at) return std::nullopt;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (*it == "." || *it == ".." || !PrivateFolderAt(*at + *it)) return std::nullopt;
        *at += *it + "/";
    }
    if (::lstat(at->c_str(), &st) != 0 || !OursAlone(st)) return std::nullopt;
    return at;
}

}  // namespace

std::string OthersCanChange(const std::string& path) {
    std::string why;
    return SafeRealPath(path, &why) ? std::string() : why;
}

std::string UserHomeFolder(const std::string& prefix) {
    std::vector<std::string> caches;
    if (const char* c = std::getenv("XDG_CACHE_HOME"); c && c[0] == '/') caches.push_back(c);
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') caches.push_back(std::string(h) + "/.cache");
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        caches.push_back(std::string(pw->pw_dir) + "/.cache");
    for (const std::string& cache : caches)
        if (auto own = OwnFolderBelowSafe(cache + "/" + prefix)) return *own;
    return "";
}

std::string UserFolderIn(const std::string& temp, const std::string& prefix) {
    // Only where no other user can move or replace a folder on the way can a name stand for what we made.
    const auto base = SafeRealPath(temp.empty() ? std::string("/") : temp, nullptr);
    bool taken = false;
    if (base) {
        struct stat st {};
        if (::lstat(base->c_str(), &st) == 0 && OursAlone(st)) return *base;
        // A shared folder (/tmp): a name of this user's; in a sticky folder only its owner can move it.
        const std::string name = *base + prefix + "-" + std::to_string(::geteuid());
        if (PrivateFolderAt(name)) return name + "/";
        taken = ::lstat(name.c_str(), &st) == 0;
    }
    // The same place at every start, whatever others put in the temp folder: one lock for one user.
    const std::string home = UserHomeFolder(prefix);
    if (!home.empty()) return home;
    // Nothing can be made anywhere (a read-only or full temp folder): the temp folder, if no one else can change it.
    return base && !taken ? *base : std::string();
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

bool StartOpenProgram(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (g_recorder) {
        char buf[4096];
        const ssize_t n = ::readlink(self.c_str(), buf, sizeof buf);
        g_recorder->calls.push_back({ShellCall::Start, n > 0 ? std::string(buf, size_t(n)) : self});
        return g_recorder->result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    char* const argv[] = {const_cast<char*>(name.c_str()), nullptr};
    // Twice forked so that no one waits for it; after the fork only calls that are safe there.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild > 0) ::_exit(0);
        if (grandchild < 0) {
            const int e = errno;
            (void)!::write(report[1], &e, sizeof e);
            ::_exit(127);
        }
        ::fcntl(fd, F_SETFD, 0);  // a script's interpreter opens it by the same name
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(s, &dfl, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(self.c_str(), argv, environ);
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    bool ok = child > 0;
    if (ok) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // The exec closes the report pipe; a failed one writes its errno first. The grandchild holds
        // its end until then, so this read ends when it has run or failed.
        int e = 0;
        ssize_t got;
        while ((got = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
        }
        ok = got == 0;
    }
    ::close(report[0]);
    return ok;
}

bool StartProgramBeside(const std::string& fileName) {
    // A bare file name only: a path part would reach outside our folder.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
        return false;
    return StartProgram(ProgramFolder() + fileName);
}

}  // namespace shell
