/*
 * Tests the parametric-EQ editor of the model through the EditTest fixture, which supplies the
 * model, a context c, a host that records sent frames, link attempts and pumps, and a dialog
 * recorder. Each test sets band fields or controls directly, calls a handler such as PEQShowBand,
 * PEQRedesignBand, PEQSelectOutput or SpinFiltroChange, and then reads back control values,
 * coefficients and recorded frames. Frames reach host.frames only after host.RealTimeOn() and
 * while no frame is in flight; without a link the senders only stage the payload. A local
 * Magnitude helper evaluates designed sections so that the last test can check designs at three
 * sample rates.
 */
#include "EditFixture.h"

#include <complex>
#include <numbers>

using namespace kormund;
using kedit::Bytes;
using kedit::EditTest;

namespace {

// Index 0 and index 1 both read 20, so the grid's points run 1 to 400; the middle value 693 sits
// next to the geometric mean of the ends, sqrt(20 × 23999) ≈ 692.8.
TEST_F(EditTest, GridRunsFrom20To23999Hz) {
    struct Case { int index; int hz; };
    for (Case k : {Case{0, 20}, Case{1, 20}, Case{200, 693}, Case{400, 23999}})
        EXPECT_EQ(model.Grid.FreqGrid[k.index], k.hz) << "index " << k.index;
    EXPECT_EQ(model.Grid.GridPoints, 400);
    EXPECT_EQ(model.Grid.GridMaxFreq, 23999);
    EXPECT_EQ(host.sampleRate, 48000);
}

// Band addresses step by 5 per band: output 1 band 1 is 11 and band 8 is 46, while output 2 starts
// at 51 and ends at 86.
TEST_F(EditTest, InitLeavesBandsBypassedAtTheirAddressesOnOutput1Band1) {
    for (int o = 1; o <= 2; ++o)
        for (int i = 1; i <= 8; ++i) {
            const TSOS& b = model.PeqBands[o][i];
            EXPECT_EQ(b.Address, o == 1 ? 5 * i + 6 : 5 * i + 46);
            EXPECT_EQ(b.FilterType, ftBypass);
            EXPECT_EQ(b.B0, 1.0L);
        }
    EXPECT_EQ(model.PeqOutputIndex, 0);
    EXPECT_EQ(model.PeqOutputTag, 1);
    EXPECT_EQ(model.PeqCurrentBand[1], 1);
    EXPECT_EQ(model.PeqSelectedBand[2], 1);
    EXPECT_EQ(model.PEQForm.SpinFiltro.Value, 1);
    EXPECT_EQ(model.PEQForm.PEQLabel.Caption, "PEQ1");
    EXPECT_EQ(model.PEQForm.xygraph1.AxisCaption, "OUT 1 Equalization");
    // The type list has 17 items, which the PeqTypeList test below maps both ways.
    EXPECT_EQ(model.PEQForm.TipoFiltroCombo.Items.size(), 17u);
    EXPECT_EQ(model.PeqSetupInt1, 2);
    EXPECT_EQ(model.PeqSetupInt2, 2);
}

// The handler that init hands to the host copies each hint text into the status bar, and an empty
// hint clears it.
TEST_F(EditTest, InitInstallsTheHintHandlerThatFillsTheStatusBar) {
    ASSERT_TRUE(host.hintHandler);
    host.hintHandler("Frequency");
    EXPECT_EQ(model.PEQForm.StatusBar1.Caption, "Frequency");
    host.hintHandler("");
    EXPECT_EQ(model.PEQForm.StatusBar1.Caption, "");
}

TEST_F(EditTest, ShowBandPlacesTheFaders) {
    // The cases fit QSlider = 200 − 10·Q and FilterGainSlider = 123 − 10·gain; for example 2.5
    // gives 175, and −15 dB gives 123 + 150 = 273. The frequency slider runs backwards, from 18000
    // at 20 Hz down to 0 at 20000 Hz.
    struct Case { double freq, q, gain; int frec, qs, gs; };
    const Case cases[] = {
        {1000, 0.707, 6, 12632, 193, 63},
        {20, 0.707, 12, 18000, 193, 3},
        {20000, 1.0, 0, 0, 190, 123},
        {1000, 2.5, -15, 12632, 175, 273},
    };
    for (const Case& k : cases) {
        TSOS& b = CurrentBand(c);
        b.Freq = k.freq;
        b.Q = k.q;
        b.Gain = k.gain;
        b.FilterType = ftPeaking;
        PEQShowBand(c);
        EXPECT_EQ(model.PEQForm.FrecSlider.Value, k.frec) << k.freq;
        EXPECT_EQ(model.PEQForm.QSlider.Value, k.qs) << k.q;
        EXPECT_EQ(model.PEQForm.FilterGainSlider.Value, k.gs) << k.gain;
        EXPECT_EQ(model.PEQForm.TipoFiltroCombo.ItemIndex, 1);
    }
    EXPECT_EQ(model.PEQForm.FrecEdit.Text, "1000.0");
    EXPECT_EQ(model.PEQForm.FilterGainEdit.Text, "-15.0");
}

// Every listed type maps to its own item index, and types absent from the list fall back to item
// 0. Image codes are the type numbers themselves for 0 to 19.
TEST(PeqTypeList, MapsEveryTypeToItsItemAndTypesWithoutOneToItem0) {
    for (size_t i = 0; i < PeqTypeListTypes.size(); ++i)
        EXPECT_EQ(FilterTypeToListIndex(PeqTypeListTypes[i]), int(i));
    for (uint8_t t : {12, 13, 14, 20, 255}) EXPECT_EQ(FilterTypeToListIndex(t), 0) << int(t);
    for (int t = 0; t <= 19; ++t) EXPECT_EQ(FilterTypeToImageCode(uint8_t(t)), t);
    EXPECT_STREQ(PeqTypeListItems[2], "Parametric Q const");
    EXPECT_EQ(PeqTypeListTypes[2], 17);
}

// A band typed ftLowPass1 is not redesigned: the hand-set coefficients survive and still go out in
// one frame.
TEST_F(EditTest, RedesignOfType12KeepsTheCoefficientsAndSendsThemAgain) {
    TSOS& b = CurrentBand(c);
    b.B0 = 0.25L; b.B1 = 0.5L; b.B2 = 0.125L; b.A1 = -0.75L; b.A2 = 0.0625L;
    b.FilterType = ftLowPass1;
    host.RealTimeOn();
    PEQRedesignBand(c);
    EXPECT_EQ(b.B0, 0.25L);
    EXPECT_EQ(b.A1, -0.75L);
    ASSERT_EQ(host.frames.size(), 1u);
    // The expected frame is made of fixed leading bytes, the address 11 of output 1 band 1, five
    // coefficient words in B0, B1, B2, A1, A2 order, and a closing byte.
    Bytes expect{0x65, 0x12, 0x00, 0x00, 0x00, 11};
    for (long double x : {0.25L, 0.5L, 0.125L, -0.75L, 0.0625L}) {
        Bytes w = kedit::Word(x);
        expect.insert(expect.end(), w.begin(), w.end());
    }
    expect.push_back(0x55);
    EXPECT_EQ(host.frames[0], expect);
    // The coefficient form is refreshed from the same band.
    EXPECT_EQ(model.ShowCoeffForm.a1Edit.Value(), -0.75L);
}

// Outside real-time mode the band is still designed but nothing is sent. RealTimeBusy set to 1
// holds back the send, and after a send the target is back at 0.
TEST_F(EditTest, RedesignDesignsByTypeAndSendsOnlyInRealTimeModeWithNoFrameInFlight) {
    TSOS& b = CurrentBand(c);
    b.FilterType = ftPeaking;
    b.Freq = 1000;
    b.Gain = 6;
    b.Q = 1;
    PEQRedesignBand(c);
    EXPECT_NE(b.B0, 1.0L);
    EXPECT_TRUE(host.frames.empty());
    host.RealTimeOn();
    host.rt.RealTimeBusy = 1;
    PEQRedesignBand(c);
    EXPECT_TRUE(host.frames.empty());
    host.rt.RealTimeBusy = 0;
    PEQRedesignBand(c);
    EXPECT_EQ(host.frames.size(), 1u);
    EXPECT_EQ(host.rt.RealTimeTarget, 0);
}

// RealTimeTarget 1 appears as byte 2 of the frame. The value and level senders differ at byte 3,
// and 100 pumps are counted for one send.
TEST_F(EditTest, SendRealTimeValueFrame) {
    host.rt.RealTimeTarget = 1;
    SendRealTimeValue(c, 0x00AB, 1.0L);
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_EQ(host.frames[0], (Bytes{0x65, 0x12, 0x01, 0x02, 0x00, 0xAB, 0x00, 0x80, 0x00, 0x00, 0x55}));
    EXPECT_EQ(host.pumps, 100);
    SendRealTimeLevel(c, 0xA01, -1.0L);
    EXPECT_EQ(host.frames[1], (Bytes{0x65, 0x12, 0x01, 0x03, 0x0A, 0x01, 0x0F, 0x80, 0x00, 0x00, 0x55}));
}

// With host.usb false there is no link, so the senders fill RealTimePayload and CoefLength only,
// and neither a link attempt nor a dialog occurs.
TEST_F(EditTest, WithNoLinkTheSendersStageThePayloadAndSendNothing) {
    host.usb = false;
    SendRealTimeValue(c, 0x00AB, 1.0L);
    EXPECT_EQ(Bytes(host.rt.RealTimePayload.begin(), host.rt.RealTimePayload.begin() + 6),
              (Bytes{0x00, 0xAB, 0x00, 0x80, 0x00, 0x00}));
    SendRealTimeBiquad(c, 0x0123, 1, 0, 0, 0.5L, 0);
    // Five 4-byte coefficient words make 20. After the two address bytes, offset 14 = 2 + 3×4
    // starts the fourth argument's word, the 0.5, whose second byte is half of the 0x80 seen for
    // 1.0.
    EXPECT_EQ(host.rt.CoefLength, 20);
    EXPECT_EQ(host.rt.RealTimePayload[0], 0x01);
    EXPECT_EQ(host.rt.RealTimePayload[1], 0x23);
    EXPECT_EQ(host.rt.RealTimePayload[14], 0x00);
    EXPECT_EQ(host.rt.RealTimePayload[15], 0x40);
    EXPECT_TRUE(host.links.empty());
    EXPECT_TRUE(dialogs.calls.empty());
}

// Each of the usb, eth and serial links is attempted in that order even when the one before fails,
// and each failure shows its own message.
TEST_F(EditTest, EachLinkIsTriedInOrderAndAFailureIsReportedByItsMessage) {
    host.eth = true;
    host.serial = true;
    host.usbResult = 1;
    host.ethResult = 1;
    host.serialResult = 1;
    SendRealTimeValue(c, 7, 1.0L);
    EXPECT_EQ(host.links, (std::vector<std::string>{"usb", "eth", "serial"}));
    EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{
                                          "USB ERROR REAL TIME", "ETHERNET ERROR REAL TIME",
                                          "COM ERROR REAL TIME"}));
}

