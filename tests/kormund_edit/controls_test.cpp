/*
 * Checks the editor controls: clamping to range, text formatting and parsing, list indices and
 * RoundToInt.
 */
#include <gtest/gtest.h>

#include "kormund/dsp/EditorControls.h"

using namespace kormund::ctl;

namespace {

TEST(EditorControls, RealEditClampsFormatsAndReadsBack) {
    RealEdit e("e", 0, "0.0", -30, 6, true);
    struct Case { long double in; const char* text; long double back; };
    // 6.1 clamps to 6.0, 1.25 shows as 1.3, and values that round to zero show 0.0 without a minus
    // sign.
    for (Case k : {Case{6.1L, "6.0", 6.0L}, Case{-31, "-30.0", -30}, Case{1.25L, "1.3", 1.3L},
                   Case{-0.04L, "0.0", 0}, Case{3.05e-15L, "0.0", 0}}) {
        e.SetValue(k.in);
        EXPECT_EQ(e.Text, k.text);
        EXPECT_NEAR(double(e.Value()), double(k.back), 1e-12);
    }
    // Empty text reads as 0, but unparseable text such as "1,5" or "nan" reads as the minimum.
    e.Text = "";
    EXPECT_EQ(e.Value(), 0);
    e.Text = "1,5";
    EXPECT_EQ(e.Value(), -30);
    e.Text = "nan";
    EXPECT_EQ(e.Value(), -30);
    e.Text = "+2.5";
    EXPECT_EQ(e.Value(), 2.5L);
    RealEdit general("g");
    general.SetValue(0.1L);
    EXPECT_EQ(general.Text, "0.1");
    // Without a format, small values use exponent form: 1E-7.
    general.SetValue(1e-7L);
    EXPECT_EQ(general.Text, "1E-7");
}

TEST(EditorControls, SlidersSpinsAndLists) {
    Slider s("s", 0, 10, 101, 0);
    s.SetValue(-5);
    EXPECT_EQ(s.Value, 0);
    s.SetValue(500);
    EXPECT_EQ(s.Value, 101);
    s.SetValue(3);
    EXPECT_EQ(s.Value, 3);
    SpinEdit spin("n", 0, 10, 20000, 100);
    spin.SetValue(5);
    EXPECT_EQ(spin.Value, 10);
    spin.SetValue(int64_t(1) << 40);
    EXPECT_EQ(spin.Value, 20000);
    Combo list("l");
    list.Items = {"a", "b"};
    list.SetItemIndex(1);
    EXPECT_EQ(list.ItemIndex, 1);
    // An index outside the items gives −1.
    list.SetItemIndex(4);
    EXPECT_EQ(list.ItemIndex, -1);
    // Halves round to even, and values beyond the int32 range saturate.
    EXPECT_EQ(RoundToInt(2.5), 2);
    EXPECT_EQ(RoundToInt(3.5), 4);
    EXPECT_EQ(RoundToInt(-2.5), -2);
    EXPECT_EQ(RoundToInt(1e300L), INT32_MAX);
}

}  // namespace
