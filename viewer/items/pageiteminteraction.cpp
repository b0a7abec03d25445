/*
 * The interactive half of a page item: it loads the page's links, annotations and form fields on
 * the foreground pool and turns hover, press, move, release and context-menu input on them into
 * the item's events, tooltips, editors and menus. startLoad runs load on a worker, and
 * adoptLoadedElements later puts its result ahead of anything added in the meantime; shutDown
 * either hands an unfinished load off with a deleter or adopts a finished one. Editors are
 * QGraphicsProxyWidget children of the page item, kept in two maps keyed by element and placed
 * from the transform and page size that setGeometry stores. A rubber band is armed by
 * setRubberBandMode or by modifiers at a press, grows with moves inside the page and acts on
 * release; menus run event loops, so code after them checks a QPointer before touching members.
 */
#include "pageiteminteraction.h"

#include "linktext.h"
#include "model/annotation.h"
#include "model/formfield.h"
#include "model/link.h"
#include "model/page.h"
#include "pageitemevents.h"
#include "settings/settings.h"
#include "workerpools.h"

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
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QToolTip>

#include <algorithm>

namespace vellum {

namespace {

// Outlines stay one device pixel wide at every scale.
QPen outlinePen(const QColor& color, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(color), 0.0, style, Qt::SquareCap, Qt::BevelJoin);
}

// A stored value names keys, which must equal the held ones, or mouse buttons, of which one must be held.
bool modifiersMatch(Qt::KeyboardModifiers stored, const QGraphicsSceneMouseEvent* event)
{
    // A stored zero never matches, so an unset binding stays off. Keys must equal the whole held
    // set: a stored Shift does not match Shift+Control. The button test ANDs the stored bits with
    // the held buttons' bits, so any one shared bit is enough.
    const int value = stored.toInt();
    return value != 0 && (event->modifiers() == stored || (value & event->buttons().toInt()) != 0);
}

bool hasTarget(const Model::Link* link)
{
    // Only a null target counts as none; an empty but non-null target still counts as one.
    return !link->target.isNull();
}

// Texts from the document are shown as they stand: one that looks like markup would be read as rich
// text, whose images and tables can make the tooltip larger than any screen.
void showPlainToolTip(const QPoint& screenPos, const QString& text)
{
    // convertFromPlainText escapes the text, so markup is shown literally; text that does not look
    // rich goes to the tooltip unchanged.
    QToolTip::showText(
        screenPos, Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text);
}

} // namespace

// Looked up once, by the first interaction made, and then shared by every instance.
Settings* PageItemInteraction::s_settings = nullptr;

PageItemInteraction::PageItemInteraction(PageItem& item, PageItem::PaintMode paintMode)
    : m_item(item), m_paintMode(paintMode)
{
    if (s_settings == nullptr) {
        s_settings = Settings::instance();
    }
}

PageItemInteraction::~PageItemInteraction()
{
    // shutDown runs first so that a finished load is adopted into the three lists before they are
    // deleted. std::exchange empties each list before its deletes, so nothing can reach the
    // deleted pointers through the members.
    shutDown();
    qDeleteAll(std::exchange(m_links, {}));
    qDeleteAll(std::exchange(m_annotations, {}));
    qDeleteAll(std::exchange(m_formFields, {}));
}

void PageItemInteraction::shutDown()
{
    // No load was started (thumbnail mode, or startLoad never called), so only the editors need
    // closing.
    if (m_loadWatcher != nullptr) {
        if (!m_loadWatcher->isFinished()) {
            // The load holds the page and goes on by itself; what it made goes when it ends, before the
            // page it belongs to. Not cancelled: a cancelled load would drop what it made without deleting
            // it.
            WorkerPools::abandon<Elements>(m_load, [page = m_item.sharedPage()](const Elements& elements) {
                qDeleteAll(elements.links);
                qDeleteAll(elements.annotations);
                qDeleteAll(elements.formFields);
            });
        } else {
            // The result of a finished load is adopted here, so the destructor deletes its
            // elements along with the rest; adoptLoadedElements does nothing if they were adopted
            // already.
            m_load.join();
            adoptLoadedElements();
        }
        m_load = {};
        // Deleted directly rather than left to its QObject parent, so the pointer is null
        // afterwards and a second shutDown skips this block.
        delete std::exchange(m_loadWatcher, nullptr);
    }
    // close*, not hide*: editors are deleted at once and the item is not refreshed, since it is
    // shutting down.
    closeAnnotationOverlay(false);
    closeFormFieldOverlay(false);
}

