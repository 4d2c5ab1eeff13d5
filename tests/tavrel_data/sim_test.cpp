// The simulated boards against Tavrel's own link: the cabinet protocol, the rates they listen at,
// and their faults.
#include <gtest/gtest.h>

#include <memory>

#include "harness/PtyBoard.h"
#include "tavrel/D2XXUnit.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"
#include "xelb24/Xelb24Board.h"
#include "support/Eventually.h"

using namespace tavrel;

namespace {

// Rig serves the simulated board over a pseudo-terminal, lists that terminal's slave path as the
// only device, and opens the link at 115200.
template <class Board>
struct Rig {
    Board board;
    std::unique_ptr<sim::PtyBoard> pty;
    std::unique_ptr<sim::ScopedDeviceList> devices;
    D2XXUnit usb;
    ui::ScopedResponder responder;
    std::array<uint8_t, CommandDataSize> data{};
    Rig() {
        // Members are already built when the body runs, so this lambda reaches a constructed
        // board; the device list needs pty first because it takes its slave path.
        pty = std::make_unique<sim::PtyBoard>([this](sim::BoardLink& l) { board.Serve(l); });
        devices = std::make_unique<sim::ScopedDeviceList>(std::vector<std::string>{pty->SlavePath()});
        // Settings are kept per device path, and a new terminal can reuse an earlier test's path,
        // so clearing them stops an old rate or timeout from carrying over.
        ftd2xx::ForgetSettings();
        usb.UsbBaudRate = 115200;
    }
    // Resetting pty here tears it down before usb and devices, which would otherwise be destroyed
    // first, in reverse declaration order.
    ~Rig() { pty.reset(); }
    // Opens the link at 57600 with 100 ms timeouts for the older-board probe, then restores 115200
    // so later connects use the cabinet rate. The timeouts stay at 100.
    bool Probe() {
        usb.UsbBaudRate = 57600;
        usb.UsbReadTimeout = usb.UsbWriteTimeout = 100;
        const bool none = usb.ProbeOlderBoard();
        usb.UsbBaudRate = 115200;
        return none;
    }
};

// Returns a BoardFaults with only the member named by the pointer-to-member set to true, for
// example With(&BoardFaults::silent).
xelb24::BoardFaults With(bool xelb24::BoardFaults::*flag) {
    xelb24::BoardFaults f;
    f.*flag = true;
    return f;
}

}  // namespace

TEST(Xelb24Sim, CommandsChangeWhatTheBoardHolds) {
    Rig<xelb24::Xelb24Board> rig;
    rig.board.SetFirmwareVersion(5, 1);
    rig.board.SetModelId(20016);
    // These calls report failure as true, so ASSERT_FALSE expects success.
    ASSERT_FALSE(rig.usb.CabinetConnect(0));
    EXPECT_EQ(rig.usb.CabinetFwMajor, 5);
    EXPECT_EQ(rig.usb.CabinetFwMinor, 1);
    EXPECT_EQ(rig.usb.CabinetModelId, 20016);

    // Fills 2840 bytes with i*7 truncated to a byte; i = 40 gives 280, which is stored as 24.
    for (size_t i = 0; i < 2840; ++i) rig.data[i] = uint8_t(i * 7);
    rig.data[0] = 0x18;
    rig.data[1] = 0x0B;
    ASSERT_FALSE(rig.usb.CabinetCommand(0, cmdSendMemory, 4, 2840, true, rig.data));
    ASSERT_FALSE(rig.usb.CabinetCommand(0, cmdChangePreset, 1, 0, true, rig.data));
    ASSERT_FALSE(rig.usb.CabinetCommand(0, cmdNormalFunction, 0, 0, true, rig.data));
    ASSERT_FALSE(rig.usb.CabinetCommand(0, cmdModel, 0, 20005, true, rig.data));
    // Preset 4 holds exactly the bytes sent and preset 3 stays empty, so only the addressed slot
    // was written.
    const auto p = rig.board.Preset(4);
    ASSERT_EQ(p.size(), 2840u);
    EXPECT_TRUE(std::equal(p.begin(), p.end(), rig.data.begin()));
    EXPECT_TRUE(rig.board.Preset(3).empty());
    EXPECT_EQ(rig.board.CurrentPreset(), 1);
    EXPECT_TRUE(rig.board.NormalFunction());
    EXPECT_EQ(rig.board.ModelId(), 20005);
    // This is the board's record of the command codes it received, compared as an exact, ordered
    // list.
    EXPECT_EQ(rig.board.Commands(), (std::vector<uint8_t>{0, 3, 7, 22, 24}));
    EXPECT_TRUE(rig.responder.calls.empty());
}

