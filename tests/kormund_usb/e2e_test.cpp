// End-to-end runs through the real windows (offscreen) against the simulated board on a real
// pseudo-terminal.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <map>
#include <mutex>

#include "Fixture.h"
#include "ftd2xx/ftd2xx.h"
#include "kormund/ConnectForm.h"
#include "ui/Widgets.h"
#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "kormund/MainMenuForm.h"
#include "kormund/WSerialInfoForm.h"
#include "ui/Dialogs.h"
#include "support/Eventually.h"
#include "ui/Wait.h"

using namespace kormund;
using namespace kortest;

namespace {

// The fixture writes the library file under this index's name, and a connection that reads a
// memory-1 image naming model code 5 is expected to leave the model list at this index.
constexpr int ModelIndex = 3;  // model code 5

// Unlike BoardTest, this fixture does not call Prepare: the real windows are built offscreen on
// top of a program whose library folder and DSP listing are set first.
class EndToEnd : public ::testing::Test {
protected:
    BoardRig rig;
    WorkDir wd;
    Program p;
    // TearDown destroys the windows while the rig, the folder and the program still exist.
    std::unique_ptr<KormundWindows> w;
    // Four images of model code 5 with seeds 101 to 104, named "Memory 1" to "Memory 4". They
    // differ from the TestImage(5, 1) that most tests put in board memory 1, so a memory that was
    // written can be told from one that was left alone.
    std::vector<Bytes> records;

    void SetUp() override {
        for (int i = 1; i <= 4; ++i) records.push_back(TestImage(5, 100 + i, "Memory " + std::to_string(i)));
        auto lib = TestLibrary(records);
        WriteFile(wd.Path(ModelLibraryFileName(ModelIndex)), lib.data(), lib.size());
        p.Library.LibraryFolder = wd.Folder();
        p.Serial.DspProgramListing = TestListing(7);
        // The listing, the library folder and the library file are all in place before CreateAll,
        // so anything read while the windows are created finds them.
        w = std::make_unique<KormundWindows>(p);
        w->CreateAll();
    }
    void TearDown() override { w.reset(); }

    // The board's log of transactions as (command, memory) pairs, in the order the board took
    // them. The tests read {0,0} as the probe, {4,n} as a read, {3,n} as a write of memory n,
    // {1,15} as the DSP upload and {8,0} as the reset.
    std::vector<std::pair<int, int>> CommandList() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& c : rig.board.Commands()) out.push_back({c.cmd, c.mem});
        return out;
    }
    // A whole update leaves memories 1 to 4 equal to the records, memory 15 holding the program's
    // listing as 5 bytes per line, and exactly one reset.
    void ExpectMemoriesAreTheRecords() const {
        for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(rig.board.Memory(int(i) + 1), records[i]) << i + 1;
        EXPECT_EQ(rig.board.Memory(15), ListingImage(p.Serial.DspProgramListing));
        EXPECT_EQ(rig.board.ResetCount(), 1);
    }
};

// Only the link-choice window is shown at start; the other windows exist but stay hidden, and the
// main menu shows its unconnected texts.
TEST_F(EndToEnd, StartUpOrderAndFirstState) {
    EXPECT_EQ(w->CreationOrder, (std::vector<std::string>{"TConnectForm", "TLoadAllMemForm", "TEM100Form",
        "TMainMenu", "TAcercadeForm", "TDATAForm", "TW_Serial_Info_Form", "TSystemInfoForm"}));
    EXPECT_TRUE(w->ConnectForm->isVisible());
    EXPECT_TRUE(w->ConnectForm->USBButton->isVisible());
    EXPECT_TRUE(w->ConnectForm->OffLineB->StateOn());
    EXPECT_FALSE(w->LoadAllMemForm->isVisible());
    EXPECT_FALSE(w->MainMenu->isVisible());
    EXPECT_FALSE(w->W_Serial_Info_Form->isVisible());
    EXPECT_EQ(w->MainMenu->InfoLabel->text(), "No Connected");
    EXPECT_EQ(w->MainMenu->SystemName->text(), "NoName");
    // the parked buttons lie outside the client area
    EXPECT_GE(w->ConnectForm->OffLineB->x(), w->ConnectForm->width());
    EXPECT_GE(w->ConnectForm->EtherButton->x(), w->ConnectForm->width());
}