// Each output remembers its selected band, so switching to output 2 moves the spin to 8 and points
// CurrentBand at PeqBands[2][8].
TEST_F(EditTest, SelectOutputMovesTheSpinAndTheBandOfEachOutput) {
    model.PeqSelectedBand[2] = 8;
    PEQSelectOutput(c, model.PEQForm.ModPEQ2);
    EXPECT_EQ(model.PeqOutputIndex, 1);
    EXPECT_EQ(model.PeqOutputTag, 2);
    EXPECT_EQ(model.PEQForm.SpinFiltro.Value, 8);
    EXPECT_EQ(model.PeqCurrentBand[2], 8);
    EXPECT_EQ(&CurrentBand(c), &model.PeqBands[2][8]);
    EXPECT_EQ(model.PEQForm.PEQLabel.Caption, "PEQ2");
    EXPECT_EQ(model.PEQForm.BandMarker.Label, "8");

    // A band spin change shows and redesigns that band: what loading a setup file relies on.
    TSOS& b = model.PeqBands[2][3];
    b.FilterType = ftPeaking;
    b.Freq = 1000;
    b.Gain = 6;
    b.Q = 0.707;
    model.PEQForm.SpinFiltro.SetValue(3);
    SpinFiltroChange(c);
    EXPECT_NE(b.B0, 1.0L);
    EXPECT_EQ(model.PEQForm.FrecSlider.Value, 12632);
}

