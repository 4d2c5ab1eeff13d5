// Logout, shutdown and Ctrl+C in the middle of an update: the real program, started as a process and
// driven from outside as a user drives it, gets a real signal while it erases the cabinet's program
// memory. It goes on to the end of the update (the whole firmware, the presets, its last box), says
// in its log that an end was asked, and then ends by itself as after a normal quit; a second signal
// changes nothing.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "BoardChecks.h"
#include "TavrelFixture.h"
#include "harness/PtyBoard.h"
#include "support/DrivenProgram.h"
#include "tavrel/UpdateLog.h"
#include "xelb24/Xelb24Board.h"

using testsupport::DrivenProgram;
using testsupport::WaitFor;

namespace {

const std::string Sample = SAMPLE_FOLDER;
constexpr int Item = 3;  // model id 20003

struct Case {
    int number;
    std::string name;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string ModelOfItem(int item) {
    std::ifstream in(Sample + "zkcab.dat");
    std::string line;
    for (int i = 0; i <= item && std::getline(in, line); ++i) {
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

class EndSignalMidUpdate : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(EndSignalMidUpdate, TavrelFinishesTheUpdateLogsTheAskedEndAndThenEnds) {
    TavrelFixture t;  // its folder and its log
    const TestFolder& dir = t.dir;
    xelb24::Xelb24Board cabinet;  // firmware 5.2, model id 20003
    sim::PtyBoard line([&](sim::BoardLink& l) { cabinet.Serve(l); });
    DrivenProgram tavrel(TAVREL_EXE, "tavrel", dir.path, line.SlavePath());
    ASSERT_TRUE(tavrel.Started());

    // Mid-erase: some pages erased, nothing written yet but the jump of block 0.
    ASSERT_TRUE(WaitFor([&] { return cabinet.Count().erases >= 20 || !tavrel.Running() || !tavrel.Driving(); },
                        std::chrono::seconds(120)))
        << "the erase did not begin\n" << tavrel.Output();
    ASSERT_TRUE(tavrel.Running()) << tavrel.Output();
    ASSERT_TRUE(tavrel.Driving()) << "the driver ended before the erase\n" << tavrel.Output();
    ASSERT_EQ(kill(pid_t(tavrel.Pid()), GetParam().number), 0);
    EXPECT_LE(cabinet.Count().writes, 1) << "the signal came after the erase";
    // A second one while the end waits for the update.
    const int erasesAtFirst = cabinet.Count().erases;
    ASSERT_TRUE(WaitFor(
        [&] { return cabinet.Count().erases >= erasesAtFirst + 20 || !tavrel.Running() || !tavrel.Driving(); },
        std::chrono::seconds(60)));
    ASSERT_TRUE(tavrel.Running()) << "the program ended at the signal: " << tavrel.ExitText() << "\n" << tavrel.Output();
    ASSERT_EQ(kill(pid_t(tavrel.Pid()), GetParam().number), 0);

    // The road goes on to its last box, which the user answers, and the program ends by itself.
    EXPECT_EQ(tavrel.DriverResult(240000), 0) << tavrel.Output();
    EXPECT_TRUE(tavrel.EndedCleanly(30000)) << tavrel.ExitText() << "\n" << tavrel.Output();

    const std::string model = ModelOfItem(Item);
    tavrel::ExpectFirmwareOf(cabinet, Sample + "soxelb24.fw");
    tavrel::ExpectPresetsOf(cabinet, model + ".cablibzor", Item);
    EXPECT_FALSE(cabinet.InBootLoader());
    EXPECT_TRUE(cabinet.NormalFunction());
    EXPECT_EQ(cabinet.ModelId(), 20003);

    // One line says that an end was asked, in the middle of the erase; the run's end follows it.
    const auto log = t.LogLines();
    const std::string asked = tavrel::EndAskedLine(GetParam().name, true);
    EXPECT_EQ(std::count(log.begin(), log.end(), asked), 1) << dir.Read("Zorcabupdate.log");
    const auto at = std::find(log.begin(), log.end(), asked);
    const auto jump = std::find(log.begin(), log.end(), "Unconditional jump recorded : 0");
    const auto erased = std::find(log.begin(), log.end(), "All memory erased : 0");
    EXPECT_TRUE(jump < at && at < erased) << dir.Read("Zorcabupdate.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "All update process is OK");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalMidUpdate,
                         ::testing::Values(Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return info.param.name; });
