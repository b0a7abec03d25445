/*
 * A frameless full-screen view that shows one page at a time. m_pageItems has a slot per page,
 * filled only when pageItem() makes an item on demand; each new item joins the scene hidden. Every
 * state change follows one order: store the value, let prepareScene() refit every item already
 * made, and let prepareView() hide the other pages, make and show the current one and size the
 * scene to it. The change is signalled last. Those signals restart a single-shot timer whose
 * timeout makes the items around the current page and starts their prefetch renders.
 */
#include "presentationview.h"

#include "items/pageitem.h"
#include "items/pageitemevents.h"
#include "settings/settings.h"
#include "view/pagefit.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWheelEvent>

namespace vellum {

namespace {

// Milliseconds of quiet after the last change before prefetching starts; each change restarts the
// wait.
constexpr int kPrefetchInterval = 250;

// constexpr so that the combinations can serve as case labels in keyPressEvent().
constexpr int combined(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    return QKeyCombination(modifiers, key).toCombined();
}

constexpr int combined(Qt::Key key)
{
    return combined(Qt::NoModifier, key);
}

} // namespace

// Shared by all views and fetched by the first one constructed.
Settings* PresentationView::s_settings = nullptr;

PresentationView::PresentationView(const QList<SharedPage>& pages, QWidget* parent)
    : QGraphicsView(parent), m_prefetchTimer(new QTimer(this)), m_pages(pages),
      m_pageItems(pages.size(), nullptr)
{
    if (s_settings == nullptr) {
        s_settings = Settings::instance();
    }

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowState(windowState() | Qt::WindowFullScreen);

    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(false);
    setDragMode(QGraphicsView::ScrollHandDrag);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    setScene(new QGraphicsScene(this));
    m_pageEvents = PageItemEvents::forScene(scene());
    // Queued: a tile finds its crop while it is painted, and the scene is not laid out anew inside a paint.
    connect(m_pageEvents, &PageItemEvents::cropRectChanged, this, &PresentationView::onPagesCropRectChanged,
            Qt::QueuedConnection);
    connect(m_pageEvents, qOverload<bool, int, qreal, qreal>(&PageItemEvents::linkClicked), this,
            &PresentationView::onPagesLinkClicked);
    // The few items never need Qt's spatial index, which every geometry change would rebuild.
    scene()->setItemIndexMethod(QGraphicsScene::NoIndex);

    prepareBackground();

    m_prefetchTimer->setInterval(kPrefetchInterval);
    m_prefetchTimer->setSingleShot(true);

    // Each change restarts the single-shot timer, so a burst of changes prefetches only once, 250
    // ms after the last one.
    connect(this, &PresentationView::currentPageChanged, m_prefetchTimer, qOverload<>(&QTimer::start));
    connect(this, &PresentationView::scaleModeChanged, m_prefetchTimer, qOverload<>(&QTimer::start));
    connect(this, &PresentationView::scaleFactorChanged, m_prefetchTimer, qOverload<>(&QTimer::start));
    connect(this, &PresentationView::rotationChanged, m_prefetchTimer, qOverload<>(&QTimer::start));
    connect(this, &PresentationView::renderFlagsChanged, m_prefetchTimer, qOverload<>(&QTimer::start));

    connect(m_prefetchTimer, &QTimer::timeout, this, &PresentationView::onPrefetchTimeout);

    // Read once: with prefetch off the timer never fires, whatever changes later.
    if (s_settings->documentView().prefetch()) {
        m_prefetchTimer->blockSignals(false);
        m_prefetchTimer->start();
    } else {
        m_prefetchTimer->blockSignals(true);
        m_prefetchTimer->stop();
    }

    // No item exists yet, so prepareScene() has nothing to fit here. prepareView() makes the
    // current page's item through pageItem(), which fits that item itself.
    prepareScene();
    prepareView();
}

PresentationView::~PresentationView()
{
    // Cancel every render before waiting for any, so no queued render of a later item starts while an
    // earlier item waits for its own.
    for (PageItem* pageItem : std::as_const(m_pageItems)) {
        if (pageItem != nullptr) {
            pageItem->abortRender();
        }
    }

    qDeleteAll(std::exchange(m_pageItems, {}));
}

void PresentationView::show()
{
    QWidget::show();

    // Runs again now that the widget is shown, so the current page's item is visible and the scene
    // rectangle matches it.
    prepareView();
}

void PresentationView::previousPage()
{
    // Page 1 has no page before it. nextPage() below leaves the upper bound to jumpToPage().
    if (m_currentPage >= 2) {
        jumpToPage(m_currentPage - 1, true);
    }
}

void PresentationView::nextPage()
{
    jumpToPage(m_currentPage + 1, true);
}

void PresentationView::firstPage()
{
    jumpToPage(1, true);
}

void PresentationView::lastPage()
{
    if (!m_pages.isEmpty()) {
        jumpToPage(numberOfPages(), true);
    }
}

void PresentationView::jumpToPage(int page, bool trackChange)
{
    // A page out of range or already current adds no history entry and sends no signal.
    if (page < 1 || page > numberOfPages() || page == m_currentPage) {
        return;
    }

    if (trackChange) {
        // The page being left goes on the back history: reading 2, then 5, then 9 leaves m_past as
        // [2, 5].
        m_past.append(m_currentPage);
    }

    m_currentPage = page;

    prepareView();

    emit currentPageChanged(m_currentPage, trackChange);
}

void PresentationView::jumpBackward()
{
    if (m_past.isEmpty()) {
        return;
    }

    // With m_past [2, 5] on page 9, page 9 goes to the front of m_future and the view jumps to 5.
    // The jump is untracked, so 9 is not pushed onto m_past as well.
    m_future.prepend(m_currentPage);
    jumpToPage(m_past.takeLast(), false);
}

void PresentationView::jumpForward()
{
    if (m_future.isEmpty()) {
        return;
    }

    // Mirrors jumpBackward(): the current page goes back on m_past and the nearest later page is
    // taken from the front of m_future.
    m_past.append(m_currentPage);
    jumpToPage(m_future.takeFirst(), false);
}

void PresentationView::setScaleMode(ScaleMode scaleMode)
{
    // The unsigned cast also rejects negative values.
    if (uint(scaleMode) >= uint(NumberOfScaleModes) || m_scaleMode == scaleMode) {
        return;
    }

    m_scaleMode = scaleMode;

    prepareScene();
    prepareView();

    emit scaleModeChanged(m_scaleMode);
}

void PresentationView::setScaleFactor(qreal scaleFactor)
{
    const Settings::DocumentView& settings = s_settings->documentView();

    // Written so that NaN fails the range check.
    if (qFuzzyCompare(m_scaleFactor, scaleFactor) ||
        !(scaleFactor >= settings.minimumScaleFactor() && scaleFactor <= settings.maximumScaleFactor())) {
        return;
    }

    m_scaleFactor = scaleFactor;

    // In a fit mode the factor is kept for later while the pages keep their fitted scale; the
    // signal is sent either way.
    if (m_scaleMode == ScaleFactorMode) {
        prepareScene();
        prepareView();
    }

    emit scaleFactorChanged(m_scaleFactor);
}

void PresentationView::setRotation(Rotation rotation)
{
    if (m_rotation == rotation) {
        return;
    }

    m_rotation = rotation;

    prepareScene();
    prepareView();

    emit rotationChanged(m_rotation);
}

void PresentationView::setRenderFlags(vellum::RenderFlags renderFlags)
{
    if (m_renderFlags == renderFlags) {
        return;
    }

    // Only inverting colours changes the background, which prepareBackground() inverts along with
    // it.
    const bool invertColorsChanged =
        m_renderFlags.testFlag(InvertColors) != renderFlags.testFlag(InvertColors);

    m_renderFlags = renderFlags;

    prepareScene();
    prepareView();

    if (invertColorsChanged) {
        prepareBackground();
    }

    emit renderFlagsChanged(m_renderFlags);
}

void PresentationView::updatePageSizes()
{
    // The scene is laid out again only when at least one made item reports that its page size
    // changed.
    bool resized = false;
    for (PageItem* pageItem : std::as_const(m_pageItems)) {
        if (pageItem != nullptr && pageItem->updatePageSize()) {
            resized = true;
        }
    }
    if (resized) {
        prepareScene();
        prepareView();
    }
}

void PresentationView::zoomTo(qreal scaleFactor)
{
    // The factor is set first so that leaveFitMode() lays the pages out at it. If the factor is
    // rejected, the view still leaves the fit mode at the stored factor.
    setScaleFactor(scaleFactor);

    if (m_scaleMode != ScaleFactorMode) {
        leaveFitMode();
    }
}

void PresentationView::leaveFitMode()
{
    m_scaleMode = ScaleFactorMode;

    prepareScene();
    prepareView();

    emit scaleModeChanged(m_scaleMode);
}

qreal PresentationView::shownScaleFactor() const
{
    // In a fit mode the page is shown at its fitted scale, which is where zooming starts; prepareView()
    // has made the current page's item.
    return m_scaleMode == ScaleFactorMode ? m_scaleFactor
                                          : m_pageItems.at(m_currentPage - 1)->renderParam().scaleFactor();
}

void PresentationView::zoomIn()
{
    // shownScaleFactor() reads the current page's item, so a view without pages does nothing.
    if (m_pageItems.isEmpty()) {
        return;
    }

    const Settings::DocumentView& settings = s_settings->documentView();
    // E.g. with a zoom factor of 2, a page fitted at 0.6 becomes 1.2 in ScaleFactorMode, capped at
    // the maximum.
    zoomTo(qMin(settings.maximumScaleFactor(), shownScaleFactor() * settings.zoomFactor()));
}

void PresentationView::zoomOut()
{
    if (m_pageItems.isEmpty()) {
        return;
    }

    const Settings::DocumentView& settings = s_settings->documentView();
    zoomTo(qMax(settings.minimumScaleFactor(), shownScaleFactor() / settings.zoomFactor()));
}

void PresentationView::originalSize()
{
    zoomTo(1.0);
}

void PresentationView::rotateLeft()
{
    // Unlike setRotation(), a rotation always changes, so the view is always laid out again and
    // the change signalled.
    m_rotation = rotatedLeft(m_rotation);

    prepareScene();
    prepareView();

    emit rotationChanged(m_rotation);
}

void PresentationView::rotateRight()
{
    m_rotation = rotatedRight(m_rotation);

    prepareScene();
    prepareView();

    emit rotationChanged(m_rotation);
}

void PresentationView::onPrefetchTimeout()
{
    const int distance = s_settings->documentView().prefetchDistance();
    // E.g. a distance of 6 on page 10 of 20 gives pages 7 to 16 and a budget of 9 tiles; the
    // window reaches further ahead than behind.
    const int from = qMax(1, m_currentPage - distance / 2);
    const int to = qMin(m_currentPage + distance, numberOfPages());
    const int budget = to - from;

    // prefetchAround() uses the items directly, so every page in the window is made first.
    for (int page = from; page <= to; ++page) {
        pageItem(page - 1);
    }
    prefetchAround(m_pageItems, m_currentPage, from, to, budget);
}

void PresentationView::onPagesCropRectChanged()
{
    // A new crop changes a page's size, so every made item is refitted and the scene rectangle set
    // again.
    prepareScene();
    prepareView();
}

void PresentationView::onPagesLinkClicked(bool, int page, qreal, qreal)
{
    // Always to the top of the target page; a link beyond either end goes to that end.
    jumpToPage(qBound(1, page, numberOfPages()), true);
}

void PresentationView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);

    // Fit scales depend on the viewport size.
    prepareScene();
    prepareView();
}

