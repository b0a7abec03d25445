#include "thumbnailstrip.h"

#include "items/pageitemevents.h"
#include "items/thumbnailitem.h"
#include "settings/settings.h"
#include "view/documentcontroller.h"
#include "view/pagefit.h"
#include "view/searchmodel.h"
#include "workerpools.h"

#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QTimer>

namespace vellum {

namespace {

// Thumbnails made with the document's pages; those of a longer one follow in slices of the event loop.
constexpr int kImmediateThumbnails = 32;
constexpr int kSliceMilliseconds = 4;
// While the view's first frame and its renders come first, the slices look again a frame later; for at
// most kMostYieldMilliseconds in all, so that a view always at work still gets them.
constexpr int kYieldMilliseconds = 16;
constexpr int kMostYieldMilliseconds = 1000;

} // namespace

ThumbnailStrip::ThumbnailStrip(Host& host, const DocumentController& controller, SearchableView* view,
                               QObject* parent)
    : QObject(parent), m_host(host), m_controller(controller), m_view(view),
      m_scene(new QGraphicsScene(this)), m_events(PageItemEvents::forScene(m_scene)),
      m_timer(new QTimer(this))
{
    // Queued: a tile finds its crop while it is painted, and the scene is not laid out anew inside a paint.
    connect(m_events, &PageItemEvents::cropRectChanged, this, &ThumbnailStrip::layOut, Qt::QueuedConnection);
    connect(m_events, qOverload<bool, int, qreal, qreal>(&PageItemEvents::linkClicked), this,
            &ThumbnailStrip::linkClicked);

    // Without Qt's spatial index, as the view's own scene.
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_scene->setBackgroundBrush(QBrush(Qt::white));

    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ThumbnailStrip::onTimeout);
}

ThumbnailStrip::~ThumbnailStrip()
{
    abortRenders();
    deleteItems();
}

void ThumbnailStrip::setViewportSize(QSize viewportSize)
{
    if (m_viewportSize != viewportSize) {
        m_viewportSize = viewportSize;
        layOut();
    }
}

void ThumbnailStrip::setOrientation(Qt::Orientation orientation)
{
    if (m_orientation != orientation) {
        m_orientation = orientation;
        layOut();
    }
}

void ThumbnailStrip::prepare()
{
    m_items.clear();
    m_laidOut = 0;
    const int count = m_controller.numberOfPages();
    m_items.reserve(count);

    while (m_items.size() < qMin(count, kImmediateThumbnails)) {
        addItem();
    }
    m_waiting.invalidate();
    if (m_items.size() < count) {
        m_timer->start(0);
    }
}

void ThumbnailStrip::abortRenders()
{
    for (ThumbnailItem* item : std::as_const(m_items)) {
        item->abortRender();
    }
}

void ThumbnailStrip::deleteItems()
{
    m_timer->stop();
    qDeleteAll(std::exchange(m_items, {}));
    m_laidOut = 0;
}

void ThumbnailStrip::addItem()
{
    const int index = int(m_items.size());
    auto* item = new ThumbnailItem(m_controller.sharedPage(index), m_host.pageLabelFromNumber(index + 1),
                                   index, nullptr, m_events);

    m_scene->addItem(item);
    m_items.append(item);

    // What the thumbnails made earlier were told meanwhile.
    SearchModel* searchModel = SearchModel::instance();
    if (m_host.highlightAll() && searchModel->hasResultsOnPage(m_view, index + 1)) {
        item->setHighlights(searchModel->resultsOnPage(m_view, index + 1));
    }
    if (Settings::instance()->documentView().highlightCurrentThumbnail()) {
        item->setHighlighted(index == m_host.currentPage() - 1);
    }
}

bool ThumbnailStrip::yieldsToTheView()
{
    // A slice on the GUI thread while the shown pages rendered held back their first paint by tens of
    // milliseconds (a long document, opened), and its allocations slowed the renders themselves.
    if (!m_host.awaitsFirstFrame() && WorkerPools::foreground()->activeThreadCount() == 0) {
        return false;
    }
    if (!m_waiting.isValid()) {
        m_waiting.start();
    }
    return m_waiting.elapsed() < kMostYieldMilliseconds;
}

void ThumbnailStrip::onTimeout()
{
    if (yieldsToTheView()) {
        m_timer->start(kYieldMilliseconds);
        return;
    }

    QElapsedTimer clock;
    clock.start();
    const int count = m_controller.numberOfPages();
    while (m_items.size() < count && clock.elapsed() < kSliceMilliseconds) {
        addItem();
    }

    // Only the new thumbnails: laying all of them out after every slice would cost a long document's
    // strip the square of its length.
    layOutFrom(m_laidOut);

    if (m_items.size() < count) {
        m_timer->start(0);
    }
}

