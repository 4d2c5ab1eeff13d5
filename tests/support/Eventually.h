#pragma once
// Waits for what another thread or process does (a board's thread, a helper program, the window
// manager), bounded by the clock, not by a count of looks: a loaded machine may take its time
// without changing a verdict, and only something that never happens reaches the bound.
#include <chrono>
#include <functional>
#include <thread>

#include "ui/Wait.h"

namespace testsupport {

// Long enough that only a fault reaches it, short enough that a fault still ends its test.
inline constexpr std::chrono::milliseconds GenerousBound{60000};
// The same for the calls that take milliseconds as a number (QTest's window waits, the pumps).
inline constexpr int GenerousBoundMs = int(GenerousBound.count());

// Looks every 10 ms, the windows kept alive meanwhile (ui::Delay: events are handled as they come).
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = GenerousBound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        ui::Delay(10);
    }
    return true;
}

// The same without handling events: for a check that must not let the program's timers run.
inline bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = GenerousBound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testsupport
