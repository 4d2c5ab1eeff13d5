// The TCP link to the module: connecting from the Ethernet window, the socket's read and error
// events, and the Ethernet transactions against a simulated board behind a simulated module.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "EthFixture.h"
#include "Fixture.h"
#include "kormund/LinkAdapters.h"
#include "kormund/MainMenuForm.h"
#include "kormund/WSerial_Ethernet.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"
#include "support/Eventually.h"

using namespace kormund;
using namespace ethtest;
using Kind = sim::Ro100Module::Kind;

namespace {

const int ModelIndex = 24;  // ModelA in the library window's list
const int ModelCode = ModelIndex + 2;

class TcpLink : public ::testing::Test {
protected:
    kortest::WorkDir wd;
    Program p;
    RO100Unit u;
    sim::Xelb22Board board;
    sim::Xelb22Board deafBoard;
    std::unique_ptr<sim::Ro100Network> net;
    std::vector<Bytes> records;

    void SetUp() override {
        p.Library.LibraryFolder = wd.Folder();
        kortest::Prepare(p);
        u.HostLookup = LookupAs(PcName, PcAddress);
        deafBoard.SetFaults({.silent = true});
        board.SetListenBaud(0);
        net = std::make_unique<sim::Ro100Network>(
            Broadcast, std::vector<sim::Ro100Module>{
                           Module("127.0.0.2", "AB12", "CAB1", ModelA, Kind::Normal, &board),
                           Module("127.0.0.3", "CD34", "CAB2", ModelA, Kind::Refuses),
                           Module("127.0.0.4", "EF56", "DEAF", ModelA, Kind::Normal, &deafBoard)});
        ASSERT_TRUE(net->Ok()) << net->Error();
        for (int i = 1; i <= 2; ++i) records.push_back(kortest::TestImage(ModelCode, 40 + i, "Eth " + std::to_string(i)));
        auto lib = kortest::TestLibrary(records);
        kortest::WriteFile(wd.Path(ModelLibraryFileName(ModelIndex)), lib.data(), lib.size());
        p.Library.ComboBox1ItemIndex = ModelIndex;
        OffLineBClick(p, TagEthernet);  // the link choice's Ethernet branch
    }
    void TearDown() override { CloseClientSocket(p); }

    void Choose(const std::string& ip, const std::string& host, const std::string& id) {
        ChooseModule(u, {{ip, host, ModelA, id}});
    }
    std::vector<std::pair<int, int>> Commands() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& c : board.Commands()) out.push_back({c.cmd, c.mem});
        return out;
    }
    bool History(const std::string& t) const {
        const auto& h = p.Library.InfoHistory;
        return std::find(h.begin(), h.end(), t) != h.end();
    }
};

TEST_F(TcpLink, ConnectBeforeChoosing) {
    ui::ScopedResponder r;
    ConnectBClick(p, u);
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{"You must Select a Processor from the Drop Down List"});
    EXPECT_EQ(r.calls[0].type, ui::MsgType::Plain);
    EXPECT_EQ(p.Main.ClientSocket1->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(net->TcpConnections(0), 0);
    EXPECT_EQ(p.Connect.LinkMode, LinkEthernet);
}

TEST_F(TcpLink, ConnectedStatusLines) {
    Choose("127.0.0.2", "CAB1", "AB12");
    ui::ScopedResponder r;
    ConnectBClick(p, u);
    EXPECT_TRUE(r.calls.empty()) << r.MessageTexts().front();
    const std::string text = "ETHERNET: Connected with CAB1 from TESTPC";
    EXPECT_EQ(u.StatusB, text);
    EXPECT_EQ(p.Library.ConnectedL, text);
    EXPECT_EQ(p.Main.InfoLabel, text);
    EXPECT_TRUE(u.StatusBGreen);
    EXPECT_FALSE(u.Visible);
    EXPECT_TRUE(ClientSocketConnected(p));
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(p.Main.ReadButton.Enabled);
    // the library of the chosen model is open and ready to send
    EXPECT_TRUE(p.Library.SendPanelVisible);
    EXPECT_EQ(p.Library.MemoryCount(), 2);
    EXPECT_EQ(p.Serial.Info_Com_Label, "Comunication: ETHERNET");
}

