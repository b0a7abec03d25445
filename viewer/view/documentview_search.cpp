#include "documentview.h"

#include "items/pageitem.h"
#include "items/thumbnailitem.h"
#include "model/page.h"
#include "settings/settings.h"
#include "view/deferredpage.h"
#include "view/documentlayout.h"
#include "view/searchmodel.h"
#include "view/searchtask.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QGraphicsRectItem>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vellum {

namespace {

// Well within the longest stall the window may have, and longer than a cancelled run takes to end but for
// a page that takes seconds.
constexpr int kSearchCancelGraceMilliseconds = 20;

bool hasText(const Model::Page* page)
{
    // A page still to arrive has its own size only once made.
    if (const auto* deferred = dynamic_cast<const DeferredPage*>(page)) {
        deferred->resolve();
    }
    return !page->cachedText(QRectF(QPointF(), page->size())).isEmpty();
}

} // namespace

void DocumentView::retireSearchTask()
{
    m_retiredSearchTasks.removeIf([](const QPointer<SearchTask>& task) { return task.isNull(); });

    SearchTask* retired = std::exchange(m_searchTask, new SearchTask(this));
    retired->disconnect(this);
    m_retiredSearchTasks.append(retired);
    // Queued: the task's thread emits finished() before it has quite ended.
    connect(retired, &QThread::finished, retired, &QObject::deleteLater, Qt::QueuedConnection);
    if (retired->isFinished()) {
        retired->deleteLater();
    }

    connectSearchTask();
}

void DocumentView::stopRetiredSearchTasks()
{
    for (const QPointer<SearchTask>& task : std::exchange(m_retiredSearchTasks, {})) {
        if (task != nullptr) {
            task->cancel();
            task->wait();
            // Its copy of the document must not outlive the document.
            task->forgetDocument();
        }
    }
}

