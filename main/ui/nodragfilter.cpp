/*
 * A splitter that filters mouse presses, releases and moves on whatever it watches, so a watched
 * handle's border cannot be dragged.
 */
#include "nodragfilter.h"

#include <QEvent>

NoDragFilter::NoDragFilter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

bool NoDragFilter::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}
