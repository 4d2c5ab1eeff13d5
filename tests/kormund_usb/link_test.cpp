// Command and receive transactions and the link choice against the simulated board on a real
// pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Fixture.h"
#include "support/Eventually.h"
#include "ui/Dialogs.h"

using namespace kormund;
using namespace kortest;

namespace {

#define EXCL "\xA1\xA1"

class Link : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        ui::ScopedResponder r;
        OffLineBClick(p, TagOffline);
        UsbConnect(p);  // configures the device at 57600 baud
        ASSERT_EQ(p.Connect.LinkMode, LinkUsb);
        ASSERT_TRUE(r.calls.empty());
    }
    void Fill(uint16_t n, uint8_t seed) {
        for (size_t i = 0; i < n; ++i) p.Serial.ImageBuffer[i] = uint8_t(i * 31 + seed);
    }
    void WriteLibraryFor(int index, const std::vector<Bytes>& images) {
        auto lib = TestLibrary(images);
        WriteFile(wd.Path(ModelLibraryFileName(index)), lib.data(), lib.size());
    }
};

TEST_F(Link, TransactionLengths) {
    struct Case { uint16_t length; uint8_t cmd, mem; size_t blocks; bool rest; } cases[] = {
        {0, CmdWriteMemory, 2, 0, false},   {1, CmdWriteMemory, 2, 0, true},
        {7, CmdWriteMemory, 2, 0, true},    {3570, CmdWriteMemory, 2, 55, true},
        {7680, CmdUploadDspProgram, 15, 120, false},
    };
    for (const auto& c : cases) {
        Fill(c.length, uint8_t(c.length));
        const size_t hostBefore = rig.pty->Received().size(), boardBefore = rig.pty->Sent().size();
        ui::ScopedResponder r;
        ASSERT_EQ(SendCommandUsb(p, c.cmd, c.mem, c.length, true), 0) << c.length;
        EXPECT_TRUE(r.calls.empty());
        EXPECT_FALSE(p.Usb.IsOpen());
        EXPECT_FALSE(p.Serial.Visible);
        const auto cmds = rig.board.Commands();
        ASSERT_FALSE(cmds.empty());
        EXPECT_EQ(cmds.back().cmd, c.cmd);
        EXPECT_EQ(cmds.back().mem, c.mem);
        EXPECT_EQ(cmds.back().length, c.length);
        EXPECT_EQ(rig.board.Memory(c.mem), Bytes(p.Serial.ImageBuffer.begin(), p.Serial.ImageBuffer.begin() + c.length));
        // start, command, memory twice, two length bytes, the data, end
        EXPECT_EQ(rig.pty->Received().size() - hostBefore, size_t(c.length) + 7u);
        // one answer per step and per block
        EXPECT_EQ(rig.pty->Sent().size() - boardBefore, 5u + c.blocks + (c.rest ? 1 : 0));
        EXPECT_EQ(p.Library.ProgressBar.MaxValue, c.length);
    }
}

