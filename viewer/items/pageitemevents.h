#ifndef VELLUM_PAGEITEMEVENTS_H
#define VELLUM_PAGEITEMEVENTS_H

#include <QGraphicsScene>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtNumeric>

namespace vellum {

// What page items report, on one object shared by all the items of a scene: its owner connects once,
// where a connection of every item of a long document cost a third of opening it. None of the signals
// says which item sent it. GUI thread only.
class PageItemEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The one for the items of scene, owned by it: the scene deletes its items before its children, so
    // this outlives every item that reports through it.
    static PageItemEvents* forScene(QGraphicsScene* scene) { return new PageItemEvents(scene); }

signals:
    // An item's crop rectangle was first set. Tiles may find a crop while they paint, so this can be
    // emitted from inside an item's paint(): a listener must not delete the item and must queue any
    // re-layout of its scene (Qt::QueuedConnection) rather than run it inside the paint. The item survives
    // a re-tile done directly in the handler: that paint then skips its remaining tiles and the item is
    // painted again.
    void cropRectChanged();
    // A link to a page of this document; NaN keeps the current position.
    void linkClicked(bool newTab, int page, qreal left = qQNaN(), qreal top = qQNaN());
    // A link to a page of another file, named as the document names it.
    void linkClicked(bool newTab, const QString& fileName, int page);
    // A link to a URL or a file to launch, as the document gives it; whether it may be opened is the
    // receiver's decision.
    void linkClicked(const QString& url);

    void rubberBandStarted();
    void rubberBandFinished();

    // page counts from 1; rect is in normalized page coordinates.
    void zoomToSelection(int page, const QRectF& rect);
    // page counts from 1; pos is in page points.
    void openInSourceEditor(int page, QPointF pos);

    // An annotation or form field was edited, added or removed.
    void wasModified();
};

} // namespace vellum

#endif // VELLUM_PAGEITEMEVENTS_H
