// The rounded panels and the about box, rendered on the offscreen platform.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include "ui/Widgets.h"
#include <QTest>

#include <cstdlib>

#include "shell/Shell.h"
#include "tavrel/About.h"
#include "tavrel/RkPanel.h"
#include "ui/Dialogs.h"

namespace {

using tavrel::TColorToQColor;
using tavrel::TPanel;

// Parent background; any pixel in this green shows the parent through the panel.
const QColor Green(0, 160, 0);
// The panel body colour, converted by TColorToQColor from the same numeric value that Host passes
// to TPanel.
const QColor Body = TColorToQColor(3943462);

// Compares RGB only and masks off alpha, because grabbed images can carry an alpha byte that would
// spoil equality.
QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
QRgb Rgb(const QColor& c) { return c.rgb() & 0xFFFFFF; }

// A 200x120 parent filled with Green, holding a TPanel at (20,10) of size 150x90. The parent owns
// the panel through Qt's parent-child deletion.
struct Host {
    QWidget parent;
    TPanel* panel;
    Host(int tag) {
        parent.resize(200, 120);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, Green);
        parent.setPalette(pal);
        // Without auto-fill the Window palette colour would not be painted, and the cut corners
        // would not show green.
        parent.setAutoFillBackground(true);
        panel = new TPanel(&parent, tag, 3943462);
        panel->setGeometry(20, 10, 150, 90);
    }
    // grab renders the parent together with its panel without a visible window, which works on the
    // offscreen platform.
    QImage Shot() { return parent.grab().toImage(); }
};

TEST(RoundedPanel, Tag99ShowsParentAtCornersAndColourInside) {
    Host h(99);
    const QImage img = h.Shot();
    // Edges are inclusive: right is 169 = 20+149 and bottom is 99 = 10+89 for the 150x90 panel.
    const int l = 20, t = 10, r = 20 + 149, b = 10 + 89;
    // The outermost corners, and points two pixels diagonally in from two of them, must still show
    // the parent, so the rounding cuts at least that deep.
    for (auto [x, y] : {std::pair{l, t}, {r, t}, {l, b}, {r, b}, {l + 2, t + 2}, {r - 2, b - 2}})
        EXPECT_EQ(At(img, x, y), Rgb(Green)) << x << "," << y;
    EXPECT_EQ(At(img, l + 75, t + 45), Rgb(Body));
    // The outline: one highlight pixel, one pixel in from the top and left edges.
    const QRgb light = Rgb(QApplication::palette().color(QPalette::Light));
    EXPECT_EQ(At(img, l + 75, t + 1), light);
    EXPECT_EQ(At(img, l + 1, t + 45), light);
    // The top row itself shows the parent, the highlight lies one row below it, and the body
    // starts two rows in. At the bottom edge the light colour sits on the last row.
    EXPECT_EQ(At(img, l + 75, t), Rgb(Green));
    EXPECT_EQ(At(img, l + 75, t + 2), Rgb(Body));
    EXPECT_EQ(At(img, l + 75, b), light);
}

// Tag 0 gives square corners: the top-left pixel is no longer parent green, and two pixels in is
// already body colour.
TEST(RoundedPanel, Tag0IsAPlainPanel) {
    Host h(0);
    const QImage img = h.Shot();
    EXPECT_NE(At(img, 20, 10), Rgb(Green));
    EXPECT_EQ(At(img, 22, 12), Rgb(Body));
    EXPECT_EQ(At(img, 20 + 75, 10 + 45), Rgb(Body));
}

TEST(RoundedPanel, ResizeRepaintsToTheNewRectangle) {
    Host h(99);
    // After shrinking to 80x50 the far corner at (99,59) must be cut, and the area the panel left
    // must show the parent again.
    h.panel->resize(80, 50);
    const QImage img = h.Shot();
    EXPECT_EQ(At(img, 20 + 79, 10 + 49), Rgb(Green));
    EXPECT_EQ(At(img, 20 + 40, 10 + 25), Rgb(Body));
    EXPECT_EQ(At(img, 20 + 120, 10 + 70), Rgb(Green));  // outside the new size: parent again
    // SetColor must show on the next grab without any resize.
    h.panel->SetColor(QColor(200, 10, 10));
    EXPECT_EQ(At(h.Shot(), 20 + 40, 10 + 25), Rgb(QColor(200, 10, 10)));
}

