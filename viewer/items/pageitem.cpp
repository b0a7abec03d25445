#include "pageitem.h"

#include "linktext.h"
#include "model/annotation.h"
#include "model/formfield.h"
#include "model/link.h"
#include "model/page.h"
#include "settings/settings.h"
#include "textorderlog.h"
#include "tilegrid.h"
#include "tileitem.h"

#include <QAction>
#include <QClipboard>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QtConcurrent>

#include <cmath>

namespace vellum {

namespace {

// Outlines stay one device pixel wide at every scale.
QPen outlinePen(const QColor& color, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(color), 0.0, style, Qt::SquareCap, Qt::BevelJoin);
}

const QColor kTextSelectionColor(50, 110, 220, 95);

// A stored value names keys, which must equal the held ones, or mouse buttons, of which one must be held.
bool modifiersMatch(Qt::KeyboardModifiers stored, const QGraphicsSceneMouseEvent* event)
{
    const int value = stored.toInt();
    return value != 0 && (event->modifiers() == stored || (value & event->buttons().toInt()) != 0);
}

bool hasTarget(const Model::Link* link)
{
    return !link->target.isNull();
}

// Texts from the document are shown as they stand: one that looks like markup would be read as rich
// text, whose images and tables can make the tooltip larger than any screen.
void showPlainToolTip(const QPoint& screenPos, const QString& text)
{
    QToolTip::showText(
        screenPos, Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text);
}

} // namespace

Settings* PageItem::s_settings = nullptr;

PageItem::PageItem(Model::Page* page, int index, PaintMode paintMode, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_page(page), m_size(page->size()), m_index(index), m_paintMode(paintMode)
{
    if (s_settings == nullptr) {
        s_settings = Settings::instance();
    }

    setAcceptHoverEvents(true);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, useTiling());

    if (!useTiling()) {
        m_tileItems.append(new TileItem(this));
    }

    prepareGeometry();
}

PageItem::~PageItem()
{
    // Cancel everything before waiting for anything, so each wait covers at most a render already running.
    abortRender();

    if (m_loadInteractiveElementsWatcher != nullptr) {
        m_loadInteractiveElementsWatcher->waitForFinished();
        adoptInteractiveElements();
        delete std::exchange(m_loadInteractiveElementsWatcher, nullptr);
    }
    // The fetch reads the page, which may go right after the item.
    if (m_textCharactersWatcher != nullptr) {
        m_textCharactersWatcher->waitForFinished();
        delete std::exchange(m_textCharactersWatcher, nullptr);
    }

    // The page is going away, so there is nothing to render the edits into.
    closeAnnotationOverlay(false);
    closeFormFieldOverlay(false);

    TileItem::dropCachedPixmaps(this);

    const QList<TileItem*> tileItems = std::exchange(m_tileItems, {});
    qDeleteAll(tileItems);
    m_exposedTileItems.clear();
    // Each retired tile removes itself from the set as it goes.
    const QSet<TileItem*> retiredTileItems = m_retiredTileItems;
    qDeleteAll(retiredTileItems);

    qDeleteAll(std::exchange(m_links, {}));
    qDeleteAll(std::exchange(m_annotations, {}));
    qDeleteAll(std::exchange(m_formFields, {}));
}

QRectF PageItem::boundingRect() const
{
    if (m_cropRect.isNull()) {
        return m_boundingRect;
    }
    return QRectF(m_boundingRect.left() + m_cropRect.left() * m_boundingRect.width(),
                  m_boundingRect.top() + m_cropRect.top() * m_boundingRect.height(),
                  m_cropRect.width() * m_boundingRect.width(), m_cropRect.height() * m_boundingRect.height());
}

void PageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    paintPage(painter, option != nullptr ? option->exposedRect : m_boundingRect);

    // So that every page shown is logged, thumbnails and presentation pages included.
    if (textOrderLogEnabled()) {
        textCharacters();
    }

    paintLinks(painter);
    paintFormFields(painter);
    paintHighlights(painter);
    paintTextSelection(painter);
    paintRubberBand(painter);
}

