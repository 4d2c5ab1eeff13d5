/*
 * Implements TRealEdit, a QLineEdit that checks every edit before applying it. Typing, Backspace,
 * Delete, cut, paste, a middle-button selection paste and an input-method commit each first build
 * the text the edit would leave in CandidateText, using the Candidate* helpers. The edit is
 * applied only when IsValidText accepts that text. MaxLength limits only the paths that add text.
 * GetValue parses the text with num::StrToFloat. SetValue clamps through CheckValue when Validate
 * is set and renders with num::FormatFloat. Losing focus parses and renders the text again.
 */
#include "kormund/controls/RZNEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "numbers/Numbers.h"
#include "ui/Dialogs.h"

namespace kormund {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copy(T, i, n) with a 1-based start.
std::string Copy(const std::string& t, int i, int n) {
    // Pascal-style bounds: a start past the end or a count of zero or less gives an empty string,
    // and a start below 1 shortens the count by the overshoot. For example, Copy("12345", 0, 3)
    // becomes i=1, n=2 and returns "12".
    if (n <= 0 || i > int(t.size())) return "";
    if (i < 1) {
        n += i - 1;
        i = 1;
        if (n <= 0) return "";
    }
    return t.substr(size_t(i - 1), size_t(n));
}

constexpr int KeyBackspace = 8;

}  // namespace

// s and l are the 0-based selection start and length, so Copy(t, 1, s) keeps the text before the
// selection and Copy(t, s+l+1, …) keeps the text after it. For example, t="12.5", s=2, l=0,
// ins="7" gives "12" + "7" + ".5" = "127.5".
std::string CandidateInsert(const std::string& t, int s, int l, const std::string& ins) {
    return Copy(t, 1, s) + ins + Copy(t, s + l + 1, 255);
}

std::string CandidateBackspace(const std::string& t, int s, int l) {
    if (l > 0) return Copy(t, 1, s) + Copy(t, s + l + 1, 255);
    // Without a selection, Backspace drops the character before the caret: t="12.5", s=2 gives "1"
    // + ".5" = "1.5". At s=0 the first Copy is empty and the text comes back unchanged.
    return Copy(t, 1, s - 1) + Copy(t, s + 1, 255);
}

std::string CandidateDelete(const std::string& t, int s, int l) {
    if (l > 0) return Copy(t, 1, s) + Copy(t, s + l + 1, 255);
    // Without a selection, Delete drops the character after the caret: t="12.5", s=2 gives "12" +
    // "5". At the end of the text the second Copy starts past the end, so the text is unchanged.
    return Copy(t, 1, s) + Copy(t, s + 2, 255);
}

TRealEdit::TRealEdit(QWidget* owner) : QLineEdit(owner) {
    // Pastes and drops that bypass the checks below are not offered.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    // Gives the edit its first text through the same CheckValue and FormatFloat path that later
    // values take.
    SetValue(0);
}

void TRealEdit::SetFormatString(const std::string& s) {
    FormatString = s;
    // Renders the current value again so the shown text follows the new format at once;
    // SetValidate does the same, so a newly enabled range clamps the present value.
    SetValue(GetValue());
}

void TRealEdit::SetValidate(bool b) {
    Validate = b;
    SetValue(GetValue());
}

void TRealEdit::SetMaxLength(int n) { MaxLength = n; }

long double TRealEdit::GetValue() const {
    const std::string t = Text();
    if (t.empty()) return 0;
    long double v;
    // Text that StrToFloat rejects reads as MinValue instead of failing.
    if (!num::StrToFloat(t, v)) return MinValue;
    return v;
}

void TRealEdit::SetValue(long double x) {
    const long double v = CheckValue(x);
    if (!std::isfinite(v)) return;  // the picture format cannot show it: the text stays
    setText(QString::fromLatin1(num::FormatFloat(FormatString, v).c_str()));
}

long double TRealEdit::CheckValue(long double x) const {
    if (!Validate) return x;
    if (x < MinValue) return MinValue;
    // Written as !(x <= MaxValue) so that a NaN clamps to MaxValue when validating. With Validate
    // off, a NaN passes through and SetValue leaves the text as it was.
    if (!(x <= MaxValue)) return MaxValue;
    return x;
}

bool TRealEdit::IsEmptyOrSign() const {
    return CandidateText.empty() || CandidateText == "-" || CandidateText == "+";
}