TEST_F(Link, APacedBoardTakesAtLeastTheLineTimeOfEveryByte) {
    // Each byte in either direction spends its time on the line, counted from when it came off
    // the terminal; an early wake-up of the board must never let an answer out before that.
    for (uint32_t baud : {9600u, 19200u}) {
        SCOPED_TRACE(baud);
        rig.board.lineBaud = baud;
        Fill(70, uint8_t(baud));
        const size_t hostBefore = rig.pty->Received().size(), boardBefore = rig.pty->Sent().size();
        ui::ScopedResponder r;
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(SendCommandUsb(p, CmdWriteMemory, 3, 70, false), 0);
        const auto took = std::chrono::steady_clock::now() - t0;
        const size_t bytes = (rig.pty->Received().size() - hostBefore) + (rig.pty->Sent().size() - boardBefore);
        EXPECT_EQ(bytes, 70u + 7u + 5u + 2u);  // the steps, one block and a rest
        EXPECT_GE(took, std::chrono::nanoseconds(uint64_t(bytes) * 10'000'000'000u / baud));
        EXPECT_EQ(rig.board.Memory(3), Bytes(p.Serial.ImageBuffer.begin(), p.Serial.ImageBuffer.begin() + 70));
    }
    rig.board.lineBaud = 0;
}

TEST_F(Link, StatusTextsInOrder) {
    Fill(7, 1);
    p.Library.InfoHistory.clear();
    p.Serial.InfoHistory.clear();
    ASSERT_EQ(SendCommandUsb(p, CmdWriteMemory, 1, 7, true), 0);
    const std::vector<std::string> expected = {"Sending START...", "Received START...", "Sending COMMAND...",
        "Received COMMAND...", "Sending PROGRAM NUMBER...", "Received Program Number...", "Sending LONG...",
        "Received LONG...", "Sending DATA... to Memory 1", "Sending END...", "Received END...",
        "Communication OK..."};
    EXPECT_EQ(p.Library.InfoHistory, expected);
    EXPECT_EQ(p.Serial.Info, "Communication OK...");
    EXPECT_EQ(p.Serial.Info_Com_Label, "Comunication: USB");
    Fill(64, 2);
    p.Library.InfoHistory.clear();
    ASSERT_EQ(SendCommandUsb(p, CmdUploadDspProgram, 15, 64, false), 0);
    EXPECT_EQ(p.Library.InfoHistory[8], "Sending DATA... DSP Program ");
}

TEST_F(Link, FailuresOfTheCommandTransaction) {
    struct Case {
        const char* name;
        std::function<void(sim::Xelb22Board&)> setup;
        uint8_t mem;
        std::string info;       // library Info afterwards ("" = not checked)
        size_t dialogs;
        bool leftOpen;
    } cases[] = {
        {"wrong start", [](auto& b) { b.SetFaults({.wrongStartEcho = true}); }, 1, "  " EXCL "ERROR!! HEADER NO VALID(0)", 0, true},
        {"wrong length", [](auto& b) { b.SetFaults({.wrongLengthEcho = true}); }, 1, EXCL "ERROR!! DATA NO VALID (Long)", 0, true},
        {"silent", [](auto& b) { b.SetFaults({.silent = true}); }, 1, "Sending START...", 0, true},
        {"protected", [](auto& b) { b.SetProtected(3, true); }, 3, "", 1, false},
    };
    rig.board.innerTimeoutMs = 300;  // back to waiting for a start byte soon after a failure
    for (const auto& c : cases) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        rig.board.SetFaults({});
        c.setup(rig.board);
        Fill(3570, 9);
        ui::ScopedResponder r;
        EXPECT_EQ(SendCommandUsb(p, CmdWriteMemory, c.mem, 3570, true), 1) << c.name;
        if (!c.info.empty()) {
            EXPECT_EQ(p.Library.Info, c.info) << c.name;
        }
        ASSERT_EQ(r.MessageTexts().size(), c.dialogs) << c.name;
        EXPECT_EQ(p.Usb.IsOpen(), c.leftOpen) << c.name;
        UsbClose(p.Usb);
        EXPECT_TRUE(rig.board.IsBlank(c.mem)) << c.name;
        if (c.dialogs) {
            EXPECT_EQ(r.MessageTexts()[0], ProtectedText);
            EXPECT_EQ(r.calls[0].type, ui::MsgType::Information);
            EXPECT_EQ(r.calls[0].buttons, ui::Buttons::Yes);
        }
    }
}

TEST_F(Link, CurrentMemoryCommandUpdatesTheSpin) {
    rig.board.SetCurrentMemory(5);
    p.Main.NProgramSpin.Value = 3;
    ASSERT_EQ(SendCommandUsb(p, CmdCurrentMemory, 3, 0, false), 0);
    EXPECT_EQ(p.Main.NProgramSpin.Value, 5);
}

TEST_F(Link, KeyboardLockAsksFirst) {
    ui::ScopedResponder r;
    r.answers = {ui::Answer::Cancel, ui::Answer::OK};
    const size_t before = rig.board.Commands().size();
    SendKeyboardLock(p, true);
    EXPECT_EQ(rig.board.Commands().size(), before);
    SendKeyboardLock(p, true);
    EXPECT_EQ(rig.board.KeyboardLock(), 0xFF);
    EXPECT_EQ(r.MessageTexts()[0], "Do you want to LOCK the Keyboard?");
    EXPECT_EQ(r.calls[0].buttons, ui::Buttons::OKCancel);
}

TEST_F(Link, ReadsAMemoryIn55BlocksAndARest) {
    const Bytes img = TestImage(5, 42);
    rig.board.SetMemory(1, img);
    WriteLibraryFor(3, {TestImage(5, 1), TestImage(5, 2)});
    for (size_t split : {size_t(0), size_t(40)}) {
        rig.board.splitSendAt = split;
        p.Serial.ReceiveBuffer.fill(0);
        p.Library.ComboBox1ItemIndex = -1;
        const size_t hostBefore = rig.pty->Received().size();
        ui::ScopedResponder r;
        ReadMemoryUsb(p, 1);
        EXPECT_TRUE(r.calls.empty()) << split;
        EXPECT_EQ(p.Serial.ReceivedLength, 3570);
        EXPECT_TRUE(std::equal(img.begin(), img.end(), p.Serial.ReceiveBuffer.begin())) << split;
        EXPECT_EQ(p.Connect.MemoryNotBlank, 1);
        const auto& h = p.Library.InfoHistory;
        EXPECT_NE(std::find(h.begin(), h.end(), "Comunication is OK..."), h.end());
        // the model header selected the model and opened its library
        EXPECT_EQ(p.Library.ComboBox1ItemIndex, 3);
        EXPECT_FALSE(p.Library.ComboBox1Enabled);
        EXPECT_EQ(p.Library.MemoryCount(), 2);
        EXPECT_TRUE(p.Usb.IsOpen());  // the caller closes it
        UsbClose(p.Usb);
        // command transaction (7 bytes), start, five echoes, 55 + 1 acknowledgements, end echo
        const size_t expected = 7u + 1 + 5 + 56 + 1;
        testsupport::Eventually([&] { return rig.pty->Received().size() - hostBefore >= expected; });  // last echo in flight
        const Bytes host = rig.pty->Received();
        ASSERT_EQ(host.size() - hostBefore, expected);
        // each acknowledgement is the last byte of its block
        const size_t firstAck = hostBefore + 7 + 1 + 5;
        EXPECT_EQ(host[firstAck], img[63]);
        EXPECT_EQ(host[firstAck + 54], img[55 * 64 - 1]);
        EXPECT_EQ(host[firstAck + 55], img[3569]);
    }
}

TEST_F(Link, ReadOfALengthZeroMemory) {
    rig.board.SetMemory(2, {});
    p.Library.InfoHistory.clear();
    ReadMemoryUsb(p, 2);
    UsbClose(p.Usb);
    EXPECT_EQ(p.Serial.ReceivedLength, 0);
    const auto& h = p.Library.InfoHistory;
    EXPECT_EQ(std::count(h.begin(), h.end(), "Receive data..."), 0);
    EXPECT_EQ(std::count(h.begin(), h.end(), "Data Received..."), 1);
    EXPECT_TRUE(p.Library.ComboBox1Enabled);  // the length bytes are no model
}

TEST_F(Link, BlankMemoryReprobesAndSkipsTheHeader) {
    rig.board.SetBlank(1);
    p.Library.ComboBox1ItemIndex = 7;
    ui::ScopedResponder r;
    ReadMemoryUsb(p, 1);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(p.Connect.MemoryNotBlank, 0);
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, 7);  // ApplyMemoryHeader did not run
    EXPECT_EQ(p.Library.ConnectedL, "Status : USB");
    EXPECT_FALSE(p.Usb.IsOpen());
    const auto cmds = rig.board.Commands();
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[cmds.size() - 2].cmd, CmdReadMemory);
    EXPECT_EQ(cmds.back().cmd, CmdProbe);
}

