// The whole update road, the window driven through its handlers, the cabinet simulated on a real
// pseudo-terminal.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "ScriptedBoard.h"
#include "BoardChecks.h"
#include "TavrelFixture.h"
#include "shell/Shell.h"
#include "support/RealBoxes.h"
#include "tavrel/D2XXUnit.h"
#include "tavrel/Flashing.h"
#include "tavrel/PresetLibrary.h"
#include "tavrel/PresetPayload.h"
#include "ui/Dialogs.h"
#include "xelb24/Xelb24Board.h"

using namespace tavrel;
using sim::Bytes;

namespace {

// Joined to file names with no separator in between, so SAMPLE_FOLDER must end with a path
// separator.
const std::string Sample = SAMPLE_FOLDER;
// Index into the model combo box; the simulated cabinet's model is expected to land on it after
// connecting.
constexpr int Item = 3;  // model id 20003
// Exact text of the last box of a successful run; it is compared whole.
const std::string PowerCycleBox = "Please disconnect (main supply) and reconnect the cabinet to complete the process.";

// Runs of Tavrel against the sample installation, each with its own log folder.
struct Road : TavrelFixture {
    // Points the program folder at the sample installation, so the model list, libraries and
    // firmware are read from there. The form is owned by `program`, so the reference lasts only
    // while `program` does.
    tavrel::TMainForm& StartBesideSamples() {
        auto env = Environment();
        env.ProgramFolder = Sample;
        program = std::make_unique<tavrel::TavrelProgram>(env);
        return *program->MainForm;
    }
};

// The firmware step's log lines in order, compared exactly, so each string is spelled as the
// program logs it. `deviceVersion` is the version read before the rewrite: "v5.2" from a cabinet
// at old firmware, "v0.0" from one in its boot loader. The closing "v5.3" is read after the
// rewrite.
std::vector<std::string> FlashLines(const std::string& deviceVersion) {
    return {"Start update",
            "BootLoader version detected : v1.2",
            "Hardware detected : Xelb-24 Cabinet DSP",
            "Device version detected : " + deviceVersion,
            "Firmware loaded",
            "Erased first memory block : 0",
            "Unconditional jump recorded : 0",
            "All memory erased : 0",
            "Firmaware Saved : 0",
            "First block erased : 0",
            "Initial Jump writed : 0",
            "Start command : 0",
            "Firmware : OK",
            "Wait to reset : OK",
            "Checking the FW version installed",
            "Version detected : v5.3"};
}

// Twenty memory lines, then five closing lines; this matches the 20 cmdSendMemory commands the
// cabinet is expected to receive.
std::vector<std::string> PresetLines() {
    std::vector<std::string> v;
    for (int n = 1; n <= 20; ++n) v.push_back("Memory " + std::to_string(n) + " sent");
    for (const char* l : {"Change Preset : 1", "Sent Normal Function command", "Sent Cabinet model",
                          "User action: Disconnect and reconnect the box", "All update process is OK"})
        v.push_back(l);
    return v;
}

// Concatenates the vectors in argument order through a fold over the comma operator; no arguments
// give an empty vector.
template <typename... V>
std::vector<std::string> Join(const V&... parts) {
    std::vector<std::string> all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

}  // namespace

// A cabinet at firmware 5.2 goes through connect and update in one run, ending at 5.3 with its
// presets written.
TEST(UpdateRoad, CabinetAtOlderFirmwareIsUpdated) {
    ui::ScopedResponder responder;
    xelb24::Xelb24Board cabinet;  // firmware 5.2, model id 20003
    // The board serves on the pseudo-terminal's master side, and its slave path is the only device
    // listed.
    sim::PtyBoard line([&](sim::BoardLink& l) { cabinet.Serve(l); });
    sim::ScopedDeviceList devices({line.SlavePath()});
    ftd2xx::ForgetSettings();
    Road road;
    TMainForm& f = road.StartBesideSamples();
    // Read before connecting; the library name, PDF name and expected log lines are all derived
    // from this item's text.
    const std::string model = f.ModelComboBox->itemText(Item).toStdString();

    f.ConnectButton->click();
    EXPECT_FALSE(f.RecoveryMode);
    EXPECT_EQ(f.ModelComboBox->currentIndex(), Item);
    EXPECT_FALSE(f.ModelComboBox->isEnabled());
    EXPECT_FALSE(f.ConnectButton->isEnabled());
    EXPECT_FALSE(f.UpdateButton->isHidden());
    EXPECT_TRUE(f.OverWriteCheckBox->isHidden());
    EXPECT_EQ(f.LibraryFileName, model + ".cablibzor");
    EXPECT_EQ(f.PdfFileName, model + ".pdf");
    // `terminated` counts the program's ends: still 0 after connect, and 1 once the update road
    // has finished.
    EXPECT_EQ(road.terminated, 0);
    EXPECT_TRUE(responder.calls.empty());

    // Assertions follow the click directly, so the whole firmware and preset road runs within this
    // call.
    f.UpdateButton->click();
    EXPECT_EQ(road.terminated, 1);
    EXPECT_EQ(Text(f.UpdateFWLabel), "Updating Firmware... OK");
    EXPECT_EQ(TMainForm::FontColour(f.UpdateFWLabel), clTeal);
    EXPECT_EQ(Text(f.WaitLabel), "Waiting for initialization. OK");
    EXPECT_EQ(Text(f.UpdateMemLabel), "Updating memories... OK");
    EXPECT_EQ(f.UpdateImage->pixmap().toImage(), f.ImageList.Image(0).toImage());

    ExpectFirmwareOf(cabinet, Sample + "soxelb24.fw");
    ExpectPresetsOf(cabinet, model + ".cablibzor", Item);
    EXPECT_FALSE(cabinet.InBootLoader());
    EXPECT_EQ(cabinet.FirmwareVersion(), std::make_pair(uint8_t(5), uint8_t(3)));
    EXPECT_EQ(cabinet.CurrentPreset(), 1);
    EXPECT_TRUE(cabinet.NormalFunction());
    EXPECT_EQ(cabinet.ModelId(), 20003);
    // One query at connect, the boot-loader request, two queries, 20 memories, then preset, normal
    // function and model: 27 commands in all.
    std::vector<uint8_t> commands{cmdQuery, cmdBootLoader, cmdQuery, cmdQuery};
    commands.insert(commands.end(), 20, cmdSendMemory);
    commands.insert(commands.end(), {cmdChangePreset, cmdNormalFunction, cmdModel});
    EXPECT_EQ(cabinet.Commands(), commands);

    const std::vector<std::string> connect{"Dazezad Ezedadu v5.3.1.0", "Searching devices",
                                           "Configuration for Xebl-22", "The cabinet isn't Xelb-22",
                                           "Configuration for Xebl-24", model + ".cablibzor open correctly",
                                           "Device Model : " + model};
    // The connect lines, the flash lines with the pre-update version "v5.2", then the preset
    // lines.
    EXPECT_EQ(road.LogLines(), Join(connect, FlashLines("v5.2"), PresetLines()));
    // One box at the end: the power cycle, after the default beep.
    EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{PowerCycleBox});
    // Guards the `size() - 2` index: the power-cycle box is the last call, and the beep just
    // before it.
    ASSERT_GE(responder.calls.size(), 2u);
    EXPECT_EQ(responder.calls[responder.calls.size() - 2].kind, ui::Call::Beep);
    EXPECT_EQ(responder.calls[responder.calls.size() - 2].beep, ui::BeepKind::Default);
}

