#pragma once
// The panel of Tavrel's forms: a panel with Tag 99 paints the parent's background and then a filled
// rounded rectangle with a one-pixel highlight outline; any other Tag paints a plain raised panel.
// Colours are given as the class library's colour numbers (0x00BBGGRR) or as QColor.
#include <QColor>
#include <QFrame>
#include <QRect>
#include <cstdint>

class QPainter;

namespace tavrel {

constexpr int RoundedTag = 99;
constexpr int RoundedRadius = 25;
constexpr uint32_t clPurple = 0x800080;

// 0x00BBGGRR -> QColor.
QColor TColorToQColor(uint32_t colour);

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    TPanel(QWidget* parent, int tag, uint32_t colour);

    int Tag() const { return tag_; }
    QColor Color() const { return color_; }
    void SetColor(const QColor& colour);
    void SetColor(uint32_t colour) { SetColor(TColorToQColor(colour)); }

    // The panel's drawing on canvas (the paint event calls it).
    void Paint(QPainter& canvas);
    void PaintParentBackground(QPainter& canvas);
    static void DrawRoundedFrame(QPainter& canvas, const QRect& rect, const QColor& colour, int radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int tag_ = 0;
    QColor color_;
};

// A borderless form whose pixels in the key colour are not shown: the form is filled with the key
// colour and the window's shape is cut to the pixels of another colour. Call again after a resize.
void MakeKeyColourTransparent(QWidget* form, const QColor& key);

}  // namespace tavrel
