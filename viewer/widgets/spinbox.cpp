/*
 * Puts a select-on-click vellum::LineEdit into the spin box and emits returnPressed after the base
 * class has handled Return or Enter.
 */
#include "spinbox.h"

#include "lineedit.h"

#include <QKeyEvent>

namespace vellum {

SpinBox::SpinBox(QWidget* parent) : QSpinBox(parent)
{
    setLineEdit(new LineEdit(this));
}

void SpinBox::keyPressEvent(QKeyEvent* event)
{
    QSpinBox::keyPressEvent(event);

    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit returnPressed();
    }
}

} // namespace vellum