TEST_F(Link, LinkChoiceSelectsTheModelOfMemoryOne) {
    rig.board.SetMemory(1, TestImage(5, 3));
    WriteLibraryFor(3, {TestImage(5, 1, "One"), TestImage(5, 2, "Two")});
    ui::ScopedResponder r;
    OffLineBClick(p, TagUsb);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(p.Connect.LinkMode, LinkUsb);
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, 3);
    EXPECT_FALSE(p.Library.ComboBox1Enabled);
    EXPECT_TRUE(p.Library.SendPanelVisible);
    EXPECT_EQ(p.Library.EditText[1], "Two" + std::string(37, ' '));
    EXPECT_EQ(p.Library.ConnectedL, "Status : USB");
    EXPECT_TRUE(p.Library.Visible);
    EXPECT_FALSE(p.Connect.Visible);
    EXPECT_FALSE(p.Usb.IsOpen());
    EXPECT_FALSE(p.Serial.Visible);
}

TEST_F(Link, LinkChoiceWithABlankBoardUnlocksTheListThenABoardWithAModelDoesNot) {
    rig.board.SetBlank(1);
    ui::ScopedResponder r;
    OffLineBClick(p, TagUsb);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_TRUE(p.Library.ComboBox1Enabled);
    EXPECT_TRUE(p.Library.SendPanelVisible);
    EXPECT_EQ(p.Connect.MemoryNotBlank, 0);
    EXPECT_EQ(p.Connect.LinkMode, LinkUsb);
    EXPECT_FALSE(p.Usb.IsOpen());

    rig.board.SetMemory(1, TestImage(5, 3));
    WriteLibraryFor(3, {TestImage(5, 1)});
    OffLineBClick(p, TagUsb);
    EXPECT_EQ(p.Connect.MemoryNotBlank, 1);
    EXPECT_FALSE(p.Library.ComboBox1Enabled);
    EXPECT_FALSE(p.Usb.IsOpen());
}

