/*
 * Implements TSlider, a widget that draws a ruler bitmap stretched over itself and a thumb bitmap
 * placed along one axis at Value_ * Scale_. Scale_ is the free travel in pixels, after the thumb's
 * own size, divided by Maximum_, and RecalcScale recomputes it on resize, SetValue and SetMaximum.
 * A press swaps in the pressed thumb picture. Moves with the left button held turn the pointer
 * position back into a value through the same scale. Release swaps the picture back and ends
 * tracking. Optional std::function hooks run when they are set.
 */
#include "kormund/controls/Slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "shell/Shell.h"
#include "ui/Text.h"

namespace kormund {

namespace {
QImage LoadPicture(const std::string& path) {
    QImage image;
    // A missing or unreadable bitmap throws, so the constructor fails instead of building a slider
    // without pictures.
    if (!image.load(ui::PathToQt(path), "BMP"))
        throw std::runtime_error("Cannot open file \"" + ui::FileName(path) + "\". No such file or directory.");
    return image;
}

// The byte-set test: 0..limit as a set of byte values, so only x in 0..255 and limit's low byte count.
bool InByteSet(int x, int limit) { return x >= 0 && x <= 255 && x <= (limit & 0xFF); }

// nearbyint follows the current rounding mode; under the default round-to-nearest-even, 2.5 gives
// 2 and 3.5 gives 4.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

std::string TSlider::DefaultImagesFolder() { return shell::ProgramFolder() + "images/"; }

TSlider::TSlider(QWidget* owner, const std::string& imagesFolder)
    : QWidget(owner), TrackColor_(palette().color(QPalette::Button)), ThumbColor_(palette().color(QPalette::Button)) {
    setObjectName("Slider");
    resize(22, 153);
    RulerImage_ = LoadPicture(imagesFolder + "ruler.bmp");
    SpareThumbImage_ = LoadPicture(imagesFolder + "thumb.bmp");
    // SpareThumbImage_ keeps the normal thumb, while ThumbImage_ and PressedThumbImage_ trade
    // places during a press.
    ThumbImage_ = SpareThumbImage_;
    PressedThumbImage_ = LoadPicture(imagesFolder + "thumb2.bmp");
    // The scale needs both the size set by resize() and the thumb picture just loaded.
    RecalcScale();
    SliderResized();
    setAccessibleName("Fader");
}

void TSlider::SetTrackWidth(int32_t v) {
    if (v != TrackWidth_) { TrackWidth_ = v; update(); }
}
void TSlider::SetTrackColor(const QColor& v) {
    if (v != TrackColor_) { TrackColor_ = v; update(); }
}
void TSlider::SetOrientation(TSliderOrientation v) {
    if (v != Orientation_) { Orientation_ = v; update(); }
}
void TSlider::SetThumbHeight(int32_t v) {
    if (v != ThumbHeight_) { ThumbHeight_ = v; update(); }
}
void TSlider::SetThumbColor(const QColor& v) {
    if (v != ThumbColor_) { ThumbColor_ = v; update(); }
}
void TSlider::SetCtl3D(bool v) {
    if (v != Ctl3D_) { Ctl3D_ = v; update(); }
}

void TSlider::SetValue(int32_t v) {
    // Clamps to 0..Maximum_: with Maximum 101, 150 becomes 101 and -5 becomes 0. OnValueChange
    // fires on every call, even when the value is unchanged.
    v = std::min(v, Maximum_);
    Value_ = std::max(v, 0);
    if (OnValueChange) OnValueChange(this);
    RecalcScale();
    Paint();
}

void TSlider::SetMinimum(int32_t v) {
    if (v == Minimum_) return;
    Minimum_ = v;
    if (Value_ < v) SetValue(v);
    update();
}

void TSlider::SetMaximum(int32_t v) {
    Maximum_ = v;
    // The value is clamped before the new scale is computed; SetValue then fires OnValueChange and
    // repaints.
    if (v < Value_) Value_ = v;
    RecalcScale();
    SetValue(Value_);
}

void TSlider::RecalcScale() {
    // Maximum 0 has no scale; nothing sets it, and the thumb then stays at the start.
    if (Maximum_ == 0) {
        Scale_ = 0;
        return;
    }
    if (Orientation_ == slVertical)
        Scale_ = static_cast<double>(height() - ThumbImage_.height()) / Maximum_;
    else
        Scale_ = static_cast<double>(width() - ThumbImage_.width()) / Maximum_;
}

void TSlider::SliderResized() { RecalcScale(); }

QPoint TSlider::ThumbPosition() const {
    const int tw = ThumbImage_.width(), th = ThumbImage_.height();
    if (Orientation_ == slHoriz) {
        // The thumb is centred across the track and pinned to 0 when it is larger than the
        // control. Along the axis its offset is Value * Scale, so 50 * 1.317 = 65.85 is drawn at
        // 66.
        const int top = (height() - th) / 2;
        return {RoundHalfEven(Value_ * Scale_), std::max(top, 0)};
    }
    const int left = (width() - tw) / 2;
    return {std::max(left, 0), RoundHalfEven(Value_ * Scale_)};
}

// repaint() paints synchronously, so painting_ stops a Paint call made while paintEvent runs from
// painting recursively.
void TSlider::Paint() {
    // "At once": the next paint shows the new state; repaint() when on screen.
    if (isVisible() && !painting_) repaint();
}

void TSlider::paintEvent(QPaintEvent*) {
    painting_ = true;
    QPainter canvas(this);
    // The ruler is stretched over the whole control, while the thumb is drawn at its own size.
    canvas.drawImage(rect(), RulerImage_);
    canvas.drawImage(ThumbPosition(), ThumbImage_);
    painting_ = false;
}

void TSlider::SwapThumbs() { std::swap(ThumbImage_, PressedThumbImage_); }

void TSlider::MouseDown(int, int) {
    Pressed_ = true;
    if (OnThumbPress) OnThumbPress(this);
    // The flag stops a second press without a release from swapping the pictures back.
    if (!ThumbSwapped_) {
        SwapThumbs();
        ThumbSwapped_ = true;
    }
    Paint();
}

void TSlider::MouseMove(bool leftDown, int x, int y) {
    const int tw = ThumbImage_.width(), th = ThumbImage_.height();
    // xs is the pointer's offset from the left edge of the centred thumb column.
    const int xs = x - (width() - tw) / 2;
    if (!(Pressed_ && leftDown)) return;
    bool counts = false;
    int p = 0;
    if (Orientation_ == slVertical) {
        // A drag counts while the pointer is within the thumb's column, or anywhere once tracking
        // has started.
        counts = InByteSet(xs, tw) || Tracking_;
        // Subtracting half the thumb keeps the thumb centred under the pointer.
        p = y - th / 2;
    } else {
        counts = InByteSet(y, th) || Tracking_;
        p = xs - tw / 2;
    }
    // p > 0 ignores the start of the track, and the Scale_ test avoids a division by zero when
    // Maximum is 0.
    if (counts && p > 0 && Scale_ != 0) {
        Tracking_ = true;
        int n = RoundHalfEven(p / Scale_);
        n = std::min(n, Maximum_);
        // One less than the rounded step is stored, then clamped by SetValue. For example, p 90
        // with Scale 1.317 gives 68.3, which rounds to 68 and is stored as 67.
        Value_ = n - 1;
        SetValue(Value_);
        if (OnThumbDrag) OnThumbDrag(this);
        Paint();
    }
    Paint();
}

void TSlider::MouseUp(int, int) {
    Pressed_ = false;
    Tracking_ = false;
    if (ThumbSwapped_) {
        SwapThumbs();
        ThumbSwapped_ = false;
    }
    Paint();
    // The release hook runs after the normal thumb has been painted back.
    if (OnThumbRelease) OnThumbRelease(this);
}

void TSlider::mousePressEvent(QMouseEvent* event) {
    // User hooks see each event before the built-in handling; a press with any button starts a
    // press here.
    if (OnMouseDown) OnMouseDown(this, event);
    const QPoint p = event->position().toPoint();
    MouseDown(p.x(), p.y());
}

void TSlider::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) OnMouseMove(this, event);
    const QPoint p = event->position().toPoint();
    MouseMove(event->buttons() & Qt::LeftButton, p.x(), p.y());
}

void TSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp) OnMouseUp(this, event);
    const QPoint p = event->position().toPoint();
    MouseUp(p.x(), p.y());
}

void TSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scale depends on the control's length, so it is recomputed on every resize.
    SliderResized();
}

}  // namespace kormund
