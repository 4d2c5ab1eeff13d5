/*
 * Turns SIGTERM, SIGHUP and SIGINT into one call on the event loop's thread. The handler writes
 * the signal's number as a single byte into a non-blocking pipe. A QSocketNotifier on the read end
 * calls Read, which passes the first signal's name to the callback. The pipe and each signal's
 * previous action live in file-scope state, so only one instance can arm them at a time. The
 * destructor puts the previous actions back before it closes the pipe.
 */
#include "ui/EndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>

namespace ui {
namespace {

struct Watched {
    int number;
    const char* name;
    struct sigaction previous;
    bool installed;
};
Watched watched[] = {{SIGTERM, "SIGTERM", {}, false}, {SIGHUP, "SIGHUP", {}, false}, {SIGINT, "SIGINT", {}, false}};

int pipeFds[2] = {-1, -1};

// Async-signal-safe: one write to a non-blocking pipe; a full pipe already holds a signal.
void OnSignal(int number) {
    // write may change errno, and the code the signal interrupted could be about to read it.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(number);
    (void)!write(pipeFds[1], &b, 1);
    errno = saved;
}

const char* NameOf(int number) {
    for (const Watched& w : watched)
        if (w.number == number) return w.name;
    // Fallback for a number that is not in the table.
    return "signal";
}

}  // namespace

EndSignals::EndSignals(std::function<void(const char*)> asked) : onAsked_(std::move(asked)) {
    // When the pipe is already open or pipe2 fails, notifier_ stays null. No handler is installed,
    // and the destructor then does nothing.
    if (pipeFds[0] >= 0 || pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) return;  // one at a time
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Read(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The handler runs with all three signals blocked, so one signal's write is not interrupted by
    // another's.
    for (const Watched& w : watched) sigaddset(&action.sa_mask, w.number);
    action.sa_flags = SA_RESTART;  // the threads' blocking calls go on
    for (Watched& w : watched) {
        w.installed = false;
        // A signal that was already ignored keeps SIG_IGN. Its installed flag stays false, so the
        // destructor leaves it alone.
        if (sigaction(w.number, nullptr, &w.previous) != 0 || w.previous.sa_handler == SIG_IGN) continue;
        w.installed = sigaction(w.number, &action, nullptr) == 0;
    }
}

EndSignals::~EndSignals() {
    if (!notifier_) return;
    for (Watched& w : watched)
        if (w.installed) sigaction(w.number, &w.previous, nullptr);
    notifier_.reset();
    for (int& fd : pipeFds) {
        close(fd);
        fd = -1;
    }
}

void EndSignals::Read() {
    unsigned char numbers[16];
    ssize_t n;
    // Reads until the non-blocking pipe is empty (EAGAIN ends the loop), so one activation takes
    // every queued byte.
    while ((n = read(pipeFds[0], numbers, sizeof numbers)) > 0 || (n < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < n; ++i) {
            if (asked_) continue;  // the quit is already asked; it waits for the road as it was
            asked_ = true;
            if (onAsked_) onAsked_(NameOf(numbers[i]));
        }
    }
}

}  // namespace ui