// This stepping from 8 down to 1 is the same sequence LoadSteps runs after a load. Every band of
// output 2 is redesigned and sent once, from address 86 down to 51.
TEST_F(EditTest, StepingTheBandSpinDownRedesignsEveryBandOfTheOutput) {
    for (int i = 1; i <= 8; ++i) {
        TSOS& b = model.PeqBands[2][i];
        b.FilterType = ftPeaking;
        b.Freq = 100.0 * i;
        b.Gain = -i;
        b.Q = 2;
    }
    host.RealTimeOn();
    PEQSelectOutput(c, model.PEQForm.ModPEQ2);
    host.frames.clear();
    for (int v = 8; v >= 1; --v) SetSpinFiltro(c, v);
    // Each band here cuts, with gain −i, so a B0 below 1 shows it was designed.
    for (int i = 1; i <= 8; ++i) EXPECT_LT(model.PeqBands[2][i].B0, 1.0L) << i;
    ASSERT_EQ(host.frames.size(), 8u);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(kedit::Address(host.frames[size_t(k)]), 5 * (8 - k) + 46);
    EXPECT_EQ(model.PeqCurrentBand[2], 1);
    EXPECT_EQ(model.PeqBands[1][1].B0, 1.0L);  // output 1 untouched
}

// With VerPEQ2Check on, the refresh lights both output buttons but leaves output 1 as the current
// one.
TEST_F(EditTest, RefreshRedesignsTheCurrentBandAndLightsTheOutput) {
    model.PEQForm.VerPEQ2Check.On = true;
    TSOS& b = CurrentBand(c);
    b.FilterType = ftPeaking;
    b.Gain = 3;
    PEQRefresh(c);
    EXPECT_NE(b.B0, 1.0L);
    EXPECT_TRUE(model.PEQForm.ModPEQ1.On);
    EXPECT_TRUE(model.PEQForm.ModPEQ2.On);
    EXPECT_EQ(model.PeqOutputTag, 1);
    EXPECT_FALSE(model.PEQForm.XoverCheck.On);
}

}  // namespace

