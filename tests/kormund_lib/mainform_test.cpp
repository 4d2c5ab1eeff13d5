// Device and file commands of the hidden main form against the simulated board on a pseudo-terminal.
#include "BoardFixture.h"
#include "ui/Text.h"

#include <algorithm>

using namespace kormund;
using namespace klib;

namespace {

// Records the device buttons each time the windows are brought up to date.
struct ButtonWatch : FormHost {
    Program& p;
    std::vector<std::pair<int, bool>> seen;  // memory number, WriteButton enabled
    explicit ButtonWatch(Program& prog) : p(prog) { p.Host = this; }
    ~ButtonWatch() override { p.Host = nullptr; }
    void Sync() override { seen.emplace_back(p.Main.NProgramSpin.Value, p.Main.WriteButton.Enabled); }
};

// The editor main form's file dialogs, answered from the test.
struct Dialogs : SetupView {
    std::string openAnswer, saveAnswer;  // empty: the user cancels
    std::vector<std::string> asked;      // "open <name>" / "save <name>" as each dialog came up
    bool RunOpenSetupDialog(std::string& fileName) override {
        asked.push_back("open " + fileName);
        if (openAnswer.empty()) return false;
        fileName = openAnswer;
        return true;
    }
    bool RunSaveSetupDialog(std::string& fileName) override {
        asked.push_back("save " + fileName);
        if (saveAnswer.empty()) return false;
        fileName = saveAnswer;
        return true;
    }
};

class MainFormTest : public BoardTest {
protected:
    void Link() { LinkUsb(); }
    Bytes Image() const { return Bytes(p.Serial.ImageBuffer.begin(), p.Serial.ImageBuffer.begin() + 3570); }
    std::vector<std::tuple<int, int, int>> Commands() const {
        std::vector<std::tuple<int, int, int>> out;
        for (const auto& c : rig.board.Commands()) out.emplace_back(c.cmd, c.mem, c.length);
        return out;
    }
    // The model holds what the file at `path` holds (a load takes one off each route state).
    void ExpectLoaded(const std::string& path) {
        const Bytes file = ReadAll(path);
        TSetupFileRecord saved;
        DecodeSetupRecord(file.data(), file.size(), saved);
        TSetupFileRecord now = BuildSetupRecord(p, path);
        EXPECT_EQ(now.RouteState[0], saved.RouteState[0] - 1);
        now.RouteState = saved.RouteState;
        const auto again = EncodeSetupRecord(now);
        EXPECT_EQ(Bytes(again.begin(), again.end()), file);
    }
    // A model whose image cannot be built: the RMS time constant's logarithm of a non-positive value.
    void BreakTheModel() { M().RmsDynamics[1].RmsAverageCoef = 1.0L; }
};

TEST_F(MainFormTest, WriteToMemoryFiveOverUsb) {
    Link();
    SeedSetup{3}.Apply(p);
    p.Main.NProgramSpin.Value = 5;
    dialogs.answers = {ui::Answer::Yes};
    WriteButtonClick(p);
    EXPECT_EQ(dialogs.MessageTexts(),
              std::vector<std::string>{"The memory 5 have a preset stored. Do you want to overwrite it?"});
    EXPECT_EQ(dialogs.calls[0].buttons, ui::Buttons::YesNoCancel);
    EXPECT_EQ(Commands(), (std::vector<std::tuple<int, int, int>>{{CmdWriteMemory, 5, 3570}, {CmdLoadMemory, 5, 0}}));
    EXPECT_EQ(rig.board.Memory(5), Image());
    EXPECT_EQ(rig.board.CurrentMemory(), 5);
    EXPECT_EQ(Image()[12], 'P');  // "Preset 3": the image of the model as it is now
    EXPECT_TRUE(p.Main.WriteButton.Enabled);
    EXPECT_EQ(p.Main.LibrarySendBusy, 0);
}

TEST_F(MainFormTest, WriteAnsweredNoSendsNothing) {
    Link();
    for (ui::Answer a : {ui::Answer::No, ui::Answer::Cancel}) {
        dialogs.answers = {a};
        WriteButtonClick(p);
    }
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(p.Main.LibrarySendBusy, 0);
}

// A failed build ends the command: the image of an earlier build is never sent in its place.
TEST_F(MainFormTest, FailedBuildSendsNothing) {
    const std::vector<std::pair<const char*, void (*)(Program&)>> commands{{"write", WriteButtonClick},
                                                                          {"copy all", CopyAllMemClick}};
    Link();
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        dialogs.Clear();
        BreakTheModel();
        p.Serial.ImageBuffer.fill(0);
        ASSERT_TRUE(BuildMemoryImage(p) == false);
        dialogs.Clear();
        const auto stale = kortest::TestImage(1, 9, "Stale");
        std::copy(stale.begin(), stale.end(), p.Serial.ImageBuffer.begin());
        dialogs.answers = {ui::Answer::Yes};
        command(p);
        ASSERT_FALSE(dialogs.calls.empty());
        EXPECT_EQ(dialogs.calls.back().type, ui::MsgType::Error);
        EXPECT_TRUE(Commands().empty());
        EXPECT_EQ(Image(), stale);
        EXPECT_TRUE(p.Main.WriteButton.Enabled);
        EXPECT_EQ(p.Main.LibrarySendBusy, 0);
    }
}

