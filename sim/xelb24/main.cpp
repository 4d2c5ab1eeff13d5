// A simulated board on a pseudo-terminal for the demo: prints the terminal's path on the first line
// and serves until it is killed.
//   xelb24-sim [--fw MAJOR.MINOR] [--model ID] [--boot-loader] [--older]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "xelb24/Xelb24Board.h"

int main(int argc, char** argv) {
    int major = 5, minor = 2, model = 20003;
    bool bootLoader = false, older = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fw" && i + 1 < argc && std::sscanf(argv[i + 1], "%d.%d", &major, &minor) == 2) {
            ++i;
        } else if (a == "--model" && i + 1 < argc) {
            model = std::atoi(argv[++i]);
        } else if (a == "--boot-loader") {
            bootLoader = true;
        } else if (a == "--older") {
            older = true;
        } else {
            std::fprintf(stderr, "usage: %s [--fw MAJOR.MINOR] [--model ID] [--boot-loader] [--older]\n", argv[0]);
            return 2;
        }
    }

    // Block the stop signals before the board's thread starts, then wait for one here.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    xelb24::Xelb24Board cabinet;
    xelb24::Xelb22ProbeBoard olderBoard;
    std::unique_ptr<sim::PtyBoard> pty;
    if (older) {
        pty = std::make_unique<sim::PtyBoard>([&](sim::BoardLink& l) { olderBoard.Serve(l); });
    } else {
        cabinet.LoadProgram(xelb24::OldFirmware(uint8_t(major), uint8_t(minor)));
        cabinet.SetModelId(uint16_t(model));
        if (bootLoader) {
            // As a board interrupted in the middle of a rewrite: block 0 jumps into the boot loader.
            auto words = xelb24::OldFirmware(uint8_t(major), uint8_t(minor));
            words[0] = xelb24::GotoWord0(xelb24::BootLoaderStartPc);
            words[1] = xelb24::GotoWord1(xelb24::BootLoaderStartPc);
            cabinet.LoadProgram(words);
        }
        pty = std::make_unique<sim::PtyBoard>([&](sim::BoardLink& l) { cabinet.Serve(l); });
    }
    std::printf("%s\n", pty->SlavePath().c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stop, &sig);
    return 0;
}
