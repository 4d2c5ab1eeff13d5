// The real-number edit on a real X server: the selection pasted with the middle button and the
// X11 paste and cut keys take the same number check as Ctrl+V and Ctrl+X.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

#include "kormund/controls/RZNEdit.h"
#include "ui/Dialogs.h"

using namespace kormund;

namespace {

// No text is given, since the paste and cut keys carry none.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &e);
}

void MiddleClick(TRealEdit& e) {
    // The click lands 2 pixels from the right edge, past the text, so the selection is inserted at
    // the end; both press and release are sent.
    const QPointF at(e.width() - 2, e.height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, e.mapToGlobal(at), Qt::MiddleButton, Qt::MiddleButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&e, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, e.mapToGlobal(at), Qt::MiddleButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&e, &release);
}

class RealEditX11 : public ::testing::Test {
protected:
    TRealEdit e;
    void SetUp() override {
        // The fixture stops unless the clipboard offers a primary selection. Showing the edit at
        // 120×24 gives the click a real position inside it.
        ASSERT_TRUE(QApplication::clipboard()->supportsSelection()) << "needs the X11 selection";
        e.resize(120, 24);
        e.show();
    }
    std::string T() const { return e.Text(); }
};

TEST_F(RealEditX11, MiddleButtonPasteIsChecked) {
    struct Case {
        const char* start;
        const char* selection;
        const char* text;
    } cases[] = {{"12", "abc", "12"}, {"1", "E", "1"}, {"12", "5", "125"}, {"1", "e5", "1E5"}};
    for (const auto& c : cases) {
        e.setText(c.start);
        QApplication::clipboard()->setText(c.selection, QClipboard::Selection);
        MiddleClick(e);
        EXPECT_EQ(T(), c.text) << c.start << " + " << c.selection;
    }
    e.setText("12");
    // Read-only also blocks the middle-button paste.
    e.setReadOnly(true);
    QApplication::clipboard()->setText("5", QClipboard::Selection);
    MiddleClick(e);
    EXPECT_EQ(T(), "12");
}

TEST_F(RealEditX11, PasteAndCutKeysAreChecked) {
    ui::ScopedResponder r;
    using KeyPress = std::pair<int, Qt::KeyboardModifiers>;
    // F18 and Shift+Insert are paste keys here. Each must refuse "abc" and append 5 at the caret.
    for (auto [key, mods] : {KeyPress{Qt::Key_F18, Qt::NoModifier}, KeyPress{Qt::Key_Insert, Qt::ShiftModifier}}) {
        e.setText("12");
        e.setCursorPosition(2);
        QApplication::clipboard()->setText("abc");
        Key(&e, key, mods);
        EXPECT_EQ(T(), "12") << key;
        QApplication::clipboard()->setText("5");
        Key(&e, key, mods);
        EXPECT_EQ(T(), "125") << key;
    }
    // F20 and Shift+Delete are cut keys here. Each must refuse a cut that would leave 1E, and
    // otherwise cut "25" to the clipboard, leaving "1".
    for (auto [key, mods] : {KeyPress{Qt::Key_F20, Qt::NoModifier}, KeyPress{Qt::Key_Delete, Qt::ShiftModifier}}) {
        e.setText("1E5");
        e.setSelection(2, 1);
        Key(&e, key, mods);
        EXPECT_EQ(T(), "1E5") << key;  // would leave 1E
        e.setText("125");
        e.setSelection(1, 2);
        Key(&e, key, mods);
        EXPECT_EQ(T(), "1") << key;
        EXPECT_EQ(QApplication::clipboard()->text(), "25") << key;
    }
    // None of these paste or cut paths may raise a dialog.
    EXPECT_TRUE(r.calls.empty());
}

}  // namespace
