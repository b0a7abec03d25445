/*
 * Shows one document page in a graphics scene. The item derives a transform and a rounded bounding
 * rectangle from the page size and the render parameters, then splits that area into tile items
 * that render and paint the pixels. Interactive elements, highlights, text selection and the
 * rubber band are painted on top. The page text is fetched lazily, either on the GUI thread or
 * ahead on the foreground pool, and ordered once into m_textOrder for hit tests and selection. A
 * change of parameters or size refreshes the tiles while the old parameters are still set, and
 * only then rebuilds the geometry. Surplus tiles are retired, and m_tilingGeneration lets a paint
 * in progress notice a re-tiling.
 */
#include "pageitem.h"

#include "model/page.h"
#include "pageitemevents.h"
#include "pageiteminteraction.h"
#include "settings/settings.h"
#include "textorderlog.h"
#include "tilegrid.h"
#include "tileitem.h"
#include "workerpools.h"

#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <cmath>

namespace vellum {

namespace {

// Outlines stay one device pixel wide at every scale.
QPen outlinePen(const QColor& color, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(color), 0.0, style, Qt::SquareCap, Qt::BevelJoin);
}

// About 37% opaque (95 of 255), so the text under a selection stays readable.
const QColor kTextSelectionColor(50, 110, 220, 95);

} // namespace

// Shared by every page item; the first constructor fetches it.
Settings* PageItem::s_settings = nullptr;

PageItem::PageItem(SharedPage page, int index, PaintMode paintMode, QGraphicsItem* parent,
                   PageItemEvents* events)
    : QGraphicsObject(parent), m_page(std::move(page)), m_size(m_page->size()), m_index(index),
      m_paintMode(paintMode), m_events(events),
      m_interaction(std::make_unique<PageItemInteraction>(*this, paintMode))
{
    if (s_settings == nullptr) {
        s_settings = Settings::instance();
    }

    setAcceptHoverEvents(true);
    // With this flag set, Qt fills option->exposedRect with the part to repaint; only tiled items
    // use it to pick tiles.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, useTiling());

    if (!useTiling()) {
        // Without tiling exactly one tile covers the page, and every constFirst() call below
        // relies on it.
        m_tileItems.append(new TileItem(this));
    }

    // Runs last, because it needs m_interaction and, when not tiled, the single tile.
    prepareGeometry();
}

PageItem::~PageItem()
{
    // Cancel every render before any tile goes.
    abortRender();

    m_interaction->shutDown();
    if (m_textCharactersWatcher != nullptr) {
        // The fetch holds the page and ends by itself.
        m_textCharacters.cancel();
        delete std::exchange(m_textCharactersWatcher, nullptr);
    }

    TileItem::dropCachedPixmaps(this);

    // Taken out first, so that m_tileItems is already empty while the tiles are destroyed.
    const QList<TileItem*> tileItems = std::exchange(m_tileItems, {});
    qDeleteAll(tileItems);
    m_exposedTileItems.clear();
    // Each retired tile removes itself from the set as it goes.
    const QSet<TileItem*> retiredTileItems = m_retiredTileItems;
    qDeleteAll(retiredTileItems);

    m_interaction.reset();
}

// Created on first use and kept; const because callers reach it from const code, so m_events is
// changed through a const_cast owner.
PageItemEvents* PageItem::events() const
{
    if (m_events == nullptr) {
        m_events = new PageItemEvents(const_cast<PageItem*>(this));
    }
    return m_events;
}

QRectF PageItem::boundingRect() const
{
    if (m_cropRect.isNull()) {
        return m_boundingRect;
    }
    // The crop rectangle holds fractions of the page. A bounding rect of (0, 0, 600, 800) and a
    // crop of (0.1, 0.05, 0.8, 0.9) give (60, 40, 480, 720).
    return QRectF(m_boundingRect.left() + m_cropRect.left() * m_boundingRect.width(),
                  m_boundingRect.top() + m_cropRect.top() * m_boundingRect.height(),
                  m_cropRect.width() * m_boundingRect.width(), m_cropRect.height() * m_boundingRect.height());
}

void PageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // Without a style option the whole page counts as exposed.
    paintPage(painter, option != nullptr ? option->exposedRect : m_boundingRect);

    // So that every page shown is logged, thumbnails and presentation pages included.
    if (textOrderLogEnabled()) {
        textCharacters();
    }

    // Drawn in stacking order: page, then elements, highlights and selection, with the rubber band
    // last and on top.
    m_interaction->paintElements(painter);
    paintHighlights(painter);
    paintTextSelection(painter);
    m_interaction->paintRubberBand(painter);
}

void PageItem::paintPage(QPainter* painter, const QRectF& exposedRect)
{
    const Settings::PageItem& settings = s_settings->pageItem();
    // Presentation pages never get a paper fill or a frame.
    const bool decorate = settings.decoratePages() && m_paintMode != PresentationMode;

    if (decorate) {
        QColor paperColor = settings.paperColor();
        // With inverted colours the paper fill is inverted too, so white paper becomes black like
        // the rendered page.
        if (m_renderParam.flags().testFlag(InvertColors)) {
            paperColor.setRgb(~paperColor.rgb());
        }
        painter->fillRect(m_boundingRect, QBrush(paperColor));
    }

    if (useTiling()) {
        exposeTiles(exposedRect);

        // A copy: painting a tile can reach a new crop rectangle, and whoever listens may re-tile the item.
        // Then the copy names retired tiles, which must not be painted (they would start renders) nor be
        // touched at all, so the walk stops and a fresh paint follows.
        const QSet<TileItem*> exposedTileItems = m_exposedTileItems;
        // prepareTiling() bumps the generation, so a different value after a tile's paint means
        // the tile set was replaced.
        const quint64 tilingGeneration = m_tilingGeneration;
        bool allPainted = true;
        for (TileItem* tileItem : exposedTileItems) {
            if (!tileItem->paint(painter, m_boundingRect.topLeft())) {
                allPainted = false;
            }
            if (m_tilingGeneration != tilingGeneration) {
                allPainted = false;
                update();
                break;
            }
        }
        // dropPixmap is called only when every exposed tile painted and the tiling stayed the
        // same. A paint with any tile missing leaves all of them untouched.
        if (allPainted) {
            for (TileItem* tileItem : exposedTileItems) {
                tileItem->dropPixmap();
            }
        }
    } else {
        TileItem* tileItem = m_tileItems.constFirst();
        // Like the tiled case, a single tile's pixmap is dropped only after a successful paint.
        if (tileItem->paint(painter, m_boundingRect.topLeft())) {
            tileItem->dropPixmap();
        }
    }

    if (decorate) {
        painter->save();
        // The item may clip to its cropped shape; clipping is turned off so the frame is never cut
        // away.
        painter->setClipping(false);
        painter->setPen(QPen(Qt::lightGray));
        // The frame follows the cropped rectangle only when margins are trimmed and a crop is
        // already known.
        const bool cropped = m_renderParam.flags().testFlag(TrimMargins) && !m_cropRect.isNull();
        painter->drawRect(cropped ? boundingRect() : m_boundingRect);
        painter->restore();
    }
}

void PageItem::paintHighlights(QPainter* painter) const
{
    if (m_highlights.isEmpty()) {
        return;
    }
    const QColor& color = s_settings->pageItem().highlightColor();
    painter->save();
    // Highlights are given in page points; combining with m_transform maps them into item
    // coordinates.
    painter->setTransform(m_transform, true);
    painter->setPen(outlinePen(color));
    painter->setBrush(QBrush(color));
    // Multiplied, so that text under a highlight stays as dark as it was.
    painter->setCompositionMode(QPainter::CompositionMode_Multiply);
    for (const QRectF& highlight : m_highlights) {
        // Normalised, so a rectangle given with negative width or height still draws.
        painter->drawRect(highlight.normalized());
    }
    painter->restore();
}

