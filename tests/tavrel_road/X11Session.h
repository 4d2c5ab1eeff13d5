#pragma once
// What a user does to the program's windows on a real X server with a window manager (tests/x11-run
// --wm): answers its boxes once they have the focus, closes a window through the window manager, and
// goes to another program and back.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/Eventually.h"
#include "ui/Wait.h"

namespace x11session {

// Waits with the windows alive until done; the bound is only reached by what never happens.
using testsupport::WaitFor;
// A helper process's start, by the clock.
inline constexpr int StartBoundMs = int(testsupport::GenerousBound.count());

// Answers each modal box or dialog that comes up, once the window manager has given it the focus
// (as a user can only press what has come up), and records what it said.
class BoxAnswerer {
public:
    // What the user does with one box. Without a scripted answer a message box gets its default
    // button and any other dialog is rejected.
    using Answer = std::function<void(QWidget*)>;
    std::vector<std::string> texts;      // message box texts, or the dialog's object name
    std::vector<bool> mainVisibleAtBox;  // whether the watched main window was on screen at each box
    std::deque<Answer> next;             // answers for the boxes to come, in order
    QWidget* mainWindow = nullptr;
    // Boxes the user leaves open for now (the test closes them itself): recorded, not answered.
    std::function<bool(QWidget*)> leaveOpen;

    BoxAnswerer() {
        timer_.setInterval(30);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    static Answer Press(QMessageBox::StandardButton button) {
        return [button](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                if (QAbstractButton* b = box->button(button)) b->click();
        };
    }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        // Answered once per showing: a box that closed may come again (the about box), and a new box
        // may come at the address of one gone (boxes live on their callers' stacks).
        answered_.erase(std::remove_if(answered_.begin(), answered_.end(),
                                       [](const QPointer<QWidget>& a) { return !a || !a->isVisible(); }),
                        answered_.end());
        if (!modal || !modal->isVisible()) return;
        if (std::find(answered_.begin(), answered_.end(), modal) != answered_.end()) return;
        // Pressed once it has the focus; a box the window manager never focuses is pressed anyway.
        if (!modal->isActiveWindow() && ++waitedForFocus_ < 100) return;
        waitedForFocus_ = 0;
        answered_.push_back(modal);
        auto* box = qobject_cast<QMessageBox*>(modal);
        texts.push_back(box ? box->text().toStdString() : modal->objectName().toStdString());
        mainVisibleAtBox.push_back(mainWindow && mainWindow->isVisible());
        if (leaveOpen && leaveOpen(modal)) return;
        if (!next.empty()) {
            Answer answer = std::move(next.front());
            next.pop_front();
            answer(modal);
        } else if (box) {
            QAbstractButton* b = box->defaultButton();
            if (!b) b = box->buttons().value(0);
            if (b) b->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    }

    QTimer timer_;
    std::vector<QPointer<QWidget>> answered_;
    int waitedForFocus_ = 0;
};

// The system's Python, which has python-xlib (as tests/x11-run uses it).
constexpr const char* Python = "/usr/bin/python3";

// Runs a short Python script with python-xlib on the display, the windows kept alive meanwhile.
inline bool RunXlib(const std::string& script, const QStringList& args = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(Python, QStringList{"-c", QString::fromStdString(script)} + args);
    if (!p.waitForStarted(StartBoundMs)) return false;
    if (!WaitFor([&] { return p.state() == QProcess::NotRunning; })) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The close a window manager gives a window (Alt+F4, the task bar): the WM_DELETE_WINDOW message of
// its WM_PROTOCOLS, as the window manager sends it.
inline bool CloseByWindowManager(QWidget& window) {
    static const char* script = R"(
import sys
from Xlib import X, display
from Xlib.protocol import event
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
ev = event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'),
                         data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))
w.send_event(ev, event_mask=X.NoEventMask)
d.sync()
)";
    return RunXlib(script, {QString::number(window.winId())});
}