void PageItemInteraction::setGeometry(const QTransform& normalizedTransform, const QSizeF& pageSize)
{
    // Kept for hit tests, editor placement and the point size of new notes.
    m_normalizedTransform = normalizedTransform;
    m_pageSize = pageSize;
    // Open editors follow the page.
    updateAnnotationOverlay();
    updateFormFieldOverlay();
}

QFutureWatcherBase* PageItemInteraction::startLoad()
{
    // Thumbnails load nothing, and each interaction loads at most once; a second call returns
    // null. The caller gets the watcher, a child of this object, to learn when the load ends.
    if (m_paintMode == PageItem::ThumbnailMode || m_loadWatcher != nullptr) {
        return nullptr;
    }
    m_loadWatcher = new QFutureWatcher<void>(this);
    // The lambda holds the shared page, so the page lives as long as the load; it also carries the
    // item's thread for load to move the objects onto.
    m_load = WorkerPools::run(WorkerPools::foreground(),
                              [page = m_item.sharedPage(), paintMode = m_paintMode,
                               thread = m_item.thread()] { return load(page.get(), paintMode, thread); });
    m_loadWatcher->setFuture(m_load.future());
    return m_loadWatcher;
}

PageItemInteraction::Elements PageItemInteraction::load(Model::Page* page, PageItem::PaintMode paintMode,
                                                        QThread* itemThread)
{
    // Runs on a worker thread. In presentation mode only links are loaded.
    Elements elements;
    elements.links = page->links();
    if (paintMode == PageItem::PresentationMode) {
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

void PageItemInteraction::adoptLoadedElements()
{
    // Adopts only a load that exists, has finished and has a result, and only once; m_adopted is
    // set before the merge so a second call returns here.
    if (m_loadWatcher == nullptr || m_adopted || !m_loadWatcher->isFinished() || !m_load.hasResult()) {
        return;
    }
    m_adopted = true;
    const Elements elements = m_load.result();

    // Ahead of anything that joined before the load ended (an annotation added with a band), which must
    // not be lost or leak.
    m_links = elements.links + m_links;
    m_annotations = elements.annotations + m_annotations;
    m_formFields = elements.formFields + m_formFields;

    // Only the loaded annotations are connected here; addAnnotation connects the ones it adds
    // itself.
    for (Model::Annotation* annotation : elements.annotations) {
        connect(annotation, &Model::Annotation::wasModified, m_item.events(), &PageItemEvents::wasModified);
    }
    for (Model::FormField* formField : elements.formFields) {
        connect(formField, &Model::FormField::wasModified, m_item.events(), &PageItemEvents::wasModified);
        // A text field writes what was typed once typing pauses, whether its editor is still open over it
        // or has closed and the page was rendered for the closing. The page shows what the document holds
        // in both cases: it is what shows wherever the editor is not painted over it.
        connect(formField, &Model::FormField::wasModified, &m_item, &PageItem::renderAgain);
    }
}

void PageItemInteraction::finishWrites()
{
    // Each form field writes its own pending edits, in list order.
    for (Model::FormField* formField : std::as_const(m_formFields)) {
        formField->finishWrites();
    }
}

bool PageItemInteraction::hasUnwrittenEdits() const
{
    // Stops at the first field holding unwritten edits.
    return std::any_of(m_formFields.cbegin(), m_formFields.cend(),
                       [](const Model::FormField* formField) { return formField->hasUnwrittenEdits(); });
}

void PageItemInteraction::showAnnotationOverlay(Model::Annotation* selectedAnnotation)
{
    // With the overlay setting, every annotation of the page gets an editor at once; editors
    // already open are kept and only the selected one takes focus.
    if (s_settings->pageItem().annotationOverlay()) {
        for (Model::Annotation* annotation : std::as_const(m_annotations)) {
            if (!m_annotationOverlay.contains(annotation)) {
                addAnnotationProxy(annotation);
            }
            if (annotation == selectedAnnotation) {
                // value() is null for an annotation whose createWidget gave no editor, since
                // makeProxy then inserts nothing.
                if (QGraphicsProxyWidget* proxy = m_annotationOverlay.value(annotation)) {
                    proxy->widget()->setFocus(Qt::OtherFocusReason);
                }
            }
        }
    } else {
        // Without the setting only one editor is open: the others are deleted at once (refreshing
        // the page if there were any), and then the selected one opens. An editor already open for
        // the selected annotation is closed and opened again.
        hideAnnotationOverlay(false);
        addAnnotationProxy(selectedAnnotation);
        if (QGraphicsProxyWidget* proxy = m_annotationOverlay.value(selectedAnnotation)) {
            proxy->widget()->setFocus(Qt::OtherFocusReason);
        }
    }
}

void PageItemInteraction::hideAnnotationOverlay(bool deleteLater)
{
    if (closeAnnotationOverlay(deleteLater)) {
        // The edits are in the document now; render them instead of the cached images.
        m_item.refresh(false, true);
    }
}

void PageItemInteraction::updateAnnotationOverlay()
{
    // Re-places each open editor after the page's transform or size changed.
    for (auto it = m_annotationOverlay.constBegin(); it != m_annotationOverlay.constEnd(); ++it) {
        setProxyGeometry(it.key(), it.value());
    }
}

void PageItemInteraction::showFormFieldOverlay(Model::FormField* selectedFormField)
{
    // Same rules as showAnnotationOverlay, for form fields.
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

void PageItemInteraction::hideFormFieldOverlay(bool deleteLater)
{
    if (closeFormFieldOverlay(deleteLater)) {
        m_item.refresh(false, true);
    }
}

void PageItemInteraction::updateFormFieldOverlay()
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
    // The map is emptied before any proxy is touched, so the loop walks a copy that nothing else
    // changes, and any call back into the overlay finds nothing to close.
    const QMap<Key, QGraphicsProxyWidget*> proxies = std::exchange(overlay, {});
    for (QGraphicsProxyWidget* proxy : proxies) {
        // A proxy waiting for its deletion must not close editors opened after it.
        QObject::disconnect(proxy, nullptr, owner, nullptr);
        if (deleteLater) {
            // The lambdas connected in addAnnotationProxy and addFormFieldProxy pass true: they
            // run inside the proxy's own visibleChanged, where deleting it at once would delete
            // the sender while it emits.
            proxy->deleteLater();
        } else {
            delete proxy;
        }
    }
    // True tells hideAnnotationOverlay and hideFormFieldOverlay that the page needs rendering
    // again.
    return !proxies.isEmpty();
}

// A proxy holding the editor, as a child of the page item, or null when the element has no editor.
QGraphicsProxyWidget* makeProxy(QWidget* editor, QGraphicsItem* pageItem)
{
    // An element without an editor gives null; callers then leave it out of the overlay, so the
    // maps hold only real proxies.
    if (editor == nullptr) {
        return nullptr;
    }
    // As a child of the page item, the proxy moves with it and is deleted with it; setWidget gives
    // the proxy ownership of the editor.
    auto* proxy = new QGraphicsProxyWidget(pageItem);
    proxy->setWidget(editor);
    // The filled background keeps the page from showing through the editor.
    proxy->setAutoFillBackground(true);
    return proxy;
}

} // namespace

bool PageItemInteraction::closeAnnotationOverlay(bool deleteLater)
{
    return closeOverlay(m_annotationOverlay, this, deleteLater);
}

bool PageItemInteraction::closeFormFieldOverlay(bool deleteLater)
{
    return closeOverlay(m_formFieldOverlay, this, deleteLater);
}

void PageItemInteraction::addAnnotationProxy(Model::Annotation* annotation)
{
    // A null annotation is ignored.
    if (annotation == nullptr) {
        return;
    }
    QGraphicsProxyWidget* proxy = makeProxy(annotation->createWidget(), &m_item);
    if (proxy == nullptr) {
        return;
    }
    m_annotationOverlay.insert(annotation, proxy);
    setProxyGeometry(annotation, proxy);
    // An editor hides itself when the user is done with it (Escape); that closes the whole overlay.
    connect(proxy, &QGraphicsObject::visibleChanged, this, [this] { hideAnnotationOverlay(true); });
}

void PageItemInteraction::addFormFieldProxy(Model::FormField* formField)
{
    if (formField == nullptr) {
        return;
    }
    QGraphicsProxyWidget* proxy = makeProxy(formField->createWidget(), &m_item);
    if (proxy == nullptr) {
        return;
    }
    m_formFieldOverlay.insert(formField, proxy);
    setProxyGeometry(formField, proxy);
    connect(proxy, &QGraphicsObject::visibleChanged, this, [this] { hideFormFieldOverlay(true); });
}

void PageItemInteraction::setProxyGeometry(Model::Annotation* annotation, QGraphicsProxyWidget* proxy) const
{
    // Centred on the annotation at its preferred size, kept 2 pixels inside the page.
    const QPointF center = m_normalizedTransform.map(annotation->boundary().center());
    // For example, with the page at (0, 0, 600, 800), a centre at (590, 400) and a preferred size
    // of 100x50: left = max(2, 540) = 540, top = max(2, 375) = 375, width = min(58, 100) = 58 and
    // height = 50, so the editor shrinks at the right edge. Near the left or top edge it is pushed
    // inward and only shrinks where it would then pass the opposite edge.
    const QSizeF size = proxy->effectiveSizeHint(Qt::PreferredSize);
    const QRectF& page = m_item.fullBoundingRect();

    const qreal left = qMax(page.left() + 2.0, center.x() - size.width() / 2.0);
    const qreal top = qMax(page.top() + 2.0, center.y() - size.height() / 2.0);
    const qreal width = qMin(page.right() - 2.0 - left, size.width());
    const qreal height = qMin(page.bottom() - 2.0 - top, size.height());

    proxy->setGeometry(QRectF(left, top, width, height));
}

void PageItemInteraction::setProxyGeometry(Model::FormField* formField, QGraphicsProxyWidget* proxy) const
{
    // Over the field, turned and zoomed with the page: the anchor is the corner that becomes the editor's
    // top-left one after the turn.
    const QRectF rect = m_normalizedTransform.mapRect(formField->boundary());

    QPointF anchor = rect.topLeft();
    QSizeF size = rect.size();
    qreal angle = 0.0;
    // The mapped rect is already turned with the page; for 90 and 270 the size is transposed
    // because the editor's width then runs along the rect's height.
    switch (m_item.renderParam().rotation()) {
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

    // The geometry is given in unscaled units and setScale enlarges the editor to the page's
    // scale. The 2-unit margin is added after dividing, so on screen it grows too: at 2.0, a
    // 200x40 field gets a 102x22 editor drawn 204x44.
    const qreal scale = m_item.renderParam().scaleFactor();
    proxy->setRotation(angle);
    proxy->setScale(scale);
    proxy->setGeometry(QRectF(anchor - QPointF(2.0, 2.0), size / scale + QSizeF(2.0, 2.0)));
}

bool PageItemInteraction::linkContains(const Model::Link* link, QPointF pos) const
{
    // A link's boundary is a path and is mapped whole, so the test follows its shape; annotations
    // and form fields test the bounding rectangle of their mapped boundary instead.
    return m_normalizedTransform.map(link->boundary).contains(pos);
}

Model::Link* PageItemInteraction::linkAt(QPointF pos) const
{
    // The first match in list order wins; adopted elements stand ahead of those added while the
    // load ran.
    for (Model::Link* link : m_links) {
        if (linkContains(link, pos)) {
            return link;
        }
    }
    return nullptr;
}

Model::Annotation* PageItemInteraction::annotationAt(QPointF pos) const
{
    for (Model::Annotation* annotation : m_annotations) {
        if (m_normalizedTransform.mapRect(annotation->boundary()).contains(pos)) {
            return annotation;
        }
    }
    return nullptr;
}

Model::FormField* PageItemInteraction::formFieldAt(QPointF pos) const
{
    for (Model::FormField* formField : m_formFields) {
        if (m_normalizedTransform.mapRect(formField->boundary()).contains(pos)) {
            return formField;
        }
    }
    return nullptr;
}

bool PageItemInteraction::hasInteractiveElementAt(QPointF pos) const
{
    if (linkAt(pos) != nullptr || annotationAt(pos) != nullptr || formFieldAt(pos) != nullptr) {
        return true;
    }
    // An editor may reach beyond the element it edits.
    for (const QGraphicsProxyWidget* proxy : m_annotationOverlay) {
        // pos is in item coordinates; mapFromParent brings it into the proxy's own rotated and
        // scaled coordinates.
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

bool PageItemInteraction::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    // While a band is armed, or any modifier is held, hover shows nothing and counts as handled.
    // The method returns false only when no element lies under the pointer.
    if (m_rubberBandMode != ByModifiersMode || event->modifiers() != Qt::NoModifier) {
        return true;
    }

    const QPointF pos = event->pos();
    const bool presentation = m_paintMode == PageItem::PresentationMode;

    for (const Model::Link* link : std::as_const(m_links)) {
        if (!linkContains(link, pos)) {
            continue;
        }
        QString toolTip;
        // Page -1 marks a URL or file to launch. A link within this document shows its tooltip
        // even in presentation mode; the other kinds stay silent there, and a silent link lets the
        // loop try the next link under the pointer.
        if (link->page == -1) {
            if (hasTarget(link) && !presentation) {
                toolTip = PageItem::tr("Open '%1'.").arg(LinkText::elided(link->target));
            }
        } else if (!hasTarget(link)) {
            toolTip = PageItem::tr("Go to page %1.").arg(link->page);
        } else if (!presentation) {
            toolTip = PageItem::tr("Go to page %1 of file '%2'.")
                          .arg(link->page)
                          .arg(LinkText::elided(link->target));
        }
        if (!toolTip.isNull()) {
            m_item.setCursor(Qt::PointingHandCursor);
            showPlainToolTip(event->screenPos(), toolTip);
            return true;
        }
    }

    // Presentation mode loads only links, so nothing else can lie under the pointer here.
    if (presentation) {
        m_item.unsetCursor();
        QToolTip::hideText();
        return true;
    }

    if (const Model::Annotation* annotation = annotationAt(pos)) {
        m_item.setCursor(Qt::PointingHandCursor);
        showPlainToolTip(event->screenPos(), annotation->contents());
        return true;
    }

    if (const Model::FormField* formField = formFieldAt(pos)) {
        m_item.setCursor(Qt::PointingHandCursor);
        showPlainToolTip(event->screenPos(), PageItem::tr("Edit form field '%1'.").arg(formField->name()));
        return true;
    }
    return false;
}

void PageItemInteraction::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const bool isLeft = event->button() == Qt::LeftButton;
    const bool isMiddle = event->button() == Qt::MiddleButton;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool presentation = m_paintMode == PageItem::PresentationMode;

    const Settings::PageItem& settings = s_settings->pageItem();
    const bool copy = modifiersMatch(settings.copyToClipboardModifiers(), event);
    const bool add = modifiersMatch(settings.addAnnotationModifiers(), event);
    const bool zoom = modifiersMatch(settings.zoomToSelectionModifiers(), event);
    const bool sourceEditor = modifiersMatch(settings.openInSourceEditorModifiers(), event);

    // Modifiers arm a band only for a left press outside presentation mode while no band is armed.
    // When several bindings match, copy wins over add, and add over zoom.
    if (isLeft && (copy || add || zoom) && !presentation && m_rubberBandMode == ByModifiersMode) {
        m_item.setCursor(Qt::CrossCursor);
        m_rubberBandMode = copy ? CopyToClipboardMode : add ? AddAnnotationMode : ZoomToSelectionMode;
    }

    // A band armed through setRubberBandMode starts here at a press of any button, and takes
    // precedence over links and editors.
    if (m_rubberBandMode != ByModifiersMode) {
        // An invalid size is not null, so the band exists from the press on.
        m_rubberBand = QRectF(event->pos(), QSizeF(-1.0, -1.0));
        emit m_item.events()->rubberBandStarted();
        m_item.update();
        event->accept();
        return;
    }

    if (isLeft && sourceEditor && !presentation) {
        // The page counts from 1, and the position is turned back into page points with the
        // inverted item transform.
        emit m_item.events()->openInSourceEditor(m_item.index() + 1,
                                                 m_item.transform().inverted().map(event->pos()));
        event->accept();
        return;
    }

    // A middle press opens the target in a new tab. A link within this document works in
    // presentation mode too; links to other files and URLs do not.
    if (modifiers == Qt::NoModifier && (isLeft || isMiddle)) {
        for (const Model::Link* link : std::as_const(m_links)) {
            if (!linkContains(link, event->pos())) {
                continue;
            }
            m_item.unsetCursor();
            if (link->page != -1 && !hasTarget(link)) {
                emit m_item.events()->linkClicked(isMiddle, link->page, link->left, link->top);
                event->accept();
                return;
            }
            if (link->page != -1 && !presentation) {
                emit m_item.events()->linkClicked(isMiddle, link->target, link->page);
                event->accept();
                return;
            }
            if (link->page == -1 && hasTarget(link) && !presentation) {
                emit m_item.events()->linkClicked(link->target);
                event->accept();
                return;
            }
        }
    }

    // Only a plain left press outside presentation mode reaches annotations and form fields.
    if (modifiers != Qt::NoModifier || !isLeft || presentation) {
        event->ignore();
        return;
    }

    // Annotations are tested before form fields. A press on an annotation leaves open form-field
    // editors alone; a press elsewhere closes the annotation editors.
    if (Model::Annotation* annotation = annotationAt(event->pos())) {
        m_item.unsetCursor();
        showAnnotationOverlay(annotation);
        event->accept();
        return;
    }
    hideAnnotationOverlay(true);

    if (Model::FormField* formField = formFieldAt(event->pos())) {
        m_item.unsetCursor();
        showFormFieldOverlay(formField);
        event->accept();
        return;
    }
    hideFormFieldOverlay(true);

    // Left for the view, which may start a text selection.
    event->ignore();
}

void PageItemInteraction::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // Outside the page the band keeps its last size.
    if (m_rubberBand.isNull() || !m_item.fullBoundingRect().contains(event->pos())) {
        event->ignore();
        return;
    }
    // Negative components when the drag goes up or left; the release normalizes the band.
    const QPointF size = event->pos() - m_rubberBand.topLeft();
    // Back on the press position the band keeps its size, so it never becomes null while drawn.
    if (!size.isNull()) {
        m_rubberBand.setSize(QSizeF(size.x(), size.y()));
        m_item.update();
    }
    event->accept();
}

void PageItemInteraction::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // A null band means no band started at the press, so the release belongs to someone else.
    if (m_rubberBand.isNull()) {
        event->ignore();
        return;
    }

    m_item.unsetCursor();
    // Normalized so that a band dragged up or left has a positive width and height before it is
    // mapped or used.
    m_rubberBand = m_rubberBand.normalized();

    // The menus run an event loop, in which the view may delete this item.
    const QPointer<PageItemInteraction> alive(this);
    switch (m_rubberBandMode) {
    case ZoomToSelectionMode:
        // The rect goes out in normalized page coordinates, the inverse of the transform used to
        // draw the band.
        emit m_item.events()->zoomToSelection(m_item.index() + 1,
                                              m_normalizedTransform.inverted().mapRect(m_rubberBand));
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
    // After a menu, or a handler of the zoom signal, this object may be gone; then none of its
    // members is touched.
    if (!alive) {
        return;
    }

    // Every release disarms, so each band arms once, whether by modifiers or through
    // setRubberBandMode.
    m_rubberBandMode = ByModifiersMode;
    m_rubberBand = QRectF();
    emit m_item.events()->rubberBandFinished();
    m_item.update();
}

void PageItemInteraction::copyToClipboard(QPoint screenPos)
{
    QMenu menu;
    QAction* copyTextAction = menu.addAction(PageItem::tr("Copy &text"));
    QAction* selectTextAction = menu.addAction(PageItem::tr("&Select text"));

    // The text is read before the menu opens, from the band turned into page points.
    const QString text = m_item.page()->text(m_item.transform().inverted().mapRect(m_rubberBand));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With no text under the band, both actions are hidden.
    copyTextAction->setVisible(!text.isEmpty());
    // The selection action is shown only where the platform has a selection clipboard.
    selectTextAction->setVisible(!text.isEmpty() && clipboard->supportsSelection());

    // Only locals after this: the item may be gone when the menu returns.
    const QAction* action = menu.exec(screenPos);
    if (action == copyTextAction) {
        clipboard->setText(text, QClipboard::Clipboard);
    } else if (action == selectTextAction) {
        clipboard->setText(text, QClipboard::Selection);
    }
}

void PageItemInteraction::addAnnotation(QPoint screenPos)
{
    // On a page that cannot take annotations no menu opens, and the band simply finishes.
    if (!m_item.page()->canAddAndRemoveAnnotations()) {
        return;
    }

    QMenu menu;
    QAction* addTextAction = menu.addAction(PageItem::tr("Add &text"));
    QAction* addHighlightAction = menu.addAction(PageItem::tr("Add &highlight"));

    const QPointer<PageItemInteraction> alive(this);
    const QAction* action = menu.exec(screenPos);
    // A dismissed menu returns null and adds nothing.
    if (!alive || (action != addTextAction && action != addHighlightAction)) {
        return;
    }

    QRectF boundary = m_normalizedTransform.inverted().mapRect(m_rubberBand);
    const QColor color = s_settings->pageItem().annotationColor();
    Model::Annotation* annotation = nullptr;
    if (action == addTextAction) {
        // A note is a 24 point square at the band's top-left corner.
        boundary.setSize(QSizeF(24.0 / m_pageSize.width(), 24.0 / m_pageSize.height()));
        annotation = m_item.page()->addTextAnnotation(boundary, color);
    } else {
        annotation = m_item.page()->addHighlightAnnotation(boundary, color);
    }
    // The page may decline the addition; then nothing changes.
    if (annotation == nullptr) {
        return;
    }

    // Appended after the loaded annotations; an adoption still to come puts the loaded ones ahead
    // of it instead of dropping it.
    m_annotations.append(annotation);
    connect(annotation, &Model::Annotation::wasModified, m_item.events(), &PageItemEvents::wasModified);
    // The cached images are dropped so that the new annotation renders; only a text note gets an
    // editor opened.
    m_item.refresh(false, true);
    emit m_item.events()->wasModified();
    if (action == addTextAction) {
        showAnnotationOverlay(annotation);
    }
}

void PageItemInteraction::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    const Settings::PageItem& settings = s_settings->pageItem();
    // Only the copy and add bindings count. When either uses the right button, a mouse-made
    // context menu is swallowed so it cannot interrupt a band; menus asked for by keyboard still
    // go on.
    const int bandModifiers =
        (settings.copyToClipboardModifiers() | settings.addAnnotationModifiers()).toInt();
    if (event->reason() == QGraphicsSceneContextMenuEvent::Mouse && (bandModifiers & Qt::RightButton) != 0) {
        // The right button draws bands.
        event->accept();
        return;
    }
    if (m_paintMode == PageItem::PresentationMode) {
        event->ignore();
        return;
    }

    // Links are tested before annotations; form fields have no menu.
    if (Model::Link* link = linkAt(event->pos())) {
        m_item.unsetCursor();
        event->accept();
        showLinkContextMenu(link, event->screenPos());
        return;
    }
    if (Model::Annotation* annotation = annotationAt(event->pos())) {
        m_item.unsetCursor();
        event->accept();
        showAnnotationContextMenu(annotation, event->screenPos());
        return;
    }
    event->ignore();
}