QList<QRectF> PageItem::textSelectionRects() const
{
    QList<QRectF> rects;
    if (!m_textSelection.hasSelection()) {
        return rects;
    }
    const QList<Model::TextCharacter>& characters = textCharacters();
    // Each run gets one rectangle over the part of it inside the selection. A run 10..30 with a
    // selection 25..50 covers characters 25..30; when lo > hi the inner loop does nothing and the
    // run adds no rectangle.
    for (const TextRun& run : std::as_const(m_textOrder.runs)) {
        const int lo = qMax(run.first, m_textSelection.first());
        const int hi = qMin(run.last, m_textSelection.last());
        QRectF united;
        for (int i = lo; i <= hi; ++i) {
            const Model::TextCharacter& character = characters.at(i);
            if (TextOrder::hasUsableRect(character)) {
                united |= m_transform.mapRect(character.rect).normalized();
            }
        }
        if (!united.isNull()) {
            // Grown by one unit on each side, so a 100 × 12 union becomes 102 × 14 and touching
            // glyphs are covered.
            rects.append(united.adjusted(-1.0, -1.0, 1.0, 1.0));
        }
    }
    return rects;
}

void PageItem::paintTextSelection(QPainter* painter) const
{
    if (!m_textSelection.hasSelection()) {
        return;
    }
    const QList<QRectF> rects = textSelectionRects();
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(kTextSelectionColor));
    painter->drawRects(rects.constData(), int(rects.size()));
    painter->restore();
}

QSizeF PageItem::displayedSize(const RenderParam& renderParam) const
{
    qreal cropWidth = 1.0;
    qreal cropHeight = 1.0;
    // The crop was measured under the current rotation and flags, so it only applies when the
    // asked parameters share them.
    if (!m_cropRect.isNull() && renderParam.rotation() == m_renderParam.rotation() &&
        renderParam.flags() == m_renderParam.flags()) {
        cropWidth = m_cropRect.width();
        cropHeight = m_cropRect.height();
    }

    // 72 points per inch. A 612 × 792 page at 144 dpi gives 1224 × 1584, or 1584 × 1224 when
    // turned by 90 or 270 degrees.
    const qreal rx = renderParam.resolutionX() / 72.0;
    const qreal ry = renderParam.resolutionY() / 72.0;
    if (renderParam.rotation() == Rotation90 || renderParam.rotation() == Rotation270) {
        return QSizeF(rx * cropWidth * m_size.height(), ry * cropHeight * m_size.width());
    }
    return QSizeF(rx * cropWidth * m_size.width(), ry * cropHeight * m_size.height());
}

void PageItem::setRenderParam(const RenderParam& renderParam)
{
    // The shared-data check is a quick way out before the full comparison.
    if (m_renderParam.sharesDataWith(renderParam) || m_renderParam == renderParam) {
        return;
    }

    const bool resolutionChanged =
        m_renderParam.resolutionX() != renderParam.resolutionX() ||
        m_renderParam.resolutionY() != renderParam.resolutionY() ||
        !qFuzzyCompare(m_renderParam.devicePixelRatio(), renderParam.devicePixelRatio()) ||
        !qFuzzyCompare(m_renderParam.scaleFactor(), renderParam.scaleFactor());
    const bool rotationChanged = m_renderParam.rotation() != renderParam.rotation();
    const RenderFlags changedFlags = m_renderParam.flags() ^ renderParam.flags();
    // Like the flags, the colour changes every pixel: an old image stretched meanwhile would be wrong.
    const bool paperColorChanged = m_renderParam.paperColor() != renderParam.paperColor();

    // While the old parameters are current, so that the cache keys still name the old renderings.
    refresh(!rotationChanged && !changedFlags && !paperColorChanged, false);

    m_renderParam = renderParam;

    if (resolutionChanged || rotationChanged) {
        // The order follows the page as displayed; a zoom keeps it and maps its rectangles on use.
        if (rotationChanged) {
            // The order was built with the old transform, rotation included, and the selection's
            // indices refer to it, so both go.
            m_textOrder = TextOrder::Result();
            m_textOrderBuilt = false;
            clearTextSelection();
        }
        // QGraphicsItem requires prepareGeometryChange() before the bounding rectangle moves.
        prepareGeometryChange();
        prepareGeometry();
    }

    if (changedFlags.testFlag(TrimMargins)) {
        // The default shape is the bounding rectangle, which is the cropped one once a crop is
        // known.
        setFlag(QGraphicsItem::ItemClipsToShape, renderParam.flags().testFlag(TrimMargins));
    }
}