// Memory 1 names model code 5, so the connection selects index 3 and locks the list. Update then
// writes memories 1 to 4, uploads the listing to memory 15 and resets the board, and one box asks
// for a power cycle.
TEST_F(EndToEnd, BoardNamingModel5IsUpdated) {
    rig.board.SetMemory(1, TestImage(5, 1));
    ui::ScopedResponder r;
    w->ConnectForm->USBButton->click();
    EXPECT_TRUE(r.calls.empty()) << r.MessageTexts().front();
    auto& lf = *w->LoadAllMemForm;
    EXPECT_TRUE(lf.isVisible());
    EXPECT_FALSE(w->ConnectForm->isVisible());
    EXPECT_EQ(lf.ComboBox1->currentIndex(), ModelIndex);
    EXPECT_FALSE(lf.ComboBox1->isEnabled());
    EXPECT_TRUE(lf.SendPanel->isVisible());
    EXPECT_EQ(lf.Edits[3]->text().trimmed(), "Memory 4");
    EXPECT_EQ(lf.Send1->text(), QString("Update ") + ModelTable[ModelIndex].ListText);
    lf.Send1->click();
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Turn Off and ON the cabinet."}));
    ExpectMemoriesAreTheRecords();
    EXPECT_EQ(CommandList(), (std::vector<std::pair<int, int>>{{0, 0}, {4, 1}, {3, 1}, {3, 2}, {3, 3}, {3, 4},
                                                               {1, 15}, {8, 0}}));
    // Four memories at 3518 each, plus 7680 for the listing (1536 lines at 5 bytes each): 14072 +
    // 7680 = 21752.
    EXPECT_EQ(p.Library.TotalProgress.MaxValue, 4 * 3518 + 7680);
    EXPECT_FALSE(lf.SendPanel->isVisible());
    EXPECT_TRUE(lf.Send1->isEnabled());
    // The spin box ends at the last memory written, 4.
    EXPECT_EQ(w->MainMenu->NProgramSpin->value(), 4);
    EXPECT_FALSE(p.Usb.IsOpen());
    // a new connection reads the last memory written
    w->ConnectForm->USBButton->click();
    // That read goes to memory 4, not to memory 1.
    EXPECT_EQ(CommandList().back(), (std::pair<int, int>{4, 4}));
}

// The demo's gated board: each memory's write and the DSP program's upload asks its gate, and goes on
// once told; the memory read and the reset do not ask.
TEST_F(EndToEnd, GatedBoardAsksForEachTransferAndGoesOnOnceTold) {
    rig.board.SetMemory(1, TestImage(5, 1));
    // The gate is asked from the board's side while the test thread reads the map at the end, so
    // each access to asked takes the mutex.
    std::mutex m;
    std::map<int, int> asked;
    rig.board.SetGate([&](int mem) {
        std::lock_guard l(m);
        return ++asked[mem] > 2;  // told at the third ask
    });
    ui::ScopedResponder r;
    w->ConnectForm->USBButton->click();
    w->LoadAllMemForm->Send1->click();
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Turn Off and ON the cabinet."}));
    ExpectMemoriesAreTheRecords();
    std::lock_guard l(m);
    // Memories 1 to 4 and the DSP memory 15 were each asked exactly three times. The connection's
    // read of memory 1 and the reset appear nowhere in the map.
    EXPECT_EQ(asked, (std::map<int, int>{{1, 3}, {2, 3}, {3, 3}, {4, 3}, {15, 3}}));
    // Every transfer was told before its bound ran out.
    EXPECT_TRUE(rig.board.GateRanOut().empty());
}

// A gate never told holds each transfer for its bound, each answer within the host's read
// time-out: the update ends as without a gate, and the board says which transfers went on untold.
TEST_F(EndToEnd, GateNeverToldCostsTimeNotTheUpdate) {
    rig.board.SetMemory(1, TestImage(5, 1));
    // The gate always refuses, so each transfer waits its full 1500 ms bound before it goes on.
    rig.board.SetGate([](int) { return false; });
    rig.board.gateTransferMs = 1500;
    ui::ScopedResponder r;
    w->ConnectForm->USBButton->click();
    w->LoadAllMemForm->Send1->click();
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Turn Off and ON the cabinet."}));
    ExpectMemoriesAreTheRecords();
    // All five transfers are reported, in the order they were sent.
    EXPECT_EQ(rig.board.GateRanOut(), (std::vector<int>{1, 2, 3, 4, 15}));
}

