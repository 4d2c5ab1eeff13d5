// One job at a time, through Kormund's real windows under a window manager (openbox), against the
// simulated board at the line's pace on a pseudo-terminal and behind a simulated module over TCP.
// While an update or a DSP upload runs, another command is pressed: its control must be disabled,
// and its handler, reached by the control's clicked signal as a queued click or a shortcut reaches
// it, must do nothing. The board must hold exactly the library the update started with, no second
// transfer may start, no other box or file dialog may come up, and the controls come back after.
#include <gtest/gtest.h>

#include "LibFixture.h"  // before the terminal headers, whose B0 would rename a coefficient

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <vector>

#include "EthFixture.h"
#include "Fixture.h"
#include "kormund/ConnectForm.h"
#include "kormund/DATAForm.h"
#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "kormund/MainMenuForm.h"
#include "kormund/RO100fr.h"
#include "kormund/WSerial_Ethernet.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"
#include "support/Eventually.h"

using namespace kormund;
using namespace kortest;

namespace {

constexpr int UsbModel = 3;     // model code 5
constexpr int OtherModel = 4;   // another cabinet's library, beside the first
constexpr int EthModel = 24;    // the module's model in the library window's list
constexpr int Memories = 3;

using Commands = std::vector<std::pair<int, int>>;

// Every message box is read and answered with its default button, every file dialog is cancelled,
// as a user who did not mean to open them would; both are recorded.
struct Dialogs {
    std::vector<std::string> texts, fileDialogs;
    QTimer timer;
    Dialogs() {
        timer.setInterval(30);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // Marked on the object: a box made where the last one was has its address.
                if (!w->isVisible() || w->property("answered").toBool()) continue;
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    w->setProperty("answered", true);
                    texts.push_back(box->text().toStdString());
                    QAbstractButton* b = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
                    if (b) QTimer::singleShot(100, b, &QAbstractButton::click);
                } else if (auto* d = qobject_cast<QFileDialog*>(w)) {
                    w->setProperty("answered", true);
                    fileDialogs.push_back(d->windowTitle().toStdString());
                    QTimer::singleShot(100, d, &QDialog::reject);
                }
            }
        });
        timer.start();
    }
};

// Runs `act` once, from the event loop that the running job pumps, after a refresh of the windows
// found `when` true (the windows are refreshed at every step of a job; a timer could miss a short one).
struct PressWhen {
    PressWhen*& slot;  // where the windows look for it while it lives
    std::function<bool()> when;
    std::function<void()> act;
    bool posted = false, done = false;
    PressWhen(PressWhen*& s, std::function<bool()> w, std::function<void()> a)
        : slot(s), when(std::move(w)), act(std::move(a)) {
        slot = this;
    }
    ~PressWhen() { slot = nullptr; }
    void Check() {
        if (posted || !when()) return;
        posted = true;
        QTimer::singleShot(0, [this] {
            done = true;
            act();
        });
    }
};

Commands CommandsOf(const sim::Xelb22Board& board) {
    Commands out;
    for (const auto& c : board.Commands()) out.push_back({c.cmd, c.mem});
    return out;
}

Commands After(const Commands& all, size_t from) { return Commands(all.begin() + long(from), all.end()); }

// The update's own transfers: each memory, the DSP program, the reset.
Commands UpdateCommands() {
    Commands c;
    for (int i = 1; i <= Memories; ++i) c.push_back({3, i});
    c.push_back({1, 15});
    c.push_back({8, 0});
    return c;
}

// The windows, with the setup files that the import's dialog hands out when the test chose some,
// and the press that each refresh looks at.
struct TestWindows : KormundWindows {
    std::vector<std::string> setupFiles;
    PressWhen* press = nullptr;
    using KormundWindows::KormundWindows;
    void Sync() override {
        KormundWindows::Sync();
        if (press) press->Check();
    }
    bool RunOpenSetupFilesDialog(const std::string& folder, std::vector<std::string>& files) override {
        if (setupFiles.empty()) return KormundWindows::RunOpenSetupFilesDialog(folder, files);
        files = setupFiles;
        return true;
    }
};

