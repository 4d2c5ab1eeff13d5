// The update road through real windows under a window manager: closing the window mid-update, and
// the boxes and activations that come while an update runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "TavrelFixture.h"
#include "X11Session.h"
#include "support/RunLoop.h"
#include "tavrel/About.h"
#include "tavrel/Flashing.h"
#include "ui/Quit.h"
#include "xelb24/Xelb24Board.h"

using namespace tavrel;
using x11session::WaitFor;

namespace {

const std::string Sample = SAMPLE_FOLDER;
const std::string PowerCycleBox = "Please disconnect (main supply) and reconnect the cabinet to complete the process.";

struct Cabinet {
    xelb24::Xelb24Board board;
    sim::PtyBoard line{[this](sim::BoardLink& l) { board.Serve(l); }};
    sim::ScopedDeviceList devices{{line.SlavePath()}};
    Cabinet() { ftd2xx::ForgetSettings(); }
    int Presets() const {
        const auto c = board.Commands();
        return int(std::count(c.begin(), c.end(), cmdSendMemory));
    }
};

struct Road : TavrelFixture {
    TMainForm& ShowBesideSamples() {
        auto env = Environment();
        env.ProgramFolder = Sample;
        program = std::make_unique<TavrelProgram>(env);
        TMainForm& f = *program->MainForm;
        f.show();
        EXPECT_TRUE(WaitFor([&] { return f.isActiveWindow(); })) << "the window manager did not activate the window";
        return f;
    }
};

using testsupport::RunUntilTheProgramEnds;

}  // namespace

TEST(RoadUnderWindowManager, ClosedMidUpdateTheWindowStaysAndTheRoadRunsToItsEnd) {
    Cabinet cabinet;  // firmware 5.2: the firmware is rewritten
    Road road;
    road.ownQuit = true;
    TMainForm& f = road.ShowBesideSamples();
    x11session::BoxAnswerer boxes;
    boxes.mainWindow = &f;

    struct Seen {
        bool closeSent = false, closeTaken = false, takenMidFlash = false, alwaysVisible = true;
    } seen;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seen.closeSent) seen.alwaysVisible = seen.alwaysVisible && f.isVisible();
        if (!seen.closeSent && cabinet.board.Count().erases > 100) {
            seen.closeSent = true;
            watch.stop();  // the close runs its own wait below
            EXPECT_TRUE(x11session::CloseByWindowManager(f));
            seen.closeTaken = WaitFor([&] { return f.Terminating; });
            seen.takenMidFlash = cabinet.board.Count().writes < 1000;
            watch.start();
        }
    });
    watch.start();
    QTimer::singleShot(0, &f, [&] {
        f.ConnectButton->click();
        f.UpdateButton->click();
    });

    ASSERT_TRUE(RunUntilTheProgramEnds(250000)) << "the program did not end after its road";
    EXPECT_TRUE(seen.closeTaken) << "the window manager's close did not reach the window";
    EXPECT_TRUE(seen.takenMidFlash);
    EXPECT_TRUE(seen.alwaysVisible);
    EXPECT_TRUE(f.isVisible());
    // The road's last box was shown, over the window still on screen.
    EXPECT_EQ(boxes.texts, std::vector<std::string>{PowerCycleBox});
    EXPECT_EQ(boxes.mainVisibleAtBox, std::vector<bool>{true});
    EXPECT_FALSE(ui::QuitPending());

    // The whole road reached the board.
    std::vector<uint8_t> commands{cmdQuery, cmdBootLoader, cmdQuery, cmdQuery};
    commands.insert(commands.end(), 20, cmdSendMemory);
    commands.insert(commands.end(), {cmdChangePreset, cmdNormalFunction, cmdModel});
    EXPECT_EQ(cabinet.board.Commands(), commands);
    EXPECT_FALSE(cabinet.board.InBootLoader());
    EXPECT_EQ(cabinet.board.FirmwareVersion(), std::make_pair(uint8_t(5), uint8_t(3)));
    const auto log = road.LogLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"User action: Disconnect and reconnect the box", "All update process is OK"}));
}

TEST(RoadUnderWindowManager, NoWebCheckStartsWhileAnUpdateRuns) {
    Cabinet cabinet;
    cabinet.board.SetFirmwareVersion(5, 3);  // with the rewrite left out, the road is the presets alone
    Road road;
    road.ownAbout = true;
    TMainForm& f = road.ShowBesideSamples();
    ASSERT_EQ(road.webChecks, 1);  // the first activation
    x11session::BoxAnswerer boxes;
    boxes.mainWindow = &f;

    // Coming back from another program checks again: the way back works here.
    {
        x11session::OtherProgramWindow other;
        ASSERT_TRUE(other.Open());
        ASSERT_TRUE(other.Close(f));
    }
    ASSERT_TRUE(WaitFor([&] { return road.webChecks == 2; }));

    struct Seen {
        bool done = false;
        int checksBefore = -1, checksAfter = -1, presetsAtStart = 0, presetsAtEnd = 0;
        std::vector<std::string> boxes;
    } seen;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seen.done || cabinet.Presets() < 2) return;
        seen.done = true;
        watch.stop();
        seen.checksBefore = road.webChecks;
        seen.presetsAtStart = cabinet.Presets();
        // The about box opened and closed by its close picture.
        f.HelpImageClick();
        EXPECT_TRUE(WaitFor([&] { return f.isActiveWindow(); }));
        // Another program, then back to ours.
        x11session::OtherProgramWindow other;
        EXPECT_TRUE(other.Open());
        EXPECT_TRUE(other.Close(f));
        // The about box's "Check for updates".
        boxes.next.push_back([&](QWidget* about) {
            if (auto* a = qobject_cast<TAboutForm*>(about)) a->CheckUpdatesButton->click();
        });
        f.HelpImageClick();
        EXPECT_TRUE(WaitFor([&] { return f.isActiveWindow(); }));
        ui::Delay(300);  // what the last activation starts, it starts now
        seen.checksAfter = road.webChecks;
        seen.presetsAtEnd = cabinet.Presets();
        seen.boxes = boxes.texts;
    });
    watch.start();
    f.OverWriteCheckBox->setChecked(false);
    f.ConnectButton->click();
    f.UpdateButton->click();

    ASSERT_TRUE(seen.done);
    EXPECT_EQ(seen.checksAfter, seen.checksBefore);
    EXPECT_LT(seen.presetsAtEnd, 20) << "the run ended before the user's steps";
    EXPECT_EQ(seen.boxes, (std::vector<std::string>{"AboutForm", "AboutForm"}));
    EXPECT_EQ(cabinet.Presets(), 20);
    EXPECT_EQ(boxes.texts.back(), "Update is finished correctly");
}
