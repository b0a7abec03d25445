/*
 * Renders one rectangle of a page and serves its pixmap through a process-wide QCache keyed by the
 * host, the render parameters and the tile rectangle. paint gets the rendering through takePixmap,
 * which moves a fresh rendering into the cache on its first paint; the tile keeps its own copy
 * until dropPixmap. With nothing ready, a render is started and the tile paints its obsolete
 * pixmap scaled, the error icon or a spinning indicator. onFinished accepts a result only if the
 * host's parameters and the tile rectangle still match it. A retired tile is deleted through its
 * render task once the render stops.
 */
#include "tileitem.h"

#include "settings/settings.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QIcon>
#include <QPainter>

namespace vellum {

Settings* TileItem::s_settings = nullptr;
QCache<TileItem::CacheKey, TileItem::CacheObject> TileItem::s_cache;

namespace {

bool s_cacheClearRegistered = false;

} // namespace

TileItem::TileItem(TileHost* host)
    : m_host(host), m_renderTask(std::make_unique<RenderTask>(host->tilePage(), this))
{
    if (s_settings == nullptr) {
        s_settings = Settings::instance();
    }
    // The post routine is registered once, for the first tile.
    if (!s_cacheClearRegistered) {
        s_cacheClearRegistered = true;
        // The pixmaps must go with the application object, not at process exit.
        qAddPostRoutine(&TileItem::clearCache);
    }
    // Reapplied by every new tile, so a changed cache size takes effect; costs are in kilobytes,
    // as cacheCost gives them.
    s_cache.setMaxCost(s_settings->pageItem().cacheSize());
}

TileItem::~TileItem()
{
    RenderTask::release(std::move(m_renderTask));

    // Only a retired tile tells the host, which tracks it until this point.
    if (m_retired) {
        m_host->retiredTileDeleted(this);
    }
}

qint64 TileItem::cacheCost(const QSize& size, int depth)
{
    // A 9000 x 9000 tile of 32 bits already has more bits than an int can count.
    const qint64 bits = qint64(size.width()) * qint64(size.height()) * qint64(depth);
    // Bits over 8192 gives kilobytes: a 256 x 256 tile of 32 bits costs 256. A tiny pixmap still
    // costs 1.
    return qMax<qint64>(1, bits / 8192);
}

TileItem::CacheKey TileItem::cacheKey() const
{
    const RenderParam& renderParam = m_host->tileRenderParam();

    QByteArray bytes;
    // Four 32-bit integers, two doubles, a 32-bit colour and the rectangle's four 32-bit
    // coordinates make 52 bytes.
    bytes.reserve(52);
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(renderParam.resolutionX()) << qint32(renderParam.resolutionY())
           << double(renderParam.devicePixelRatio()) << double(renderParam.scaleFactor())
           << qint32(renderParam.rotation()) << qint32(renderParam.flags().toInt())
           << quint32(renderParam.paperColor().rgb()) << m_rect;

    // A change to any parameter or to the rectangle gives a new key; the host pointer lets
    // dropCachedPixmaps pick out one host's entries.
    return CacheKey(m_host, bytes);
}

QPixmap TileItem::takePixmap()
{
    const CacheKey key = cacheKey();

    if (const CacheObject* object = s_cache.object(key)) {
        m_obsoletePixmap = QPixmap();
        const QPixmap pixmap = object->pixmap;
        // setCropRect may reach the host; copy first so no cache entry is held across the call.
        setCropRect(object->cropRect);
        return pixmap;
    }

    // No rendering, cached or held: a render starts unless the tile failed or one is running, and
    // paint falls back to what it has.
    if (m_pixmap.isNull()) {
        startTaskUnlessBusy();
        return QPixmap();
    }

    // If the cache refuses the entry, for instance when its cost exceeds the maximum, the flag
    // stays false and dropPixmap keeps the tile's copy.
    m_pixmapInCache = s_cache.insert(key, new CacheObject{m_pixmap, m_cropRect},
                                     cacheCost(m_pixmap.size(), m_pixmap.depth()));
    return m_pixmap;
}

bool TileItem::paint(QPainter* painter, const QPointF& topLeft)
{
    const QPixmap pixmap = takePixmap();
    const QPointF origin = topLeft + m_rect.topLeft();

    if (!pixmap.isNull()) {
        painter->drawPixmap(origin, pixmap);
        return true;
    }
    if (!m_obsoletePixmap.isNull()) {
        // The obsolete pixmap is stretched over the current rectangle, whatever its own size, and
        // still counts as a placeholder.
        painter->drawPixmap(QRectF(origin, QSizeF(m_rect.size())), m_obsoletePixmap,
                            QRectF(m_obsoletePixmap.rect()));
        return false;
    }
    if (m_pixmapError) {
        // The icon's side is a tenth of the tile's shorter side, offset by a hundredth: a 500 x
        // 300 tile gets 30 pixels at (5, 3).
        const int side = qMin(m_rect.width(), m_rect.height()) / 10;
        const QPoint corner = origin.toPoint() + QPoint(m_rect.width() / 100, m_rect.height() / 100);
        s_settings->pageItem().errorIcon().paint(painter, QRect(corner, QSize(side, side)), Qt::AlignCenter,
                                                 QIcon::Normal, QIcon::Off);
        return true;
    }

    paintBusyIndicator(painter, topLeft);
    // The host is asked to paint again so the indicator keeps turning.
    m_host->tileBusy();
    return false;
}

void TileItem::paintBusyIndicator(QPainter* painter, const QPointF& topLeft) const
{
    const int side = qMin(m_rect.width(), m_rect.height());
    if (side <= 0) {
        return;
    }
    // Tiles of 180 or more get 36; smaller ones a fifth of their side, at least 12 and at most the
    // side: 100 gives 20, 40 gives 12, 8 gives 8.
    const int extent = qMin(side >= 180 ? 36 : qMax(12, side / 5), side);
    // Advances one of 12 steps of 30 degrees every 100 ms, a full turn in 1.2 s.
    const qint64 step = (QDateTime::currentMSecsSinceEpoch() / 100) % 12;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(topLeft + m_rect.topLeft() + QPointF(m_rect.width() / 2.0, m_rect.height() / 2.0));
    painter->rotate(step * 30.0);

    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidth(qMax(2, extent / 12));
    for (int i = 0; i < 12; ++i) {
        // Alpha rises from 40 to 216 around the circle, so the spokes fade behind the leading one.
        pen.setColor(QColor(80, 80, 80, 40 + 16 * i));
        painter->setPen(pen);
        painter->drawLine(QPointF(0.0, -0.45 * extent / 2.0), QPointF(0.0, -0.85 * extent / 2.0));
        painter->rotate(30.0);
    }
    painter->restore();
}

void TileItem::dropPixmap()
{
    // Only when the cache holds a copy; otherwise the tile's own is the only one.
    if (m_pixmapInCache) {
        m_pixmap = QPixmap();
        m_pixmapInCache = false;
    }
}

void TileItem::refresh(bool keepObsoletePixmaps)
{
    // The old rendering is looked up while the host still has its old parameters, so it can be
    // shown stretched until the new one arrives.
    if (keepObsoletePixmaps && s_settings->pageItem().keepObsoletePixmaps()) {
        if (const CacheObject* object = s_cache.object(cacheKey())) {
            m_obsoletePixmap = object->pixmap;
        }
    } else {
        m_obsoletePixmap = QPixmap();
        // The crop rectangle is forgotten only when obsolete pixmaps were not asked for.
        if (!keepObsoletePixmaps) {
            m_cropRect = QRectF();
        }
    }

    // A forced cancel makes onFinished drop any result still on its way.
    m_renderTask->cancel(true);
    m_pixmapError = false;
    m_pixmap = QPixmap();
    m_pixmapInCache = false;
}

void TileItem::renderAgain()
{
    if (const CacheObject* object = s_cache.object(cacheKey())) {
        m_obsoletePixmap = object->pixmap;
    } else if (!m_pixmap.isNull()) {
        m_obsoletePixmap = m_pixmap;
    }

    m_renderTask->cancel(true);
    m_pixmapError = false;
    m_pixmap = QPixmap();
    m_pixmapInCache = false;
}

void TileItem::dropCachedPixmaps(const TileHost* host)
{
    const QList<CacheKey> keys = s_cache.keys();
    for (const CacheKey& key : keys) {
        if (key.first == host) {
            s_cache.remove(key);
        }
    }
}

void TileItem::startMissingRender()
{
    if (m_pixmap.isNull() && !s_cache.contains(cacheKey())) {
        startTaskUnlessBusy();
    }
}

void TileItem::startTaskUnlessBusy()
{
    if (!m_pixmapError && !m_renderTask->isRunning()) {
        startTask(false);
    }
}

bool TileItem::startRender(bool prefetch)
{
    // A failed tile stays failed until refresh or renderAgain clears the error.
    if (m_pixmapError || m_renderTask->isRunning()) {
        return false;
    }
    // Only a prefetch is skipped for a cached rendering.
    if (prefetch && s_cache.contains(cacheKey())) {
        return false;
    }
    startTask(prefetch);
    return true;
}

void TileItem::startTask(bool prefetch)
{
    m_host->tileRenderStarting();
    m_renderTask->start(m_host->tileRenderParam(), m_rect, prefetch);
}

void TileItem::cancelRender()
{
    // An ordinary cancel: a prefetch that still finishes may be cached, a normal render is
    // dropped.
    m_renderTask->cancel();

    m_pixmap = QPixmap();
    m_obsoletePixmap = QPixmap();
    m_pixmapInCache = false;
}

void TileItem::deleteAfterRender()
{
    m_retired = true;
    if (!m_renderTask->isRunning()) {
        // With no render running the task deletes the tile now; otherwise onFinishedOrCanceled
        // does once the forced cancel has ended the render.
        m_renderTask->deleteParentLater();
    } else {
        m_renderTask->cancel(true);
        m_deleteAfterRender = true;
    }
}

void TileItem::setCropRect(const QRectF& cropRect)
{
    // A crop rectangle is taken only with TrimMargins, only if none is known and the new one is
    // not null, so the host hears of it once per rendering.
    if (m_host->tileRenderParam().flags().testFlag(TrimMargins) && m_cropRect.isNull() &&
        !cropRect.isNull()) {
        m_cropRect = cropRect;
        m_host->tileCropRectFound();
    }
}

void TileItem::onFinished(const RenderParam& renderParam, const QRect& rect, bool prefetch,
                          const QImage& image, const QRectF& cropRect)
{
    // A result for other parameters or another rectangle is ignored, but the render still counts
    // as ended.
    if (m_host->tileRenderParam() == renderParam && m_rect == rect) {
        const RenderTask::CancelState cancelState = m_renderTask->cancelState();
        if (image.isNull()) {
            m_obsoletePixmap = QPixmap();
            // The error stops further automatic renders.
            m_pixmapError = true;
        } else if (prefetch && cancelState != RenderTask::CanceledForcibly) {
            m_obsoletePixmap = QPixmap();
            const QPixmap pixmap = QPixmap::fromImage(image);
            s_cache.insert(cacheKey(), new CacheObject{pixmap, cropRect},
                           cacheCost(pixmap.size(), pixmap.depth()));
            setCropRect(cropRect);
        } else if (cancelState == RenderTask::NotCanceled) {
            m_obsoletePixmap = QPixmap();
            m_pixmap = QPixmap::fromImage(image);
            m_pixmapInCache = false;
            setCropRect(cropRect);
        }
        // A canceled rendering is dropped; what the tile showed stays until the next one arrives.
    }

    onFinishedOrCanceled();
}

void TileItem::onCanceled()
{
    onFinishedOrCanceled();
}

void TileItem::onFinishedOrCanceled()
{
    // A retired tile deletes itself instead of telling the host that the render ended.
    if (m_deleteAfterRender) {
        m_renderTask->deleteParentLater();
        return;
    }
    m_host->tileRenderEnded(this);
}

void TileItem::clearCache()
{
    // Runs as a post routine, so the pixmaps go while the application object still exists.
    s_cache.clear();
}

} // namespace vellum
