// A quit asked while a road runs waits for the road and for its handler's boxes; asked while idle it
// ends the loop at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <string>
#include <vector>

#include "support/RunLoop.h"
#include "ui/Quit.h"
#include "ui/Wait.h"

TEST(Quit, AskedDuringARoadWaitsForItsEndAndItsLastBox) {
    std::vector<std::string> order;
    QTimer::singleShot(0, [&] {
        {
            ui::RoadScope road;
            order.push_back("road");
            ui::QuitWhenIdle();  // the user closes the window mid-road
            EXPECT_TRUE(ui::QuitPending());
            ui::Delay(40);  // nested loop: the quit must not leave it early
            order.push_back("after delay");
            ui::ProcessMessages(20);
            order.push_back("road end");
        }
        // A box after the road runs its own loop; the quit must not end it either.
        QEventLoop box;
        QTimer::singleShot(40, &box, [&] {
            order.push_back("box answered");
            box.quit();
        });
        box.exec();
        order.push_back("handler returns");
    });
    ASSERT_TRUE(testsupport::RunUntilTheProgramEnds(10000));
    EXPECT_EQ(order, (std::vector<std::string>{"road", "after delay", "road end", "box answered", "handler returns"}));
    EXPECT_FALSE(ui::QuitPending());
    EXPECT_FALSE(ui::RoadRunning());
}

TEST(Quit, AskedWhileIdleEndsTheLoop) {
    QTimer::singleShot(0, [] { ui::QuitWhenIdle(); });
    EXPECT_TRUE(testsupport::RunUntilTheProgramEnds(10000));
    EXPECT_FALSE(ui::QuitPending());
}

TEST(Quit, NestedRoadsQuitOnlyAfterTheOutermost) {
    std::vector<int> order;
    QTimer::singleShot(0, [&] {
        ui::RoadScope outer;
        {
            ui::RoadScope inner;
            ui::QuitWhenIdle();
        }
        EXPECT_TRUE(ui::RoadRunning());
        ui::Delay(30);
        order.push_back(1);
    });
    ASSERT_TRUE(testsupport::RunUntilTheProgramEnds(10000));
    EXPECT_EQ(order, (std::vector<int>{1}));
}

TEST(Quit, AskedBeforeTheLoopRunsEndsItOnceItRuns) {
    // A start-up pumps the queue before the loop runs; the quit asked there is kept for the loop.
    ui::QuitWhenIdle();
    ui::ProcessMessages(100);
    ui::Delay(50);
    EXPECT_TRUE(ui::QuitPending());
    EXPECT_TRUE(testsupport::RunUntilTheProgramEnds(10000)) << "the quit asked before the loop was lost";
    EXPECT_FALSE(ui::QuitPending());
}