namespace {

// |H| of a section on the unit circle at f Hz for the sample rate fs, computed here from the
// coefficients: H(z) = (B0 + B1 z^-1 + B2 z^-2) / (1 - A1 z^-1 - A2 z^-2).
double Magnitude(const kormund::TSOS& s, double f, double fs) {
    // z1 is e^{−jω} with ω = 2πf/fs, so at f = 0 it is 1 and |H| reduces to the ratio of the
    // summed coefficients.
    const std::complex<long double> z1 = std::polar(1.0L, -2.0L * std::numbers::pi_v<long double> * f / fs);
    const auto num = s.B0 + s.B1 * z1 + s.B2 * z1 * z1;
    const auto den = 1.0L - s.A1 * z1 - s.A2 * z1 * z1;
    return double(std::abs(num / den));
}

}  // namespace

// The designs read the sample rate of the model at each call: at any rate a peaking band has its
// gain at its own frequency and a second-order Butterworth side is 3 dB down at its corner.
TEST_F(EditTest, DesignsFollowTheSampleRate) {
    using namespace kormund;
    // host.sampleRate is changed between designs, and each design must pick up the new rate.
    for (int32_t fs : {44100, 48000, 96000}) {
        SCOPED_TRACE(fs);
        host.sampleRate = fs;
        TSOS& band = model.PeqBands[1][1];
        band.FilterType = ftPeaking;
        band.Freq = 1000;
        band.Gain = 6;
        band.Q = 2;
        PEQRedesignBand(c);
        // A 6 dB peak at its own frequency has the magnitude 10^(6/20) ≈ 1.995.
        EXPECT_NEAR(Magnitude(band, 1000, fs), std::pow(10.0, 6.0 / 20), 1e-9);

        auto& w = model.XOVERForm;
        w.TipoXCombo0H.SetItemIndex(1);  // "ButtW": a Butterworth low pass on the high edge
        w.OrdenSpin0H.SetValue(2);
        w.FrecSpin0H.SetValue(2000);
        // The sender name makes the handler treat this as a high-edge frequency change, which
        // redesigns that side.
        XoverControlChange(c, "FrecSpin0H");
        const TSOS& corner = model.XoverOutputs[model.CurrentXoverOutput].HighEdge.Sections[1];
        // sqrt(0.5) ≈ 0.7071 is −3.01 dB at the corner, and the magnitude at DC is 1.
        EXPECT_NEAR(Magnitude(corner, 2000, fs), std::sqrt(0.5), 1e-9);
        EXPECT_NEAR(Magnitude(corner, 0, fs), 1.0, 1e-9);
    }
}
