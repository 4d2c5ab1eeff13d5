// The cabinet updater's older-board probe against the Xelb 22 simulator: the probe passes and the
// cabinet updater hands over to Kormund.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <thread>

#include "Fixture.h"
#include "ftd2xx/ftd2xx.h"
#include "shell/Shell.h"
#include "support/Eventually.h"
#include "tavrel/D2XXUnit.h"
#include "tavrel/Program.h"
#include "ui/Dialogs.h"

using namespace kortest;

TEST(HandOver, ProbeOfTheCabinetUpdaterFindsTheBoard) {
    BoardRig rig;
    rig.board.SetMemory(1, TestImage(5, 1));
    ui::ScopedResponder r;
    tavrel::D2XXUnit usb;
    usb.UsbBaudRate = 57600;
    usb.UsbReadTimeout = 100;
    usb.UsbWriteTimeout = 100;
    EXPECT_FALSE(usb.ProbeOlderBoard());  // false: an older board answered
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(rig.pty->Received(), (Bytes{'e', 0, 0, 0, 0, 0, 'U'}));
    // The board side records commands on its own thread, so the test polls until one appears
    // before counting them; exactly one command, number 0, must have reached the board.
    testsupport::Eventually([&] { return !rig.board.Commands().empty(); });
    ASSERT_EQ(rig.board.Commands().size(), 1u);
    EXPECT_EQ(rig.board.Commands()[0].cmd, 0);
}

// Runs the updater's connect against a model list copied into a temporary program folder;
// Terminate only counts its calls here, so the test process survives the hand-over.
TEST(HandOver, ConnectOfTheCabinetUpdaterStartsKormund) {
    BoardRig rig;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    std::filesystem::copy_file(MODEL_LIST, folder + "zkcab.dat");
    int terminated = 0;
    tavrel::TavrelEnvironment env;
    env.ProgramFolder = folder;
    env.ExePath = TAVREL_EXE;
    env.TempFolder = folder;
    env.Terminate = [&] { ++terminated; };
    env.ActualizaSoftware = [] {};
    env.ShowAbout = [] {};
    ui::ScopedResponder r;
    shell::ScopedRecorder recorder;
    tavrel::TavrelProgram tavrel(env);
    tavrel.MainForm->ConnectButtonClick();
    // Once the probe has found the board, the updater must end itself once and start one program,
    // kormund, from the program folder, after sending the same seven probe bytes as above.
    EXPECT_EQ(terminated, 1);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].kind, shell::ShellCall::Start);
    EXPECT_EQ(recorder.calls[0].target, shell::ProgramFolder() + "kormund");
    EXPECT_EQ(rig.pty->Received(), (Bytes{'e', 0, 0, 0, 0, 0, 'U'}));
}