// True when some pixel of the label is clearly green (the text's colour, whatever the font smoothing).
bool DrawnGreen(QLabel& label) {
    label.resize(400, 20);
    const QImage img = label.grab().toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.green() > c.red() + 60 && c.green() > c.blue() + 60) return true;
        }
    return false;
}

TEST_F(TcpLink, MainFormStatusLineTurnsGreenOnConnecting) {
    TMainMenu form(p);
    auto* label = form.findChild<QLabel*>("InfoLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(DrawnGreen(*label));
    Choose("127.0.0.2", "CAB1", "AB12");
    ui::ScopedResponder r;
    ConnectBClick(p, u);
    form.Sync();
    EXPECT_EQ(label->text().toStdString(), "ETHERNET: Connected with CAB1 from TESTPC");
    EXPECT_TRUE(DrawnGreen(*label));
}

TEST_F(TcpLink, RefusedConnection) {
    // A module that refuses, and an address that is no IPv4 text (reported as a host not found).
    struct Case { const char* ip; const char* code; } cases[] = {{"127.0.0.3", "10061"}, {"cab2.local", "11001"}};
    for (const auto& c : cases) {
        OffLineBClick(p, TagEthernet);
        Choose(c.ip, "CAB2", "CD34");
        ui::ScopedResponder r;
        ConnectBClick(p, u);
        ASSERT_EQ(r.calls.size(), 2u) << c.ip;
        EXPECT_EQ(r.calls[0].text, std::string("ETHERNET error: Opening IP: ") + c.ip +
                                       ". Verify if the IP is Correct and the Processor is Switched ON");
        EXPECT_EQ(r.calls[0].type, ui::MsgType::Error);
        EXPECT_EQ(r.calls[1].text, std::string("Asynchronous socket error ") + c.code);
        EXPECT_EQ(p.Connect.LinkMode, LinkOffline) << c.ip;
        EXPECT_EQ(p.Connect.EthernetLinked, 0);
        EXPECT_EQ(u.StatusB, "offline");
        EXPECT_FALSE(ClientSocketConnected(p));
    }
}

TEST_F(TcpLink, BoardDoesNotAnswerTheProbe) {
    Choose("127.0.0.4", "DEAF", "EF56");
    ui::ScopedResponder r;
    ConnectBClick(p, u);
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{"ETHERNET Comunication Error. Connecting with: DEAF"});
    EXPECT_EQ(r.calls[0].type, ui::MsgType::Plain);
    EXPECT_EQ(p.Connect.LinkMode, LinkOffline);
    EXPECT_FALSE(ClientSocketConnected(p));
    EXPECT_EQ(u.StatusB, "offline");
    EXPECT_EQ(net->TcpConnections(2), 2);  // the connect, then the probe's own reconnection
}

TEST_F(TcpLink, WriteReadAndDspProgramOverEthernet) {
    Choose("127.0.0.2", "CAB1", "AB12");
    ui::ScopedResponder r;
    ConnectBClick(p, u);
    ASSERT_TRUE(ClientSocketConnected(p));
    std::copy(records[1].begin(), records[1].end(), p.Serial.ImageBuffer.begin());
    p.Main.NProgramSpin.Value = 2;
    ASSERT_EQ(SendCommandEthernet(p, CmdWriteMemory, 2, 3570, true), 0);
    EXPECT_EQ(board.Memory(2), records[1]);
    EXPECT_TRUE(History("Sending DATA... to Memory 2"));
    EXPECT_EQ(p.Library.Info, "Communication OK...");
    EXPECT_FALSE(p.Serial.Visible);
    EXPECT_TRUE(ClientSocketConnected(p));
    // read it back: 55 blocks and a rest of 50 bytes
    p.Serial.ReceiveBuffer.fill(0);
    ReadMemoryEthernet(p, 2);
    EXPECT_EQ(Bytes(p.Serial.ReceiveBuffer.begin(), p.Serial.ReceiveBuffer.begin() + 3570), records[1]);
    EXPECT_TRUE(History("Comunication is OK..."));
    EXPECT_TRUE(History("Rest..."));
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, ModelIndex);
    // the DSP program and the reset
    ASSERT_EQ(UpdateDspProgram(p), 0);
    EXPECT_EQ(board.Memory(15), kortest::ListingImage(p.Serial.DspProgramListing));
    EXPECT_EQ(board.ResetCount(), 1);
    EXPECT_TRUE(History("Sending DATA... DSP Program"));
    EXPECT_TRUE(r.calls.empty()) << r.MessageTexts().front();
}

