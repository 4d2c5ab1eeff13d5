// The real-number edit: candidate texts, the number check, picture formats and the key handling of
// a real widget under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>

#include "kormund/controls/RZNEdit.h"
#include "ui/Dialogs.h"

using namespace kormund;

namespace {

void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &e);
}

void Type(TRealEdit& e, const std::string& s) {
    for (char c : s) Key(&e, QChar(c).toUpper().unicode(), Qt::NoModifier, QString(QChar(c)));
}

void Leave(TRealEdit& e) {
    QFocusEvent f(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&e, &f);
}

std::string T(const TRealEdit& e) { return e.Text(); }

TEST(RealEditText, CandidateTable) {
    struct Case {
        const char* what;
        std::string got, want;
    } cases[] = {
        {"typed in the middle", CandidateInsert("15", 1, 0, "E"), "1E5"},
        {"typed over a selection", CandidateInsert("1.5", 0, 3, "2"), "2"},
        {"backspace at the end", CandidateBackspace("1E5", 3, 0), "1E"},
        {"backspace at the start", CandidateBackspace("12", 0, 0), "12"},
        {"backspace with a selection", CandidateBackspace("123", 1, 1), "13"},
        {"delete before the last", CandidateDelete("1E5", 2, 0), "1E"},
        {"delete at the end", CandidateDelete("12", 2, 0), "12"},
        {"delete of a selection", CandidateDelete("12.5", 2, 2), "12"},
        {"paste over a selection", CandidateInsert("1.5", 0, 3, "2.5"), "2.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

class RealEdit : public ::testing::Test {
protected:
    TRealEdit e;
    void SetUp() override { e.setText(""); }
};

TEST_F(RealEdit, TypingANumber) {
    Type(e, "12.5");
    EXPECT_EQ(T(e), "12.5");
    EXPECT_DOUBLE_EQ(double(e.Value()), 12.5);
}

TEST_F(RealEdit, ExponentOnlyWhereItMakesANumber) {
    Type(e, "1E");
    EXPECT_EQ(T(e), "1");
    e.setText("15");
    e.setCursorPosition(1);
    Type(e, "e");
    EXPECT_EQ(T(e), "1E5");  // shown in upper case
    e.setCursorPosition(3);
    Key(&e, Qt::Key_Backspace);
    EXPECT_EQ(T(e), "1E5");
}

TEST_F(RealEdit, SignsAndRefusedCharacters) {
    Type(e, "-");
    EXPECT_EQ(T(e), "-");
    Type(e, "-");
    EXPECT_EQ(T(e), "-");
    e.setText("");
    Type(e, "+");
    EXPECT_EQ(T(e), "+");
    e.setText("1");
    e.setCursorPosition(1);
    Type(e, ",x ");
    EXPECT_EQ(T(e), "1");
}

TEST_F(RealEdit, DeleteKeyIsChecked) {
    e.setText("1E5");
    e.setCursorPosition(2);
    Key(&e, Qt::Key_Delete);
    EXPECT_EQ(T(e), "1E5");  // would leave 1E
    e.setCursorPosition(1);
    Key(&e, Qt::Key_Delete);
    EXPECT_EQ(T(e), "15");
}

TEST_F(RealEdit, PasteOverASelection) {
    ui::ScopedResponder r;
    e.setText("1.5");
    e.selectAll();
    QApplication::clipboard()->setText("2.5");
    Key(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(T(e), "2.5");
    e.selectAll();
    QApplication::clipboard()->setText("abc");
    Key(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(T(e), "2.5");
    QApplication::clipboard()->clear();
    Key(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{"No text on the Clipboard"});
    EXPECT_EQ(r.calls[0].type, ui::MsgType::Information);
    EXPECT_TRUE(r.calls.size() == 1);
}

TEST_F(RealEdit, CutAndCopy) {
    e.setText("1E5");
    e.setSelection(2, 1);
    Key(&e, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(T(e), "1E5");  // would leave 1E
    e.setText("125");
    e.setSelection(1, 2);
    Key(&e, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "25");
    Key(&e, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(T(e), "1");
    EXPECT_EQ(QApplication::clipboard()->text(), "25");
    Key(&e, Qt::Key_Z, Qt::ControlModifier);  // no undo around the checks
    EXPECT_EQ(T(e), "1");
}

TEST_F(RealEdit, EmptyReadsZeroAndBadTextReadsMinValue) {
    e.MinValue = 10;
    EXPECT_EQ(e.Value(), 0);
    e.setText("1E");
    EXPECT_EQ(e.Value(), 10);
}

TEST_F(RealEdit, UnclampedFormat) {
    e.MinValue = 0;
    e.MaxValue = 255;
    e.SetFormatString("0");
    e.SetValue(1e6L);
    EXPECT_EQ(T(e), "1000000");
    EXPECT_EQ(e.CheckValue(-5), -5);
}

// The octet edits of the Ethernet module window.
struct Octet {
    int min, max, value;
};

void MakeOctet(TRealEdit& e, Octet o) {
    e.SetFormatString("0");
    e.SetMaxLength(3);
    e.MinValue = o.min;
    e.MaxValue = o.max;
    e.SetValidate(true);
    e.SetValue(o.value);
}

TEST(RealEditOctets, LeavingClampsAndReformats) {
    TRealEdit ip01, ip04;
    MakeOctet(ip01, {0, 255, 192});
    MakeOctet(ip04, {1, 254, 1});
    EXPECT_EQ(T(ip01), "192");
    EXPECT_EQ(T(ip04), "1");
    ip04.setText("");
    Type(ip04, "0");
    Leave(ip04);
    EXPECT_EQ(T(ip04), "1");
    ip01.setText("");
    Type(ip01, "3004");
    EXPECT_EQ(T(ip01), "300");  // three characters at most
    Leave(ip01);
    EXPECT_EQ(T(ip01), "255");
    ip01.setText("07");
    Leave(ip01);
    EXPECT_EQ(T(ip01), "7");
}

}  // namespace
