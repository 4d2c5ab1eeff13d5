#include "kormund/controls/Slider.h"

#include <QPainter>
#include <stdexcept>

#include "shell/Shell.h"

namespace kormund {

std::string TSlider::DefaultImagesFolder() { return shell::ProgramFolder() + "images/"; }

TSlider::TSlider(QWidget* owner, const std::string&) : QWidget(owner) { resize(22, 153); }
void TSlider::SetTrackWidth(int32_t) {}
void TSlider::SetTrackColor(const QColor&) {}
void TSlider::SetOrientation(TSliderOrientation) {}
void TSlider::SetThumbHeight(int32_t) {}
void TSlider::SetThumbColor(const QColor&) {}
void TSlider::SetCtl3D(bool) {}
void TSlider::SetValue(int32_t) {}
void TSlider::SetMinimum(int32_t) {}
void TSlider::SetMaximum(int32_t) {}
void TSlider::RecalcScale() {}
QPoint TSlider::ThumbPosition() const { return {}; }
void TSlider::Paint() {}
void TSlider::paintEvent(QPaintEvent*) {}
void TSlider::mousePressEvent(QMouseEvent*) {}
void TSlider::mouseMoveEvent(QMouseEvent*) {}
void TSlider::mouseReleaseEvent(QMouseEvent*) {}
void TSlider::resizeEvent(QResizeEvent*) {}
void TSlider::MouseDown(int, int) {}
void TSlider::MouseMove(bool, int, int) {}
void TSlider::MouseUp(int, int) {}
void TSlider::SliderResized() {}
void TSlider::SwapThumbs() {}

}  // namespace kormund
