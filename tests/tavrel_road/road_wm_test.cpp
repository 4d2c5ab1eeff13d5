// The update road through real windows under a window manager: closing the window mid-update, and
// the boxes and activations that come while an update runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "TavrelFixture.h"
#include "X11Session.h"
#include "shell/Shell.h"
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

// The road a rewritten cabinet gets from the connect on: every preset, then the closing commands.
std::vector<uint8_t> WholeRoadWithRewrite() {
    std::vector<uint8_t> commands{cmdQuery, cmdBootLoader, cmdQuery, cmdQuery};
    commands.insert(commands.end(), 20, cmdSendMemory);
    commands.insert(commands.end(), {cmdChangePreset, cmdNormalFunction, cmdModel});
    return commands;
}

// The service mode, as the switch file turns it on.
void TurnOnServiceMode(TMainForm& f) {
    f.ServiceMode = true;
    f.Image1Click();
}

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
    EXPECT_EQ(cabinet.board.Commands(), WholeRoadWithRewrite());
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

// In service mode, in the flash, in the restart wait and between presets: the service buttons are
// pressed (and reached another way), the about box is opened and left open a while, the manual is
// opened. The buttons do nothing, nothing opened holds the run still, and the cabinet gets the whole
// road with its one Normal Function at the end.
TEST(RoadUnderWindowManager, ServiceButtonsWaitForTheRunAndNothingOpenedHoldsIt) {
    Cabinet cabinet;  // firmware 5.2: the firmware is rewritten
    Road road;
    road.ownQuit = true;
    road.ownAbout = true;
    shell::ScopedRecorder shellCalls;
    TMainForm& f = road.ShowBesideSamples();
    TurnOnServiceMode(f);
    ASSERT_TRUE(f.TestUSBButton->isVisible() && f.EnableDSPEngineButton->isVisible());
    x11session::BoxAnswerer boxes;
    boxes.mainWindow = &f;
    QPointer<QWidget> about;
    boxes.leaveOpen = [&](QWidget* w) {
        if (!qobject_cast<TAboutForm*>(w)) return false;
        about = w;
        return true;
    };

    // How far the run has gone in each stage: flash packets, restart gauge, presets sent.
    const auto flashed = [&] { return cabinet.board.Count().erases + cabinet.board.Count().writes; };
    const auto waited = [&] { return f.ProgressBarGauge->Progress(); };
    const auto presets = [&] { return cabinet.Presets(); };
    struct Stage {
        const char* name;
        std::function<bool()> now;  // the run is in this stage
        std::function<int()> progress;
        int step;  // the progress the run must make with the about box open
        bool reached = false, buttonsEnabled = false, wentOn = false, noNormalFunction = false;
        int from = 0;
    };
    std::vector<Stage> stages = {
        {"flash", [&] { return cabinet.board.Count().erases >= 30; }, flashed, 50},
        {"restart wait", [&] { return f.WaitLabel->isVisible() && waited() >= 100 && waited() < 500 && presets() == 0; }, waited, 100},
        {"between presets", [&] { return presets() >= 3 && presets() < 15; }, presets, 2},
    };
    size_t stage = 0;
    bool aboutAsked = false;
    QElapsedTimer aboutOpen;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stage >= stages.size()) return;
        Stage& s = stages[stage];
        if (!s.reached) {
            if (!s.now()) return;
            s.reached = true;
            s.buttonsEnabled = f.TestUSBButton->isEnabled() || f.EnableDSPEngineButton->isEnabled();
            // Pressed, and reached another way (a shortcut, a screen reader).
            f.TestUSBButton->click();
            f.EnableDSPEngineButton->click();
            f.TestUSBButtonClick();
            f.EnableDSPEngineButtonClick();
            s.noNormalFunction = !cabinet.board.NormalFunction();
            f.PDFImageClick();
            s.from = s.progress();
            // Opened from a handler of its own, as a click opens it.
            QTimer::singleShot(0, &f, [&] {
                aboutAsked = true;
                emit f.HelpImage->clicked();
            });
            aboutOpen.start();
            return;
        }
        if (!about || !about->isVisible()) return;
        s.wentOn = s.progress() >= s.from + s.step;
        if (s.wentOn || aboutOpen.elapsed() > 30000) {
            about->close();
            about = nullptr;
            ++stage;
        }
    });
    watch.start();
    QTimer::singleShot(0, &f, [&] {
        f.ConnectButton->click();
        f.UpdateButton->click();
    });

    ASSERT_TRUE(RunUntilTheProgramEnds(400000)) << "the program did not end after its road";
    EXPECT_TRUE(aboutAsked);
    for (const Stage& s : stages) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(s.reached);
        EXPECT_FALSE(s.buttonsEnabled);
        EXPECT_TRUE(s.noNormalFunction);
        EXPECT_TRUE(s.wentOn) << "the run stood still while the about box was open";
    }
    // Only the about boxes and the road's own last box: no service button spoke.
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"AboutForm", "AboutForm", "AboutForm", PowerCycleBox}));
    EXPECT_EQ(cabinet.board.Commands(), WholeRoadWithRewrite());
    EXPECT_EQ(shellCalls.calls.size(), stages.size());
    EXPECT_FALSE(cabinet.board.InBootLoader());
    for (int n = 1; n <= 20; ++n) EXPECT_FALSE(cabinet.board.Preset(n).empty()) << "preset " << n;
    // The buttons are back for the next press, if the program had not ended.
    EXPECT_TRUE(f.TestUSBButton->isEnabled());
    EXPECT_TRUE(f.EnableDSPEngineButton->isEnabled());
}

