#pragma once
// Small boards for the link tests: a script of (bytes to read, bytes to answer) steps.
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "sim/harness/PtyBoard.h"
#include "support/Eventually.h"

// The board's thread records what it wrote just after writing it: wait for its records.
using testsupport::Eventually;

using Script = std::vector<std::pair<size_t, sim::Bytes>>;

// Runs the script once, then reads and ignores whatever else comes. A step whose bytes do not all
// arrive ends the script.
inline std::function<void(sim::BoardLink&)> ScriptedBoard(Script script, uint32_t onlyAtBaud = 0) {
    return [script = std::move(script), onlyAtBaud](sim::BoardLink& link) {
        using namespace std::chrono_literals;
        size_t step = 0;
        while (!link.Stopping()) {
            if (step >= script.size()) {
                link.Read(64, 50ms);
                continue;
            }
            const auto& [count, reply] = script[step];
            sim::Bytes got = link.Read(count, 3000ms);
            if (got.size() < count) continue;  // waits again for the whole step
            // A board that listens at one rate only hears nothing at another.
            if (onlyAtBaud && link.HostBaudRate() != onlyAtBaud) continue;
            if (!reply.empty()) link.Write(reply);
            ++step;
        }
    };
}