void PageItemInteraction::showLinkContextMenu(Model::Link* link, QPoint screenPos)
{
    // Only links to a URL or file get a menu. A page link gets none, yet the event was already
    // accepted.
    if (link->page != -1) {
        return;
    }

    QMenu menu;
    QAction* copyAction = menu.addAction(PageItem::tr("&Copy link address"));
    QAction* selectAction = menu.addAction(PageItem::tr("&Select link address"));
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

void PageItemInteraction::showAnnotationContextMenu(Model::Annotation* annotation, QPoint screenPos)
{
    // The event stays accepted even when no menu opens.
    if (!m_item.page()->canAddAndRemoveAnnotations()) {
        return;
    }

    QMenu menu;
    QAction* removeAction = menu.addAction(PageItem::tr("&Remove annotation"));

    const QPointer<PageItemInteraction> alive(this);
    // While the menu was open the annotation may have been removed or this object deleted, so both
    // are checked before the annotation is used.
    if (menu.exec(screenPos) != removeAction || !alive || !m_annotations.contains(annotation)) {
        return;
    }

    // Its editor goes first: an open proxy keyed by a deleted annotation would outlive it.
    if (QGraphicsProxyWidget* proxy = m_annotationOverlay.take(annotation)) {
        // Disconnected first, so that deleting the proxy cannot run the lambda that closes the
        // whole overlay.
        QObject::disconnect(proxy, nullptr, this, nullptr);
        delete proxy;
    }
    m_annotations.removeAll(annotation);
    m_item.page()->removeAnnotation(annotation);
    // deleteLater runs on the item's thread, where load moved the annotation.
    annotation->deleteLater();
    m_item.refresh(false, true);
    emit m_item.events()->wasModified();
}

void PageItemInteraction::paintElements(QPainter* painter) const
{
    // Presentation mode draws no decorations.
    if (m_paintMode == PageItem::PresentationMode) {
        return;
    }
    const Settings::PageItem& settings = s_settings->pageItem();
    if (settings.decorateLinks() && !m_links.isEmpty()) {
        painter->save();
        // The true argument combines the transform with the painter's, so boundaries in normalized
        // page coordinates land on the item.
        painter->setTransform(m_normalizedTransform, true);
        painter->setPen(outlinePen(Qt::red));
        for (const Model::Link* link : m_links) {
            painter->drawPath(link->boundary);
        }
        painter->restore();
    }
    if (settings.decorateFormFields() && !m_formFields.isEmpty()) {
        painter->save();
        painter->setTransform(m_normalizedTransform, true);
        painter->setPen(outlinePen(Qt::blue));
        for (const Model::FormField* formField : m_formFields) {
            painter->drawRect(formField->boundary());
        }
        painter->restore();
    }
}

void PageItemInteraction::paintRubberBand(QPainter* painter) const
{
    // No band, nothing to draw.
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

void PageItemInteraction::setRubberBandMode(RubberBandMode mode)
{
    // Values out of range are ignored, and setting the current mode again changes nothing, so the
    // cursor stays as it is. Arming does not start a band; the next press does.
    if (mode < ByModifiersMode || mode >= NumberOfRubberBandModes || mode == m_rubberBandMode) {
        return;
    }
    m_rubberBandMode = mode;
    if (mode == ByModifiersMode) {
        m_item.unsetCursor();
    } else {
        m_item.setCursor(Qt::CrossCursor);
    }
}

} // namespace vellum
