// SIGTERM, SIGHUP and SIGINT, really sent to this process, ask the end as the close control does:
// a running road and its last box go on to their end first, a second signal changes nothing, and
// an idle program (or one still starting) ends cleanly, its loop returning 0 as after a normal quit.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

#include "support/RunLoop.h"
#include "ui/Dialogs.h"
#include "ui/EndSignals.h"
#include "ui/Quit.h"
#include "ui/Wait.h"

namespace {

struct Case {
    int number;
    std::string name;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EndSignalsTest : public ::testing::TestWithParam<Case> {
protected:
    // Each signal starts with its default action, whatever the test runner's shell gave it.
    void SetUp() override {
        for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, nullptr, &saved_[Index(s)]);
        for (int s : {SIGTERM, SIGHUP, SIGINT}) signal(s, SIG_DFL);
    }
    void TearDown() override {
        for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &saved_[Index(s)], nullptr);
    }
    static int Index(int s) { return s == SIGTERM ? 0 : s == SIGHUP ? 1 : 2; }
    void Send() { ASSERT_EQ(kill(getpid(), GetParam().number), 0); }

    std::vector<std::string> asked;
    ui::EndSignals Install() {
        return ui::EndSignals([this](const char* s) {
            asked.push_back(s);
            ui::QuitWhenIdle();
        });
    }

private:
    struct sigaction saved_[3];
};

}  // namespace

TEST_P(EndSignalsTest, MidRoadTheRoadAndItsLastBoxEndFirstAndASecondSignalChangesNothing) {
    ui::EndSignals ending = Install();
    std::vector<std::string> order;
    QTimer::singleShot(0, [&] {
        {
            ui::RoadScope road;
            Send();
            ui::Delay(50);  // the signal is read here, inside the road's own wait
            order.push_back(asked.empty() ? "not read" : "asked");
            Send();  // a second one while the end waits
            ui::Delay(50);
            order.push_back("road end");
        }
        QEventLoop box;  // the road's closing box: the end waits for its answer too
        QTimer::singleShot(50, &box, [&] {
            order.push_back("box answered");
            box.quit();
        });
        box.exec();
        order.push_back("handler returns");
    });
    ASSERT_TRUE(testsupport::RunUntilTheProgramEnds(20000)) << "the loop did not end with 0";
    EXPECT_EQ(order, (std::vector<std::string>{"asked", "road end", "box answered", "handler returns"}));
    EXPECT_EQ(asked, std::vector<std::string>{GetParam().name});
    EXPECT_TRUE(ending.Asked());
    EXPECT_FALSE(ui::QuitPending());
}

TEST_P(EndSignalsTest, WithNoBoardRoadTheOpenBoxClosesAsCancelledAndNothingMoreIsAsked) {
    ui::EndSignals ending([this](const char* s) {
        asked.push_back(s);
        EXPECT_TRUE(ui::QuitForSignal());
    });
    std::vector<ui::Answer> answers;
    bool queried = true, stopped = false;
    QTimer::singleShot(0, [&] {
        ui::RoadScope files(ui::RoadKind::Local);
        const ui::EndWatch download([&] { stopped = true; });
        QTimer::singleShot(50, [&] { Send(); });
        answers.push_back(ui::MessageDlg("Go on?", ui::MsgType::Confirmation, ui::Buttons::YesNo));
        answers.push_back(ui::MessageDlg("And this?", ui::MsgType::Confirmation, ui::Buttons::OKCancel));
        std::string value = "kept";
        queried = ui::InputQuery("Backdoor", "Backdoor", value);
        EXPECT_EQ(value, "kept");
    });
    ASSERT_TRUE(testsupport::RunUntilTheProgramEnds(20000)) << "the open box held the end";
    EXPECT_EQ(answers, (std::vector<ui::Answer>{ui::Answer::No, ui::Answer::Cancel}));
    EXPECT_FALSE(queried);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(asked, std::vector<std::string>{GetParam().name});
    EXPECT_FALSE(ui::Ending()) << "a later loop would start ending";
}

