// The bitmap fader and the float spin edit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <stdexcept>

#include "kormund/controls/FSpin.h"
#include "kormund/controls/Slider.h"

namespace {

using kormund::TSlider;

// Wraps a TSlider built from the FADER_IMAGES pictures and counts its OnValueChange calls through
// the captured this. Tests zero changes after their setup, so the count covers only the call under
// test.
struct Fader {
    TSlider slider{nullptr, FADER_IMAGES};
    int changes = 0;
    Fader() {
        slider.OnValueChange = [this](TSlider*) { ++changes; };
    }
};

// Delivery is synchronous, so the slider's state can be checked as soon as this returns. button is
// the button that changed, and held is the set still down after the event.
void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
    QMouseEvent ev(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// The thumb travel is the height less the thumb: 153 - 20 = 133 pixels over 101 steps, which gives
// the Scale.
TEST(Slider, DefaultsAndPictures) {
    Fader f;
    EXPECT_EQ(f.slider.size(), QSize(22, 153));
    EXPECT_EQ(f.slider.Orientation(), kormund::slVertical);
    EXPECT_EQ(f.slider.Maximum(), 101);
    EXPECT_EQ(f.slider.Minimum(), 0);
    EXPECT_EQ(f.slider.Value(), 0);
    EXPECT_EQ(f.slider.ThumbImage().size(), QSize(18, 20));
    EXPECT_DOUBLE_EQ(f.slider.Scale(), 133.0 / 101.0);
}

TEST(Slider, MissingPictureFailsTheConstruction) {
    EXPECT_THROW(TSlider(nullptr, "/nonexistent/"), std::runtime_error);
}

// Clamping uses 0 and Maximum and never the minimum: with a minimum of 10, a value of 3 is kept.
// Each SetValue fires exactly one change, even when clamped.
TEST(Slider, SetValueClampsToZeroAndMaximumOnly) {
    struct Case {
        int minimum, value, expected;
    };
    for (const Case& c : {Case{0, -5, 0}, Case{0, 500, 101}, Case{10, 3, 3}, Case{0, 101, 101}, Case{0, 57, 57}}) {
        Fader f;
        f.slider.SetMinimum(c.minimum);
        f.changes = 0;
        f.slider.SetValue(c.value);
        EXPECT_EQ(f.slider.Value(), c.expected) << c.value;
        EXPECT_EQ(f.changes, 1);
    }
}

// A minimum set above the value pulls the value up with one change. Repeating that minimum fires
// nothing, and a lower minimum leaves the value where it is.
TEST(Slider, SetMinimumAboveTheValueRaisesIt) {
    Fader f;
    f.slider.SetValue(5);
    f.changes = 0;
    f.slider.SetMinimum(20);
    EXPECT_EQ(f.slider.Value(), 20);
    EXPECT_EQ(f.changes, 1);
    f.slider.SetMinimum(20);  // unchanged: nothing
    EXPECT_EQ(f.changes, 1);
    f.slider.SetMinimum(10);  // below the value: value stays
    EXPECT_EQ(f.slider.Value(), 20);
    EXPECT_EQ(f.changes, 1);
}

// Lowering the maximum below the value pulls the value down and also rescales the travel to
// 133/50. Unlike SetMinimum, an unchanged maximum still fires.
TEST(Slider, SetMaximumBelowTheValueFiresOnce) {
    Fader f;
    f.slider.SetValue(80);
    f.changes = 0;
    f.slider.SetMaximum(50);
    EXPECT_EQ(f.slider.Value(), 50);
    EXPECT_EQ(f.changes, 1);
    EXPECT_DOUBLE_EQ(f.slider.Scale(), 133.0 / 50.0);
    f.slider.SetMaximum(50);  // also when unchanged
    EXPECT_EQ(f.changes, 2);
}

// The first move works through the n - 1 rule: p = 30 - 10 = 20, 20 / (133/101) = 15.19, which
// rounds to 15, so the value is 14. A drag stops at Maximum - 1, while SetValue still reaches 101.
TEST(Slider, DragOverTheThumbColumn) {
    Fader f;
    f.slider.MouseDown(11, 30);
    f.slider.MouseMove(true, 11, 30);  // p = 20, n = Round(15.19) = 15
    EXPECT_EQ(f.slider.Value(), 14);
    EXPECT_TRUE(f.slider.Tracking());
    f.slider.MouseMove(true, 11, 10);  // p = 0: no move
    EXPECT_EQ(f.slider.Value(), 14);
    f.slider.MouseMove(true, 11, 5000);
    EXPECT_EQ(f.slider.Value(), 100);  // Maximum - 1 at most
    f.slider.MouseUp(11, 5000);
    EXPECT_FALSE(f.slider.Pressed());
    EXPECT_FALSE(f.slider.Tracking());
    f.slider.SetValue(101);
    EXPECT_EQ(f.slider.Value(), 101);
}

TEST(Slider, ByteSetColumnTest) {
    struct Case {
        int x;
        bool moves;
    };
    // x' = x - 2; the thumb is 18 wide.
    for (const Case& c : {Case{2, true}, Case{20, true}, Case{21, false}, Case{1, false}, Case{300, false}}) {
        Fader f;
        f.slider.MouseDown(c.x, 30);
        f.slider.MouseMove(true, c.x, 30);
        // A move that takes gives 14, as in the drag test; otherwise the value stays 0.
        EXPECT_EQ(f.slider.Value() == 14, c.moves) << c.x;
    }
    // Once tracking, the column no longer matters.
    Fader f;
    f.slider.MouseDown(11, 30);
    f.slider.MouseMove(true, 11, 30);
    f.slider.MouseMove(true, 200, 60);
    // y = 60 gives p = 50, and 50 / 1.3168 = 37.97, which rounds to 38, so the value is 37
    // although x = 200 is far outside the thumb column.
    EXPECT_EQ(f.slider.Value(), static_cast<int>(std::nearbyint(50 / (133.0 / 101))) - 1);
}

// A right press swaps in the pressed thumb without moving it. Moves change the value only while
// the left button is among those held: at y = 60 with only right held, nothing happens, and at y =
// 30 with both held, the value becomes 14. Releasing restores the picture and keeps the value.
TEST(Slider, RightPressShowsThePressedThumbWithoutMoving) {
    Fader f;
    const QImage normal = f.slider.ThumbImage();
    const QImage pressed = f.slider.PressedThumbImage();
    ASSERT_NE(normal, pressed);
    f.slider.show();
    SendMouse(&f.slider, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {11, 30});
    EXPECT_TRUE(f.slider.Pressed());
    EXPECT_TRUE(f.slider.ThumbSwapped());
    EXPECT_EQ(f.slider.ThumbImage(), pressed);
    SendMouse(&f.slider, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, {11, 60});
    EXPECT_EQ(f.slider.Value(), 0);
    EXPECT_EQ(f.changes, 0);
    SendMouse(&f.slider, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton | Qt::RightButton, {11, 30});
    EXPECT_EQ(f.slider.Value(), 14);
    SendMouse(&f.slider, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {11, 30});
    EXPECT_FALSE(f.slider.ThumbSwapped());
    EXPECT_EQ(f.slider.ThumbImage(), normal);
    EXPECT_EQ(f.slider.Value(), 14);
}

TEST(Slider, PaintPlacesTheThumb) {
    struct Case {
        int value;
        int top;
    };
    // The thumb top is Round(value × Scale): 0 gives 0 and 101 gives 133, the bottom of the
    // travel. The left edge is (22 - 18) / 2 = 2.
    for (const Case& c : {Case{0, 0}, Case{101, 133}, Case{50, 66}}) {  // Round(65.84) = 66
        Fader f;
        f.slider.SetValue(c.value);
        EXPECT_EQ(f.slider.ThumbPosition(), QPoint(2, c.top)) << c.value;
        const QImage shot = f.slider.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage thumb = f.slider.ThumbImage().convertToFormat(QImage::Format_RGB32);
        // Comparing a corner pixel and an inner pixel of the grabbed widget with the thumb picture
        // shows that the thumb is painted at the reported position.
        EXPECT_EQ(shot.pixel(2 + 5, c.top + 5), thumb.pixel(5, 5)) << c.value;
        EXPECT_EQ(shot.pixel(2, c.top), thumb.pixel(0, 0)) << c.value;
    }
}

TEST(Slider, HorizontalFader) {
    Fader f;
    f.slider.show();  // resize notifications reach a shown control
    f.slider.SetOrientation(kormund::slHoriz);
    f.slider.resize(153, 22);
    // Across, the travel is 153 - 18 = 135 pixels, and value 101 puts the thumb at x = 135, y =
    // (22 - 20) / 2 = 1.
    EXPECT_DOUBLE_EQ(f.slider.Scale(), 135.0 / 101.0);
    f.slider.SetValue(101);
    EXPECT_EQ(f.slider.ThumbPosition(), QPoint(135, 1));
    f.slider.MouseDown(40, 5);
    f.slider.MouseMove(true, 40, 5);  // x' = 40 - 67 < 0 -> p negative: no move
    EXPECT_EQ(f.slider.Value(), 101);
    f.slider.MouseMove(true, 100, 5);  // x' = 33, p = 24, n = Round(17.96) = 18
    // 24 / (135/101) = 17.96 rounds to 18, and the same n - 1 rule gives 17.
    EXPECT_EQ(f.slider.Value(), 17);
}

// One spin edit is reused, and each case sets the limits and precision before SetValue. Text has
// Precision decimals, rounding halves away from zero (-7.5 with 0 decimals gives "-8"). Large
// values switch to exponent form, as 1e9 gives "1E+9". With limits 0..10, the value 12 shows
// "10.000".
TEST(FSpinEdit, ClampAndDisplay) {
    kormund::TFSpinEdit spin;
    struct Case {
        float min, max;
        int precision;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 3, 1.23456f, "1.235"},     {0, 0, 3, 12345.6f, "12345.600"}, {0, 0, 0, -7.5f, "-8"},
        {0, 0, 2, 1e9f, "1E+9"},          {0, 0, 2, 123456789.f, "1.234568E+8"},
        {0, 10, 3, 12.f, "10.000"},       {0, 10, 1, -1.f, "0.0"},          {-5, 5, 2, 2.5f, "2.50"},
        {0, 0, 3, 0.0005f, "0.001"},
    };
    for (const Case& c : cases) {
        spin.MinValue = c.min;
        spin.MaxValue = c.max;
        spin.Precision = static_cast<uint8_t>(c.precision);
        spin.SetValue(c.value);
        EXPECT_EQ(spin.Text(), c.text) << c.value;
    }
    spin.MinValue = spin.MaxValue = 0;
    // Equal limits of 0 turn clamping off, so even -1e6 is returned unchanged.
    EXPECT_FLOAT_EQ(spin.CheckValue(-1e6f), -1e6f);
}

TEST(FSpinEdit, StepsByTheIncrement) {
    kormund::TFSpinEdit spin;
    spin.MinValue = 0;
    spin.MaxValue = 1;
    spin.Precision = 3;
    spin.Increment = 0.001f;
    spin.SetValue(0.5f);
    // Two steps of 0.001 from 0.5 give 0.502, while a step past MaxValue stays clamped at 1.000.
    spin.stepBy(2);
    EXPECT_EQ(spin.Text(), "0.502");
    spin.SetValue(1.0f);
    spin.stepBy(1);
    EXPECT_EQ(spin.Text(), "1.000");
}

}  // namespace
