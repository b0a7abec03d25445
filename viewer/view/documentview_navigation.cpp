#include "documentview.h"

#include "items/pageitem.h"
#include "view/documentlayout.h"

namespace vellum {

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

    if (m_currentPage == m_layout->currentPage(page) && qAbs(left - newLeft) <= 0.01 &&
        qAbs(top - newTop) <= 0.01) {
        return;
    }

    if (trackChange) {
        m_past.append(JumpPosition{m_currentPage, left, top});
        m_future.clear();

        emit canJumpChanged(true, false);
    }

    m_currentPage = m_layout->currentPage(page);

    prepareView(newLeft, newTop, false, page);

    emit currentPageChanged(m_currentPage, trackChange);
}

void DocumentView::resizeEvent(QResizeEvent* event)
{
    qreal left = 0.0;
    qreal top = 0.0;
    saveLeftAndTop(left, top);

    QGraphicsView::resizeEvent(event);

    if (m_scaleMode != ScaleFactorMode) {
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

void DocumentView::onThumbnailsCropRectChanged()
{
    prepareThumbnailsScene();
}

} // namespace vellum