// With nothing in memory 1 the connection cannot choose a model, so the list stays open with no
// selection.
TEST_F(EndToEnd, BlankBoardUnlocksTheModelList) {
    ui::ScopedResponder r;
    w->ConnectForm->USBButton->click();
    EXPECT_TRUE(r.calls.empty());
    auto& lf = *w->LoadAllMemForm;
    EXPECT_TRUE(lf.ComboBox1->isEnabled());
    EXPECT_EQ(lf.ComboBox1->currentIndex(), -1);
    EXPECT_TRUE(lf.SendPanel->isVisible());
    lf.ComboBox1->setCurrentIndex(ModelIndex);
    // setCurrentIndex does not emit activated, which Qt raises only for a user's choice, so the
    // test emits it to run the window's handler that fills the names.
    emit lf.ComboBox1->activated(ModelIndex);
    EXPECT_EQ(lf.Edits[0]->text().trimmed(), "Memory 1");
    lf.Send1->click();
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Turn Off and ON the cabinet."}));
    ExpectMemoriesAreTheRecords();
    EXPECT_FALSE(lf.ComboBox1->isEnabled());
}

// The board stops answering during memory 3's write, at block 20. The update gives up with a
// warning and returns to the link choice without a reset.
TEST_F(EndToEnd, BoardSilentAtMemory3StopsTheUpdate) {
    rig.board.SetMemory(1, TestImage(5, 1));
    rig.board.SetFaults({.silentAtMemory = 3, .silentAtBlock = 20});
    ui::ScopedResponder r;
    w->ConnectForm->USBButton->click();
    w->LoadAllMemForm->Send1->click();
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"The Xelb 22 was closed. You need to Reconnect."}));
    EXPECT_EQ(r.calls[0].type, ui::MsgType::Warning);
    EXPECT_TRUE(w->ConnectForm->isVisible());
    EXPECT_EQ(CommandList(), (std::vector<std::pair<int, int>>{{0, 0}, {4, 1}, {3, 1}, {3, 2}}));
    EXPECT_TRUE(rig.board.WentSilent());
    EXPECT_EQ(rig.board.ResetCount(), 0);
    // Memory 3 is left empty because the board keeps nothing of an interrupted write.
    EXPECT_EQ(rig.board.Memory(3), Bytes{});
    EXPECT_TRUE(w->LoadAllMemForm->Send1->isEnabled());
    EXPECT_FALSE(w->W_Serial_Info_Form->isVisible());
    // The USB device is closed after the failure.
    EXPECT_FALSE(p.Usb.IsOpen());
}

// A library file with a damaged record: listed with no names and refused at the connection, with a
// box that names the file and the memory; Update then sends nothing of it.
struct Damage {
    const char* name;
    int memory;  // the memory the box names
    // Changes the library's bytes in place before the test writes them over the fixture's file.
    void (*spoil)(std::array<uint8_t, LibraryFileSize>& lib);
    friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }
};

// Puts Length, high byte first, in the two bytes at 1 + MemoryImageSize, which is where record 2's
// length is read from. For example, 3567 = 0x0DEF gives 0x0D then 0xEF.
template <uint16_t Length>
void Record2Says(std::array<uint8_t, LibraryFileSize>& lib) {
    lib[1 + MemoryImageSize] = uint8_t(Length >> 8);
    lib[2 + MemoryImageSize] = uint8_t(Length & 0xFF);
}

class DamagedLibrary : public EndToEnd, public ::testing::WithParamInterface<Damage> {};