class OneJob : public ::testing::Test {
protected:
    WorkDir wd;
    Program p;
    std::unique_ptr<KormundWindows> w;
    TestWindows* windows = nullptr;
    std::vector<Bytes> records;
    std::array<uint8_t, LibraryFileSize> library{};
    std::unique_ptr<Dialogs> dialogs;

    void WriteLibrary(int model, const std::vector<Bytes>& images) {
        const auto lib = TestLibrary(images);
        WriteFile(wd.Path(ModelLibraryFileName(model)), lib.data(), lib.size());
    }
    // The model's library, and another cabinet's beside it.
    void Libraries(int model) {
        for (int i = 1; i <= Memories; ++i)
            records.push_back(TestImage(model + 2, 100 + i, "Memory " + std::to_string(i)));
        library = TestLibrary(records);
        WriteLibrary(model, records);
        std::vector<Bytes> other;
        for (int i = 1; i <= Memories; ++i) other.push_back(TestImage(OtherModel + 2, 200 + i, "Other"));
        WriteLibrary(OtherModel, other);
    }
    void Windows() {
        p.Library.LibraryFolder = wd.Folder();
        p.Serial.DspProgramListing = TestListing(7);
        auto windows = std::make_unique<TestWindows>(p);
        this->windows = windows.get();
        w = std::move(windows);
        w->CreateAll();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w->ConnectForm.get(), testsupport::GenerousBoundMs));
        dialogs = std::make_unique<Dialogs>();
    }
    void TearDown() override {
        dialogs.reset();
        CloseClientSocket(p);
        w.reset();
    }
    TLoadAllMemForm& Library() { return *w->LoadAllMemForm; }

    // Clicks Update from the loop of the job that `start` runs, once `when` holds; true when Update
    // was live then.
    bool UpdateLiveDuring(QAbstractButton* start, std::function<bool()> when) {
        bool live = true;
        PressWhen press(windows->press, std::move(when), [&] {
            live = Library().Send1->isEnabled();
            emit Library().Send1->clicked();
        });
        start->click();
        EXPECT_TRUE(press.done) << "the job ended before the press";
        return live;
    }

    void ExpectTheBoardHoldsTheLibrary(const sim::Xelb22Board& board) const {
        for (int i = 1; i <= Memories; ++i) EXPECT_EQ(board.Memory(i), records[size_t(i - 1)]) << "memory " << i;
        EXPECT_EQ(board.Memory(15), ListingImage(p.Serial.DspProgramListing));
        EXPECT_EQ(board.ResetCount(), 1);
    }
};

class OneJobUsb : public OneJob {
protected:
    BoardRig rig;
    void SetUp() override {
        ASSERT_EQ(ui::Responder(), nullptr);
        rig.board.SetMemory(1, TestImage(UsbModel + 2, 1));
        Libraries(UsbModel);
        Windows();
        w->ConnectForm->USBButton->click();
        ASSERT_EQ(dialogs->texts, std::vector<std::string>{});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Library(), testsupport::GenerousBoundMs));
        ASSERT_TRUE(Library().SendPanel->isVisible());
        // The line's pace from here: the jobs take long enough to press something in them.
        rig.board.lineBaud = 57600;
    }
};

// A command pressed while memory 2 goes out over USB: its control clicked (then a second one, where
// the first opens a window), or `press` where it is no button.
using ControlOf = QWidget* (*)(KormundWindows&);
struct Pressed {
    const char* name;
    ControlOf control;
    ControlOf then = nullptr;
    void (*press)(KormundWindows&) = nullptr;
    bool enabledAfter = true;  // the model list stays disabled after a send
    friend void PrintTo(const Pressed& c, std::ostream* os) { *os << c.name; }
};

void Click(QWidget* w) { emit static_cast<QAbstractButton*>(w)->clicked(); }

class PressedDuringAnUpdate : public OneJobUsb, public ::testing::WithParamInterface<Pressed> {};

