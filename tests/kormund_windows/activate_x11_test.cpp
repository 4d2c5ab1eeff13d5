// The library window as the link choice brings it up, on a real X server without a window manager:
// centred on the screen and activated, so that its activation fills its title and shows its
// library buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QtTest/QTest>

#include "Fixture.h"
#include "kormund/ConnectForm.h"
#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "support/Eventually.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"

using namespace kormund;
using namespace kortest;

TEST(LibraryWindow, ComesUpCentredAndActivatedWithoutAWindowManager) {
    BoardRig rig;
    rig.board.SetMemory(1, TestImage(5, 1));
    WorkDir wd;
    Program p;
    p.Library.LibraryFolder = wd.Folder();
    p.Serial.DspProgramListing = TestListing(7);
    KormundWindows w(p);
    w.CreateAll();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.ConnectForm.get(), testsupport::GenerousBoundMs));
    ui::ScopedResponder boxes;  // the missing library file's box
    w.ConnectForm->USBButton->click();
    TLoadAllMemForm& lib = *w.LoadAllMemForm;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lib, testsupport::GenerousBoundMs));
    testsupport::WaitFor([&] { return QApplication::activeWindow() == &lib; });
    EXPECT_EQ(QApplication::activeWindow(), &lib);
    EXPECT_EQ(lib.Panel11->text(), "Kormund 1.9.0.0");
    EXPECT_TRUE(lib.Panel1->isVisible());
    const QRect screen = lib.screen()->availableGeometry();
    const QPoint off = lib.frameGeometry().center() - screen.center();
    EXPECT_LE(off.manhattanLength(), 2) << lib.x() << "," << lib.y();
}
