/*
 * Tests for UpdateLog in a temporary folder: the stamp format, stamped CRLF lines appended to
 * Zorcabupdate.log, and DeleteLog sparing the ".1" file. They also cover moving a log over 1048576
 * bytes to ".1" before the next line, a write that fails with no box, and a log path owned by
 * another user being replaced rather than written through.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "TestFolder.h"
#include "tavrel/UpdateLog.h"
#include "ui/Dialogs.h"

using tavrel::UpdateLog;
namespace fs = std::filesystem;

TEST(UpdateLog, StampOfAKnownMoment) {
    std::tm t{};
    // Stamp shows no year. The month comes from the 0-based tm_mon, so 11 gives Dec.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 11;
    t.tm_min = 45;
    t.tm_wday = 1;
    EXPECT_EQ(UpdateLog::Stamp(t), "[Mon 14 Dec, 11:45] ");
    // Day, hour and minute are padded to two digits, so 3 and 7:05 become "03" and "07:05".
    t.tm_mday = 3;
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_wday = 4;
    EXPECT_EQ(UpdateLog::Stamp(t), "[Thu 03 Dec, 07:05] ");
}

TEST(UpdateLog, LinesAreStampedAndEndWithCrLf) {
    TestFolder dir;
    UpdateLog log(dir.path);
    log.WriteLog("Searching devices");
    log.WriteLog("Memory 1 sent");
    EXPECT_EQ(log.Path(), dir.path + "Zorcabupdate.log");
    const std::string text = dir.Read("Zorcabupdate.log");
    std::regex line(R"(\[[A-Z][a-z]{2} \d\d [A-Z][a-z]{2}, \d\d:\d\d\] Searching devices\r\n)"
                    R"(\[[A-Z][a-z]{2} \d\d [A-Z][a-z]{2}, \d\d:\d\d\] Memory 1 sent\r\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(UpdateLog, DeleteKeepsTheOlderGeneration) {
    TestFolder dir;
    dir.Write("Zorcabupdate.log", "old run\r\n");
    dir.Write("Zorcabupdate.log.1", "older\r\n");
    UpdateLog log(dir.path);
    // Only the current file goes; the ".1" file and its text stay. The next WriteLog creates the
    // log anew.
    log.DeleteLog();
    EXPECT_FALSE(fs::exists(dir.path + "Zorcabupdate.log"));
    EXPECT_EQ(dir.Read("Zorcabupdate.log.1"), "older\r\n");
    log.WriteLog("first");
    EXPECT_NE(dir.Read("Zorcabupdate.log").find("] first\r\n"), std::string::npos);
}

TEST(UpdateLog, RotationAtTheLimit) {
    struct Case {
        long long size;
        bool rotated;
    };
    // 1048576 bytes is still appended to; one byte more moves the whole file to ".1" before the
    // new line is written.
    for (Case c : {Case{1048576, false}, Case{1048577, true}}) {
        SCOPED_TRACE(c.size);
        TestFolder dir;
        dir.Write("Zorcabupdate.log", std::string(size_t(c.size), 'x'));
        dir.Write("Zorcabupdate.log.1", "previous rotation\r\n");
        UpdateLog log(dir.path);
        log.WriteLog("next line");
        const std::string current = dir.Read("Zorcabupdate.log");
        const std::string older = dir.Read("Zorcabupdate.log.1");
        if (c.rotated) {
            EXPECT_EQ(older.size(), size_t(c.size));  // the earlier .1 is replaced
            EXPECT_EQ(current.substr(0, 1), "[");
            EXPECT_NE(current.find("] next line\r\n"), std::string::npos);
            EXPECT_LT(current.size(), 64u);
        } else {
            // Not rotated, the file grows past the limit by the one new line.
            EXPECT_EQ(older, "previous rotation\r\n");
            // Over the limit by one line.
            EXPECT_EQ(current.substr(0, size_t(c.size)), std::string(size_t(c.size), 'x'));
            EXPECT_TRUE(current.ends_with("] next line\r\n"));
        }
    }
}

TEST(UpdateLog, ALogThatCannotBeWrittenLosesTheLineSilently) {
    ui::ScopedResponder responder;
    TestFolder dir;
    // Root ignores permission bits, so this case runs only for other users.
    if (geteuid() != 0) {
        // A read-only file in a read-only folder: neither append nor create works.
        dir.Write("Zorcabupdate.log", "kept\r\n");
        chmod((dir.path + "Zorcabupdate.log").c_str(), 0444);
        chmod(dir.path.c_str(), 0555);
        UpdateLog(dir.path).WriteLog("lost");
        // Write access is given back before the read, so the folder can be removed afterwards.
        chmod(dir.path.c_str(), 0755);
        EXPECT_EQ(dir.Read("Zorcabupdate.log"), "kept\r\n");
    }
    // Whoever runs the test: a log path that is a folder cannot be opened as a file.
    TestFolder other;
    fs::create_directory(other.path + "Zorcabupdate.log");
    UpdateLog(other.path).WriteLog("lost");
    EXPECT_TRUE(fs::is_directory(other.path + "Zorcabupdate.log"));
    EXPECT_TRUE(responder.calls.empty());
}

TEST(UpdateLog, NeverWritesIntoAnotherUsersFile) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make another user's files here";
    // Any uid other than root's 0 serves here, so that the files belong to someone else.
    const uid_t other = 65534;
    // What another user may have put at the log's path: a link to a file of theirs, or (a hard link
    // to) the file itself.
    for (const bool viaSymlink : {true, false}) {
        SCOPED_TRACE(viaSymlink ? "a link of theirs" : "a file of theirs");
        TestFolder dir, theirs;
        const std::string notes = theirs.Write("notes", "theirs\r\n");
        ASSERT_EQ(chown(notes.c_str(), other, other), 0);
        const std::string log = dir.path + "Zorcabupdate.log";
        if (viaSymlink) {
            fs::create_symlink(notes, log);
            // lchown makes the link itself the other user's, not only its target.
            ASSERT_EQ(lchown(log.c_str(), other, other), 0);
        } else {
            fs::create_hard_link(notes, log);
        }
        UpdateLog(dir.path).WriteLog("ours");
        EXPECT_EQ(theirs.Read("notes"), "theirs\r\n");
        struct stat st {};
        // lstat does not follow links. A regular file owned by uid 0 with just our line shows the
        // log was replaced, not written through.
        ASSERT_EQ(lstat(log.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_TRUE(std::regex_match(dir.Read("Zorcabupdate.log"), std::regex(R"(\[[^\]]+\] ours\r\n)")))
            << dir.Read("Zorcabupdate.log");
    }
}