void PresentationView::keyPressEvent(QKeyEvent* event)
{
    // The exact modifier set: a key that carries any other one (the keypad's, say) is not in the table.
    switch (event->keyCombination().toCombined()) {
    case combined(Qt::Key_Space):
    case combined(Qt::Key_Right):
    case combined(Qt::Key_Down):
    case combined(Qt::Key_PageDown):
        nextPage();
        break;
    case combined(Qt::Key_Backspace):
    case combined(Qt::Key_Left):
    case combined(Qt::Key_Up):
    case combined(Qt::Key_PageUp):
        previousPage();
        break;
    case combined(Qt::Key_Home):
        firstPage();
        break;
    case combined(Qt::Key_End):
        lastPage();
        break;
    case combined(Qt::Key_Escape):
    case combined(Qt::Key_F12):
        close();
        break;
    case combined(Qt::ControlModifier, Qt::Key_Return):
        jumpBackward();
        break;
    case combined(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Return):
        jumpForward();
        break;
    case combined(Qt::ControlModifier, Qt::Key_Up):
        zoomIn();
        break;
    case combined(Qt::ControlModifier, Qt::Key_Down):
        zoomOut();
        break;
    case combined(Qt::ControlModifier, Qt::Key_0):
        originalSize();
        break;
    case combined(Qt::ControlModifier, Qt::Key_9):
        setScaleMode(FitToPageWidthMode);
        break;
    case combined(Qt::ControlModifier, Qt::Key_8):
        setScaleMode(FitToPageSizeMode);
        break;
    case combined(Qt::ControlModifier, Qt::Key_Left):
        rotateLeft();
        break;
    case combined(Qt::ControlModifier, Qt::Key_Right):
        rotateRight();
        break;
    case combined(Qt::ControlModifier, Qt::Key_I):
        setRenderFlags(m_renderFlags ^ InvertColors);
        break;
    case combined(Qt::ControlModifier, Qt::Key_U):
        setRenderFlags(m_renderFlags ^ ConvertToGrayscale);
        break;
    case combined(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_U):
        setRenderFlags(m_renderFlags ^ TrimMargins);
        break;
    default:
        // Keys not in the table are left to QGraphicsView.
        QGraphicsView::keyPressEvent(event);
        return;
    }

    event->accept();
}

