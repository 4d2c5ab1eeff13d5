#include "ui/Dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QWindow>

#include <algorithm>
#include <cstdio>

#include "ui/Quit.h"

namespace ui {
namespace {

ScriptedResponder* g_responder = nullptr;

QString Q(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

Answer FirstButton(Buttons b) {
    return (b == Buttons::Yes || b == Buttons::YesNo || b == Buttons::YesNoCancel) ? Answer::Yes
                                                                                    : Answer::OK;
}

// What closing the box without a button gives: No or Cancel where the box has one.
Answer CloseAnswer(Buttons b) {
    if (b == Buttons::YesNo) return Answer::No;
    if (b == Buttons::OKCancel || b == Buttons::YesNoCancel) return Answer::Cancel;
    return FirstButton(b);
}

bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void PlaceOverActiveWindow(QDialog& dialog) { PlaceOver(dialog, QApplication::activeWindow()); }

}  // namespace

void KeepOver(QWidget& window, QWidget* owner) {
    window.winId();
    if (QWindow* handle = window.windowHandle())
        handle->setTransientParent(owner && owner->isVisible() ? owner->windowHandle() : nullptr);
}

void PlaceOver(QDialog& dialog, QWidget* owner) {
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!owner || !owner->isVisible()) return;
    KeepOver(dialog, owner);
    dialog.adjustSize();
    dialog.move(owner->frameGeometry().center() - dialog.rect().center());
}

bool RunDialog(QDialog& dialog) {
    if (Ending()) return false;
    return dialog.exec() == QDialog::Accepted && !Ending();
}

void SetResponder(ScriptedResponder* responder) { g_responder = responder; }
ScriptedResponder* Responder() { return g_responder; }

std::vector<std::string> ScriptedResponder::MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.kind == Call::Message) out.push_back(c.text);
    return out;
}

size_t ScriptedResponder::BeepCount(BeepKind kind) const {
    return size_t(std::count_if(calls.begin(), calls.end(),
                                [&](const Call& c) { return c.kind == Call::Beep && c.beep == kind; }));
}

Answer MessageDlg(const std::string& text, MsgType type, Buttons buttons) {
    if (Ending()) return CloseAnswer(buttons);  // the program ends: nothing more is asked
    if (g_responder) {
        g_responder->calls.push_back({Call::Message, type, buttons, BeepKind::Default, text, {}});
        if (g_responder->answers.empty()) return FirstButton(buttons);
        Answer a = g_responder->answers.front();
        g_responder->answers.pop_front();
        return a;
    }
    if (!HaveWidgets()) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return FirstButton(buttons);
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title = QCoreApplication::applicationName();
    switch (type) {
        case MsgType::Warning: icon = QMessageBox::Warning; title = "Warning"; break;
        case MsgType::Error: icon = QMessageBox::Critical; title = "Error"; break;
        case MsgType::Information: icon = QMessageBox::Information; title = "Information"; break;
        case MsgType::Confirmation: icon = QMessageBox::Question; title = "Confirm"; break;
        case MsgType::Plain: break;
    }
    QMessageBox::StandardButtons set;
    switch (buttons) {
        case Buttons::OK: set = QMessageBox::Ok; break;
        case Buttons::OKCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
        case Buttons::Yes: set = QMessageBox::Yes; break;
        case Buttons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
        case Buttons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    QMessageBox box(icon, title, Q(text), set);
    PlaceOverActiveWindow(box);
    const int pressed = box.exec();
    if (Ending()) return CloseAnswer(buttons);  // closed by an end signal
    switch (pressed) {
        case QMessageBox::Ok: return Answer::OK;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Cancel: return Answer::Cancel;
        default: return CloseAnswer(buttons);  // closed without a button
    }
}

void ShowMessage(const std::string& text) { MessageDlg(text, MsgType::Plain, Buttons::OK); }

void Beep(BeepKind kind) {
    if (g_responder) {
        Call c;
        c.kind = Call::Beep;
        c.beep = kind;
        g_responder->calls.push_back(c);
        return;
    }
    if (HaveWidgets()) QApplication::beep();
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    if (Ending()) return false;
    if (g_responder) {
        Call c;
        c.kind = Call::Input;
        c.caption = caption;
        c.text = prompt;
        g_responder->calls.push_back(c);
        if (g_responder->inputs.empty()) return false;
        auto a = g_responder->inputs.front();
        g_responder->inputs.pop_front();
        if (!a) return false;
        value = *a;
        return true;
    }
    if (!HaveWidgets()) return false;
    QInputDialog dialog;
    dialog.setWindowTitle(Q(caption));
    dialog.setLabelText(Q(prompt));
    dialog.setTextValue(Q(value));
    PlaceOverActiveWindow(dialog);
    if (dialog.exec() != QDialog::Accepted || Ending()) return false;
    value = dialog.textValue().toLatin1().toStdString();
    return true;
}

}  // namespace ui
