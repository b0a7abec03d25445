/*
 * Paints a multiplied highlight bar over the line edit's normal drawing, its width set by the
 * stored percentage, and after the base class has handled Return or Enter emits them again with
 * the modifiers held.
 */
#include "progresslineedit.h"

#include <QKeyEvent>
#include <QPainter>

namespace vellum {

ProgressLineEdit::ProgressLineEdit(QWidget* parent) : QLineEdit(parent) {}

int ProgressLineEdit::progress() const
{
    return m_progress;
}

void ProgressLineEdit::setProgress(int progress)
{
    if (progress < 0 || progress > 100 || m_progress == progress) {
        return;
    }

    m_progress = progress;
    update();
}

void ProgressLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);

    // Multiplied, so that the text stays readable under the bar.
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    // At 50 percent and a width of 200 the bar covers 100 pixels; at 0 it has no width.
    painter.fillRect(0, 0, width() * m_progress / 100, height(), palette().highlight());
}

void ProgressLineEdit::keyPressEvent(QKeyEvent* event)
{
    QLineEdit::keyPressEvent(event);

    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit returnPressed(event->modifiers());
    }
}

} // namespace vellum
