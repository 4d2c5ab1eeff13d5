// The folder of a temp folder that one user alone can write: the temp folder itself when it is so,
// else "<prefix>-<uid>" inside it where no other user can move it; else (the temp folder's path can
// be changed by another user, or the name is held by what is not this user's alone) the same folder
// of the user's cache at every start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "shell/Shell.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    std::string path;
    Folder() {
        std::string t = (fs::temp_directory_path() / "usertemp-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~Folder() { fs::remove_all(path); }
};

struct Stat : stat {
    explicit Stat(const std::string& p) : stat{} { ok = ::lstat(p.c_str(), this) == 0; }
    bool ok = false;
};

const std::string Uid = std::to_string(geteuid());

// The user's cache folder ($XDG_CACHE_HOME) is the test's own, and so is the home.
class UserTemp : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"XDG_CACHE_HOME", "HOME"}) {
            const char* was = std::getenv(v);
            saved.push_back({v, was ? std::optional<std::string>(was) : std::nullopt});
        }
        setenv("XDG_CACHE_HOME", (home.path + "/cache").c_str(), 1);
        setenv("HOME", home.path.c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }
    std::string Cache() const { return home.path + "/cache/p/"; }
    // The cache folder was made ours alone, and the temp folder was left as it was.
    void ExpectCacheFolder(const std::string& got) const {
        EXPECT_EQ(got, Cache());
        const Stat st(Cache());
        EXPECT_TRUE(st.ok && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700);
    }
    Folder home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace

TEST_F(UserTemp, AFolderOfOursThatNoOneElseWritesIsUsedAsItIs) {
    for (const mode_t mode : {0700, 0755, 0711}) {
        Folder temp;
        chmod(temp.path.c_str(), mode);
        EXPECT_EQ(shell::UserFolderIn(temp.path, "p"), temp.path + "/");
        EXPECT_EQ(shell::UserFolderIn(temp.path + "/", "p"), temp.path + "/");
        EXPECT_TRUE(fs::is_empty(temp.path));
    }
}

TEST_F(UserTemp, ASharedFolderGivesAPrivateOneInsideOnlyWhereNoOneElseCanMoveIt) {
    struct Case {
        mode_t mode;
        bool inside;  // else the cache folder
    };
    // Without the sticky bit anyone who may write the folder can move our folder aside and put a
    // link in its place.
    for (const Case& c : {Case{01777, true}, Case{01770, true}, Case{0777, false}, Case{0775, false}}) {
        SCOPED_TRACE(c.mode);
        Folder temp;
        chmod(temp.path.c_str(), c.mode);
        const std::string mine = temp.path + "/p-" + Uid + "/";
        const std::string got = shell::UserFolderIn(temp.path, "p");
        if (!c.inside) {
            ExpectCacheFolder(got);
            EXPECT_TRUE(fs::is_empty(temp.path));
            EXPECT_EQ(shell::UserFolderIn(temp.path, "p"), Cache());
            continue;
        }
        EXPECT_EQ(got, mine);
        const Stat st(mine);
        ASSERT_TRUE(st.ok && S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
        // The next start finds it again.
        EXPECT_EQ(shell::UserFolderIn(temp.path, "p"), mine);
    }
}

TEST_F(UserTemp, AFolderOnTheWayThatOthersCanChangeGivesTheCacheFolder) {
    struct Case {
        const char* name;
        mode_t above;      // the folder above the temp folder
        bool nobodyOwns;   // it belongs to another user
        mode_t temp;
    };
    const Case cases[] = {
        {"ours alone, in a folder everyone may write", 0777, false, 0700},
        {"ours alone, in a folder the group may write", 0775, false, 0700},
        {"sticky, in a folder everyone may write", 0777, false, 01777},
        {"ours alone, in another user's folder", 0755, true, 0700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.nobodyOwns && geteuid() != 0) {
            std::cout << "skipped \"" << c.name << "\": only root can give a folder to another user\n";
            continue;
        }
        Folder above;
        const std::string temp = above.path + "/temp";
        fs::create_directory(temp);
        chmod(temp.c_str(), c.temp);
        chmod(above.path.c_str(), c.above);
        if (c.nobodyOwns) {
            ASSERT_EQ(chown(above.path.c_str(), 65534, 65534), 0);
        }
        ExpectCacheFolder(shell::UserFolderIn(temp, "p"));
        EXPECT_TRUE(fs::is_empty(temp));
        EXPECT_NE(shell::OthersCanChange(temp), "");
    }
}

TEST_F(UserTemp, WhatIsNotOursAloneUnderTheNameGivesTheCacheFolder) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& temp)> make;
        bool needsRoot;
    };
    const Case cases[] = {
        {"a link to a folder of ours", [](const std::string& p, const std::string& t) {
             fs::create_directory(t + "/elsewhere");
             chmod((t + "/elsewhere").c_str(), 0700);
             fs::create_directory_symlink(t + "/elsewhere", p);
         }, false},
        {"a dangling link", [](const std::string& p, const std::string&) { fs::create_symlink("gone", p); }, false},
        {"a file", [](const std::string& p, const std::string&) { std::ofstream(p) << "x"; }, false},
        {"a folder of ours that others may write", [](const std::string& p, const std::string&) {
             fs::create_directory(p);
             chmod(p.c_str(), 0777);
         }, false},
        {"another user's folder", [](const std::string& p, const std::string&) {
             fs::create_directory(p);
             chmod(p.c_str(), 0700);
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0) {
            std::cout << "skipped \"" << c.name << "\": only root can give a folder to another user\n";
            continue;
        }
        Folder temp;
        chmod(temp.path.c_str(), 01777);
        const std::string name = temp.path + "/p-" + Uid;
        c.make(name, temp.path);
        const Stat before(name);
        ExpectCacheFolder(shell::UserFolderIn(temp.path, "p"));
        const Stat after(name);
        EXPECT_TRUE(after.ok && after.st_ino == before.st_ino && after.st_mode == before.st_mode)
            << "what was there stays as it was";
        // Nothing else of ours in the temp folder: the next start meets the same folder.
        EXPECT_FALSE(fs::exists(name + "-1"));
        EXPECT_EQ(shell::UserFolderIn(temp.path, "p"), Cache());
    }
}

