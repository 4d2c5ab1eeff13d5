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

// A board at the cable's pace that sends bytes its memory does not hold: right after the length or
// after a block, byte by byte as the line carries them, so that they come after the host has its
// step's bytes; or a wrong end byte. Over USB and over the serial port the read fails, and the model
// header is not taken from it.
struct Foreign {
    const char* name;
    bool serial;
    size_t length;
    int afterBlock;   // -1: right after the length
    uint8_t byte;     // the foreign bytes' value; 7 would name another model from image byte 4
    bool wrongEnd = false;  // no foreign bytes: the end byte is 0x56
    friend void PrintTo(const Foreign& c, std::ostream* os) { *os << c.name; }
};

class PacedBoardSendsMore : public Answers, public ::testing::WithParamInterface<Foreign> {
protected:
    void TearDown() override {
        p.Serial.Comm1.Disconnect();
        unsetenv("KORMUND_COM1");
    }
};

TEST_P(PacedBoardSendsMore, TheReadFailsAndNoModelIsTaken) {
    const Foreign& c = GetParam();
    ui::ScopedResponder r;
    if (c.serial) {
        setenv("KORMUND_COM1", rig.pty->SlavePath().c_str(), 1);
        p.Connect.SerialLinked = 1;
    } else {
        OffLineBClick(p, TagUsb);
        ASSERT_EQ(p.Connect.LinkMode, LinkUsb);
    }
    Bytes image = TestImage(5, 9);
    image.resize(c.length);
    std::replace(image.begin(), image.end(), c.byte, uint8_t(c.byte + 1));  // the foreign bytes stand out
    rig.board.SetMemory(2, image);
    sim::Xelb22Faults f;
    if (c.wrongEnd) {
        f.readEndByte = 0x56;
    } else {
        f.surplus = Bytes(10, c.byte);
        f.surplusAfterLength = c.afterBlock < 0;
        f.surplusAtBlock = c.afterBlock;
    }
    rig.board.SetFaults(f);
    rig.board.lineBaud = 57600;
    p.Library.ComboBox1ItemIndex = -1;
    p.Library.InfoHistory.clear();
    if (c.serial) {
        ReadMemorySerial(p, 2);
    } else {
        ReadMemoryUsb(p, 2);
        UsbClose(p.Usb);
    }
    EXPECT_FALSE(Showed(p, "Comunication is OK..."));
    // The foreign bytes shift the rest: the read stops at the surplus or at the byte taken for END.
    EXPECT_TRUE(Showed(p, " ERROR FINAL...") || (!c.wrongEnd && Showed(p, SurplusDataText)));
    EXPECT_EQ(p.Library.ComboBox1ItemIndex, -1) << "a model was taken from the read";
    EXPECT_TRUE(r.calls.empty()) << r.MessageTexts().front();
}

// The same board with nothing more: the read and its quiet wait after END take the memory.
TEST_F(Answers, PacedReadOfTheMemoryAloneTakesItsModel) {
    ui::ScopedResponder r;
    OffLineBClick(p, TagUsb);
    ASSERT_EQ(p.Connect.LinkMode, LinkUsb);
    const Bytes image = TestImage(5, 3);
    rig.board.SetMemory(2, Bytes(image.begin(), image.begin() + 192));
    rig.board.lineBaud = 57600;
    for (bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "USB");
        p.Library.ComboBox1ItemIndex = -1;
        p.Serial.ReceiveBuffer.fill(0);
        p.Library.InfoHistory.clear();
        if (serial) {
            setenv("KORMUND_COM1", rig.pty->SlavePath().c_str(), 1);
            p.Connect.SerialLinked = 1;
            ReadMemorySerial(p, 2);
            p.Serial.Comm1.Disconnect();
            unsetenv("KORMUND_COM1");
        } else {
            ReadMemoryUsb(p, 2);
            UsbClose(p.Usb);
        }
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + 192, p.Serial.ReceiveBuffer.begin()));
        EXPECT_TRUE(Showed(p, "Comunication is OK..."));
        EXPECT_EQ(p.Library.ComboBox1ItemIndex, 3);
    }
    EXPECT_TRUE(r.calls.empty()) << r.MessageTexts().front();
}

INSTANTIATE_TEST_SUITE_P(Reads, PacedBoardSendsMore, ::testing::Values(
    Foreign{"Usb192AfterTheLength", false, 192, -1, 7}, Foreign{"Usb256AfterTheLastBlock", false, 256, 3, 0x55},
    Foreign{"Usb3584AfterTheLength", false, 3584, -1, 7}, Foreign{"Usb200AfterBlock1", false, 200, 1, 7},
    Foreign{"UsbWrongEnd", false, 64, -1, 0, true},
    Foreign{"Serial192AfterTheLength", true, 192, -1, 7}, Foreign{"Serial256AfterTheLastBlock", true, 256, 3, 0x55},
    Foreign{"Serial200AfterBlock1", true, 200, 1, 7}, Foreign{"SerialWrongEnd", true, 64, -1, 0, true}),
    [](const ::testing::TestParamInfo<Foreign>& i) { return std::string(i.param.name); });

}  // namespace
