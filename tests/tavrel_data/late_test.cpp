// Tavrel's probe of the older board and its query of the cabinet against boards that answer once
// after the host stopped waiting: the late byte waits on the line while the device is closed, and
// the next try must not take it for its own answer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "harness/PtyBoard.h"
#include "support/Eventually.h"
#include "tavrel/D2XXUnit.h"
#include "ui/Dialogs.h"
#include "xelb24/Xelb24Board.h"

using namespace tavrel;

namespace {

struct Case {
    const char* name;
    bool olderBoard;     // the Xelb 22 board (probe) or the Xelb-24 cabinet (query)
    size_t lateAnswer;   // index of the end answer among the board's bytes
    uint32_t baud, timeoutMs;
    std::function<bool(D2XXUnit&)> run;  // true = failed
};

TEST(LateOnce, TheNextProbeOrQueryTakesOnlyItsOwnAnswers) {
    const Case cases[] = {
        // e, command, memory, length low byte, then 'U'.
        {"older-board probe", true, 4, xelb24::OlderBoardBaudRate, 100,
         [](D2XXUnit& u) { return u.ProbeOlderBoard(); }},
        // sync echo, four bytes of the query, then the end echo.
        {"cabinet query", false, 5, xelb24::CabinetBaudRate, 1000,
         [](D2XXUnit& u) { return u.CabinetConnect(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedResponder responder;
        xelb24::Xelb24Board cabinet;
        xelb24::Xelb22ProbeBoard older;
        sim::PtyBoard board(
            [&](sim::BoardLink& l) { c.olderBoard ? older.Serve(l) : cabinet.Serve(l); },
            {.lateByteAt = c.lateAnswer, .lateBy = std::chrono::milliseconds(c.timeoutMs + 1000)});
        sim::ScopedDeviceList devices({board.SlavePath()});
        ftd2xx::ForgetSettings();
        auto usb = std::make_unique<D2XXUnit>();
        usb->UsbBaudRate = c.baud;
        usb->UsbReadTimeout = usb->UsbWriteTimeout = c.timeoutMs;

        EXPECT_TRUE(c.run(*usb));
        testsupport::Eventually([&] { return board.Sent().size() > c.lateAnswer; });
        ASSERT_GT(board.Sent().size(), c.lateAnswer);

        EXPECT_FALSE(c.run(*usb));
        EXPECT_EQ(usb->UsbHandle, nullptr);
        if (!c.olderBoard) {
            EXPECT_EQ(usb->CabinetModelId, cabinet.ModelId());
        }
        EXPECT_TRUE(responder.calls.empty());
    }
}

}  // namespace
