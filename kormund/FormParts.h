#pragma once
// Builders of the small controls of the Kormund windows: LED buttons carrying their link Tag, and
// pictures drawn at run time.
#include <QColor>
#include <QPixmap>
#include <QString>

#include "ui/Widgets.h"

class QPlainTextEdit;

namespace kormund {

ui::LedButton* MakeLedButton(const QString& name, const QString& caption, int tag, QWidget* parent);
int TagOf(const QObject* control);
// A square picture of a glyph on a rounded patch of colour.
QPixmap GlyphPicture(const QString& glyph, QColor colour, int size);
// A square picture with a glyph, acting as a button; its hint is its accessible name.
ui::ClickImage* MakeIcon(const QString& name, const QString& glyph, const QString& hint, QColor colour,
                         int size, QWidget* parent);

// Sets the memo to the largest size of `family`, from `largest` pixels down, at which each line of its
// text shows whole and all of them at once; the memo does not wrap.
void FitMemoFont(QPlainTextEdit* memo, const QString& family, int largest);

}  // namespace kormund
