#ifndef VELLUM_SEARCHTASK_H
#define VELLUM_SEARCHTASK_H

#include "model/page.h"
#include "workerpools.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vellum {

namespace Model {
class Document;
class SearchHandle;
} // namespace Model

// Searches the pages of one document off the GUI thread, beginning at a given page and wrapping
// around, and reports every page as soon as it is done. One task is reused for every search of its
// view; the caller cancels and waits before it starts the next search or deletes the pages.
//
// Given the document, the task searches copies of it of its own (Model::SearchHandle), one for each
// worker, and never calls the pages or the document's lock. The copies are closed on the background pool
// when the run is done with them, but for one kept ready for the next search of the same document.
// Without the document, or when it gives no copy, the pages themselves are searched.
class SearchTask : public QThread
{
    Q_OBJECT

public:
    explicit SearchTask(QObject* parent = nullptr);
    // Cancels and waits: destroying a running QThread would abort the process.
    ~SearchTask() override;

    bool wasCanceled() const { return m_wasCanceled.load() != 0; }
    int progress() const { return m_progress.load(); }

    // Arguments of the last search started; read on the thread that calls start().
    const QString& text() const { return m_text; }
    bool matchCase() const { return m_matchCase; }
    bool wholeWords() const { return m_wholeWords; }

    // Searches through copies of document, whose pages are the given ones. The document stays owned by
    // the caller and must outlive the run, as the pages do.
    void start(const Model::Document* document, const QList<vellum::Model::Page*>& pages, const QString& text,
               bool matchCase, bool wholeWords, int beginAtPage = 1, bool parallelExecution = false);

    // Closes the copy kept for the next search of the document. The caller calls it, while the task
    // does not run, before it deletes the document or starts searching another one at the same address.
    void forgetDocument();

    // The most copies searching at once in the parallel mode: one per core but one, which stays for the
    // window and its renderings, at most kMostParallelCopies, fewer when the copies together would need
    // more than kCopiesMemoryBudget or the allocator has fewer arenas (Allocator::arenas()). At least one.
    static int parallelCopies(int numberOfPages, qint64 memoryPerCopy);
    static constexpr qint64 kCopiesMemoryBudget = 96 * 1024 * 1024;
    // The count the parallel mode was measured with under tcmalloc: a third copy took the manual's search
    // from about 3.2 s to 2.6 s for 8 MiB more; more copies would take cores from the window's renderings.
    static constexpr int kMostParallelCopies = 3;

    // For a receiver of a queued signal of the task, before it reads what the signal carries. The task's
    // thread emits under a lock of its own, which this takes: what the thread wrote, the signal's arguments
    // included, comes before what follows also in the thread sanitizer's view, which does not see Qt's
    // event queue. Any thread.
    void signalReceived() const;

signals:
    void progressChanged(int progress);
    // index counts from 0 in the page list; results are in page points and may be empty.
    void resultsReady(int index, const QList<QRectF>& results);

public slots:
    // The pages stay owned by the caller and must outlive the run.
    void start(const QList<vellum::Model::Page*>& pages, const QString& text, bool matchCase, bool wholeWords,
               int beginAtPage = 1, bool parallelExecution = false);
    void cancel();

protected:
    void run() override;

private:
    Q_DISABLE_COPY_MOVE(SearchTask)

    void report(int done, int numberOfPages, int index, const QList<QRectF>& results);
    void searchPages(int offset);
    // False when the document gives no usable copy; nothing was reported then.
    bool searchCopies(int offset);
    void searchInParallel(int offset, std::unique_ptr<Model::SearchHandle> first);
    // Frees a copy the run is done with.
    void release(std::unique_ptr<Model::SearchHandle> copy);
    // Takes the copy as the spare unless there is one already.
    void keepSpareCopy(std::unique_ptr<Model::SearchHandle>& copy);
    // Takes the copy as the spare unless there is one already, and reads its page tree on the pool.
    void prepareSpareLater(std::unique_ptr<Model::SearchHandle>& spare);
    // Stops reading the spare's page tree and waits until the pool lets go of it. lock holds m_mutex.
    void stopPreparingSpare(std::unique_lock<std::mutex>& lock);
    static constexpr int kSpareCopyMostPages = 32;
    // Searches pages with the copy, or with a copy of its own when given none, until none is left or
    // the search is cancelled. A keepable copy may stay as the spare.
    void searchWithCopy(int offset, std::unique_ptr<Model::SearchHandle> copy, bool keepable);

    // Written by the GUI thread, read by the task thread before every page.
    std::atomic<int> m_wasCanceled{0};
    // Written by the task thread, read by the GUI thread.
    std::atomic<int> m_progress{0};

    // Written by start() before the thread starts and only read while it runs.
    const Model::Document* m_document = nullptr;
    QList<Model::Page*> m_pages;
    QString m_text;
    bool m_matchCase = false;
    bool m_wholeWords = false;
    int m_beginAtPage = 1;
    bool m_parallelExecution = false;
    // From start() until the end of run().
    std::unique_ptr<WorkerPools::OwnThreadWork> m_marked;

    // The parallel mode with copies runs its workers on threads of its own, joined before run()
    // returns, so that long searches never hold the pool's threads that other work waits for.
    // Its workers and the task's thread meet here; cancel() wakes the task's thread.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Held while the task's thread emits; see signalReceived().
    mutable std::mutex m_signalMutex;
    // The next position in the search order that no worker has taken yet.
    int m_nextPosition = 0;
    // Results by position in the search order, filled by the workers.
    std::vector<std::optional<QList<QRectF>>> m_results;
    int m_runningWorkers = 0;

    // A copy ready for the next search of m_spareDocument, its page tree read: opening a copy reads the
    // page tree up to the current page, which took up to 150 ms for a page far into a long document.
    // Guarded by m_mutex.
    std::unique_ptr<Model::SearchHandle> m_spareCopy;
    const Model::Document* m_spareDocument = nullptr;
    // The pool reads the spare's page tree; nobody else touches the spare meanwhile. Guarded by m_mutex.
    bool m_preparingSpare = false;
    std::atomic<int> m_stopPreparingSpare{0};
};

} // namespace vellum

#endif // VELLUM_SEARCHTASK_H