bool TRealEdit::IsValidText() const {
    // Empty text and a lone sign count as the start of a number, so the user can clear the field
    // or begin by typing "-".
    if (IsEmptyOrSign()) return true;
    long double v;
    return num::StrToFloat(CandidateText, v);
}

// With a selection, the candidate helpers need its left end whichever side the caret is on;
// without one they need the caret itself, with length 0.
int TRealEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }
int TRealEdit::SelLength() const { return hasSelectedText() ? int(selectedText().size()) : 0; }

// Only builds and tests CandidateText; the caller applies the edit. Character 8 stands for
// Backspace and builds the Backspace candidate instead of an insert.
bool TRealEdit::IsValidChar(char key) {
    const bool allowed = key == KeyBackspace || key == '+' || key == '-' || key == '.' || IsDigit(key) ||
                         key == 'E' || key == 'e';
    if (!allowed) return false;
    const std::string t = Text();
    if (key == KeyBackspace)
        CandidateText = CandidateBackspace(t, SelStart(), SelLength());
    else
        CandidateText = CandidateInsert(t, SelStart(), SelLength(), std::string(1, key));
    return IsValidText();
}

std::string TRealEdit::Upper(const QString& text) {
    // Upper-casing turns an exponent 'e' into 'E', so every path stores the same case.
    std::string s = text.toLatin1().toStdString();
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool TRealEdit::Fits(const std::string& candidate) const {
    return MaxLength <= 0 || int(candidate.size()) <= MaxLength;
}

void TRealEdit::PasteText(const QString& clip) {
    if (isReadOnly()) return;
    const std::string t = Text();
    std::string ins = Upper(clip);
    if (MaxLength > 0) {
        // Room left once the selection is replaced: with MaxLength 8 and text "123.45" (6
        // characters) with 2 selected, 8 - 4 = 4 characters of the clip are kept. A negative room
        // keeps none.
        const int room = MaxLength - (int(t.size()) - SelLength());
        ins = ins.substr(0, size_t(std::max(0, room)));
    }
    CandidateText = CandidateInsert(t, SelStart(), SelLength(), ins);
    // insert() replaces the selection, which matches the candidate just tested. A refused paste
    // changes nothing and shows no message.
    if (IsValidText()) insert(QString::fromLatin1(ins.c_str()));
}

void TRealEdit::CutSelection() {
    if (isReadOnly() || !hasSelectedText()) return;
    CandidateText = CandidateDelete(Text(), SelStart(), SelLength());
    // The clipboard is written only after the remaining text passes, so a refused cut leaves both
    // the text and the clipboard untouched.
    if (!IsValidText()) return;
    QApplication::clipboard()->setText(selectedText());
    del();
}

void TRealEdit::DeleteKey() {
    if (isReadOnly()) return;
    CandidateText = CandidateDelete(Text(), SelStart(), SelLength());
    if (IsValidText()) del();
}

void TRealEdit::TypeChar(char c) {
    // The check and the length test run on the character as typed, but the character inserted is
    // its upper-case form.
    if (isReadOnly() || !IsValidChar(c)) return;
    if (Fits(CandidateText)) insert(QString(QChar(std::toupper(static_cast<unsigned char>(c)))));
}

namespace {

// Keys that only move the caret or the selection, or that the edit passes on unchanged.
bool IsNavigation(QKeyEvent* e) {
    // Matched as standard key sequences, so the platform's own bindings for caret moves and
    // selection changes are honoured.
    static const QKeySequence::StandardKey moves[] = {
        QKeySequence::MoveToNextChar,       QKeySequence::MoveToPreviousChar,   QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,   QKeySequence::MoveToStartOfLine,    QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfBlock,   QKeySequence::MoveToEndOfBlock,     QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,  QKeySequence::SelectNextChar,       QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord,       QKeySequence::SelectPreviousWord,   QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,      QKeySequence::SelectStartOfBlock,   QKeySequence::SelectEndOfBlock,
        QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument, QKeySequence::SelectAll,
    };
    for (auto k : moves)
        if (e->matches(k)) return true;
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Every key that changes the text is checked here; the base edit sees only the keys that move the
// caret, so undo, redo, word deletes and the platform's paste and cut keys never skip the check.
void TRealEdit::keyPressEvent(QKeyEvent* e) {
    // Accepted by default; only the last branch gives the event back to the parent.
    e->accept();
    // Copy, Paste and Cut are matched before Delete and Backspace. Some platforms bind
    // Shift+Delete to Cut and Shift+Insert to Paste, and those keys would otherwise reach the
    // plain-Delete branch or the base edit.
    if (e->matches(QKeySequence::Copy)) {
        if (hasSelectedText()) QApplication::clipboard()->setText(selectedText());
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        if (isReadOnly()) return;
        const QString clip = QApplication::clipboard()->text();
        // An empty clipboard is reported to the user instead of being treated as a paste of
        // nothing.
        if (clip.isEmpty())
            ui::MessageDlg("No text on the Clipboard", ui::MsgType::Information, ui::Buttons::OK);
        else
            PasteText(clip);
        return;
    }
    if (e->matches(QKeySequence::Cut)) return CutSelection();
    // Ctrl+Delete and Ctrl+Backspace skip these branches and end in the last one, so they change
    // nothing here.
    if (e->key() == Qt::Key_Delete && !(e->modifiers() & Qt::ControlModifier)) return DeleteKey();
    if (e->key() == Qt::Key_Backspace && !(e->modifiers() & Qt::ControlModifier)) {
        if (!isReadOnly() && IsValidChar(char(KeyBackspace))) backspace();
        return;
    }
    if (IsNavigation(e)) return QLineEdit::keyPressEvent(e);
    const QString txt = e->text();
    // Only a single printable ASCII character typed without Ctrl goes in. Other printable text,
    // such as a non-ASCII letter, is swallowed without any change.
    if (!(e->modifiers() & Qt::ControlModifier) && txt.size() == 1 && txt[0].unicode() >= 0x20 &&
        txt[0].unicode() < 0x7F)
        return TypeChar(char(txt[0].unicode()));
    if (txt.isEmpty() || !txt[0].isPrint()) e->ignore();  // not ours: the parent may want it
}

// The X11 selection pasted with the middle button takes the same check as Ctrl+V.
void TRealEdit::mouseReleaseEvent(QMouseEvent* e) {
    // supportsSelection is false where there is no primary selection; there the middle button goes
    // to the base edit.
    if (e->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        e->accept();
        if (isReadOnly()) return;
        // Deselecting first makes SelLength 0, so the pasted text goes in at the caret instead of
        // replacing the selection.
        deselect();
        PasteText(QApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

// An input method's commit is checked as a paste of the committed text; a refused commit is dropped
// and the composition goes on.
void TRealEdit::inputMethodEvent(QInputMethodEvent* e) {
    if (isReadOnly()) {
        e->ignore();
        return;
    }
    // A composition update that commits and replaces nothing changes no text, so it goes straight
    // to the base edit.
    if (e->commitString().isEmpty() && e->replacementLength() == 0) return QLineEdit::inputMethodEvent(e);
    const std::string commit = Upper(e->commitString());
    std::string t = Text();
    const int s = SelStart();
    t.erase(size_t(s), size_t(SelLength()));
    // replacementStart is relative to the caret, so the candidate removes the selection first and
    // then the replaced span, clamped to the text. For example, text "12" with the caret at 2,
    // commit "5" and no replacement gives "125".
    const size_t at = size_t(std::clamp(s + e->replacementStart(), 0, int(t.size())));
    t.erase(at, std::min(size_t(std::max(0, e->replacementLength())), t.size() - at));
    t.insert(at, commit);
    CandidateText = t;
    if (IsValidText() && Fits(t)) {
        // The event is rebuilt so the base edit inserts the upper-cased commit instead of the
        // original string, with the preedit kept.
        QInputMethodEvent upper(e->preeditString(), e->attributes());
        upper.setCommitString(QString::fromLatin1(commit.c_str()), e->replacementStart(), e->replacementLength());
        QLineEdit::inputMethodEvent(&upper);
    } else {
        deselect();  // the selection stays in the text
        // Forwarding only the preedit keeps the composition on screen while the commit is dropped.
        QInputMethodEvent composing(e->preeditString(), e->attributes());
        QLineEdit::inputMethodEvent(&composing);
    }
    e->accept();
}

void TRealEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // Focus by mouse is left alone so that a click can place the caret.
    if (AutoSelect && e->reason() != Qt::MouseFocusReason) selectAll();
}

void TRealEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Parsing and rendering again turns whatever was typed into formatted text, clamped when
    // Validate is set.
    SetValue(GetValue());
}

}  // namespace kormund
