#pragma once
// The one door to message boxes, beeps and input queries. Texts are 8-bit (Latin-1) as the programs
// keep them, with file names marked by ui::FileName (ui/Text.h). Tests install a responder that answers from a script and records every call.
#include <QString>

#include <deque>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace ui {

enum class MsgType { Warning, Error, Information, Confirmation, Plain };
enum class Buttons { OK, OKCancel, Yes, YesNo, YesNoCancel };
enum class Answer { OK, Cancel, Yes, No };
enum class BeepKind { Default, Warning, Error, Information, Question };

// Once the program is ending (ui::Ending) a box shows nothing and answers as its close does (No or
// Cancel where it has one), and a query is cancelled; an open one closes so.
Answer MessageDlg(const std::string& text, MsgType type, Buttons buttons);
// Plain message box with one OK button (the class library's ShowMessage).
void ShowMessage(const std::string& text);
void Beep(BeepKind kind);
// Input query: true and the answer in value on OK; false on Cancel (value left as it was).
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// Runs a dialog of the program's own (a file dialog) modally: true when it was accepted. Once the
// program is ending it does not show, and one that the end closed was not accepted.
bool RunDialog(QDialog& dialog);

// For a dialog made without a parent widget (a child would take its window's style sheet, light
// label text meant for a dark window, onto the dialog's own light background): application modal,
// kept over the owner and centred on it while the owner is shown.
void PlaceOver(QDialog& dialog, QWidget* owner);
// A window of our own (a dialog or a progress window, parentless for the same reason) that the
// window manager keeps stacked over its owner while the owner is shown: transient for it. Set before
// each show; a hidden owner leaves the window free.
void KeepOver(QWidget& window, QWidget* owner);

struct Call {
    enum Kind { Message, Beep, Input } kind = Message;
    MsgType type = MsgType::Plain;
    Buttons buttons = Buttons::OK;
    BeepKind beep = BeepKind::Default;
    std::string text;     // message text, or the input prompt, as shown (control characters escaped)
    std::string caption;  // input caption
    QString shown;        // the text as the box shows it
};

// Answers dialogs from a script and records what was asked. Without a scripted answer a message box
// gets the first button of its set (OK or Yes) and an input query is cancelled.
class ScriptedResponder {
public:
    std::deque<Answer> answers;
    std::deque<std::optional<std::string>> inputs;  // nullopt = Cancel
    std::vector<Call> calls;

    std::vector<std::string> MessageTexts() const;
    size_t BeepCount(BeepKind kind) const;
    void Clear() { answers.clear(); inputs.clear(); calls.clear(); }
};

// While a responder is installed no window is shown.
void SetResponder(ScriptedResponder* responder);
ScriptedResponder* Responder();

// RAII: installs a fresh responder for a test's scope.
class ScopedResponder : public ScriptedResponder {
public:
    ScopedResponder() : previous_(Responder()) { SetResponder(this); }
    ~ScopedResponder() { SetResponder(previous_); }
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;
private:
    ScriptedResponder* previous_;
};

}  // namespace ui