void PageItem::paintPage(QPainter* painter, const QRectF& exposedRect)
{
    const Settings::PageItem& settings = s_settings->pageItem();
    const bool decorate = settings.decoratePages() && m_paintMode != PresentationMode;

    if (decorate) {
        QColor paperColor = settings.paperColor();
        if (m_renderParam.flags().testFlag(InvertColors)) {
            paperColor.setRgb(~paperColor.rgb());
        }
        painter->fillRect(m_boundingRect, QBrush(paperColor));
    }

    if (useTiling()) {
        const QRectF exposed = exposedRect.translated(-m_boundingRect.topLeft());
        for (TileItem* tileItem : std::as_const(m_tileItems)) {
            const bool intersects = QRectF(tileItem->rect()).intersects(exposed);
            if (intersects) {
                m_exposedTileItems.insert(tileItem);
            } else if (m_exposedTileItems.remove(tileItem)) {
                tileItem->cancelRender();
            }
        }

        // A copy: painting a tile can reach a new crop rectangle, and whoever listens may re-tile the item.
        // Then the copy names retired tiles, which must not be painted (they would start renders) nor be
        // touched at all, so the walk stops and a fresh paint follows.
        const QSet<TileItem*> exposedTileItems = m_exposedTileItems;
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
        if (allPainted) {
            for (TileItem* tileItem : exposedTileItems) {
                tileItem->dropPixmap();
            }
        }
    } else {
        TileItem* tileItem = m_tileItems.constFirst();
        if (tileItem->paint(painter, m_boundingRect.topLeft())) {
            tileItem->dropPixmap();
        }
    }

    if (decorate) {
        painter->save();
        painter->setClipping(false);
        painter->setPen(QPen(Qt::lightGray));
        const bool cropped = m_renderParam.flags().testFlag(TrimMargins) && !m_cropRect.isNull();
        painter->drawRect(cropped ? boundingRect() : m_boundingRect);
        painter->restore();
    }
}

void PageItem::paintLinks(QPainter* painter) const
{
    if (!s_settings->pageItem().decorateLinks() || m_paintMode == PresentationMode || m_links.isEmpty()) {
        return;
    }
    painter->save();
    painter->setTransform(m_normalizedTransform, true);
    painter->setPen(outlinePen(Qt::red));
    for (const Model::Link* link : m_links) {
        painter->drawPath(link->boundary);
    }
    painter->restore();
}

void PageItem::paintFormFields(QPainter* painter) const
{
    if (!s_settings->pageItem().decorateFormFields() || m_paintMode == PresentationMode ||
        m_formFields.isEmpty()) {
        return;
    }
    painter->save();
    painter->setTransform(m_normalizedTransform, true);
    painter->setPen(outlinePen(Qt::blue));
    for (const Model::FormField* formField : m_formFields) {
        painter->drawRect(formField->boundary());
    }
    painter->restore();
}

void PageItem::paintHighlights(QPainter* painter) const
{
    if (m_highlights.isEmpty()) {
        return;
    }
    const QColor& color = s_settings->pageItem().highlightColor();
    painter->save();
    painter->setTransform(m_transform, true);
    painter->setPen(outlinePen(color));
    painter->setBrush(QBrush(color));
    // Multiplied, so that text under a highlight stays as dark as it was.
    painter->setCompositionMode(QPainter::CompositionMode_Multiply);
    for (const QRectF& highlight : m_highlights) {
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

void PageItem::paintRubberBand(QPainter* painter) const
{
    if (m_rubberBand.isNull()) {
        return;
    }
    painter->save();
    painter->setPen(outlinePen(Qt::white, Qt::DashLine));
    // Visible over light and dark pages alike.
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    painter->drawRect(m_rubberBand);
    painter->restore();
}

QSizeF PageItem::displayedSize(const RenderParam& renderParam) const
{
    qreal cropWidth = 1.0;
    qreal cropHeight = 1.0;
    if (!m_cropRect.isNull() && renderParam.rotation() == m_renderParam.rotation() &&
        renderParam.flags() == m_renderParam.flags()) {
        cropWidth = m_cropRect.width();
        cropHeight = m_cropRect.height();
    }

    const qreal rx = renderParam.resolutionX() / 72.0;
    const qreal ry = renderParam.resolutionY() / 72.0;
    if (renderParam.rotation() == Rotation90 || renderParam.rotation() == Rotation270) {
        return QSizeF(rx * cropWidth * m_size.height(), ry * cropHeight * m_size.width());
    }
    return QSizeF(rx * cropWidth * m_size.width(), ry * cropHeight * m_size.height());
}

void PageItem::setRenderParam(const RenderParam& renderParam)
{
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
            m_textOrder = TextOrder::Result();
            m_textOrderBuilt = false;
            clearTextSelection();
        }
        prepareGeometryChange();
        prepareGeometry();
    }

    if (changedFlags.testFlag(TrimMargins)) {
        setFlag(QGraphicsItem::ItemClipsToShape, renderParam.flags().testFlag(TrimMargins));
    }
}

