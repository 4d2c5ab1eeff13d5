#include "ui/Dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QWindow>

#include <algorithm>
#include <cstdio>

#include "ui/Quit.h"
#include "ui/Text.h"

namespace ui {
namespace {

ScriptedResponder* g_responder = nullptr;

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

// The width a dialog needs for its title: the window manager draws it, with the program's display
// name after it (as Qt names the windows it hands over), in a bar beside its buttons.
int TitleWidth(const QWidget& dialog) {
    QString title = dialog.windowTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    if (!name.isEmpty() && !title.endsWith(name))
        title += (title.isEmpty() ? QString() : QStringLiteral(" \u2014 ")) + name;
    QFont font = dialog.font();
    font.setBold(true);  // as title bars draw it
    const QFontMetrics metrics(font);
    const int bar = metrics.height() + 8;               // about the title bar's height
    return metrics.horizontalAdvance(title) + 5 * bar;  // the window icon, three buttons, gaps
}

// Qt sizes a box for its bare title and 50 pixels, and an input query for its text alone, which
// cuts the title. Both take their size from their layout's minimum when shown: a spacer sets it.
void WidenForTitle(QDialog& dialog) {
    dialog.sizeHint();  // an input query makes its layout here
    auto* spacer = new QSpacerItem(TitleWidth(dialog), 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addItem(spacer, grid->rowCount() - 1, 0, 1, grid->columnCount());
    else if (dialog.layout())
        dialog.layout()->addItem(spacer);
    else
        delete spacer;
}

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

Answer MessageDlg(const std::string& message, MsgType type, Buttons buttons) {
    if (Ending()) return CloseAnswer(buttons);  // the program ends: nothing more is asked
    // Control characters show as escapes; file names as the file dialog shows them (ui/Text.h).
    const std::string text = UnmarkedShown(message);
    const QString shown = ToQtShown(message);
    if (g_responder) {
        g_responder->calls.push_back({Call::Message, type, buttons, BeepKind::Default, text, {}, shown});
        if (g_responder->answers.empty()) return FirstButton(buttons);
        Answer a = g_responder->answers.front();
        g_responder->answers.pop_front();
        return a;
    }
    if (!HaveWidgets()) {
        std::fprintf(stderr, "%s\n", shown.toLocal8Bit().constData());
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
    QMessageBox box(icon, title, shown, set);
    box.setTextFormat(Qt::PlainText);  // file names and file contents are shown as they are, never as markup
    WidenForTitle(box);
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

bool InputQuery(const std::string& captionText, const std::string& promptText, std::string& value) {
    if (Ending()) return false;
    const std::string caption = UnmarkedShown(captionText), prompt = UnmarkedShown(promptText);
    if (g_responder) {
        Call c;
        c.kind = Call::Input;
        c.caption = caption;
        c.text = prompt;
        c.shown = ToQtShown(promptText);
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
    dialog.setWindowTitle(ToQtShown(captionText));
    dialog.setLabelText(ToQtShown(promptText));
    dialog.setTextValue(ToQt(value));
    WidenForTitle(dialog);
    PlaceOverActiveWindow(dialog);
    if (dialog.exec() != QDialog::Accepted || Ending()) return false;
    value = FromQt(dialog.textValue());
    return true;
}

}  // namespace ui
