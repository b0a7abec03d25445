#include "documentview.h"

#include "items/pageitem.h"
#include "settings/settings.h"
#include "view/documentlayout.h"
#include "view/pagefit.h"
#include "view/pagehighlight.h"
#include "view/thumbnailstrip.h"

#include <QTimer>

namespace vellum {

void DocumentView::previousPage()
{
    if (hasPages()) {
        jumpToPage(m_display.layout().previousPage(m_currentPage), true);
    }
}

void DocumentView::nextPage()
{
    if (hasPages()) {
        jumpToPage(m_display.layout().nextPage(m_currentPage, numberOfPages()), true);
    }
}

void DocumentView::firstPage()
{
    jumpToPage(1, true);
}

void DocumentView::lastPage()
{
    jumpToPage(numberOfPages(), true);
}

void DocumentView::jumpToPage(int page, bool trackChange, qreal newLeft, qreal newTop)
{
    if (page < 1 || page > numberOfPages()) {
        return;
    }

    qreal left = 0.0;
    qreal top = 0.0;
    saveLeftAndTop(left, top);

    if (qIsNaN(newLeft)) {
        newLeft = qBound(0.0, left, 1.0);
    }
    if (qIsNaN(newTop)) {
        newTop = qBound(0.0, top, 1.0);
    }

    // Compared clamped: a page narrower or shorter than the viewport has its position outside 0..1, and a
    // jump to the spot already shown must stay silent (no history entry, no echo to a synchronised view).
    if (m_currentPage == m_display.layout().currentPage(page) &&
        qAbs(qBound(0.0, left, 1.0) - newLeft) <= 0.01 && qAbs(qBound(0.0, top, 1.0) - newTop) <= 0.01) {
        return;
    }

    if (trackChange) {
        m_history.push(JumpPosition{m_currentPage, left, top});

        emit canJumpChanged(true, false);
    }

    m_currentPage = m_display.layout().currentPage(page);

    prepareView(newLeft, newTop, false, page);

    emit currentPageChanged(m_currentPage, trackChange);
}

void DocumentView::jumpThroughHistory(JumpHistory::Direction direction)
{
    if (!m_history.canJump(direction) || !hasPages()) {
        return;
    }

    qreal left = 0.0;
    qreal top = 0.0;
    saveLeftAndTop(left, top);

    const JumpPosition position = m_history.jump(direction, JumpPosition{m_currentPage, left, top});
    jumpToPage(position.page, false, position.left, position.top);

    emit canJumpChanged(m_history.canJumpBackward(), m_history.canJumpForward());
}

void DocumentView::onVerticalScrollBarValueChanged()
{
    if (m_highlight->isCentering() || !m_display.continuousMode()) {
        return;
    }

    const int count = int(m_pageItems.size());
    if (count < 1) {
        return;
    }

    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();

    // Rows stand top to bottom in index order and never overlap, so the pages on screen form one run of
    // indexes near the current page. Visiting from the current page onwards and then backwards from just
    // before it meets them in the order of a wrap-around visit, and each direction stops at the first
    // row that lies wholly beyond the screen: a scroll costs the pages it passes, not the document.
    const int start = qBound(0, m_currentPage - 1, count - 1);

    QList<int> shown;
    int forwardPage = -1;
    int backwardPage = -1;

    const auto sceneRect = [this](int index) {
        const PageItem* pageItem = m_pageItems.at(index);
        return pageItem->boundingRect().translated(pageItem->pos());
    };
    // The page that the index stands for when it is on screen and counts as current, else -1.
    const auto visit = [&](int index, const QRectF& rect) {
        if (!rect.intersects(visible)) {
            m_pageItems.at(index)->cancelRender();
            return -1;
        }

        shown.append(index);

        const int candidate = index + 1;
        if (m_display.layout().currentPage(candidate) == candidate &&
            DocumentLayout::isCurrentPage(visible, rect)) {
            return candidate;
        }
        return -1;
    };

    for (int index = start; index < count; ++index) {
        const QRectF rect = sceneRect(index);
        // This row and all below it start below the screen.
        if (rect.top() >= visible.bottom()) {
            break;
        }

        const int found = visit(index, rect);
        if (forwardPage < 0) {
            forwardPage = found;
        }
    }

    for (int index = start - 1; index >= 0; --index) {
        const QRectF rect = sceneRect(index);

        const int found = visit(index, rect);
        if (found > 0) {
            // The wrap-around order meets the lowest index of this run first.
            backwardPage = found;
        }

        // The rows above this one end above its top.
        if (rect.top() <= visible.top() && m_display.layout().leftIndex(index) == index) {
            break;
        }
    }

    // Renders of pages that have left the screen since the last visit, or that prefetching started.
    for (const int index : std::as_const(m_renderingIndexes)) {
        if (index < count && !shown.contains(index)) {
            m_pageItems.at(index)->cancelRender();
        }
    }
    m_renderingIndexes = shown;

    const int currentPage = forwardPage > 0 ? forwardPage : backwardPage;
    if (currentPage > 0 && currentPage != m_currentPage) {
        m_currentPage = currentPage;

        emit currentPageChanged(m_currentPage, false);

        m_thumbnails->highlightCurrentPage();
    }
}

void DocumentView::onPrefetchTimeout()
{
    if (!hasPages()) {
        return;
    }

    const int count = int(m_pageItems.size());
    const QPair<int, int> range = m_display.layout().prefetchRange(m_currentPage, count);
    const int first = qMax(range.first, 1);
    const int last = qMin(range.second, count);
    const int budget = range.second - range.first;

    prefetchAround(m_pageItems.list(), m_currentPage, first, last, budget, [this](int index) {
        if (!m_renderingIndexes.contains(index)) {
            m_renderingIndexes.append(index);
        }
    });
}

void DocumentView::onTextPrewarmTimeout()
{
    if (m_currentPage >= 1 && m_currentPage <= m_pageItems.size()) {
        // Off the GUI thread: the text waits for the document, which a running search or render holds.
        m_pageItems.at(m_currentPage - 1)->prepareTextOrder();
    }
}

void DocumentView::prepareHighlight(int index, const QRectF& highlight)
{
    if (index < 0 || index >= m_pageItems.size()) {
        return;
    }

    m_highlight->show(m_pageItems.at(index), highlight);
}

void DocumentView::temporaryHighlight(int page, const QRectF& highlight)
{
    if (page < 1 || page > numberOfPages() || highlight.isNull()) {
        return;
    }

    prepareHighlight(page - 1, highlight);

    m_highlight->startTimer(s_settings->documentView().highlightDuration());
}

void DocumentView::showResult(int page, const QRectF& rect)
{
    jumpToPage(page, true, qQNaN(), qQNaN());

    prepareHighlight(page - 1, rect);
}

int DocumentView::rowPage(int page) const
{
    return m_display.layout().currentPage(page);
}

void DocumentView::zoomIn()
{
    if (!hasPages()) {
        return;
    }

    const Settings::DocumentView& settings = s_settings->documentView();
    const qreal maximum = settings.maximumScaleFactor();
    const qreal zoomFactor = settings.zoomFactor();

    if (m_display.scaleMode() == ScaleFactorMode) {
        setScaleFactor(qMin(maximum, zoomFactor * m_display.scaleFactor()));
    } else {
        // Start from the factor that fitting gave the current page.
        const qreal fitted = m_pageItems.at(m_currentPage - 1)->renderParam().scaleFactor();
        setScaleFactor(qMin(maximum, zoomFactor * fitted));
        setScaleMode(ScaleFactorMode);
    }
}

void DocumentView::zoomOut()
{
    if (!hasPages()) {
        return;
    }

    const Settings::DocumentView& settings = s_settings->documentView();
    const qreal minimum = settings.minimumScaleFactor();
    const qreal zoomFactor = settings.zoomFactor();

    if (m_display.scaleMode() == ScaleFactorMode) {
        setScaleFactor(qMax(minimum, m_display.scaleFactor() / zoomFactor));
    } else {
        const qreal fitted = m_pageItems.at(m_currentPage - 1)->renderParam().scaleFactor();
        setScaleFactor(qMax(minimum, fitted / zoomFactor));
        setScaleMode(ScaleFactorMode);
    }
}

void DocumentView::originalSize()
{
    setScaleFactor(1.0);
    setScaleMode(ScaleFactorMode);
}

void DocumentView::rotateLeft()
{
    setRotation(rotatedLeft(m_display.rotation()));
}

void DocumentView::rotateRight()
{
    setRotation(rotatedRight(m_display.rotation()));
}

void DocumentView::rotatePageLeft(int page)
{
    rotatePage(page, -1);
}

void DocumentView::rotatePageRight(int page)
{
    rotatePage(page, 1);
}

void DocumentView::rotatePage(int page, int delta)
{
    if (!m_display.rotatePage(page, delta) || !hasPages()) {
        return;
    }

    qreal left = 0.0;
    qreal top = 0.0;
    saveLeftAndTop(left, top);

    prepareScene();
    prepareView(left, top, false, page);
}

Rotation DocumentView::effectiveRotationForPage(int page) const
{
    return m_display.rotationOfIndex(page - 1);
}

void DocumentView::paintEvent(QPaintEvent* event)
{
    QGraphicsView::paintEvent(event);
    m_framePainted = true;
}

void DocumentView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    // The window's first paint waits for its surface, a few tens of milliseconds on a slow machine: the
    // pages it will show render meanwhile. Queued after the layouts asked for with the show, which may
    // still size the view and so its pages.
    QMetaObject::invokeMethod(this, &DocumentView::startRendersOnScreen, Qt::QueuedConnection);
}