TEST_F(TcpLink, ProtectedMemoryClosesTheSocket) {
    Choose("127.0.0.2", "CAB1", "AB12");
    ConnectBClick(p, u);
    board.SetProtected(3, true);
    std::copy(records[0].begin(), records[0].end(), p.Serial.ImageBuffer.begin());
    ui::ScopedResponder r;
    EXPECT_EQ(SendCommandEthernet(p, CmdWriteMemory, 3, 3570, true), 1);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].text, ProtectedText);
    EXPECT_EQ(r.calls[0].buttons, ui::Buttons::Yes);
    EXPECT_FALSE(ClientSocketConnected(p));
    EXPECT_TRUE(board.IsBlank(3));
}

TEST_F(TcpLink, BlankMemoryOverEthernetStopsTheRead) {
    Choose("127.0.0.2", "CAB1", "AB12");
    ConnectBClick(p, u);
    p.Library.ComboBox1ItemIndex = -1;
    ui::ScopedResponder r;
    ReadMemoryEthernet(p, 7);  // blank: length 0xFFFF does not fit the buffer
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, -1);
    EXPECT_FALSE(History("Comunication is OK..."));
    EXPECT_TRUE(r.calls.empty());
}

// Block 1 of a 200-byte memory answered with 10 bytes more in the same segment: the read fails with
// the length's words, no foreign byte lands in ReceiveBuffer, and the header is not taken from it.
TEST_F(TcpLink, BlockWithMoreBytesThanAskedFailsTheRead) {
    Bytes image = kortest::TestImage(ModelCode, 9);
    image.resize(200);
    const uint8_t Foreign = 0xC3;
    std::replace(image.begin(), image.end(), Foreign, uint8_t(Foreign + 1));  // foreign bytes stand out
    const auto foreignIn = [&](const auto& buf) { return std::count(buf.begin(), buf.end(), Foreign); };
    board.SetMemory(4, image);
    board.innerTimeoutMs = 200;  // the board soon gives up the read the host left
    Choose("127.0.0.2", "CAB1", "AB12");
    ConnectBClick(p, u);
    ASSERT_TRUE(ClientSocketConnected(p));
    board.SetFaults({.surplusAtBlock = 1, .surplus = Bytes(10, Foreign)});
    p.Library.ComboBox1ItemIndex = -1;
    p.Serial.ReceiveBuffer.fill(0);
    ui::ScopedResponder r;
    ReadMemoryEthernet(p, 4);
    EXPECT_TRUE(History(SurplusDataText));
    EXPECT_FALSE(History("Comunication is OK..."));
    EXPECT_EQ(foreignIn(p.Serial.ReceiveBuffer), 0);
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, -1);
    EXPECT_TRUE(r.calls.empty()) << r.MessageTexts().front();

    // The same read from a board that sends only the memory's bytes, once it has given up the last.
    board.SetFaults({});
    ui::Delay(600);
    ReadMemoryEthernet(p, 4);
    EXPECT_TRUE(History("Comunication is OK..."));
    EXPECT_EQ(Bytes(p.Serial.ReceiveBuffer.begin(), p.Serial.ReceiveBuffer.begin() + 200), image);
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, ModelIndex);
}