// The spoiled file replaces the fixture's file under the same name before the connection reads it.
TEST_P(DamagedLibrary, IsRefusedAndNothingOfItIsSent) {
    auto lib = TestLibrary(records);
    GetParam().spoil(lib);
    const std::string path = wd.Path(ModelLibraryFileName(ModelIndex));
    WriteFile(path, lib.data(), lib.size());
    rig.board.SetMemory(1, TestImage(5, 1));
    auto& lf = *w->LoadAllMemForm;
    ui::ScopedResponder r;
    w->ConnectForm->USBButton->click();
    const std::string refused =
        "Memory " + std::to_string(GetParam().memory) + " of the library file " + path + " is damaged.";
    ASSERT_EQ(r.MessageTexts(), (std::vector<std::string>{refused + " The library was not loaded."}));
    EXPECT_EQ(r.calls[0].type, ui::MsgType::Error);
    // The refusal keeps no names, so every name field is empty and the library counts no memories.
    for (QLineEdit* e : lf.Edits) EXPECT_EQ(e->text(), "");
    EXPECT_EQ(p.Library.MemoryCount(), 0);
    EXPECT_TRUE(lf.SendPanel->isVisible());

    const auto before = CommandList();
    // The read's last byte, the host's echo of its end, may still be on its way to the board.
    ASSERT_TRUE(testsupport::Eventually([&] { return rig.board.TransactionsEnded() >= 2; }));
    // This is taken after the wait above, so the later comparison counts only bytes that the
    // update itself sent.
    const size_t heard = rig.pty->Received().size();
    r.calls.clear();
    lf.Send1->click();
    // Update first says no library is open, then repeats the refusal from its own attempt to load
    // the file.
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"You must open a library before the sending",
                                                          refused + " The library was not loaded."}));
    EXPECT_EQ(before, (std::vector<std::pair<int, int>>{{0, 0}, {4, 1}}));  // the connection's probe and read
    EXPECT_EQ(CommandList(), before) << "the update sent a transaction";
    EXPECT_EQ(rig.pty->Received().size(), heard) << "the update sent bytes";
    // Memory 1 keeps the board's own image, and memories 2 to 13 stay blank.
    for (int i = 2; i <= 13; ++i) EXPECT_TRUE(rig.board.IsBlank(i)) << i;
    EXPECT_TRUE(lf.Send1->isEnabled());
    for (QLineEdit* e : lf.Edits) EXPECT_EQ(e->text(), "");
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedLibrary, ::testing::Values(
    Damage{"Length0", 2, Record2Says<0>}, Damage{"Length1", 2, Record2Says<1>},
    Damage{"Length3567", 2, Record2Says<3567>}, Damage{"Length3569", 2, Record2Says<3569>},
    Damage{"Length32766", 2, Record2Says<32766>},
    // Memory 2 lost 10 of its bytes: memory 3 is read from 10 bytes into its own record.
    Damage{"TenBytesShort", 3, [](std::array<uint8_t, LibraryFileSize>& lib) {
        // The cut falls 10 bytes before the end of record 2. The copy moves everything after those
        // 10 bytes left by 10, an overlapping move that std::copy handles because the destination
        // lies before the source.
        const size_t cut = 1 + 2 * MemoryImageSize - 10;
        std::copy(lib.begin() + long(cut) + 10, lib.end(), lib.begin() + long(cut));
        // The freed tail is zeroed, so the file keeps its full LibraryFileSize length.
        std::fill(lib.end() - 10, lib.end(), 0);
    }}),
    [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

// The DSP program's listing file, read as the program reads it at its start.
class ListingFile : public EndToEnd {
protected:
    std::string path;
    // Seed 11 differs from the fixture's seed 7, so memory 15 shows whether the file's listing or
    // the one set in SetUp went out.
    std::vector<std::string> listing = TestListing(11);
    void SetUp() override {
        EndToEnd::SetUp();
        path = wd.Path("xelb22dsp.lst");
        rig.board.SetMemory(1, TestImage(5, 1));
    }
    void Write(const std::string& text) const { WriteFile(path, text.data(), text.size()); }
    // Starts with the file as it is now, connects and waits until the board has read the connection's
    // last byte.
    void Connect(const ui::ScopedResponder& r) {
        LoadDspProgramListing(p, path);
        w->ConnectForm->USBButton->click();
        ASSERT_TRUE(r.calls.empty()) << r.MessageTexts().front();
        ASSERT_EQ(CommandList(), (std::vector<std::pair<int, int>>{{0, 0}, {4, 1}}));
        // Without this wait the connection's last byte could reach the board after a test has
        // taken its Received() snapshot, and that snapshot would then be off by one byte.
        ASSERT_TRUE(testsupport::Eventually([&] { return rig.board.TransactionsEnded() >= 2; }));
    }
};

struct BadListing {
    const char* name;
    std::string (*text)(const std::vector<std::string>& good);  // nullptr: no file
    // Builds the reason the box should give from the listing file's path.
    std::string (*fault)(const std::string& path);
    friend void PrintTo(const BadListing& b, std::ostream* os) { *os << b.name; }
};

class ListingRefused : public ListingFile, public ::testing::WithParamInterface<BadListing> {};

// Update sends nothing at all when the listing is not whole, says so, and goes on once it is mended.
TEST_P(ListingRefused, NothingIsSentAndTheBoxSaysSo) {
    // The Missing case writes no file at all.
    if (GetParam().text) Write(GetParam().text(listing));
    ui::ScopedResponder r;
    ASSERT_NO_FATAL_FAILURE(Connect(r));
    const auto before = CommandList();
    const size_t heard = rig.pty->Received().size();
    // Update must leave this memory as it was, so its contents are kept for comparison.
    const Bytes dspBefore = rig.board.Memory(15);
    auto& lf = *w->LoadAllMemForm;
    lf.Send1->click();
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"The DSP Program of this software is missing or damaged: " +
                                                          GetParam().fault(path) + " Nothing was sent."}));
    EXPECT_EQ(r.calls.front().type, ui::MsgType::Error);
    EXPECT_EQ(CommandList(), before) << "the update sent a transaction";
    EXPECT_EQ(rig.pty->Received().size(), heard) << "the update sent bytes";
    // Memory 1 still holds the board's own image, not record 1, so nothing was written.
    EXPECT_EQ(rig.board.Memory(1), TestImage(5, 1));
    for (int i = 2; i <= 13; ++i) EXPECT_TRUE(rig.board.IsBlank(i)) << i;
    EXPECT_EQ(rig.board.Memory(15), dspBefore);
    EXPECT_EQ(rig.board.ResetCount(), 0);
    EXPECT_TRUE(lf.Send1->isEnabled());
    EXPECT_TRUE(lf.SendPanel->isVisible());
    // The window's DSP button alone: the same check before its first byte.
    r.calls.clear();
    // The DSP button alone runs the same listing check and sends no byte.
    lf.UpdateDSP->click();
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"The DSP Program of this software is missing or damaged: " +
                                                          GetParam().fault(path) + " Nothing was sent."}));
    EXPECT_EQ(rig.pty->Received().size(), heard) << "the DSP upload sent bytes";
    EXPECT_EQ(rig.board.Memory(15), dspBefore);

    // The listing mended on disk: the next Update takes it, with no new start.
    Write(ListingText(listing));
    r.calls.clear();
    // No reconnection or reload happens between the mend and this Update, so Update reads the file
    // again on its own.
    lf.Send1->click();
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Turn Off and ON the cabinet."}));
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(rig.board.Memory(int(i) + 1), records[i]) << i + 1;
    EXPECT_EQ(rig.board.Memory(15), ListingImage(listing));
    EXPECT_EQ(rig.board.ResetCount(), 1);
}

