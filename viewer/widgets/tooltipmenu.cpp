/*
 * For a tool tip event while the active action has data, shows that action's tool tip at the event
 * position; any other event hides the tool tip. Each event then goes on to QMenu.
 */
#include "tooltipmenu.h"

#include <QHelpEvent>
#include <QToolTip>

namespace vellum {

ToolTipMenu::ToolTipMenu(QWidget* parent) : QMenu(parent) {}

ToolTipMenu::ToolTipMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

bool ToolTipMenu::event(QEvent* event)
{
    const QAction* const action = activeAction();

    if (event->type() == QEvent::ToolTip && action != nullptr && !action->data().isNull()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), action->toolTip());
    } else {
        QToolTip::showText(QPoint(), QString());
    }

    return QMenu::event(event);
}

} // namespace vellum
