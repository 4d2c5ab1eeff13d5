#include "ui/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace ui {

void ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProcessMessages(int times) {
    for (int i = 0; i < times; ++i) ProcessMessages();
}

uint32_t TickCount() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Delay(uint32_t ms) {
    if (!QCoreApplication::instance()) {
        QThread::msleep(ms);
        return;
    }
    // Block on the event queue until the deadline; events that arrive meanwhile are handled.
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(deadline.remainingTime()), Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
        loop.exec(QEventLoop::AllEvents);
    }
}

void Sleep(uint32_t ms) { QThread::msleep(ms); }

}  // namespace ui