// Another program's window: it takes the focus while it is open; once it closes, the window manager
// gives the focus back to ours. The helper says when its window is mapped and has the focus, so no
// step waits for a guessed time.
class OtherProgramWindow {
public:
    // Opens it and waits until our program has lost the focus to it; false when it never got it.
    bool Open() {
        // Asks for the focus only once the window manager has mapped the window (a request for a
        // window it does not manage yet is dropped), and again now and then until it comes.
        static const char* script = R"(
import select, sys, time
from Xlib import X, display
from Xlib.protocol import event
bound = time.monotonic() + float(sys.argv[1])
d = display.Display()
s = d.screen()
w = s.root.create_window(10, 10, 200, 100, 0, s.root_depth, background_pixel=s.white_pixel,
                         event_mask=X.StructureNotifyMask | X.FocusChangeMask)
w.set_wm_name('another program')
w.map()
d.flush()
active = d.intern_atom('_NET_ACTIVE_WINDOW')
mapped = focused = False
asked = 0.0
while not focused and time.monotonic() < bound:
    while d.pending_events():
        ev = d.next_event()
        if ev.type == X.MapNotify and ev.window.id == w.id:
            mapped = True
        elif ev.type == X.FocusIn and ev.window.id == w.id:
            focused = True
    if mapped and not focused:
        focused = d.get_input_focus().focus == w
    if mapped and not focused and time.monotonic() - asked > 0.5:
        ev = event.ClientMessage(window=w, client_type=active, data=(32, [2, X.CurrentTime, 0, 0, 0]))
        s.root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        d.flush()
        asked = time.monotonic()
    if not focused and not d.pending_events():
        select.select([d], [], [], 0.1)
print('focused' if focused else 'never focused', flush=True)
if not focused:
    sys.exit(1)
sys.stdin.readline()
w.destroy()
d.sync()
)";
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(Python, {"-c", script, QString::number(testsupport::GenerousBound.count() / 1000)});
        if (!proc_.waitForStarted(StartBoundMs)) return false;
        // The helper answers within its own bound; ours is a little longer, for its start.
        if (!WaitFor([&] { return proc_.canReadLine() || proc_.state() == QProcess::NotRunning; },
                     2 * testsupport::GenerousBound))
            return false;
        if (proc_.readLine().trimmed() != "focused") return false;
        return WaitFor([] { return QApplication::activeWindow() == nullptr; });
    }
    // Closes it; our window gets the focus back.
    bool Close(QWidget& ours) {
        proc_.write("\n");
        if (!WaitFor([&] { return proc_.state() == QProcess::NotRunning; })) return false;
        return WaitFor([&] { return ours.isActiveWindow(); });
    }
    ~OtherProgramWindow() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(StartBoundMs);
        }
    }

private:
    QProcess proc_;
};

// The user's left mouse button pressed at a point of the screen (the X server's test input), moved
// while held, and released. Started before it is needed; then no call waits, so the windows go on
// with what they do meanwhile, and a press does not wait for a program to start.
class HeldMouseButton {
public:
    bool Start() {
        static const char* script = R"(
import sys
from Xlib import X, display
from Xlib.ext import xtest
d = display.Display()
print('ready', flush=True)
for line in sys.stdin:
    word, *at = line.split()
    if at:
        xtest.fake_input(d, X.MotionNotify, x=int(at[0]), y=int(at[1]))
    if word == 'press':
        xtest.fake_input(d, X.ButtonPress, 1)
    if word == 'release':
        xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    if word == 'release':
        break
)";
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(Python, {"-c", script});
        if (!proc_.waitForStarted(10000)) return false;
        return WaitFor([&] { return proc_.canReadLine(); });
    }
    void Press(QPoint screenPoint) { Send("press", screenPoint); }
    void MoveTo(QPoint screenPoint) { Send("move", screenPoint); }
    void Release() { proc_.write("release\n"); }
    ~HeldMouseButton() {
        if (proc_.state() == QProcess::NotRunning) return;
        Release();
        if (!proc_.waitForFinished(5000)) proc_.kill();
        proc_.waitForFinished(5000);
    }

private:
    void Send(const char* word, QPoint at) {
        proc_.write(QString("%1 %2 %3\n").arg(word).arg(at.x()).arg(at.y()).toLatin1());
    }
    QProcess proc_;
};

}  // namespace x11session