TEST_F(TcpLink, NoAddressYetFailsTheTransaction) {
    ui::ScopedResponder r;
    ShowStatusWindow(p);
    EXPECT_EQ(SendCommandEthernet(p, CmdProbe, 0, 0, true), 1);
    EXPECT_FALSE(p.Serial.Visible);
}

TEST_F(TcpLink, HiddenFormResetOverEthernet) {
    Choose("127.0.0.2", "CAB1", "AB12");
    ConnectBClick(p, u);
    ASSERT_TRUE(ClientSocketConnected(p));
    ui::ScopedResponder r;
    r.answers = {ui::Answer::Yes};
    MainResetDSPClick(p);
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{"Do you want to RESET the DSP?"});
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{CmdProbe, 0}, {CmdResetDsp, 0}}));
    EXPECT_EQ(board.Commands().back().length, 0);
    EXPECT_EQ(board.ResetCount(), 1);
    EXPECT_EQ(p.Library.Info, "Communication OK...");
    EXPECT_TRUE(p.Main.ResetDSP.Enabled);
    EXPECT_TRUE(ClientSocketConnected(p));
}

// The library send over Ethernet: a board that falls silent in the middle of memory 2 takes the link
// down and no DSP program follows; a listing that is not whole is found before the first memory, so
// nothing goes out and the box says so; blank lines at the listing's end are no damage.
TEST_F(TcpLink, LibrarySendEndings) {
    const std::string path = wd.Path("xelb22dsp.lst");
    const auto listing = kortest::TestListing(3);
    auto damaged = listing;
    damaged[7] = "0x00, 0x00; 0x00, 0x00, 0x00, ";
    const std::string notSent = " Nothing was sent.";
    const std::string missingOrDamaged = "The DSP Program of this software is missing or damaged: ";
    struct Case {
        const char* name;
        int silentAt;
        std::optional<std::string> file;  // none: no listing file
        std::vector<std::string> messages;
        std::vector<std::pair<int, int>> sent;  // the update's transactions that the board carried out
    };
    const std::vector<Case> cases{
        {"silent in memory 2", 2, kortest::ListingText(listing),
         {"ETHERNET: Communication Error with Xelb 22", "The Xelb 22 was closed. You need to Reconnect."},
         {{CmdWriteMemory, 1}}},
        {"damaged line", 0, kortest::ListingText(damaged),
         {missingOrDamaged + "line 8 of " + path + " is not five groups of \"0xHH, \"." + notSent}, {}},
        {"one line short", 0, kortest::ListingText({listing.begin(), listing.end() - 1}),
         {missingOrDamaged + path + " has 1535 lines; it must have 1536." + notSent}, {}},
        {"no listing", 0, std::nullopt,
         {missingOrDamaged + path + " cannot be read (" + std::strerror(ENOENT) + ")." + notSent}, {}},
        {"empty lines at the end", 0, kortest::ListingText(listing) + "\n\n",
         {"Turn Off and ON the cabinet."},
         {{CmdWriteMemory, 1}, {CmdWriteMemory, 2}, {CmdUploadDspProgram, 15}, {CmdResetDsp, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        board.SetFaults({.silentAtMemory = k.silentAt, .silentAtBlock = 10});
        board.innerTimeoutMs = 500;
        for (int m : {1, 2}) board.SetBlank(m);
        board.SetMemory(15, Bytes(DspProgramSize, 0));
        const int resets = board.ResetCount();
        QFile::remove(QString::fromStdString(path));
        if (k.file) kortest::WriteFile(path, k.file->data(), k.file->size());
        LoadDspProgramListing(p, path);
        Choose("127.0.0.2", "CAB1", "AB12");
        ConnectBClick(p, u);
        ASSERT_TRUE(ClientSocketConnected(p));
        const size_t from = board.Commands().size();
        ui::ScopedResponder r;
        Send1Click(p);
        EXPECT_EQ(r.MessageTexts(), k.messages);
        auto sent = Commands();
        sent.erase(sent.begin(), sent.begin() + long(from));
        EXPECT_EQ(sent, k.sent);
        const bool whole = k.sent.size() == 4;
        EXPECT_EQ(board.Memory(1) == records[0], k.sent.size() >= 1);
        EXPECT_EQ(board.Memory(2) == records[1], whole);
        EXPECT_EQ(board.Memory(15) == kortest::ListingImage(listing), whole);
        EXPECT_EQ(board.ResetCount(), resets + (whole ? 1 : 0));
        EXPECT_TRUE(p.Library.Send1Enabled);
        // back to the link choice after a lost link; ready for a new attempt after a refusal
        EXPECT_EQ(p.Connect.Visible, k.silentAt != 0);
        if (k.sent.empty()) {  // the DSP upload of its own checks the listing before its first byte too
            r.calls.clear();
            UpdateDSPClick(p);
            EXPECT_EQ(r.MessageTexts(), k.messages);
            EXPECT_EQ(board.Commands().size(), from);
            EXPECT_EQ(board.Memory(15), Bytes(DspProgramSize, 0));
        }
        // Bring the board back for the next case.
        board.SetFaults({});
        CloseClientSocket(p);
        OffLineBClick(p, TagEthernet);
        p.Connect.Visible = false;
    }
}

// A plain TCP peer on loopback that the test writes to.
class ReadEvents : public ::testing::Test {
protected:
    Program p;
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress("127.0.0.5"), DeviceTcpPort));
        SetClientSocketAddress(p, "127.0.0.5");
        ASSERT_TRUE(OpenClientSocket(p));
        ASSERT_TRUE(PumpUntil([&] { return server.hasPendingConnections(); }, testsupport::GenerousBoundMs));
        peer = server.nextPendingConnection();
    }
    void TearDown() override { CloseClientSocket(p); }
    void Send(const Bytes& d) {
        peer->write(reinterpret_cast<const char*>(d.data()), qint64(d.size()));
        peer->flush();
    }
};

