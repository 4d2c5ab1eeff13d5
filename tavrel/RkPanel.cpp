#include "tavrel/RkPanel.h"

#include <QBitmap>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QApplication>

namespace tavrel {

QColor TColorToQColor(uint32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

TPanel::TPanel(QWidget* parent) : QFrame(parent), color_(palette().color(QPalette::Button)) {
    // Not opaque: the parent is painted beneath, so the corners show it.
    setAutoFillBackground(false);
}

TPanel::TPanel(QWidget* parent, int tag, uint32_t colour) : TPanel(parent) {
    tag_ = tag;
    color_ = TColorToQColor(colour);
}

void TPanel::SetColor(const QColor& colour) {
    if (color_ == colour) return;
    color_ = colour;
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    Paint(canvas);
}

void TPanel::Paint(QPainter& canvas) {
    if (tag_ != RoundedTag) {
        // The plain panel: filled, with a raised one-pixel bevel.
        const QRect r = rect();
        canvas.fillRect(r, color_);
        const QPalette& pal = QApplication::palette();
        canvas.setPen(pal.color(QPalette::Light));
        canvas.drawLine(r.topLeft(), r.topRight());
        canvas.drawLine(r.topLeft(), r.bottomLeft());
        canvas.setPen(pal.color(QPalette::Dark));
        canvas.drawLine(r.bottomLeft(), r.bottomRight());
        canvas.drawLine(r.topRight(), r.bottomRight());
        return;
    }
    PaintParentBackground(canvas);
    DrawRoundedFrame(canvas, rect(), color_, RoundedRadius);
}

void TPanel::PaintParentBackground(QPainter&) {
    // Qt paints the parent (its background and its own drawing) beneath a child that is not
    // opaque before the child's paint event runs, clipped to the child: nothing to copy here.
    if (!parentWidget()) return;
}

void TPanel::DrawRoundedFrame(QPainter& canvas, const QRect& rect, const QColor& colour, int radius) {
    const int penWidth = 1;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(QApplication::palette().color(QPalette::Light), penWidth));
    canvas.setBrush(QBrush(colour, Qt::SolidPattern));
    // From (left + pen, top + pen) to (right, bottom), the far edges excluded.
    const QRect box(rect.left() + penWidth, rect.top() + penWidth, rect.width() - penWidth - 1,
                    rect.height() - penWidth - 1);
    canvas.drawRoundedRect(box, radius / 2.0, radius / 2.0, Qt::AbsoluteSize);
    canvas.restore();
}

void MakeKeyColourTransparent(QWidget* form, const QColor& key) {
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, key);
    form->setPalette(pal);
    form->setAutoFillBackground(true);
    form->clearMask();
    const QImage shot = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage keyMask = shot.createMaskFromColor(key.rgb(), Qt::MaskInColor);
    form->setMask(QBitmap::fromImage(keyMask));
}

}  // namespace tavrel
