/*
 * Runs text search for a document view and keeps its results in step with the view. startSearch
 * clears the previous results and hands the pages to the search object. Its task reports each
 * page's matches through onSearchTaskResultsReady into the shared search model and onto page and
 * thumbnail highlights. The search object holds the current result as a persistent index:
 * findNext, findPrevious and findResult choose it, and applyResult jumps to its page and places
 * the highlight. checkResult drops that result once the view has moved to another page, so the
 * next step starts from the page in view.
 */
#include "documentview.h"

#include "items/pageitem.h"
#include "model/page.h"
#include "settings/settings.h"
#include "view/documentlayout.h"
#include "view/documentsearch.h"
#include "view/searchmodel.h"
#include "view/thumbnailstrip.h"

#include <QGraphicsRectItem>

namespace vellum {

void DocumentView::startSearch(const QString& text, bool matchCase, bool wholeWords)
{
    // Clearing first keeps the rows, highlight and page highlights of the last search from mixing
    // with the new task's results.
    clearResults();

    // The start page is at least 1, so a view whose current page is still 0 begins at the first
    // page.
    m_search->start(document(), m_controller->pages(), text, matchCase, wholeWords, qMax(1, m_currentPage),
                    s_settings->documentView().parallelSearchExecution());
}

void DocumentView::cancelSearch()
{
    m_search->cancel();
}

bool DocumentView::hasSearchableText() const
{
    return m_search->hasSearchableText(m_controller->pages());
}

const QPersistentModelIndex& DocumentView::currentSearchResult() const
{
    return m_search->currentResult();
}

bool DocumentView::hasSearchResults()
{
    return s_searchModel->hasResults(this);
}

void DocumentView::clearResults()
{
    s_searchModel->clearResults(this);

    // An invalid index means no current result, so the next find starts from the current page.
    m_search->setCurrentResult(QPersistentModelIndex());
    m_highlight->setVisible(false);

    for (PageItem* pageItem : std::as_const(m_pageItems)) {
        pageItem->setHighlights(QList<QRectF>());
    }
    for (int index = 0; index < m_pageItems.size(); ++index) {
        m_thumbnails->setHighlights(index, QList<QRectF>());
    }

    // With thumbnails limited to pages with results, emptying the results changes which thumbnails
    // show, so the strip is laid out again.
    if (s_settings->documentView().limitThumbnailsToResults()) {
        m_thumbnails->layOut();
    }
}

void DocumentView::checkResult()
{
    const QPersistentModelIndex& result = m_search->currentResult();
    // If the layout's current page for the result's page differs from the view's, the view has
    // moved away and the old match is no longer a starting point.
    if (result.isValid() &&
        m_display.layout().currentPage(result.data(SearchModel::PageRole).toInt()) != m_currentPage) {
        m_search->setCurrentResult(QPersistentModelIndex());
    }
}

void DocumentView::applyResult()
{
    const QPersistentModelIndex& result = m_search->currentResult();
    if (!result.isValid()) {
        m_highlight->setVisible(false);
        return;
    }

    // PageRole counts from 1 and prepareHighlight takes an index from 0: a result on page 3 jumps
    // to page 3 and highlights item 2.
    const int page = result.data(SearchModel::PageRole).toInt();
    const QRectF rect = result.data(SearchModel::RectRole).toRectF();

    // The jump is tracked in the history; NaN offsets give no position within the page.
    jumpToPage(page, true, qQNaN(), qQNaN());

    prepareHighlight(page - 1, rect);
}

void DocumentView::findPrevious()
{
    checkResult();

    m_search->setCurrentResult(
        s_searchModel->findResult(this, m_search->currentResult(), m_currentPage, SearchModel::FindPrevious));

    applyResult();
}

void DocumentView::findNext()
{
    checkResult();

    m_search->setCurrentResult(
        s_searchModel->findResult(this, m_search->currentResult(), m_currentPage, SearchModel::FindNext));

    applyResult();
}

void DocumentView::findResult(const QModelIndex& index)
{
    const QAbstractItemModel* model = index.model();
    // An index without a model gives page 0, which the check below rejects.
    const int page = model != nullptr ? model->data(index, SearchModel::PageRole).toInt() : 0;
    const QRectF rect = model != nullptr ? model->data(index, SearchModel::RectRole).toRectF() : QRectF();

    // Out-of-range pages and empty rectangles leave the current result and the view unchanged.
    if (page < 1 || page > numberOfPages() || rect.width() <= 0.0 || rect.height() <= 0.0) {
        return;
    }

    m_search->setCurrentResult(index);

    applyResult();
}

void DocumentView::onSearchTaskResultsReady(int index, const QList<QRectF>& results)
{
    // Results that arrive after a cancel are dropped, so a canceled search does not refill the
    // model.
    if (m_search->wasCanceled()) {
        return;
    }

    // The task's index counts pages from 0; the model takes page numbers from 1.
    s_searchModel->insertResults(this, index + 1, results);

    if (m_display.highlightAll()) {
        // Only the page items are bounds-checked; the thumbnails receive the index as it is.
        if (index >= 0 && index < m_pageItems.size()) {
            m_pageItems.at(index)->setHighlights(results);
        }
        m_thumbnails->setHighlights(index, results);
    }

    if (s_settings->documentView().limitThumbnailsToResults()) {
        m_thumbnails->layOut();
    }

    // The first page with matches shows its first match at or after the current page; later pages leave
    // the view where it is.
    if (!results.isEmpty() && !m_search->currentResult().isValid()) {
        setFocus(Qt::OtherFocusReason);

        checkResult();

        m_search->setCurrentResult(
            s_searchModel->findResult(this, m_search->currentResult(), m_currentPage, SearchModel::FindNext));

        applyResult();
    }
}

void DocumentView::onSearchTaskProgressChanged(int progress)
{
    s_searchModel->updateProgress(this);

    emit searchProgressChanged(progress);
}

bool DocumentView::searchWasCanceled() const
{
    return m_search->wasCanceled();
}

int DocumentView::searchProgress() const
{
    return m_search->progress();
}

QString DocumentView::searchText() const
{
    return m_search->text();
}

bool DocumentView::searchMatchCase() const
{
    return m_search->matchCase();
}

bool DocumentView::searchWholeWords() const
{
    return m_search->wholeWords();
}

// Runs the job at once, on the calling thread.
QPair<QString, QString> DocumentView::searchContext(int page, const QRectF& rect) const
{
    return searchContextJob(page, rect)();
}

std::function<QPair<QString, QString>()> DocumentView::searchContextJob(int page, const QRectF& rect) const
{
    // An invalid page or an empty rectangle yields a job that returns an empty pair.
    if (page < 1 || page > m_controller->pages().size() || rect.width() <= 0.0 || rect.height() <= 0.0) {
        return [] {
            return QPair<QString, QString>();
        };
    }
    // The job holds the model page through its shared pointer rather than through this view.
    return [modelPage = m_controller->sharedPage(page - 1), rect] {
        return searchContext(modelPage.get(), rect);
    };
}

QPair<QString, QString> DocumentView::searchContext(const Model::Page* modelPage, const QRectF& rect)
{
    // A band of at least half the page's width, centred on the match and kept inside the page.
    const qreal pageWidth = modelPage->size().width();
    // Example: page width 600, match at x 550 and width 40: the width is max(300, 40) = 300, left
    // is 550 + 20 - 150 = 420, clamped to 600 - 300 = 300, giving the band 300 to 600.
    const qreal contextWidth = qMax(0.5 * pageWidth, rect.width());
    qreal left = rect.x() + 0.5 * rect.width() - 0.5 * contextWidth;
    left = qMax(qMin(pageWidth - contextWidth, left), 0.0);

    // The pair is the matched text first, then the text of the band at the same height.
    const QString matched = modelPage->cachedText(rect);
    const QString surrounding = modelPage->cachedText(QRectF(left, rect.y(), contextWidth, rect.height()));

    return qMakePair(matched, surrounding);
}

} // namespace vellum
