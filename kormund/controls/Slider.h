#pragma once
// The bitmap fader: a ruler picture stretched over the control and a thumb picture placed by Value;
// dragging the thumb with the left button changes the value.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

namespace kormund {

enum TSliderOrientation { slHoriz = 0, slVertical = 1 };

class TSlider : public QWidget {
    Q_OBJECT
public:
    // Loads imagesFolder + "ruler.bmp", "thumb.bmp" and "thumb2.bmp"; the default folder is "images/"
    // beside the program. Throws std::runtime_error when a picture cannot be read.
    explicit TSlider(QWidget* owner = nullptr, const std::string& imagesFolder = DefaultImagesFolder());
    static std::string DefaultImagesFolder();

    int32_t TrackWidth() const { return TrackWidth_; }
    QColor TrackColor() const { return TrackColor_; }
    TSliderOrientation Orientation() const { return Orientation_; }
    int32_t ThumbHeight() const { return ThumbHeight_; }
    QColor ThumbColor() const { return ThumbColor_; }
    int32_t Minimum() const { return Minimum_; }
    int32_t Maximum() const { return Maximum_; }
    int32_t Value() const { return Value_; }
    bool Ctl3D() const { return Ctl3D_; }
    bool Pressed() const { return Pressed_; }
    bool Tracking() const { return Tracking_; }
    bool ThumbSwapped() const { return ThumbSwapped_; }
    double Scale() const { return Scale_; }
    const QImage& ThumbImage() const { return ThumbImage_; }
    const QImage& PressedThumbImage() const { return PressedThumbImage_; }
    const QImage& SpareThumbImage() const { return SpareThumbImage_; }
    const QImage& RulerImage() const { return RulerImage_; }

    void SetTrackWidth(int32_t v);
    void SetTrackColor(const QColor& v);
    void SetOrientation(TSliderOrientation v);
    void SetThumbHeight(int32_t v);
    void SetThumbColor(const QColor& v);
    void SetCtl3D(bool v);
    void SetValue(int32_t v);
    void SetMinimum(int32_t v);
    void SetMaximum(int32_t v);
    void RecalcScale();

    // Where Paint puts the thumb.
    QPoint ThumbPosition() const;

    std::function<void(TSlider*)> OnValueChange;
    std::function<void(TSlider*)> OnThumbDrag, OnThumbRelease, OnThumbPress;
    std::function<void(TSlider*, QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;

    // Draws the control on canvas now.
    void Paint();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    // Mouse handling with the pointer in control coordinates; leftDown = the left button is held.
    void MouseDown(int x, int y);
    void MouseMove(bool leftDown, int x, int y);
    void MouseUp(int x, int y);
    void SliderResized();

private:
    void SwapThumbs();

    int32_t TrackWidth_ = 1;
    QColor TrackColor_;
    TSliderOrientation Orientation_ = slVertical;
    int32_t ThumbHeight_ = 1;
    QColor ThumbColor_;
    int32_t Minimum_ = 0;
    int32_t Maximum_ = 101;
    int32_t Value_ = 0;
    bool Ctl3D_ = true;
    bool Pressed_ = false;
    bool Tracking_ = false;
    bool ThumbSwapped_ = false;
    double Scale_ = 0;
    QImage RulerImage_, SpareThumbImage_, ThumbImage_, PressedThumbImage_;
    bool painting_ = false;
};

}  // namespace kormund
