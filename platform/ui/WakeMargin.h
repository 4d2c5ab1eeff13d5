#pragma once
// Waking on time on a machine whose wake-ups come late: a sleeper asks to be woken a margin before
// its deadline and spins for the rest. The margin follows the lateness of the wake-ups seen, toward
// a chosen fraction of them that come within it; the others overshoot by what they exceed it.
// Header-only, so the simulators pace with it too.
#include <algorithm>
#include <chrono>

namespace ui {

class WakeMargin {
public:
    using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
    using Duration = std::chrono::nanoseconds;

    // `withinShare` of the wake-ups (0..1) should come within the margin, which stays below `most`.
    WakeMargin(double withinShare, Duration most) : share_(withinShare), most_(most) {}

    // When to be woken for a deadline `wait` away: at most half the wait early.
    Clock::time_point WakeAt(Clock::time_point deadline, Duration wait) const {
        return deadline - std::min(margin_, wait / 2);
    }

    // A wake-up asked for `asked` came at `woke`. Moves the margin one step toward the lateness's
    // chosen share; a single outlier moves it no more than any other wake-up does.
    void Learn(Clock::time_point asked, Clock::time_point woke) {
        const Duration late = std::chrono::duration_cast<Duration>(woke - asked);
        if (late > margin_)
            margin_ += Duration(int64_t(double(Step.count()) * share_));
        else
            margin_ -= Duration(int64_t(double(Step.count()) * (1.0 - share_)));
        margin_ = std::clamp(margin_, Duration(0), most_);
    }

    Duration Margin() const { return margin_; }

    // The rest of the wait, on the processor: a yield would hand it to any other runnable thread
    // for its whole time slice, much longer than the margin.
    static void SpinUntil(Clock::time_point deadline) {
        while (Clock::now() < deadline) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }

private:
    static constexpr Duration Step = std::chrono::microseconds(10);
    double share_;
    Duration most_;
    Duration margin_{std::chrono::microseconds(50)};
};

}  // namespace ui
