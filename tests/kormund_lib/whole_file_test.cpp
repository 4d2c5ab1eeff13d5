// The files Kormund writes whole (setup file, library) keep a neighbour, a link and a mode, and a
// failed save keeps the old file.
#include "LibFixture.h"

#include "kormund/LoadAllMemfr.h"
#include "support/ChildProcess.h"
#include "support/WholeFile.h"

#include <QString>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

using namespace kormund;
using namespace klib;

namespace {

class WholeFileTest : public LibTest {};

// Runs both writers through ExpectWrittenWhole, with the extension and the byte size each must
// produce.
TEST_F(WholeFileTest, SetupFileAndLibrary) {
    SeedSetup{3}.Apply(p);
    p.Library.LibraryBuffer.fill(0x5A);
    struct Case {
        const char* name;
        const char* ext;
        size_t size;
        wholefile::Writer write;
    };
    const Case cases[] = {
        {"setup file", ".x22", SetupRecordSize,
         [&](const std::string& path) {
             p.Setup.SaveDialog1FileName = path;
             return SaveSetupFile(p);
         }},
        {"library", ".m22", LibraryFileSize,
         [&](const std::string& path) {
             // Success is judged by no dialog having been shown, so the record is cleared just
             // before the write.
             dialogs.Clear();
             WriteLibraryFile(p, path);
             return dialogs.calls.empty();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        wholefile::ExpectWrittenWhole(Path(c.name), c.ext, c.size, c.write);
    }
}

// A failed save gives the reason the system gave, and the old file stays as it was. Each case runs
// in a child process: its mounts are seen by no other process, and without capabilities it meets
// permission bits as a user does, even when the tests run as root.
TEST_F(WholeFileTest, AFailedSaveGivesTheReasonAndKeepsTheOldFile) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        int reason;  // errno; 0 for a target that is not a regular file
        childprocess::Options rig;
        const char* target;  // in the case's folder
        const char* kept;    // the file that must stay as it was: "old", or a FIFO
        std::function<void(const fs::path& d)> fault;
    };
    // Mounting hides whatever the folder held, so the old file is written into the fresh tmpfs
    // after the mount.
    auto mountTmpfs = [](const fs::path& d, const char* options) {
        ASSERT_EQ(::mount("tmpfs", d.c_str(), "tmpfs", 0, options), 0) << std::strerror(errno);
        wholefile::Put(d / "f", "old");
    };
    const Case cases[] = {
        {"a read-only folder", EACCES, {false, true}, "f", "f",
         [](const fs::path& d) {
             // Without write permission on the folder no entry can be created there, and the save
             // fails with EACCES.
             wholefile::Put(d / "f", "old");
             ::chmod(d.c_str(), 0555);
         }},
        {"a read-only file", EACCES, {false, true}, "f", "f",
         [](const fs::path& d) {
             wholefile::Put(d / "f", "old");
             ::chmod((d / "f").c_str(), 0444);
         }},
        {"a read-only mount", EROFS, {true, false}, "f", "f",
         [&](const fs::path& d) {
             // The old file is written while the mount is still writable; the remount then makes
             // any write fail with EROFS.
             mountTmpfs(d, "size=64k");
             ::mount(nullptr, d.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
         }},
        {"a full file system", ENOSPC, {true, false}, "f", "f",
         [&](const fs::path& d) {
             mountTmpfs(d, "size=64k");
             std::ofstream filler(d / "filler", std::ios::binary);
             const std::string block(4096, 'x');
             // Writes 4096-byte blocks until one fails, which leaves the 64k tmpfs full with the
             // old file already in place.
             while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
             }
         }},
        {"a folder that is a file", ENOTDIR, {}, "file/f", "file",
         [](const fs::path& d) { wholefile::Put(d / "file", "old"); }},
        {"a link to a FIFO", 0, {}, "link", "fifo",
         [](const fs::path& d) {
             ::mkfifo((d / "fifo").c_str(), 0600);
             // A relative link to a FIFO. The save must refuse it as not a regular file (reason 0)
             // and leave the FIFO where it is.
             fs::create_symlink("fifo", d / "link");
         }},
        {"a file size limit", EFBIG, {}, "f", "f",
         [](const fs::path& d) {
             wholefile::Put(d / "f", "old");
             // Ignoring SIGXFSZ turns a write past the 1000-byte RLIMIT_FSIZE into an EFBIG error
             // instead of a signal that ends the child.
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{1000, 1000};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    struct Writer {
        const char* name;
        std::function<bool(const std::string&)> write;
        // Builds the message-box text this writer shows for a path and the system's reason.
        std::function<std::string(const std::string& path, const std::string& reason)> text;
    };
    const Writer writers[] = {
        {"setup file",
         [&](const std::string& path) {
             p.Setup.SaveDialog1FileName = path;
             return SaveSetupFile(p);
         },
         [](const std::string& path, const std::string& reason) {
             return "I/O error: cannot write " + path + " (" + reason + ")";
         }},
        {"library",
         [&](const std::string& path) {
             WriteLibraryFile(p, path);
             return dialogs.calls.empty();
         },
         [](const std::string& path, const std::string& reason) {
             return "Cannot write the library file " + path + ": " + reason + ".";
         }},
    };
    // Comparing the folder's names before and after the save shows any file left beside the
    // target.
    auto entries = [](const fs::path& d) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(d)) names.insert(e.path().filename().string());
        return names;
    };
    // Names of cases whose child gave no result; these are skipped at the end rather than failed.
    std::vector<std::string> notPermitted;
    for (const auto& c : cases)
        for (const auto& w : writers) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            const fs::path d = Path(std::string(c.name) + " " + w.name);
            fs::create_directories(d);
            const std::string target = (d / c.target).string();
            // The expected reason is the system's own strerror text, or "Not a regular file" when
            // the case has no errno.
            const QString reason = c.reason ? QString::fromLocal8Bit(std::strerror(c.reason)) : "Not a regular file";
            std::set<std::string> before;
            // The first function sets up the fault and snapshots the folder. The second runs the
            // save in the same child and returns one text covering the outcome, the boxes, the
            // kept file and the folder, so a mismatch shows all of them at once.
            const auto seen = childprocess::Run(c.rig, [&] { c.fault(d); before = entries(d); }, [&] {
                dialogs.Clear();
                const bool written = w.write(target);
                std::string out = written ? "written\n" : "not written\n";
                for (const auto& t : dialogs.MessageTexts()) out += t + "\n";
                out += (fs::is_fifo(d / c.kept) ? "a FIFO" : wholefile::Read(d / c.kept)) + "\n";
                out += entries(d) == before ? "nothing else left" : "a file left beside it";
                return out;
            });
            // An empty result means the child's rig could not be set up; the case is noted and not
            // checked.
            if (!seen) {
                notPermitted.push_back(c.name);
                continue;
            }
            const std::string kept = c.reason ? "old" : "a FIFO";
            const std::string box = w.text(target, reason.toLatin1().toStdString());
            EXPECT_EQ(*seen, "not written\n" + box + "\n" + kept + "\nnothing else left");
        }
    // Skips only after every other case has been checked, naming the first case that could not
    // run.
    if (!notPermitted.empty()) GTEST_SKIP() << "no mount namespace here for " << notPermitted.front();
}

}  // namespace