// A first run loses the cabinet mid-write; after a power cycle, a second run finds it in its boot
// loader and completes the update by hand-picked model.
TEST(UpdateRoad, InterruptedUpdateIsFinishedInRecoveryMode) {
    xelb24::Xelb24Board cabinet;
    xelb24::BoardFaults dies;
    // Enough writes to pass erasing ("All memory erased" is logged) but not enough to reach
    // "Firmaware Saved".
    dies.stopAfterWrites = 300;  // in the middle of the write phase
    cabinet.SetFaults(dies);
    sim::PtyBoard line([&](sim::BoardLink& l) { cabinet.Serve(l); });
    sim::ScopedDeviceList devices({line.SlavePath()});
    ftd2xx::ForgetSettings();
    // Kept outside the block because the first road and its form are destroyed at the block's end.
    std::string model;
    {
        ui::ScopedResponder responder;
        Road first;
        TMainForm& f = first.StartBesideSamples();
        model = f.ModelComboBox->itemText(Item).toStdString();
        f.ConnectButton->click();
        f.UpdateButton->click();
        EXPECT_EQ(Text(f.UpdateFWLabel), "Updating Firmware... ERROR");
        EXPECT_EQ(TMainForm::FontColour(f.UpdateFWLabel), clRed);
        // On failure the program does not end by itself, and the update button stays disabled.
        EXPECT_EQ(first.terminated, 0);  // the run stops; the user closes the program
        EXPECT_FALSE(f.UpdateButton->isEnabled());
        const auto log = first.LogLines();
        EXPECT_NE(std::find(log.begin(), log.end(), "All memory erased : 0"), log.end());
        EXPECT_EQ(std::find(log.begin(), log.end(), "Firmaware Saved : 0"), log.end());
        EXPECT_NE(log.back().find("ERROR"), std::string::npos);
        EXPECT_TRUE(cabinet.Dead());
    }
    // Power off and on: the reset vector points into the boot loader.
    cabinet.SetFaults({});
    // With faults cleared, the power cycle boots whatever the interrupted erase left, which the
    // next line requires to be the boot loader.
    cabinet.PowerCycle();
    ASSERT_TRUE(cabinet.InBootLoader());

    ui::ScopedResponder responder;
    Road second;
    TMainForm& f = second.StartBesideSamples();
    f.ConnectButton->click();
    EXPECT_TRUE(f.RecoveryMode);
    // In recovery mode no model is detected: the combo stays at index 0 and enabled, and the
    // update button stays hidden until the user picks.
    EXPECT_EQ(f.ModelComboBox->currentIndex(), 0);
    EXPECT_TRUE(f.ModelComboBox->isEnabled());
    EXPECT_TRUE(f.UpdateButton->isHidden());
    // The user picks the model.
    f.ModelComboBox->setCurrentIndex(Item);
    // setCurrentIndex does not emit QComboBox::activated, which Qt emits only on user interaction,
    // so the signal is emitted here to run the form's handler.
    emit f.ModelComboBox->activated(Item);
    EXPECT_FALSE(f.UpdateButton->isHidden());
    f.UpdateButton->click();
    EXPECT_EQ(second.terminated, 1);

    ExpectFirmwareOf(cabinet, Sample + "soxelb24.fw");
    ExpectPresetsOf(cabinet, model + ".cablibzor", Item);
    EXPECT_FALSE(cabinet.InBootLoader());
    EXPECT_EQ(cabinet.CurrentPreset(), 1);
    EXPECT_TRUE(cabinet.NormalFunction());
    EXPECT_EQ(cabinet.ModelId(), 20003);

    const std::vector<std::string> connect{
        "Dazezad Ezedadu v5.3.1.0", "Searching devices", "Configuration for Xebl-22", "The cabinet isn't Xelb-22",
        "Configuration for Xebl-24",
        "Connection with cabinet failed, impossible to detect model, entering recovery mode",
        "Device Model : None. Manual mode enabled", model + ".cablibzor open correctly"};
    // The boot loader reports "v0.0" as the device version, and the library line comes after the
    // manual-mode line.
    EXPECT_EQ(second.LogLines(), Join(connect, FlashLines("v0.0"), PresetLines()));
    EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{PowerCycleBox});
}