TEST(AboutForm, ContentAndRoundedLook) {
    // The second argument is the action for the check-for-updates button. It is empty here, so
    // showing the form must not need it.
    tavrel::TAboutForm about("5.3.1.0", {});
    about.show();
    EXPECT_EQ(about.AppNameLabel->text(), "Redoviz Uvoviz - Updater for ZELK Cabinets");
    EXPECT_EQ(about.AppVersionLabel->text(), "Version 5.3.1.0");
    EXPECT_EQ(about.Label1->text(), "About");
    EXPECT_EQ(about.CheckUpdatesButton->text(), "Check for updates");
    EXPECT_EQ(about.OKButton->text(), "OK");
    EXPECT_TRUE(about.OKButton->isDefault());
    // The form has no frame, so its rounded outline comes from the mask checked below and not from
    // window decoration.
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(about.size(), QSize(484, 215));
    EXPECT_EQ(about.Panel1->geometry(), QRect(8, 8, 465, 35));
    EXPECT_EQ(about.Panel28->geometry(), QRect(8, 49, 465, 154));
    EXPECT_EQ(about.Panel2->size(), QSize(82, 74));

    const QImage img = about.grab().toImage();
    const QRgb purple = Rgb(TColorToQColor(tavrel::clPurple));
    // Purple is the key colour. It is painted wherever the rounded panels leave gaps and then cut
    // out of the window mask.
    EXPECT_EQ(At(img, 0, 0), purple);
    EXPECT_EQ(At(img, 8, 8), purple);             // Panel1's corner: the form's key colour
    EXPECT_EQ(At(img, 8 + 464, 49 + 153), purple);  // Panel28's far corner
    EXPECT_EQ(At(img, 8 + 300, 8 + 30), Rgb(Body));
    // Panel2 sits at (22,63) inside Panel28, so its rounded corner shows Panel28's body colour,
    // not the purple key.
    EXPECT_EQ(At(img, 8 + 14, 49 + 14), Rgb(Body));  // Panel2's corner shows Panel28
    // A point inside Panel2, away from its corners, shows the colour set for that panel.
    EXPECT_EQ(At(img, 8 + 14 + 3, 49 + 14 + 40), Rgb(TColorToQColor(5589835)));
    // The key colour is cut out of the window's shape.
    EXPECT_FALSE(about.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(about.mask().contains(QPoint(8, 8)));
    // The middle of the form stays inside the mask.
    EXPECT_TRUE(about.mask().contains(QPoint(240, 100)));
}

TEST(AboutForm, EnterClosesTheBox) {
    tavrel::TAboutForm about("5.3.1.0", {});
    about.show();
    about.OKButton->setFocus();
    // Return goes to the default OK button, which accepts the dialog and hides it.
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(AboutForm, CheckForUpdatesRunsTheCheckAndCloses) {
    // Records any message box, because pressing the button must only run the callback and show
    // nothing.
    ui::ScopedResponder dialogs;
    int checks = 0;
    tavrel::TAboutForm about("5.3.1.0", [&] { ++checks; });
    about.show();
    QTest::mouseClick(about.CheckUpdatesButton, Qt::LeftButton);
    // The callback runs exactly once per click, and the form closes afterwards.
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(about.isVisible());
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST(AboutForm, LinksOpenTheirHintsAndTheIconCloses) {
    // Records shell open requests instead of launching a browser or mail program.
    shell::ScopedRecorder shellCalls;
    tavrel::TAboutForm about("5.3.1.0", {});
    about.show();
    QTest::mouseClick(about.WebLabel, Qt::LeftButton);
    QTest::mouseClick(about.MailLabel, Qt::LeftButton);
    ASSERT_EQ(shellCalls.calls.size(), 2u);
    EXPECT_EQ(shellCalls.calls[0].target, tavrel::TAboutForm::WebAddress);
    // The mail label's target is the address with a mailto: prefix, so the shell hands it to a
    // mail handler.
    EXPECT_EQ(shellCalls.calls[1].target, std::string("mailto:") + tavrel::TAboutForm::MailAddress);
    EXPECT_EQ(about.WebLabel->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(about.Image1->accessibleName(), "Close");
    // The image works as the close button; its accessible name is what assistive tools read.
    QTest::mouseClick(about.Image1, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

TEST(AboutForm, DragByTheTitlePanel) {
    tavrel::TAboutForm about("5.3.1.0", {});
    about.move(100, 100);
    // The drag moves the form by the difference between mouse positions: (530,480)-(500,500) =
    // (+30,-20), so (100,100) becomes (130,80).
    about.Panel1MouseDown(QPoint(500, 500));
    about.Panel1MouseMove(QPoint(530, 480));
    EXPECT_EQ(about.pos(), QPoint(130, 80));
}

}  // namespace
