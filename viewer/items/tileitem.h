#ifndef VELLUM_TILEITEM_H
#define VELLUM_TILEITEM_H

#include "rendertask.h"
#include "tilehost.h"

#include <QByteArray>
#include <QCache>
#include <QPair>
#include <QPixmap>
#include <QRect>
#include <QRectF>

#include <memory>

class QPainter;

namespace vellum {

class Settings;
struct ItemsTestAccess;

// One rectangle of a page item (its host), rendered and painted as a unit. Keeps its latest rendering until
// it has moved into the process-wide cache of rendered tiles, and paints whatever it has meanwhile. GUI
// thread only; only its render task works on a worker thread.
class TileItem : public RenderTaskParent
{
public:
    // The host owns the tile.
    explicit TileItem(TileHost* host);
    // Cancels forcibly; waits for a render in progress unless the host shares the page's ownership with the
    // render (RenderTask::release()).
    ~TileItem() override;

    // Relative to the top-left corner of the host's bounding rectangle.
    const QRect& rect() const { return m_rect; }
    void setRect(const QRect& rect) { m_rect = rect; }

    // Content crop normalised to the tile; null when there is none.
    const QRectF& cropRect() const { return m_cropRect; }

    void dropObsoletePixmap() { m_obsoletePixmap = QPixmap(); }

    // True when the tile showed its final state (its rendering or the error icon), false for a placeholder.
    bool paint(QPainter* painter, const QPointF& topLeft);

    // Releases the tile's own copy once the cache holds it.
    void dropPixmap();

    // Forgets the current rendering; called while the host still has its old parameters.
    void refresh(bool keepObsoletePixmaps);
    // Renders the tile again, showing what it shows now until the new rendering arrives: the document
    // changed under it, its place and size did not. A render under way is dropped, since it may have read
    // the document before the change.
    void renderAgain();

    // Removes every cached rendering of the host's tiles.
    static void dropCachedPixmaps(const TileHost* host);

    // Whether a render was started.
    bool startRender(bool prefetch);
    // Starts the render the tile's paint would start: none when the tile has its rendering, or one is under
    // way.
    void startMissingRender();
    void cancelRender();
    // Force-cancels the render without touching the tile's images; it may then be deleted without a long
    // wait.
    void abortRender() { m_renderTask->cancel(true); }

    // Deletes the tile once its render has stopped; the owner must not touch it afterwards.
    void deleteAfterRender();

    void setCropRect(const QRectF& cropRect);

    void onFinished(const RenderParam& renderParam, const QRect& rect, bool prefetch, const QImage& image,
                    const QRectF& cropRect) override;
    void onCanceled() override;

    // Cost in the cache, in kilobytes, of a pixmap of this size (device pixels) and depth (bits per pixel).
    static qint64 cacheCost(const QSize& size, int depth);

private:
    Q_DISABLE_COPY(TileItem)

    using CacheKey = QPair<const TileHost*, QByteArray>;

    struct CacheObject
    {
        QPixmap pixmap;
        QRectF cropRect;
    };

    CacheKey cacheKey() const;
    QPixmap takePixmap();
    // Tells the host first, then starts the render.
    void startTask(bool prefetch);
    // A render that is not a prefetch, unless the tile failed or renders already.
    void startTaskUnlessBusy();
    void onFinishedOrCanceled();
    void paintBusyIndicator(QPainter* painter, const QPointF& topLeft) const;
    static void clearCache();

    static Settings* s_settings;
    static QCache<CacheKey, CacheObject> s_cache;

    TileHost* const m_host; // owner

    QRect m_rect;
    QRectF m_cropRect;

    bool m_pixmapError = false;
    QPixmap m_pixmap;
    QPixmap m_obsoletePixmap;
    bool m_pixmapInCache = false;

    bool m_deleteAfterRender = false;
    bool m_retired = false; // handed to deleteAfterRender(); the host still tracks it until it goes

    std::unique_ptr<RenderTask> m_renderTask;

    friend struct ItemsTestAccess;
};

} // namespace vellum

#endif // VELLUM_TILEITEM_H
