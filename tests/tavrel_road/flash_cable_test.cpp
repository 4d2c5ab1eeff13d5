// A cable pulled while the flashing run rewrites block 0 (its first erase and jump, and the final
// rewrite): the first failed device call ends the step with its one box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "TestFolder.h"
#include "harness/PtyBoard.h"
#include "tavrel/D2XXUnit.h"
#include "tavrel/Flashing.h"
#include "tavrel/UpdateLog.h"
#include "ui/Dialogs.h"
#include "xelb24/Xelb24Board.h"

using namespace tavrel;

namespace {

const std::string SampleFirmware = std::string(SAMPLE_FOLDER) + "soxelb24.fw";

// Shows nothing and does not pause: the run goes as fast as the line.
struct QuickView : ProgressView {
    void SetInfoText(const std::string&) override {}
    void SetGaugeMax(int) override {}
    void SetGaugeProgress(int) override {}
    void RepaintInfo() override {}
    void Pause(uint32_t) override {}
};

std::vector<std::string> LogTexts(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto end = line.find("] ");
        lines.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return lines;
}

// Bytes the host sends before each block-0 step: the connect's query transaction (5), the boot-loader
// request (5) and the greeting (1); then the erase of block 0 (4) and the boot jump (22); the main
// erase (1515 pages of 4) and write (12120 packets of 22) phases; the second erase of block 0 (4) and
// the 8 packets of block 0 (22 each).
constexpr size_t BeforeFirstErase = 5 + 5 + 1;
constexpr size_t BeforeBootJump = BeforeFirstErase + 4;
constexpr size_t BeforeSecondErase = BeforeBootJump + 22 + 1515 * 4 + 12120 * 22;
constexpr size_t BeforeBlockZero = BeforeSecondErase + 4;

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
        {"fourth packet of block 0", BeforeBlockZero + 3 * 22 + 5, "First block erased : 0",
         "ERROR : Writing memory 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        TestFolder dir;
        xelb24::Xelb24Board board;
        sim::Faults pulled;
        pulled.hangUpAfter = c.pulledAfter;
        sim::PtyBoard line([&](sim::BoardLink& l) { board.Serve(l); }, pulled);
        sim::ScopedDeviceList devices({line.SlavePath()});
        ftd2xx::ForgetSettings();
        UpdateLog log(dir.path);
        D2XXUnit usb;
        usb.UsbBaudRate = 115200;
        QuickView view;
        auto flash = std::make_unique<FlashUnit>(usb, log, view);
        ui::ScopedResponder responder;
        ASSERT_FALSE(usb.CabinetConnect(0));
        ASSERT_FALSE(usb.EnterBootLoader(0));

        EXPECT_TRUE(flash->FlashFirmware(SampleFirmware));
        ASSERT_EQ(responder.MessageTexts().size(), 1u) << responder.MessageTexts().back();
        const std::string box = responder.MessageTexts()[0];
        EXPECT_TRUE(box.rfind("FT_Read", 0) == 0 || box.rfind("FT_Write", 0) == 0) << box;
        const auto lines = LogTexts(log.Path());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.before);
        EXPECT_EQ(lines.back(), c.error);
        EXPECT_EQ(usb.UsbHandle, nullptr);
    }
}