bool PageItem::updatePageSize()
{
    const QSizeF size = m_page->size();
    // An exact comparison; false tells the caller nothing changed.
    if (size == m_size) {
        return false;
    }

    // Nothing rendered for the old size is of use.
    refresh(false, true);
    m_size = size;
    prepareGeometryChange();
    prepareGeometry();
    return true;
}

void PageItem::setHighlights(const QList<QRectF>& highlights)
{
    m_highlights = highlights;
    update();
}

const QList<Model::TextCharacter>& PageItem::textCharacters() const
{
    // Built once and reused. The characters come from a pending background fetch if there is one,
    // or else are read from the page here.
    if (!m_textOrderBuilt) {
        QList<Model::TextCharacter> characters;
        if (m_textCharactersWatcher != nullptr) {
            // A fetch under way is as quick as a new one; the watcher goes with its result.
            m_textCharacters.join();
            characters = std::exchange(m_textCharacters, {}).result();
            // deleteLater, because this can run inside the watcher's own finished handler.
            std::exchange(m_textCharactersWatcher, nullptr)->deleteLater();
        } else {
            characters = m_page->textCharacters();
        }
        // Built with the current transform and page index; a rotation change resets it.
        m_textOrder = TextOrder::build(characters, m_transform, m_index);
        m_textOrderBuilt = true;
    }
    return m_textOrder.characters;
}

void PageItem::prepareTextOrder()
{
    // At most one fetch at a time, and none once the order exists.
    if (m_textOrderBuilt || m_textCharactersWatcher != nullptr) {
        return;
    }
    auto* watcher = new QFutureWatcher<void>(this);
    m_textCharactersWatcher = watcher;
    // When textCharacters() has already taken the result, m_textCharactersWatcher is null or
    // different and the handler does nothing.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Unless a selection has taken the result already.
        if (watcher == m_textCharactersWatcher) {
            textCharacters();
        }
    });
    m_textCharacters =
        WorkerPools::run(WorkerPools::foreground(), [page = m_page] { return page->textCharacters(); });
    watcher->setFuture(m_textCharacters.future());
}

int PageItem::textCharacterIndexAt(QPointF pos, bool nearest) const
{
    // May block on a pending fetch or read the page text on this thread.
    textCharacters();
    return TextSelection::textCharacterIndexAt(m_textOrder, m_transform, pos, nearest);
}

void PageItem::setTextSelection(int a, int b)
{
    // set() and clear() report whether anything changed; a repaint is scheduled only then.
    if (m_textSelection.set(a, b)) {
        update();
    }
}

void PageItem::clearTextSelection()
{
    if (m_textSelection.clear()) {
        update();
    }
}

QString PageItem::selectedText() const
{
    if (!m_textSelection.hasSelection()) {
        return QString();
    }
    textCharacters();
    return TextSelection::selectedText(m_textOrder, m_transform, m_textSelection.first(),
                                       m_textSelection.last());
}

bool PageItem::useTiling() const
{
    // Thumbnails are never tiled, whatever the setting.
    return m_paintMode != ThumbnailMode && s_settings->pageItem().useTiling();
}

