/*
 * Tests an FT_ API over serial devices against pseudo-terminal boards from sim::PtyBoard, where
 * each board's far end is a function that loops until the board stops. The devices come from the
 * colon-separated FTD2XX_DEVICES variable, or from a sysfs tree under the root given to
 * SetSysfsRoot when the variable is unset. Settings such as rate, framing, flow control, time-outs
 * and latency are remembered across close and reopen. For that reason the fixture calls
 * ForgetSettings before and after each test. The tests cover replies that arrive in pieces,
 * time-outs, exclusive opens, hang-ups, bad handles, refused parameters and writes that stall.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ftd2xx/ftd2xx.h"
#include "harness/PtyBoard.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Unsets FTD2XX_DEVICES for the test's lifetime so the sysfs tree is searched.
struct ScopedNoDeviceList {
    // Holds the old value only if one was set, so a variable that was unset before stays unset
    // afterwards.
    std::optional<std::string> previous;
    ScopedNoDeviceList() {
        if (const char* v = std::getenv("FTD2XX_DEVICES")) previous = v;
        unsetenv("FTD2XX_DEVICES");
    }
    ~ScopedNoDeviceList() {
        // The 1 lets the old value overwrite whatever a test left there.
        if (previous) setenv("FTD2XX_DEVICES", previous->c_str(), 1);
    }
};

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "ftd2xx_test_XXXXXX").string();
        // mkdtemp fills the XXXXXX in t's own buffer with a unique name and creates that folder.
        path = mkdtemp(t.data());
    }
    // Deletes the whole fake sysfs tree the test built inside the folder.
    ~TempDir() { fs::remove_all(path); }
};

struct ScopedSysfsRoot {
    explicit ScopedSysfsRoot(const std::string& root) { ftd2xx::SetSysfsRoot(root); }
    // Puts the root back to "/", so later tests look under the filesystem root again.
    ~ScopedSysfsRoot() { ftd2xx::SetSysfsRoot("/"); }
};

// Answers each byte it reads with the byte and its complement, each in a piece of its own.
void SplitEchoBoard(sim::BoardLink& link) {
    while (!link.Stopping()) {
        // The 20 ms limit on each wait lets the loop recheck Stopping often, so the board can end
        // promptly.
        auto b = link.ReadByte(20ms);
        if (!b) continue;
        link.Write(*b);
        // The 30 ms gap makes the reply arrive as two pieces: 0x5A is answered first with 0x5A and
        // then with 0xA5.
        std::this_thread::sleep_for(30ms);
        link.Write(uint8_t(~*b));
    }
}

// A pseudo-terminal whose far end nobody reads or answers: replies never come, and a write stalls
// once the terminal's buffer is full.
struct DeafLine {
    // Opens the master side of a new pseudo-terminal; O_NOCTTY keeps it from becoming the
    // controlling terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    DeafLine() {
        // The slave side can be opened only after grantpt and unlockpt succeed; on failure master
        // becomes -1, which the tests check.
        if (master >= 0 && (grantpt(master) != 0 || unlockpt(master) != 0)) Close();
    }
    ~DeafLine() { Close(); }
    // ptsname gives the slave's path, which the tests put in the device list.
    std::string Path() const { return ptsname(master); }
    // The device vanishes for whoever has it open.
    void Close() {
        if (master >= 0) close(master);
        master = -1;
    }
};

// Reads and drops every byte, so the host's writes never back up but no reply ever comes.
void SilentBoard(sim::BoardLink& link) {
    while (!link.Stopping()) link.ReadByte(20ms);
}

class Ftd2xx : public ::testing::Test {
protected:
    void SetUp() override { ftd2xx::ForgetSettings(); }
    void TearDown() override { ftd2xx::ForgetSettings(); }

    // Opens the first device in the list; EXPECT rather than ASSERT lets the test go on with a
    // null handle.
    FT_HANDLE Open() {
        FT_HANDLE h = nullptr;
        EXPECT_EQ(FT_Open(0, &h), FT_OK);
        return h;
    }
};

}  // namespace

TEST_F(Ftd2xx, ReplyInPiecesIsGathered) {
    sim::PtyBoard board([](sim::BoardLink& link) {
        while (!link.Stopping()) {
            // The board waits until a whole two-byte command has arrived before it answers.
            auto cmd = link.Read(2, 20ms);
            if (cmd.size() < 2) continue;
            // Six bytes 15 ms apart take about 90 ms, which is far inside the 5000 ms read
            // time-out set below.
            for (uint8_t b : {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}) {
                link.Write(b);
                std::this_thread::sleep_for(15ms);
            }
        }
    });
    sim::ScopedDeviceList list({board.SlavePath()});
    FT_HANDLE h = Open();
    ASSERT_EQ(FT_SetTimeouts(h, 5000, 1000), FT_OK);
    std::array<uint8_t, 2> cmd{0xA9, 0x00};
    DWORD done = 0;
    ASSERT_EQ(FT_Write(h, cmd.data(), 2, &done), FT_OK);
    EXPECT_EQ(done, 2u);
    std::array<uint8_t, 6> buf{};
    DWORD got = 0;
    // Returns only once all six bytes are gathered, even though they arrive one at a time.
    ASSERT_EQ(FT_Read(h, buf.data(), 6, &got), FT_OK);
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(buf, (std::array<uint8_t, 6>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
    // Received is what the board read, so this shows the command went out whole.
    EXPECT_EQ(board.Received(), (sim::Bytes{0xA9, 0x00}));
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(Ftd2xx, TimeOutReturnsOkWithFewerBytesAndLeavesTheRest) {
    sim::PtyBoard board(SplitEchoBoard);
    sim::ScopedDeviceList list({board.SlavePath()});
    FT_HANDLE h = Open();
    // A one-second read time-out, which outlasts the 30 ms gap between the two pieces of the
    // reply.
    ASSERT_EQ(FT_SetTimeouts(h, 1000, 1000), FT_OK);
    uint8_t b = 0x5A;
    // A null count pointer is accepted.
    ASSERT_EQ(FT_Write(h, &b, 1, nullptr), FT_OK);
    std::array<uint8_t, 8> buf;
    buf.fill(0xEE);
    DWORD got = 99;
    // Eight bytes are asked for and two come; the read ends at the time-out with FT_OK, got = 2,
    // and the other six bytes still 0xEE.
    ASSERT_EQ(FT_Read(h, buf.data(), 8, &got), FT_OK);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(buf, (std::array<uint8_t, 8>{0x5A, 0xA5, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    // Nothing at all: OK, 0 bytes, buffer as it was.
    got = 99;
    // The board answers only once, so this read sees nothing until the time-out.
    ASSERT_EQ(FT_Read(h, buf.data(), 8, &got), FT_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(buf[2], 0xEE);
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(Ftd2xx, SettingsSurviveCloseAndReopen) {
    sim::PtyBoard board(SilentBoard);
    sim::ScopedDeviceList list({board.SlavePath()});
    FT_HANDLE h = Open();
    ASSERT_EQ(FT_SetBaudRate(h, 57600), FT_OK);
    // A pseudo-terminal keeps 8 bits and no parity; stop bits and flow control it keeps.
    ASSERT_EQ(FT_SetDataCharacteristics(h, FT_BITS_7, FT_STOP_BITS_2, FT_PARITY_EVEN), FT_OK);
    ASSERT_EQ(FT_SetFlowControl(h, FT_FLOW_XON_XOFF, 0x11, 0x13), FT_OK);
    ASSERT_EQ(FT_SetTimeouts(h, 100, 100), FT_OK);
    // HostBaudRate reports the speed the board sees on the line.
    EXPECT_EQ(board.HostBaudRate(), 57600u);
    ASSERT_EQ(FT_Close(h), FT_OK);

    // Someone else changes the line in between (this open also shows the exclusive flag was cleared).
    {
        int fd = open(board.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        // Sets 9600 baud, one stop bit, no XON/XOFF and a zero start character, undoing each
        // setting made above.
        cfsetospeed(&t, B9600);
        cfsetispeed(&t, B9600);
        t.c_cflag &= ~CSTOPB;
        t.c_iflag &= ~(IXON | IXOFF);
        t.c_cc[VSTART] = 0;
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        close(fd);
    }
    EXPECT_EQ(board.HostBaudRate(), 9600u);

    // Reopening applies the remembered settings again: 57600 baud, two stop bits, and XON/XOFF
    // with 0x11 and 0x13 as the start and stop characters.
    h = Open();
    EXPECT_EQ(board.HostBaudRate(), 57600u);
    auto t = board.HostTermios();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->c_cflag & CSTOPB);
    EXPECT_TRUE(t->c_iflag & IXON);
    EXPECT_TRUE(t->c_iflag & IXOFF);
    EXPECT_EQ(t->c_cc[VSTART], 0x11);
    EXPECT_EQ(t->c_cc[VSTOP], 0x13);
    EXPECT_FALSE(t->c_lflag & (ICANON | ECHO));  // raw
    // The remembered read time-out bounds this read (it would block without one).
    uint8_t buf[4];
    DWORD got = 99;
    EXPECT_EQ(FT_Read(h, buf, 4, &got), FT_OK);
    // The remembered 100 ms time-out ends the read with FT_OK and 0 bytes.
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(Ftd2xx, SecondOpenOfTheSameDeviceFails) {
    sim::PtyBoard board(SilentBoard);
    sim::ScopedDeviceList list({board.SlavePath()});
    FT_HANDLE a = Open();
    FT_HANDLE b = nullptr;
    // The first handle holds the device, so a second open is refused until that handle is closed.
    EXPECT_EQ(FT_Open(0, &b), FT_DEVICE_NOT_OPENED);
    ASSERT_EQ(FT_Close(a), FT_OK);
    b = Open();
    EXPECT_EQ(FT_Close(b), FT_OK);
}

TEST_F(Ftd2xx, DeviceCountFromTheVariable) {
    struct Case {
        const char* list;
        DWORD count;
    } cases[] = {{"", 0}, {"/dev/pts/90", 1}, {"/dev/pts/90:/dev/pts/91", 2}, {":/dev/pts/90::/dev/pts/91:", 2}};
    for (const auto& c : cases) {
        setenv("FTD2XX_DEVICES", c.list, 1);
        // n starts at 77, so a count that was never written would show.
        DWORD n = 77;
        EXPECT_EQ(FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY), FT_OK) << c.list;
        EXPECT_EQ(n, c.count) << c.list;
    }
    unsetenv("FTD2XX_DEVICES");
    // A null count pointer is refused, with the variable unset.
    EXPECT_EQ(FT_ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY), FT_INVALID_PARAMETER);
}

TEST_F(Ftd2xx, DeviceCountFromSysfsTree) {
    ScopedNoDeviceList noList;
    TempDir root;
    ScopedSysfsRoot sysfs(root.path.string());
    fs::path drv = root.path / "sys/bus/usb-serial/drivers/ftdi_sio";
    DWORD n = 77;
    // A missing driver folder counts as no devices, not as an error.
    EXPECT_EQ(FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);  // no driver folder
    EXPECT_EQ(n, 0u);
    fs::create_directories(drv);
    // Plain files in the driver folder are not counted.
    for (const char* f : {"bind", "unbind", "uevent", "new_id"}) std::ofstream(drv / f) << "";
    EXPECT_EQ(FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(n, 0u);
    // A ttyUSB folder in the driver folder counts as one device.
    fs::create_directories(drv / "ttyUSB10");
    EXPECT_EQ(FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(n, 1u);
    fs::create_directories(drv / "ttyUSB2");
    EXPECT_EQ(FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(n, 2u);
    // Paths are ordered by number: ttyUSB2 comes before ttyUSB10, even though it was created
    // second and plain string order would put it last.
    EXPECT_EQ(ftd2xx::DevicePaths(), (std::vector<std::string>{"/dev/ttyUSB2", "/dev/ttyUSB10"}));
}

TEST_F(Ftd2xx, DeviceVanishingDuringReadGivesIoError) {
    sim::PtyBoard board(SilentBoard);
    sim::ScopedDeviceList list({board.SlavePath()});
    FT_HANDLE h = Open();
    ASSERT_EQ(FT_SetTimeouts(h, 0, 0), FT_OK);  // the longest wait: the hang-up ends the read long before
    auto reading = std::async(std::launch::async, [h] {
        std::array<uint8_t, 16> buf{};
        DWORD got = 0;
        return FT_Read(h, buf.data(), 16, &got);
    });
    // The pause lets the read settle into its wait before the hang-up.
    std::this_thread::sleep_for(100ms);
    // HangUp takes the device away while the read is blocked on it.
    board.HangUp();
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reading.get(), FT_IO_ERROR);
    uint8_t b = 1;
    // Once hung up, the handle stays broken for reads and writes, but FT_Close still succeeds and
    // releases it.
    EXPECT_EQ(FT_Write(h, &b, 1, nullptr), FT_IO_ERROR);
    EXPECT_EQ(FT_Read(h, &b, 1, nullptr), FT_IO_ERROR);
    EXPECT_EQ(FT_Close(h), FT_OK);
    FT_HANDLE again = nullptr;
    // The device is gone, so a new open cannot find it.
    EXPECT_EQ(FT_Open(0, &again), FT_DEVICE_NOT_FOUND);
}

TEST_F(Ftd2xx, InvalidHandles) {
    sim::PtyBoard board(SilentBoard);
    sim::ScopedDeviceList list({board.SlavePath()});
    FT_HANDLE h = Open();
    ASSERT_EQ(FT_Close(h), FT_OK);
    uint8_t b = 0;
    DWORD n = 0;
    // A closed handle, a null one and the address of an unrelated byte are each refused by every
    // entry point.
    for (FT_HANDLE bad : {h, FT_HANDLE(nullptr), reinterpret_cast<FT_HANDLE>(&b)}) {
        EXPECT_EQ(FT_Close(bad), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_Read(bad, &b, 1, &n), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_Write(bad, &b, 1, &n), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetBaudRate(bad, 57600), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetDataCharacteristics(bad, 8, 0, 0), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetFlowControl(bad, 0, 0x11, 0x13), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetRts(bad), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetDtr(bad), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetChars(bad, 0, 0, 0, 0), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetTimeouts(bad, 100, 100), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetLatencyTimer(bad, 16), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetUSBParameters(bad, 4096, 4096), FT_INVALID_HANDLE);
    }
}

TEST_F(Ftd2xx, OpenOfAMissingDevice) {
    // Index 0 names a path that does not exist, while 1 and -1 are outside the list; an empty list
    // is checked last.
    sim::ScopedDeviceList list({"/nonexistent/ttyUSB0"});
    FT_HANDLE h = nullptr;
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_Open(1, &h), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_Open(-1, &h), FT_DEVICE_NOT_FOUND);
    sim::ScopedDeviceList none({});
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_FOUND);
}

TEST_F(Ftd2xx, BaudRatesAndParameters) {
    sim::PtyBoard board(SilentBoard);
    sim::ScopedDeviceList list({board.SlavePath()});
    FT_HANDLE h = Open();
    // Each supported rate is applied to the line, and the board sees it.
    for (ULONG rate : {9600u, 19200u, 38400u, 57600u, 115200u, 230400u, 460800u, 921600u}) {
        EXPECT_EQ(FT_SetBaudRate(h, rate), FT_OK) << rate;
        EXPECT_EQ(board.HostBaudRate(), rate);
    }
    ASSERT_EQ(FT_SetBaudRate(h, 115200), FT_OK);
    // Rates outside the supported set are refused, including 57601, which is one above a supported
    // rate.
    for (ULONG rate : {0u, 1u, 57601u, 250000u, 3000000u}) EXPECT_EQ(FT_SetBaudRate(h, rate), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(board.HostBaudRate(), 115200u);  // a refused rate changes nothing
    // Nine data bits, a stop-bit value of 1 and a flow mode of 0x0300 are each refused.
    EXPECT_EQ(FT_SetDataCharacteristics(h, 9, 0, 0), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetDataCharacteristics(h, 8, 1, 0), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetFlowControl(h, 0x0300, 0x11, 0x13), FT_INVALID_PARAMETER);
    // The calls the programs make, as they make them.
    EXPECT_EQ(FT_SetDataCharacteristics(h, 8, 0, 0), FT_OK);
    EXPECT_EQ(FT_SetFlowControl(h, 0, 0x11, 0x13), FT_OK);
    EXPECT_EQ(FT_SetRts(h), FT_OK);
    EXPECT_EQ(FT_SetDtr(h), FT_OK);
    EXPECT_EQ(FT_SetChars(h, 0, 0, 0, 0), FT_OK);
    EXPECT_EQ(FT_SetLatencyTimer(h, 16), FT_OK);
    EXPECT_EQ(FT_SetUSBParameters(h, 4096, 4096), FT_OK);
    auto t = board.HostTermios();
    ASSERT_TRUE(t);
    // After the programs' usual calls, the line has 8 data bits, one stop bit, no parity and no
    // hardware or software flow control.
    EXPECT_EQ(t->c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t->c_cflag & (CSTOPB | PARENB | CRTSCTS));
    EXPECT_FALSE(t->c_iflag & (IXON | IXOFF));
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(Ftd2xx, LatencyTimerWrittenToSysfsAndAgainOnOpen) {
    sim::PtyBoard board(SilentBoard);
    sim::ScopedDeviceList list({board.SlavePath()});
    TempDir root;
    ScopedSysfsRoot sysfs(root.path.string());
    // The fake sysfs entry takes the last part of the slave's path as its name.
    std::string name = fs::path(board.SlavePath()).filename().string();
    fs::path dir = root.path / "sys/bus/usb-serial/devices" / name;
    fs::create_directories(dir);
    auto latency = [&] {
        std::ifstream f(dir / "latency_timer");
        int v = -1;
        f >> v;
        return v;
    };
    // The file holds 1 before the open, so the test can tell whether the open writes it.
    std::ofstream(dir / "latency_timer") << "1\n";
    FT_HANDLE h = Open();
    EXPECT_EQ(latency(), 1);  // never set: left alone
    EXPECT_EQ(FT_SetLatencyTimer(h, 8), FT_OK);
    EXPECT_EQ(latency(), 8);
    // A value of 1 is refused.
    EXPECT_EQ(FT_SetLatencyTimer(h, 1), FT_INVALID_PARAMETER);
    ASSERT_EQ(FT_Close(h), FT_OK);
    std::ofstream(dir / "latency_timer") << "16\n";
    h = Open();
    // The 16 written while the device was closed is replaced by the remembered 8 when the device
    // is reopened.
    EXPECT_EQ(latency(), 8);
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(Ftd2xx, WriteThatCannotLeaveWithinTheTimeOutFails) {
    // A line whose far end reads nothing: the terminal's buffer fills and the write stalls.
    DeafLine line;
    ASSERT_GE(line.master, 0);
    sim::ScopedDeviceList list({line.Path()});
    FT_HANDLE h = Open();
    ASSERT_EQ(FT_SetTimeouts(h, 100, 200), FT_OK);
    // One MiB, far more than the terminal's buffer can take while nothing reads the far end.
    std::vector<uint8_t> big(1 << 20, 0x55);
    DWORD done = 0;
    // The write time-out is 200 ms; the call fails with FT_IO_ERROR, and done counts only the
    // bytes that left: more than none, fewer than all.
    EXPECT_EQ(FT_Write(h, big.data(), DWORD(big.size()), &done), FT_IO_ERROR);
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, big.size());
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(Ftd2xx, ZeroTimeOutStillEndsReadAndWrite) {
    // A line whose far end never answers and never reads. A time-out of 0, whether the device never
    // had one set or was given 0, ends a call after the longest wait instead of never.
    for (bool setZero : {false, true}) {
        SCOPED_TRACE(setZero ? "set to 0" : "never set");
        // Each round starts from no remembered settings, so the "never set" round truly has no
        // time-outs.
        ftd2xx::ForgetSettings();
        DeafLine line;
        ASSERT_GE(line.master, 0);
        sim::ScopedDeviceList list({line.Path()});
        FT_HANDLE h = Open();
        if (setZero) {
            ASSERT_EQ(FT_SetTimeouts(h, 0, 0), FT_OK);
        }
        // Should a call wait for ever, closing the far end frees it and the test fails instead of hanging.
        auto finish = [&](auto& call, const char* what) {
            // A 60 s bound turns a wait without limit into a failure.
            if (call.wait_for(60s) == std::future_status::ready) return;
            ADD_FAILURE() << what << " waited without bound";
            // Closing the master hangs up the slave, which ends a call blocked on it.
            line.Close();
        };

        auto reading = std::async(std::launch::async, [h] {
            // The buffer is filled with 0xEE, so a read that stores nothing leaves it unchanged.
            std::array<uint8_t, 4> buf{0xEE, 0xEE, 0xEE, 0xEE};
            DWORD got = 99;
            const FT_STATUS st = FT_Read(h, buf.data(), 4, &got);
            return std::tuple(st, got, buf[0]);
        });
        finish(reading, "FT_Read");
        const auto [readStatus, got, first] = reading.get();
        EXPECT_EQ(readStatus, FT_OK);  // a time-out, not a failure
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(first, 0xEE);

        // The write is tried only if the line was not closed to free a stuck read.
        if (line.master >= 0) {
            auto writing = std::async(std::launch::async, [h] {
                std::vector<uint8_t> big(1 << 20, 0x55);
                DWORD done = 0;
                const FT_STATUS st = FT_Write(h, big.data(), DWORD(big.size()), &done);
                return std::pair(st, done);
            });
            finish(writing, "FT_Write");
            const auto [writeStatus, done] = writing.get();
            // Even with a zero time-out, the stalled write ends with FT_IO_ERROR and a partial
            // count.
            EXPECT_EQ(writeStatus, FT_IO_ERROR);
            EXPECT_GT(done, 0u);
            EXPECT_LT(done, DWORD(1 << 20));
        }
        EXPECT_EQ(FT_Close(h), FT_OK);
    }
}