void PresentationView::wheelEvent(QWheelEvent* event)
{
    // Up or left gives a positive delta. One notch up, angleDelta (0, 120), gives 120, which zooms
    // in, rotates left or goes back, depending on the modifiers.
    const int delta = event->angleDelta().y() - event->angleDelta().x();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const Settings::DocumentView& settings = s_settings->documentView();

    // The modifiers must match the setting exactly.
    if (modifiers == settings.zoomModifiers()) {
        if (delta > 0) {
            zoomIn();
        } else {
            zoomOut();
        }
    } else if (modifiers == settings.rotateModifiers()) {
        if (delta > 0) {
            rotateLeft();
        } else {
            rotateRight();
        }
    } else if (modifiers == Qt::NoModifier && delta > 0 && m_currentPage > 1) {
        previousPage();
    } else if (modifiers == Qt::NoModifier && delta < 0 && m_currentPage < numberOfPages()) {
        nextPage();
    } else {
        QGraphicsView::wheelEvent(event);
        return;
    }

    event->accept();
}

PageItem* PresentationView::pageItem(int index)
{
    // A reference to the slot, so the new item is stored in place and made only once.
    PageItem*& pageItem = m_pageItems[index];
    if (pageItem != nullptr) {
        return pageItem;
    }

    pageItem = new PageItem(m_pages.at(index), index, PageItem::PresentationMode, nullptr, m_pageEvents);
    // Shown only by prepareView(), when it is the current page.
    pageItem->setVisible(false);
    scene()->addItem(pageItem);

    // A new item is fitted at once, with the same base parameters prepareScene() gives the others.
    prepareItem(pageItem, baseRenderParam());
    return pageItem;
}

