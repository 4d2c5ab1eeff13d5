#include "kormund/FormParts.h"

#include <QMouseEvent>
#include <QPainter>

namespace kormund {

LedButton::LedButton(const QString& caption, int tag, QWidget* parent) : QAbstractButton(parent), tag_(tag) {
    setText(caption);
    setAccessibleName(caption);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void LedButton::SetStateOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

void LedButton::mouseDoubleClickEvent(QMouseEvent* e) {
    QAbstractButton::mouseDoubleClickEvent(e);
    emit doubleClicked();
}

void LedButton::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    g.setPen(QColor(20, 20, 20));
    g.setBrush(isDown() ? QColor(55, 60, 70) : QColor(38, 42, 50));
    g.drawRoundedRect(r, 5, 5);
    const qreal d = r.height() * 0.45;
    QRectF lamp(r.left() + 8, r.center().y() - d / 2, d, d);
    g.setBrush(on_ ? QColor(80, 240, 90) : QColor(30, 70, 35));
    g.drawEllipse(lamp);
    g.setPen(QColor(230, 230, 230));
    QFont f = font();
    f.setBold(true);
    g.setFont(f);
    g.drawText(r.adjusted(lamp.width() + 14, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

ClickImage::ClickImage(const QString& glyph, const QString& hint, QColor colour, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), colour_(colour) {
    setToolTip(hint);
    setAccessibleName(hint);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ClickImage::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    g.setPen(Qt::NoPen);
    g.setBrush(isDown() ? colour_.darker(130) : colour_);
    g.drawRoundedRect(r, 4, 4);
    g.setPen(Qt::white);
    QFont f = font();
    f.setBold(true);
    g.setFont(f);
    g.drawText(r, Qt::AlignCenter, glyph_);
}

}  // namespace kormund
