/*
 * These tests check the board simulator through the host's FT_* calls. A PtyBoard runs a board
 * function, such as AnsweringBoard, against one end of a pseudo-terminal. ScopedDeviceList puts
 * that end's path in the FTD2XX_DEVICES list, and Host then opens device 0 from it. So each test
 * builds the board first, then the list, then the Host. Faults change what the board sends, and
 * Received() and Sent() let a test compare both directions of the line.
 */
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <thread>

#include "ftd2xx/ftd2xx.h"
#include "harness/PtyBoard.h"

using namespace std::chrono_literals;

namespace {

// Answers each 2-byte command with 4 bytes: the command, then 0xC0, 0xC1.
void AnsweringBoard(sim::BoardLink& link) {
    // The loop checks Stopping() between reads. Each read gives up after 20 ms, so a stop request
    // is seen within about that long.
    while (!link.Stopping()) {
        auto cmd = link.Read(2, 20ms);
        // A timeout returns fewer than two bytes. A lone byte is dropped with the attempt rather
        // than kept for the next command.
        if (cmd.size() < 2) continue;
        // For example, the command 0x03 0x04 is answered with 0x03 0x04 0xC0 0xC1.
        link.Write(sim::Bytes{cmd[0], cmd[1], 0xC0, 0xC1});
    }
}

// Each Host holds one handle, opened in its constructor on device 0 of whatever list is set at
// that moment.
struct Host {
    FT_HANDLE h = nullptr;
    // readTimeout is in milliseconds and becomes the handle's read timeout. The write timeout is
    // fixed at 1000 ms.
    explicit Host(ULONG readTimeout = 1000) {
        ftd2xx::ForgetSettings();
        EXPECT_EQ(FT_Open(0, &h), FT_OK);
        EXPECT_EQ(FT_SetTimeouts(h, readTimeout, 1000), FT_OK);
    }
    ~Host() {
        // The handle is closed only if the open left one. Closing the host's end is what lets
        // LineSurvivesTheHostsCloseAndReopen reopen it.
        if (h) FT_Close(h);
    }
    // The count of bytes written is not asked for, so only the status comes back.
    FT_STATUS Write(const sim::Bytes& b) { return FT_Write(h, b.data(), DWORD(b.size()), nullptr); }
    // Reads up to n bytes; the status goes to *status.
    sim::Bytes Read(size_t n, FT_STATUS* status = nullptr) {
        sim::Bytes buf(n);
        DWORD got = 0;
        FT_STATUS st = FT_Read(h, buf.data(), DWORD(n), &got);
        if (status) *status = st;
        // The buffer is cut to what FT_Read delivered, so a read that times out returns fewer
        // bytes than asked, or none.
        buf.resize(got);
        return buf;
    }
};

}  // namespace

