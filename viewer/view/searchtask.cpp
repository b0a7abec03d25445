#include "searchtask.h"

#include "handover.h"
#include "model/document.h"
#include "model/searchhandle.h"
#include "workerpools.h"

#include "allocator.h"
#include "threadstarthook.h"

#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <thread>

namespace vellum {

namespace {

// Holds its own copy of the query, so no page search depends on the task's members but its cancel.
class Search
{
public:
    Search(const QString& text, bool matchCase, bool wholeWords, std::function<bool()> isCanceled)
        : m_text(text), m_matchCase(matchCase), m_wholeWords(wholeWords), m_isCanceled(std::move(isCanceled))
    {
    }

    QList<QRectF> operator()(const Model::Page* page) const
    {
        return page->search(m_text, m_matchCase, m_wholeWords, m_isCanceled);
    }

private:
    QString m_text;
    bool m_matchCase;
    bool m_wholeWords;
    std::function<bool()> m_isCanceled;
};

// Closing a copy frees all it has read (the page tree, the searched pages' annotations), tens of
// milliseconds for a long document; done on the pool, so that a cancelled search returns at once.
void closeLater(std::unique_ptr<Model::SearchHandle> copy)
{
    if (copy != nullptr) {
        Model::SearchHandle* const released = copy.release();
        WorkerPools::start(WorkerPools::background(), [released] { delete released; });
    }
}

} // namespace

SearchTask::SearchTask(QObject* parent) : QThread(parent) {}

SearchTask::~SearchTask()
{
    cancel();
    wait();
    Handover::receive(this);
    forgetDocument();
}

void SearchTask::forgetDocument()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    stopPreparingSpare(lock);
    closeLater(std::move(m_spareCopy));
    m_spareDocument = nullptr;
}

void SearchTask::stopPreparingSpare(std::unique_lock<std::mutex>& lock)
{
    m_stopPreparingSpare.store(1);
    m_changed.wait(lock, [this] { return !m_preparingSpare; });
}

void SearchTask::start(const QList<Model::Page*>& pages, const QString& text, bool matchCase, bool wholeWords,
                       int beginAtPage, bool parallelExecution)
{
    start(nullptr, pages, text, matchCase, wholeWords, beginAtPage, parallelExecution);
}

void SearchTask::start(const Model::Document* document, const QList<Model::Page*>& pages, const QString& text,
                       bool matchCase, bool wholeWords, int beginAtPage, bool parallelExecution)
{
    // An earlier run has ended: its thread read what this writes.
    Handover::receive(this);
    m_document = document;
    m_pages = pages;
    m_text = text;
    m_matchCase = matchCase;
    m_wholeWords = wholeWords;
    m_beginAtPage = beginAtPage;
    m_parallelExecution = parallelExecution;

    m_wasCanceled.store(0);
    m_progress.store(0);

    // The end of the program waits for the search as for the pools' work, up to its limit; marked before
    // the thread starts, so that a wait for the work cannot come between.
    m_marked = std::make_unique<WorkerPools::OwnThreadWork>();
    QThread::start(QThread::InheritPriority);
}

