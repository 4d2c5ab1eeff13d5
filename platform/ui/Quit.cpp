#include "ui/Quit.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace ui {
namespace {

std::vector<RoadKind> roads;  // the open roads, innermost last
bool transferBegun = false;  // a byte went out inside the open board roads (none open: false)
bool quitPending = false;
bool exitArmed = false;
bool ending = false;
std::vector<EndWatch*> watches;

// A nested loop (a box's exec) would be left too by exit(), and before the main loop runs (the
// start-up's pumping) exit() does nothing: wait until the main loop is the one running.
constexpr int RetryMs = 20;

void ArmExit(int ms) {
    if (exitArmed || !QCoreApplication::instance()) return;
    exitArmed = true;
    QTimer::singleShot(ms, QCoreApplication::instance(), [] {
        exitArmed = false;
        if (!quitPending) return;
        if (!roads.empty()) return;  // the road's end arms it again
        if (QThread::currentThread()->loopLevel() != 1) {
            ArmExit(RetryMs);
            return;
        }
        quitPending = false;
        QCoreApplication::exit(0);
    });
}

// Once the main loop has returned no handler runs any more; a later loop (a test's next one) starts afresh.
void EndWithTheLoop() {
    static QPointer<QCoreApplication> connected;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || connected == app) return;
    connected = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { ending = false; });
}

}  // namespace

RoadScope::RoadScope(RoadKind kind) : kind_(kind) {
    roads.push_back(kind_);
}

RoadScope::~RoadScope() {
    roads.pop_back();
    if (std::find(roads.begin(), roads.end(), RoadKind::Board) == roads.end()) transferBegun = false;
    if (roads.empty() && quitPending) ArmExit(0);
}

bool RoadRunning() { return !roads.empty(); }

bool BoardRoadRunning() { return transferBegun; }

bool TransferBegins() {
    if (roads.empty() || roads.back() != RoadKind::Board) return true;  // a read under way ends first
    if (ending) return false;  // no board road starts once the program ends
    transferBegun = true;
    return true;
}

bool QuitPending() { return quitPending; }

void QuitWhenIdle() {
    quitPending = true;
    if (roads.empty()) ArmExit(0);
}

bool QuitForSignal() {
    if (BoardRoadRunning()) {
        QuitWhenIdle();
        return false;
    }
    ending = true;
    EndWithTheLoop();
    QuitWhenIdle();
    // Each nested loop returns once this event's handling is over, innermost first.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    const std::vector<EndWatch*> now = watches;
    for (EndWatch* w : now)
        if (std::find(watches.begin(), watches.end(), w) != watches.end() && w->stop_) w->stop_();
    return true;
}

bool Ending() { return ending; }

EndWatch::EndWatch(std::function<void()> stop) : stop_(std::move(stop)) { watches.push_back(this); }

EndWatch::~EndWatch() { watches.erase(std::remove(watches.begin(), watches.end(), this), watches.end()); }

}  // namespace ui