void DocumentView::connectSearchTask()
{
    // The task emits from its own thread. Each notification is stamped there with the run that sent it
    // (a run does not change while the thread runs) and delivered queued; on arrival, one of an earlier
    // run is dropped, so a new search never sees what a cancelled one had already queued.
    connect(
        m_searchTask, &SearchTask::resultsReady, this,
        [this](int index, const QList<QRectF>& results) {
            const int run = m_searchRun.load();
            QMetaObject::invokeMethod(
                this,
                [this, run, index, results] {
                    if (run == m_searchRun.load()) {
                        onSearchTaskResultsReady(index, results);
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);

    connect(
        m_searchTask, &SearchTask::progressChanged, this,
        [this](int progress) {
            const int run = m_searchRun.load();
            QMetaObject::invokeMethod(
                this,
                [this, run, progress] {
                    if (run == m_searchRun.load()) {
                        onSearchTaskProgressChanged(progress);
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);

    connect(
        m_searchTask, &QThread::finished, this,
        [this] {
            const int run = m_searchRun.load();
            QMetaObject::invokeMethod(
                this,
                [this, run] {
                    if (run == m_searchRun.load()) {
                        onSearchTaskFinished();
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

void DocumentView::startSearch(const QString& text, bool matchCase, bool wholeWords)
{
    // A cancelled run ends within a page as a rule, and its task keeps its copy of the document ready for
    // this search: a new task would open and read the document anew, for a page far into a long document
    // a tenth of a second. Only a run that goes on longer is left to end by itself.
    m_searchTask->cancel();
    if (!m_searchTask->wait(QDeadlineTimer(kSearchCancelGraceMilliseconds))) {
        retireSearchTask();
    }

    // From here on, whatever the earlier run still has queued is stale.
    ++m_searchRun;
    m_searchFinishedPending = false;

    clearResults();

    startSearchableTextScan();

    // Through copies of the document of the search's own, so that rendering and text fetches never wait
    // for the search.
    m_searchTask->start(m_document.get(), m_pages, text, matchCase, wholeWords, qMax(1, m_currentPage),
                        s_settings->documentView().parallelSearchExecution());
}

void DocumentView::cancelSearch()
{
    // The task's thread ends by itself and searchFinished() follows; nothing here waits for it.
    m_searchTask->cancel();
}

void DocumentView::onSearchTaskFinished()
{
    // The document tab asks hasSearchableText() when a search ends without matches; the answer is
    // ready by then.
    if (!m_searchTask->wasCanceled() && m_searchableText == SearchableText::Scanning) {
        m_searchFinishedPending = true;
        return;
    }

    emit searchFinished();
}

void DocumentView::startSearchableTextScan()
{
    if (m_searchableText != SearchableText::Unknown || m_pages.isEmpty()) {
        return;
    }

    m_searchableTextCanceled.store(false);
    m_searchableText = SearchableText::Scanning;

    // The pages stay until stopSearchableTextScan() has waited for the scan; the flag lives as long as
    // the view.
    const QList<Model::Page*> pages = m_pages;
    const std::atomic<bool>* canceled = &m_searchableTextCanceled;
    m_searchableTextWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [pages, canceled] {
        for (const Model::Page* page : pages) {
            if (canceled->load()) {
                return false;
            }
            if (hasText(page)) {
                return true;
            }
        }
        return false;
    }));
}

void DocumentView::onSearchableTextScanFinished()
{
    // A scan stopped for a new document reports here too, after the state was reset.
    if (m_searchableText != SearchableText::Scanning) {
        return;
    }

    m_searchableText = m_searchableTextWatcher->future().result() ? SearchableText::Yes : SearchableText::No;

    if (std::exchange(m_searchFinishedPending, false)) {
        emit searchFinished();
    }
}

void DocumentView::stopSearchableTextScan()
{
    if (m_searchableText == SearchableText::Scanning) {
        m_searchableTextCanceled.store(true);
        m_searchableTextWatcher->waitForFinished();
    }
    m_searchableText = SearchableText::Unknown;

    // The search itself has ended; only its answer about text is gone with the pages.
    if (std::exchange(m_searchFinishedPending, false)) {
        emit searchFinished();
    }
}

bool DocumentView::hasSearchableText() const
{
    switch (m_searchableText) {
    case SearchableText::Yes:
        return true;
    case SearchableText::No:
        return false;
    case SearchableText::Scanning:
        // Asked before the search has ended; the scan is under way.
        return m_searchableTextWatcher->future().result();
    case SearchableText::Unknown:
        break;
    }

    // No search has run on this document yet.
    for (const Model::Page* page : m_pages) {
        if (hasText(page)) {
            return true;
        }
    }
    return false;
}

bool DocumentView::hasSearchResults()
{
    return s_searchModel->hasResults(this);
}

void DocumentView::clearResults()
{
    // Without waiting for text jobs under way: they read pages that stay, until a new document comes
    // (prepareDocument) or the view goes, which wait for them.
    s_searchModel->discardResults(this);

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

void DocumentView::checkResult()
{
    if (m_currentResult.isValid() &&
        m_layout->currentPage(m_currentResult.data(SearchModel::PageRole).toInt()) != m_currentPage) {
        m_currentResult = QPersistentModelIndex();
    }
}

void DocumentView::applyResult()
{
    if (!m_currentResult.isValid()) {
        m_highlight->setVisible(false);
        return;
    }

    const int page = m_currentResult.data(SearchModel::PageRole).toInt();
    const QRectF rect = m_currentResult.data(SearchModel::RectRole).toRectF();

    jumpToPage(page, true, qQNaN(), qQNaN());

    prepareHighlight(page - 1, rect);
}

void DocumentView::findPrevious()
{
    checkResult();

    m_currentResult =
        s_searchModel->findResult(this, m_currentResult, m_currentPage, SearchModel::FindPrevious);

    applyResult();
}

void DocumentView::findNext()
{
    checkResult();

    m_currentResult = s_searchModel->findResult(this, m_currentResult, m_currentPage, SearchModel::FindNext);

    applyResult();
}

void DocumentView::findResult(const QModelIndex& index)
{
    const QAbstractItemModel* model = index.model();
    const int page = model != nullptr ? model->data(index, SearchModel::PageRole).toInt() : 0;
    const QRectF rect = model != nullptr ? model->data(index, SearchModel::RectRole).toRectF() : QRectF();

    if (page < 1 || page > numberOfPages() || rect.width() <= 0.0 || rect.height() <= 0.0) {
        return;
    }

    m_currentResult = index;

    applyResult();
}

void DocumentView::onSearchTaskResultsReady(int index, const QList<QRectF>& results)
{
    if (m_searchTask->wasCanceled()) {
        return;
    }

    s_searchModel->insertResults(this, index + 1, results);

    if (m_highlightAll) {
        if (index >= 0 && index < m_pageItems.size()) {
            m_pageItems.at(index)->setHighlights(results);
        }
        if (index >= 0 && index < m_thumbnailItems.size()) {
            m_thumbnailItems.at(index)->setHighlights(results);
        }
    }

    if (s_settings->documentView().limitThumbnailsToResults()) {
        prepareThumbnailsScene();
    }

    // The first page with matches shows its first match at or after the current page; later pages leave
    // the view where it is.
    if (!results.isEmpty() && !m_currentResult.isValid()) {
        setFocus(Qt::OtherFocusReason);

        checkResult();

        m_currentResult =
            s_searchModel->findResult(this, m_currentResult, m_currentPage, SearchModel::FindNext);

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