void SearchTask::cancel()
{
    m_wasCanceled.store(1);
    {
        // Taken so that the task's thread cannot miss the wake-up between its check and its wait.
        const std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_changed.notify_all();
}

int SearchTask::parallelCopies(int numberOfPages, qint64 memoryPerCopy)
{
    qint64 copies = std::min({qint64(QThread::idealThreadCount() - 1), qint64(kMostParallelCopies),
                              kCopiesMemoryBudget / qMax<qint64>(1, memoryPerCopy)});
    // Laying out a page's text allocates for every character: with the arenas limited, more workers than
    // arenas made the whole search slower, not faster (manual, two arenas: 3.5 s with two workers, 5.7 s
    // with seven).
    if (Allocator::arenas() > 0) {
        copies = qMin(copies, qint64(Allocator::arenas()));
    }
    return int(qMax<qint64>(1, qMin(copies, qint64(numberOfPages))));
}

void SearchTask::report(int done, int numberOfPages, int index, const QList<QRectF>& results)
{
    const std::lock_guard<std::mutex> lock(m_signalMutex);
    emit resultsReady(index, results);

    const int progress = int(qint64(100) * done / numberOfPages);
    m_progress.store(progress);
    emit progressChanged(progress);
}

void SearchTask::signalReceived() const
{
    const std::lock_guard<std::mutex> lock(m_signalMutex);
}

void SearchTask::run()
{
    Handover::sendAtThreadEnd(this);
    const std::unique_ptr<WorkerPools::OwnThreadWork> marked = std::move(m_marked);
    runThreadStartHook();
    const int numberOfPages = m_pages.size();
    if (numberOfPages > 0) {
        // A floored modulo keeps a begin page outside 1 to n (no current page yet) inside the list.
        qint64 offset = (qint64(m_beginAtPage) - 1) % numberOfPages;
        if (offset < 0) {
            offset += numberOfPages;
        }

        if (m_document == nullptr || !searchCopies(int(offset))) {
            searchPages(int(offset));
        }
    }

    m_progress.store(0);
}

void SearchTask::searchPages(int offset)
{
    const int numberOfPages = m_pages.size();
    const auto indexAt = [&](int i) {
        return int((qint64(offset) + i) % numberOfPages);
    };

    // A page search waiting for the document's lock gives up once the run is cancelled: the lock's holder
    // may keep it for minutes (a damaged file's page tree read again for every page), and the run would
    // wait for every page queued behind it. A page cut short is not reported.
    const std::function<bool()> isCanceled = [this] {
        return wasCanceled();
    };
    if (!m_parallelExecution) {
        for (int i = 0; i < numberOfPages && !wasCanceled(); ++i) {
            const int index = indexAt(i);
            const QList<QRectF> results =
                m_pages.at(index)->search(m_text, m_matchCase, m_wholeWords, isCanceled);
            if (wasCanceled()) {
                break;
            }
            report(i + 1, numberOfPages, index, results);
        }
        return;
    }

    // The page searches end before run() returns (below), so the task outlives their cancel check.
    const Search search(m_text, m_matchCase, m_wholeWords, isCanceled);
    QList<PoolWork<QList<QRectF>>> futures;
    futures.reserve(numberOfPages);
    for (int i = 0; i < numberOfPages; ++i) {
        futures.append(WorkerPools::run(WorkerPools::background(),
                                        [search, page = m_pages.at(indexAt(i))] { return search(page); }));
    }
    // Strictly in list order, whatever order the pool finishes the pages in.
    for (int i = 0; i < numberOfPages && !wasCanceled(); ++i) {
        futures.at(i).join();
        if (wasCanceled() || !futures.at(i).hasResult()) {
            break;
        }
        report(i + 1, numberOfPages, indexAt(i), futures.at(i).result());
    }
    // Page searches still running on the pool must not outlive this run: the caller may delete the
    // pages as soon as the thread has finished. Those not yet started end at once.
    for (PoolWork<QList<QRectF>>& future : futures) {
        future.cancel();
    }
    for (const PoolWork<QList<QRectF>>& future : std::as_const(futures)) {
        future.join();
    }
}

bool SearchTask::searchCopies(int offset)
{
    const int numberOfPages = m_pages.size();

    std::unique_ptr<Model::SearchHandle> copy;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A spare still reading its page tree serves as far as it got: the rest is read as it is needed.
        stopPreparingSpare(lock);
        if (m_spareDocument == m_document) {
            copy = std::move(m_spareCopy);
        }
        closeLater(std::move(m_spareCopy));
        m_spareDocument = nullptr;
    }
    if (copy == nullptr) {
        copy = m_document->openSearchHandle();
    }
    // A copy with other pages than the view's is of another version of the file.
    if (copy == nullptr || copy->numberOfPages() != numberOfPages) {
        closeLater(std::move(copy));
        return false;
    }

    const std::function<bool()> isCanceled = [this] {
        return wasCanceled();
    };
    if (m_parallelExecution) {
        searchInParallel(offset, std::move(copy));
    } else {
        int searched = 0;
        for (; searched < numberOfPages && !wasCanceled(); ++searched) {
            const int index = int((qint64(offset) + searched) % numberOfPages);
            const QList<QRectF> results = copy->search(index, m_text, m_matchCase, m_wholeWords, isCanceled);
            // A page cut short by the cancel may miss matches.
            if (wasCanceled()) {
                break;
            }
            report(searched + 1, numberOfPages, index, results);
        }
        // What a copy keeps of the pages it searched (their annotations above all) grows with them; one
        // that searched only a few still serves the next search.
        if (searched <= kSpareCopyMostPages) {
            keepSpareCopy(copy);
        }
        release(std::move(copy));
    }

    bool haveSpare = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        haveSpare = m_spareCopy != nullptr;
    }
    if (!haveSpare && !wasCanceled()) {
        std::unique_ptr<Model::SearchHandle> spare = m_document->openSearchHandle();
        if (spare != nullptr && spare->numberOfPages() == numberOfPages) {
            prepareSpareLater(spare);
        }
        closeLater(std::move(spare));
    }
    return true;
}

