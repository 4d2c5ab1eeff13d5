// Real-time writes of the editors on the wire: the program's own USB sender over a pseudo-terminal
// to the simulated Xelb 22 board, which records every frame.
#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <thread>

#include "EditFixture.h"
#include "harness/PtyBoard.h"
#include "kormund/Connect.h"
#include "kormund/Main.h"
#include "kormund/Program.h"
#include "kormund/dsp/EditorLink.h"
#include "xelb22/Xelb22Board.h"

// The terminal header's baud-rate macro B0 would rewrite the section field of that name.
#undef B0

using namespace kormund;
using kedit::Bytes;

namespace {

// Member order matters for teardown, because members are destroyed in reverse. The editors go
// before the Program they were built from, and the pseudo-terminal goes before the board whose
// logic it serves. The responder, declared first, outlives everything that might raise a dialog.
class WireTest : public ::testing::Test {
protected:
    ui::ScopedResponder dialogs;
    sim::Xelb22Board board;
    std::unique_ptr<sim::PtyBoard> pty;
    std::unique_ptr<sim::ScopedDeviceList> devices;
    Program p;
    std::unique_ptr<EditorSet> editors;

    void SetUp() override {
        // The pseudo-terminal serves the board's logic, and the scoped device list then makes its
        // slave path the only port the program sees, so the USB connect below can only open the
        // simulated board.
        pty = std::make_unique<sim::PtyBoard>(board.Logic());
        devices = std::make_unique<sim::ScopedDeviceList>(std::vector<std::string>{pty->SlavePath()});
        MainMenuFormCreate(p);
        UsbConnect(p);
        ASSERT_EQ(p.Connect.UsbLinked, 1);
        editors = std::make_unique<EditorSet>(p);
        EditorContext c = editors->Context();
        kedit::NewConfiguration(c);
        // Every test counts frames from zero, so the new configuration must leave the board
        // without real-time frames; real-time mode is switched on only after this check.
        ASSERT_TRUE(board.RealTimeFrames().empty());
        p.RealTime.RealTimeMode = 1;
    }

    EditorContext Ctx() { return editors->Context(); }
    EditorModel& M() { return editors->Model; }

