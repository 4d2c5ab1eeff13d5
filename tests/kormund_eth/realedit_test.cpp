// The real-number edit: candidate texts, the number check, picture formats and the key handling of
// a real widget under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include "kormund/controls/RZNEdit.h"
#include "support/Locale.h"
#include "ui/Dialogs.h"

using namespace kormund;

namespace {

void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &e);
}

void Type(TRealEdit& e, const std::string& s) {
    // Each character is sent with its upper-case key code and its own text, so 'e' arrives as
    // Key_E with text "e".
    for (char c : s) Key(&e, QChar(c).toUpper().unicode(), Qt::NoModifier, QString(QChar(c)));
}

void Leave(TRealEdit& e) {
    // Losing focus makes the edit check and reformat its text, which the octet test relies on.
    QFocusEvent f(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&e, &f);
}

std::string T(const TRealEdit& e) { return e.Text(); }

TEST(RealEditText, CandidateTable) {
    // The candidate functions take the text, the caret or selection start and the selection
    // length, and return the text the edit would show, with no number check. So "1E" is a valid
    // candidate here even though the edit refuses it later. Backspace at the start and Delete at
    // the end with nothing selected change nothing.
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
    // A trailing E would leave 1E, which is no number, so the key is refused; between two digits
    // the same key gives 1E5.
    EXPECT_EQ(T(e), "1");
    e.setText("15");
    e.setCursorPosition(1);
    Type(e, "e");
    EXPECT_EQ(T(e), "1E5");  // shown in upper case
    e.setCursorPosition(3);
    Key(&e, Qt::Key_Backspace);
    // Backspace after the 5 would also leave 1E, so the text stays.
    EXPECT_EQ(T(e), "1E5");
}

TEST_F(RealEdit, SignsAndRefusedCharacters) {
    // A lone sign is kept as the start of a number, while a second sign in front of it is refused.
    // Comma, letter and space after a digit are all refused.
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
    // At caret 1, Delete removes the E, and 15 is a number.
    e.setCursorPosition(1);
    Key(&e, Qt::Key_Delete);
    EXPECT_EQ(T(e), "15");
}

