// A cable pulled while the flashing run rewrites block 0 (its first erase and jump, and the final
// rewrite): the first failed device call ends the step with its one box.
#include <gtest/gtest.h>

#include "FlashRun.h"

using namespace tavrel;

namespace {

const std::string SampleFirmware = std::string(SAMPLE_FOLDER) + "soxelb24.fw";

// Bytes the host sends before each block-0 step: the connect's query transaction (5), the boot-loader
// request (5) and the greeting (1); then the erase of block 0 (4) and the boot jump (22); the main
// erase (1515 pages of 4) and write (12120 packets of 22) phases; the second erase of block 0 (4) and
// the 8 packets of block 0 (22 each). Each packet goes out with a version request (1) behind it.
constexpr size_t Erase = 4 + 1, Write = 22 + 1;
constexpr size_t BeforeFirstErase = 5 + 5 + 1;
constexpr size_t BeforeBootJump = BeforeFirstErase + Erase;
constexpr size_t BeforeSecondErase = BeforeBootJump + Write + 1515 * Erase + 12120 * Write;
constexpr size_t BeforeBlockZero = BeforeSecondErase + Erase;

}  // namespace

TEST(FlashCable, PulledInABlockZeroStepEndsItWithOneBox) {
    struct Case {
        const char* step;
        size_t pulledAfter;  // bytes the board receives before the line goes
        const char* before;  // last line logged before the step
        const char* error;
    };
    const Case cases[] = {
        {"first erase of block 0", BeforeFirstErase + 2, "Firmware loaded", "ERROR : Erasing memory 0"},
        {"boot jump", BeforeBootJump + 5, "Erased first memory block : 0", "ERROR : Writing memory 0"},
        {"second erase of block 0", BeforeSecondErase + 2, "Firmaware Saved : 0", "ERROR : Erasing memory 0"},
        {"fourth packet of block 0", BeforeBlockZero + 3 * Write + 5, "First block erased : 0",
         "ERROR : Writing memory 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        sim::Faults pulled;
        pulled.hangUpAfter = c.pulledAfter;
        FlashRun run(pulled);
        ASSERT_TRUE(run.EnterBootLoader());

        EXPECT_TRUE(run.flash->FlashFirmware(SampleFirmware));
        const auto boxes = run.responder.MessageTexts();
        ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.back());
        const std::string box = boxes[0];
        EXPECT_TRUE(box.rfind("FT_Read", 0) == 0 || box.rfind("FT_Write", 0) == 0) << box;
        const auto lines = run.Log();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.before);
        EXPECT_EQ(lines.back(), c.error);
        EXPECT_EQ(run.usb.UsbHandle, nullptr);
    }
}
