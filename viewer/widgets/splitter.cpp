/*
 * Follows the application's focus changes: the ancestor of the focused widget that sits directly
 * in the splitter becomes current, stored by index, and currentWidgetChanged is emitted only when
 * that index changes. setCurrentWidget goes through the same check.
 */
#include "splitter.h"

#include <QApplication>

namespace vellum {

Splitter::Splitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    connect(qApp, &QApplication::focusChanged, this, &Splitter::on_focusChanged);
}

QWidget* Splitter::currentWidget() const
{
    return widget(m_currentIndex);
}

void Splitter::setCurrentWidget(QWidget* currentWidget)
{
    makeCurrent(currentWidget);
}

void Splitter::setUniformSizes()
{
    const int length = orientation() == Qt::Vertical ? height() : width();
    const int widgets = count();

    // Integer division: a length of 700 over three widgets gives each 233.
    setSizes(widgets > 0 ? QList<int>(widgets, length / widgets) : QList<int>());
}

void Splitter::on_focusChanged(QWidget* old, QWidget* now)
{
    Q_UNUSED(old)

    QWidget* child = now;
    // Walks up from the focused widget; focus outside the splitter ends at null and leaves the
    // current widget as it is.
    while (child != nullptr && child->parentWidget() != this) {
        child = child->parentWidget();
    }

    if (child != nullptr) {
        makeCurrent(child);
    }
}

void Splitter::makeCurrent(QWidget* child)
{
    // indexOf() also finds handles, which are no widgets of the splitter.
    const int index = child != nullptr ? indexOf(child) : -1;
    if (index < 0 || widget(index) != child || index == m_currentIndex) {
        return;
    }

    m_currentIndex = index;
    emit currentWidgetChanged(child);
}

} // namespace vellum
