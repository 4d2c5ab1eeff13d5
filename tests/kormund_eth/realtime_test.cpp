// Real-time frames over the three links: USB (a simulated board on a pseudo-terminal), the serial
// port (another pseudo-terminal) and TCP (a loopback peer and a simulated module with its board).
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>

#include "EthFixture.h"
#include "Fixture.h"
#include "kormund/WSerial_Ethernet.h"
#include "ui/Dialogs.h"
#include "support/Eventually.h"

using namespace kormund;
using namespace ethtest;

namespace {

// Sets payload byte i to 0xA0 + i, so index 0 is 0xA0 and index 5 is 0xA5; a frame then shows
// which payload bytes were copied and in what order.
void FillPayload(Program& p) {
    for (size_t i = 0; i < p.RealTime.RealTimePayload.size(); ++i) p.RealTime.RealTimePayload[i] = uint8_t(0xA0 + i);
}

// Builds the expected wire frame of len + 5 bytes: 0x65, 0x12, target, kind, the first len payload
// bytes, then 0x55. For example, len 6 gives 11 bytes with 0x55 at index 10.
Bytes Frame(uint8_t target, uint8_t kind, const Program& p, size_t len) {
    Bytes f(len + 5);
    f[0] = 0x65;
    f[1] = 0x12;
    f[2] = target;
    f[3] = kind;
    std::copy_n(p.RealTime.RealTimePayload.begin(), len, f.begin() + 4);
    f[len + 4] = 0x55;
    return f;
}

// Each coefficient adds 4 bytes to CoefLength (0, then 4, then 8) inside row 3 only. With
// CoefLength at 108, a further write lands neither at index 108 of row 3 nor in row 4.
TEST(RealTimeCoef, StagedInTheTargetsRow) {
    Program p;
    p.RealTime.CoefLength = 0;
    PutRealTimeCoef(p, 3, 0.5L);
    PutRealTimeCoef(p, 3, -0.25L);
    EXPECT_EQ(p.RealTime.CoefLength, 8);
    const auto a = CoefWord(0.5L), b = CoefWord(-0.25L);
    EXPECT_EQ(Bytes(p.RealTime.RealTimeStage[3].begin(), p.RealTime.RealTimeStage[3].begin() + 8),
              (Bytes{a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]}));
    EXPECT_EQ(p.RealTime.RealTimeStage[2][0], 0);
    // the row's end is never passed
    p.RealTime.CoefLength = 108;
    PutRealTimeCoef(p, 3, 0.5L);
    EXPECT_EQ(p.RealTime.RealTimeStage[4][0], 0);
    EXPECT_EQ(p.RealTime.RealTimeStage[3][108], 0);
}

// The server must listen before OpenClientSocket so the client's connection is pending. The
// accepted socket becomes peer, which reads what the program sends.
class EthernetFrames : public ::testing::Test {
protected:
    Program p;
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    void SetUp() override {
        FillPayload(p);
        ASSERT_TRUE(server.listen(QHostAddress("127.0.0.6"), DeviceTcpPort));
        SetClientSocketAddress(p, "127.0.0.6");
        ASSERT_TRUE(OpenClientSocket(p));
        ASSERT_TRUE(PumpUntil([&] { return server.hasPendingConnections(); }, testsupport::GenerousBoundMs));
        peer = server.nextPendingConnection();
    }
    void TearDown() override { CloseClientSocket(p); }
    // Pumps events and appends everything the peer has received until there are at least n bytes
    // or the bound runs out. It can return fewer bytes, which fails the comparison, or more, if
    // later bytes already arrived.
    Bytes Take(size_t n) {
        Bytes got;
        PumpUntil([&] {
            const QByteArray a = peer->readAll();
            got.insert(got.end(), a.begin(), a.end());
            return got.size() >= n;
        }, testsupport::GenerousBoundMs);
        return got;
    }
};

TEST_F(EthernetFrames, LengthsByKind) {
    struct Case {
        uint8_t kind;
        size_t payload;
    } cases[] = {{0, 22}, {2, 6}, {3, 6}, {0, 22}, {4, 22}, {1, 100}, {9, 100}};
    for (const auto& c : cases) {
        // A sent frame returns 0 and leaves RealTimeBusy cleared. The peer must see exactly
        // payload + 5 bytes, for example 11 for kind 2.
        ASSERT_EQ(SendRealTimeEthernet(p, 1, c.kind), 0);
        EXPECT_EQ(p.RealTime.RealTimeBusy, 0);
        EXPECT_EQ(Take(c.payload + 5), Frame(1, c.kind, p, c.payload)) << int(c.kind);
    }
    EXPECT_TRUE(ClientSocketConnected(p));
}

