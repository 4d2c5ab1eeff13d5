#pragma once
// Moving a borderless window with the mouse: the three handlers of one picture. The windows of the
// program share one state.
#include <QPoint>

class QWidget;

namespace kormund {

struct FormDragState {
    bool Dragging = false;
    QPoint Offset;  // cursor position minus the window's left and top
};

// cursor: the cursor position on the screen.
void FormDragMouseDown(FormDragState& state, const QWidget& form, const QPoint& cursor);
void FormDragMouseMove(const FormDragState& state, QWidget& form, const QPoint& cursor);
void FormDragMouseUp(FormDragState& state);

}  // namespace kormund