TEST_F(MainFormTest, CopyAllWritesTheImageToEveryMemoryWithTheButtonsAway) {
    Link();
    SeedSetup{5}.Apply(p);
    ButtonWatch watch(p);
    CopyAllMemClick(p);
    EXPECT_TRUE(dialogs.calls.empty()) << dialogs.MessageTexts().front();
    std::vector<std::tuple<int, int, int>> want;
    for (int n = 1; n <= 13; ++n) want.emplace_back(CmdWriteMemory, n, 3570);
    EXPECT_EQ(Commands(), want);
    for (int n = 1; n <= 13; ++n) EXPECT_EQ(rig.board.Memory(n), Image()) << n;
    EXPECT_EQ(p.Main.NProgramSpin.Value, 13);
    // No memory is written with the device buttons back: they return only at the end.
    ASSERT_FALSE(watch.seen.empty());
    const auto early = std::find_if(watch.seen.begin(), watch.seen.end() - 1, [](auto s) { return s.second; });
    EXPECT_EQ(early, watch.seen.end() - 1) << "buttons enabled while memory " << early->first << " was written";
    EXPECT_TRUE(p.Main.WriteButton.Enabled);
    EXPECT_EQ(p.Main.LibrarySendBusy, 0);
}

TEST_F(MainFormTest, ReadAfterACancelledNewReadsNothing) {
    Link();
    const auto stored = kortest::TestImage(1, 4, "Stored");
    rig.board.SetMemory(2, stored);
    p.Main.NProgramSpin.Value = 2;
    dialogs.answers = {ui::Answer::Cancel};
    NewButtonClick(p);
    ASSERT_EQ(p.Main.NewCancelled, 1);
    ReadButtonClick(p);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(p.Main.ReadButton.Enabled);
    // an answered question lets the next read through
    dialogs.answers = {ui::Answer::No};
    NewButtonClick(p);
    ASSERT_EQ(p.Main.NewCancelled, 0);
    ReadButtonClick(p);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(std::get<1>(Commands()[0]), 2);
    EXPECT_EQ(Bytes(p.Serial.ReceiveBuffer.begin(), p.Serial.ReceiveBuffer.begin() + 3570), stored);
}

TEST_F(MainFormTest, SaveAndOpenThroughTheFormsDialogs) {
    Dialogs view;
    p.Setup.View = &view;
    SeedSetup{6}.Apply(p);
    view.saveAnswer = Path("six.x22");
    SaveButtonClick(p);
    EXPECT_EQ(view.asked, std::vector<std::string>{"save NoName"});
    EXPECT_EQ(ui::Unmarked(p.Setup.MainCaption), "Xelb 22 - Quendo - Ruvo : six.x22");
    const Bytes saved = ReadAll(Path("six.x22"));
    ASSERT_FALSE(saved.empty());

    // A cancelled save writes nothing and keeps the caption.
    view.saveAnswer.clear();
    SaveButtonClick(p);
    EXPECT_EQ(ui::Unmarked(p.Setup.MainCaption), "Xelb 22 - Quendo - Ruvo : six.x22");

    // Open: the new configuration (answered No) first, then the file.
    view.asked.clear();
    view.openAnswer = Path("six.x22");
    p.RealTime.RealTimeMode = 1;
    p.Setup.MainCaption = "MainMenu";
    dialogs.answers = {ui::Answer::No};
    OpenButtonClick(p);
    EXPECT_EQ(view.asked.size(), 1u);
    EXPECT_EQ(view.asked[0].rfind("open ", 0), 0u);
    EXPECT_EQ(p.RealTime.RealTimeMode, 0);
    EXPECT_EQ(ui::Unmarked(p.Setup.MainCaption), "Xelb 22 - Quendo - Ruvo : six.x22");
    EXPECT_FALSE(p.Setup.Progresion.Visible);
    EXPECT_EQ(p.Main.SystemName.substr(0, 8), "Preset 6");
    ExpectLoaded(Path("six.x22"));
}

TEST_F(MainFormTest, OpenCancelledLeavesTheNewConfiguration) {
    Dialogs view;
    p.Setup.View = &view;
    SeedSetup{2}.Apply(p);
    dialogs.answers = {ui::Answer::No};
    OpenButtonClick(p);
    EXPECT_EQ(p.Main.SystemName, "NoName");
    EXPECT_EQ(p.Setup.MainCaption, "MainMenu");
    EXPECT_FALSE(p.Setup.Progresion.Visible);
}

TEST_F(MainFormTest, NewAnsweredYesSavesFirst) {
    Dialogs view;
    p.Setup.View = &view;
    SeedSetup{4}.Apply(p);
    view.saveAnswer = Path("before-new.x22");
    dialogs.answers = {ui::Answer::Yes};
    NewButtonClick(p);
    EXPECT_EQ(view.asked, std::vector<std::string>{"save NoName"});
    // The file holds the configuration as it was before the new one replaced it.
    EXPECT_EQ(p.Main.SystemName, "NoName");
    p.Setup.OpenDialog1FileName = Path("before-new.x22");
    ASSERT_TRUE(OpenSetupFile(p));
    EXPECT_EQ(p.Main.SystemName.substr(0, 8), "Preset 4");
    ExpectLoaded(Path("before-new.x22"));
}

}  // namespace
