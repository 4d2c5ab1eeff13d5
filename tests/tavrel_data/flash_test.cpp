// Flashing against the simulated Xelb-24 board on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "Fixtures.h"
#include "harness/PtyBoard.h"
#include "support/Eventually.h"
#include "tavrel/D2XXUnit.h"
#include "tavrel/Flashing.h"
#include "tavrel/UpdateLog.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"
#include "xelb24/Xelb24Board.h"

using namespace tavrel;

namespace {

const std::string SampleFirmware = std::string(SAMPLE_FOLDER) + "soxelb24.fw";

class RecordingView : public ProgressView {
public:
    std::vector<std::string> texts;
    std::vector<int> maxima;
    int progress = -1;
    void SetInfoText(const std::string& t) override { texts.push_back(t); }
    void SetGaugeMax(int m) override { maxima.push_back(m); }
    void SetGaugeProgress(int p) override { progress = p; }
    void RepaintInfo() override {}
    bool Showed(const std::string& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
};

// One board on a pseudo-terminal, a fresh link, log and flashing unit for each program run.
class FlashRig {
public:
    fixtures::TempDir dir;
    xelb24::Xelb24Board board;
    std::unique_ptr<sim::PtyBoard> pty;
    std::unique_ptr<sim::ScopedDeviceList> devices;
    std::unique_ptr<UpdateLog> log;
    std::unique_ptr<D2XXUnit> usb;
    RecordingView view;
    std::unique_ptr<FlashUnit> flash;
    ui::ScopedResponder responder;

    explicit FlashRig(sim::Faults lineFaults = {}) {
        pty = std::make_unique<sim::PtyBoard>([this](sim::BoardLink& l) { board.Serve(l); }, lineFaults);
        devices = std::make_unique<sim::ScopedDeviceList>(std::vector<std::string>{pty->SlavePath()});
        NewRun();
    }
    ~FlashRig() { pty.reset(); }

    // A new program run: its own link state, log and image.
    void NewRun() {
        ftd2xx::ForgetSettings();
        log = std::make_unique<UpdateLog>(dir.Path());
        log->DeleteLog();
        usb = std::make_unique<D2XXUnit>();
        usb->UsbBaudRate = 115200;
        flash = std::make_unique<FlashUnit>(*usb, *log, view);
        view = RecordingView();
    }