void PageItem::abortRender()
{
    // Retired tiles may still be rendering, so they are aborted as well.
    for (TileItem* tileItem : std::as_const(m_tileItems)) {
        tileItem->abortRender();
    }
    for (TileItem* tileItem : std::as_const(m_retiredTileItems)) {
        tileItem->abortRender();
    }
}

void PageItem::refresh(bool keepObsoletePixmaps, bool dropCachedPixmaps)
{
    for (TileItem* tileItem : std::as_const(m_tileItems)) {
        tileItem->refresh(keepObsoletePixmaps);
    }

    // A crop measured from an old rendering no longer applies. The bounding rectangle depends on
    // it, so the change is announced first.
    if (!keepObsoletePixmaps) {
        prepareGeometryChange();
        m_cropRect = QRectF();
    }

    if (dropCachedPixmaps) {
        TileItem::dropCachedPixmaps(this);
    }

    update();
}

void PageItem::renderAgain()
{
    for (TileItem* tileItem : std::as_const(m_tileItems)) {
        tileItem->renderAgain();
    }
    TileItem::dropCachedPixmaps(this);
    update();
}

int PageItem::startRender(bool prefetch)
{
    if (!useTiling()) {
        // Returns how many renders started; without tiling that is 0 or 1.
        return m_tileItems.constFirst()->startRender(prefetch) ? 1 : 0;
    }

    int started = 0;
    for (TileItem* tileItem : std::as_const(m_tileItems)) {
        if (tileItem->startRender(prefetch)) {
            ++started;
        }
    }
    return started;
}

void PageItem::startRenderFor(const QRectF& rect)
{
    if (!useTiling()) {
        m_tileItems.constFirst()->startMissingRender();
        return;
    }
    // Only tiles meeting rect are rendered, and tiles outside it have their renders cancelled by
    // exposeTiles.
    exposeTiles(rect);
    for (TileItem* tileItem : std::as_const(m_exposedTileItems)) {
        tileItem->startMissingRender();
    }
}

void PageItem::exposeTiles(const QRectF& exposedRect)
{
    // Tile rectangles start at the bounding rectangle's top-left. With that at (−792, 0), an
    // exposed (−792, 0, 100, 100) becomes (0, 0, 100, 100).
    const QRectF exposed = exposedRect.translated(-m_boundingRect.topLeft());
    for (TileItem* tileItem : std::as_const(m_tileItems)) {
        if (QRectF(tileItem->rect()).intersects(exposed)) {
            m_exposedTileItems.insert(tileItem);
        } else if (m_exposedTileItems.remove(tileItem)) {
            tileItem->cancelRender();
        }
    }
}

void PageItem::cancelRender()
{
    if (!useTiling()) {
        m_tileItems.constFirst()->cancelRender();
        return;
    }

    for (TileItem* tileItem : std::as_const(m_exposedTileItems)) {
        tileItem->cancelRender();
    }
    // Afterwards no tile counts as exposed until the next exposeTiles.
    m_exposedTileItems.clear();
}

void PageItem::prepareGeometry()
{
    m_transform.reset();
    // Pixels per point: 96 dpi at scale 1.5 gives 96 × 1.5 / 72 = 2.
    m_transform.scale(m_renderParam.resolutionX() * m_renderParam.scaleFactor() / 72.0,
                      m_renderParam.resolutionY() * m_renderParam.scaleFactor() / 72.0);
    // The rotation turns about the origin. At factor 1, Rotation90 maps a 612 × 792 page to x from
    // −792 to 0 and y from 0 to 612, so the bounding rectangle can start at negative coordinates.
    switch (m_renderParam.rotation()) {
    case Rotation90:
        m_transform.rotate(90.0);
        break;
    case Rotation180:
        m_transform.rotate(180.0);
        break;
    case Rotation270:
        m_transform.rotate(270.0);
        break;
    default:
        break;
    }

    // Additionally scaled by the page size, so it maps the unit square, with coordinates as
    // fractions of the page, onto the item.
    m_normalizedTransform = m_transform;
    m_normalizedTransform.scale(m_size.width(), m_size.height());

    m_boundingRect = m_transform.mapRect(QRectF(QPointF(0.0, 0.0), m_size));
    // Only the size is rounded, so tiles cover a whole number of pixels; the top-left keeps its
    // fraction.
    m_boundingRect.setWidth(std::round(m_boundingRect.width()));
    m_boundingRect.setHeight(std::round(m_boundingRect.height()));

    prepareTiling();

    m_interaction->setGeometry(m_normalizedTransform, m_size);
}

