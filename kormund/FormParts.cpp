/*
 * Builds small controls at run time: LED buttons that carry an integer Tag as a Qt property,
 * clickable icons painted from a glyph, and a font fit for plain-text memos. TagOf reads back the
 * property that MakeLedButton sets.
 */
#include "kormund/FormParts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace kormund {

ui::LedButton* MakeLedButton(const QString& name, const QString& caption, int tag, QWidget* parent) {
    auto* b = new ui::LedButton(caption, parent);
    b->setObjectName(name);
    b->setProperty("Tag", tag);
    return b;
}

// A null control, or one without a Tag property, gives 0.
int TagOf(const QObject* control) { return control ? control->property("Tag").toInt() : 0; }

QPixmap GlyphPicture(const QString& glyph, QColor colour, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(colour);
    // The patch is inset 1 pixel with 4-pixel corners, and the glyph is bold white at half the
    // picture's height.
    g.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), 4, 4);
    g.setPen(Qt::white);
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(size / 2);
    g.setFont(f);
    g.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return pm;
}

ui::ClickImage* MakeIcon(const QString& name, const QString& glyph, const QString& hint, QColor colour, int size,
                         QWidget* parent) {
    auto* c = new ui::ClickImage(parent);
    c->setObjectName(name);
    c->setToolTip(hint);
    c->SetPicture(GlyphPicture(glyph, colour, size));
    c->SetHandCursor(true);
    return c;
}

void FitMemoFont(QPlainTextEdit* memo, const QString& family, int largest) {
    constexpr int Smallest = 8;
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->ensurePolished();
    const QStringList lines = memo->toPlainText().split('\n');
    const int margin = int(std::ceil(memo->document()->documentMargin()));
    const int inside = 2 * (memo->frameWidth() + margin);
    // Room excludes frame and document margin on both sides, plus the cursor width and one more
    // pixel.
    const int width = memo->width() - inside - memo->cursorWidth() - 1;
    const int height = memo->height() - inside;
    QFont f(family);
    // Sizes are tried from largest down, and the first at which the widest line and the total
    // height both fit is kept. If none fits, 8 pixels stays set; a largest below 8 leaves the
    // family's default size.
    for (int px = largest; px >= Smallest; --px) {
        f.setPixelSize(px);
        const QFontMetrics m(f);
        int widest = 0;
        for (const QString& l : lines) widest = std::max(widest, m.horizontalAdvance(l));
        if (widest <= width && int(lines.size()) * m.lineSpacing() <= height) break;
    }
    memo->setFont(f);
}

}  // namespace kormund
