// The folder of a temp folder that one user alone can write: the temp folder itself when it is so,
// else "<prefix>-<uid>" inside it, refused (another name instead) when it is not this user's alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

}  // namespace

TEST(UserTemp, AFolderOfOursThatNoOneElseWritesIsUsedAsItIs) {
    for (const mode_t mode : {0700, 0755, 0711}) {
        Folder temp;
        chmod(temp.path.c_str(), mode);
        EXPECT_EQ(shell::UserFolderIn(temp.path, "p"), temp.path + "/");
        EXPECT_EQ(shell::UserFolderIn(temp.path + "/", "p"), temp.path + "/");
        EXPECT_TRUE(fs::is_empty(temp.path));
    }
}

TEST(UserTemp, ASharedFolderGivesAPrivateOneInside) {
    for (const mode_t mode : {01777, 0777, 0775}) {
        SCOPED_TRACE(mode);
        Folder temp;
        chmod(temp.path.c_str(), mode);
        const std::string mine = temp.path + "/p-" + Uid + "/";
        EXPECT_EQ(shell::UserFolderIn(temp.path, "p"), mine);
        const Stat st(mine);
        ASSERT_TRUE(st.ok && S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
        // The next start finds it again.
        EXPECT_EQ(shell::UserFolderIn(temp.path, "p"), mine);
    }
}

TEST(UserTemp, WhatIsNotOursAloneUnderTheNameIsRefused) {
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
        if (c.needsRoot && geteuid() != 0) continue;
        Folder temp;
        chmod(temp.path.c_str(), 01777);
        const std::string name = temp.path + "/p-" + Uid;
        c.make(name, temp.path);
        const Stat before(name);
        EXPECT_EQ(shell::UserFolderIn(temp.path, "p"), name + "-1/");
        const Stat after(name);
        EXPECT_TRUE(after.ok && after.st_ino == before.st_ino && after.st_mode == before.st_mode)
            << "what was there stays as it was";
        const Stat mine(name + "-1");
        EXPECT_TRUE(mine.ok && S_ISDIR(mine.st_mode) && (mine.st_mode & 07777) == 0700);
    }
}

TEST(UserTemp, WithEveryNameTakenAFreshOne) {
    Folder temp;
    chmod(temp.path.c_str(), 01777);
    const std::string name = temp.path + "/p-" + Uid;
    std::ofstream(name) << "x";
    for (int n = 1; n <= 9; ++n) std::ofstream(name + "-" + std::to_string(n)) << "x";
    const std::string fresh = shell::UserFolderIn(temp.path, "p");
    ASSERT_EQ(fresh.rfind(name + "-", 0), 0u) << fresh;
    EXPECT_EQ(fresh.size(), name.size() + 8) << fresh;  // "-XXXXXX/"
    const Stat st(fresh.substr(0, fresh.size() - 1));
    EXPECT_TRUE(st.ok && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == 0700);
}
