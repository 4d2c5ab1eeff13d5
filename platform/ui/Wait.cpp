#include "ui/Wait.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "ui/WakeMargin.h"

namespace ui {

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, the clock of the timer below

// A timer descriptor that turns readable at an absolute deadline. The event loop's own timers
// round to the millisecond; this one wakes the poll within the kernel's wake-up latency.
class DeadlineFd {
public:
    DeadlineFd() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}
    ~DeadlineFd() {
        if (fd_ >= 0) close(fd_);
    }
    DeadlineFd(const DeadlineFd&) = delete;
    DeadlineFd& operator=(const DeadlineFd&) = delete;

    int fd() const { return fd_; }
    bool Arm(Clock::time_point deadline) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
        itimerspec at{};
        at.it_value.tv_sec = time_t(ns / 1'000'000'000);
        at.it_value.tv_nsec = long(ns % 1'000'000'000);
        if (at.it_value.tv_sec == 0 && at.it_value.tv_nsec == 0) at.it_value.tv_nsec = 1;  // 0 would disarm
        return fd_ >= 0 && timerfd_settime(fd_, TFD_TIMER_ABSTIME, &at, nullptr) == 0;
    }
    // Takes the expiry, so the descriptor is no longer readable.
    void Consume() {
        uint64_t expirations;
        (void)!read(fd_, &expirations, sizeof expirations);
    }

private:
    int fd_;
};

// The user-interface thread's timer, watched by its event loop for as long as the application
// lives (the notifier is the application's child): nothing is registered or removed per wait.
struct LoopTimer {
    DeadlineFd timer;
    QPointer<QSocketNotifier> notifier;
    bool fired = false;  // the timer ended the last pass
};

LoopTimer* ApplicationLoopTimer() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    static LoopTimer t;
    if (t.timer.fd() < 0) return nullptr;
    if (!t.notifier) {
        t.timer.Consume();  // an expiry left from an earlier application
        t.notifier = new QSocketNotifier(t.timer.fd(), QSocketNotifier::Read, app);
        QObject::connect(t.notifier, &QSocketNotifier::activated, [] {
            t.timer.Consume();
            t.fired = true;
        });
    }
    return &t;
}

// Half the wake-ups within the margin: the spun rest costs about what the overshoot of the
// other half saves, a few per cent of a 3 ms wait at most.
WakeMargin& Margin() {
    thread_local WakeMargin m(0.5, std::chrono::microseconds(500));
    return m;
}

void SleepUntil(Clock::time_point deadline) {
    const Clock::time_point wake = Margin().WakeAt(deadline, deadline - Clock::now());
    DeadlineFd timer;
    if (!timer.Arm(wake)) {
        std::this_thread::sleep_until(deadline);
        return;
    }
    pollfd p{timer.fd(), POLLIN, 0};
    while (Clock::now() < wake)
        if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
    Margin().Learn(wake, Clock::now());
    WakeMargin::SpinUntil(deadline);
}

}  // namespace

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
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    if (!QCoreApplication::instance()) {
        SleepUntil(deadline);
        return;
    }
    // Sleep in the event loop until an event comes or the timer turns readable; events are handled
    // as they come. The timer is set again before each pass, since a Delay inside a handler that ran
    // meanwhile has set its own deadline. It is set a margin early and the rest is spun; only a pass
    // that the timer ended teaches the margin (an event's handler may take any time).
    LoopTimer* t = ApplicationLoopTimer();
    const Clock::time_point wake = Margin().WakeAt(deadline, deadline - Clock::now());
    while (Clock::now() < wake) {
        if (!t || !t->timer.Arm(wake)) {
            // Another thread, or no descriptor to spare: the event loop's timer, to the millisecond.
            QEventLoop loop;
            QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()),
                               Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::AllEvents);
            continue;
        }
        t->fired = false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (t->fired) Margin().Learn(wake, Clock::now());
    }
    WakeMargin::SpinUntil(deadline);
}

void Sleep(uint32_t ms) { QThread::msleep(ms); }

}  // namespace ui
