#ifndef VELLUM_COMBOBOX_H
#define VELLUM_COMBOBOX_H

#include <QComboBox>

namespace vellum {

// An editable combo box over a vellum::LineEdit.
class ComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ComboBox(QWidget* parent = nullptr);
};

} // namespace vellum

#endif // VELLUM_COMBOBOX_H