    // The update's way in: connect, then ask for the boot loader (the device stays open).
    void EnterBootLoader() {
        ASSERT_FALSE(usb->CabinetConnect(0));
        ASSERT_FALSE(usb->EnterBootLoader(0));
    }
    // Recovery: the board answers only its boot loader, so the connect fails and device 0 is opened.
    void OpenForRecovery() {
        ASSERT_TRUE(usb->CabinetConnect(0));
        ASSERT_EQ(usb->UsbOpen(0), FT_OK);
    }
    // Short time-outs on the open device so that a silent board costs little, yet long enough that
    // a loaded machine does not make an answering board look silent. Such a board answers nothing
    // late either: a short quiet wait after each time-out.
    void ShortTimeouts(uint32_t ms = 150) {
        usb->UsbReadTimeout = usb->UsbWriteTimeout = ms;
        usb->UsbSetTimeouts(ms, ms);
        flash->QuietMs = 20;
        flash->AnswerLimitMs = 4 * ms;
    }
    std::vector<std::string> Log() const { return fixtures::LogTexts(log->Path()); }
    bool Logged(const std::string& line) const {
        const auto l = Log();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
};

FirmwareImageArray& SampleImage() {
    static auto image = [] {
        auto img = std::make_unique<FirmwareImageArray>();
        std::string error;
        if (!ReadHexFile(SampleFirmware, *img, error)) ADD_FAILURE() << error;
        return img;
    }();
    return *image;
}

// Program memory equals the image outside the boot area (24 bits of each word), and the boot area
// holds the boot loader as it was made.
void ExpectMemoryIsImage(const std::vector<uint32_t>& mem) {
    const auto& img = SampleImage();
    ASSERT_EQ(mem.size(), 0xC000u);
    size_t mismatches = 0;
    for (uint32_t w = 0; w < mem.size(); ++w) {
        const uint32_t want = InBootArea(2 * w) ? xelb24::Xelb24Board::BootLoaderWord(w) : img[w] & 0xFFFFFF;
        if (mem[w] != want && ++mismatches <= 5) ADD_FAILURE() << "word " << w << ": " << mem[w] << " != " << want;
    }
    EXPECT_EQ(mismatches, 0u);
}

// The board runs in its own thread: wait for it to act on the last byte it was sent.
bool Eventually(const std::function<bool()>& condition) { return testsupport::WaitFor(condition); }

}  // namespace

TEST(Flash, FullRewriteWithResendsEndsWithTheImage) {
    FlashRig rig;
    xelb24::BoardFaults f;
    f.nakAtPc = {{0x0, 2}, {0x40, 3}, {0x17FC0, 2}, {0x608, 1}, {0x10, 1}};
    rig.board.SetFaults(f);
    rig.EnterBootLoader();
    ASSERT_TRUE(rig.board.InBootLoader());

    EXPECT_FALSE(rig.flash->FlashFirmware(SampleFirmware));

    // Memory, the boot area untouched, the new firmware running with the image's version.
    EXPECT_TRUE(Eventually([&] { return !rig.board.InBootLoader(); }));
    ExpectMemoryIsImage(rig.board.ProgramMemory());
    EXPECT_EQ(rig.board.FirmwareVersion(), std::make_pair(uint8_t(5), uint8_t(3)));
    const auto c = rig.board.Count();
    EXPECT_EQ(c.erases, 1517);
    EXPECT_EQ(c.writes, 12129);
    EXPECT_EQ(c.bootAreaRequests, 0);
    EXPECT_EQ(c.badPackets, 0);
    EXPECT_EQ(c.nonZeroFourthBytes, 2);  // the boot jump's two filler words, sent as FF FF FF FF
    EXPECT_EQ(c.starts, 1);
    EXPECT_EQ(rig.usb->UsbHandle, nullptr);

    // Erase and write skip the boot area and nothing else.
    const auto erased = rig.board.ErasedPcs();
    auto has = [](const std::vector<uint32_t>& v, uint32_t pc) { return std::find(v.begin(), v.end(), pc) != v.end(); };
    EXPECT_TRUE(has(erased, 0xC0));
    EXPECT_FALSE(has(erased, 0x100));
    EXPECT_FALSE(has(erased, 0x5C0));
    EXPECT_TRUE(has(erased, 0x600));
    EXPECT_TRUE(has(erased, 0x17FC0));
    EXPECT_FALSE(has(erased, 0x18000));
    const auto written = rig.board.WrittenPcs();
    EXPECT_TRUE(has(written, 2 * 124));
    EXPECT_FALSE(has(written, 2 * 128));
    EXPECT_FALSE(has(written, 2 * 764));
    EXPECT_TRUE(has(written, 2 * 768));
    EXPECT_TRUE(has(written, 2 * 49148));
    // Block 0 first with the boot jump, last with the firmware's own vector.
    EXPECT_EQ(erased.front(), 0u);
    EXPECT_EQ(erased.back(), 0u);
    EXPECT_EQ(written.front(), 0u);
    EXPECT_EQ(std::vector<uint32_t>(written.end() - 8, written.end()),
              (std::vector<uint32_t>{0x00, 0x08, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38}));

    // The log, with the running count of resends.
    EXPECT_EQ(rig.Log(), (std::vector<std::string>{
                             "Start update",
                             "BootLoader version detected : v1.2",
                             "Hardware detected : Xelb-24 Cabinet DSP",
                             "Device version detected : v5.2",
                             "Firmware loaded",
                             "Erased first memory block : 2",
                             "Unconditional jump recorded : 2",
                             "All memory erased : 7",
                             "Firmaware Saved : 8",
                             "First block erased : 8",
                             "Initial Jump writed : 9",
                             "Start command : 9",
                             "Firmware : OK",
                         }));
    EXPECT_EQ(rig.flash->BootRetries, 9);

    // What the window showed.
    EXPECT_EQ(rig.view.texts.front(), "Connecting...1");
    EXPECT_TRUE(rig.view.Showed("Erasing 64 BL12 MPBL4 MPFW4"));
    EXPECT_TRUE(rig.view.Showed("Writing Firmware 32"));
    EXPECT_TRUE(rig.view.Showed("Writing Firmware 49148"));
    EXPECT_EQ(rig.view.texts.back(), "Writing Firmware 28");
    EXPECT_EQ(rig.view.maxima, (std::vector<int>{64, 98303, 49152}));
    EXPECT_TRUE(rig.responder.calls.empty());
}

// An acknowledgement after the read time-out counts for its own packet, which does not go out again.
// The next packet, which the board refuses once, is sent again and written.
TEST(Flash, ALateAcknowledgementCountsForItsOwnPacketOnly) {
    FlashRig rig;
    xelb24::BoardFaults f;
    f.lateAtPc = {{0x608, 1}};
    f.nakAtPc = {{0x610, 1}};
    rig.board.SetFaults(f);
    rig.EnterBootLoader();

    EXPECT_FALSE(rig.flash->FlashFirmware(SampleFirmware));
    const auto written = rig.board.WrittenPcs();
    EXPECT_EQ(std::count(written.begin(), written.end(), 0x608u), 1);
    EXPECT_EQ(std::count(written.begin(), written.end(), 0x610u), 1);
    EXPECT_TRUE(Eventually([&] { return !rig.board.InBootLoader(); }));
    ExpectMemoryIsImage(rig.board.ProgramMemory());
    EXPECT_EQ(rig.flash->BootRetries, 1);
    EXPECT_TRUE(rig.responder.calls.empty());
}

// A board busy past the read time-out answers one address late (and would again), then refuses the
// next packet once without carrying it out: in the greeting, the erase phase, the write phase and
// block 0. A late answer counts for its own packet and for nothing that goes out after it, so each
// refusal is seen, the refused packet goes out again, and every word ends as the image says.
TEST(Flash, LateAnswersAreWaitedOutBeforeAnythingElseGoesOut) {
    FlashRig rig;
    xelb24::BoardFaults f;
    f.lateBy = std::chrono::milliseconds(1300);
    f.greetingsLate = 2;
    f.lateAtPc = {{0x640, 2}, {0x608, 2}, {0x10, 2}};  // an erase, a write, a write of block 0
    f.nakAtPc = {{0x680, 1}, {0x610, 1}, {0x18, 1}};   // the next packet of each
    rig.board.SetFaults(f);
    rig.EnterBootLoader();

    EXPECT_FALSE(rig.flash->FlashFirmware(SampleFirmware));
    EXPECT_TRUE(Eventually([&] { return !rig.board.InBootLoader(); }));
    ExpectMemoryIsImage(rig.board.ProgramMemory());

    // The greeting counts only the third reply, the first that came in time.
    const auto commands = rig.board.BootCommands();
    const auto firstErase = std::find(commands.begin(), commands.end(), uint8_t(bcErase));
    EXPECT_EQ(std::count(commands.begin(), firstErase, uint8_t(bcVersion)), 3);
    EXPECT_TRUE(rig.view.Showed("Connecting...3"));
    EXPECT_FALSE(rig.view.Showed("Connecting...4"));
    // Each late packet went out once (the erase's second late answer went to the write at its pc),
    // each refused one once more and was carried out then.
    auto times = [](const std::vector<uint32_t>& pcs, uint32_t pc) { return std::count(pcs.begin(), pcs.end(), pc); };
    const auto erased = rig.board.ErasedPcs();
    const auto written = rig.board.WrittenPcs();
    EXPECT_EQ(times(erased, 0x640), 1);
    EXPECT_EQ(times(erased, 0x680), 1);
    EXPECT_EQ(times(written, 0x608), 1);
    EXPECT_EQ(times(written, 0x610), 1);
    EXPECT_EQ(times(written, 0x10), 1);
    EXPECT_EQ(times(written, 0x18), 1);
    EXPECT_EQ(rig.Log(), (std::vector<std::string>{
                             "Start update",
                             "BootLoader version detected : v1.2",
                             "Hardware detected : Xelb-24 Cabinet DSP",
                             "Device version detected : v5.2",
                             "Firmware loaded",
                             "Erased first memory block : 0",
                             "Unconditional jump recorded : 0",
                             "All memory erased : 1",
                             "Firmaware Saved : 2",
                             "First block erased : 2",
                             "Initial Jump writed : 3",
                             "Start command : 3",
                             "Firmware : OK",
                         }));
    EXPECT_TRUE(rig.responder.calls.empty());
}

// A board that holds one packet's answer past the run's limit, or refuses every try of it: the
// packet never counts as done, nothing after it goes out, and the run ends with the phase's error.
TEST(Flash, APacketNotDoneInTimeEndsTheRunWithItsError) {
    struct Case {
        const char* what;
        uint32_t pc;
        bool erase;
        bool refuses;  // else answers late
        std::string why;
        std::string error;
        int resends;
    } cases[] = {
        {"erase answered late", 0x600, true, false, "ERROR : No answer from the board within 1000 ms",
         "ERROR : Erasing memory 1536", 0},
        {"write answered late", 0x608, false, false, "ERROR : No answer from the board within 1000 ms",
         "ERROR : Writing memory 1544", 0},
        {"erase refused", 0x600, true, true, "ERROR : Not done by the board after 2 resends",
         "ERROR : Erasing memory 1536", 2},
        {"write refused", 0x608, false, true, "ERROR : Not done by the board after 2 resends",
         "ERROR : Writing memory 1544", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlashRig rig;
        xelb24::BoardFaults f;
        f.lateBy = std::chrono::milliseconds(3000);
        (c.refuses ? f.nakAtPc : f.lateAtPc) = {{c.pc, 1000}};
        rig.board.SetFaults(f);
        rig.EnterBootLoader();
        rig.flash->MaxResends = 2;
        rig.flash->AnswerLimitMs = 1000;

        EXPECT_TRUE(rig.flash->FlashFirmware(SampleFirmware));
        const auto log = rig.Log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], c.why);
        EXPECT_EQ(log.back(), c.error);
        EXPECT_FALSE(rig.Logged("Firmware : OK"));
        EXPECT_EQ(rig.flash->BootRetries, c.resends);
        EXPECT_EQ(rig.usb->UsbHandle, nullptr);
        // The late packet went out once and was carried out, the refused one never; nothing after them.
        const auto pcs = c.erase ? rig.board.ErasedPcs() : rig.board.WrittenPcs();
        ASSERT_FALSE(pcs.empty());
        EXPECT_EQ(std::count(pcs.begin(), pcs.end(), c.pc), c.refuses ? 0 : 1);
        EXPECT_LE(*std::max_element(pcs.begin(), pcs.end()), c.pc);
        EXPECT_EQ(rig.board.Count().starts, 0);
        EXPECT_TRUE(rig.board.InBootLoader());
    }
}

TEST(Flash, BoardThatStopsWhileWritingIsRecoveredByTheNextRun) {
    FlashRig rig;
    xelb24::BoardFaults f;
    f.stopAfterWrites = 200;
    rig.board.SetFaults(f);
    rig.EnterBootLoader();
    rig.ShortTimeouts();

    EXPECT_TRUE(rig.flash->FlashFirmware(SampleFirmware));
    EXPECT_EQ(rig.usb->UsbHandle, nullptr);
    const auto written = rig.board.WrittenPcs();
    ASSERT_EQ(written.size(), 200u);
    const auto log = rig.Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "ERROR : No answer from the board within 600 ms");
    // The board died right after its last acknowledgement, before the version request behind that
    // packet: no packet after it went out.
    EXPECT_EQ(log.back(), "ERROR : Writing memory " + std::to_string(written.back()));
    EXPECT_EQ(rig.flash->BootRetries, 0);