// OneLineShortWithEmptyLinesAtTheEnd drops the first line and adds two blank lines; the blank
// lines are not counted, so the count is still 1535. Missing expects the system's text for ENOENT.
INSTANTIATE_TEST_SUITE_P(Listings, ListingRefused, ::testing::Values(
    BadListing{"OneLineShort",
               [](const std::vector<std::string>& l) { return ListingText({l.begin(), l.end() - 1}); },
               [](const std::string& f) { return f + " has 1535 lines; it must have 1536."; }},
    BadListing{"OneLineShortWithEmptyLinesAtTheEnd",
               [](const std::vector<std::string>& l) { return ListingText({l.begin() + 1, l.end()}) + "\n\n"; },
               [](const std::string& f) { return f + " has 1535 lines; it must have 1536."; }},
    BadListing{"Missing", nullptr,
               [](const std::string& f) { return f + " cannot be read (" + std::strerror(ENOENT) + ")."; }},
    BadListing{"DamagedLine",
               [](const std::vector<std::string>& l) {
                   auto d = l;
                   d[7] = "0x00, 0x00; 0x00, 0x00, 0x00, ";
                   return ListingText(d);
               },
               [](const std::string& f) { return "line 8 of " + f + " is not five groups of \"0xHH, \"."; }}),
    [](const ::testing::TestParamInfo<BadListing>& i) { return std::string(i.param.name); });

// Blank lines at the end of the listing, as an editor may leave them, are no damage: the update runs
// whole and the board gets the listing's bytes.
struct Tail {
    const char* name;
    const char* lineEnd;
    const char* tail;  // after the last line's end
    friend void PrintTo(const Tail& t, std::ostream* os) { *os << t.name; }
};

