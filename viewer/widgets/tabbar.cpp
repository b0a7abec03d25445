/*
 * A middle click on a tab emits tabCloseRequested. A Shift+left press on a tab is kept from the
 * base class and becomes tabDragRequested once the mouse has moved the drag distance. Inside a
 * TabWidget with spread tabs, each tab's size hint grows to an equal share of the bar.
 */
#include "tabbar.h"

#include "tabwidget.h"

#include <QApplication>
#include <QMouseEvent>

namespace vellum {

TabBar::TabBar(QWidget* parent) : QTabBar(parent) {}

QSize TabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);

    const auto* const tabWidget = qobject_cast<const TabWidget*>(parent());
    if (tabWidget == nullptr || !tabWidget->spreadTabs() || count() == 0) {
        return size;
    }

    switch (tabWidget->tabPosition()) {
    case QTabWidget::North:
    case QTabWidget::South:
        // A 600-pixel bar with four tabs makes each tab at least 150 pixels wide.
        size.setWidth(qMax(size.width(), width() / count()));
        break;
    case QTabWidget::West:
    case QTabWidget::East:
        size.setHeight(qMax(size.height(), height() / count()));
        break;
    }

    return size;
}

void TabBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();

    if (event->button() == Qt::MiddleButton) {
        const int index = tabAt(position);
        if (index != -1) {
            emit tabCloseRequested(index);
            event->accept();
            return;
        }
    } else if (event->button() == Qt::LeftButton && event->modifiers() == Qt::ShiftModifier) {
        const int index = tabAt(position);
        if (index != -1) {
            // Kept from the base class so that the tab to be dragged does not become current.
            m_dragIndex = index;
            m_dragStartPosition = position;
            event->accept();
            return;
        }
    }

    QTabBar::mousePressEvent(event);
}

void TabBar::mouseMoveEvent(QMouseEvent* event)
{
    QTabBar::mouseMoveEvent(event);

    if (m_dragIndex != -1) {
        const QPoint distance = event->position().toPoint() - m_dragStartPosition;
        if (distance.manhattanLength() >= QApplication::startDragDistance()) {
            const int index = m_dragIndex;
            // Cleared before emitting, so one press yields at most one drag request.
            m_dragIndex = -1;
            emit tabDragRequested(index);
        }
    }
}

void TabBar::mouseReleaseEvent(QMouseEvent* event)
{
    QTabBar::mouseReleaseEvent(event);

    // Any release ends a pending drag, even one that never reached the drag distance.
    m_dragIndex = -1;
}

} // namespace vellum
