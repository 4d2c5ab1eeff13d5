// Logout, shutdown or Ctrl+C while Kormund sends the library: the real program, started as a process
// and driven from outside as a user drives it, gets a real signal after the first memory. It writes
// every memory of the library, the DSP program and the reset, shows its last box, and then ends by
// itself as after a normal quit; a second signal changes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Fixture.h"
#include "harness/PtyBoard.h"
#include "kormund/ModelTable.h"
#include "support/DrivenProgram.h"
#include "xelb22/Xelb22Board.h"

using kortest::Bytes;

using testsupport::DrivenProgram;
using testsupport::WaitFor;

namespace {

constexpr int ModelIndex = 3;  // model code 5
const std::string Installed = KORMUND_FOLDER;

struct Case {
    int number;
    std::string name;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The records of the installed library of the model.
std::vector<Bytes> LibraryRecords() {
    const auto file = kortest::ReadFile(Installed + kormund::ModelLibraryFileName(ModelIndex));
    std::vector<Bytes> records;
    size_t p = 1;
    for (int i = 0; !file.empty() && i < file[0] && p + 2 <= file.size(); ++i) {
        const size_t length = size_t(file[p]) << 8 | file[p + 1];
        records.emplace_back(file.begin() + long(p), file.begin() + long(p + length + 2));
        p += length + 2;
    }
    return records;
}

std::vector<std::string> ListingLines() {
    std::ifstream in(Installed + "xelb22dsp.lst");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

int MemoriesWritten(const sim::Xelb22Board& board) {
    int n = 0;
    for (const auto& c : board.Commands()) n += c.cmd == 3 && c.mem >= 1 && c.mem <= 13;
    return n;
}

class EndSignalMidLibrary : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(EndSignalMidLibrary, KormundWritesEveryMemoryAndThenEnds) {
    const std::vector<Bytes> records = LibraryRecords();
    ASSERT_GE(records.size(), 3u) << "the installed library of model " << ModelIndex;
    QTemporaryDir dir;
    sim::Xelb22Board board;
    board.SetMemory(1, kortest::TestImage(5, 1, "Factory preset"));
    board.lineBaud = 57600;  // the cable's pace, so that the send lasts as it does for a user
    sim::PtyBoard line(board.Logic());
    DrivenProgram kormund(KORMUND_EXE, "kormund-ends", dir.path().toStdString() + "/", line.SlavePath());
    ASSERT_TRUE(kormund.Started());

    ASSERT_TRUE(WaitFor([&] { return MemoriesWritten(board) >= 1 || !kormund.Running() || !kormund.Driving(); },
                        std::chrono::seconds(120)))
        << "the library was not sent\n" << kormund.Output();
    ASSERT_TRUE(kormund.Running()) << kormund.Output();
    ASSERT_TRUE(kormund.Driving()) << "the driver ended before the send\n" << kormund.Output();
    ASSERT_EQ(kill(pid_t(kormund.Pid()), GetParam().number), 0);
    ASSERT_TRUE(WaitFor([&] { return MemoriesWritten(board) >= 2 || !kormund.Running() || !kormund.Driving(); },
                        std::chrono::seconds(60)));
    EXPECT_LT(MemoriesWritten(board), int(records.size())) << "the signals came after the last memory";
    ASSERT_TRUE(kormund.Running()) << "the program ended at the signal: " << kormund.ExitText() << "\n"
                                   << kormund.Output();
    ASSERT_EQ(kill(pid_t(kormund.Pid()), GetParam().number), 0);  // a second one while the end waits

    // The send goes on to its last box, which the user answers, and the program ends by itself.
    EXPECT_EQ(kormund.DriverResult(240000), 0) << kormund.Output();
    EXPECT_TRUE(kormund.EndedCleanly(30000)) << kormund.ExitText() << "\n" << kormund.Output();

    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(board.Memory(int(i) + 1), records[i]) << "memory " << i + 1;
    EXPECT_EQ(MemoriesWritten(board), int(records.size()));
    EXPECT_EQ(board.Memory(15), kortest::ListingImage(ListingLines()));
    EXPECT_EQ(board.ResetCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalMidLibrary,
                         ::testing::Values(Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return info.param.name; });

// With no transfer running, a real signal while a box or one of the library window's file dialogs is
// open: the program ends by itself within a few seconds with exit status 0, the box or dialog closed
// as cancelled.
namespace {

constexpr int EndBoundMs = 20000;  // generous for a program that ends at once; the old one held it

struct BoxCase {
    const char* name;
    int signal;
    bool board;
    std::vector<std::string> steps;
    bool blank = false;  // the board's memory 1 is blank: no model, no library opened
    bool ownFolder = false;  // the program in a folder of its own, without its DSP program listing
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class EndSignalAtABox : public ::testing::TestWithParam<BoxCase> {};

}  // namespace

TEST_P(EndSignalAtABox, KormundEndsAtOnce) {
    const BoxCase& c = GetParam();
    QTemporaryDir dir;
    sim::Xelb22Board board;
    if (c.blank) {
        board.SetBlank(1);
    } else {
        board.SetMemory(1, kortest::TestImage(5, 1, "Factory preset"));
    }
    std::unique_ptr<sim::PtyBoard> line;
    if (c.board) line = std::make_unique<sim::PtyBoard>(board.Logic());
    std::string exe = KORMUND_EXE;
    if (c.ownFolder) {
        namespace fs = std::filesystem;
        exe = dir.path().toStdString() + "/program/kormund";
        fs::create_directory(dir.path().toStdString() + "/program");
        std::error_code linked;
        fs::create_hard_link(KORMUND_EXE, exe, linked);
        if (linked) fs::copy_file(KORMUND_EXE, exe);
    }
    std::vector<std::string> steps{"Kormund"};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    DrivenProgram kormund(exe, "steps", dir.path().toStdString() + "/", line ? line->SlavePath() : "", steps);
    ASSERT_TRUE(kormund.Started());
    ASSERT_TRUE(WaitFor([&] { return kormund.DriverSaid("READY") || !kormund.Running() || !kormund.Driving(); },
                        std::chrono::seconds(180)))
        << kormund.Output();
    ASSERT_TRUE(kormund.DriverSaid("READY")) << kormund.Output();
    ASSERT_TRUE(kormund.Running()) << kormund.Output();
    ASSERT_EQ(kill(pid_t(kormund.Pid()), c.signal), 0);
    EXPECT_TRUE(kormund.EndedCleanly(EndBoundMs))
        << kormund.ExitText() << " " << EndBoundMs << " ms after the signal\n" << kormund.Output();
    // Nothing was written to the board, nor was it reset.
    for (const auto& command : board.Commands()) EXPECT_NE(command.cmd, 3) << "memory " << int(command.mem);
    EXPECT_EQ(board.ResetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, EndSignalAtABox,
    ::testing::Values(BoxCase{"NoDeviceBox", SIGTERM, false, {"press=USB", "box=Can't open the USB"}},
                      BoxCase{"LoadFilesDialog", SIGINT, true, {"press=USB", "press=Load files", "box=Load Files"}},
                      BoxCase{"SaveLibraryDialog", SIGHUP, true,
                              {"press=USB", "press=Make library", "box=Save Library"}},
                      BoxCase{"ResetConfirmation", SIGTERM, true, {"press=USB", "press=RST", "box=RESET the DSP"}},
                      BoxCase{"UpdateWithNoLibraryBox", SIGINT, true,
                              {"press=USB", "press=Update*", "box=You must open a library"}, true},
                      BoxCase{"DspProgramMissingBox", SIGHUP, true,
                              {"press=USB", "press=DSP", "box=DSP Program of this software"}, true,
                              true}),
    [](const auto& info) { return std::string(info.param.name); });

// Update pressed while the program is offline with a library open (the cable was held by another
// program at the last link choice): a real signal while its box "You must be connected not offline"
// is up, or while the link window it opens is up, ends the program within a few seconds; the board,
// whose cable is free again, gets no byte after the signal and no box blames it.
namespace {

struct OfflineCase {
    const char* name;
    int signal;
    std::vector<std::string> atTheEnd;  // the steps after Update, up to the signal
};
void PrintTo(const OfflineCase& c, std::ostream* os) { *os << c.name; }

class EndSignalBeforeTheFirstByte : public ::testing::TestWithParam<OfflineCase> {};

// Another program that holds the cable: the device cannot be opened while it does.
class CableHolder {
public:
    explicit CableHolder(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~CableHolder() { Release(); }
    bool Take() { return held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    void Release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        held_ = false;
    }

private:
    int fd_;
    bool held_ = false;
};

void Touch(const std::string& path) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path;
}

}  // namespace

TEST_P(EndSignalBeforeTheFirstByte, KormundEndsAndSendsNothing) {
    const OfflineCase& c = GetParam();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    sim::Xelb22Board board;
    board.SetMemory(1, kortest::TestImage(5, 1, "Factory preset"));
    sim::PtyBoard line(board.Logic());
    CableHolder other(line.SlavePath());

    std::vector<std::string> steps{"Kormund",
                                   "press=USB",
                                   "button=Update*",  // the model's library is open
                                   "mark=CONNECTED",
                                   "wait=" + folder + "cable-taken",
                                   "press=CONNECT",
                                   "press=USB",
                                   "box=Can't open the USB",
                                   "answer=OK",
                                   "mark=OFFLINE",
                                   "wait=" + folder + "cable-back",
                                   "press=Update*",
                                   "box=You must be connected not offline"};
    steps.insert(steps.end(), c.atTheEnd.begin(), c.atTheEnd.end());
    DrivenProgram kormund(KORMUND_EXE, "steps", folder, line.SlavePath(), steps);
    ASSERT_TRUE(kormund.Started());
    auto reached = [&](const char* mark) {
        return WaitFor([&] { return kormund.DriverSaid(mark) || !kormund.Running() || !kormund.Driving(); },
                       std::chrono::seconds(180)) &&
               kormund.DriverSaid(mark);
    };
    ASSERT_TRUE(reached("CONNECTED")) << kormund.Output();
    ASSERT_TRUE(other.Take());
    Touch(folder + "cable-taken");
    ASSERT_TRUE(reached("OFFLINE")) << kormund.Output();
    other.Release();
    Touch(folder + "cable-back");
    ASSERT_TRUE(reached("READY")) << kormund.Output();
    ASSERT_TRUE(kormund.Running()) << kormund.Output();

    const size_t before = line.Received().size();
    const auto commandsBefore = board.Commands().size();
    ASSERT_EQ(kill(pid_t(kormund.Pid()), c.signal), 0);
    EXPECT_TRUE(kormund.EndedCleanly(EndBoundMs))
        << kormund.ExitText() << " " << EndBoundMs << " ms after the signal\n" << kormund.Output();
    EXPECT_EQ(line.Received().size(), before) << "bytes went to the board after the signal";
    EXPECT_EQ(board.Commands().size(), commandsBefore);
    for (const auto& command : board.Commands()) EXPECT_NE(command.cmd, 3) << "memory " << int(command.mem);
    EXPECT_EQ(board.ResetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Offline, EndSignalBeforeTheFirstByte,
    ::testing::Values(OfflineCase{"AtTheOfflineBox", SIGTERM, {}},
                      OfflineCase{"AtTheLinkWindowUpdateOpened", SIGTERM, {"answer=OK", "button=USB"}},
                      OfflineCase{"AtTheLinkWindowUpdateOpenedHangUp", SIGHUP, {"answer=OK", "button=USB"}}),
    [](const auto& info) { return std::string(info.param.name); });