void PageItem::prepareTiling()
{
    const qreal width = m_boundingRect.width();
    const qreal height = m_boundingRect.height();

    if (!useTiling()) {
        m_tileItems.constFirst()->setRect(QRect(0, 0, int(width), int(height)));
        return;
    }

    // Tells a paint already walking the old tiles that they were replaced.
    ++m_tilingGeneration;
    const TileGrid grid = TileGrid::layout(width, height, s_settings->pageItem().tileSize());
    const int count = grid.rects.size();

    if (count != m_tileItems.size()) {
        // Surplus tiles may still be rendering, so they are retired and handed deleteAfterRender
        // instead of being deleted here.
        while (m_tileItems.size() > count) {
            TileItem* tileItem = m_tileItems.takeLast();
            m_retiredTileItems.insert(tileItem);
            tileItem->deleteAfterRender();
        }
        while (m_tileItems.size() < count) {
            m_tileItems.append(new TileItem(this));
        }
        // When the tile count changes, each tile's obsolete pixmap is dropped, because it was cut
        // for the old grid.
        for (TileItem* tileItem : std::as_const(m_tileItems)) {
            tileItem->dropObsoletePixmap();
        }
    }

    // The tile rectangles change below; the next exposeTiles rebuilds the set.
    m_exposedTileItems.clear();

    for (int i = 0; i < count; ++i) {
        m_tileItems.at(i)->setRect(grid.rects.at(i));
    }
}

void PageItem::tileRenderStarting()
{
    // The elements are wanted once the page is shown or fetched ahead, and not before.
    startLoadInteractiveElements();
}

void PageItem::startLoadInteractiveElements()
{
    // A connection is made only when startLoad hands back a watcher.
    if (QFutureWatcherBase* watcher = m_interaction->startLoad()) {
        connect(watcher, &QFutureWatcherBase::finished, this, &PageItem::onLoadInteractiveElementsFinished);
    }
}

void PageItem::onLoadInteractiveElementsFinished()
{
    m_interaction->adoptLoadedElements();
    update();
}

void PageItem::tileRenderEnded(TileItem* tile)
{
    // While tiled, the end of a render for a tile out of view does not repaint the item.
    if (useTiling() && !m_exposedTileItems.contains(tile)) {
        return;
    }
    update();
}

void PageItem::tileBusy()
{
    // Repaints once after 100 ms, so a busy tile is asked again.
    QTimer::singleShot(100, this, [this] { update(); });
}

void PageItem::updateCropRect()
{
    QRectF cropRect;

    // The tiles' crops are united after converting tile fractions to page fractions. A tile at
    // (600, 0, 600, 800) in a 1200 × 800 page with crop left 0.5 and width 0.5 gives left (0.5 ×
    // 600 + 600) / 1200 = 0.75 and width 0.25. Any tile without a crop leaves the page without
    // one.
    if (useTiling()) {
        const qreal width = m_boundingRect.width();
        const qreal height = m_boundingRect.height();
        for (const TileItem* tileItem : std::as_const(m_tileItems)) {
            const QRectF& tileCropRect = tileItem->cropRect();
            if (tileCropRect.isNull()) {
                cropRect = QRectF();
                break;
            }
            const QRect& tileRect = tileItem->rect();
            cropRect |= QRectF((tileCropRect.left() * tileRect.width() + tileRect.left()) / width,
                               (tileCropRect.top() * tileRect.height() + tileRect.top()) / height,
                               tileCropRect.width() * tileRect.width() / width,
                               tileCropRect.height() * tileRect.height() / height);
        }
    } else {
        cropRect = m_tileItems.constFirst()->cropRect();
    }

    // A crop is taken only while none is set; a later one waits until refresh() clears the current
    // one.
    if (m_cropRect.isNull() && !cropRect.isNull()) {
        prepareGeometryChange();
        m_cropRect = cropRect;
        emit events()->cropRectChanged();
    }
}

