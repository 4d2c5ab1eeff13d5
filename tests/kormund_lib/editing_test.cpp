// Editing commands of the hidden main form; real-time writes go over USB to the simulated board.
#include "BoardFixture.h"

#include <chrono>
#include <thread>

using namespace kormund;
using namespace klib;

namespace {

class EditingTest : public BoardTest {
protected:
    // Real-time frames are sent only with a USB link and `RealTimeMode` 1. The tests at
    // `RouteWithRealTimeOffSendsNothing` and the first `SpeedButton1Click` rely on their absence
    // sending nothing.
    void Link() {
        LinkUsb();
        p.RealTime.RealTimeMode = 1;
    }
    // The frames the board has taken once it has n (bounded wait).
    std::vector<sim::Xelb22Board::RealTimeFrame> Frames(size_t n) {
        // Polls every 5 ms for up to 20 s and then returns whatever arrived. Too few frames
        // therefore shows up as a size mismatch in the caller instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (rig.board.RealTimeFrames().size() < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return rig.board.RealTimeFrames();
    }
    // The expected real-time payload: a two-byte address, high byte first, followed by the bytes
    // of `CoefWord(x)`. For example, address 7 gives 0x00, 0x07, then the word.
    static Bytes Value(int address, long double x) {
        Bytes b{uint8_t(address >> 8), uint8_t(address)};
        const auto w = CoefWord(x);
        b.insert(b.end(), w.begin(), w.end());
        return b;
    }
};

TEST_F(EditingTest, RoutePressesAfterANewConfiguration) {
    // -1 marks an output that has not been pressed since the configuration was created.
    EXPECT_EQ(p.Main.RouteState[1], -1);
    Link();
    struct Step { int output, state; double a, b; };
    // Each step is output, expected state after the press, and levels A and B. Output 1 toggles 0,
    // 1, 0; the first press of output 2 gives 0.
    const std::vector<Step> steps{{1, 0, 1.0, 0.0}, {1, 1, 0.0, 1.0}, {1, 0, 1.0, 0.0}, {2, 0, 1.0, 0.0}};
    std::vector<Bytes> want;
    for (const auto& s : steps) {
        Route1BClick(p, s.output);
        EXPECT_EQ(p.Main.RouteState[size_t(s.output)], s.state);
        EXPECT_EQ(p.Main.RouteLevelA[size_t(s.output)], s.a);
        EXPECT_EQ(p.Main.RouteLevelB[size_t(s.output)], s.b);
        EXPECT_EQ(p.RealTime.RealTimeTarget, 0);
        // Output n writes level A at address 2n+5 and level B at 2n+6, so output 1 uses 7 and 8,
        // and output 2 uses 9 and 10.
        want.push_back(Value(2 * s.output + 5, s.a));
        want.push_back(Value(2 * s.output + 6, s.b));
    }
    const auto frames = Frames(want.size());
    ASSERT_EQ(frames.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(frames[i].kind, rtValue);
        EXPECT_EQ(frames[i].payload, want[i]) << i;
    }
}

TEST_F(EditingTest, RouteWithRealTimeOffSendsNothing) {
    // Without a link the press still updates `RouteState`; only the board write is skipped.
    Route1BClick(p, 2);
    EXPECT_EQ(p.Main.RouteState[2], 0);
    EXPECT_TRUE(rig.board.RealTimeFrames().empty());
}

TEST_F(EditingTest, DisplayOnWritesSixValues) {
    SpeedButton1Click(p);  // real-time editing off: nothing
    Link();
    SpeedButton1Click(p);
    const auto frames = Frames(6);
    ASSERT_EQ(frames.size(), 6u);
    // Six writes to addresses 0 through 5, compared byte for byte as the board received them.
    const std::vector<Bytes> want{{0, 0, 0x00, 0x01, 0x01, 0x00}, {0, 1, 0, 0, 0, 0},
                                  {0, 2, 0x00, 0x01, 0x01, 0x00}, {0, 3, 0x00, 0x00, 0x55, 0xA8},
                                  {0, 4, 0x00, 0x00, 0x01, 0xB9}, {0, 5, 0x00, 0x00, 0x07, 0xBD}};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(frames[i].payload, want[i]) << i;
    EXPECT_EQ(frames[0].target, 0);
}

TEST_F(EditingTest, RealTimeSwitch) {
    // With no link, the command refuses real-time mode and leaves it at 0.
    RealTimeBClick(p);  // offline
    EXPECT_EQ(p.RealTime.RealTimeMode, 0);
    EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"You are Offline, Real Time Mode is not posible"}));
    UsbConnect(p);
    dialogs.Clear();
    RealTimeBClick(p);
    EXPECT_EQ(p.RealTime.RealTimeMode, 1);
    EXPECT_TRUE(p.Main.RealTimeGlyphOn);
    EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{
        "You are in Real Time Mode!. Xelb 22 is going to read the present configuration for security"}));
    // The confirmation is shown as an information box, not a plain message.
    EXPECT_EQ(dialogs.calls[0].type, ui::MsgType::Information);
    // A second click while in real-time mode turns it off and clears the glyph.
    RealTimeBClick(p);
    EXPECT_EQ(p.RealTime.RealTimeMode, 0);
    EXPECT_FALSE(p.Main.RealTimeGlyphOn);
}