TEST(Xelb24Sim, ListensOnlyAt115200) {
    Rig<xelb24::Xelb24Board> rig;
    // At 57600 the board records no command, and the connect that follows at 115200 succeeds.
    EXPECT_TRUE(rig.Probe());  // no 'e' echo at 57600: not an older board
    EXPECT_TRUE(rig.board.Commands().empty());
    EXPECT_FALSE(rig.usb.CabinetConnect(0));
}

TEST(Xelb24Sim, FaultsOnDemand) {
    struct Case {
        const char* what;
        xelb24::BoardFaults faults;
    } cases[] = {
        {"silent", With(&xelb24::BoardFaults::silent)},
        {"wrong sync echo", With(&xelb24::BoardFaults::wrongSyncEcho)},
        {"0xFF to the sync", With(&xelb24::BoardFaults::syncAnswerFF)},
        {"no end echo", With(&xelb24::BoardFaults::noEndEcho)},
    };
    // Each fault on its own makes the connect fail and keeps the board out of its boot loader.
    for (auto& c : cases) {
        Rig<xelb24::Xelb24Board> rig;
        rig.board.SetFaults(c.faults);
        EXPECT_TRUE(rig.usb.CabinetConnect(0)) << c.what;
        EXPECT_FALSE(rig.board.InBootLoader()) << c.what;
    }
    // 0xFF to the sync: the boot-loader request succeeds after that one byte.
    {
        Rig<xelb24::Xelb24Board> rig;
        rig.board.SetFaults(With(&xelb24::BoardFaults::syncAnswerFF));
        // The connect fails, as in the loop above, so && still evaluates EnterBootLoader, which
        // must return false. The terminal then shows exactly two bytes from the host.
        EXPECT_FALSE(rig.usb.CabinetConnect(0) && rig.usb.EnterBootLoader(0));
        EXPECT_EQ(rig.pty->Received(), (sim::Bytes{0xA9, 0xA9}));
        // EnterBootLoader leaves the device open.
        rig.usb.UsbClose();
    }
    // A missing end echo: the query's answer was read, the version is cleared, the id kept.
    Rig<xelb24::Xelb24Board> rig;
    rig.board.SetFaults(With(&xelb24::BoardFaults::noEndEcho));
    EXPECT_TRUE(rig.usb.CabinetConnect(0));
    EXPECT_EQ(rig.usb.CabinetFwMajor, 0);
    EXPECT_EQ(rig.usb.CabinetModelId, 20003);
}

TEST(Xelb24Sim, BootLoaderRequestAndStart) {
    Rig<xelb24::Xelb24Board> rig;
    ASSERT_FALSE(rig.usb.CabinetConnect(0));
    ASSERT_FALSE(rig.usb.EnterBootLoader(0));
    EXPECT_EQ(rig.usb.DeviceVersion[0], 5);
    EXPECT_EQ(rig.usb.DeviceVersion[1], 2);
    EXPECT_TRUE(rig.board.InBootLoader());
    // Start with the old firmware intact: back in the application.
    rig.usb.UsbOutBuffer[0] = 0x05;
    rig.usb.UsbWrite(1);
    rig.usb.UsbClose();
    testsupport::WaitFor([&] { return !rig.board.InBootLoader(); });
    EXPECT_FALSE(rig.board.InBootLoader());
    EXPECT_FALSE(rig.usb.CabinetConnect(0));
}

// The probe yields one completed transaction whose fields are all zero.
TEST(Xelb22ProbeSim, AnswersTheProbeAt57600Only) {
    Rig<xelb24::Xelb22ProbeBoard> rig;
    EXPECT_FALSE(rig.Probe());
    const auto t = rig.board.Transactions();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].command, 0);
    EXPECT_EQ(t[0].memory, 0);
    EXPECT_EQ(t[0].length, 0);
    EXPECT_TRUE(t[0].completed);
    // At the cabinet's rate it hears nothing it knows.
    rig.usb.UsbReadTimeout = rig.usb.UsbWriteTimeout = 100;
    EXPECT_TRUE(rig.usb.CabinetConnect(0));
    EXPECT_EQ(rig.board.Transactions().size(), 1u);
}