TEST_F(Link, LinkChoiceWithADeviceThatIsNoBoard) {
    rig.board.SetFaults({.silent = true});
    ui::ScopedResponder r;
    OffLineBClick(p, TagUsb);
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{NotXelbText}));
    EXPECT_EQ(r.calls[0].type, ui::MsgType::Plain);
    EXPECT_EQ(p.Connect.LinkMode, LinkOffline);
    EXPECT_EQ(p.Connect.UsbLinked, 0);
    EXPECT_EQ(p.Main.InfoLabel, "Status : Offline");
    EXPECT_FALSE(p.Usb.IsOpen());
}

TEST_F(Link, VanishedDeviceReportsAndGoesOffline) {
    Fill(3570, 4);
    rig.pty->HangUp();
    ui::ScopedResponder r;
    EXPECT_EQ(SendCommandUsb(p, CmdWriteMemory, 1, 3570, true), 1);
    ASSERT_FALSE(r.MessageTexts().empty());
    EXPECT_EQ(p.Connect.LinkMode, LinkOffline);
    EXPECT_TRUE(p.Connect.OffLineB.StateOn);
    EXPECT_TRUE(p.Connect.USBButton.StateOn);
    UsbClose(p.Usb);
}

}  // namespace

namespace {

// The serial port component over the same board: COM1 names the pseudo-terminal.
class Serial : public BoardTest {
protected:
    // The board answers from a thread of this process within microseconds, but on a loaded machine
    // that thread can wait for a processor longer than the program's reply wait. A test of the bytes
    // does not hang its verdict on that; the time-out's own tests set the program's wait back.
    static constexpr int RoomyReplyWaitMs = 60000;
    void SetUp() override {
        setenv("KORMUND_COM1", rig.pty->SlavePath().c_str(), 1);
        BoardTest::SetUp();
        p.Connect.SerialLinked = 1;
        p.Serial.Wait_Timer.setInterval(RoomyReplyWaitMs);
    }
    // What a failed transfer needs to be told apart: the boxes, the steps it reached, and how far
    // the board got (an answer the board never sent, or one it sent and the transfer missed).
    std::string Seen(const ui::ScopedResponder& r) const {
        std::string seen;
        for (const auto& t : r.MessageTexts()) seen += "box: " + t + "\n";
        const auto& h = p.Library.InfoHistory;
        for (size_t i = h.size() - std::min<size_t>(h.size(), 6); i < h.size(); ++i) seen += "step: " + h[i] + "\n";
        seen += "board: got " + std::to_string(rig.pty->Received().size()) + " bytes, sent " +
                std::to_string(rig.pty->Sent().size()) + "\n";
        return seen;
    }
    void TearDown() override {
        p.Serial.Comm1.Disconnect();
        unsetenv("KORMUND_COM1");
    }
};

TEST_F(Serial, WritesAndReadsAMemory) {
    const Bytes img = TestImage(6, 77);
    std::copy(img.begin(), img.end(), p.Serial.ImageBuffer.begin());
    ui::ScopedResponder r;
    ASSERT_EQ(SendCommandSerial(p, CmdWriteMemory, 2, uint16_t(img.size()), true), 0);
    EXPECT_EQ(rig.board.Memory(2), img);
    EXPECT_EQ(p.Library.Info, "Communication OK...");
    auto lib = TestLibrary({img});
    WriteFile(wd.Path(ModelLibraryFileName(4)), lib.data(), lib.size());
    ReadMemorySerial(p, 2);
    const std::string seen = Seen(r);
    EXPECT_TRUE(r.calls.empty()) << seen;
    const auto wrong = std::mismatch(img.begin(), img.end(), p.Serial.ReceiveBuffer.begin()).first;
    EXPECT_EQ(wrong - img.begin(), long(img.size())) << "the first wrong byte\n" << seen;
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, 4);
}

// Windows that take their time to repaint: each refresh outlasts the port's 70 ms polling, so the
// board's answer to a byte arrives while the windows are pumped after it.
class SlowWindows : public FormHost {
public:
    void Sync() override { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }
};