TEST_F(EditingTest, CancelledNewChangesOnlyTheFlag) {
    p.Main.SystemName = "Kept";
    p.Main.RouteState[1] = 1;
    const int shown = p.Setup.Progresion.ShowCount;
    // The answer is queued for the save prompt. Cancel sets only `NewCancelled`; the name, routes
    // and progress window stay as they were.
    dialogs.answers.push_back(ui::Answer::Cancel);
    NewButtonClick(p);
    EXPECT_EQ(p.Main.NewCancelled, 1);
    EXPECT_EQ(p.Main.SystemName, "Kept");
    EXPECT_EQ(p.Main.RouteState[1], 1);
    EXPECT_EQ(p.Setup.Progresion.ShowCount, shown);
    // Answering No to saving resets the configuration to its defaults and hides the progress
    // window once its stages are done.
    dialogs.answers.push_back(ui::Answer::No);
    NewButtonClick(p);
    EXPECT_EQ(p.Main.NewCancelled, 0);
    EXPECT_EQ(p.Main.SystemName, "NoName");
    EXPECT_EQ(p.Main.RouteState[1], -1);
    EXPECT_FALSE(p.Setup.Progresion.Visible);
    EXPECT_EQ(dialogs.calls[0].text, "Do you want to save the present configuration?");
    EXPECT_EQ(dialogs.calls[0].buttons, ui::Buttons::YesNoCancel);
    const std::vector<std::pair<int, std::string>> tail{{90, "Import Data..."}, {100, "DONE..."}};
    const auto& st = p.Setup.Progresion.Stages;
    using Stages = std::vector<std::pair<int, std::string>>;
    // The last two stages the New command reports are 90 "Import Data..." and 100 "DONE...".
    EXPECT_EQ(Stages(st.end() - 2, st.end()), tail);
    // the New command brings the link-choice window's USB and Ethernet buttons back
    EXPECT_TRUE(p.Connect.EtherButton.Visible);
}

TEST_F(EditingTest, TargetSpinAndToneEdit) {
    p.Editing.SpinEdit1.SetValue(2);
    SpinEdit1Change(p);
    EXPECT_EQ(p.RealTime.RealTimeTarget, 2);
    p.Editing.FrecToneEdit.Text = "30000";
    // Key 13 (Enter) commits the text; 30000 is clamped to 22000.
    FrecToneEditKeyDown(p, 13);
    EXPECT_EQ(p.Editing.FrecToneEdit.Value(), 22000);
    ToneBClick(p, 3);
    EXPECT_EQ(p.Editing.SignalKind, 3);
    // Choosing a tone sets the signal kind and clears `GeneratorConfigured`; with no link, no
    // frame reaches the board.
    EXPECT_EQ(p.Editing.GeneratorConfigured, 0);
    EXPECT_TRUE(rig.board.RealTimeFrames().empty());
}

}  // namespace