TEST_P(PressedDuringAnUpdate, IsInertAndTheBoardGetsTheLibraryTheUpdateStartedWith) {
    const Pressed& c = GetParam();
    QWidget* control = c.control(*w);
    bool enabledAtPress = true;
    const size_t before = rig.board.Commands().size();
    PressWhen press(windows->press, [&] { return p.Main.NProgramSpin.Value == 2 && p.Library.ProgressBar.Progress > 0; },
                    [&] {
                        enabledAtPress = control->isEnabled();
                        if (c.press) {
                            c.press(*w);
                            return;
                        }
                        Click(control);
                        if (c.then) Click(c.then(*w));
                    });
    Library().Send1->click();  // returns when the update has ended
    ASSERT_TRUE(press.done) << "the update ended before the press";
    EXPECT_FALSE(enabledAtPress) << "the control was live during the update";
    EXPECT_EQ(dialogs->texts, std::vector<std::string>{"Turn Off and ON the cabinet."});
    EXPECT_EQ(dialogs->fileDialogs, std::vector<std::string>{});
    EXPECT_EQ(After(CommandsOf(rig.board), before), UpdateCommands()) << "a second transfer ran";
    ExpectTheBoardHoldsTheLibrary(rig.board);
    EXPECT_TRUE(p.Library.LibraryBuffer == library) << "the library changed under the update";
    EXPECT_EQ(p.Connect.LinkMode, LinkUsb);
    EXPECT_FALSE(w->ConnectForm->isVisible());
    EXPECT_EQ(control->isEnabled(), c.enabledAfter);
    EXPECT_TRUE(Library().UpdateDSP->isEnabled());
    EXPECT_TRUE(w->ConnectForm->USBButton->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Commands, PressedDuringAnUpdate, ::testing::Values(
    Pressed{"LoadFiles", [](KormundWindows& k) -> QWidget* { return k.LoadAllMemForm->LoadDirectoryB; }},
    Pressed{"MakeLibrary", [](KormundWindows& k) -> QWidget* { return k.LoadAllMemForm->MakeLibraryB; }},
    Pressed{"DspButton", [](KormundWindows& k) -> QWidget* { return k.LoadAllMemForm->UpdateDSP; }},
    Pressed{"ResetButton", [](KormundWindows& k) -> QWidget* { return k.LoadAllMemForm->ResetDSP; }},
    Pressed{"ConnectThenUsb", [](KormundWindows& k) -> QWidget* { return k.LoadAllMemForm->ConnectB; },
            [](KormundWindows& k) -> QWidget* { return k.ConnectForm->USBButton; }},
    Pressed{"UsbButton", [](KormundWindows& k) -> QWidget* { return k.ConnectForm->USBButton; }},
    Pressed{"OfflineButton", [](KormundWindows& k) -> QWidget* { return k.ConnectForm->OffLineB; }},
    Pressed{"EthernetButton", [](KormundWindows& k) -> QWidget* { return k.ConnectForm->EtherButton; }},
    Pressed{"AnotherModel", [](KormundWindows& k) -> QWidget* { return k.LoadAllMemForm->ComboBox1; }, nullptr,
            [](KormundWindows& k) { emit k.LoadAllMemForm->ComboBox1->activated(OtherModel); }, false},
    Pressed{"HiddenFormRead", [](KormundWindows& k) -> QWidget* { return k.MainMenu->ReadButton; }},
    Pressed{"HiddenFormConnect", [](KormundWindows& k) -> QWidget* { return k.MainMenu->ConnectButton; },
            [](KormundWindows& k) -> QWidget* { return k.ConnectForm->USBButton; }},
    Pressed{"BuildImage", [](KormundWindows& k) -> QWidget* { return k.DATAForm->GeneraB; }}),
    [](const ::testing::TestParamInfo<Pressed>& i) { return std::string(i.param.name); });

TEST_F(OneJobUsb, UpdatePressedDuringTheDspUploadIsInert) {
    const size_t before = rig.board.Commands().size();
    p.Library.ProgressBar.Progress = 0;
    EXPECT_FALSE(UpdateLiveDuring(Library().UpdateDSP, [&] { return p.Library.ProgressBar.Progress >= 640; }));
    EXPECT_EQ(After(CommandsOf(rig.board), before), (Commands{{1, 15}, {8, 0}}));
    EXPECT_EQ(rig.board.Memory(15), ListingImage(p.Serial.DspProgramListing));
    for (int i = 2; i <= Memories; ++i) EXPECT_TRUE(rig.board.IsBlank(i)) << i;
    EXPECT_EQ(dialogs->texts, std::vector<std::string>{});
    EXPECT_TRUE(Library().Send1->isEnabled());
    EXPECT_TRUE(p.Library.SendPanelVisible);
}

TEST_F(OneJobUsb, UpdatePressedDuringAnImportIsInert) {
    InitialiseEditors(p, false);
    CloseProgresion(p);
    for (int i = 1; i <= Memories; ++i) {
        klib::SeedSetup{i}.Apply(p);
        p.Setup.SaveDialog1FileName = wd.Path("setup" + std::to_string(i) + ".x22");
        ASSERT_TRUE(SaveSetupFile(p));
        windows->setupFiles.push_back(p.Setup.SaveDialog1FileName);
    }
    const size_t before = rig.board.Commands().size();
    // From the second file on: the library buffer then holds one memory of three.
    EXPECT_FALSE(UpdateLiveDuring(Library().LoadDirectoryB, [&] {
        const std::string& l = p.Setup.Progresion.Label1;
        return l.find("setup1") == std::string::npos && l.find("setup") != std::string::npos;
    }));
    EXPECT_EQ(After(CommandsOf(rig.board), before), Commands{});
    EXPECT_EQ(dialogs->texts, std::vector<std::string>{});
    EXPECT_EQ(p.Library.MemoryCount(), Memories);
    EXPECT_EQ(Library().Edits[2]->text().trimmed(), QString::fromStdString(klib::SeedSetup{3}.Name()));
    EXPECT_TRUE(Library().Send1->isEnabled());
}

// Offline at Update: the link window that the update opens takes its USB press, and the update goes
// on over that link.
TEST_F(OneJob, TheLinkChosenInsideAnUpdateIsTheOneItGoesOnWith) {
    BoardRig rig;
    rig.board.SetMemory(1, TestImage(UsbModel + 2, 1));
    Libraries(UsbModel);
    Windows();
    Click(w->ConnectForm->OffLineB);
    emit Library().ComboBox1->activated(UsbModel);
    ASSERT_EQ(p.Library.MemoryCount(), Memories);
    bool live = false;
    PressWhen press(windows->press, [&] { return w->ConnectForm->isVisible() && p.Jobs.Running(); }, [&] {
        live = w->ConnectForm->USBButton->isEnabled();
        w->ConnectForm->USBButton->click();
    });
    Click(Library().Send1);
    ASSERT_TRUE(press.done);
    EXPECT_TRUE(live) << "the link window opened by the update was dead";
    EXPECT_EQ(dialogs->texts,
              (std::vector<std::string>{"You must be connected not offline", "Turn Off and ON the cabinet."}));
    Commands expected{{0, 0}, {4, 1}};
    for (const auto& c : UpdateCommands()) expected.push_back(c);
    EXPECT_EQ(CommandsOf(rig.board), expected);
    ExpectTheBoardHoldsTheLibrary(rig.board);
    EXPECT_TRUE(w->ConnectForm->USBButton->isEnabled());
}

// The same over TCP, through a simulated module and its board.
class OneJobTcp : public OneJob {
protected:
    sim::Xelb22Board board;
    std::unique_ptr<sim::Ro100Network> net;
    void SetUp() override {
        ASSERT_EQ(ui::Responder(), nullptr);
        board.lineBaud = 57600;
        net = std::make_unique<sim::Ro100Network>(
            ethtest::Broadcast, std::vector<sim::Ro100Module>{ethtest::Module(
                                    "127.0.0.2", "AB12", "CAB1", ethtest::ModelA, sim::Ro100Module::Kind::Normal, &board)});
        ASSERT_TRUE(net->Ok()) << net->Error();
    }
    // The link choice's Ethernet branch, a scan, the module chosen, the TCP connection.
    void Connect() {
        Windows();
        TEM100Form& em = *w->EM100Form;
        em.Unit().HostLookup = ethtest::LookupAs(ethtest::PcName, ethtest::PcAddress);
        w->ConnectForm->EtherButton->click();
        const int a = em.ModelComboBox->findText(QString::fromLatin1(ethtest::ModelA.c_str()));
        em.ModelComboBox->setCurrentIndex(a);
        emit em.ModelComboBox->activated(a);
        ASSERT_TRUE(ethtest::PumpUntil([&] { return em.Unit().ScanInProgress == 0; }, testsupport::GenerousBoundMs));
        ASSERT_EQ(em.ProcessorBox->count(), 1);
        em.ProcessorBox->setCurrentIndex(0);
        emit em.ProcessorBox->activated(0);
        em.ConnectB->click();
        ASSERT_TRUE(ClientSocketConnected(p));
        ASSERT_TRUE(Library().SendPanel->isVisible());
        ASSERT_EQ(dialogs->texts, std::vector<std::string>{});
    }
};

struct PressedOverTcp {
    const char* name;
    QWidget* (*control)(KormundWindows&);
    friend void PrintTo(const PressedOverTcp& c, std::ostream* os) { *os << c.name; }
};

class PressedDuringATcpUpdate : public OneJobTcp, public ::testing::WithParamInterface<PressedOverTcp> {};

TEST_P(PressedDuringATcpUpdate, IsInertAndTheWriteGoesOn) {
    for (int i = 1; i <= Memories; ++i) records.push_back(TestImage(EthModel + 2, 70 + i, "Ether " + std::to_string(i)));
    library = TestLibrary(records);
    WriteLibrary(EthModel, records);
    Connect();
    QWidget* control = GetParam().control(*w);
    bool enabledAtPress = true;
    const size_t before = board.Commands().size();
    PressWhen press(windows->press, [&] { return p.Main.NProgramSpin.Value == 2 && p.Library.ProgressBar.Progress > 0; },
                    [&] {
                        enabledAtPress = control->isEnabled();
                        Click(control);
                    });
    Library().Send1->click();
    ASSERT_TRUE(press.done);
    EXPECT_FALSE(enabledAtPress);
    EXPECT_EQ(dialogs->texts, std::vector<std::string>{"Turn Off and ON the cabinet."});
    EXPECT_EQ(After(CommandsOf(board), before), UpdateCommands());
    ExpectTheBoardHoldsTheLibrary(board);
    EXPECT_TRUE(ClientSocketConnected(p));
    EXPECT_TRUE(control->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Commands, PressedDuringATcpUpdate, ::testing::Values(
    PressedOverTcp{"DspButton", [](KormundWindows& k) -> QWidget* { return k.LoadAllMemForm->UpdateDSP; }},
    PressedOverTcp{"ModuleConnect", [](KormundWindows& k) -> QWidget* { return k.EM100Form->ConnectB; }}),
    [](const ::testing::TestParamInfo<PressedOverTcp>& i) { return std::string(i.param.name); });

// A real-time write while memory 3 goes out over TCP: straight from a sender, or from an editor
// with real-time mode on. Memory 3 holds the end byte where the frame's bytes would make the board
// close the write early, so a frame that got into the write would be stored inside memory 3.
struct RealTimeCase {
    const char* name;
    uint8_t (*write)(Program&);  // 0 when the write says it sent its frame
    size_t heldFrames;           // frames the update's end sends for the edits made meanwhile
    friend void PrintTo(const RealTimeCase& c, std::ostream* os) { *os << c.name; }
};

class RealTimeDuringATcpWrite : public OneJobTcp, public ::testing::WithParamInterface<RealTimeCase> {};

TEST_P(RealTimeDuringATcpWrite, IsNotSentNorToldSent) {
    for (int i = 1; i <= Memories; ++i) records.push_back(TestImage(EthModel + 2, 80 + i, "Ether " + std::to_string(i)));
    for (size_t frame : {size_t(27), size_t(11)}) records[2][records[2].size() - frame] = 0x55;
    library = TestLibrary(records);
    WriteLibrary(EthModel, records);
    Connect();
    for (size_t i = 0; i < p.RealTime.RealTimePayload.size(); ++i) p.RealTime.RealTimePayload[i] = uint8_t(0xA0 + i);
    uint8_t result = 0;
    PressWhen press(windows->press, [&] { return p.Main.NProgramSpin.Value == 3 && p.Library.ProgressBar.Progress >= 640; },
                    [&] { result = GetParam().write(p); });
    Library().Send1->click();
    ASSERT_TRUE(press.done);
    EXPECT_EQ(result, 1) << "a frame not sent was told sent";
    EXPECT_EQ(dialogs->texts, std::vector<std::string>{"Turn Off and ON the cabinet."});
    ExpectTheBoardHoldsTheLibrary(board);
    const size_t held = GetParam().heldFrames;
    EXPECT_TRUE(ethtest::PumpUntil([&] { return board.RealTimeFrames().size() == held; }, testsupport::GenerousBoundMs));
    // Once the update has ended the same write goes out.
    p.RealTime.RealTimeMode = 0;
    EXPECT_EQ(SendRealTimeEthernet(p, 1, rtBiquad), 0);
    EXPECT_TRUE(ethtest::PumpUntil([&] { return board.RealTimeFrames().size() == held + 1; }, testsupport::GenerousBoundMs));
}

INSTANTIATE_TEST_SUITE_P(Writes, RealTimeDuringATcpWrite, ::testing::Values(
    RealTimeCase{"Sender", [](Program& p) { return SendRealTimeEthernet(p, 1, rtBiquad); }, 0},
    // An editor's write reports nothing to its caller: what the board got tells. Its two levels go
    // out when the update has ended.
    RealTimeCase{"Editor", [](Program& p) -> uint8_t {
        p.RealTime.RealTimeMode = 1;
        Route1BClick(p, 1);
        return 1;
    }, 2}),
    [](const ::testing::TestParamInfo<RealTimeCase>& i) { return std::string(i.param.name); });

// Real-time edits made while an update runs over USB: nothing of them gets into the update, and
// once it has ended the board gets one frame per target edited, with the value the editor shows
// last, in the order of the edits. Route 1 pressed twice writes its two levels (DSP addresses 7
// and 8) twice each.
TEST_F(OneJobUsb, EditsDuringAnUpdateGoOutWithTheirLastValuesWhenItEnds) {
    const size_t before = rig.board.Commands().size();
    ASSERT_TRUE(rig.board.RealTimeFrames().empty());
    p.RealTime.RealTimeMode = 1;
    bool framesDuringTheJob = true;
    PressWhen press(windows->press, [&] { return p.Main.NProgramSpin.Value == 2 && p.Library.ProgressBar.Progress > 0; },
                    [&] {
                        Route1BClick(p, 1);
                        Route1BClick(p, 1);
                        framesDuringTheJob = !rig.board.RealTimeFrames().empty();
                    });
    Library().Send1->click();
    ASSERT_TRUE(press.done);
    EXPECT_FALSE(framesDuringTheJob);
    EXPECT_EQ(dialogs->texts, std::vector<std::string>{"Turn Off and ON the cabinet."});
    EXPECT_EQ(After(CommandsOf(rig.board), before), UpdateCommands());
    ExpectTheBoardHoldsTheLibrary(rig.board);
    ASSERT_TRUE(testsupport::Eventually([&] { return rig.board.RealTimeFrames().size() >= 2; }));
    const auto frames = rig.board.RealTimeFrames();
    ASSERT_EQ(frames.size(), 2u);
    const double last[2] = {p.Main.RouteLevelA[1], p.Main.RouteLevelB[1]};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto w = CoefWord(last[i]);
        EXPECT_EQ(frames[i].target, 0);
        EXPECT_EQ(frames[i].kind, rtValue);
        EXPECT_EQ(frames[i].payload, (Bytes{0, uint8_t(7 + i), w[0], w[1], w[2], w[3]}));
    }
    EXPECT_NE(last[0], last[1]);
}

}  // namespace
