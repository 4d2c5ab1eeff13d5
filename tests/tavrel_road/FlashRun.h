#pragma once
// A flashing run against a simulated cabinet on a pseudo-terminal, as fast as the line goes.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "harness/PtyBoard.h"
#include "tavrel/D2XXUnit.h"
#include "tavrel/Flashing.h"
#include "tavrel/UpdateLog.h"
#include "ui/Dialogs.h"
#include "xelb24/Xelb24Board.h"

// Shows nothing and does not pause: the run goes as fast as the line.
struct QuickView : tavrel::ProgressView {
    void SetInfoText(const std::string&) override {}
    void SetGaugeMax(int) override {}
    void SetGaugeProgress(int) override {}
    void RepaintInfo() override {}
    void Pause(uint32_t) override {}
};

// Lines of a log without their stamps.
inline std::vector<std::string> LogTexts(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto end = line.find("] ");
        lines.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return lines;
}

// The board, its line and the program's side of one run; the board is in its boot loader once
// EnterBootLoader has returned true.
struct FlashRun {
    TestFolder dir;
    xelb24::Xelb24Board board;
    sim::PtyBoard line;
    sim::ScopedDeviceList devices;
    tavrel::UpdateLog log;
    tavrel::D2XXUnit usb;
    QuickView view;
    std::unique_ptr<tavrel::FlashUnit> flash;
    ui::ScopedResponder responder;

    explicit FlashRun(sim::Faults lineFaults = {})
        : line([this](sim::BoardLink& l) { board.Serve(l); }, lineFaults),
          devices({line.SlavePath()}),
          log(dir.path) {
        ftd2xx::ForgetSettings();
        usb.UsbBaudRate = xelb24::CabinetBaudRate;
        flash = std::make_unique<tavrel::FlashUnit>(usb, log, view);
    }
    // The update's way in: connect, then ask for the boot loader (the device stays open).
    bool EnterBootLoader() { return !usb.CabinetConnect(0) && !usb.EnterBootLoader(0); }
    std::vector<std::string> Log() const { return LogTexts(log.Path()); }
};
