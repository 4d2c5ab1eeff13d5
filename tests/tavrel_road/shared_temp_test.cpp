// Users who share one temp folder (/tmp, or any other that everyone may write): one user's Tavrel,
// running or killed, never keeps another user's out or costs them their log; what no live Tavrel of
// a user left where its lock goes keeps no one out; two Tavrels of one user still exclude each other.
// The real program runs as root and as nobody; the test itself runs as root.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSysInfo>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "support/Eventually.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* StartLine = "Dazezad Ezedadu v5.3.1.0";
constexpr const char* KeptOut = "box: Tavrel is already running.";

struct User {
    std::string name;
    uid_t uid;
    gid_t gid;
};

const User Root{"root", 0, 0};

std::optional<User> Nobody() {
    const passwd* pw = ::getpwnam("nobody");
    if (!pw || pw->pw_uid == 0) return std::nullopt;
    return User{"nobody", pw->pw_uid, pw->pw_gid};
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Where the users' temp folder is: named by TMPDIR, or no TMPDIR and the folder is /tmp (bound
// there in a mount namespace of the program's own, so the machine's /tmp is never touched).
struct Where {
    const char* name;
    bool asTmp;
};

// The first folder below /tmp on the way to path ("" when path is not under /tmp).
std::string TopFolderInTmp(const std::string& path) {
    const fs::path p = fs::absolute(path).lexically_normal();
    auto it = p.begin();
    if (p.begin() == p.end() || ++it == p.end() || *it != "tmp" || ++it == p.end()) return "";
    return it->string();
}

// One program as the user u, its temp folder `temp`, its home and its XDG folders the user's own.
class Started {
public:
    Started(const char* exe, const User& u, const std::string& home, const std::string& temp, bool asTmp,
            const QStringList& args = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TMPDIR");
        if (!asTmp) env.insert("TMPDIR", Q(temp));
        env.insert("HOME", Q(home));
        env.insert("XDG_CONFIG_HOME", Q(home + "/config"));  // no update server
        env.insert("XDG_CACHE_HOME", Q(home + "/cache"));
        env.insert("XDG_DATA_HOME", Q(home + "/data"));
        env.insert("XDG_RUNTIME_DIR", Q(home + "/runtime"));
        env.insert("FTD2XX_DEVICES", "");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QStringList cmd = QStringList{exe} + args;
        if (u.uid != 0)
            cmd = QStringList{"setpriv", "--reuid=" + QString::number(u.uid), "--regid=" + QString::number(u.gid),
                              "--clear-groups"} +
                  cmd;
        // A build under /tmp (a clone there) stays in sight: its top folder is bound into the shared
        // folder at the same place before that folder covers /tmp.
        if (asTmp)
            cmd = QStringList{"unshare", "--mount", "--propagation", "private", "sh", "-c",
                              R"(set -e; t=$0; keep=$1; shift
if [ -n "$keep" ]; then mkdir -p "$t/$keep"; mount --bind "/tmp/$keep" "$t/$keep"; fi
mount --rbind "$t" /tmp; exec "$@")",
                              Q(temp), Q(TopFolderInTmp(exe))} +
                  cmd;
        proc_.setProcessEnvironment(env);
        proc_.start(cmd.takeFirst(), cmd);
    }
    ~Started() { Kill(); }
    // SIGKILL: no clean-up, its lock file stays behind.
    void Kill() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.kill();
        proc_.waitForFinished(10000);
    }
    // SIGTERM: it ends as on a logout, its lock going with it.
    bool End() {
        proc_.terminate();
        return proc_.waitForFinished(testsupport::GenerousBoundMs);
    }
    bool Running() const { return proc_.state() == QProcess::Running; }
    // It has printed a line holding text.
    bool Said(const std::string& text) {
        return testsupport::WaitFor([&] {
            proc_.waitForReadyRead(100);
            seen_ += proc_.readAllStandardOutput().toStdString();
            return seen_.find(text) != std::string::npos;
        });
    }
    // What it printed, once it has ended.
    std::string Output() {
        if (!proc_.waitForFinished(testsupport::GenerousBoundMs)) return "(did not end)";
        return proc_.readAllStandardOutput().toStdString() + proc_.readAllStandardError().toStdString();
    }

