// Boards whose answers do not come one for one with the packets: an answer past the read time-out,
// a packet answered twice, a packet heard and not answered; each followed by a packet the board
// refuses once without carrying it out (the one after next; the next one after a second answer). The run either ends with every word of the image on the
// board and "Firmware : OK", or with its error and no start command.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "BoardChecks.h"
#include "FlashRun.h"
#include "support/Eventually.h"

using namespace tavrel;
using namespace std::chrono_literals;

namespace {

const std::string SampleFirmware = std::string(SAMPLE_FOLDER) + "soxelb24.fw";

struct Phase {
    const char* name;
    bool erase;          // the packets are erases (else writes)
    uint32_t pc;         // the packet whose answer is odd
    uint32_t step;       // pc of one packet to the next
    const char* error;   // the phase's error line for that packet
    bool bootJumpLeft;   // block 0 still holds the boot jump when the run stops there
};

const Phase Erase{"erase", true, 0x640, 0x40, "ERROR : Erasing memory 1600", true};
const Phase Write{"write", false, 0xC8, 8, "ERROR : Writing memory 200", true};  // words 100 to 103
const Phase BlockZero{"block 0", false, 0x08, 8, "ERROR : Writing memory 8", false};

enum class Odd { Late, Twice, Unanswered };

struct Case {
    const char* what;
    Odd odd;
    std::chrono::milliseconds by;  // how late, or the gap between the two answers
    int tries;                     // copies of the packet answered so
    uint32_t limitMs;              // how long the run waits for an answer
    bool written;                  // the run ends with the image on the board
};

const Case Cases[] = {
    {"answered 3 s late", Odd::Late, 3000ms, 1, LateAnswerLimitMs, true},
    {"answered 3 s late, and so again if sent again", Odd::Late, 3000ms, 2, LateAnswerLimitMs, true},
    {"answered 8.5 s late", Odd::Late, 8500ms, 1, LateAnswerLimitMs, true},
    {"answered twice, 0.3 s apart", Odd::Twice, 300ms, 1, LateAnswerLimitMs, true},
    {"heard and not answered", Odd::Unanswered, 0ms, 1, 1500, true},
    {"answered after the run's limit", Odd::Late, 3000ms, 1, 1000, false},
};

std::vector<uint32_t> CarriedOut(const xelb24::Xelb24Board& board, const Phase& phase) {
    return phase.erase ? board.ErasedPcs() : board.WrittenPcs();
}

size_t Times(const std::vector<uint32_t>& pcs, uint32_t pc) { return size_t(std::count(pcs.begin(), pcs.end(), pc)); }

void RunCases(const Phase& phase) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string(phase.name) + ", " + c.what);
        FlashRun run;
        const uint32_t next = phase.pc + phase.step, second = phase.pc + 2 * phase.step;
        const uint32_t refused = c.odd == Odd::Twice ? next : second;
        xelb24::BoardFaults f;
        if (c.odd == Odd::Late) {
            f.lateAtPc = {{phase.pc, c.tries}};
            f.lateBy = c.by;
        } else if (c.odd == Odd::Twice) {
            f.twiceAtPc = {{phase.pc, c.tries}};
            f.twiceGap = c.by;
        } else {
            f.unansweredAtPc = {{phase.pc, c.tries}};
        }
        f.nakAtPc = {{refused, 1}};
        run.board.SetFaults(f);
        ASSERT_TRUE(run.EnterBootLoader());
        run.flash->AnswerLimitMs = c.limitMs;

        const bool failed = run.flash->FlashFirmware(SampleFirmware);
        const auto log = run.Log();
        const auto carried = CarriedOut(run.board, phase);
        EXPECT_TRUE(run.responder.calls.empty());
        EXPECT_EQ(run.usb.UsbHandle, nullptr);
        if (c.written) {
            ASSERT_FALSE(failed) << log.back();
            ASSERT_GE(log.size(), 2u);
            // The refusal was seen for its own packet, which went out once more.
            EXPECT_EQ(log[log.size() - 2], c.odd == Odd::Unanswered ? "Start command : 2" : "Start command : 1");
            EXPECT_EQ(log.back(), "Firmware : OK");
            EXPECT_EQ(Times(carried, phase.pc), 1u);
            EXPECT_EQ(Times(carried, next), 1u);
            EXPECT_EQ(Times(carried, second), 1u);
            const bool dropped = std::count(log.begin(), log.end(), "Second answer dropped : " + std::to_string(phase.pc));
            EXPECT_EQ(dropped, c.odd == Odd::Twice);
            ASSERT_TRUE(testsupport::Eventually([&] { return !run.board.InBootLoader(); }));
            ExpectFirmwareOf(run.board, SampleFirmware);
        } else {
            EXPECT_TRUE(failed);
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[log.size() - 2], "ERROR : No answer from the board within " + std::to_string(c.limitMs) + " ms");
            EXPECT_EQ(log.back(), phase.error);
            EXPECT_EQ(std::count(log.begin(), log.end(), "Firmware : OK"), 0);
            // Nothing went out after the packet whose answer is owed.
            EXPECT_EQ(run.board.Count().starts, 0);
            ASSERT_FALSE(carried.empty());
            EXPECT_EQ(carried.back(), phase.pc);
            EXPECT_EQ(Times(carried, next), 0u);
            run.board.PowerCycle();
            if (phase.bootJumpLeft) {
                EXPECT_TRUE(run.board.InBootLoader());  // the next run recovers it
            }
        }
    }
}

}  // namespace

TEST(FlashAnswers, OddAnswersInTheErasePhase) { RunCases(Erase); }
TEST(FlashAnswers, OddAnswersInTheWritePhase) { RunCases(Write); }
TEST(FlashAnswers, OddAnswersInBlockZero) { RunCases(BlockZero); }

// The greeting's reply comes 3 s late, after the next greeting went out: the run takes it for
// that greeting's, and drops the second reply when it comes in front of the first erase's answer.
TEST(FlashAnswers, ALateGreetingReplyIsNoAnswerToAPacket) {
    FlashRun run;
    xelb24::BoardFaults f;
    f.greetingsLate = 1;
    f.lateBy = 3000ms;
    f.nakAtPc = {{0x00, 1}, {0x40, 1}};
    run.board.SetFaults(f);
    ASSERT_TRUE(run.EnterBootLoader());

    ASSERT_FALSE(run.flash->FlashFirmware(SampleFirmware)) << run.Log().back();
    const auto log = run.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Erased first memory block : 1"), 1);
    EXPECT_EQ(log.back(), "Firmware : OK");
    const auto erased = run.board.ErasedPcs();
    EXPECT_EQ(Times(erased, 0x00), 2u);  // first and last erase of block 0
    EXPECT_EQ(Times(erased, 0x40), 1u);
    ASSERT_TRUE(testsupport::Eventually([&] { return !run.board.InBootLoader(); }));
    ExpectFirmwareOf(run.board, SampleFirmware);
}
