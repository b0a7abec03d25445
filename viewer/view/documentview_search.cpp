#include "documentview.h"

#include "items/pageitem.h"
#include "items/thumbnailitem.h"
#include "model/page.h"
#include "settings/settings.h"
#include "view/searchmodel.h"
#include "view/searchtask.h"

#include <QGraphicsRectItem>

namespace vellum {

void DocumentView::clearResults()
{
    s_searchModel->clearResults(this);

    m_currentResult = QPersistentModelIndex();
    m_highlight->setVisible(false);

    for (PageItem* pageItem : std::as_const(m_pageItems)) {
        pageItem->setHighlights(QList<QRectF>());
    }
    for (ThumbnailItem* thumbnailItem : std::as_const(m_thumbnailItems)) {
        thumbnailItem->setHighlights(QList<QRectF>());
    }

    if (s_settings->documentView().limitThumbnailsToResults()) {
        prepareThumbnailsScene();
    }
}

void DocumentView::onSearchTaskProgressChanged(int progress)
{
    s_searchModel->updateProgress(this);

    emit searchProgressChanged(progress);
}

bool DocumentView::searchWasCanceled() const
{
    return m_searchTask->wasCanceled();
}

int DocumentView::searchProgress() const
{
    return m_searchTask->progress();
}

QString DocumentView::searchText() const
{
    return m_searchTask->text();
}

bool DocumentView::searchMatchCase() const
{
    return m_searchTask->matchCase();
}

bool DocumentView::searchWholeWords() const
{
    return m_searchTask->wholeWords();
}

QPair<QString, QString> DocumentView::searchContext(int page, const QRectF& rect) const
{
    if (page < 1 || page > m_pages.size() || rect.width() <= 0.0 || rect.height() <= 0.0) {
        return QPair<QString, QString>();
    }

    const Model::Page* modelPage = m_pages.at(page - 1);

    // A band of at least half the page's width, centred on the match and kept inside the page.
    const qreal pageWidth = modelPage->size().width();
    const qreal contextWidth = qMax(0.5 * pageWidth, rect.width());
    qreal left = rect.x() + 0.5 * rect.width() - 0.5 * contextWidth;
    left = qMax(qMin(pageWidth - contextWidth, left), 0.0);

    const QString matched = modelPage->cachedText(rect);
    const QString surrounding = modelPage->cachedText(QRectF(left, rect.y(), contextWidth, rect.height()));

    return qMakePair(matched, surrounding);
}

} // namespace vellum