// With no socket opened, the send returns 1 and RealTimeBusy stays 0.
TEST(EthernetFramesOffline, NotConnectedIsNotSent) {
    Program p;
    EXPECT_EQ(SendRealTimeEthernet(p, 1, 0), 1);
    EXPECT_EQ(p.RealTime.RealTimeBusy, 0);
}

TEST(EthernetFramesBoard, BoardBehindTheModuleRecordsTheFrame) {
    Program p;
    FillPayload(p);
    sim::Xelb22Board board;
    sim::Ro100Network net(Broadcast, {Module("127.0.0.2", "AB12", "CAB1", ModelA, sim::Ro100Module::Kind::Normal, &board)});
    ASSERT_TRUE(net.Ok()) << net.Error();
    SetClientSocketAddress(p, "127.0.0.2");
    ASSERT_TRUE(OpenClientSocket(p));
    ASSERT_EQ(SendRealTimeEthernet(p, 2, 3), 0);
    ASSERT_TRUE(PumpUntil([&] { return board.RealTimeFrames().size() == 1; }, testsupport::GenerousBoundMs));
    const auto f = board.RealTimeFrames()[0];
    EXPECT_EQ(f.target, 2);
    EXPECT_EQ(f.kind, 3);
    EXPECT_EQ(f.payload, Bytes(p.RealTime.RealTimePayload.begin(), p.RealTime.RealTimePayload.begin() + 6));
    CloseClientSocket(p);
}

TEST(UsbFrames, OpenedAndClosedAroundEachFrame) {
    kortest::BoardRig rig;
    Program p;
    kortest::Prepare(p);
    FillPayload(p);
    UsbConnect(p);
    ASSERT_FALSE(p.Usb.IsOpen());
    // Bytes already on the pty before the frames are skipped, so only the three frames are
    // compared: 27 + 11 + 11 = 49 bytes.
    const size_t before = rig.pty->Received().size();
    ASSERT_EQ(SendRealTimeUsb(p, 1, 0), 0);
    EXPECT_FALSE(p.Usb.IsOpen());
    ASSERT_EQ(SendRealTimeUsb(p, 1, 2), 0);
    ASSERT_EQ(SendRealTimeUsb(p, 1, 7), 0);  // after kind 2: 6 bytes again
    EXPECT_FALSE(p.Usb.IsOpen());
    ASSERT_TRUE(PumpUntil([&] { return rig.board.RealTimeFrames().size() == 3; }, testsupport::GenerousBoundMs));
    const Bytes sent = rig.pty->Received();
    Bytes want = Frame(1, 0, p, 22);
    const Bytes f2 = Frame(1, 2, p, 6), f3 = Frame(1, 7, p, 6);
    want.insert(want.end(), f2.begin(), f2.end());
    want.insert(want.end(), f3.begin(), f3.end());
    EXPECT_EQ(Bytes(sent.begin() + long(before), sent.end()), want);
    EXPECT_EQ(rig.board.RealTimeFrames()[2].payload.size(), 6u);
}

TEST(UsbFrames, NoDeviceIsNotSent) {
    // With an empty device list the send returns 1, and the report goes through the responder
    // instead of a dialog.
    sim::ScopedDeviceList none({});
    Program p;
    kortest::Prepare(p);
    ui::ScopedResponder r;
    EXPECT_EQ(SendRealTimeUsb(p, 1, 0), 1);
    EXPECT_FALSE(r.calls.empty());  // the wrapper's own report
    EXPECT_EQ(p.RealTime.RealTimeBusy, 0);
}

TEST(SerialFrames, SentByteByByteOnComm1) {
    sim::Xelb22Board board;
    sim::PtyBoard pty(board.Logic());
    // Points Comm1 at the pty's slave for this test only; it is unset at the end so other tests
    // keep their own setting.
    setenv("KORMUND_COM1", pty.SlavePath().c_str(), 1);
    Program p;
    kortest::Prepare(p);
    FillPayload(p);
    p.Serial.Comm1.Port = 1;
    ShowStatusWindow(p);
    // After the send, Comm1 is closed again and the status window shown before is hidden. The
    // board receives the 27-byte kind 0 frame.
    ASSERT_EQ(SendRealTimeSerial(p, 4, 0), 0);
    EXPECT_FALSE(p.Serial.Comm1.Connected());
    EXPECT_FALSE(p.Serial.Visible);
    EXPECT_EQ(p.RealTime.RealTimeBusy, 0);
    ASSERT_TRUE(PumpUntil([&] { return board.RealTimeFrames().size() == 1; }, testsupport::GenerousBoundMs));
    EXPECT_EQ(pty.Received(), Frame(4, 0, p, 22));
    unsetenv("KORMUND_COM1");
}

}  // namespace