TEST_F(ReadEvents, SixtyFourBytesAtOnce) {
    Bytes d(64);
    for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i + 1);
    Send(d);
    ASSERT_TRUE(PumpUntil([&] { return p.Serial.EthRxReady == 1; }, testsupport::GenerousBoundMs));
    EXPECT_EQ(p.Serial.EthRxCount, 64);
    EXPECT_EQ(Bytes(p.Serial.EthRxBuffer.begin(), p.Serial.EthRxBuffer.begin() + 64), d);
    EXPECT_TRUE(std::all_of(p.Serial.EthRxBuffer.begin() + 64, p.Serial.EthRxBuffer.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ReadEvents, NothingPending) {
    p.Serial.EthRxBuffer.fill(0xAA);
    p.Serial.EthRxReady = 0;
    ClientSocket1Read(p);
    EXPECT_EQ(p.Serial.EthRxReady, 1);
    EXPECT_EQ(p.Serial.EthRxCount, 0);
    EXPECT_TRUE(std::all_of(p.Serial.EthRxBuffer.begin(), p.Serial.EthRxBuffer.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ReadEvents, MoreThanTheBufferStaysForTheNextEvent) {
    Bytes d(150);
    for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i);
    QTcpSocket& sock = *p.Main.ClientSocket1;
    sock.blockSignals(true);  // let all 150 bytes arrive before the first read event
    Send(d);
    ASSERT_TRUE(PumpUntil([&] { return sock.bytesAvailable() >= 150; }, testsupport::GenerousBoundMs));
    sock.blockSignals(false);
    ClientSocket1Read(p);
    EXPECT_EQ(p.Serial.EthRxCount, 101);
    EXPECT_EQ(Bytes(p.Serial.EthRxBuffer.begin(), p.Serial.EthRxBuffer.end()), Bytes(d.begin(), d.begin() + 101));
    p.Serial.EthRxReady = 0;
    ASSERT_TRUE(PumpUntil([&] { return p.Serial.EthRxReady == 1; }, testsupport::GenerousBoundMs));  // the next event
    EXPECT_EQ(p.Serial.EthRxCount, 49);
    EXPECT_EQ(Bytes(p.Serial.EthRxBuffer.begin(), p.Serial.EthRxBuffer.begin() + 49), Bytes(d.begin() + 101, d.end()));
    EXPECT_EQ(p.Serial.EthRxBuffer[49], 0);
}

Bytes Numbered(size_t n, uint8_t from = 1) {
    Bytes d(n);
    for (size_t i = 0; i < n; ++i) d[i] = uint8_t(from + i);
    return d;
}

// What the transaction takes from the read events until it has `want` bytes or a wait runs out.
Bytes TakeUntil(Program& p, size_t want) {
    EthernetLink link = EthernetLinkOf(p);
    Bytes got;
    while (got.size() < want) {
        const auto bytes = link.Read();
        if (bytes.empty()) break;
        got.insert(got.end(), bytes.begin(), bytes.end());
    }
    return got;
}

// Bytes that reach the PC during the read event's pause, before the socket has announced them, are
// taken by that event.
TEST_F(ReadEvents, WhatCameDuringThePauseIsTaken) {
    QTcpSocket& sock = *p.Main.ClientSocket1;
    const Bytes d = Numbered(64);
    sock.blockSignals(true);
    Send(Bytes(d.begin(), d.begin() + 40));
    ASSERT_TRUE(PumpUntil([&] { return sock.bytesAvailable() >= 40; }, testsupport::GenerousBoundMs));
    Send(Bytes(d.begin() + 40, d.end()));  // arrives at the PC, not yet read by the socket
    int arrived = 0;
    for (int i = 0; i < 2000 && arrived < 24; ++i) {
        ioctl(int(sock.socketDescriptor()), FIONREAD, &arrived);
        if (arrived < 24) ui::Sleep(1);
    }
    ASSERT_EQ(arrived, 24);
    sock.blockSignals(false);
    ClientSocket1Read(p);
    EXPECT_EQ(p.Serial.EthRxCount, 64);
    EXPECT_EQ(Bytes(p.Serial.EthRxBuffer.begin(), p.Serial.EthRxBuffer.begin() + 64), d);
}

// A read event that the transaction has not taken keeps its bytes: the next event puts its own after
// them, up to the 101 of the buffer, and the rest waits until the transaction has taken the first.
TEST_F(ReadEvents, AnEventNotYetTakenIsNeverOverwritten) {
    const Bytes d = Numbered(150);
    Send(Bytes(d.begin(), d.begin() + 40));
    ASSERT_TRUE(PumpUntil([&] { return p.Serial.EthRxCount == 40; }, testsupport::GenerousBoundMs));
    Send(Bytes(d.begin() + 40, d.end()));
    ASSERT_TRUE(PumpUntil([&] { return p.Serial.EthRxCount == 101; }, testsupport::GenerousBoundMs)) << p.Serial.EthRxCount;
    EXPECT_EQ(Bytes(p.Serial.EthRxBuffer.begin(), p.Serial.EthRxBuffer.end()), Bytes(d.begin(), d.begin() + 101));
    EXPECT_EQ(TakeUntil(p, d.size()), d);
}

// The module forwards a block in segments of its own (40 + 24 bytes 10 ms apart; 120 + 120) while
// the transaction is busy with its windows: it still receives every byte, in order.
TEST_F(ReadEvents, ABlockInTwoSegmentsReachesTheTransaction) {
    const int fd = int(peer->socketDescriptor());
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // each write its own segment
    for (const std::vector<size_t>& segments : {std::vector<size_t>{40, 24}, std::vector<size_t>{120, 120}}) {
        SCOPED_TRACE(segments[0]);
        const Bytes d = Numbered(segments[0] + segments[1], uint8_t(segments[0]));
        std::atomic<bool> done{false};
        std::thread module([&] {
            ::send(fd, d.data(), segments[0], MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::send(fd, d.data() + segments[0], segments[1], MSG_NOSIGNAL);
            done = true;
        });
        // The read events run in the windows' pumping; the transaction takes them afterwards.
        const bool sent = PumpUntil([&] { return done.load(); }, testsupport::GenerousBoundMs);
        module.join();
        ASSERT_TRUE(sent);
        PumpUntil([] { return false; }, 150);
        EXPECT_EQ(TakeUntil(p, d.size()), d);
    }
}

TEST_F(ReadEvents, PeerClosingIsASocketError) {
    p.Connect.LinkMode = LinkEthernet;
    p.Connect.EthernetLinked = 1;
    ui::ScopedResponder r;
    peer->close();
    ASSERT_TRUE(PumpUntil([&] { return ClientSocketErrorCount(p) == 1; }, testsupport::GenerousBoundMs));
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[0].text,
              "ETHERNET error: Opening IP: 127.0.0.5. Verify if the IP is Correct and the Processor is Switched ON");
    EXPECT_EQ(r.calls[1].text, "Asynchronous socket error 10054");
    EXPECT_EQ(p.Connect.LinkMode, LinkOffline);
}

// A board behind a plain TCP peer on loopback, in this thread: it answers a probe byte by byte on
// each connection the host opens (start, command, memory, the memory again unanswered, the length's
// low byte, end), and can keep the end's answer back.
class BoardPeer : public ::testing::Test {
protected:
    Program p;
    QTcpServer server;
    QTcpSocket* board = nullptr;
    int pos = 0;
    bool silentEnd = false;

    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress("127.0.0.5"), DeviceTcpPort));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* c = server.nextPendingConnection()) {
                board = c;
                pos = 0;
                QObject::connect(c, &QTcpSocket::readyRead, [this, c] { Answer(c); });
            }
        });
        SetClientSocketAddress(p, "127.0.0.5");
    }
    void TearDown() override { CloseClientSocket(p); }

    void Answer(QTcpSocket* c) {
        for (char ch : c->readAll()) {
            const uint8_t b = uint8_t(ch);
            const int at = pos;
            pos = (pos + 1) % 7;
            if (at == 3 || at == 4 || (at == 6 && silentEnd)) continue;
            Write(at == 0 ? StartByte : at == 6 ? EndByte : b);
        }
    }
    void Write(uint8_t b) {
        board->write(reinterpret_cast<const char*>(&b), 1);
        board->flush();
    }
    bool History(const std::string& t) const {
        const auto& h = p.Library.InfoHistory;
        return std::find(h.begin(), h.end(), t) != h.end();
    }
};