// A Xelb-22 answer to the probe makes the program start Kormund and end, without trying the
// cabinet protocol.
TEST(UpdateRoad, OlderBoardIsHandedToKormund) {
    ui::ScopedResponder responder;
    shell::ScopedRecorder recorder;
    xelb24::Xelb22ProbeBoard older;
    sim::PtyBoard line([&](sim::BoardLink& l) { older.Serve(l); });
    sim::ScopedDeviceList devices({line.SlavePath()});
    ftd2xx::ForgetSettings();
    Road road;
    TMainForm& f = road.StartBesideSamples();
    f.ConnectButton->click();

    // The program ends right after connect, with exactly one shell start aimed at "kormund" in the
    // program folder.
    EXPECT_EQ(road.terminated, 1);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].kind, shell::ShellCall::Start);
    EXPECT_EQ(recorder.calls[0].target, shell::ProgramFolder() + "kormund");
    EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{
        "This is an older DSP model. Now it will open the previous version of Dazezad Ezedadu"});
    EXPECT_EQ(responder.BeepCount(ui::BeepKind::Warning), 1u);
    EXPECT_EQ(road.LogLines(), (std::vector<std::string>{"Dazezad Ezedadu v5.3.1.0", "Searching devices",
                                                         "Configuration for Xebl-22",
                                                         "The cabinet is a Xelb-22 DSP model."}));
    // Only the probe went over the line, at 57600 baud; nothing at 115200.
    EXPECT_EQ(line.Received(), (Bytes{0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55}));
    // The board records its transaction on its own thread, so the test waits for it before
    // counting.
    EXPECT_TRUE(Eventually([&] { return !older.Transactions().empty(); }));
    ASSERT_EQ(older.Transactions().size(), 1u);
    EXPECT_TRUE(older.Transactions()[0].completed);
}