bool PageItem::updatePageSize()
{
    const QSizeF size = m_page->size();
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
    if (!m_textOrderBuilt) {
        QList<Model::TextCharacter> characters;
        if (m_textCharactersWatcher != nullptr) {
            // A fetch under way is as quick as a new one; the watcher goes with its result.
            m_textCharactersWatcher->waitForFinished();
            characters = m_textCharactersWatcher->result();
            std::exchange(m_textCharactersWatcher, nullptr)->deleteLater();
        } else {
            characters = m_page->textCharacters();
        }
        m_textOrder = TextOrder::build(characters, m_transform, m_index);
        m_textOrderBuilt = true;
    }
    return m_textOrder.characters;
}

void PageItem::prepareTextOrder()
{
    if (m_textOrderBuilt || m_textCharactersWatcher != nullptr) {
        return;
    }
    auto* watcher = new QFutureWatcher<QList<Model::TextCharacter>>(this);
    m_textCharactersWatcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Unless a selection has taken the result already.
        if (watcher == m_textCharactersWatcher) {
            textCharacters();
        }
    });
    const Model::Page* page = m_page;
    watcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), [page] { return page->textCharacters(); }));
}

int PageItem::textCharacterIndexAt(QPointF pos, bool nearest) const
{
    textCharacters();
    return TextSelection::textCharacterIndexAt(m_textOrder, m_transform, pos, nearest);
}

void PageItem::setTextSelection(int a, int b)
{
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
    return m_paintMode != ThumbnailMode && s_settings->pageItem().useTiling();
}

void PageItem::abortRender()
{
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

    if (!keepObsoletePixmaps) {
        prepareGeometryChange();
        m_cropRect = QRectF();
    }

    if (dropCachedPixmaps) {
        TileItem::dropCachedPixmaps(this);
    }

    update();
}