private:
    QProcess proc_;
    std::string seen_;
};

// Why this machine cannot run the programs as nobody here; empty when it can.
std::string CannotSwitchUsers() {
    if (::geteuid() != 0) return "switching users needs root";
    if (!Nobody()) return "there is no user nobody";
    for (const char* tool : {"setpriv", "unshare", "mount"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) return std::string(tool) + " is missing";
    // nobody passes through every folder above the programs and above the test's folders
    for (const fs::path& start : {fs::path(TAVREL_EXE).parent_path(), fs::path(PROBE_EXE).parent_path(),
                                  fs::path(INTRUDER_EXE).parent_path(), fs::temp_directory_path()})
        for (fs::path p = fs::absolute(start); ; p = p.parent_path()) {
            struct stat st {};
            if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return "nobody cannot reach " + p.string();
            if (p == p.root_path()) break;
        }
    QProcess check;
    check.start("setpriv", {"--reuid=" + QString::number(Nobody()->uid), "--clear-groups", "true"});
    if (!check.waitForFinished(testsupport::GenerousBoundMs) || check.exitCode() != 0) return "setpriv does not work here";
    check.start("unshare", {"--mount", "--propagation", "private", "true"});
    if (!check.waitForFinished(testsupport::GenerousBoundMs) || check.exitCode() != 0) return "no mount namespace here";
    return "";
}

#define SKIP_UNLESS_USERS_SWITCH()                                     \
    do {                                                               \
        const std::string why = CannotSwitchUsers();                   \
        if (!why.empty()) GTEST_SKIP() << "cannot run as nobody: " << why; \
    } while (0)

void Own(const std::string& path, const User& u, mode_t mode) {
    ASSERT_EQ(::lchown(path.c_str(), u.uid, u.gid), 0) << path;
    if (!fs::is_symlink(path)) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
}

// The test's folders: the users' homes and the temp folders they share or own.
struct World {
    TestFolder dir;
    std::string shared = dir.path + "shared";  // mode 1777, as /tmp
    World() {
        ::chmod(dir.path.c_str(), 0711);  // nobody passes through to what it is given
        fs::create_directory(shared);
        ::chmod(shared.c_str(), 01777);
    }
    std::string Home(const User& u) {
        const std::string home = dir.path + "home-" + u.name;
        for (const char* sub : {"", "/config", "/cache", "/data", "/runtime"}) {
            fs::create_directories(home + sub);
            Own(home + sub, u, 0700);
        }
        return home;
    }
    // A temp folder that the user u alone can write.
    std::string OwnTemp(const User& u, const std::string& name) {
        const std::string temp = dir.path + name;
        fs::create_directory(temp);
        Own(temp, u, 0700);
        return temp;
    }
};

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The update logs of the user u under folder (two levels deep) that hold a start line.
std::vector<fs::path> LogsOf(const std::string& folder, const User& u) {
    std::vector<fs::path> logs;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() >= 1) it.disable_recursion_pending();
        struct stat st {};
        if (it->path().filename() != "Zorcabupdate.log" || ::lstat(it->path().c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == u.uid && Read(it->path()).find(StartLine) != std::string::npos)
            logs.push_back(it->path());
    }
    return logs;
}

bool OneLogOf(const std::string& folder, const User& u) {
    return testsupport::WaitFor([&] { return LogsOf(folder, u).size() == 1; });
}

// No one but u can put, move or replace a file in the log's folder.
bool OnlyItsUserWrites(const fs::path& log, const User& u) {
    struct stat st {};
    return ::stat(log.parent_path().c_str(), &st) == 0 && st.st_uid == u.uid && (st.st_mode & 022) == 0;
}

const Where Places[] = {
    {"TMPDIR names the shared folder", false},
    {"no TMPDIR: the shared folder is /tmp", true},
};

}  // namespace

