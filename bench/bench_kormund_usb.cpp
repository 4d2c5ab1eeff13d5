// A 13-memory library write plus the DSP program upload and reset against the simulated board on a
// pseudo-terminal, through the library window's send routine; the board spends each byte's time of a
// 57600-baud line. Then the same exchange by a bare client over a fresh board of its own: the FTDI
// calls alone, the same bytes written and the same answers read, with no window, no view and no
// pumping. Prints each one's wall time against the floor (every byte of both directions at 57600
// baud, 10 bits a byte, plus the 20 pauses of 1 ms) and the program's time against the bare
// client's: what the harness and the kernel cost is in both, what the program adds is their gap.
// The CPU times are the whole process's, the simulated board's thread included.
//   bench_kormund_usb [ROUNDS]   rounds of program then bare client (default 1)
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "ftd2xx/ftd2xx.h"
#include "harness/PtyBoard.h"
#include "kormund/Program.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"
#include "xelb22/Xelb22Board.h"

using namespace kormund;

namespace {

constexpr int Memories = 13;
constexpr uint32_t Baud = 57600;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Five bytes a line of the DSP program, as the listing and as the bytes it stands for.
uint8_t DspByte(int line, int k) {
    const unsigned v = unsigned(line * 2654435761u);
    return uint8_t(k < 4 ? (v >> (8 * k)) & 0xFF : unsigned(line) & 0xFF);
}

std::vector<std::string> Listing() {
    std::vector<std::string> lines;
    char buf[40];
    for (int i = 0; i < DspProgramLines; ++i) {
        std::snprintf(buf, sizeof buf, "0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, ", DspByte(i, 0), DspByte(i, 1),
                      DspByte(i, 2), DspByte(i, 3), DspByte(i, 4));
        lines.emplace_back(buf);
    }
    return lines;
}

std::vector<uint8_t> DspImage() {
    std::vector<uint8_t> img;
    for (int i = 0; i < DspProgramLines; ++i)
        for (int k = 0; k < 5; ++k) img.push_back(DspByte(i, k));
    return img;
}

using Library = std::array<uint8_t, LibraryFileSize>;

Library MakeLibrary() {
    Library lib{};
    lib[0] = Memories;
    for (int i = 0; i < Memories; ++i) {
        std::span<uint8_t> img(lib.data() + 1 + size_t(i) * MemoryImageSize, MemoryImageSize);
        WriteImageHeader(img, "Bench " + std::to_string(i + 1));
        img[ModelCodeOffset] = 5;
        for (size_t k = CoefficientAreaOffset; k < FillOffset; ++k) img[k] = uint8_t(k * 13 + size_t(i));
        WriteImageFill(img);
    }
    return lib;
}

// One run's figures and the bytes that crossed the line.
struct Run {
    double wall = 0, cpu = 0;
    sim::Bytes host, board;
    bool ok = false;
    std::vector<std::string> messages;
    double Floor() const { return double(host.size() + board.size()) * 10.0 / Baud + 0.020; }
};

bool BoardHolds(const sim::Xelb22Board& board, const Library& lib) {
    bool ok = board.ResetCount() == 1;
    for (int i = 0; i < Memories; ++i) {
        const auto m = board.Memory(i + 1);
        ok = ok && m.size() == MemoryImageSize &&
             std::equal(m.begin(), m.end(), lib.begin() + 1 + long(i) * long(MemoryImageSize));
    }
    return ok;
}

Run ProgramRun(const Library& lib, const std::string& folder) {
    sim::Xelb22Board board;
    board.lineBaud = Baud;
    sim::PtyBoard pty(board.Logic());
    sim::ScopedDeviceList devices({pty.SlavePath()});
    Program p;
    p.Library.LibraryFolder = folder;
    MainMenuFormCreate(p);
    LoadAllMemFormCreate(p);
    p.Serial.DspProgramListing = Listing();
    ui::ScopedResponder answers;
    UsbConnect(p);
    p.Library.ComboBox1ItemIndex = 3;
    ComboBox1Change(p);

    const size_t hostBefore = pty.Received().size(), boardBefore = pty.Sent().size();
    Run r;
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    Send1Click(p);
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = CpuSeconds() - cpu0;
    const auto host = pty.Received(), sent = pty.Sent();
    r.host.assign(host.begin() + long(hostBefore), host.end());
    r.board.assign(sent.begin() + long(boardBefore), sent.end());
    r.ok = BoardHolds(board, lib);
    r.messages = answers.MessageTexts();
    return r;
}

// The bare client: the device's settings as the program makes them, then each transaction on a
// device opened for it, byte for byte as the handshake writes it, each answer read with the same
// one-second time-out.
class BareClient {
public:
    void Configure() {
        const D2XXUnit defaults;
        if (!Open()) return;
        FT_SetBaudRate(h_, defaults.UsbBaudRate);
        FT_SetRts(h_);
        FT_SetDtr(h_);
        FT_SetDataCharacteristics(h_, defaults.UsbDataBits, defaults.UsbStopBits, defaults.UsbParity);
        FT_SetFlowControl(h_, defaults.UsbFlowControl, defaults.UsbXonChar, defaults.UsbXoffChar);
        FT_SetChars(h_, defaults.UsbEventChar, defaults.UsbEventCharEnabled, defaults.UsbErrorChar,
                    defaults.UsbErrorCharEnabled);
        FT_SetTimeouts(h_, 1000, 1000);
        FT_Close(h_);
    }