TEST_F(RealEdit, PasteOverASelection) {
    ui::ScopedResponder r;
    e.setText("1.5");
    e.selectAll();
    // A pasted number replaces the selection, and "abc" is refused without a dialog. Only the
    // empty clipboard raises a message: an Information one, shown just once across the three
    // pastes.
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
    // With "25" selected, cut leaves "1" and puts "25" on the clipboard; undo does not bring the
    // text back.
    Key(&e, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(T(e), "1");
    EXPECT_EQ(QApplication::clipboard()->text(), "25");
    Key(&e, Qt::Key_Z, Qt::ControlModifier);  // no undo around the checks
    EXPECT_EQ(T(e), "1");
}

TEST_F(RealEdit, EmptyReadsZeroAndBadTextReadsMinValue) {
    e.MinValue = 10;
    // Empty text reads 0 even when MinValue is 10, while text that does not parse reads MinValue.
    EXPECT_EQ(e.Value(), 0);
    e.setText("1E");
    EXPECT_EQ(e.Value(), 10);
}

TEST_F(RealEdit, UnclampedFormat) {
    e.MinValue = 0;
    e.MaxValue = 255;
    e.SetFormatString("0");
    // With validation left off, neither SetValue nor CheckValue holds the value to
    // MinValue..MaxValue: 1e6 is shown in full under the "0" format, and -5 comes back as -5.
    e.SetValue(1e6L);
    EXPECT_EQ(T(e), "1000000");
    EXPECT_EQ(e.CheckValue(-5), -5);
}

void Commit(QWidget* w, const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(w, &e);
}

TEST_F(RealEdit, InputMethodCommitIsChecked) {
    struct Case {
        const char* start;
        int caret;
        const char* commit;
        const char* text;
    } cases[] = {
        {"12", 0, "abc", "12"}, {"12", 2, "abc", "12"}, {"1", 1, "E", "1"},
        {"12", 2, "5", "125"},  {"15", 1, "e", "1E5"},  {"", 0, "-2.5", "-2.5"},
    };
    for (const auto& c : cases) {
        e.setText(c.start);
        e.setCursorPosition(c.caret);
        Commit(&e, c.commit);
        EXPECT_EQ(T(e), c.text) << c.start << " + " << c.commit;
    }
    // A composition that replaces text before the caret is checked as a whole.
    e.setText("12");
    e.setCursorPosition(2);
    QInputMethodEvent replace;
    // Replacement start -1 and length 1 replace the character just before the caret, the "2". So
    // "1x" is refused as a whole, while "17" is taken.
    replace.setCommitString("x", -1, 1);
    QApplication::sendEvent(&e, &replace);
    EXPECT_EQ(T(e), "12");
    QInputMethodEvent replaceDigit;
    replaceDigit.setCommitString("7", -1, 1);
    QApplication::sendEvent(&e, &replaceDigit);
    EXPECT_EQ(T(e), "17");
}

TEST_F(RealEdit, ReadOnlyRefusesEveryEdit) {
    ui::ScopedResponder r;
    e.setText("12.5");
    e.setReadOnly(true);
    e.setCursorPosition(2);
    // Typing, deleting, pasting by Ctrl+V and Shift+Insert, committing and cutting all leave the
    // text and the clipboard unchanged and raise no dialog.
    Type(e, "7");
    Key(&e, Qt::Key_Delete);
    Key(&e, Qt::Key_Backspace);
    QApplication::clipboard()->setText("3");
    Key(&e, Qt::Key_V, Qt::ControlModifier);
    Key(&e, Qt::Key_Insert, Qt::ShiftModifier);
    Commit(&e, "9");
    e.setSelection(0, 2);
    Key(&e, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(T(e), "12.5");
    EXPECT_EQ(QApplication::clipboard()->text(), "3");
    Key(&e, Qt::Key_C, Qt::ControlModifier);  // copying is no edit
    EXPECT_EQ(QApplication::clipboard()->text(), "12");
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(RealEdit, LargeValuesAreShownInFull) {
    e.SetFormatString("0");
    // The "0" format prints all 201 digits of 1e200 rather than an exponent form, and reading them
    // back gives exactly the same long double.
    e.SetValue(1e200L);
    EXPECT_EQ(T(e), "1" + std::string(200, '0'));
    EXPECT_EQ(e.Value(), 1e200L);
}

// Under a real comma locale (QApplication sets it from LANG) the edit follows the program's setting.
TEST_F(RealEdit, NumbersFollowTheProgramSeparator) {
    testsupport::CommaCLocale comma;
    ASSERT_TRUE(comma.Active());
    e.SetFormatString("0.0");
    {
        // Under a comma C locale the edit still uses the program's separator: with '.' it shows
        // and reads 12.5 and accepts a typed full stop.
        testsupport::ScopedSeparators point('.');
        e.SetValue(12.5L);
        EXPECT_EQ(T(e), "12.5");
        EXPECT_EQ(e.Value(), 12.5L);
        e.setText("");
        Type(e, "3.25");
        EXPECT_EQ(e.Value(), 3.25L);
    }
    {
        testsupport::ScopedSeparators commaSeparator(',', '.');
        e.SetValue(12.5L);
        // With ',' as the program's decimal separator, the same value shows as 12,5 and still
        // reads back as 12.5.
        EXPECT_EQ(T(e), "12,5");
        EXPECT_EQ(e.Value(), 12.5L);
        e.setText("");
        Type(e, "3.2,5");  // neither the full stop nor the comma can be typed
        EXPECT_EQ(T(e), "325");
    }
}

// The octet edits of the Ethernet module window.
struct Octet {
    int min, max, value;
};

// Same setup as the Ethernet window's octets: whole numbers, three characters at most, and
// validation on, so leaving the edit clamps to the range.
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
    // A typed 0 is below IP04's minimum of 1, so leaving sets it to 1.
    Type(ip04, "0");
    Leave(ip04);
    EXPECT_EQ(T(ip04), "1");
    ip01.setText("");
    // The fourth digit is refused by the length limit, and then 300 is clamped to 255 on leaving.
    Type(ip01, "3004");
    EXPECT_EQ(T(ip01), "300");  // three characters at most
    Leave(ip01);
    EXPECT_EQ(T(ip01), "255");
    // The "0" format drops the leading zero of 07.
    ip01.setText("07");
    Leave(ip01);
    EXPECT_EQ(T(ip01), "7");
}

}  // namespace