// A close asked in the wait after "Enable DSP Engine" sent Normal Function: its box still comes, and
// the program ends once it is answered.
TEST(RoadUnderWindowManager, CloseInAServiceButtonsWaitComesAfterItsBox) {
    Cabinet cabinet;
    Road road;
    road.ownQuit = true;
    TMainForm& f = road.ShowBesideSamples();
    TurnOnServiceMode(f);
    x11session::BoxAnswerer boxes;
    boxes.mainWindow = &f;

    bool closeAsked = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (closeAsked || !cabinet.board.NormalFunction() || QApplication::activeModalWidget()) return;
        closeAsked = true;
        f.close();
    });
    watch.start();
    QTimer::singleShot(0, &f, [&] { f.EnableDSPEngineButton->click(); });

    ASSERT_TRUE(RunUntilTheProgramEnds(60000)) << "the program did not end";
    EXPECT_TRUE(closeAsked);
    EXPECT_TRUE(f.Terminating);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{PowerCycleBox});
    EXPECT_FALSE(ui::QuitPending());
}

// The window dragged by its title while presets go out: the run goes on under the held button, and
// the window follows the cursor all the same.
TEST(RoadUnderWindowManager, DraggingTheWindowDoesNotHoldTheRun) {
    Cabinet cabinet;
    cabinet.board.SetFirmwareVersion(5, 3);  // with the rewrite left out, the road is the presets alone
    Road road;
    TMainForm& f = road.ShowBesideSamples();
    x11session::BoxAnswerer boxes;
    boxes.mainWindow = &f;

    x11session::HeldMouseButton button;
    ASSERT_TRUE(button.Start());
    struct Seen {
        bool pressed = false, held = false, wentOn = false, released = false;
        int from = 0;
        QPoint at, windowAt;
    } seen;
    QElapsedTimer heldFor;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!seen.pressed) {
            if (cabinet.Presets() < 1) return;
            seen.pressed = true;
            seen.at = f.Label1->mapToGlobal(f.Label1->rect().center());
            seen.windowAt = f.pos();
            button.Press(seen.at);
            heldFor.start();
            return;
        }
        if (!seen.held) {
            if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) && heldFor.elapsed() < 30000) return;
            seen.held = QGuiApplication::mouseButtons() & Qt::LeftButton;
            seen.from = cabinet.Presets();
            button.MoveTo(seen.at + QPoint(40, 30));
            heldFor.start();
            return;
        }
        if (seen.released) return;
        seen.wentOn = cabinet.Presets() >= seen.from + 2;
        if (seen.wentOn || heldFor.elapsed() > 30000) {
            seen.released = true;
            button.Release();
        }
    });
    watch.start();
    f.OverWriteCheckBox->setChecked(false);
    f.ConnectButton->click();
    f.UpdateButton->click();

    EXPECT_TRUE(seen.held) << "the held button did not reach the window";
    EXPECT_TRUE(seen.wentOn) << "the run stood still while the window was held";
    EXPECT_TRUE(WaitFor([&] { return f.pos() != seen.windowAt; })) << "the window did not follow the cursor";
    EXPECT_EQ(cabinet.Presets(), 20);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Update is finished correctly"});
}
