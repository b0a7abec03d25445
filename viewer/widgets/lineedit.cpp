/*
 * Lets QLineEdit handle the press first, so its cursor placement is then replaced by a full
 * selection.
 */
#include "lineedit.h"

namespace vellum {

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) {}

void LineEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);

    selectAll();
}

} // namespace vellum
