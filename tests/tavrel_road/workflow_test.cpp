// The connect, model and service handlers of the main window against simulated boards.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "ScriptedBoard.h"
#include "TavrelFixture.h"
#include "tavrel/MainUnit.h"
#include "tavrel/PresetLibrary.h"
#include "tavrel/PresetPayload.h"
#include "ui/Dialogs.h"
#include "xelb24/Xelb24Board.h"

using namespace tavrel;
using sim::Bytes;

namespace {

// The sample folder and a file name are joined with no separator in FirmwareFileByItem, so this
// path is expected to end with its separator.
const std::string Sample = SAMPLE_FOLDER;

// Owns the program started by the fixture, so every TMainForm reference handed out stays valid
// only while this Window lives.
struct Window : TavrelFixture {
    // Points the program folder at the sample folder so that the model list, the preset libraries
    // and the firmware files are all found there. The program is created at this point, so the
    // device list a test sets up must already exist.
    TMainForm& StartBesideSamples() {
        auto env = Environment();
        env.ProgramFolder = Sample;
        program = std::make_unique<TavrelProgram>(env);
        return *program->MainForm;
    }
    // The service mode by its access code.
    void EnterServiceMode(ui::ScriptedResponder& responder) {
        // The access code is queued before the clicks because the prompt opens during them; it is
        // worked out from the current year and month.
        const QDate d = QDate::currentDate();
        responder.inputs.push_back(ServiceCodeFor(d.year(), d.month()));
        for (int i = 0; i < 20; ++i) Form().Image1Click();
        // Clearing the responder afterwards leaves each test seeing only its own boxes and
        // prompts.
        ASSERT_TRUE(Form().ServiceMode);
        responder.Clear();
    }
};

// A cabinet on its own pseudo-terminal, listed as the one device.
struct Cabinet {
    // The board is declared before the line because the line's serving lambda captures this and
    // uses board; members are built in declaration order.
    xelb24::Xelb24Board board;
    // Every byte the program writes to the pseudo-terminal's slave side reaches board.Serve
    // through this link.
    sim::PtyBoard line{[this](sim::BoardLink& l) { board.Serve(l); }};
    // The slave path is listed as the only device, so the program finds exactly one cabinet.
    sim::ScopedDeviceList devices{{line.SlavePath()}};
    // Clears any ftd2xx settings stored earlier, so each cabinet starts without the ones a
    // previous case left behind.
    Cabinet() { ftd2xx::ForgetSettings(); }
};

}  // namespace

// Zero and two devices must both be refused before anything is sent. calls[0] holds the beep and
// calls[1] the box, and the log stops at the header and the search.
TEST(Workflow, DeviceCountMustBeOne) {
    struct Case {
        size_t devices;
        const char* text;
    };
    for (Case c : {Case{0, "Error: Cabinet nor detected"}, Case{2, "Only one cabinet must be connected to USB"}}) {
        SCOPED_TRACE(c.devices);
        std::vector<std::unique_ptr<sim::PtyBoard>> boards;
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.devices; ++i) {
            // An empty script: if the count check came after the first command, Received would not
            // stay empty.
            boards.push_back(std::make_unique<sim::PtyBoard>(ScriptedBoard({})));
            paths.push_back(boards.back()->SlavePath());
        }
        sim::ScopedDeviceList list(paths);
        ui::ScopedResponder responder;
        Window w;
        TMainForm& f = w.StartBesideSamples();
        f.ConnectButtonClick();
        EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{c.text});
        EXPECT_EQ(responder.calls.at(0).beep, ui::BeepKind::Warning);
        EXPECT_EQ(responder.calls.at(1).type, ui::MsgType::Warning);
        EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"Dazezad Ezedadu v5.3.1.0", "Searching devices"}));
        EXPECT_TRUE(f.ModelComboBox->isHidden());
        for (auto& b : boards) EXPECT_TRUE(b->Received().empty());

        // The same count from the service test button (an error box when there is none).
        responder.Clear();
        // This is the same count check, but it shows an Error box for no device and a Warning box
        // for two.
        f.TestUSBButtonClick();
        EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{c.text});
        EXPECT_EQ(responder.calls.at(1).type, c.devices == 0 ? ui::MsgType::Error : ui::MsgType::Warning);
    }
}