    // Power cycle: block 0 holds the boot jump, so the board wakes in its boot loader.
    rig.board.SetFaults({});
    rig.board.PowerCycle();
    EXPECT_TRUE(rig.board.InBootLoader());
    const auto mem = rig.board.ProgramMemory();
    EXPECT_EQ(mem[0], 0x040100u);
    EXPECT_EQ(mem[1], 0x000000u);

    // A new run: no answer to the cabinet protocol, device 0 opened directly, flashed in full.
    rig.NewRun();
    rig.OpenForRecovery();
    EXPECT_FALSE(rig.flash->FlashFirmware(SampleFirmware));
    EXPECT_TRUE(rig.Logged("Device version detected : v0.0"));
    EXPECT_TRUE(rig.Logged("Firmware : OK"));
    EXPECT_TRUE(Eventually([&] { return !rig.board.InBootLoader(); }));
    ExpectMemoryIsImage(rig.board.ProgramMemory());
    EXPECT_EQ(rig.board.Count().bootAreaRequests, 0);
}

TEST(Flash, DamagedOrMissingFirmwareIsRefusedBeforeAnythingIsErased) {
    fixtures::TempDir files;
    std::string text = fixtures::ReadText(SampleFirmware);
    std::string damaged = text;
    const size_t at = damaged.find('\n', damaged.size() / 2) + 12;  // a data digit in the middle
    damaged[at] = damaged[at] == '7' ? '8' : '7';
    fixtures::WriteFile(files / "damaged.fw", damaged);
    std::string cut = text.substr(0, text.find('\n', text.size() / 2) + 1);
    fixtures::WriteFile(files / "cut.fw", cut);
    struct Case {
        const char* what;
        std::string path;
        std::string reason;
    } cases[] = {
        {"one digit changed", files / "damaged.fw", "checksum does not match"},
        {"cut at a line end", files / "cut.fw", "no end record"},
        {"missing", files / "none.fw", "can't read the file"},
    };
    for (auto& c : cases) {
        FlashRig rig;
        const auto before = rig.board.ProgramMemory();
        rig.EnterBootLoader();
        EXPECT_TRUE(rig.flash->FlashFirmware(c.path)) << c.what;
        const std::string line = "ERROR : Firmware file " + c.path + " refused: ";
        const auto log = rig.Log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().rfind(line, 0), 0u) << c.what << ": " << log.back();
        EXPECT_NE(log.back().find(c.reason), std::string::npos) << c.what << ": " << log.back();
        EXPECT_FALSE(rig.Logged("Firmware loaded")) << c.what;
        EXPECT_EQ(rig.responder.MessageTexts(), std::vector<std::string>{log.back()}) << c.what;
        EXPECT_EQ(rig.board.Count().erases, 0) << c.what;
        EXPECT_EQ(rig.board.Count().writes, 0) << c.what;
        EXPECT_EQ(rig.board.ProgramMemory(), before) << c.what;
        EXPECT_EQ(rig.usb->UsbHandle, nullptr) << c.what;
    }
}