TEST_F(Serial, ReplyThatComesWhileTheWindowsArePumpedIsNotLost) {
    const Bytes img = TestImage(6, 5);
    rig.board.SetMemory(3, Bytes(img.begin(), img.begin() + 40));  // no block, a rest of 40
    auto lib = TestLibrary({img});
    WriteFile(wd.Path(ModelLibraryFileName(4)), lib.data(), lib.size());
    SlowWindows windows;
    p.Host = &windows;
    ui::ScopedResponder r;
    ReadMemorySerial(p, 3);
    p.Host = nullptr;
    EXPECT_TRUE(r.calls.empty()) << r.MessageTexts().front();
    EXPECT_EQ(p.Connect.SerialLinked, 1);
    EXPECT_EQ(p.Serial.ReceivedLength, 40);
    EXPECT_TRUE(std::equal(img.begin(), img.begin() + 40, p.Serial.ReceiveBuffer.begin()));
    const auto& h = p.Library.InfoHistory;
    EXPECT_NE(std::find(h.begin(), h.end(), "Comunication is OK..."), h.end());
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, 4);  // the model header ran
}

TEST_F(Serial, SilenceGivesTheComPortMessageAndOffline) {
    p.Serial.Wait_Timer.setInterval(SerialReplyWaitMs);
    rig.board.SetFaults({.silent = true});
    ui::ScopedResponder r;
    EXPECT_EQ(SendCommandSerial(p, CmdResetDsp, 0, 0, true), 1);
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{SerialTimeoutText}));
    EXPECT_EQ(r.BeepCount(ui::BeepKind::Default), 1u);
    EXPECT_EQ(p.Connect.SerialLinked, 0);
    EXPECT_TRUE(p.Connect.OffLineB.StateOn);
    EXPECT_TRUE(p.Connect.Com1B.StateOn);
    EXPECT_FALSE(p.Serial.Visible);
}

// One answer of the board comes late, by several of the port's polls: whatever step it answers,
// the write and the read take it and go on. A 200-byte memory: three blocks and a rest of 8.
struct LateAnswer {
    const char* name;
    size_t index;  // among the bytes the board sends: the write's 9, the read command's 5, then the read's
};

class SerialLate : public Serial, public ::testing::WithParamInterface<LateAnswer> {};

TEST_P(SerialLate, TheWriteAndTheReadTakeItAndGoOn) {
    Bytes img = TestImage(6, 21);
    img.resize(200);
    std::copy(img.begin(), img.end(), p.Serial.ImageBuffer.begin());
    auto lib = TestLibrary({TestImage(6, 21)});
    WriteFile(wd.Path(ModelLibraryFileName(4)), lib.data(), lib.size());
    const size_t late = rig.pty->Sent().size() + GetParam().index;
    rig.pty->SetFaults({.lateByteAt = late, .lateBy = std::chrono::milliseconds(300)});
    ui::ScopedResponder r;
    ASSERT_EQ(SendCommandSerial(p, CmdWriteMemory, 2, uint16_t(img.size()), true), 0) << Seen(r);
    EXPECT_EQ(rig.board.Memory(2), img);
    p.Serial.ReceiveBuffer.fill(0);
    ReadMemorySerial(p, 2);
    EXPECT_TRUE(r.calls.empty()) << Seen(r);
    EXPECT_EQ(p.Serial.ReceivedLength, 200);
    EXPECT_TRUE(std::equal(img.begin(), img.end(), p.Serial.ReceiveBuffer.begin())) << Seen(r);
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, 4);
    EXPECT_GT(rig.pty->Sent().size(), late);  // the late byte went out
}

INSTANTIATE_TEST_SUITE_P(AnswerComesLate, SerialLate,
                         ::testing::Values(LateAnswer{"WriteStart", 0}, LateAnswer{"WriteBlock", 5},
                                           LateAnswer{"WriteEnd", 8}, LateAnswer{"ReadCommandEnd", 13},
                                           LateAnswer{"ReadBegin", 14}, LateAnswer{"ReadLength", 18},
                                           LateAnswer{"FirstByteOfABlock", 83}, LateAnswer{"InsideABlock", 100},
                                           LateAnswer{"LastByteOfABlock", 146}, LateAnswer{"TheRest", 211},
                                           LateAnswer{"ReadEnd", 219}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST_F(Link, UpdateRefusesALibraryOfMoreThan13Memories) {
    std::vector<Bytes> images;
    for (int i = 0; i < 14; ++i) images.push_back(TestImage(5, i));
    p.Library.LibraryBuffer = TestLibrary(images);
    const size_t before = rig.board.Commands().size();
    ui::ScopedResponder r;
    Send1Click(p);
    ASSERT_EQ(r.MessageTexts().size(), 1u);
    EXPECT_EQ(r.MessageTexts()[0], "This library holds 14 memories; a Xelb 22 has only 13. Nothing was sent.");
    EXPECT_EQ(rig.board.Commands().size(), before);
    EXPECT_TRUE(p.Library.Send1Enabled);
    EXPECT_EQ(p.Main.LibrarySendBusy, 0);
}

}  // namespace
