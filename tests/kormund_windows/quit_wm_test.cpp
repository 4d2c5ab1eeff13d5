// Ending Kormund from its windows, under a real X server with a window manager (openbox), against
// the simulated board on a pseudo-terminal: the close control and the window manager's close
// during an update and while idle. Message boxes are real and answered on the screen.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <vector>

#include "Fixture.h"
#include "kormund/ConnectForm.h"
#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "support/RunLoop.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"
#include "support/Eventually.h"

using namespace kormund;
using namespace kortest;

namespace {

constexpr int ModelIndex = 3;  // model code 5
constexpr int Memories = 4;

// Asks the window manager to close a window, as its task bar or Alt+F4 does (_NET_CLOSE_WINDOW to the
// root window; the manager then sends the window WM_DELETE_WINDOW).
void WindowManagerClose(QWidget* w) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const char name[] = "_NET_CLOSE_WINDOW";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = xcb_window_t(w->winId());
    ev.type = atom->atom;
    ev.data.data32[0] = XCB_CURRENT_TIME;
    ev.data.data32[1] = 2;  // from a pager or task bar
    free(atom);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ev));
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has taken it
    xcb_disconnect(c);
}

// Each message box that comes up is read and answered with its default button, as a user does.
struct BoxAnswerer {
    std::vector<std::string> texts;
    std::vector<bool> libraryShownAtBox;
    QTimer timer;
    QSet<QMessageBox*> seen;

    explicit BoxAnswerer(const std::function<bool()>& libraryShown) {
        timer.setInterval(30);
        QObject::connect(&timer, &QTimer::timeout, [this, libraryShown] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || seen.contains(box)) continue;
                seen.insert(box);
                texts.push_back(box->text().toStdString());
                libraryShownAtBox.push_back(libraryShown());
                QAbstractButton* b = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
                if (b) QTimer::singleShot(100, b, &QAbstractButton::click);
            }
        });
        timer.start();
    }
};

class QuitUnderWindowManager : public ::testing::Test {
protected:
    BoardRig rig;
    WorkDir wd;
    Program p;
    std::unique_ptr<KormundWindows> w;
    std::vector<Bytes> records;

    void SetUp() override {
        ASSERT_EQ(ui::Responder(), nullptr);
        rig.board.SetMemory(1, TestImage(5, 1));
        for (int i = 1; i <= Memories; ++i) records.push_back(TestImage(5, 100 + i, "Memory " + std::to_string(i)));
        auto lib = TestLibrary(records);
        WriteFile(wd.Path(ModelLibraryFileName(ModelIndex)), lib.data(), lib.size());
        p.Library.LibraryFolder = wd.Folder();
        p.Serial.DspProgramListing = TestListing(7);
        w = std::make_unique<KormundWindows>(p);
        w->CreateAll();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w->ConnectForm.get(), testsupport::GenerousBoundMs));
    }
    void TearDown() override { w.reset(); }

    TLoadAllMemForm& Library() { return *w->LoadAllMemForm; }

    // The link choice by USB, as the user clicks it; the library window is then up.
    void ConnectByUsb() {
        w->ConnectForm->USBButton->click();
        ASSERT_TRUE(Library().isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Library(), testsupport::GenerousBoundMs));
        ASSERT_TRUE(Library().SendPanel->isVisible());
    }


    void ExpectTheBoardUpdated() const {
        for (int i = 1; i <= Memories; ++i) EXPECT_EQ(rig.board.Memory(i), records[size_t(i - 1)]) << i;
        EXPECT_EQ(rig.board.Memory(15), ListingImage(p.Serial.DspProgramListing));
        EXPECT_EQ(rig.board.ResetCount(), 1);
    }
};

// The user ends the program while memory 2 goes out: by the window's close control, or by the window
// manager's close of the library window, the last window shown.
struct MidUpdateCase {
    const char* name;
    bool paced;  // the board answers at the line's pace
    void (*close)(KormundWindows&);
    friend void PrintTo(const MidUpdateCase& c, std::ostream* os) { *os << c.name; }
};

class MidUpdate : public QuitUnderWindowManager, public ::testing::WithParamInterface<MidUpdateCase> {};

TEST_P(MidUpdate, TheUpdateRunsToItsEndWithItsBoxThenTheProgramEnds) {
    rig.board.lineBaud = GetParam().paced ? 57600 : 0;
    BoxAnswerer boxes([this] { return Library().isVisible(); });
    bool closed = false, shownAfterClose = true, roadReturned = false;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!closed && p.Main.NProgramSpin.Value == 2 && p.Library.ProgressBar.Progress > 0) {
            closed = true;
            GetParam().close(*w);
        }
        if (closed && !Library().isVisible()) shownAfterClose = false;
    });
    QTimer::singleShot(0, [&] {
        ConnectByUsb();
        closer.start();
        Library().Send1->click();
        roadReturned = true;
    });
    ASSERT_TRUE(testsupport::RunUntilTheProgramEnds(60000)) << "the program did not end";
    closer.stop();
    EXPECT_TRUE(roadReturned);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(shownAfterClose) << "the library window went away before the update's end";
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Turn Off and ON the cabinet."}));
    EXPECT_EQ(boxes.libraryShownAtBox, (std::vector<bool>{true}));
    ExpectTheBoardUpdated();
}

INSTANTIATE_TEST_SUITE_P(Closes, MidUpdate, ::testing::Values(
    MidUpdateCase{"CloseControl", false, [](KormundWindows& k) { k.LoadAllMemForm->CerrarIcon->click(); }},
    MidUpdateCase{"CloseControlPacedBoard", true, [](KormundWindows& k) { k.LoadAllMemForm->CerrarIcon->click(); }},
    MidUpdateCase{"WindowManager", false, [](KormundWindows& k) { WindowManagerClose(k.LoadAllMemForm.get()); }}),
    [](const ::testing::TestParamInfo<MidUpdateCase>& i) { return std::string(i.param.name); });

TEST_F(QuitUnderWindowManager, ClosingTheLastWindowWhileIdleEndsTheProgram) {
    BoxAnswerer boxes([this] { return Library().isVisible(); });
    QTimer::singleShot(0, [&] {
        ConnectByUsb();
        ASSERT_FALSE(w->ConnectForm->isVisible());
        WindowManagerClose(&Library());
    });
    ASSERT_TRUE(testsupport::RunUntilTheProgramEnds(20000)) << "Kormund kept running with no window";
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(p.Usb.IsOpen());
}

TEST_F(QuitUnderWindowManager, ClosingTheLibraryWindowBesideTheLinkWindowLeavesTheProgramRunning) {
    bool libraryHidden = false, linkShown = false;
    QTimer::singleShot(0, [&] {
        ConnectByUsb();
        Library().ConnectB->click();  // the link-choice window comes up beside it
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w->ConnectForm.get(), testsupport::GenerousBoundMs));
        WindowManagerClose(&Library());
        testsupport::WaitFor([&] { return !Library().isVisible(); });
        libraryHidden = !Library().isVisible();
        linkShown = w->ConnectForm->isVisible();
        // The program runs on: the link window is still there; closing it ends the program.
        WindowManagerClose(w->ConnectForm.get());
    });
    ASSERT_TRUE(testsupport::RunUntilTheProgramEnds(20000));
    EXPECT_TRUE(libraryHidden);
    EXPECT_TRUE(linkShown);
}

}  // namespace