void SearchTask::prepareSpareLater(std::unique_ptr<Model::SearchHandle>& spare)
{
    // Reading the page tree (a quarter of a second for the manual) would keep the run from ending after
    // its last page; the pool reads it meanwhile, and whoever takes the spare stops it first. The spare
    // needs nothing of the document any more.
    Model::SearchHandle* prepared = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spareCopy != nullptr) {
            return;
        }
        m_spareCopy = std::move(spare);
        m_spareDocument = m_document;
        m_preparingSpare = true;
        m_stopPreparingSpare.store(0);
        prepared = m_spareCopy.get();
    }
    WorkerPools::start(WorkerPools::background(), [this, prepared] {
        prepared->prepare([this] { return m_stopPreparingSpare.load() != 0; });
        // Notified under the lock: the task may be destroyed as soon as a waiter sees the end.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_preparingSpare = false;
        m_changed.notify_all();
    });
}

void SearchTask::release(std::unique_ptr<Model::SearchHandle> copy)
{
    // What a copy has read of a long document (its page tree, the annotations of the pages it searched)
    // takes tens of megabytes: a complete run frees it before it opens the spare, so that they never take
    // memory at once. A cancelled run leaves it to the pool, so that the cancel returns at once.
    if (wasCanceled()) {
        closeLater(std::move(copy));
    } else {
        copy.reset();
    }
}

void SearchTask::keepSpareCopy(std::unique_ptr<Model::SearchHandle>& copy)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_spareCopy == nullptr) {
        m_spareCopy = std::move(copy);
        m_spareDocument = m_document;
    }
}

void SearchTask::searchInParallel(int offset, std::unique_ptr<Model::SearchHandle> first)
{
    const int numberOfPages = m_pages.size();
    const int copies = parallelCopies(numberOfPages, first->memoryEstimate());

    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_nextPosition = 0;
        m_results.assign(size_t(numberOfPages), std::nullopt);
        m_runningWorkers = 1;
    }

    // The first copy is already open and searches the current page at once. The others open their own
    // once that page is reported: opening one reads the whole page tree, which would compete with the
    // first page for the processor and the allocator.
    std::vector<std::thread> workers;
    workers.reserve(size_t(copies));
    workers.emplace_back(&SearchTask::searchWithCopy, this, offset, std::move(first), true);

    for (int i = 0; i < numberOfPages; ++i) {
        if (i == 1 && copies > 1 && !wasCanceled()) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_runningWorkers += copies - 1;
            }
            for (int k = 1; k < copies; ++k) {
                workers.emplace_back(&SearchTask::searchWithCopy, this, offset, nullptr, false);
            }
        }
        std::optional<QList<QRectF>> results;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] {
                return m_results.at(size_t(i)).has_value() || wasCanceled() || m_runningWorkers == 0;
            });
            results = std::move(m_results.at(size_t(i)));
        }
        // Strictly in search order, whatever order the workers finish the pages in.
        if (wasCanceled() || !results) {
            break;
        }
        report(i + 1, numberOfPages, int((qint64(offset) + i) % numberOfPages), *results);
    }

    // No worker outlives the run: the caller may delete the document once the thread has finished.
    for (std::thread& worker : workers) {
        worker.join();
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_results.clear();
}

void SearchTask::searchWithCopy(int offset, std::unique_ptr<Model::SearchHandle> copy, bool keepable)
{
    runThreadStartHook();
    const int numberOfPages = m_pages.size();
    if (copy == nullptr) {
        copy = m_document->openSearchHandle();
    }

    const std::function<bool()> isCanceled = [this] {
        return wasCanceled();
    };
    if (copy != nullptr && copy->numberOfPages() == numberOfPages) {
        while (!wasCanceled()) {
            int position = 0;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                position = m_nextPosition++;
            }
            if (position >= numberOfPages) {
                break;
            }
            QList<QRectF> results = copy->search(int((qint64(offset) + position) % numberOfPages), m_text,
                                                 m_matchCase, m_wholeWords, isCanceled);
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_results.at(size_t(position)) = std::move(results);
            }
            m_changed.notify_all();
        }
    }

    // The first worker's copy serves the next search when the whole run searched only a few pages, as
    // in the sequential mode. The task hears that this worker has ended only once it has let go of it.
    if (keepable) {
        bool few = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            few = m_nextPosition <= kSpareCopyMostPages;
        }
        if (few) {
            keepSpareCopy(copy);
        }
    }
    release(std::move(copy));
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_runningWorkers;
    }
    m_changed.notify_all();
}

} // namespace vellum
