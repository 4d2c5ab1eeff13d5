#pragma once
// Runs a step of a test in a child process of its own, for faults that must not reach the test's
// own process or the machine: a mount made there (a full or read-only file system) is seen by no
// other process, and with its capabilities dropped permission bits stop the child even as root.
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace childprocess {

struct Options {
    bool privateMounts = false;  // a mount namespace of its own (a user namespace too when not root)
    bool dropCapabilities = false;
};

namespace detail {

inline bool WriteProc(const char* file, const std::string& text) {
    std::ofstream f(file);
    f << text;
    f.flush();
    return bool(f);
}

// A mount namespace of this process's own whose mounts reach no other.
inline bool OwnMounts() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return false;
    } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !WriteProc("/proc/self/setgroups", "deny") ||
               !WriteProc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
               !WriteProc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

inline bool DropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace detail

// What `body` returned in the child; nullopt when the child could not be set up as asked (the
// machine permits no namespace). `prepare` runs in the child before the capabilities are dropped.
inline std::optional<std::string> Run(const Options& o, const std::function<void()>& prepare,
                                      const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        std::string out = "\x01";  // not set up
        if ((!o.privateMounts || detail::OwnMounts())) {
            prepare();
            if (!o.dropCapabilities || detail::DropCapabilities()) out = body();
        }
        for (size_t at = 0; at < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
    if (out == "\x01") return std::nullopt;
    return out;
}

}  // namespace childprocess
