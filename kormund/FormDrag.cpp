/*
 * Drags a window by keeping the grabbed point under the cursor. Grabbed at (30,10) inside it, with
 * the cursor at (200,100), the window moves to (170,90).
 */
#include "kormund/FormDrag.h"

#include <QWidget>

namespace kormund {

void FormDragMouseDown(FormDragState& state, const QWidget& form, const QPoint& cursor) {
    state.Offset = cursor - form.pos();
    state.Dragging = true;
}

void FormDragMouseMove(const FormDragState& state, QWidget& form, const QPoint& cursor) {
    if (state.Dragging) form.move(cursor - state.Offset);
}

void FormDragMouseUp(FormDragState& state) { state.Dragging = false; }

}  // namespace kormund
