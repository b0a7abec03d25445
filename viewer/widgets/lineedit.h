#ifndef VELLUM_LINEEDIT_H
#define VELLUM_LINEEDIT_H

#include <QLineEdit>

namespace vellum {

// A line edit that selects its whole contents on every click, so that typing replaces them.
class LineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEdit(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace vellum

#endif // VELLUM_LINEEDIT_H