int PageItem::startRender(bool prefetch)
{
    if (!useTiling()) {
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

void PageItem::cancelRender()
{
    if (!useTiling()) {
        m_tileItems.constFirst()->cancelRender();
        return;
    }

    for (TileItem* tileItem : std::as_const(m_exposedTileItems)) {
        tileItem->cancelRender();
    }
    m_exposedTileItems.clear();
}

void PageItem::prepareGeometry()
{
    m_transform.reset();
    m_transform.scale(m_renderParam.resolutionX() * m_renderParam.scaleFactor() / 72.0,
                      m_renderParam.resolutionY() * m_renderParam.scaleFactor() / 72.0);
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

    m_normalizedTransform = m_transform;
    m_normalizedTransform.scale(m_size.width(), m_size.height());

    m_boundingRect = m_transform.mapRect(QRectF(QPointF(0.0, 0.0), m_size));
    m_boundingRect.setWidth(std::round(m_boundingRect.width()));
    m_boundingRect.setHeight(std::round(m_boundingRect.height()));

    prepareTiling();

    // Open editors follow the page.
    updateAnnotationOverlay();
    updateFormFieldOverlay();
}

void PageItem::prepareTiling()
{
    const qreal width = m_boundingRect.width();
    const qreal height = m_boundingRect.height();

    if (!useTiling()) {
        m_tileItems.constFirst()->setRect(QRect(0, 0, int(width), int(height)));
        return;
    }

    ++m_tilingGeneration;
    const TileGrid grid = TileGrid::layout(width, height, s_settings->pageItem().tileSize());
    const int count = grid.rects.size();

    if (count != m_tileItems.size()) {
        while (m_tileItems.size() > count) {
            TileItem* tileItem = m_tileItems.takeLast();
            m_retiredTileItems.insert(tileItem);
            tileItem->deleteAfterRender();
        }
        while (m_tileItems.size() < count) {
            m_tileItems.append(new TileItem(this));
        }
        for (TileItem* tileItem : std::as_const(m_tileItems)) {
            tileItem->dropObsoletePixmap();
        }
    }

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

void PageItem::tileRenderEnded(TileItem* tile)
{
    if (useTiling() && !m_exposedTileItems.contains(tile)) {
        return;
    }
    update();
}

void PageItem::tileBusy()
{
    QTimer::singleShot(100, this, [this] { update(); });
}

void PageItem::updateCropRect()
{
    QRectF cropRect;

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

    if (m_cropRect.isNull() && !cropRect.isNull()) {
        prepareGeometryChange();
        m_cropRect = cropRect;
        emit cropRectChanged();
    }
}

void PageItem::setRubberBandMode(RubberBandMode mode)
{
    if (mode < ByModifiersMode || mode >= NumberOfRubberBandModes || mode == m_rubberBandMode) {
        return;
    }
    m_rubberBandMode = mode;
    if (mode == ByModifiersMode) {
        unsetCursor();
    } else {
        setCursor(Qt::CrossCursor);
    }
}

void PageItem::startLoadInteractiveElements()
{
    if (m_paintMode == ThumbnailMode || m_loadInteractiveElementsWatcher != nullptr) {
        return;
    }
    m_loadInteractiveElementsWatcher = new QFutureWatcher<InteractiveElements>(this);
    connect(m_loadInteractiveElementsWatcher, &QFutureWatcherBase::finished, this,
            &PageItem::onLoadInteractiveElementsFinished);
    m_loadInteractiveElementsWatcher->setFuture(QtConcurrent::run(
        QThreadPool::globalInstance(), &PageItem::loadInteractiveElements, m_page, m_paintMode, thread()));
}

PageItem::InteractiveElements PageItem::loadInteractiveElements(Model::Page* page, PaintMode paintMode,
                                                                QThread* itemThread)
{
    InteractiveElements elements;
    elements.links = page->links();
    if (paintMode == PresentationMode) {
        return elements;
    }

    // Only the creating thread may move an object; on the item's thread their signals, slots and deferred
    // deletions run where the item and the editors live.
    elements.annotations = page->annotations();
    for (Model::Annotation* annotation : std::as_const(elements.annotations)) {
        annotation->moveToThread(itemThread);
    }
    elements.formFields = page->formFields();
    for (Model::FormField* formField : std::as_const(elements.formFields)) {
        formField->moveToThread(itemThread);
    }
    return elements;
}

void PageItem::adoptInteractiveElements()
{
    if (m_loadInteractiveElementsWatcher == nullptr || m_interactiveElementsAdopted ||
        !m_loadInteractiveElementsWatcher->isFinished()) {
        return;
    }
    m_interactiveElementsAdopted = true;
    const InteractiveElements elements = m_loadInteractiveElementsWatcher->result();

    // Ahead of anything that joined before the load ended (an annotation added with a band), which must
    // not be lost or leak.
    m_links = elements.links + m_links;
    m_annotations = elements.annotations + m_annotations;
    m_formFields = elements.formFields + m_formFields;

    for (Model::Annotation* annotation : elements.annotations) {
        connect(annotation, &Model::Annotation::wasModified, this, &PageItem::wasModified);
    }
    for (Model::FormField* formField : elements.formFields) {
        connect(formField, &Model::FormField::wasModified, this, &PageItem::wasModified);
    }
}

void PageItem::onLoadInteractiveElementsFinished()
{
    adoptInteractiveElements();
    update();
}

void PageItem::showAnnotationOverlay(Model::Annotation* selectedAnnotation)
{
    if (s_settings->pageItem().annotationOverlay()) {
        for (Model::Annotation* annotation : std::as_const(m_annotations)) {
            if (!m_annotationOverlay.contains(annotation)) {
                addAnnotationProxy(annotation);
            }
            if (annotation == selectedAnnotation) {
                if (QGraphicsProxyWidget* proxy = m_annotationOverlay.value(annotation)) {
                    proxy->widget()->setFocus(Qt::OtherFocusReason);
                }
            }
        }
    } else {
        hideAnnotationOverlay(false);
        addAnnotationProxy(selectedAnnotation);
        if (QGraphicsProxyWidget* proxy = m_annotationOverlay.value(selectedAnnotation)) {
            proxy->widget()->setFocus(Qt::OtherFocusReason);
        }
    }
}

void PageItem::hideAnnotationOverlay(bool deleteLater)
{
    if (closeAnnotationOverlay(deleteLater)) {
        // The edits are in the document now; render them instead of the cached images.
        refresh(false, true);
    }
}

void PageItem::updateAnnotationOverlay()
{
    for (auto it = m_annotationOverlay.constBegin(); it != m_annotationOverlay.constEnd(); ++it) {
        setProxyGeometry(it.key(), it.value());
    }
}

void PageItem::showFormFieldOverlay(Model::FormField* selectedFormField)
{
    if (s_settings->pageItem().formFieldOverlay()) {
        for (Model::FormField* formField : std::as_const(m_formFields)) {
            if (!m_formFieldOverlay.contains(formField)) {
                addFormFieldProxy(formField);
            }
            if (formField == selectedFormField) {
                if (QGraphicsProxyWidget* proxy = m_formFieldOverlay.value(formField)) {
                    proxy->widget()->setFocus(Qt::OtherFocusReason);
                }
            }
        }
    } else {
        hideFormFieldOverlay(false);
        addFormFieldProxy(selectedFormField);
        if (QGraphicsProxyWidget* proxy = m_formFieldOverlay.value(selectedFormField)) {
            proxy->widget()->setFocus(Qt::OtherFocusReason);
        }
    }
}

void PageItem::hideFormFieldOverlay(bool deleteLater)
{
    if (closeFormFieldOverlay(deleteLater)) {
        refresh(false, true);
    }
}

void PageItem::updateFormFieldOverlay()
{
    for (auto it = m_formFieldOverlay.constBegin(); it != m_formFieldOverlay.constEnd(); ++it) {
        setProxyGeometry(it.key(), it.value());
    }
}

namespace {

// Takes the editors out of an overlay and deletes them; true when there were any.
template <typename Key>
bool closeOverlay(QMap<Key, QGraphicsProxyWidget*>& overlay, QObject* owner, bool deleteLater)
{
    const QMap<Key, QGraphicsProxyWidget*> proxies = std::exchange(overlay, {});
    for (QGraphicsProxyWidget* proxy : proxies) {
        // A proxy waiting for its deletion must not close editors opened after it.
        QObject::disconnect(proxy, nullptr, owner, nullptr);
        if (deleteLater) {
            proxy->deleteLater();
        } else {
            delete proxy;
        }
    }
    return !proxies.isEmpty();
}

// A proxy holding the editor, as a child of the page item, or null when the element has no editor.
QGraphicsProxyWidget* makeProxy(QWidget* editor, QGraphicsItem* pageItem)
{
    if (editor == nullptr) {
        return nullptr;
    }
    auto* proxy = new QGraphicsProxyWidget(pageItem);
    proxy->setWidget(editor);
    proxy->setAutoFillBackground(true);
    return proxy;
}

} // namespace

bool PageItem::closeAnnotationOverlay(bool deleteLater)
{
    return closeOverlay(m_annotationOverlay, this, deleteLater);
}

bool PageItem::closeFormFieldOverlay(bool deleteLater)
{
    return closeOverlay(m_formFieldOverlay, this, deleteLater);
}

void PageItem::addAnnotationProxy(Model::Annotation* annotation)
{
    if (annotation == nullptr) {
        return;
    }
    QGraphicsProxyWidget* proxy = makeProxy(annotation->createWidget(), this);
    if (proxy == nullptr) {
        return;
    }
    m_annotationOverlay.insert(annotation, proxy);
    setProxyGeometry(annotation, proxy);
    // An editor hides itself when the user is done with it (Escape); that closes the whole overlay.
    connect(proxy, &QGraphicsObject::visibleChanged, this, [this] { hideAnnotationOverlay(); });
}

void PageItem::addFormFieldProxy(Model::FormField* formField)
{
    if (formField == nullptr) {
        return;
    }
    QGraphicsProxyWidget* proxy = makeProxy(formField->createWidget(), this);
    if (proxy == nullptr) {
        return;
    }
    m_formFieldOverlay.insert(formField, proxy);
    setProxyGeometry(formField, proxy);
    connect(proxy, &QGraphicsObject::visibleChanged, this, [this] { hideFormFieldOverlay(); });
}

void PageItem::setProxyGeometry(Model::Annotation* annotation, QGraphicsProxyWidget* proxy) const
{
    // Centred on the annotation at its preferred size, kept 2 pixels inside the page.
    const QPointF center = m_normalizedTransform.map(annotation->boundary().center());
    const QSizeF size = proxy->effectiveSizeHint(Qt::PreferredSize);

    const qreal left = qMax(m_boundingRect.left() + 2.0, center.x() - size.width() / 2.0);
    const qreal top = qMax(m_boundingRect.top() + 2.0, center.y() - size.height() / 2.0);
    const qreal width = qMin(m_boundingRect.right() - 2.0 - left, size.width());
    const qreal height = qMin(m_boundingRect.bottom() - 2.0 - top, size.height());

    proxy->setGeometry(QRectF(left, top, width, height));
}

void PageItem::setProxyGeometry(Model::FormField* formField, QGraphicsProxyWidget* proxy) const
{
    // Over the field, turned and zoomed with the page: the anchor is the corner that becomes the editor's
    // top-left one after the turn.
    const QRectF rect = m_normalizedTransform.mapRect(formField->boundary());

    QPointF anchor = rect.topLeft();
    QSizeF size = rect.size();
    qreal angle = 0.0;
    switch (m_renderParam.rotation()) {
    case Rotation90:
        anchor = rect.topRight();
        size.transpose();
        angle = 90.0;
        break;
    case Rotation180:
        anchor = rect.bottomRight();
        angle = 180.0;
        break;
    case Rotation270:
        anchor = rect.bottomLeft();
        size.transpose();
        angle = 270.0;
        break;
    default:
        break;
    }

    const qreal scale = m_renderParam.scaleFactor();
    proxy->setRotation(angle);
    proxy->setScale(scale);
    proxy->setGeometry(QRectF(anchor - QPointF(2.0, 2.0), size / scale + QSizeF(2.0, 2.0)));
}

bool PageItem::linkContains(const Model::Link* link, QPointF pos) const
{
    return m_normalizedTransform.map(link->boundary).contains(pos);
}

Model::Link* PageItem::linkAt(QPointF pos) const
{
    for (Model::Link* link : m_links) {
        if (linkContains(link, pos)) {
            return link;
        }
    }
    return nullptr;
}

Model::Annotation* PageItem::annotationAt(QPointF pos) const
{
    for (Model::Annotation* annotation : m_annotations) {
        if (m_normalizedTransform.mapRect(annotation->boundary()).contains(pos)) {
            return annotation;
        }
    }
    return nullptr;
}

Model::FormField* PageItem::formFieldAt(QPointF pos) const
{
    for (Model::FormField* formField : m_formFields) {
        if (m_normalizedTransform.mapRect(formField->boundary()).contains(pos)) {
            return formField;
        }
    }
    return nullptr;
}

bool PageItem::hasInteractiveElementAt(QPointF pos) const
{
    if (linkAt(pos) != nullptr || annotationAt(pos) != nullptr || formFieldAt(pos) != nullptr) {
        return true;
    }
    // An editor may reach beyond the element it edits.
    for (const QGraphicsProxyWidget* proxy : m_annotationOverlay) {
        if (proxy->contains(proxy->mapFromParent(pos))) {
            return true;
        }
    }
    for (const QGraphicsProxyWidget* proxy : m_formFieldOverlay) {
        if (proxy->contains(proxy->mapFromParent(pos))) {
            return true;
        }
    }
    return false;
}

void PageItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {}

void PageItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (m_rubberBandMode != ByModifiersMode || event->modifiers() != Qt::NoModifier) {
        return;
    }

    const QPointF pos = event->pos();
    const bool presentation = m_paintMode == PresentationMode;

    for (const Model::Link* link : std::as_const(m_links)) {
        if (!linkContains(link, pos)) {
            continue;
        }
        QString toolTip;
        if (link->page == -1) {
            if (hasTarget(link) && !presentation) {
                toolTip = tr("Open '%1'.").arg(LinkText::elided(link->target));
            }
        } else if (!hasTarget(link)) {
            toolTip = tr("Go to page %1.").arg(link->page);
        } else if (!presentation) {
            toolTip = tr("Go to page %1 of file '%2'.").arg(link->page).arg(LinkText::elided(link->target));
        }
        if (!toolTip.isNull()) {
            setCursor(Qt::PointingHandCursor);
            showPlainToolTip(event->screenPos(), toolTip);
            return;
        }
    }

    if (presentation) {
        unsetCursor();
        QToolTip::hideText();
        return;
    }

    if (const Model::Annotation* annotation = annotationAt(pos)) {
        setCursor(Qt::PointingHandCursor);
        showPlainToolTip(event->screenPos(), annotation->contents());
        return;
    }

    if (const Model::FormField* formField = formFieldAt(pos)) {
        setCursor(Qt::PointingHandCursor);
        showPlainToolTip(event->screenPos(), tr("Edit form field '%1'.").arg(formField->name()));
        return;
    }

    // The text is fetched off the GUI thread: a render or a search holding the document would otherwise
    // stall every move of the pointer over a page it has not read yet. Until the text is there, the
    // pointer is over no text.
    if (!m_textOrderBuilt) {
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
    QToolTip::hideText();
}

void PageItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    if (event->widget() != nullptr) {
        event->widget()->unsetCursor();
    }
}

void PageItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const bool isLeft = event->button() == Qt::LeftButton;
    const bool isMiddle = event->button() == Qt::MiddleButton;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool presentation = m_paintMode == PresentationMode;

    const Settings::PageItem& settings = s_settings->pageItem();
    const bool copy = modifiersMatch(settings.copyToClipboardModifiers(), event);
    const bool add = modifiersMatch(settings.addAnnotationModifiers(), event);
    const bool zoom = modifiersMatch(settings.zoomToSelectionModifiers(), event);
    const bool sourceEditor = modifiersMatch(settings.openInSourceEditorModifiers(), event);

    if (isLeft && (copy || add || zoom) && !presentation && m_rubberBandMode == ByModifiersMode) {
        setCursor(Qt::CrossCursor);
        m_rubberBandMode = copy ? CopyToClipboardMode : add ? AddAnnotationMode : ZoomToSelectionMode;
    }

    if (m_rubberBandMode != ByModifiersMode) {
        // An invalid size is not null, so the band exists from the press on.
        m_rubberBand = QRectF(event->pos(), QSizeF(-1.0, -1.0));
        emit rubberBandStarted();
        update();
        event->accept();
        return;
    }

    if (isLeft && sourceEditor && !presentation) {
        emit openInSourceEditor(m_index + 1, m_transform.inverted().map(event->pos()));
        event->accept();
        return;
    }

    if (modifiers == Qt::NoModifier && (isLeft || isMiddle)) {
        for (const Model::Link* link : std::as_const(m_links)) {
            if (!linkContains(link, event->pos())) {
                continue;
            }
            unsetCursor();
            if (link->page != -1 && !hasTarget(link)) {
                emit linkClicked(isMiddle, link->page, link->left, link->top);
                event->accept();
                return;
            }
            if (link->page != -1 && !presentation) {
                emit linkClicked(isMiddle, link->target, link->page);
                event->accept();
                return;
            }
            if (link->page == -1 && hasTarget(link) && !presentation) {
                emit linkClicked(link->target);
                event->accept();
                return;
            }
        }
    }

    if (modifiers != Qt::NoModifier || !isLeft || presentation) {
        event->ignore();
        return;
    }

    if (Model::Annotation* annotation = annotationAt(event->pos())) {
        unsetCursor();
        showAnnotationOverlay(annotation);
        event->accept();
        return;
    }
    hideAnnotationOverlay(true);

    if (Model::FormField* formField = formFieldAt(event->pos())) {
        unsetCursor();
        showFormFieldOverlay(formField);
        event->accept();
        return;
    }
    hideFormFieldOverlay(true);

    // Left for the view, which may start a text selection.
    event->ignore();
}

void PageItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // Outside the page the band keeps its last size.
    if (m_rubberBand.isNull() || !m_boundingRect.contains(event->pos())) {
        event->ignore();
        return;
    }
    const QPointF size = event->pos() - m_rubberBand.topLeft();
    // Back on the press position the band keeps its size, so it never becomes null while drawn.
    if (!size.isNull()) {
        m_rubberBand.setSize(QSizeF(size.x(), size.y()));
        update();
    }
    event->accept();
}

void PageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_rubberBand.isNull()) {
        event->ignore();
        return;
    }

    unsetCursor();
    m_rubberBand = m_rubberBand.normalized();

    // The menus run an event loop, in which the view may delete this item.
    const QPointer<PageItem> alive(this);
    switch (m_rubberBandMode) {
    case ZoomToSelectionMode:
        emit zoomToSelection(m_index + 1, m_normalizedTransform.inverted().mapRect(m_rubberBand));
        break;
    case AddAnnotationMode:
        addAnnotation(event->screenPos());
        break;
    case CopyToClipboardMode:
        copyToClipboard(event->screenPos());
        break;
    default:
        break;
    }
    event->accept();
    if (!alive) {
        return;
    }

    m_rubberBandMode = ByModifiersMode;
    m_rubberBand = QRectF();
    emit rubberBandFinished();
    update();
}

void PageItem::copyToClipboard(QPoint screenPos)
{
    QMenu menu;
    QAction* copyTextAction = menu.addAction(tr("Copy &text"));
    QAction* selectTextAction = menu.addAction(tr("&Select text"));

    const QString text = m_page->text(m_transform.inverted().mapRect(m_rubberBand));
    QClipboard* clipboard = QGuiApplication::clipboard();
    copyTextAction->setVisible(!text.isEmpty());
    selectTextAction->setVisible(!text.isEmpty() && clipboard->supportsSelection());

    // Only locals after this: the item may be gone when the menu returns.
    const QAction* action = menu.exec(screenPos);
    if (action == copyTextAction) {
        clipboard->setText(text, QClipboard::Clipboard);
    } else if (action == selectTextAction) {
        clipboard->setText(text, QClipboard::Selection);
    }
}