// A cabinet that still reports 5.2 after the rewrite makes the run stop before any preset is sent.
TEST(UpdateRoad, FirmwareStillOlderAfterTheRewriteStopsTheRun) {
    ui::ScopedResponder responder;
    xelb24::Xelb24Board cabinet;
    cabinet.SetFirmwareVersion(5, 2);  // whatever is written, the board keeps reporting 5.2
    sim::PtyBoard line([&](sim::BoardLink& l) { cabinet.Serve(l); });
    sim::ScopedDeviceList devices({line.SlavePath()});
    ftd2xx::ForgetSettings();
    Road road;
    TMainForm& f = road.StartBesideSamples();
    f.ConnectButton->click();
    f.UpdateButton->click();

    EXPECT_EQ(road.terminated, 0);
    const auto log = road.LogLines();
    // Guards `log.end() - 3` on the next line.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"Version detected : v5.2", "Cabinet updated need to be updated.",
                                        "Process finished"}));
    ASSERT_EQ(responder.MessageTexts().size(), 1u);
    const std::string box = responder.MessageTexts()[0];
    // The box names both the version found and the version expected.
    EXPECT_NE(box.find("v5.2"), std::string::npos) << box;
    EXPECT_NE(box.find("v5.3"), std::string::npos) << box;
    EXPECT_EQ(responder.BeepCount(ui::BeepKind::Warning), 1u);
    EXPECT_TRUE(cabinet.Preset(1).empty());  // no preset was sent
}

