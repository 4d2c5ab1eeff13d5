// A program started where no XDG_RUNTIME_DIR is set gives itself a private one before Qt looks for
// it: Qt then takes that folder without a warning.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "ui/Application.h"

namespace fs = std::filesystem;

namespace {

// Saves XDG_RUNTIME_DIR and TMPDIR, and on destruction restores each value or unsets the ones that
// were unset.
struct EnvKeeper {
    std::optional<std::string> runtime, tmp;
    EnvKeeper() {
        if (const char* v = std::getenv("XDG_RUNTIME_DIR")) runtime = v;
        if (const char* v = std::getenv("TMPDIR")) tmp = v;
    }
    ~EnvKeeper() {
        runtime ? setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
        tmp ? setenv("TMPDIR", tmp->c_str(), 1) : unsetenv("TMPDIR");
    }
};

// lstat does not follow a link, so a link to a private folder fails. The mask keeps the setuid,
// setgid and sticky bits, so only exactly 0700 passes.
bool Private(const std::string& dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 07777) == 0700;
}

// An unset variable gives "".
std::string Runtime() {
    const char* v = std::getenv("XDG_RUNTIME_DIR");
    return v ? v : "";
}

}  // namespace

TEST(RuntimeFolder, NoneSetGivesAPrivateOneAndKeepsTheCallersOwn) {
    EnvKeeper keep;
    char tmpl[] = "/tmp/runtime_folder_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string tmp = tmpl;
    // The folder expected under TMPDIR when its name is free or already ours: runtime-<uid>.
    const std::string ours = tmp + "/runtime-" + std::to_string(getuid());
    enum class Want { Ours, Fresh, Kept };
    const struct {
        const char* what;
        std::function<void()> before;  // what lies at our folder's name before the start
        const char* set;               // XDG_RUNTIME_DIR as the caller gives it (nullptr: unset)
        Want want;
    } cases[] = {
        {"nothing there", [] {}, nullptr, Want::Ours},
        {"an empty setting", [] {}, "", Want::Ours},
        {"our own from an earlier start", [&] { fs::create_directory(ours); fs::permissions(ours, fs::perms::owner_all); },
         nullptr, Want::Ours},
        {"a wider folder", [&] { fs::create_directory(ours); fs::permissions(ours, fs::perms(0755)); }, nullptr,
         Want::Fresh},
        {"a link to a private folder", [&] {
             fs::create_directory(tmp + "/elsewhere");
             fs::permissions(tmp + "/elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(tmp + "/elsewhere", ours);
         }, nullptr, Want::Fresh},
        {"a file", [&] { fclose(fopen(ours.c_str(), "w")); }, nullptr, Want::Fresh},
        {"the caller's own", [] {}, "/the/callers/own", Want::Kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying the temp folder keeps one case's leftovers out of the next.
        for (const auto& e : fs::directory_iterator(tmp)) fs::remove_all(e.path());
        c.before();
        setenv("TMPDIR", tmp.c_str(), 1);
        c.set ? setenv("XDG_RUNTIME_DIR", c.set, 1) : unsetenv("XDG_RUNTIME_DIR");
        // Each case sets TMPDIR and the caller's value first, since the call reads both.
        ui::UsePrivateRuntimeFolder();
        const std::string got = Runtime();
        switch (c.want) {
            case Want::Ours: EXPECT_EQ(got, ours); break;
            // With the name held by something not ours, a different folder must be made directly
            // in the temp folder.
            case Want::Fresh:
                EXPECT_NE(got, ours);
                EXPECT_EQ(fs::path(got).parent_path(), fs::path(tmp));
                break;
            case Want::Kept: EXPECT_EQ(got, c.set); break;
        }
        // The caller's own path is not created or checked, so only the folders the call chose are
        // tested for privacy.
        if (c.want != Want::Kept) {
            EXPECT_TRUE(Private(got)) << got;
        }
    }
    fs::remove_all(tmp);
}

TEST(RuntimeFolder, QtTakesItWithoutAWarning) {
    EnvKeeper keep;
    char tmpl[] = "/tmp/runtime_folder_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("TMPDIR", tmpl, 1);
    unsetenv("XDG_RUNTIME_DIR");
    ui::UsePrivateRuntimeFolder();
    // The handler must be a capture-free lambda to serve as a function pointer, so it collects
    // messages in a static string.
    static QString warnings;
    warnings.clear();
    const auto old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        warnings += m + "\n";
    });
    const QString location = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The previous handler comes back before any check, so gtest's own output is not captured.
    qInstallMessageHandler(old);
    EXPECT_EQ(location.toStdString(), Runtime());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
    fs::remove_all(tmpl);
}