    // The frames the board has taken, once it has `n` (bounded wait, no timing asserted).
    std::vector<sim::Xelb22Board::RealTimeFrame> Frames(size_t n) {
        // Polls every 5 ms for up to 20 s and then returns whatever has arrived, so a missing
        // frame shows up as a size mismatch in the caller rather than as a hang.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (board.RealTimeFrames().size() < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return board.RealTimeFrames();
    }
};

// Concatenates kedit::Word of each value in order, giving the expected tail of a payload after its
// two address bytes.
Bytes Words(std::initializer_list<long double> xs) {
    Bytes b;
    for (long double x : xs) {
        Bytes w = kedit::Word(x);
        b.insert(b.end(), w.begin(), w.end());
    }
    return b;
}

TEST_F(WireTest, ValueFrameBytes) {
    p.RealTime.RealTimeTarget = 0;
    SendRealTimeValue(Ctx(), 0x00AB, 1.0L);
    auto frames = Frames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, rtValue);
    // The payload puts the address high byte first (0x00, 0xAB) and then the encoded value. On the
    // raw line the same six bytes sit after four leading bytes and before one trailing byte, 11
    // bytes in all.
    EXPECT_EQ(frames[0].payload, (Bytes{0x00, 0xAB, 0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(pty->Received(), (Bytes{0x65, 0x12, 0x00, 0x02, 0x00, 0xAB, 0x00, 0x80, 0x00, 0x00, 0x55}));
}

TEST_F(WireTest, ModeClickSendsNineFramesOfTheTable) {
    auto& w = M().Dynamicform;
    M().RmsSelectedOutput = 1;
    DynamicModeClick(Ctx(), w.CompressorB);
    auto frames = Frames(9);
    ASSERT_EQ(frames.size(), 9u);
    const TDYNAMIC& d = M().RmsDynamics[1];
    // The first three addresses step by one and carry single values; from 0xB0 on they step by
    // five, one biquad of five words each. Gains map in order: frames 0 to 2 hold DspGains[0..2]
    // and frame 3 holds [3..7], so frame 8 holds [3 + 5×5 .. 32] = [28..32], as checked below.
    const int addresses[9] = {0xAD, 0xAE, 0xAF, 0xB0, 0xB5, 0xBA, 0xBF, 0xC4, 0xC9};
    for (int f = 0; f < 9; ++f) {
        EXPECT_EQ(frames[size_t(f)].target, 0);
        EXPECT_EQ(frames[size_t(f)].kind, f < 3 ? rtValue : rtBiquad);
        EXPECT_EQ(frames[size_t(f)].payload[0] << 8 | frames[size_t(f)].payload[1], addresses[f]);
    }
    EXPECT_EQ(Bytes(frames[0].payload.begin() + 2, frames[0].payload.end()), Words({d.DspGains[0]}));
    EXPECT_EQ(Bytes(frames[8].payload.begin() + 2, frames[8].payload.end()),
              Words({d.DspGains[28], d.DspGains[29], d.DspGains[30], d.DspGains[31], d.DspGains[32]}));
    // The last five gains of the compressor curve at -6 dB, ratio 2.
    EXPECT_NEAR(double(d.DspGains[32]), 0.7079, 1e-4);
}

TEST_F(WireTest, CrossoverChangeSendsEightSectionsLowEdgeFirst) {
    auto& w = M().XOVERForm;
    w.TipoXCombo0H.SetItemIndex(2);
    w.OrdenSpin0H.SetValue(4);
    XoverControlChange(Ctx(), "TipoXCombo0H");
    auto frames = Frames(8);
    ASSERT_EQ(frames.size(), 8u);
    // Section addresses fall by five from 166 to 131. Each 22-byte payload is 2 address bytes plus
    // five 4-byte words, and the last frame, at 131, carries section 1 of the high edge.
    const int order[8] = {166, 161, 156, 151, 146, 141, 136, 131};
    const TXOVER& x = M().XoverOutputs[2];
    for (int f = 0; f < 8; ++f) {
        const auto& fr = frames[size_t(f)];
        EXPECT_EQ(fr.kind, rtBiquad);
        EXPECT_EQ(fr.payload.size(), 22u);
        EXPECT_EQ(fr.payload[0] << 8 | fr.payload[1], order[f]);
    }
    const TSOS& s = x.HighEdge.Sections[1];
    EXPECT_EQ(Bytes(frames[7].payload.begin() + 2, frames[7].payload.end()),
              Words({s.B0, s.B1, s.B2, s.A1, s.A2}));
}

TEST_F(WireTest, DelayGainAndSubWrites) {
    auto& d = M().DelayFinoForm;
    d.Del1track.SetValue(40);
    DelayTrackChange(Ctx(), d.Del1track);
    auto& g = M().GainsForm;
    g.Output2Track.SetValue(361);
    GainTrackChange(Ctx(), g.Output2Track);
    auto frames = Frames(2);
    ASSERT_EQ(frames.size(), 2u);
    // A delay change goes out as one value frame. An output gain goes out as one level frame whose
    // payload is two fixed bytes followed by the word of OutputGain[2].
    EXPECT_EQ(frames[0].kind, rtValue);
    EXPECT_EQ(frames[0].payload, (Bytes{0x00, 0xAB, 0x00, 0x00, 0x00, 100}));
    EXPECT_EQ(frames[1].kind, rtLevel);
    Bytes level{0x0A, 0x01};
    Bytes word = kedit::Word(M().OutputGain[2]);
    level.insert(level.end(), word.begin(), word.end());
    EXPECT_EQ(frames[1].payload, level);

    M().LoudnessForm.FilterGainSlider.SetValue(0);
    SubGainChange(Ctx());
    // The board keeps every frame from the start of the test, so the wait is for the running
    // total: the two earlier frames plus the nine of the sub filter. The first new frame, at
    // address 116, carries SubFilters[1].
    frames = Frames(2 + 9);
    ASSERT_EQ(frames.size(), 11u);
    EXPECT_EQ(frames[2].payload[0] << 8 | frames[2].payload[1], 116);
    const TSOS& s = M().SubFilters[1];
    EXPECT_EQ(Bytes(frames[2].payload.begin() + 2, frames[2].payload.end()),
              Words({s.B0, s.B1, s.B2, s.A1, s.A2}));
}

TEST_F(WireTest, BandOfType12IsSentAgainAsItStands) {
    TSOS& b = CurrentBand(Ctx());
    b.FilterType = ftLowPass1;
    b.B0 = 0.25L;
    b.B1 = 0.25L;
    b.B2 = 0;
    b.A1 = 0.5L;
    b.A2 = 0;
    // For a band of type ftLowPass1 the redesign keeps the hand-set coefficients and sends them
    // unchanged to address 11.
    PEQRedesignBand(Ctx());
    auto frames = Frames(1);
    ASSERT_EQ(frames.size(), 1u);
    Bytes expect{0x00, 11};
    Bytes words = Words({0.25L, 0.25L, 0, 0.5L, 0});
    expect.insert(expect.end(), words.begin(), words.end());
    EXPECT_EQ(frames[0].payload, expect);
    EXPECT_EQ(frames[0].target, 0);
    // The 27 bytes on the line are the 22-byte payload (2 + 5 × 4) plus the same five framing
    // bytes as the single value frame.
    EXPECT_EQ(pty->Received().size(), 27u);
}

TEST_F(WireTest, NothingReachesTheBoardWithRealTimeOff) {
    // With real-time mode off, none of the three edits below may put a frame on the line.
    p.RealTime.RealTimeMode = 0;
    DynamicModeClick(Ctx(), M().Dynamicform.LimiterB);
    XoverControlChange(Ctx(), "FrecSpin0L");
    DelayTrackChange(Ctx(), M().DelayFinoForm.Del2track);
    // A frame that would follow proves the line is quiet before it.
    p.RealTime.RealTimeMode = 1;
    WriteRealtimeParameter(Ctx(), 65792, 0);
    auto frames = Frames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, (Bytes{0x00, 0x00, 0x00, 0x01, 0x01, 0x00}));
}

}  // namespace