// Ids from 20001 to 20042 select the item equal to the id minus 20000. 20043, 20000 and 3 fall
// outside that range and select item 0, which is manual mode. listEnabled records, item by item,
// whether the list stays open for a change.
TEST(Workflow, ModelIdSelectsTheItem) {
    struct Case {
        uint16_t id;
        int item;  // 0: manual mode
        bool listEnabled;
    };
    for (Case c : {Case{20003, 3, false}, Case{20016, 16, true}, Case{20042, 42, false}, Case{20043, 0, true},
                   Case{20000, 0, true}, Case{3, 0, true}}) {
        SCOPED_TRACE(c.id);
        ui::ScopedResponder responder;
        Cabinet cabinet;
        cabinet.board.SetModelId(c.id);
        Window w;
        TMainForm& f = w.StartBesideSamples();
        f.ConnectButtonClick();
        EXPECT_FALSE(f.RecoveryMode);
        EXPECT_EQ(f.ModelComboBox->currentIndex(), c.item);
        EXPECT_EQ(f.ModelComboBox->isEnabled(), c.listEnabled);
        EXPECT_FALSE(f.ModelComboBox->isHidden());
        EXPECT_EQ(f.ConnectImage->pixmap().toImage(), f.ImageList.Image(0).toImage());
        // In manual mode the update button stays hidden and connect stays enabled; a recognised
        // model does the opposite.
        EXPECT_EQ(f.UpdateButton->isHidden(), c.item == 0);
        EXPECT_EQ(f.ConnectButton->isEnabled(), c.item == 0);
        const std::string last = w.LogLines().back();
        if (c.item) {
            EXPECT_EQ(last, "Device Model : " + f.ModelComboBox->itemText(c.item).toStdString());
            EXPECT_TRUE(w.program->Library->LibraryReady);
            EXPECT_EQ(f.SelectCabinetImage->pixmap().toImage(), f.ImageList.Image(0).toImage());
        } else {
            EXPECT_EQ(last, "Device Model : None. Manual mode enabled");
        }
        // No box is shown and nothing ends the program, whatever the id.
        EXPECT_TRUE(responder.calls.empty());
        EXPECT_EQ(w.terminated, 0);
    }
}

// In service mode the list stays enabled after connect, so the user can go back to item 0. That
// hides every update widget, disables the update and restores image 1 of the cabinet picture.
TEST(Workflow, ChoosingSelectCabinetAgainHidesTheUpdate) {
    ui::ScopedResponder responder;
    Cabinet cabinet;
    Window w;
    TMainForm& f = w.StartBesideSamples();
    w.EnterServiceMode(responder);
    f.ConnectButtonClick();
    EXPECT_FALSE(f.OverWriteCheckBox->isHidden());
    EXPECT_TRUE(f.ConnectButton->isEnabled());
    EXPECT_TRUE(f.ModelComboBox->isEnabled());
    f.ModelComboBox->setCurrentIndex(0);
    emit f.ModelComboBox->activated(0);
    for (QWidget* h : std::initializer_list<QWidget*>{f.UpdateButton, f.UpdateImage, f.WarningMemo, f.ProgressBarGauge,
                                                      f.InfoLabel, f.OverWriteCheckBox, f.PDFImage})
        EXPECT_TRUE(h->isHidden()) << h->objectName().toStdString();
    EXPECT_FALSE(f.UpdateButton->isEnabled());
    EXPECT_TRUE(f.ConnectButton->isEnabled());
    EXPECT_EQ(f.SelectCabinetImage->pixmap().toImage(), f.ImageList.Image(1).toImage());
}

// The first connect reads the board's default model, which is item 3. The second connect receives
// a wrong sync echo and cannot read the model.
TEST(Workflow, SecondConnectWithAFailedSyncFallsToManualMode) {
    ui::ScopedResponder responder;
    Cabinet cabinet;
    Window w;
    TMainForm& f = w.StartBesideSamples();
    w.EnterServiceMode(responder);
    f.ConnectButtonClick();
    ASSERT_EQ(f.ModelComboBox->currentIndex(), 3);
    xelb24::BoardFaults wrong;
    wrong.wrongSyncEcho = true;
    cabinet.board.SetFaults(wrong);
    f.ConnectButtonClick();
    EXPECT_TRUE(f.RecoveryMode);
    // The id kept is 3 - 20000, that is -19997.
    EXPECT_EQ(w.program->Usb->CabinetModelId, 3 - 20000);
    const auto log = w.LogLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Connection with cabinet failed, impossible to detect model, entering recovery mode");
    EXPECT_EQ(log.back(), "Device Model : None. Manual mode enabled");
    // A later good connect does not leave recovery mode.
    cabinet.board.SetFaults({});
    // Recovery mode is sticky: the faults are cleared, but the flag stays set.
    f.ConnectButtonClick();
    EXPECT_TRUE(f.RecoveryMode);
}

