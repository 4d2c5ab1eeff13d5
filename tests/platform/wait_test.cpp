// Delay keeps the window's events flowing while it waits, also when a handler waits in turn, and
// never ends before its deadline, however early its wake margin wakes it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <vector>

#include "ui/Wait.h"
#include "ui/WakeMargin.h"

TEST(Wait, TimersAndPostedEventsRunDuringADelay) {
    int fired = 0;
    QTimer repeat;
    QObject::connect(&repeat, &QTimer::timeout, [&] { ++fired; });
    repeat.start(2);
    bool posted = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);
    const uint32_t t0 = ui::TickCount();
    ui::Delay(60);
    EXPECT_GE(uint32_t(ui::TickCount() - t0), 60u);
    EXPECT_TRUE(posted);
    EXPECT_GE(fired, 2);
}

TEST(Wait, ADelayInsideAHandlerLeavesTheOuterOneItsTime) {
    // The inner wait sets the one timer to its own, earlier deadline; the outer wait must still
    // last its full time.
    std::vector<int> order;
    QTimer::singleShot(5, [&] {
        order.push_back(1);
        ui::Delay(10);
        order.push_back(2);
    });
    const uint32_t t0 = ui::TickCount();
    ui::Delay(50);
    EXPECT_GE(uint32_t(ui::TickCount() - t0), 50u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Wait, AnInnerDelayLongerThanTheOuterOneEndsBoth) {
    bool innerDone = false;
    QTimer::singleShot(2, [&] {
        ui::Delay(30);
        innerDone = true;
    });
    const uint32_t t0 = ui::TickCount();
    ui::Delay(10);
    EXPECT_TRUE(innerDone);
    EXPECT_GE(uint32_t(ui::TickCount() - t0), 30u);
    // The timer is left in a state in which the next wait still waits.
    const uint32_t t1 = ui::TickCount();
    ui::Delay(15);
    EXPECT_GE(uint32_t(ui::TickCount() - t1), 15u);
}

TEST(Wait, ADelayNeverEndsBeforeItsDeadline) {
    // The wake-up comes a learned margin early and the rest is yielded: whatever the margin has
    // learned on this machine, no wait may end short.
    for (uint32_t ms : {0u, 1u, 2u, 3u, 5u}) {
        for (int i = 0; i < 40; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            ui::Delay(ms);
            ASSERT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(ms)) << ms << " ms, call " << i;
        }
    }
}

namespace {

using WClock = ui::WakeMargin::Clock;
using std::chrono::microseconds;

// The margin after `rounds` wake-ups whose lateness cycles through `lateness`.
microseconds Settle(ui::WakeMargin m, const std::vector<int>& lateness, int rounds = 3000) {
    const WClock::time_point asked{};
    for (int i = 0; i < rounds; ++i) m.Learn(asked, asked + microseconds(lateness[size_t(i) % lateness.size()]));
    return std::chrono::duration_cast<microseconds>(m.Margin());
}

}  // namespace

TEST(WakeMargin, FollowsTheChosenShareOfTheLateness) {
    struct Case {
        const char* name;
        double share;
        int mostUs;
        std::vector<int> lateness;  // us, cycled
        int low, high;              // where the margin must settle, us
    };
    const std::vector<int> spread{10, 60, 20, 70, 30, 80, 40, 90, 50, 100};  // interleaved: small swings
    const Case cases[] = {
        {"steady 40 us, half", 0.5, 500, {40}, 30, 50},
        {"steady 0 us", 0.5, 500, {0}, 0, 5},
        {"steady 300 us, nine in ten", 0.9, 2000, {300}, 290, 310},
        {"spread, half", 0.5, 500, spread, 45, 65},
        {"spread, nine in ten", 0.9, 2000, spread, 85, 110},
        {"later than the most", 0.5, 500, {3000}, 500, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = Settle(ui::WakeMargin(c.share, microseconds(c.mostUs)), c.lateness);
        EXPECT_GE(m.count(), c.low);
        EXPECT_LE(m.count(), c.high);
    }
}

TEST(WakeMargin, AnOutlierMovesTheMarginOneStepAndAWaitIsNeverCutByMoreThanHalf) {
    ui::WakeMargin m(0.5, microseconds(500));
    const auto before = Settle(m, {40}, 0);
    const WClock::time_point asked{};
    m.Learn(asked, asked + std::chrono::milliseconds(40));  // a stall of the whole machine
    EXPECT_EQ(std::chrono::duration_cast<microseconds>(m.Margin()) - before, microseconds(5));

    ui::WakeMargin late(0.5, microseconds(500));
    for (int i = 0; i < 500; ++i) late.Learn(asked, asked + std::chrono::milliseconds(2));
    ASSERT_EQ(late.Margin(), microseconds(500));
    const WClock::time_point deadline = asked + std::chrono::milliseconds(10);
    EXPECT_EQ(late.WakeAt(deadline, std::chrono::milliseconds(3)), deadline - microseconds(500));
    EXPECT_EQ(late.WakeAt(deadline, microseconds(400)), deadline - microseconds(200));
    EXPECT_EQ(late.WakeAt(deadline, microseconds(0)), deadline);
}