void ThumbnailStrip::layOut()
{
    layOutFrom(0);
}

void ThumbnailStrip::layOutFrom(int first)
{
    const Settings::DocumentView& settings = Settings::instance()->documentView();
    const qreal thumbnailSpacing = settings.thumbnailSpacing();
    const qreal thumbnailSize = settings.thumbnailSize();
    const bool vertical = m_orientation == Qt::Vertical;
    const bool limitToResults =
        settings.limitThumbnailsToResults() && SearchModel::instance()->hasResults(m_view);

    const RenderParam base = m_host.baseRenderParam();

    // Before the thumbnail view has told its size, the strip is laid out for the default one.
    QSizeF box(150.0, 150.0);
    if (!m_viewportSize.isEmpty()) {
        box = QSizeF(m_viewportSize);
    }
    box -= QSizeF(3.0 * thumbnailSpacing, 3.0 * thumbnailSpacing);

    first = qBound(0, first, m_laidOut);
    qreal before = first > 0 ? m_sideBefore : 0.0;
    qreal after = first > 0 ? m_sideAfter : 0.0;
    qreal extent = first > 0 ? m_extent : thumbnailSpacing;

    for (int index = first; index < m_items.size(); ++index) {
        ThumbnailItem* thumbnailItem = m_items.at(index);

        RenderParam renderParam = base;
        const QSizeF displayedSize = thumbnailItem->displayedSize(renderParam);

        qreal scaleFactor = 1.0;
        if (thumbnailSize != 0.0) {
            scaleFactor = qMin(thumbnailSize / displayedSize.height(), thumbnailSize / displayedSize.width());
        } else if (vertical) {
            scaleFactor = box.width() / displayedSize.width();
        } else {
            scaleFactor = (box.height() - thumbnailItem->textHeight()) / displayedSize.height();
        }
        scaleFactor = usableScaleFactor(scaleFactor);
        if (!qFuzzyCompare(scaleFactor, renderParam.scaleFactor())) {
            renderParam.setScaleFactor(scaleFactor);
        }
        thumbnailItem->setRenderParam(renderParam);

        if (limitToResults && !SearchModel::instance()->hasResultsOnPage(m_view, index + 1)) {
            thumbnailItem->setVisible(false);
            thumbnailItem->cancelRender();
            continue;
        }

        thumbnailItem->setVisible(true);

        const QRectF boundingRect = thumbnailItem->boundingRect();
        if (vertical) {
            thumbnailItem->setPos(-boundingRect.left() - 0.5 * boundingRect.width(),
                                  extent - boundingRect.top());
            before = qMin(before, -0.5 * boundingRect.width() - thumbnailSpacing);
            after = qMax(after, 0.5 * boundingRect.width() + thumbnailSpacing);
            extent += boundingRect.height() + thumbnailSpacing;
        } else {
            thumbnailItem->setPos(extent - boundingRect.left(),
                                  -boundingRect.top() - 0.5 * boundingRect.height());
            before = qMin(before, -0.5 * boundingRect.height() - thumbnailSpacing);
            after = qMax(after, 0.5 * boundingRect.height() + thumbnailSpacing);
            extent += boundingRect.width() + thumbnailSpacing;
        }
    }

    m_laidOut = int(m_items.size());
    m_extent = extent;
    m_sideBefore = before;
    m_sideAfter = after;
    if (vertical) {
        m_scene->setSceneRect(before, 0.0, after - before, extent);
    } else {
        m_scene->setSceneRect(0.0, before, extent, after - before);
    }
}

void ThumbnailStrip::relabel()
{
    for (int index = 0; index < m_items.size(); ++index) {
        m_items.at(index)->setLabel(m_host.pageLabelFromNumber(index + 1));
    }
    layOut();
}

void ThumbnailStrip::highlightCurrentPage()
{
    if (Settings::instance()->documentView().highlightCurrentThumbnail()) {
        for (int index = 0; index < m_items.size(); ++index) {
            m_items.at(index)->setHighlighted(index == m_host.currentPage() - 1);
        }
    }
}

void ThumbnailStrip::setHighlights(int index, const QList<QRectF>& highlights)
{
    if (index >= 0 && index < m_items.size()) {
        m_items.at(index)->setHighlights(highlights);
    }
}

void ThumbnailStrip::updatePage(int index)
{
    if (index < m_items.size()) {
        ThumbnailItem* item = m_items.at(index);
        item->updatePageSize();
        item->setLabel(m_host.pageLabelFromNumber(index + 1));
    }
}

} // namespace vellum