// The firmware file depends only on the chosen item: 40 and 41 take zover24.fw, and 1, 39 and 42
// take soxelb24.fw. No device is listed and connect is never clicked, so the run fails right after
// choosing the file.
TEST(Workflow, FirmwareFileByItem) {
    struct Case {
        int item;
        const char* file;
    };
    for (Case c : {Case{1, "soxelb24.fw"}, Case{39, "soxelb24.fw"}, Case{40, "zover24.fw"}, Case{41, "zover24.fw"},
                   Case{42, "soxelb24.fw"}}) {
        SCOPED_TRACE(c.item);
        ui::ScopedResponder responder;
        sim::ScopedDeviceList none({});
        Window w;
        TMainForm& f = w.StartBesideSamples();
        f.ModelComboBox->setCurrentIndex(c.item);
        emit f.ModelComboBox->activated(c.item);
        f.UpdateButtonClick();
        EXPECT_EQ(f.FirmwareHexFile, Sample + c.file);
        // No cabinet to enter the boot loader: the run stops there.
        EXPECT_EQ(responder.MessageTexts(),
                  (std::vector<std::string>{"No USB Devices Detected", "ERROR : Connection failed"}));
        EXPECT_EQ(w.terminated, 0);
        // A failed run leaves the update button and the list disabled, but it does not end the
        // program.
        EXPECT_FALSE(f.UpdateButton->isEnabled());
        EXPECT_FALSE(f.ModelComboBox->isEnabled());
    }
}

TEST(Workflow, ServiceModeUpdateWithoutFirmwareResetsTheWindow) {
    ui::ScopedResponder responder;
    Cabinet cabinet;
    cabinet.board.SetFirmwareVersion(5, 3);  // as new as the program: no rewrite unless forced
    cabinet.board.SetModelId(20007);
    Window w;
    TMainForm& f = w.StartBesideSamples();
    w.EnterServiceMode(responder);
    f.ConnectButtonClick();
    ASSERT_EQ(f.ModelComboBox->currentIndex(), 7);
    // The user picks another model and leaves the firmware alone.
    f.ModelComboBox->setCurrentIndex(9);
    emit f.ModelComboBox->activated(9);
    f.OverWriteCheckBox->setChecked(false);
    f.UpdateButton->click();

    EXPECT_EQ(w.terminated, 0);
    EXPECT_EQ(cabinet.board.Count().versionRequests, 0);  // never in the boot loader
    // The model picked by the user reaches the board: item 9 becomes id 20009.
    EXPECT_EQ(cabinet.board.ModelId(), 20009);
    EXPECT_EQ(cabinet.board.CurrentPreset(), 1);
    EXPECT_TRUE(cabinet.board.NormalFunction());
    // All 20 presets are written, each 2840 bytes long.
    for (int n = 1; n <= 20; ++n) EXPECT_EQ(cabinet.board.Preset(n).size(), 2840u);
    EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{"Update is finished correctly"});
    const auto log = w.LogLines();
    const std::string model = f.ModelComboBox->itemText(9).toStdString();
    // The firmware check is logged before any preset, and the version is only read, not flashed.
    auto at = std::find(log.begin(), log.end(), "Firmware v5.3 : FW is most recent.");
    ASSERT_NE(at, log.end());
    EXPECT_EQ(*(at + 1), "Checking the FW version installed");
    EXPECT_EQ(*(at + 2), "Version detected : v5.3");
    EXPECT_EQ(*(at + 3), "Memory 1 sent");
    EXPECT_EQ(log.back(), "All update process is OK");
    // Ready for the next cabinet.
    for (QWidget* h : std::initializer_list<QWidget*>{f.UpdateButton, f.UpdateFWLabel, f.WaitLabel, f.UpdateMemLabel,
                                                      f.ModelComboBox, f.WarningMemo, f.SelectCabinetImage,
                                                      f.UpdateImage, f.OverWriteCheckBox, f.ProgressBarGauge,
                                                      f.PDFImage})
        EXPECT_TRUE(h->isHidden()) << h->objectName().toStdString();
    EXPECT_TRUE(f.ConnectButton->isEnabled());
    // The progress labels go back to silver and the stored device version is cleared, ready for a
    // new cabinet.
    EXPECT_EQ(TMainForm::FontColour(f.UpdateMemLabel), clSilver);
    EXPECT_EQ(w.program->Usb->DeviceVersion[0], 0);
}