void PresentationView::prepareBackground()
{
    QColor color = s_settings->presentationView().backgroundColor();
    // With no presentation background set, the page's paper colour is used.
    if (!color.isValid()) {
        color = s_settings->pageItem().paperColor();
    }

    if (m_renderFlags.testFlag(InvertColors)) {
        color = QColor(255 - color.red(), 255 - color.green(), 255 - color.blue());
    }

    scene()->setBackgroundBrush(QBrush(color));
}

RenderParam PresentationView::baseRenderParam() const
{
    return viewRenderParam(this, m_scaleFactor, m_rotation, m_renderFlags);
}

void PresentationView::prepareItem(PageItem* pageItem, const RenderParam& base)
{
    // Every page is fitted on its own.
    RenderParam renderParam = base;
    fitToVisibleArea(m_scaleMode, pageItem, renderParam, viewport()->width(), viewport()->height());

    pageItem->setRenderParam(renderParam);
}

void PresentationView::prepareScene()
{
    const RenderParam base = baseRenderParam();

    for (PageItem* pageItem : std::as_const(m_pageItems)) {
        if (pageItem != nullptr) {
            prepareItem(pageItem, base);
        }
    }
}

void PresentationView::prepareView()
{
    for (int index = 0; index < m_pageItems.size(); ++index) {
        PageItem* pageItem = m_pageItems.at(index);
        if (pageItem != nullptr && index != m_currentPage - 1) {
            pageItem->setVisible(false);
            pageItem->cancelRender();
        }
    }

    // A current page out of range shows no page.
    if (m_currentPage >= 1 && m_currentPage <= m_pageItems.size()) {
        // Made on demand here, so after prepareView() the current page has an item, which
        // shownScaleFactor() relies on.
        PageItem* shown = pageItem(m_currentPage - 1);
        shown->setVisible(true);

        // Every item sits at the scene's origin; the view centres a page smaller than the window.
        scene()->setSceneRect(shown->boundingRect().translated(shown->pos()));
    }

    viewport()->update();
}

} // namespace vellum
