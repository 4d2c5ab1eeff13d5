#pragma once
// Small controls of the Kormund windows: an LED button (a push button with a lamp, no keyboard focus)
// and a clickable picture.
#include <QAbstractButton>
#include <QColor>

namespace kormund {

class LedButton : public QAbstractButton {
    Q_OBJECT
public:
    LedButton(const QString& caption, int tag, QWidget* parent);
    int Tag() const { return tag_; }
    bool StateOn() const { return on_; }
    void SetStateOn(bool on);
    QSize sizeHint() const override { return {96, 30}; }
signals:
    void doubleClicked();
protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
private:
    int tag_;
    bool on_ = false;
};

// A picture drawn at run time that acts as a button (its hint is its accessible name).
class ClickImage : public QAbstractButton {
    Q_OBJECT
public:
    ClickImage(const QString& glyph, const QString& hint, QColor colour, QWidget* parent);
    QSize sizeHint() const override { return {28, 28}; }
protected:
    void paintEvent(QPaintEvent*) override;
private:
    QString glyph_;
    QColor colour_;
};

}  // namespace kormund