TEST(Workflow, ServiceButtons) {
    ui::ScopedResponder responder;
    {
        Cabinet cabinet;
        Window w;
        TMainForm& f = w.StartBesideSamples();
        w.EnterServiceMode(responder);
        f.TestUSBButtonClick();
        EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{"USB OK"});
        EXPECT_EQ(responder.calls.at(0).beep, ui::BeepKind::Warning);
        responder.Clear();
        f.EnableDSPEngineButtonClick();
        EXPECT_TRUE(cabinet.board.NormalFunction());
        EXPECT_EQ(responder.MessageTexts(),
                  std::vector<std::string>{
                      "Please disconnect (main supply) and reconnect the cabinet to complete the process."});
        // Only the program's header line is logged; neither the service entry nor the two buttons
        // add one.
        EXPECT_EQ(w.LogLines().size(), 1u);  // neither button logs
        responder.Clear();
        xelb24::BoardFaults silent;
        silent.silent = true;
        // A board that stays silent is still listed, so the USB test reaches it and gets no
        // answer, which shows an Error box.
        cabinet.board.SetFaults(silent);
        f.TestUSBButtonClick();
        EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{"Error: Cabinet nor detected"});
        EXPECT_EQ(responder.calls.at(1).type, ui::MsgType::Error);
    }
    responder.Clear();
    sim::ScopedDeviceList none({});
    Window w;
    TMainForm& f = w.StartBesideSamples();
    f.EnableDSPEngineButtonClick();
    EXPECT_EQ(responder.MessageTexts(),
              (std::vector<std::string>{"No USB Devices Detected", "ERROR sending Normal Function command"}));
}

TEST(Workflow, UnusableLibraryEndsTheProgram) {
    ui::ScopedResponder responder;
    Cabinet cabinet;
    Window w;
    // Start is used in place of StartBesideSamples, so only the copied model list is present and
    // opening the model's library fails at connect.
    w.CopyModelList();  // the list, but no library beside it
    TMainForm& f = w.Start();
    f.ConnectButtonClick();
    // terminated counts the requests to end the program; exactly one is expected.
    EXPECT_EQ(w.terminated, 1);
    ASSERT_FALSE(responder.MessageTexts().empty());
    EXPECT_NE(responder.MessageTexts()[0].find("Can't open library file"), std::string::npos);
    // Nothing is flashed or sent once the program is ending.
    const size_t commands = cabinet.board.Commands().size();
    // An update clicked after the end request must send nothing and never ask for the version.
    f.UpdateButtonClick();
    EXPECT_EQ(cabinet.board.Commands().size(), commands);
    EXPECT_EQ(cabinet.board.Count().versionRequests, 0);
}

// Each case is cut at a chosen byte count. For the third memory, 18 bytes for the queries plus 14
// for memories 1 and 2 make 32, and the further 6 fall short of the third memory's 7-byte reply.
// For normal function, 18 + 140 for the 20 memories + 7 for the preset change leave 6 bytes of the
// normal function reply.
TEST(Workflow, ACommandThatFailsAfterTheChecksEndsTheProgram) {
    // The board falls silent after a number of its own bytes: each cabinet transaction sends 6 (query)
    // or 7 (a command with a body) bytes back; the three queries before the presets make 18.
    struct Case {
        const char* name;
        size_t boardBytes;
        std::vector<std::string> logTail;
        const char* box;
    };
    const Case cases[] = {
        {"third memory", 18 + 2 * 7 + 6, {"Memory 2 sent", "ERROR : Memory 3 fail", "Dazezad Ezedadu cloed"},
         "ERROR sending memories"},
        {"normal function", 18 + 20 * 7 + 7 + 6,
         {"Change Preset : 1", "ERROR : Sending Normal Function command fail", "Dazezad Ezedadu closed"},
         "ERROR sending Normal Function command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedResponder responder;
        Cabinet cabinet;
        cabinet.board.SetFirmwareVersion(5, 3);
        sim::Faults stops;
        stops.stopAfter = c.boardBytes;
        // The faults are set on the pseudo-terminal line, not on the board, so the board keeps
        // serving but its bytes stop reaching the program after stopAfter.
        cabinet.line.SetFaults(stops);
        Window w;
        TMainForm& f = w.StartBesideSamples();
        w.EnterServiceMode(responder);
        f.ConnectButtonClick();
        ASSERT_EQ(f.ModelComboBox->currentIndex(), 3);
        f.OverWriteCheckBox->setChecked(false);
        f.UpdateButtonClick();
        EXPECT_EQ(w.terminated, 1);
        const auto log = w.LogLines();
        ASSERT_GE(log.size(), c.logTail.size());
        // Compares only the last logTail.size() entries of the log.
        EXPECT_EQ(std::vector<std::string>(log.end() - long(c.logTail.size()), log.end()), c.logTail);
        EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{c.box});
        EXPECT_EQ(responder.calls.back().type, ui::MsgType::Error);
    }
}