// A board road counts as running only once a byte has gone out of it; before that (its own boxes, a
// link choice's reads inside it) the signal ends the program, and the road sends nothing afterwards.
// A read under way in a local road ends first.
TEST_P(EndSignalsTest, ABoardRoadHoldsTheEndOnlyFromItsFirstByteOn) {
    struct Step {
        const char* name;
        bool byteBefore;   // the road sent a byte before the signal
        bool byteInLocal;  // that byte went out of a local road inside the board road
        bool nextInLocal;  // the next byte, after the signal, goes out of a local road inside it
        bool endsNow;      // QuitForSignal ended the program at once
        bool nextGoes;     // TransferBegins let the next byte out
    };
    const Step steps[] = {
        {"at its box, before any byte", false, false, false, true, false},
        {"after a link choice's read inside it", true, true, false, true, false},
        {"after its first byte", true, false, false, false, true},
        {"at its box, then a read under way", false, false, true, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        bool endsNow = !s.endsNow;
        std::vector<bool> sent;  // what TransferBegins let out after the signal
        ui::EndSignals ending([&](const char*) {
            endsNow = ui::QuitForSignal();
            // A running road's box stays: the user answers it.
            if (!endsNow)
                QTimer::singleShot(0, [] {
                    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->accept();
                });
        });
        QTimer::singleShot(0, [&] {
            ui::RoadScope road;
            if (s.byteBefore) {
                std::optional<ui::RoadScope> linkChoice;
                if (s.byteInLocal) linkChoice.emplace(ui::RoadKind::Local);
                EXPECT_TRUE(ui::TransferBegins());
            }
            EXPECT_EQ(ui::BoardRoadRunning(), s.byteBefore && !s.byteInLocal);
            QTimer::singleShot(50, [&] { Send(); });
            ui::MessageDlg("Go on?", ui::MsgType::Confirmation, ui::Buttons::YesNo);
            std::optional<ui::RoadScope> read;
            if (s.nextInLocal) read.emplace(ui::RoadKind::Local);
            sent.push_back(ui::TransferBegins());
        });
        ASSERT_TRUE(testsupport::RunUntilTheProgramEnds(20000)) << "the end was lost";
        EXPECT_EQ(endsNow, s.endsNow);
        EXPECT_EQ(sent, std::vector<bool>{s.nextGoes});
        EXPECT_FALSE(ui::BoardRoadRunning());
        ui::RoadScope later;
        EXPECT_TRUE(ui::TransferBegins()) << "a later loop starts afresh";
    }
}

TEST_P(EndSignalsTest, WhileIdleTheLoopEndsAtOnceAsAfterANormalQuit) {
    ui::EndSignals ending = Install();
    QTimer::singleShot(0, [&] { Send(); });
    ASSERT_TRUE(testsupport::RunUntilTheProgramEnds(20000));
    EXPECT_EQ(asked, std::vector<std::string>{GetParam().name});
}

TEST_P(EndSignalsTest, DuringTheStartUpsPumpingTheLoopEndsAsSoonAsItRuns) {
    ui::EndSignals ending = Install();
    Send();
    // A program's start-up pumps the queue before its loop runs (the signal is read there).
    for (int i = 0; i < 100; ++i) ui::ProcessMessages();
    ui::Delay(50);
    EXPECT_EQ(asked, std::vector<std::string>{GetParam().name});
    ASSERT_TRUE(testsupport::RunUntilTheProgramEnds(20000)) << "the quit asked at start-up was lost";
}

TEST_P(EndSignalsTest, IgnoredAtStartStaysIgnoredAndThePreviousActionComesBack) {
    struct sigaction before {};
    {
        signal(GetParam().number, SIG_IGN);  // as under nohup, or a background job's SIGINT
        ui::EndSignals ending = Install();
        Send();
        ui::Delay(50);
        EXPECT_TRUE(asked.empty());
        signal(GetParam().number, SIG_DFL);
    }
    {
        ui::EndSignals ending = Install();
        struct sigaction installed {};
        sigaction(GetParam().number, nullptr, &installed);
        EXPECT_NE(installed.sa_handler, SIG_DFL);
    }
    sigaction(GetParam().number, nullptr, &before);
    EXPECT_EQ(before.sa_handler, SIG_DFL);
    EXPECT_FALSE(ui::QuitPending());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalsTest,
                         ::testing::Values(Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return info.param.name; });