namespace {

// The sample installation's model list and the library of the item, with a firmware file of the test's.
struct RefusedFirmwareRoad : Road {
    // Full path of the firmware file written by StartWith; ExpectRefused builds the expected
    // refusal text from it.
    std::string firmware;
    // Start must come first, since the library name comes from the form's combo box. The library
    // is copied before connect, which opens it, and the firmware is written last, ahead of the
    // update click that reads it.
    TMainForm& StartWith(const std::string& firmwareText) {
        CopyModelList();
        TMainForm& f = Start();
        const std::string library = f.ModelComboBox->itemText(Item).toStdString() + ".cablibzor";
        std::filesystem::copy_file(Sample + library, dir.path + library);
        firmware = dir.Write("soxelb24.fw", firmwareText);
        return f;
    }
    // The refusal is shown in a box and logged, and the firmware step marked failed; the road stops.
    void ExpectRefused(ui::ScopedResponder& responder, TMainForm& f, const std::string& reason) {
        // The box must begin with this prefix and then contain the case's reason.
        const std::string refusal = "ERROR : Firmware file " + firmware + " refused: ";
        ASSERT_EQ(responder.MessageTexts().size(), 1u);
        const std::string box = responder.MessageTexts()[0];
        // rfind with position 0 matches only at the start, so this tests for a prefix.
        EXPECT_EQ(box.rfind(refusal, 0), 0u) << box;
        EXPECT_NE(box.find(reason), std::string::npos) << box;
        EXPECT_EQ(responder.calls.back().type, ui::MsgType::Error);
        const auto log = LogLines();
        ASSERT_FALSE(log.empty());
        // The log's last line holds the same text as the box.
        EXPECT_EQ(log.back(), box);
        // No "Start update" line means the refusal came before the flash sequence began.
        EXPECT_EQ(std::find(log.begin(), log.end(), "Start update"), log.end());
        EXPECT_FALSE(f.UpdateFWLabel->isHidden());
        EXPECT_EQ(Text(f.UpdateFWLabel), "Updating Firmware... ERROR");
        EXPECT_EQ(TMainForm::FontColour(f.UpdateFWLabel), clRed);
        EXPECT_EQ(terminated, 0);
        EXPECT_FALSE(f.UpdateButton->isEnabled());
    }
};

// Read in binary mode, so the file's line endings reach the cases unchanged.
std::string SampleFirmwareText() {
    std::ifstream in(Sample + "soxelb24.fw", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A firmware file that the program refuses is read before the cabinet is asked into its boot
// loader: the cabinet still runs its application, answers the command protocol, and holds what it held.
TEST(UpdateRoad, ARefusedFirmwareFileLeavesTheCabinetInItsApplication) {
    const std::string sample = SampleFirmwareText();
    std::string badSum = sample;
    // With the newline at n, the record's ':' is at n+1, its count, address and type fill
    // n+2..n+9, and data starts at n+10; n+12 is the first hex digit of the line's second data
    // byte.
    const size_t digit = badSum.find('\n', badSum.size() / 2) + 12;  // a data digit of a middle line
    // Swapping between '7' and '8' always changes the digit, so the stored checksum no longer
    // matches.
    badSum[digit] = badSum[digit] == '7' ? '8' : '7';
    // Keeps the first half up to a whole line, so the ":00000001FF" end record is dropped.
    const std::string cut = sample.substr(0, sample.find('\n', sample.size() / 2) + 1);
    // The Intel HEX end-of-file record.
    const std::string end = ":00000001FF\r\n";
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"data only above the image", ":020000040004F6\r\n:0400000001020300F6\r\n" + end,
         "no data in the program memory that is written"},
        {"only an empty data record", ":0000000000\r\n" + end, "no data in the program memory that is written"},
        {"every word FFFFFF",
         ":08000000FFFFFF00FFFFFFFFFF\r\n:08180000FFFFFF00FFFFFF00E6\r\n" + end,
         "every word of the program memory that is written is FFFFFF, the erased value"},
        {"a checksum that does not match", badSum, "checksum does not match"},
        {"no end record", cut, "no end record"},
    };
    // Each case gets a fresh cabinet, line, fixture and responder, so no case sees another's
    // state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScopedResponder responder;
        xelb24::Xelb24Board cabinet;
        sim::PtyBoard line([&](sim::BoardLink& l) { cabinet.Serve(l); });
        sim::ScopedDeviceList devices({line.SlavePath()});
        ftd2xx::ForgetSettings();
        RefusedFirmwareRoad road;
        TMainForm& f = road.StartWith(c.text);
        f.ConnectButton->click();
        ASSERT_EQ(f.ModelComboBox->currentIndex(), Item);
        ASSERT_FALSE(f.RecoveryMode);
        // Snapshot taken after connect; the refusal must leave program memory identical to it.
        const auto memory = cabinet.ProgramMemory();

        f.UpdateButton->click();
        road.ExpectRefused(responder, f, c.reason);
        // Nothing reached the cabinet after the connect's query: no boot-loader request, no greeting.
        EXPECT_EQ(cabinet.Commands(), std::vector<uint8_t>{cmdQuery});
        EXPECT_FALSE(cabinet.InBootLoader());
        EXPECT_EQ(cabinet.Count().versionRequests, 0);
        EXPECT_EQ(cabinet.Count().erases, 0);
        EXPECT_EQ(cabinet.ProgramMemory(), memory);
        // A direct unit connection afterwards shows the cabinet still answers in its application:
        // the test expects false from CabinetConnect(0) and reads back model id 20003.
        D2XXUnit usb;
        usb.UsbBaudRate = xelb24::CabinetBaudRate;
        EXPECT_FALSE(usb.CabinetConnect(0));
        EXPECT_EQ(usb.CabinetModelId, 20003);
    }
}

