#ifndef VELLUM_THUMBNAILSTRIP_H
#define VELLUM_THUMBNAILSTRIP_H

#include "items/renderparam.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSize>

class QGraphicsScene;
class QTimer;

namespace vellum {

class DocumentController;
class PageItemEvents;
class SearchableView;
class ThumbnailItem;

// The thumbnails of a document view's pages: their scene, laid out in one row or column for the size of
// the view that shows them, with the view's labels, search results and current page. GUI thread only.
class ThumbnailStrip : public QObject
{
    Q_OBJECT

public:
    // What the thumbnails ask of the view whose pages they show; pages count from 1.
    class Host
    {
    public:
        virtual QString pageLabelFromNumber(int number) const = 0;
        virtual int currentPage() const = 0;
        virtual bool highlightAll() const = 0;
        // Shown, and not painted since its document came.
        virtual bool awaitsFirstFrame() const = 0;
        // What the view's pages render with before their own scale; the thumbnails take the rest.
        virtual RenderParam baseRenderParam() const = 0;

    protected:
        ~Host() = default;
    };

    // The host, the controller of the pages shown and the view whose results the search model holds under
    // view are the view's and outlive the strip, a child of parent.
    ThumbnailStrip(Host& host, const DocumentController& controller, SearchableView* view, QObject* parent);
    ~ThumbnailStrip() override;

    QGraphicsScene* scene() const { return m_scene; }
    // One per page made so far, in page order.
    const QList<ThumbnailItem*>& items() const { return m_items; }

    void setViewportSize(QSize viewportSize);
    void setOrientation(Qt::Orientation orientation);

    // Makes the thumbnails of the first pages of the view's document; those of a long document's other
    // pages follow in slices from the event loop, after the first page is shown.
    void prepare();
    // Cancels every render; the view cancels all its renders before it waits for any.
    void abortRenders();
    void deleteItems();

    // Lays the thumbnails out anew, after a change of their pages, sizes, labels or of the results shown.
    void layOut();
    // After the view has numbered its pages anew.
    void relabel();
    // Frames the thumbnail of the current page, when the settings ask for it.
    void highlightCurrentPage();
    // Marks the search results on the page at index; empty clears them.
    void setHighlights(int index, const QList<QRectF>& highlights);
    // The page at index has made itself and tells its own size and label.
    void updatePage(int index);

signals:
    // A thumbnail was clicked; as PageItemEvents::linkClicked.
    void linkClicked(bool newTab, int page, qreal left, qreal top);

private:
    Q_DISABLE_COPY_MOVE(ThumbnailStrip)

    // Makes the item of the next page without one.
    void addItem();
    // Whether the slices wait: for the view's first frame and the renders of the window's pages.
    bool yieldsToTheView();
    void onTimeout();
    // Lays out the thumbnails from index on after those before it, which stay where they are.
    void layOutFrom(int index);

    Host& m_host;
    const DocumentController& m_controller;
    SearchableView* const m_view;
    QGraphicsScene* m_scene;
    // What every thumbnail reports.
    PageItemEvents* m_events;
    QTimer* m_timer;
    // Since the slices of this document first waited; invalid until then.
    QElapsedTimer m_waiting;
    QList<ThumbnailItem*> m_items;
    QSize m_viewportSize{-1, -1};
    Qt::Orientation m_orientation = Qt::Vertical;

    // Where the layout of the thumbnails laid out so far ended: the extent along the strip, and the
    // scene's sides across it (left and right when vertical, top and bottom when horizontal).
    int m_laidOut = 0;
    qreal m_extent = 0.0;
    qreal m_sideBefore = 0.0;
    qreal m_sideAfter = 0.0;
};

} // namespace vellum

#endif // VELLUM_THUMBNAILSTRIP_H