// The single-shot timer can fire during the run only because the run handles events while it
// waits. presetsSoFar shows that it fired while the presets were being sent.
TEST(Workflow, OneRunAtATimeWithTheModelItStartedWith) {
    ui::ScopedResponder responder;
    Cabinet cabinet;
    cabinet.board.SetFirmwareVersion(5, 3);
    cabinet.board.SetModelId(20009);
    Window w;
    TMainForm& f = w.StartBesideSamples();
    w.EnterServiceMode(responder);
    f.ConnectButtonClick();
    ASSERT_EQ(f.ModelComboBox->currentIndex(), 9);
    f.OverWriteCheckBox->setChecked(false);

    // During the run's waits the user reaches for the model list, the update and the connect button.
    struct Seen {
        bool listEnabled = true, updateEnabled = true, connectEnabled = true;
        int presetsSoFar = 0;
    } seen;
    QTimer::singleShot(1200, &f, [&] {
        const auto commands = cabinet.board.Commands();
        seen.presetsSoFar = int(std::count(commands.begin(), commands.end(), cmdSendMemory));
        seen.listEnabled = f.ModelComboBox->isEnabled();
        seen.connectEnabled = f.ConnectButton->isEnabled();
        // Choosing model 12 and clicking update and connect mid-run must change neither the model
        // the run writes nor the number of runs.
        f.ModelComboBox->setCurrentIndex(12);
        emit f.ModelComboBox->activated(12);
        seen.updateEnabled = f.UpdateButton->isEnabled();
        f.UpdateButton->click();
        f.ConnectButton->click();
    });
    f.UpdateButton->click();

    EXPECT_GT(seen.presetsSoFar, 0);
    EXPECT_FALSE(seen.listEnabled);
    EXPECT_FALSE(seen.updateEnabled);
    EXPECT_FALSE(seen.connectEnabled);
    // The board keeps id 20009, so the change to item 12 never reached it.
    EXPECT_EQ(cabinet.board.ModelId(), 20009);
    // Every preset came from the library of the model the run started with.
    UpdateLog log(w.dir.path);
    PresetLibraryUnit library(log);
    library.LibraryFolder = Sample;
    // A false result from LoadPresetLibrary is taken here as a successful load.
    ASSERT_FALSE(library.LoadPresetLibrary(f.ModelComboBox->itemText(9).toStdString() + ".cablibzor"));
    PayloadUnit payload;
    for (int n = 1; n <= 20; ++n) {
        // Each expected preset is rebuilt from the item-9 library: zero-based preset n - 1 for
        // model 9, cut to the payload's Length.
        payload.BuildPresetPayload(n - 1, library.LibraryImage, 9);
        const Bytes expected(payload.PresetPayload.begin(), payload.PresetPayload.begin() + payload.Length());
        EXPECT_EQ(cabinet.board.Preset(n), expected) << n;
    }
    const auto commands = cabinet.board.Commands();
    // Exactly 20 memory commands in total, so the clicks made mid-run did not start a second run.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), cmdSendMemory), 20);
    EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{"Update is finished correctly"});
    // The service mode's list and connect button are back after the run.
    EXPECT_TRUE(f.ConnectButton->isEnabled());
}

// The logo's prompt would hold a run still until it is answered: clicks during a run are not counted.
TEST(Workflow, TheLogoCountsNoClickWhileARunGoesOn) {
    ui::ScopedResponder responder;
    Cabinet cabinet;
    cabinet.board.SetFirmwareVersion(5, 3);
    Window w;
    TMainForm& f = w.StartBesideSamples();
    f.ConnectButtonClick();
    f.OverWriteCheckBox->setChecked(false);  // the presets alone
    int presetsAtClicks = 0;
    QTimer::singleShot(1200, &f, [&] {
        const auto commands = cabinet.board.Commands();
        presetsAtClicks = int(std::count(commands.begin(), commands.end(), cmdSendMemory));
        // Twenty clicks, the same number that opens the service prompt in EnterServiceMode.
        for (int i = 0; i < 20; ++i) emit f.Image1->clicked();
    });
    f.UpdateButton->click();

    EXPECT_GT(presetsAtClicks, 0);
    // None of the twenty clicks is counted, no input prompt was ever opened, and service mode
    // stays off.
    EXPECT_EQ(f.ServiceClickCount, 0);
    EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{"Update is finished correctly"});
    EXPECT_TRUE(std::none_of(responder.calls.begin(), responder.calls.end(),
                             [](const ui::Call& c) { return c.kind == ui::Call::Input; }));
    EXPECT_FALSE(f.ServiceMode);
}
