#ifndef VELLUM_SPINBOX_H
#define VELLUM_SPINBOX_H

#include <QSpinBox>

namespace vellum {

// A spin box over a vellum::LineEdit that reports Return and Enter.
class SpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit SpinBox(QWidget* parent = nullptr);

signals:
    void returnPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vellum

#endif // VELLUM_SPINBOX_H
