// Answers that do not fit their step. A board that answers once after the host stopped waiting: the
// late byte waits on the line (the bridge and the pseudo-terminal keep it while the device is
// closed), and the next press must not take it for its own answer. A board that sends more bytes
// with a block of a read than the block holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Fixture.h"
#include "support/Eventually.h"
#include "ui/Dialogs.h"

using namespace kormund;
using namespace kortest;

namespace {

#define EXCL "\xA1\xA1"

// The board's answers to a probe: start, command, memory, length, end.
constexpr size_t ProbeEndAnswer = 4;

// Waits, with a bound, until the board has sent `n` bytes in all (the late one among them).
bool SentAtLeast(const BoardRig& rig, size_t n) {
    return testsupport::Eventually([&] { return rig.pty->Sent().size() >= n; });
}

bool Showed(const Program& p, const std::string& text) {
    const auto& h = p.Library.InfoHistory;
    return std::find(h.begin(), h.end(), text) != h.end();
}

class Answers : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        rig.board.SetMemory(1, TestImage(5, 3));
        const auto lib = TestLibrary({TestImage(5, 1, "One")});
        WriteFile(wd.Path(ModelLibraryFileName(3)), lib.data(), lib.size());
    }
    // The probe's end answered after the link's own wait for it.
    void ProbeEndLate(std::chrono::milliseconds by) {
        rig.pty->SetFaults({.lateByteAt = rig.pty->Sent().size() + ProbeEndAnswer, .lateBy = by});
    }
};

// USB: the first press fails (its end answer came after the 1000 ms read time-out); the next, once
// that answer has come, connects and selects the model of memory 1.
TEST_F(Answers, LateOnceUsbConnectsAtTheNextPress) {
    ui::ScopedResponder r;
    OffLineBClick(p, TagOffline);
    ProbeEndLate(std::chrono::milliseconds(1100));
    const size_t late = rig.pty->Sent().size() + ProbeEndAnswer;
    OffLineBClick(p, TagUsb);
    EXPECT_EQ(p.Connect.LinkMode, LinkOffline);
    ASSERT_TRUE(SentAtLeast(rig, late + 1));
    r.calls.clear();
    p.Library.InfoHistory.clear();

    OffLineBClick(p, TagUsb);
    EXPECT_TRUE(r.calls.empty()) << r.MessageTexts().front();
    EXPECT_FALSE(Showed(p, "  " EXCL "ERROR!! HEADER NO VALID(85)"));
    EXPECT_EQ(p.Connect.LinkMode, LinkUsb);
    EXPECT_EQ(p.Library.ConnectedL, "Status : USB");
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, 3);
    EXPECT_FALSE(p.Usb.IsOpen());
}

// The serial port: the end answer after the 2000 ms reply wait; the next probe and a read of
// memory 1 take only their own answers.
TEST_F(Answers, LateOnceSerialProbeAndReadAtTheNextTry) {
    setenv("KORMUND_COM1", rig.pty->SlavePath().c_str(), 1);
    p.Connect.SerialLinked = 1;
    ui::ScopedResponder r;
    ProbeEndLate(std::chrono::milliseconds(2100));
    const size_t late = rig.pty->Sent().size() + ProbeEndAnswer;
    EXPECT_EQ(SendCommandSerial(p, CmdProbe, 0, 0, false), 1);
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{SerialTimeoutText}));
    ASSERT_TRUE(SentAtLeast(rig, late + 1));
    r.calls.clear();
    p.Library.InfoHistory.clear();

    p.Connect.SerialLinked = 1;
    EXPECT_EQ(SendCommandSerial(p, CmdProbe, 0, 0, false), 0) << p.Library.Info;
    EXPECT_FALSE(Showed(p, "  " EXCL "ERROR!! HEADER NO VALID(85)"));
    ReadMemorySerial(p, 1);
    EXPECT_TRUE(r.calls.empty()) << r.MessageTexts().front();
    const Bytes img = TestImage(5, 3);
    EXPECT_TRUE(std::equal(img.begin(), img.end(), p.Serial.ReceiveBuffer.begin()));
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, 3);
    p.Serial.Comm1.Disconnect();
    unsetenv("KORMUND_COM1");
}

// USB: block 1 of a 200-byte memory comes with 10 bytes more; the read fails with the length's words
// and the header is not taken.
TEST_F(Answers, UsbReadOfABlockWithMoreBytesThanAskedFails) {
    ui::ScopedResponder r;
    OffLineBClick(p, TagUsb);
    ASSERT_EQ(p.Connect.LinkMode, LinkUsb);
    Bytes image = TestImage(5, 8);
    image.resize(200);
    const uint8_t Foreign = 0xC3;
    std::replace(image.begin(), image.end(), Foreign, uint8_t(Foreign + 1));  // foreign bytes stand out
    rig.board.SetMemory(2, image);
    rig.board.SetFaults({.surplusAtBlock = 1, .surplus = Bytes(10, Foreign)});
    p.Library.ComboBox1ItemIndex = -1;
    p.Serial.ReceiveBuffer.fill(0);
    p.Library.InfoHistory.clear();
    ReadMemoryUsb(p, 2);
    UsbClose(p.Usb);
    EXPECT_TRUE(Showed(p, SurplusDataText));
    EXPECT_FALSE(Showed(p, "Comunication is OK..."));
    EXPECT_EQ(std::count(p.Serial.ReceiveBuffer.begin(), p.Serial.ReceiveBuffer.end(), Foreign), 0);
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, -1);
    EXPECT_TRUE(r.calls.empty()) << r.MessageTexts().front();
}

}  // namespace
