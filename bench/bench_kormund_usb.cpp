// A 13-memory library write plus the DSP program upload and reset against the simulated board on a
// pseudo-terminal, through the library window's send routine; the board spends each byte's time of a
// 57600-baud line. Prints the wall time against its floor (every byte of both directions at 57600
// baud, 10 bits a byte, plus the 20 pauses of 1 ms) and the CPU time used.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "harness/PtyBoard.h"
#include "kormund/Program.h"
#include "ui/Dialogs.h"
#include "xelb22/Xelb22Board.h"

using namespace kormund;

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::vector<std::string> Listing() {
    std::vector<std::string> lines;
    char buf[40];
    for (int i = 0; i < DspProgramLines; ++i) {
        const unsigned v = unsigned(i * 2654435761u);
        std::snprintf(buf, sizeof buf, "0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, ", v & 0xFF, (v >> 8) & 0xFF,
                      (v >> 16) & 0xFF, (v >> 24) & 0xFF, i & 0xFF);
        lines.emplace_back(buf);
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());

    std::array<uint8_t, LibraryFileSize> lib{};
    lib[0] = 13;
    for (int i = 0; i < 13; ++i) {
        std::span<uint8_t> img(lib.data() + 1 + size_t(i) * MemoryImageSize, MemoryImageSize);
        WriteImageHeader(img, "Bench " + std::to_string(i + 1));
        img[ModelCodeOffset] = 5;
        for (size_t k = CoefficientAreaOffset; k < FillOffset; ++k) img[k] = uint8_t(k * 13 + size_t(i));
        WriteImageFill(img);
    }
    std::ofstream(ModelLibraryFileName(3), std::ios::binary).write(reinterpret_cast<char*>(lib.data()), lib.size());

    sim::Xelb22Board board;
    board.lineBaud = 57600;
    sim::PtyBoard pty(board.Logic());
    sim::ScopedDeviceList devices({pty.SlavePath()});
    Program p;
    p.Library.LibraryFolder = dir.path().toStdString() + "/";
    MainMenuFormCreate(p);
    LoadAllMemFormCreate(p);
    p.Serial.DspProgramListing = Listing();
    ui::ScopedResponder answers;
    UsbConnect(p);
    p.Library.ComboBox1ItemIndex = 3;
    ComboBox1Change(p);

    const size_t hostBefore = pty.Received().size(), boardBefore = pty.Sent().size();
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    Send1Click(p);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;

    const size_t bytes = (pty.Received().size() - hostBefore) + (pty.Sent().size() - boardBefore);
    const double floor = double(bytes) * 10.0 / 57600.0 + 0.020;
    bool ok = board.ResetCount() == 1;
    for (int i = 0; i < 13; ++i) {
        const auto m = board.Memory(i + 1);
        ok = ok && std::equal(m.begin(), m.end(), lib.begin() + 1 + long(i) * long(MemoryImageSize)) &&
             m.size() == MemoryImageSize;
    }
    std::printf("kormund usb: 13 memories + DSP program, %zu bytes on the line, %s\n", bytes,
                ok ? "board matches the library" : "BOARD DOES NOT MATCH");
    std::printf("  cpu %.3f s (%.0f%% of wall)\n", cpu, 100.0 * cpu / wall);
    for (const auto& t : answers.MessageTexts()) std::printf("  message: %s\n", t.c_str());
    std::printf("  wall %.3f s, floor at 57600 baud %.3f s, ratio %.3f\n", wall, floor, wall / floor);
    return ok ? 0 : 1;
}
