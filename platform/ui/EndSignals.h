#pragma once
// SIGTERM, SIGHUP and SIGINT (logout, shutdown, a terminal's Ctrl+C) as a quit asked on the
// user-interface thread, so that a running road goes on to its end as it does after the close
// control. The handler only writes the signal's number to a pipe; the event loop reads it.
#include <functional>
#include <memory>

class QSocketNotifier;

namespace ui {

class EndSignals {
public:
    // asked runs on the user-interface thread, from the event loop, for the first of these signals
    // with its name ("SIGTERM"); it asks the quit. Later signals change nothing. A signal that was
    // ignored when the program started (nohup, a background job's SIGINT) stays ignored.
    explicit EndSignals(std::function<void(const char* signal)> asked);
    // The actions the signals had before.
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Whether one of them has come.
    bool Asked() const { return asked_; }

private:
    void Read();

    std::function<void(const char*)> onAsked_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool asked_ = false;
};

}  // namespace ui