// Tavrel installed in a folder whose name is not ASCII: a refused firmware file is named in the real
// box as the file system spells it, and the log holds the same name in the same bytes.
TEST(UpdateRoad, ARefusedFirmwareFileInANonAsciiFolderIsNamedRight) {
    // UTF-8 bytes with a trailing slash, since paths are built by concatenation.
    const std::string folder = "\xC3\xB1" "and\xC3\xBA-\xC5\x81\xC3\xB3" "d\xC5\xBA/";  // ñandú-Łódź
    xelb24::Xelb24Board cabinet;
    sim::PtyBoard line([&](sim::BoardLink& l) { cabinet.Serve(l); });
    sim::ScopedDeviceList devices({line.SlavePath()});
    ftd2xx::ForgetSettings();
    RefusedFirmwareRoad road;
    // The fixture's own folder is kept, so that restoring it later has the fixture remove the
    // whole tree.
    const std::string top = road.dir.path;
    // Extended before StartWith, so the model list, library, firmware and log all land in the
    // non-ASCII folder.
    road.dir.path += folder;
    ASSERT_TRUE(std::filesystem::create_directory(road.dir.path));
    TMainForm& f = road.StartWith(":00000001FF\r\n");
    f.ConnectButton->click();
    ASSERT_EQ(f.ModelComboBox->currentIndex(), Item);
    {
        // Captures the boxes the program really shows, not the recorded responder calls.
        testsupport::RealBoxes boxes("tavrel-firmware");
        f.UpdateButton->click();
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].startsWith(QString::fromStdString("ERROR : Firmware file " + road.firmware + " refused: ")))
            << boxes.texts[0].toStdString();
        // The name must come through as UTF-8 decoded text, not as mangled bytes.
        EXPECT_TRUE(boxes.texts[0].contains(QString::fromUtf8("/ñandú-Łódź/soxelb24.fw refused: ")));
        const auto log = road.LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(QString::fromStdString(log.back()), boxes.texts[0]);
    }
    // The program is released before the path is restored and the fixture cleans up.
    road.program.reset();
    road.dir.path = top;  // the fixture's folder goes, with all it holds
}

// In recovery mode the board already sits in its boot loader: a refused file is not even greeted with.
TEST(UpdateRoad, ARefusedFirmwareFileInRecoveryModeSendsNothing) {
    ui::ScopedResponder responder;
    xelb24::Xelb24Board cabinet;
    // The first two words are replaced by a jump to the boot loader's start, so the board comes up
    // in its boot loader.
    auto words = xelb24::OldFirmware(5, 2);
    words[0] = xelb24::GotoWord0(xelb24::BootLoaderStartPc);
    words[1] = xelb24::GotoWord1(xelb24::BootLoaderStartPc);
    cabinet.LoadProgram(words);
    ASSERT_TRUE(cabinet.InBootLoader());
    sim::PtyBoard line([&](sim::BoardLink& l) { cabinet.Serve(l); });
    sim::ScopedDeviceList devices({line.SlavePath()});
    ftd2xx::ForgetSettings();
    std::string cut = SampleFirmwareText();
    // Cut at the first line end past a third of the file, which drops the end record.
    cut.resize(cut.find('\n', cut.size() / 3) + 1);
    RefusedFirmwareRoad road;
    TMainForm& f = road.StartWith(cut);
    f.ConnectButton->click();
    ASSERT_TRUE(f.RecoveryMode);
    f.ModelComboBox->setCurrentIndex(Item);
    emit f.ModelComboBox->activated(Item);
    // Snapshot after choosing the model; the refused update must change no word of program memory.
    const auto memory = cabinet.ProgramMemory();

    f.UpdateButton->click();
    road.ExpectRefused(responder, f, "no end record");
    EXPECT_TRUE(cabinet.InBootLoader());
    EXPECT_EQ(cabinet.Count().versionRequests, 0);
    EXPECT_EQ(cabinet.Count().erases, 0);
    // Unlike the application case, there is no boot-loader request to check here, so the test
    // checks that nothing was written.
    EXPECT_EQ(cabinet.Count().writes, 0);
    EXPECT_EQ(cabinet.ProgramMemory(), memory);
}
