// xelb22-sim: a simulated Xelb 22 board on a pseudo-terminal. Prints the terminal's path, then serves
// until killed; on SIGINT or SIGTERM it prints what it was sent ("command C memory M length L" per
// completed transaction, then "resets N"), the pace it kept ("line B baud", or "line unpaced"), a
// line "gate ran out at memory M" for each transfer whose gate stayed closed, and ends.
//   --model CODE      memory 1 holds an image naming model code CODE (default 5)
//   --blank           memory 1 is blank
//   --protect N       memory N is protected
//   --silent-at N     a write to memory N goes silent in the middle of a block
//   --pace BAUD       every byte, either way, takes its time on a line at BAUD (10 bits a byte), as
//                     on the cable; without it the board answers as fast as the terminal carries
//   --gate FILE       a write to memory M (or the DSP program's upload, M = 15) creeps until FILE
//                     holds the line "memory M" (written by whoever watches the host): each block's
//                     answer waits for it, 10 ms at the first block and 10 ms more at each next one
//                     up to 300 ms, 60 s at most over the transfer, so that a watcher that never
//                     writes costs time, not the run
//   --surplus N       a memory read sends N bytes (0xC3) more than its length, right after the
//                     length, or after block K with --surplus-block K (0 is the first)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "xelb22/Xelb22Board.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

sim::Bytes ImageNaming(int model) {
    sim::Bytes img(3570, 0);
    img[0] = 0x0D;
    img[1] = 0xF0;
    img[2] = 0x71;
    img[4] = uint8_t(model);
    for (int i = 5; i <= 11; ++i) img[size_t(i)] = 1;
    const char* name = "Factory preset";
    for (size_t i = 0; i < 40; ++i) img[12 + i] = i < std::strlen(name) ? uint8_t(name[i]) : ' ';
    for (size_t i = 3360; i <= 3568; ++i) img[i] = 0x0D;
    return img;
}

// Opens memory M once the file holds the line "memory M"; the file is read again while it does not.
std::function<bool(int)> GateFile(const std::string& path) {
    auto open = std::make_shared<std::set<int>>();
    return [path, open](int mem) {
        if (open->count(mem)) return true;
        std::ifstream f(path);
        for (std::string line; std::getline(f, line);)
            if (line.rfind("memory ", 0) == 0) open->insert(std::atoi(line.c_str() + 7));
        return open->count(mem) > 0;
    };
}
}  // namespace

int main(int argc, char** argv) {
    sim::Xelb22Board board;
    int model = 5, pace = 0, surplus = 0, surplusBlock = -1;
    bool blank = false;
    sim::Xelb22Faults faults;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> int { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (a == "--model") model = next();
        else if (a == "--blank") blank = true;
        else if (a == "--protect") board.SetProtected(next(), true);
        else if (a == "--silent-at") faults.silentAtMemory = next();
        else if (a == "--gate" && i + 1 < argc) board.SetGate(GateFile(argv[++i]));
        else if (a == "--pace" && (pace = next()) > 0) board.lineBaud = uint32_t(pace);
        else if (a == "--surplus" && (surplus = next()) > 0) faults.surplus.assign(size_t(surplus), 0xC3);
        else if (a == "--surplus-block" && (surplusBlock = next()) >= 0) {
        } else {
            std::fprintf(stderr, "usage: xelb22-sim [--model CODE] [--blank] [--protect N] [--silent-at N] "
                                 "[--pace BAUD] [--gate FILE] [--surplus N [--surplus-block K]]\n");
            return 2;
        }
    }
    if (!faults.surplus.empty()) {
        faults.surplusAtBlock = surplusBlock;
        faults.surplusAfterLength = surplusBlock < 0;
    }
    if (!blank) board.SetMemory(1, ImageNaming(model));
    board.SetFaults(faults);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    sim::PtyBoard pty(board.Logic());
    std::printf("%s\n", pty.SlavePath().c_str());
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& c : board.Commands()) std::printf("command %d memory %d length %d\n", c.cmd, c.mem, c.length);
    std::printf("resets %d\n", board.ResetCount());
    for (int mem : board.GateRanOut()) std::printf("gate ran out at memory %d\n", mem);
    if (board.lineBaud) std::printf("line %u baud\n", unsigned(board.lineBaud));
    else std::printf("line unpaced\n");
    return 0;
}