void PageItem::setRubberBandMode(RubberBandMode mode)
{
    // From here to hasUnwrittenEdits, each call goes straight to the interaction object.
    m_interaction->setRubberBandMode(mode);
}

void PageItem::showAnnotationOverlay(Model::Annotation* selectedAnnotation)
{
    m_interaction->showAnnotationOverlay(selectedAnnotation);
}

void PageItem::hideAnnotationOverlay(bool deleteLater)
{
    m_interaction->hideAnnotationOverlay(deleteLater);
}

void PageItem::updateAnnotationOverlay()
{
    m_interaction->updateAnnotationOverlay();
}

void PageItem::showFormFieldOverlay(Model::FormField* selectedFormField)
{
    m_interaction->showFormFieldOverlay(selectedFormField);
}

void PageItem::hideFormFieldOverlay(bool deleteLater)
{
    m_interaction->hideFormFieldOverlay(deleteLater);
}

void PageItem::updateFormFieldOverlay()
{
    m_interaction->updateFormFieldOverlay();
}

bool PageItem::hasInteractiveElementAt(QPointF pos) const
{
    return m_interaction->hasInteractiveElementAt(pos);
}

bool PageItem::hasOpenEditors() const
{
    return m_interaction->hasOpenEditors();
}

void PageItem::finishWrites()
{
    m_interaction->finishWrites();
}

bool PageItem::hasUnwrittenEdits() const
{
    return m_interaction->hasUnwrittenEdits();
}

// Nothing happens on entry; cursor and text hit tests wait for the first move.
void PageItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {}

void PageItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    // A move the interaction handles, over one of its elements, stops here.
    if (m_interaction->hoverMoveEvent(event)) {
        return;
    }
    const QPointF pos = event->pos();

    // The text is fetched off the GUI thread: a render or a search holding the document would otherwise
    // stall every move of the pointer over a page it has not read yet. Until the text is there, the
    // pointer is over no text.
    if (!m_textOrderBuilt) {
        // Starts the background fetch; on this move the order is not built yet, so the arrow
        // cursor shows.
        prepareTextOrder();
    }

    // The view's viewport shows the cursor while the pointer is over the item; it is set there too.
    if (m_textOrderBuilt && textCharacterIndexAt(pos, false) >= 0) {
        setCursor(Qt::IBeamCursor);
        if (event->widget() != nullptr) {
            event->widget()->setCursor(Qt::IBeamCursor);
        }
    } else {
        unsetCursor();
        if (event->widget() != nullptr) {
            event->widget()->unsetCursor();
        }
    }
    // Reached only when the interaction did not take the move, so any tool tip still shown is
    // hidden.
    QToolTip::hideText();
}

void PageItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (event->widget() != nullptr) {
        // The viewport's cursor was set on move, so it is reset when the pointer leaves the item.
        event->widget()->unsetCursor();
    }
}

void PageItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Presses, moves, releases and context menus are all handled by the interaction object.
    m_interaction->mousePressEvent(event);
}

void PageItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    m_interaction->mouseMoveEvent(event);
}

void PageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    m_interaction->mouseReleaseEvent(event);
}

void PageItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    m_interaction->contextMenuEvent(event);
}

} // namespace vellum