// An END that comes after its wait ran out is no answer to anything that follows: not on a new
// connection, and not on the same one once the next byte has gone out.
TEST_F(BoardPeer, ALateEndIsNotTheNextAnswer) {
    silentEnd = true;
    EXPECT_EQ(SendCommandEthernet(p, CmdProbe, 0, 0, false), 1);
    EXPECT_EQ(p.Library.Info, "Sending END...");
    silentEnd = false;
    Write(EndByte);  // the late END
    ASSERT_TRUE(PumpUntil([&] { return p.Serial.EthRxReady == 1; }, testsupport::GenerousBoundMs));
    ui::ScopedResponder r;
    EXPECT_EQ(SendCommandEthernet(p, CmdProbe, 0, 0, false), 0);
    EXPECT_FALSE(History("  " KOR_EXCL "ERROR!! DATA NO VALID(85)"));
    EXPECT_EQ(p.Library.Info, "Communication OK...");
    EXPECT_TRUE(r.calls.empty());
    // The same connection: a late byte, then a start byte whose answer is awaited.
    Write(EndByte);
    ASSERT_TRUE(PumpUntil([&] { return p.Serial.EthRxReady == 1; }, testsupport::GenerousBoundMs));
    EthernetLink link = EthernetLinkOf(p);
    link.Send(&StartByte, 1);
    uint8_t answer = 0;
    ASSERT_TRUE(link.Reply(answer));
    EXPECT_EQ(answer, StartByte);
}

}  // namespace