void PageItem::addAnnotation(QPoint screenPos)
{
    if (!m_page->canAddAndRemoveAnnotations()) {
        return;
    }

    QMenu menu;
    QAction* addTextAction = menu.addAction(tr("Add &text"));
    QAction* addHighlightAction = menu.addAction(tr("Add &highlight"));

    const QPointer<PageItem> alive(this);
    const QAction* action = menu.exec(screenPos);
    if (!alive || (action != addTextAction && action != addHighlightAction)) {
        return;
    }

    QRectF boundary = m_normalizedTransform.inverted().mapRect(m_rubberBand);
    const QColor color = s_settings->pageItem().annotationColor();
    Model::Annotation* annotation = nullptr;
    if (action == addTextAction) {
        // A note is a 24 point square at the band's top-left corner.
        boundary.setSize(QSizeF(24.0 / m_size.width(), 24.0 / m_size.height()));
        annotation = m_page->addTextAnnotation(boundary, color);
    } else {
        annotation = m_page->addHighlightAnnotation(boundary, color);
    }
    if (annotation == nullptr) {
        return;
    }

    m_annotations.append(annotation);
    connect(annotation, &Model::Annotation::wasModified, this, &PageItem::wasModified);
    refresh(false, true);
    emit wasModified();
    if (action == addTextAction) {
        showAnnotationOverlay(annotation);
    }
}

void PageItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    const Settings::PageItem& settings = s_settings->pageItem();
    const int bandModifiers =
        (settings.copyToClipboardModifiers() | settings.addAnnotationModifiers()).toInt();
    if (event->reason() == QGraphicsSceneContextMenuEvent::Mouse && (bandModifiers & Qt::RightButton) != 0) {
        // The right button draws bands.
        event->accept();
        return;
    }
    if (m_paintMode == PresentationMode) {
        event->ignore();
        return;
    }

    if (Model::Link* link = linkAt(event->pos())) {
        unsetCursor();
        event->accept();
        showLinkContextMenu(link, event->screenPos());
        return;
    }
    if (Model::Annotation* annotation = annotationAt(event->pos())) {
        unsetCursor();
        event->accept();
        showAnnotationContextMenu(annotation, event->screenPos());
        return;
    }
    event->ignore();
}

void PageItem::showLinkContextMenu(Model::Link* link, QPoint screenPos)
{
    if (link->page != -1) {
        return;
    }

    QMenu menu;
    QAction* copyAction = menu.addAction(tr("&Copy link address"));
    QAction* selectAction = menu.addAction(tr("&Select link address"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    selectAction->setVisible(clipboard->supportsSelection());

    // A copy: the link goes with the item, which the view may delete while the menu is open.
    const QString target = link->target;
    const QAction* action = menu.exec(screenPos);
    if (action == copyAction) {
        clipboard->setText(target, QClipboard::Clipboard);
    } else if (action == selectAction) {
        clipboard->setText(target, QClipboard::Selection);
    }
}

void PageItem::showAnnotationContextMenu(Model::Annotation* annotation, QPoint screenPos)
{
    if (!m_page->canAddAndRemoveAnnotations()) {
        return;
    }

    QMenu menu;
    QAction* removeAction = menu.addAction(tr("&Remove annotation"));

    const QPointer<PageItem> alive(this);
    if (menu.exec(screenPos) != removeAction || !alive || !m_annotations.contains(annotation)) {
        return;
    }

    // Its editor goes first: an open proxy keyed by a deleted annotation would outlive it.
    if (QGraphicsProxyWidget* proxy = m_annotationOverlay.take(annotation)) {
        QObject::disconnect(proxy, nullptr, this, nullptr);
        delete proxy;
    }
    m_annotations.removeAll(annotation);
    m_page->removeAnnotation(annotation);
    annotation->deleteLater();
    refresh(false, true);
    emit wasModified();
}

} // namespace vellum
