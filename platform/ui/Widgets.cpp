/*
 * Small widgets and event filters for the windows. Gauge shows its value as a whole percentage.
 * LedButton draws a lamp beside its caption and adds a doubleClicked signal. ClickImage draws a
 * pixmap. WindowDrag moves a window while a handle is dragged. ApplicationHint reports the tool
 * tip of the control under the mouse. The three widgets keep their accessible names in step with
 * their captions or tool tips through SyncAccessibleName, which runs again on each ToolTipChange.
 */
#include "ui/Widgets.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace ui {

namespace {

// Accessible name: the caption when there is one, else the tool tip.
void SyncAccessibleName(QWidget* w, const QString& caption) {
    // The caption is copied because it is const; the '&' mnemonic marks are removed, so "&Open"
    // gives "Open".
    w->setAccessibleName(caption.isEmpty() ? w->toolTip() : QString(caption).remove('&'));
}

}  // namespace

// Gauge

Gauge::Gauge(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
}

void Gauge::SetMinValue(int v) { setMinimum(v); }
// Keeps the maximum at or above the minimum, so this setter never makes the span in PercentDone
// negative.
void Gauge::SetMaxValue(int v) { setMaximum(std::max(v, minimum())); }
// A value outside the range is pinned to the nearest end rather than passed on as it is.
void Gauge::SetProgress(int v) { setValue(std::clamp(v, minimum(), maximum())); }

int Gauge::PercentDone() const {
    // long long, so that a full int range (INT_MIN to INT_MAX) neither overflows here nor when
    // multiplied by 100.
    long long span = (long long)maximum() - minimum();
    if (span <= 0) return 0;
    // Truncates: with range 10 to 30 and value 15 this gives 5 * 100 / 20 = 25. An empty span
    // gives 0.
    return int(((long long)value() - minimum()) * 100 / span);
}

// Replaces the progress bar's own text, so the percentage shown is always the one PercentDone
// computes.
QString Gauge::text() const { return QString::number(PercentDone()) + "%"; }

bool Gauge::event(QEvent* e) {
    // A gauge has no caption, so its accessible name follows each new tool tip.
    if (e->type() == QEvent::ToolTipChange) SyncAccessibleName(this, {});
    return QProgressBar::event(e);
}

// LedButton

LedButton::LedButton(QWidget* parent) : LedButton(QString(), parent) {}

LedButton::LedButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    SetCaption(caption);
}

void LedButton::SetCaption(const QString& caption) {
    setText(caption);
    SyncAccessibleName(this, caption);
    updateGeometry();
}

void LedButton::SetStateOn(bool on) {
    // Repaints only when the state really changes.
    if (on == stateOn_) return;
    stateOn_ = on;
    update();
}

QSize LedButton::sizeHint() const {
    QFontMetrics fm(font());
    // Width is the caption plus about one line height for the lamp and 16 pixels of padding;
    // height is one line plus 10.
    return {fm.horizontalAdvance(text()) + fm.height() + 16, fm.height() + 10};
}

void LedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel keeps the one-pixel antialiased border sharp and inside the
    // widget.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().color(isDown() ? QPalette::Mid : QPalette::Button));
    p.drawRoundedRect(r, 4, 4);
    // The lamp is 40% of the height, at most 12: a height of 20 gives 8 and a height of 40 gives
    // 12. It sits 6 pixels from the left, centred vertically.
    qreal d = std::min<qreal>(height() * 0.4, 12);
    QRectF lamp(6, (height() - d) / 2, d, d);
    p.setPen(Qt::black);
    p.setBrush(stateOn_ ? lit_ : unlit_);
    p.drawEllipse(lamp);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // The caption is centred in the space from 4 pixels past the lamp to 4 pixels before the right
    // edge.
    QRectF textRect = r.adjusted(lamp.right() + 4, 0, -4, 0);
    p.drawText(textRect, Qt::AlignCenter, text());
}

void LedButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // The first click of the pair already clicked; the second one is the double click.
    if (e->button() == Qt::LeftButton && isEnabled()) {
        emit doubleClicked();
        e->accept();
        return;
    }
    // Other buttons, and a disabled button, get the default double-click handling.
    QAbstractButton::mouseDoubleClickEvent(e);
}

bool LedButton::event(QEvent* e) {
    // Passes the caption, so a new tool tip becomes the accessible name only while the caption is
    // empty.
    if (e->type() == QEvent::ToolTipChange) SyncAccessibleName(this, text());
    return QAbstractButton::event(e);
}

// ClickImage

ClickImage::ClickImage(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

void ClickImage::SetPicture(const QPixmap& pixmap) {
    picture_ = pixmap;
    updateGeometry();
    update();
}

void ClickImage::SetHandCursor(bool hand) {
    if (hand)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

QSize ClickImage::sizeHint() const {
    // The device-independent size divides out the pixmap's pixel ratio, so a high-density pixmap
    // keeps its logical size. With no picture the hint is 16 by 16.
    return picture_.isNull() ? QSize(16, 16) : picture_.deviceIndependentSize().toSize();
}

void ClickImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter p(this);
    // The pixmap is stretched to the whole widget, whatever size the layout gives it.
    p.drawPixmap(rect(), picture_);
}

bool ClickImage::event(QEvent* e) {
    if (e->type() == QEvent::ToolTipChange) SyncAccessibleName(this, text());
    return QAbstractButton::event(e);
}

// WindowDrag

void WindowDrag::Attach(QWidget* handle) { handle->installEventFilter(this); }

bool WindowDrag::eventFilter(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() != Qt::LeftButton) break;
            dragging_ = true;
            // The cursor's offset from the window's top-left corner at the press, so the window
            // keeps that offset and does not jump to the cursor.
            offset_ = m->globalPosition().toPoint() - w->window()->pos();
            break;
        }
        case QEvent::MouseMove:
            if (dragging_) {
                auto* m = static_cast<QMouseEvent*>(e);
                w->window()->move(m->globalPosition().toPoint() - offset_);
            }
            break;
        case QEvent::MouseButtonRelease:
            // Only a left-button release ends the drag, matching the press that began it.
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) dragging_ = false;
            break;
        default:
            break;
    }
    return false;  // the widget still sees its own events
}

ApplicationHint::ApplicationHint(std::function<void(const QString&)> onHint) : onHint_(std::move(onHint)) {
    // A filter on the application sees the events of every object, so hints come from every
    // control without attaching to each.
    if (qApp) qApp->installEventFilter(this);
}

ApplicationHint::~ApplicationHint() {
    if (qApp) qApp->removeEventFilter(this);
}

bool ApplicationHint::eventFilter(QObject* watched, QEvent* e) {
    if (auto* w = qobject_cast<QWidget*>(watched)) {
        // Entering a control gives its hint; leaving it gives back the hint of the control around it.
        if (e->type() == QEvent::Enter) Set(w->toolTip());
        // A control with no parent gives back an empty hint.
        if (e->type() == QEvent::Leave) Set(w->parentWidget() ? w->parentWidget()->toolTip() : QString());
    }
    return QObject::eventFilter(watched, e);
}

void ApplicationHint::Set(const QString& hint) {
    // Unchanged hints are dropped, so the callback runs only when the hint shown would change.
    if (hint == hint_) return;
    hint_ = hint;
    if (onHint_) onHint_(hint_);
}

}  // namespace ui
