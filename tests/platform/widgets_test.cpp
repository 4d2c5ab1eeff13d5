/*
 * Exercises the custom widgets by sending synthetic mouse and enter/leave events straight to them
 * with QApplication::sendEvent, then reading back their signals, state and accessibility
 * interface. Helpers in the anonymous namespace build the events and query the accessible name and
 * press action. Each test builds its own top-level widget and children, so no state carries over
 * between tests.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWidget>

#include "ui/Widgets.h"

namespace {

// Gives an empty name when the widget exposes no accessible interface, so a missing interface
// fails the name comparisons instead of crashing.
QString AccessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// Checks each link of the chain in turn, because a widget may have no interface, or an interface
// without actions.
bool HasPressAction(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a && a->actionInterface() &&
           a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction());
}

// Moves report no triggering button, while press, double-click and release report the left one.
// `held` is the set of buttons down after the event, so callers pass NoButton for a release. A
// move sent with the default `held` looks like a drag.
void Mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons held = Qt::LeftButton) {
    QPointF global = w->mapToGlobal(QPointF(local));
    QMouseEvent e(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press and release both land on the centre, inside the widget, which a button needs in order to
// count the pair as a click.
void Click(QWidget* w) {
    QPoint c = w->rect().center();
    Mouse(w, QEvent::MouseButtonPress, c);
    Mouse(w, QEvent::MouseButtonRelease, c, Qt::NoButton);
}

}  // namespace

TEST(Widgets, GaugeShowsThePercentageDone) {
    ui::Gauge g;
    // The cases require truncation and clamping: 2 of 3 gives 66 rather than 67, 15 of 10 stops at
    // 100, and -4 stops at 0.
    struct Case {
        int max, progress, percent;
    } cases[] = {{100, 0, 0}, {100, 37, 37}, {200, 50, 25}, {3, 2, 66}, {10, 15, 100}, {10, -4, 0}};
    for (const auto& c : cases) {
        g.SetMaxValue(c.max);
        g.SetProgress(c.progress);
        EXPECT_EQ(g.PercentDone(), c.percent) << c.max << " " << c.progress;
        EXPECT_EQ(g.text(), QString::number(c.percent) + "%");
    }
    EXPECT_EQ(g.MinValue(), 0);
    g.setToolTip("Flashing");
    EXPECT_EQ(AccessibleName(&g), "Flashing");
}

TEST(Widgets, LedButtonClicksDoubleClicksAndNames) {
    QWidget top;
    auto* b = new ui::LedButton("USB", &top);
    b->resize(80, 24);
    top.show();
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QSignalSpy dbl(b, &ui::LedButton::doubleClicked);
    Click(b);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(dbl.count(), 0);
    // Press, release, double-click press, release: one click then the double click.
    QPoint c = b->rect().center();
    Mouse(b, QEvent::MouseButtonPress, c);
    Mouse(b, QEvent::MouseButtonRelease, c, Qt::NoButton);
    Mouse(b, QEvent::MouseButtonDblClick, c);
    Mouse(b, QEvent::MouseButtonRelease, c, Qt::NoButton);
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(dbl.count(), 1);

    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(b->StateOn());
    b->SetStateOn(true);
    EXPECT_TRUE(b->StateOn());
    EXPECT_EQ(AccessibleName(b), "USB");
    b->SetCaption("ETHERNET");
    EXPECT_EQ(AccessibleName(b), "ETHERNET");
    EXPECT_TRUE(HasPressAction(b));
    // The press action clicks the button, as a screen reader would.
    QAccessible::queryAccessibleInterface(b)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(clicked.wait(5000));  // the press is animated: it clicks from the event loop
    EXPECT_EQ(clicked.count(), 3);
}

TEST(Widgets, ClickImageClicksAndTakesItsHint) {
    QWidget top;
    auto* img = new ui::ClickImage(&top);
    QPixmap pm(29, 29);
    pm.fill(Qt::red);
    img->SetPicture(pm);
    // The hint must be the picture's own size, 29 by 29.
    img->resize(img->sizeHint());
    EXPECT_EQ(img->sizeHint(), QSize(29, 29));
    img->setToolTip("Close");
    img->SetHandCursor(true);
    EXPECT_EQ(img->cursor().shape(), Qt::PointingHandCursor);
    top.show();
    QSignalSpy clicked(img, &QAbstractButton::clicked);
    Click(img);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(AccessibleName(img), "Close");
    EXPECT_TRUE(HasPressAction(img));
}

TEST(Widgets, WindowDragMovesTheWindowWithTheCursor) {
    QWidget top;
    top.setGeometry(100, 100, 300, 200);
    auto* handle = new QWidget(&top);
    handle->setGeometry(0, 0, 300, 30);
    top.show();
    ui::WindowDrag drag;
    drag.Attach(handle);
    QPoint start = top.pos();
    Mouse(handle, QEvent::MouseButtonPress, {10, 10});
    // The press alone starts the drag, before any move arrives.
    EXPECT_TRUE(drag.Dragging());
    // Move events come in the handle's coordinates before the window has moved.
    QPointF global = handle->mapToGlobal(QPointF(10, 10)) + QPointF(40, 25);
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 35), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    // The window moves by the cursor's offset since the press, here 40 right and 25 down.
    EXPECT_EQ(top.pos(), start + QPoint(40, 25));
    Mouse(handle, QEvent::MouseButtonRelease, {50, 35}, Qt::NoButton);
    EXPECT_FALSE(drag.Dragging());
    QPoint after = top.pos();
    // With `held` left at its LeftButton default, this move still looks like a drag; the window
    // stays put only because the release ended it.
    Mouse(handle, QEvent::MouseMove, {80, 80}, Qt::NoButton);
    EXPECT_EQ(top.pos(), after);
}

TEST(Widgets, ApplicationHintFollowsTheControlUnderTheMouse) {
    QWidget top;
    top.setToolTip("Window");
    QWidget a(&top), b(&top), plain(&top);
    a.setToolTip("First control");
    b.setToolTip("Second control");
    std::vector<QString> seen;
    auto send = [](QWidget* w, QEvent::Type t) {
        if (t == QEvent::Enter) {
            QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
            QApplication::sendEvent(w, &e);
        } else {
            QEvent e(t);
            QApplication::sendEvent(w, &e);
        }
    };
    {
        // The watcher lives only in this block, so its destructor runs before the calls are
        // checked and before the final enter below.
        ui::ApplicationHint hints([&](const QString& h) { seen.push_back(h); });
        send(&top, QEvent::Enter);
        send(&a, QEvent::Enter);
        send(&a, QEvent::Enter);  // no change, no call
        send(&a, QEvent::Leave);
        send(&b, QEvent::Enter);
        send(&b, QEvent::Leave);
        send(&plain, QEvent::Enter);
        // The plain child has no tooltip, so the hint is empty rather than falling back to the
        // window's.
        EXPECT_EQ(hints.Hint(), "");
    }
    // Each change is reported once: entering the window, then each control in turn, and leaving a
    // control falls back to the window's hint.
    EXPECT_EQ(seen, (std::vector<QString>{"Window", "First control", "Window", "Second control", "Window", ""}));
    // Once the watcher is gone nothing more is reported.
    send(&a, QEvent::Enter);
    EXPECT_EQ(seen.size(), 6u);
}
