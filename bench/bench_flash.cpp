// Full firmware rewrite against the simulated Xelb-24 cabinet on a pseudo-terminal: wall time as a
// ratio to the mandated pauses (13646 packets x 3 ms + the greeting's 100 ms), and the CPU time used.
#include <time.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "harness/PtyBoard.h"
#include "tavrel/D2XXUnit.h"
#include "tavrel/Flashing.h"
#include "tavrel/UpdateLog.h"
#include "ui/Dialogs.h"
#include "xelb24/Xelb24Board.h"

namespace {

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string firmware = argc > 1 ? argv[1] : std::string(SAMPLE_FOLDER) + "soxelb24.fw";

    ui::ScopedResponder responder;
    xelb24::Xelb24Board board;
    sim::PtyBoard pty([&](sim::BoardLink& l) { board.Serve(l); });
    sim::ScopedDeviceList devices({pty.SlavePath()});
    // The flash's log lines go to a folder of the run's own, never to a technician's update log.
    QTemporaryDir logFolder;
    if (!logFolder.isValid()) {
        std::fprintf(stderr, "bench_flash: no temp folder\n");
        return 1;
    }
    tavrel::UpdateLog log(logFolder.path().toStdString() + "/");
    tavrel::D2XXUnit usb;
    usb.UsbBaudRate = 115200;
    tavrel::NullProgressView view;
    auto flash = std::make_unique<tavrel::FlashUnit>(usb, log, view);
    if (usb.CabinetConnect(0) || usb.EnterBootLoader(0)) {
        std::fprintf(stderr, "bench_flash: the simulated board did not answer\n");
        return 1;
    }

    const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double proc0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto t0 = std::chrono::steady_clock::now();
    const bool failed = flash->FlashFirmware(firmware);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    const double proc = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - proc0;
    if (failed) {
        logFolder.setAutoRemove(false);  // for the reader of the message
        std::fprintf(stderr, "bench_flash: the rewrite failed (see %s)\n", log.Path().c_str());
        return 1;
    }
    const auto c = board.Count();
    const double floor = (13646 * 3 + 100) / 1000.0;
    std::printf("packets: %d erases + %d writes, resends %d\n", c.erases, c.writes, flash->BootRetries);
    std::printf("cpu (program thread): %.3f s = %.1f%% of one core\n", cpu, 100.0 * cpu / wall);
    std::printf("cpu (with the simulated board): %.3f s = %.1f%% of one core\n", proc, 100.0 * proc / wall);
    std::printf("wall: %.3f s, floor %.3f s, ratio %.4f\n", wall, floor, wall / floor);
    return 0;
}