class ListingTail : public ListingFile, public ::testing::WithParamInterface<Tail> {};

TEST_P(ListingTail, IsNoDamage) {
    // In the CRLF case the file ends with an empty line, a line of two spaces, and another empty
    // line, all with CRLF ends.
    Write(ListingText(listing, GetParam().lineEnd) + GetParam().tail);
    ui::ScopedResponder r;
    ASSERT_NO_FATAL_FAILURE(Connect(r));
    w->LoadAllMemForm->Send1->click();
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Turn Off and ON the cabinet."}));
    // The transactions are the same as for a listing with no tail.
    EXPECT_EQ(CommandList(), (std::vector<std::pair<int, int>>{{0, 0}, {4, 1}, {3, 1}, {3, 2}, {3, 3}, {3, 4},
                                                               {1, 15}, {8, 0}}));
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(rig.board.Memory(int(i) + 1), records[i]) << i + 1;
    EXPECT_EQ(rig.board.Memory(15), ListingImage(listing));
    EXPECT_EQ(rig.board.ResetCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, ListingTail, ::testing::Values(
    Tail{"TwoEmptyLines", "\n", "\n\n"},
    Tail{"CrLfEmptyLinesAndBlanks", "\r\n", "\r\n  \r\n\r\n"}),
    [](const ::testing::TestParamInfo<Tail>& i) { return std::string(i.param.name); });

// The listing that goes out is the one checked before the first memory, whatever the file becomes
// while the memories are sent; the next Update reads it again.
TEST_F(ListingFile, ChangedOnDiskDuringTheUpdate) {
    Write(ListingText(listing));
    ui::ScopedResponder r;
    ASSERT_NO_FATAL_FAILURE(Connect(r));
    const auto other = TestListing(12);
    std::vector<std::pair<int, int>> atChange;
    // A 1 ms timer can fire only if the update lets the event loop run while Send1's click is
    // handled. The check that atChange is set proves that it did.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto now = CommandList();
        // On the first tick after the board has logged memory 1's write, the file is rewritten
        // once, and the command list at that moment is kept.
        if (!atChange.empty() || std::find(now.begin(), now.end(), std::pair<int, int>{3, 1}) == now.end()) return;
        Write(ListingText(other));
        atChange = now;
    });
    watch.start();
    w->LoadAllMemForm->Send1->click();
    watch.stop();
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Turn Off and ON the cabinet."}));
    ASSERT_FALSE(atChange.empty()) << "the file was not changed during the update";
    // The file changed before the upload to memory 15. Memory 15 still getting the first listing
    // shows the listing was taken before the first memory went out.
    EXPECT_EQ(std::count(atChange.begin(), atChange.end(), std::pair<int, int>{1, 15}), 0)
        << "the file was changed after the DSP program went out";
    EXPECT_EQ(rig.board.Memory(15), ListingImage(listing));
    r.calls.clear();
    // A new connection and Update read the file again and send the other listing.
    w->ConnectForm->USBButton->click();
    ASSERT_TRUE(w->LoadAllMemForm->SendPanel->isVisible());
    w->LoadAllMemForm->Send1->click();
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Turn Off and ON the cabinet."}));
    EXPECT_EQ(rig.board.Memory(15), ListingImage(other));
}

// Each of the two events runs a full probe and read of memory 1, giving two pairs. The second run
// neither raises a box nor changes the selection.
TEST_F(EndToEnd, DoubleClickOnUsbRunsTheLinkChoiceTwice) {
    rig.board.SetMemory(1, TestImage(5, 1));
    ui::ScopedResponder r;
    w->ConnectForm->USBButton->click();                // the click of a double click
    emit w->ConnectForm->USBButton->doubleClicked();  // and its double-click event
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(CommandList(), (std::vector<std::pair<int, int>>{{0, 0}, {4, 1}, {0, 0}, {4, 1}}));
    EXPECT_EQ(w->LoadAllMemForm->ComboBox1->currentIndex(), ModelIndex);
}

TEST_F(EndToEnd, LinkChoiceWindowSize) {
    EXPECT_EQ(w->ConnectForm->grab().size(), QSize(489, 396));
}

