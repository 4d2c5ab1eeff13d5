#include "ui/Quit.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace ui {
namespace {

int roadDepth = 0;
bool quitPending = false;
bool exitArmed = false;

// A nested loop (a box's exec) would be left too by exit(), and before the main loop runs (the
// start-up's pumping) exit() does nothing: wait until the main loop is the one running.
constexpr int RetryMs = 20;

void ArmExit(int ms) {
    if (exitArmed || !QCoreApplication::instance()) return;
    exitArmed = true;
    QTimer::singleShot(ms, QCoreApplication::instance(), [] {
        exitArmed = false;
        if (!quitPending) return;
        if (roadDepth > 0) return;  // the road's end arms it again
        if (QThread::currentThread()->loopLevel() != 1) {
            ArmExit(RetryMs);
            return;
        }
        quitPending = false;
        QCoreApplication::exit(0);
    });
}

}  // namespace

RoadScope::RoadScope() { ++roadDepth; }

RoadScope::~RoadScope() {
    if (--roadDepth == 0 && quitPending) ArmExit(0);
}

bool RoadRunning() { return roadDepth > 0; }

bool QuitPending() { return quitPending; }

void QuitWhenIdle() {
    quitPending = true;
    if (roadDepth == 0) ArmExit(0);
}

}  // namespace ui