TEST_F(UserTemp, WithEveryNameTakenTheSameCacheFolderEveryTime) {
    Folder temp;
    chmod(temp.path.c_str(), 01777);
    const std::string name = temp.path + "/p-" + Uid;
    std::ofstream(name) << "x";
    for (int n = 1; n <= 9; ++n) std::ofstream(name + "-" + std::to_string(n)) << "x";
    ExpectCacheFolder(shell::UserFolderIn(temp.path, "p"));
    EXPECT_EQ(shell::UserFolderIn(temp.path, "p"), Cache());
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(temp.path)) entries += e.is_regular_file() ? 0 : 1;
    EXPECT_EQ(entries, 0u) << "no fresh folder in the temp folder";
}

TEST_F(UserTemp, ACacheFolderOthersCanChangeGivesWayToTheHomes) {
    // $XDG_CACHE_HOME below a folder everyone may write: $HOME/.cache instead.
    Folder open;
    chmod(open.path.c_str(), 0777);
    setenv("XDG_CACHE_HOME", (open.path + "/cache").c_str(), 1);
    Folder temp;
    chmod(temp.path.c_str(), 0777);
    const std::string got = shell::UserFolderIn(temp.path, "p");
    EXPECT_EQ(got, home.path + "/.cache/p/");
    EXPECT_TRUE(fs::is_empty(open.path));
    const Stat st(home.path + "/.cache/p");
    EXPECT_TRUE(st.ok && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == 0700);
}

// Inside a user namespace (as the tests of a user who is not root run), a folder whose owner the
// namespace does not map shows as the overflow uid: root's / and /home are then taken as root's
// where their owner alone may write them, and a sticky or open folder of such an owner is not.
// The checks run in a copy of this test started inside a new user namespace that maps only us.
TEST(UserTempInANamespace, FoldersOfAnOwnerOutsideItCountAsRootsOnlyWhereTheyAloneWrite) {
    if (const char* inside = std::getenv("USERTEMP_INSIDE")) {
        const std::string dir = inside;
        EXPECT_EQ(shell::OthersCanChange("/"), "");
        EXPECT_EQ(shell::OthersCanChange(dir + "/ours"), "");
        EXPECT_EQ(shell::UserFolderIn(dir + "/ours/", "p"), dir + "/ours/");
        const Stat tmp("/tmp");
        if (tmp.ok && tmp.st_uid == Stat(dir + "/theirs").st_uid && (tmp.st_mode & S_ISVTX)) {
            EXPECT_NE(shell::OthersCanChange("/tmp"), "");  // sticky, of an owner it cannot see
        }
        if (geteuid() == 0) {  // root made them another user's, outside
            EXPECT_EQ(shell::OthersCanChange(dir + "/theirs"), "");
            EXPECT_NE(shell::OthersCanChange(dir + "/theirs-sticky"), "");
            EXPECT_NE(shell::OthersCanChange(dir + "/theirs-open"), "");
        }
        return;
    }
    if (std::system("unshare --user --map-current-user true 2>/dev/null") != 0)
        GTEST_SKIP() << "no user namespace can be made here";
    Folder dir;
    for (fs::path p = dir.path; p != p.root_path(); p = p.parent_path())
        if (Stat(p.string()).st_mode & S_ISVTX)
            GTEST_SKIP() << p << " is sticky: from inside, a folder below it is not ours to trust (ctest gives a TMPDIR of the build's)";
    ::chmod(dir.path.c_str(), 0755);
    fs::create_directory(dir.path + "/ours");
    ::chmod((dir.path + "/ours").c_str(), 0700);
    const std::pair<const char*, mode_t> theirs[] = {{"/theirs", 0755}, {"/theirs-sticky", 01777}, {"/theirs-open", 0777}};
    for (const auto& [name, mode] : theirs) {
        fs::create_directory(dir.path + name);
        ::chmod((dir.path + name).c_str(), mode);
        if (geteuid() == 0) {
            ASSERT_EQ(::chown((dir.path + name).c_str(), 65534, 65534), 0);
            // Outside the namespace another user's folder is never taken for root's.
            EXPECT_NE(shell::OthersCanChange(dir.path + name), "") << name;
        }
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string run = "USERTEMP_INSIDE='" + dir.path + "' unshare --user --map-current-user '" + self +
                            "' --gtest_filter=UserTempInANamespace.* --gtest_brief=1";
    EXPECT_EQ(std::system(run.c_str()), 0) << run;
}