// Each case sends two commands and reads up to 4 bytes after each. With silent, nothing is sent
// and both reads come back empty. With wrongByteAt = 5, the byte at index 5 of the sent stream,
// 0x04, arrives as 0xFB. With stopAfter = 6, only 6 bytes go out, so the second read ends at the
// timeout with just 0x03 0x04. Received() stays the same in every case, and Sent() records the
// stream as it went out after the fault.
TEST(PtyBoard, FaultsShapeTheBoardsAnswers) {
    struct Case {
        const char* name;
        sim::Faults faults;
        sim::Bytes expected;  // what the host reads for two commands
    };
    sim::Faults silent;
    silent.silent = true;
    sim::Faults wrong;
    wrong.wrongByteAt = 5;
    sim::Faults stop;
    stop.stopAfter = 6;
    Case cases[] = {
        {"none", {}, {0x01, 0x02, 0xC0, 0xC1, 0x03, 0x04, 0xC0, 0xC1}},
        {"silent", silent, {}},
        {"wrongByteAt", wrong, {0x01, 0x02, 0xC0, 0xC1, 0x03, 0xFB, 0xC0, 0xC1}},
        {"stopAfter", stop, {0x01, 0x02, 0xC0, 0xC1, 0x03, 0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new board for each case makes Received() and Sent() start empty.
        sim::PtyBoard board(AnsweringBoard, c.faults);
        // The list must exist before Host, since Host opens the device in its constructor.
        sim::ScopedDeviceList list({board.SlavePath()});
        Host host;
        sim::Bytes got;
        for (sim::Bytes cmd : {sim::Bytes{0x01, 0x02}, sim::Bytes{0x03, 0x04}}) {
            ASSERT_EQ(host.Write(cmd), FT_OK);
            auto part = host.Read(4);
            got.insert(got.end(), part.begin(), part.end());
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(board.Received(), (sim::Bytes{0x01, 0x02, 0x03, 0x04}));
        EXPECT_EQ(board.Sent(), c.expected);
    }
}

TEST(PtyBoard, HangUpAfterClosesTheLineOnTheNthByte) {
    sim::Faults f;
    f.hangUpAfter = 3;
    sim::PtyBoard board(AnsweringBoard, f);
    sim::ScopedDeviceList list({board.SlavePath()});
    // The long read timeout separates a read that fails at once on the closed line from one that
    // waits for data.
    Host host(5000);
    ASSERT_EQ(host.Write({0x01, 0x02}), FT_OK);
    EXPECT_EQ(host.Read(4), (sim::Bytes{0x01, 0x02, 0xC0, 0xC1}));
    // The third byte ends the line: writes and reads then fail at once.
    FT_STATUS st = FT_OK;
    // This write's status is not checked: the third byte, 0x03, ends the line partway through it.
    // Received() shows that 0x04 was never logged.
    host.Write({0x03, 0x04});
    host.Read(4, &st);
    EXPECT_EQ(st, FT_IO_ERROR);
    EXPECT_EQ(host.Write({0x05}), FT_IO_ERROR);
    EXPECT_EQ(board.Received(), (sim::Bytes{0x01, 0x02, 0x03}));
}

// The board answers 0xAA only at 115200 baud. The loop tries 57600 first, expecting 0x00, then
// 115200, expecting 0xAA.
TEST(PtyBoard, HostBaudRateFollowsTheHost) {
    sim::PtyBoard board([](sim::BoardLink& link) {
        // Answers with the rate it sees, as a Xelb-24 board listens at one rate only.
        while (!link.Stopping()) {
            if (!link.ReadByte(20ms)) continue;
            link.Write(link.HostBaudRate() == 115200 ? 0xAA : 0x00);
        }
    });
    sim::ScopedDeviceList list({board.SlavePath()});
    Host host;
    for (auto [rate, answer] : {std::pair{57600u, 0x00}, std::pair{115200u, 0xAA}}) {
        ASSERT_EQ(FT_SetBaudRate(host.h, rate), FT_OK);
        // The rate the host sets must be visible on the board object right after FT_SetBaudRate
        // returns.
        EXPECT_EQ(board.HostBaudRate(), rate);
        ASSERT_EQ(host.Write({0x01}), FT_OK);
        EXPECT_EQ(host.Read(1), (sim::Bytes{uint8_t(answer)}));
    }
}

// Read(n, timeout) gathers bytes until it has n or the deadline passes. The first read gets 0x01,
// waits about 30 ms for the second write, and stops at 3 bytes. The second read asks for 5 but
// only 0x04 0x05 remain, so it returns those at its 100 ms deadline. The third read finds nothing
// within 50 ms and returns empty.
TEST(PtyBoard, BoardReadTimesOutAndReadGathersUpToN) {
    std::array<sim::Bytes, 3> seen;
    // The promise marks that all three reads are done. The 30-second wait bounds the test if the
    // board hangs.
    std::promise<void> done;
    auto finished = done.get_future();
    sim::PtyBoard board([&](sim::BoardLink& link) {
        seen[0] = link.Read(3, 5000ms);  // arrives in two writes
        seen[1] = link.Read(5, 100ms);   // only 2 come
        seen[2] = link.Read(1, 50ms);    // nothing
        done.set_value();
        while (!link.Stopping()) link.ReadByte(20ms);
    });
    sim::ScopedDeviceList list({board.SlavePath()});
    Host host;
    ASSERT_EQ(host.Write({0x01}), FT_OK);
    // The pause makes the first byte arrive on its own, before the other four.
    std::this_thread::sleep_for(30ms);
    ASSERT_EQ(host.Write({0x02, 0x03, 0x04, 0x05}), FT_OK);
    ASSERT_EQ(finished.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(seen[0], (sim::Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(seen[1], (sim::Bytes{0x04, 0x05}));
    EXPECT_EQ(seen[2], sim::Bytes{});
}

// No time is asserted. A harness that waited out the board's 60-second read would only show up as
// a slow or hung test when the board is destroyed.
TEST(PtyBoard, DestructorStopsABoardThatWaitsForever) {
    // Board loops on reads without a deadline of its own; the harness must still stop.
    sim::PtyBoard board([](sim::BoardLink& link) {
        while (!link.Stopping()) link.Read(1000, std::chrono::milliseconds(60000));
    });
    sim::ScopedDeviceList list({board.SlavePath()});
    Host host;
    EXPECT_EQ(host.Write({0x01, 0x02}), FT_OK);
}

// Each round opens and closes a new Host on the same board, sending round numbers 0, 1 and 2 in
// turn. Each one is answered as in the first round.
TEST(PtyBoard, LineSurvivesTheHostsCloseAndReopen) {
    sim::PtyBoard board(AnsweringBoard);
    sim::ScopedDeviceList list({board.SlavePath()});
    for (int round = 0; round < 3; ++round) {
        Host host;
        ASSERT_EQ(host.Write({uint8_t(round), 0x00}), FT_OK);
        EXPECT_EQ(host.Read(4), (sim::Bytes{uint8_t(round), 0x00, 0xC0, 0xC1}));
    }
}

// The list is joined with ':'. An empty list sets an empty value rather than unsetting the
// variable. Nested scopes restore in reverse order: "none" puts back "/dev/a:/dev/b", then "list"
// puts back "/dev/old". A variable that was unset is unset again afterwards.
TEST(PtyBoard, ScopedDeviceListRestoresTheVariable) {
    setenv("FTD2XX_DEVICES", "/dev/old", 1);
    {
        sim::ScopedDeviceList list({"/dev/a", "/dev/b"});
        EXPECT_STREQ(std::getenv("FTD2XX_DEVICES"), "/dev/a:/dev/b");
        sim::ScopedDeviceList none({});
        EXPECT_STREQ(std::getenv("FTD2XX_DEVICES"), "");
    }
    EXPECT_STREQ(std::getenv("FTD2XX_DEVICES"), "/dev/old");
    unsetenv("FTD2XX_DEVICES");
    { sim::ScopedDeviceList list({"/dev/a"}); }
    EXPECT_EQ(std::getenv("FTD2XX_DEVICES"), nullptr);
}

TEST(PtyBoard, LastArrivalIsWhenTheByteCameOffTheLineNotWhenTheBoardTookIt) {
    // The board takes the byte only after the harness has logged it, so whatever the machine's
    // load, the moment it came off the terminal lies between the host's write and that point.
    std::promise<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>> seen;
    auto result = seen.get_future();
    // self is filled in only after the board exists, so the board function waits on started before
    // it may dereference it.
    sim::PtyBoard* self = nullptr;
    std::promise<void> ready;
    auto started = ready.get_future();
    sim::PtyBoard board([&](sim::BoardLink& link) {
        started.wait();
        while (!link.Stopping() && self->Received().empty()) std::this_thread::sleep_for(1ms);
        const auto logged = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(20ms);
        // Without a byte the promise is never set, and the 30-second wait below fails the test.
        if (!link.ReadByte(1000ms)) return;
        seen.set_value({logged, link.LastArrival()});
        while (!link.Stopping()) link.ReadByte(20ms);
    });
    self = &board;
    ready.set_value();
    sim::ScopedDeviceList list({board.SlavePath()});
    Host host;
    const auto written = std::chrono::steady_clock::now();
    ASSERT_EQ(host.Write({0x42}), FT_OK);
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
    const auto [logged, arrival] = result.get();
    // Arrival must lie between the host's write and the moment the board saw the byte logged.
    EXPECT_GE(arrival, written);
    EXPECT_LE(arrival, logged);
}