    bool Transaction(uint8_t cmd, uint8_t mem, const uint8_t* data, uint16_t length) {
        if (!Open()) return false;
        const uint8_t lengthHi = uint8_t(length >> 8), lengthLo = uint8_t(length & 0xFF);
        bool ok = Ask(StartByte) == StartByte;
        ok = ok && Ask(cmd) >= 0 && Ask(mem) == mem;
        if (ok) {
            Send(&mem, 1);
            Send(&lengthHi, 1);
            ok = Ask(lengthLo) == lengthLo;
        }
        for (size_t at = 0; ok && at < length; at += BlockSize) {
            Send(data + at, std::min<size_t>(BlockSize, length - at));
            ok = Answer() >= 0;
        }
        ok = ok && Ask(EndByte) == EndByte;
        FT_Close(h_);
        return ok;
    }

private:
    bool Open() { return FT_Open(0, &h_) == FT_OK; }
    void Send(const uint8_t* p, size_t n) {
        DWORD written = 0;
        FT_Write(h_, p, DWORD(n), &written);
    }
    int Answer() {
        uint8_t b = 0;
        DWORD got = 0;
        return FT_Read(h_, &b, 1, &got) == FT_OK && got == 1 ? b : -1;
    }
    int Ask(uint8_t b) {
        Send(&b, 1);
        return Answer();
    }
    FT_HANDLE h_ = nullptr;
};

Run BareRun(const Library& lib) {
    sim::Xelb22Board board;
    board.lineBaud = Baud;
    sim::PtyBoard pty(board.Logic());
    sim::ScopedDeviceList devices({pty.SlavePath()});
    const auto dsp = DspImage();
    BareClient client;
    Run r;
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    client.Configure();
    size_t pos = 1;
    for (int i = 1; ok && i <= Memories; ++i) {
        const uint16_t length = uint16_t(RecordImageLength(lib, pos) + 2);
        ok = client.Transaction(CmdWriteMemory, uint8_t(i), lib.data() + pos, length);
        pos += length;
    }
    for (int k = 0; k < 20; ++k) ui::Sleep(1);  // the program's pause before the DSP program
    client.Configure();
    ok = ok && client.Transaction(CmdUploadDspProgram, DspProgramMemory, dsp.data(), uint16_t(dsp.size()));
    ok = ok && client.Transaction(CmdResetDsp, 0, nullptr, 0);
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = CpuSeconds() - cpu0;
    r.host = pty.Received();
    r.board = pty.Sent();
    r.ok = ok && BoardHolds(board, lib);
    return r;
}

void Print(const char* who, const Run& r) {
    std::printf("  %-13s wall %.3f s, ratio %.3f to the floor, cpu %.3f s (%.0f%% of wall)%s\n", who, r.wall,
                r.wall / r.Floor(), r.cpu, 100.0 * r.cpu / r.wall, r.ok ? "" : ", BOARD DOES NOT MATCH");
    for (const auto& t : r.messages) std::printf("    message: %s\n", t.c_str());
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const Library lib = MakeLibrary();
    std::ofstream(ModelLibraryFileName(3), std::ios::binary).write(reinterpret_cast<const char*>(lib.data()), lib.size());

    std::vector<double> program, bare, shares;
    double floor = 0;
    bool ok = true;
    for (int round = 1; round <= rounds; ++round) {
        const Run p = ProgramRun(lib, dir.path().toStdString() + "/");
        const Run b = BareRun(lib);
        const bool same = p.host == b.host && p.board == b.board;
        ok = ok && p.ok && b.ok && same;
        floor = p.Floor();
        program.push_back(p.wall);
        bare.push_back(b.wall);
        shares.push_back(p.wall / b.wall);
        std::printf("round %d: %d memories + DSP program, %zu bytes on the line, floor at %u baud %.3f s%s\n", round,
                    Memories, p.host.size() + p.board.size(), Baud, floor,
                    same ? "" : ", THE BARE CLIENT'S BYTES DIFFER");
        Print("program", p);
        Print("bare client", b);
        std::printf("  program / bare client %.3f, program - bare client %+.0f ms\n", p.wall / b.wall,
                    1000 * (p.wall - b.wall));
    }
    const double mp = Median(program), mb = Median(bare);
    std::printf("median of %d: program %.3f s (%.3f), bare client %.3f s (%.3f), floor %.3f s, program / bare %.3f\n",
                rounds, mp, mp / floor, mb, mb / floor, floor, Median(shares));
    return ok ? 0 : 1;
}
