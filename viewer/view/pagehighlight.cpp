/*
 * Keeps one rectangle item in the view's scene and moves it onto whichever page item a mark is
 * for. It copies that item's position and transform, so the rectangle's coordinates are the
 * page's. show() stops the single-shot timer first, so a timeout left over from an older mark
 * cannot follow the new one.
 */
#include "pagehighlight.h"

#include "items/pageitem.h"
#include "settings/settings.h"
#include "view/graphicscompositionmodeeffect.h"

#include <QBrush>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScopedValueRollback>

namespace vellum {

PageHighlight::PageHighlight(QGraphicsView* view)
    : QObject(view), m_view(view), m_item(new QGraphicsRectItem())
{
    // The item owns its effect.
    m_item->setGraphicsEffect(new GraphicsCompositionModeEffect(QPainter::CompositionMode_Multiply));
    m_item->setVisible(false);
    view->scene()->addItem(m_item);

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PageHighlight::timedOut);
}

void PageHighlight::show(PageItem* pageItem, const QRectF& rect)
{
    m_timer.stop();
    follow(pageItem);
    m_item->setRect(rect.normalized());
    m_item->setBrush(QBrush(Settings::instance()->pageItem().highlightColor()));
    m_item->setVisible(true);

    {
        // Bringing the box into view is not the reader scrolling to another page.
        const QScopedValueRollback<bool> centering(m_centering, true);
        // The rollback restores the flag when the block ends, so isCentering() is true only during
        // centerOn() and the scrolling it causes.
        m_view->centerOn(m_item);
    }
    m_view->viewport()->update();
}

void PageHighlight::hide()
{
    m_item->setVisible(false);
}

void PageHighlight::follow(PageItem* pageItem)
{
    m_item->setPos(pageItem->pos());
    m_item->setTransform(pageItem->transform());
    // Stacks the page item below the box, so the box is painted over the page.
    pageItem->stackBefore(m_item);
}

} // namespace vellum