TEST(SharedTemp, AKilledTavrelOfOneUserKeepsNoOtherOutNorCostsThemTheirLog) {
    SKIP_UNLESS_USERS_SWITCH();
    const User nobody = *Nobody();
    for (const Where& place : Places) {
        SCOPED_TRACE(place.name);
        World w;
        const std::string rootHome = w.Home(Root), nobodyHome = w.Home(nobody);
        {
            Started first(TAVREL_EXE, Root, rootHome, w.shared, place.asTmp);
            ASSERT_TRUE(OneLogOf(w.shared, Root)) << "root's Tavrel did not start";
            first.Kill();
        }
        const fs::path rootLog = LogsOf(w.shared, Root).at(0);

        Started second(TAVREL_EXE, nobody, nobodyHome, w.shared, place.asTmp);
        if (!OneLogOf(w.shared, nobody)) {
            ADD_FAILURE() << "nobody's Tavrel was kept out by root's lock, or could not write its log";
            continue;
        }
        const fs::path nobodyLog = LogsOf(w.shared, nobody).at(0);
        EXPECT_TRUE(OnlyItsUserWrites(nobodyLog, nobody)) << nobodyLog;
        EXPECT_TRUE(OnlyItsUserWrites(rootLog, Root)) << rootLog;
        EXPECT_NE(Read(rootLog).find(StartLine), std::string::npos) << "root's log was lost";

        // While nobody's runs: a second one of nobody is kept out, one of root is not.
        const std::string again = Started(PROBE_EXE, nobody, nobodyHome, w.shared, place.asTmp).Output();
        EXPECT_NE(again.find(KeptOut), std::string::npos) << again;
        EXPECT_EQ(again.find("log: "), std::string::npos) << again;
        const std::string rootAgain = Started(PROBE_EXE, Root, rootHome, w.shared, place.asTmp).Output();
        EXPECT_EQ(rootAgain.find("box: "), std::string::npos) << rootAgain;
        const fs::path seen = (place.asTmp ? fs::path("/tmp") : fs::path(w.shared)) / fs::relative(rootLog, w.shared);
        EXPECT_NE(rootAgain.find("log: " + seen.string()), std::string::npos) << rootAgain << "\n(root's log: " << seen << ")";
        EXPECT_TRUE(second.Running());
    }
}

namespace {

// What a Tavrel that is gone, or another user, may have left where the lock goes.
struct LeftThing {
    const char* name;
    std::function<void(const std::string& path, const User& user, const User& other)> make;
};
const LeftThing LeftThings[] = {
    {"an empty folder",
     [](const std::string& p, const User& user, const User&) {
         fs::create_directory(p);
         Own(p, user, 0755);
     }},
    {"a dangling link",
     [](const std::string& p, const User& user, const User&) {
         fs::create_symlink("gone/Zorcabupdate.lock", p);
         Own(p, user, 0);
     }},
    {"another user's lock file naming a live process",
     [](const std::string& p, const User&, const User& other) {
         std::ofstream(p) << "1\ntavrel\n" << QSysInfo::machineHostName().toStdString() << "\n";
         Own(p, other, 0644);
     }},
};

}  // namespace

TEST(SharedTemp, WhatNoLiveTavrelOfTheUserLeftWhereTheLockGoesKeepsItNotOut) {
    SKIP_UNLESS_USERS_SWITCH();
    const User nobody = *Nobody();
    World w;
    int n = 0;
    for (const User& user : {Root, nobody}) {
        const User& other = user.uid == 0 ? nobody : Root;
        const std::string home = w.Home(user);
        for (const LeftThing& left : LeftThings) {
            SCOPED_TRACE(user.name + ", " + left.name);
            // The user's own temp folder: the lock goes straight into it, as it always did.
            const std::string temp = w.OwnTemp(user, "temp-" + std::to_string(n++));
            left.make(temp + "/Zorcabupdate.lock", user, other);
            Started tavrel(TAVREL_EXE, user, home, temp, false);
            if (!OneLogOf(temp, user)) {
                ADD_FAILURE() << "kept out";
                continue;
            }
            EXPECT_EQ(LogsOf(temp, user).at(0), fs::path(temp) / "Zorcabupdate.log");
            // The lock it took keeps a second one of the same user out.
            const std::string again = Started(PROBE_EXE, user, home, temp, false).Output();
            EXPECT_NE(again.find(KeptOut), std::string::npos) << again;
            EXPECT_TRUE(tavrel.Running());
        }
    }
}

namespace {

// root's entries in folder: what its Tavrel made there.
std::vector<std::string> RootsEntries(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) == 0 && st.st_uid == 0) found.push_back(e.path().filename().string());
    }
    return found;
}

