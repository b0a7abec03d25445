#ifndef VELLUM_PAGEHIGHLIGHT_H
#define VELLUM_PAGEHIGHLIGHT_H

#include <QObject>
#include <QRectF>
#include <QTimer>

class QGraphicsRectItem;
class QGraphicsView;

namespace vellum {

class PageItem;

// The box that marks a spot on a page of a view: the current search result, or a spot shown for a while.
// It lies over its page in the page's coordinates and is multiplied with it, so that the text under it
// stays legible; showing it brings it into view. Hidden until shown. GUI thread only.
class PageHighlight : public QObject
{
    Q_OBJECT

public:
    // The box goes into the view's scene, which owns it.
    explicit PageHighlight(QGraphicsView* view);

    const QGraphicsRectItem* item() const { return m_item; }

    // Marks rect, in page points, on the page item, and centres the view on it. A mark shown for a while
    // before stays now: the older mark's time never hides a newer one.
    void show(PageItem* pageItem, const QRectF& rect);
    // Set while the view centres on the box, whose scrolling must not move the current page.
    bool isCentering() const { return m_centering; }
    // timedOut() follows after the time, unless a newer mark comes first.
    void startTimer(int milliseconds) { m_timer.start(milliseconds); }
    void hide();
    // Lies over the page item again after the item moved.
    void follow(PageItem* pageItem);

signals:
    void timedOut();

private:
    Q_DISABLE_COPY_MOVE(PageHighlight)

    QGraphicsView* m_view;
    QGraphicsRectItem* m_item;
    QTimer m_timer;
    bool m_centering = false;
};

} // namespace vellum

#endif // VELLUM_PAGEHIGHLIGHT_H