TEST(Flash, HardwareIdsOtherThanOneAndFourAreRejected) {
    fixtures::TempDir files;
    fixtures::WriteFile(files / "bad.fw", ":00000001FF\r\n");  // refused at once: shows an id passed
    struct Case {
        int id;
        std::string name;
        bool accepted;
    } cases[] = {
        {2, "Two-Way Controller DSP", false},
        {99, "ERROR : Not Detected", false},
        {1, "Xelb-24 Evaluation Board", true},
        {4, "Xelb-24 Cabinet DSP", true},
    };
    for (auto& c : cases) {
        FlashRig rig;
        rig.board.SetHardwareId(uint8_t(c.id));
        rig.EnterBootLoader();
        EXPECT_TRUE(rig.flash->FlashFirmware(files / "bad.fw"));
        EXPECT_TRUE(rig.Logged("Hardware detected : " + c.name)) << c.id;
        EXPECT_EQ(rig.Logged("ERROR: Device is not a Xelb-24 Cabinet DSP"), !c.accepted) << c.id;
        EXPECT_EQ(rig.flash->HardwareId, c.id);
        EXPECT_EQ(rig.board.Count().erases, 0);
    }
}

TEST(Flash, GreetingHasSixtyFourAttempts) {
    struct Case {
        int ignored;
        bool greeted;
    } cases[] = {{63, true}, {64, false}};
    for (auto& c : cases) {
        FlashRig rig;
        xelb24::BoardFaults f;
        f.greetingsIgnored = c.ignored;
        rig.board.SetFaults(f);
        rig.board.SetHardwareId(2);  // stops the run right after the greeting
        rig.EnterBootLoader();
        rig.ShortTimeouts();
        EXPECT_TRUE(rig.flash->FlashFirmware(SampleFirmware));
        EXPECT_EQ(rig.board.Count().versionRequests, 64) << c.ignored;
        EXPECT_EQ(rig.view.texts.back(), "Connecting...64");
        EXPECT_EQ(rig.Logged("BootLoader version detected : v1.2"), c.greeted) << c.ignored;
        EXPECT_EQ(rig.Logged("ERROR: Reached the maximum number of attempts"), !c.greeted) << c.ignored;
    }
}

TEST(Flash, UsbFailureInTheErasePhaseEndsTheRun) {
    sim::Faults line;
    line.hangUpAfter = 400;  // in the middle of the erase phase
    FlashRig rig(line);
    rig.EnterBootLoader();
    EXPECT_TRUE(rig.flash->FlashFirmware(SampleFirmware));
    const auto log = rig.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("ERROR : Erasing memory ", 0), 0u) << log.back();
    EXPECT_FALSE(rig.Logged("All memory erased : 0"));
    EXPECT_FALSE(rig.responder.calls.empty());  // the failed call's own box
    EXPECT_EQ(rig.usb->UsbHandle, nullptr);
}