// Windows that take one picture of the library window in the middle of memory 2.
struct GrabbingWindows : KormundWindows {
    Program& prog;
    bool grabbed = false;
    explicit GrabbingWindows(Program& p) : KormundWindows(p), prog(p) {}
    // The picture is taken once, after the base Sync, when memory 2 is in progress and the bar has
    // reached 1600. grabbed holds save's result, so a save that fails is tried again on the next
    // Sync.
    void Sync() override {
        KormundWindows::Sync();
        if (!grabbed && LoadAllMemForm && prog.Main.NProgramSpin.Value == 2 && prog.Library.ProgressBar.Progress >= 1600) {
            grabbed = LoadAllMemForm->grab().save(QString(SHOT_DIR) + "/kormund_library_update.png");
        }
    }
};

// This test stands on its own, without a fixture, and sends three records. mkpath makes the shot
// folder before any save is tried.
TEST(Shots, LibraryWindowDuringAnUpdate) {
    BoardRig rig;
    WorkDir wd;
    rig.board.SetMemory(1, TestImage(5, 1));
    std::vector<Bytes> records;
    for (int i = 1; i <= 3; ++i) records.push_back(TestImage(5, i, "Memory " + std::to_string(i)));
    auto lib = TestLibrary(records);
    WriteFile(wd.Path(ModelLibraryFileName(ModelIndex)), lib.data(), lib.size());
    Program p;
    p.Library.LibraryFolder = wd.Folder();
    p.Serial.DspProgramListing = TestListing(7);
    QDir().mkpath(SHOT_DIR);
    GrabbingWindows w(p);
    w.CreateAll();
    ui::ScopedResponder r;
    w.ConnectForm->USBButton->click();
    w.LoadAllMemForm->Send1->click();
    EXPECT_TRUE(w.grabbed);
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Turn Off and ON the cabinet."}));
}

TEST_F(EndToEnd, ProbeBytesOfTheOtherUpdater) {
    // The probe's bytes as the cabinet updater sends them at 57600 baud. The updater waits 100 ms
    // for each answer; here the wait is longer so that a loaded machine cannot fail the byte check.
    FT_HANDLE h = nullptr;
    // This talks to the board through the FTDI calls directly, with no program in between.
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    ASSERT_EQ(FT_SetBaudRate(h, 57600), FT_OK);
    ASSERT_EQ(FT_SetTimeouts(h, 2000, 2000), FT_OK);
    const uint8_t sent[] = {'e', 0, 0, 0, 0, 0, 'U'};
    const uint8_t expected[] = {'e', 0, 0, 0, 'U'};
    std::vector<uint8_t> answers;
    // Writes the bytes from index from up to to one at a time, then waits for a single answer
    // byte. The 0xAA start value shows up if no byte is stored.
    auto exchange = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            DWORD n = 0;
            ASSERT_EQ(FT_Write(h, &sent[i], 1, &n), FT_OK);
        }
        uint8_t b = 0xAA;
        DWORD got = 0;
        ASSERT_EQ(FT_Read(h, &b, 1, &got), FT_OK);
        ASSERT_EQ(got, 1u);
        answers.push_back(b);
    };
    exchange(0, 1);
    exchange(1, 2);
    exchange(2, 3);
    // Three zero bytes go out before this one answer.
    exchange(3, 6);
    exchange(6, 7);
    FT_Close(h);
    EXPECT_EQ(answers, std::vector<uint8_t>(std::begin(expected), std::end(expected)));
    // The board logged these bytes as one probe and nothing more.
    EXPECT_EQ(CommandList(), (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(EndToEnd, ProbeAtAnotherBaudRateIsNotAnswered) {
    FT_HANDLE h = nullptr;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    ASSERT_EQ(FT_SetBaudRate(h, 115200), FT_OK);
    ASSERT_EQ(FT_SetTimeouts(h, 100, 100), FT_OK);
    const uint8_t e = 'e';
    DWORD n = 0;
    ASSERT_EQ(FT_Write(h, &e, 1, &n), FT_OK);
    uint8_t b = 0;
    DWORD got = 0;
    ASSERT_EQ(FT_Read(h, &b, 1, &got), FT_OK);
    // At 115200 baud the board does not answer, so the 100 ms read ends with FT_OK and no byte.
    EXPECT_EQ(got, 0u);
    FT_Close(h);
}

}  // namespace