void DocumentView::startRendersOnScreen()
{
    if (!isVisible()) {
        return;
    }
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    for (PageItem* pageItem : std::as_const(m_pageItems)) {
        if (pageItem->isVisible() && pageItem->sceneBoundingRect().intersects(visible)) {
            pageItem->startRenderFor(pageItem->mapRectFromScene(visible));
        }
    }
}

void DocumentView::resizeEvent(QResizeEvent* event)
{
    qreal left = 0.0;
    qreal top = 0.0;
    saveLeftAndTop(left, top);

    QGraphicsView::resizeEvent(event);

    if (m_display.scaleMode() != ScaleFactorMode) {
        prepareScene();
        prepareView(left, top, true, 0);
    }
}

void DocumentView::onPagesCropRectChanged()
{
    qreal left = 0.0;
    qreal top = 0.0;
    saveLeftAndTop(left, top);

    prepareScene();
    prepareView(left, top, true, 0);
}

void DocumentView::onPagesZoomToSelection(int page, const QRectF& rect)
{
    if (rect.width() <= 0.0 || rect.height() <= 0.0 || page < 1 || page > m_pageItems.size()) {
        return;
    }

    const PageItem* pageItem = m_pageItems.at(page - 1);

    const qreal visibleWidth = m_display.layout().visibleWidth(viewport()->width());
    const qreal visibleHeight = DocumentLayout::visibleHeight(viewport()->height());
    const QSizeF displayedSize = pageItem->displayedSize(pageItem->renderParam());

    // A fixed cap, whatever the settings allow for zooming by steps.
    constexpr qreal kMaximumSelectionScaleFactor = 50.0;
    const qreal scaleFactor =
        qMin(kMaximumSelectionScaleFactor, qMin(visibleWidth / displayedSize.width() / rect.width(),
                                                visibleHeight / displayedSize.height() / rect.height()));

    // A band the view cannot zoom to leaves the view as it is rather than switching it to the old factor.
    const Settings::DocumentView& settings = s_settings->documentView();
    if (!(scaleFactor >= settings.minimumScaleFactor() && scaleFactor <= settings.maximumScaleFactor())) {
        return;
    }

    setScaleFactor(scaleFactor);
    setScaleMode(ScaleFactorMode);

    jumpToPage(page, false, rect.left(), rect.top());
}

void DocumentView::onPagesRubberBandFinished()
{
    const RubberBandMode rubberBandMode = m_display.rubberBandMode();

    setRubberBandMode(ByModifiersMode);

    // Copying stays armed; every other mode ends after one band.
    if (rubberBandMode == CopyToClipboardMode) {
        setRubberBandMode(CopyToClipboardMode);
    }
}

} // namespace vellum