bool HoldsStartLine(const fs::path& log) { return Read(log).find(StartLine) != std::string::npos; }

}  // namespace

TEST(SharedTemp, AnotherUsersFoldersUnderOurNamesKeepTheLockAndTheLogInOnePlace) {
    SKIP_UNLESS_USERS_SWITCH();
    const User nobody = *Nobody();
    for (const Where& place : Places) {
        SCOPED_TRACE(place.name);
        World w;
        const std::string rootHome = w.Home(Root);
        // nobody holds every name that root's Tavrel might take in the shared folder.
        for (int n = 0; n <= 9; ++n) {
            const std::string p = w.shared + "/tavrel-0" + (n ? "-" + std::to_string(n) : "");
            fs::create_directory(p);
            Own(p, nobody, 0755);
        }
        Started first(TAVREL_EXE, Root, rootHome, w.shared, place.asTmp);
        const fs::path log = fs::path(rootHome) / "cache/tavrel/Zorcabupdate.log";
        if (!testsupport::WaitFor([&] { return HoldsStartLine(log); })) {
            ADD_FAILURE() << "root's log is not in its cache folder " << log;
            continue;
        }
        const std::string again = Started(PROBE_EXE, Root, rootHome, w.shared, place.asTmp).Output();
        EXPECT_NE(again.find(KeptOut), std::string::npos) << again;
        EXPECT_EQ(again.find("log: "), std::string::npos) << again;
        EXPECT_TRUE(first.Running());
        EXPECT_EQ(RootsEntries(w.shared), std::vector<std::string>{}) << "root's Tavrel made folders there";
    }
}

namespace {

// Temp folders that another user can change without the sticky bit's guard.
struct OpenTemp {
    const char* name;
    bool nobodyOwns;
    mode_t mode;
};
const OpenTemp OpenTemps[] = {
    {"root's, everyone may write it (as with sudo -E)", false, 0777},
    {"nobody's own", true, 0755},
};

}  // namespace

TEST(SharedTemp, ATempFolderAnotherUserCanChangeLeadsNoWriteIntoARootOnlyFolder) {
    SKIP_UNLESS_USERS_SWITCH();
    const User nobody = *Nobody();
    for (const OpenTemp& kind : OpenTemps) {
        SCOPED_TRACE(kind.name);
        World w;
        const std::string rootHome = w.Home(Root), nobodyHome = w.Home(nobody);
        const std::string temp = w.dir.path + "open";
        fs::create_directory(temp);
        Own(temp, kind.nobodyOwns ? nobody : Root, kind.mode);
        // A folder only root may enter, with a log and a lock of its own.
        const std::string vault = w.OwnTemp(Root, "vault");
        const std::string vaultLog = "[Mon 14 Dec, 11:45] root's own log\r\n", vaultLock = "99999999999\ntavrel\nelsewhere\n";
        std::ofstream(vault + "/Zorcabupdate.log", std::ios::binary) << vaultLog;
        std::ofstream(vault + "/Zorcabupdate.lock", std::ios::binary) << vaultLock;

        // nobody puts a link to the vault in place of root's private folder the moment it appears.
        Started intruder(INTRUDER_EXE, nobody, nobodyHome, temp, false, {Q(temp), "0", Q(vault)});
        ASSERT_TRUE(intruder.Said("watching"));
        Started tavrel(TAVREL_EXE, Root, rootHome, temp, false);
        const fs::path log = fs::path(rootHome) / "cache/tavrel/Zorcabupdate.log";
        const bool started = testsupport::WaitFor(
            [&] { return HoldsStartLine(log) || Read(vault + "/Zorcabupdate.log") != vaultLog; });
        EXPECT_TRUE(tavrel.End());
        intruder.Kill();
        EXPECT_TRUE(started) << "root's Tavrel did not start";
        EXPECT_EQ(Read(vault + "/Zorcabupdate.log"), vaultLog);
        EXPECT_EQ(Read(vault + "/Zorcabupdate.lock"), vaultLock);
        EXPECT_TRUE(HoldsStartLine(log)) << "root's log is not in its cache folder " << log;
        EXPECT_EQ(RootsEntries(temp), std::vector<std::string>{}) << "root's Tavrel made folders there";
    }
}
