// Prints how Delay(3) keeps time and what it costs, how soon an event posted from another thread
// is handled while the user-interface thread waits in Delay, and the one-byte echo round trip over
// a pseudo-terminal through FT_Write/FT_Read. The last line is Delay(3)'s wall time over 3 ms.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "ftd2xx/ftd2xx.h"
#include "harness/PtyBoard.h"
#include "ui/Wait.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Sums user and system time of the whole process, so it also counts the poster thread and the
// simulated board's thread; seconds and microseconds are added apart before scaling.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Stats {
    double mean, median, min, max;
};

// Sorts its own copy and takes the upper middle element as the median (300 values give index 150);
// it needs at least one value.
Stats Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    return {sum / double(v.size()), v[v.size() / 2], v.front(), v.back()};
}

// Returns the mean wall time of Delay(3) over 3 ms.
double BenchDelay(int calls) {
    std::vector<double> overshootUs;
    double cpu0 = CpuSeconds();
    for (int i = 0; i < calls; ++i) {
        auto t0 = Clock::now();
        ui::Delay(3);
        // Each sample is the overshoot in microseconds: a call that took 3.2 ms records 200.
        overshootUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() - 3000.0);
    }
    // CPU microseconds per call: 0.03 s over 300 calls gives 100 us, shown as 3.3% of the 3 ms.
    double cpuPerCall = (CpuSeconds() - cpu0) / calls * 1e6;
    Stats s = Summarise(overshootUs);
    std::printf("Delay(3), %d calls: overshoot mean %.0f us, median %.0f us, min %.0f us, max %.0f us\n", calls,
                s.mean, s.median, s.min, s.max);
    std::printf("Delay(3) CPU time per call: %.1f us (%.1f%% of the 3 ms waited)\n", cpuPerCall,
                cpuPerCall / 3000.0 * 100.0);
    // Turns the mean overshoot back into a ratio to 3 ms: a mean of 150 us gives 3150 / 3000 =
    // 1.05.
    return (3000.0 + s.mean) / 3000.0;
}

// Another thread posts an event every few milliseconds while this one waits in Delay(1000).
void BenchEventsDuringDelay(QCoreApplication& app, int events) {
    std::vector<double> latencyUs;
    latencyUs.reserve(size_t(events));
    std::thread poster([&] {
        for (int i = 0; i < events; ++i) {
            // Spacing cycles through 2000 to 3370 us in 11 steps of 137 us, so posts do not line
            // up with Delay's own timing.
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + 137 * (i % 11)));
            const auto posted = Clock::now();
            // The queued call runs on the thread of app, here the one waiting in Delay, so
            // latencyUs is only touched there; the time counts from posting to handling.
            QMetaObject::invokeMethod(&app, [&latencyUs, posted] {
                latencyUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - posted).count());
            }, Qt::QueuedConnection);
        }
    });
    while (latencyUs.size() < size_t(events)) ui::Delay(1000);
    // Joined only after every event has been handled, since the loop above waits for the last
    // push.
    poster.join();
    Stats s = Summarise(latencyUs);
    std::printf("event posted during Delay, %d events: handled after median %.0f us, mean %.0f us, max %.0f us\n",
                events, s.median, s.mean, s.max);
}

int BenchEcho(int rounds) {
    sim::PtyBoard board([](sim::BoardLink& link) {
        // The 20 ms read time-out lets the board thread see Stopping between bytes.
        while (!link.Stopping())
            if (auto b = link.ReadByte(20ms)) link.Write(*b);
    });
    sim::ScopedDeviceList list({board.SlavePath()});
    FT_HANDLE h = nullptr;
    if (FT_Open(0, &h) != FT_OK) {
        std::printf("echo: cannot open %s\n", board.SlavePath().c_str());
        return 1;
    }
    FT_SetBaudRate(h, 115200);
    FT_SetTimeouts(h, 1000, 1000);
    std::vector<double> us;
    int lost = 0;
    for (int i = 0; i < rounds; ++i) {
        // The byte sent wraps every 256 rounds; an answer that differs counts as lost.
        uint8_t out = uint8_t(i), in = 0;
        DWORD n = 0;
        auto t0 = Clock::now();
        FT_Write(h, &out, 1, &n);
        FT_STATUS st = FT_Read(h, &in, 1, &n);
        auto t1 = Clock::now();
        // Failed rounds are counted but left out of the times.
        if (st != FT_OK || n != 1 || in != out) {
            ++lost;
            continue;
        }
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    FT_Close(h);
    if (us.empty()) {
        std::printf("echo: no round trip completed\n");
        return 1;
    }
    Stats s = Summarise(us);
    std::printf("one-byte echo over a pseudo-terminal, %d rounds: median %.0f us, min %.0f us, max %.0f us", rounds,
                s.median, s.min, s.max);
    std::printf(" (max/median %.1f), lost %d\n", s.max / s.median, lost);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double ratio = BenchDelay(300);
    BenchEventsDuringDelay(app, 300);
    // The exit code comes from the echo alone; the Delay ratio is printed last so it is the final
    // line.
    const int rc = BenchEcho(2000);
    std::printf("Delay(3) wall / 3 ms: ratio %.3f\n", ratio);
    return rc;
}
