/*
 * Gives the combo box a vellum::LineEdit editor, which selects all its text on each click.
 */
#include "combobox.h"

#include "lineedit.h"

namespace vellum {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    setLineEdit(new LineEdit(this));
}

} // namespace vellum
