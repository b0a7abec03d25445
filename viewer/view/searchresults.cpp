/*
 * Keeps one view's search results in step with the shared search model, the page items and the
 * thumbnail strip, and tracks the current result as a persistent index into the model. Starting a
 * search clears everything and hands the query to the document search from the current page. Each
 * reported page is filed in the model, highlighted while highlight-all is on, and the first page
 * with matches moves the view to a result. Finding the next or previous result first drops a
 * current one the view has moved away from, then asks the model and shows the answer through the
 * host.
 */
#include "searchresults.h"

#include "items/pageitem.h"
#include "model/page.h"
#include "settings/settings.h"
#include "view/documentcontroller.h"
#include "view/documentsearch.h"
#include "view/thumbnailstrip.h"

namespace vellum {

SearchResults::SearchResults(SearchableView* view, Host& host, DocumentSearch& search,
                             const DocumentController& controller, const PageItems& pageItems,
                             ThumbnailStrip& thumbnails)
    : m_view(view), m_host(host), m_search(search), m_controller(controller), m_pageItems(pageItems),
      m_thumbnails(thumbnails), m_model(SearchModel::instance())
{
}

int SearchResults::currentIndex() const
{
    // PageRole counts pages from 1, so a match on page 3 gives index 2.
    return m_current.isValid() ? m_current.data(SearchModel::PageRole).toInt() - 1 : -1;
}

void SearchResults::start(const QString& text, bool matchCase, bool wholeWords)
{
    clear();

    // A host with no current page yet (0) starts the search at the first page.
    m_search.start(m_controller.document(), m_controller.pages(), text, matchCase, wholeWords,
                   qMax(1, m_host.currentPage()),
                   Settings::instance()->documentView().parallelSearchExecution());
}

void SearchResults::stopForPages()
{
    m_search.stopTasks();
    clear();
    // The text jobs read the pages that go now.
    m_model->clearResults(m_view);
    m_search.stopTextScan();
}

void SearchResults::stop()
{
    m_search.stop();
    m_model->clearResults(m_view);
}

bool SearchResults::hasSearchableText() const
{
    return m_search.hasSearchableText(m_controller.pages());
}

bool SearchResults::hasResults() const
{
    return m_model->hasResults(m_view);
}

void SearchResults::clear()
{
    m_model->clearResults(m_view);

    m_current = QPersistentModelIndex();
    m_host.hideResult();

    for (PageItem* pageItem : std::as_const(m_pageItems)) {
        pageItem->setHighlights(QList<QRectF>());
    }
    // Every thumbnail index that has a page item is cleared, whether or not it had highlights.
    for (int index = 0; index < m_pageItems.size(); ++index) {
        m_thumbnails.setHighlights(index, QList<QRectF>());
    }

    if (Settings::instance()->documentView().limitThumbnailsToResults()) {
        m_thumbnails.layOut();
    }
}

void SearchResults::check()
{
    // Pages are compared through rowPage, so with several pages on a row, any page of the current
    // result's row keeps it.
    if (m_current.isValid() &&
        m_host.rowPage(m_current.data(SearchModel::PageRole).toInt()) != m_host.currentPage()) {
        m_current = QPersistentModelIndex();
    }
}

void SearchResults::apply()
{
    if (!m_current.isValid()) {
        m_host.hideResult();
        return;
    }

    m_host.showResult(m_current.data(SearchModel::PageRole).toInt(),
                      m_current.data(SearchModel::RectRole).toRectF());
}

void SearchResults::find(SearchModel::FindDirection direction)
{
    check();

    m_current = m_model->findResult(m_view, m_current, m_host.currentPage(), direction);

    apply();
}

void SearchResults::show(const QModelIndex& index)
{
    const QAbstractItemModel* model = index.model();
    // An invalid index has no model, so it gets page 0 and is rejected below.
    const int page = model != nullptr ? model->data(index, SearchModel::PageRole).toInt() : 0;
    const QRectF rect = model != nullptr ? model->data(index, SearchModel::RectRole).toRectF() : QRectF();

    if (page < 1 || page > m_controller.numberOfPages() || rect.width() <= 0.0 || rect.height() <= 0.0) {
        return;
    }

    m_current = index;

    apply();
}

void SearchResults::add(int index, const QList<QRectF>& results)
{
    // Pages a cancelled search still reports are dropped rather than filed into a model that has
    // just been cleared.
    if (m_search.wasCanceled()) {
        return;
    }

    // The search reports list indices from 0, while the model files pages from 1.
    m_model->insertResults(m_view, index + 1, results);

    if (m_host.highlightAll()) {
        // Only the page items are bounds-checked here; the thumbnail strip gets the index as it
        // came.
        if (index >= 0 && index < m_pageItems.size()) {
            m_pageItems.at(index)->setHighlights(results);
        }
        m_thumbnails.setHighlights(index, results);
    }

    if (Settings::instance()->documentView().limitThumbnailsToResults()) {
        m_thumbnails.layOut();
    }

    // The first page with matches shows its first match at or after the current page; later pages leave
    // the view where it is.
    if (!results.isEmpty() && !m_current.isValid()) {
        m_host.takeFocus();

        find(SearchModel::FindNext);
    }
}

void SearchResults::updateProgress()
{
    m_model->updateProgress(m_view);
}

std::function<QPair<QString, QString>()> SearchResults::contextJob(int page, const QRectF& rect) const
{
    if (page < 1 || page > m_controller.numberOfPages() || rect.width() <= 0.0 || rect.height() <= 0.0) {
        // A page outside the document, or a match without an area, gets a job that yields two
        // empty texts.
        return [] {
            return QPair<QString, QString>();
        };
    }
    // The job holds the page through sharedPage rather than through the view's list, so it can
    // still read the page on the pool after the view's pages go.
    return [modelPage = m_controller.sharedPage(page - 1), rect] {
        return context(modelPage.get(), rect);
    };
}

QPair<QString, QString> SearchResults::context(const Model::Page* page, const QRectF& rect)
{
    // A band of at least half the page's width, centred on the match and kept inside the page.
    const qreal pageWidth = page->size().width();
    const qreal contextWidth = qMax(0.5 * pageWidth, rect.width());
    qreal left = rect.x() + 0.5 * rect.width() - 0.5 * contextWidth;
    // For a page 600 wide and a match at x 500, width 60: the band is 300 wide, left is 500 + 30 −
    // 150 = 380, which is clamped to 600 − 300 = 300, so the band covers 300 to 600.
    left = qMax(qMin(pageWidth - contextWidth, left), 0.0);

    const QString matched = page->cachedText(rect);
    const QString surrounding = page->cachedText(QRectF(left, rect.y(), contextWidth, rect.height()));

    return qMakePair(matched, surrounding);
}

} // namespace vellum
