// Delay keeps the window's events flowing while it waits, also when a handler waits in turn.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <vector>

#include "ui/Wait.h"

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
