#ifndef VELLUM_DOCUMENTSEARCH_H
#define VELLUM_DOCUMENTSEARCH_H

#include "courier.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

namespace vellum {

namespace Model {
class Document;
class Page;
} // namespace Model

class SearchTask;

// The search state of one document view: the task that searches, those retired while they still ran,
// and the scan that tells a document without text from a search without matches.
// Its signals come on the GUI thread, and only for the run started last. GUI thread only.
class DocumentSearch : public QObject
{
    Q_OBJECT

public:
    explicit DocumentSearch(QObject* parent = nullptr);
    // Stops as stop() does.
    ~DocumentSearch() override;

    // The document of the searches to come, sharing its ownership as its pages do: the work on them holds
    // it, so that stopping never waits for that work; null: it waits.
    void setSharedDocument(std::shared_ptr<const Model::Document> document)
    {
        m_sharedDocument = std::move(document);
    }

    // Searches through copies of the document of the search's own, so that rendering and text fetches
    // never wait for the search; an earlier run is cancelled without waiting for it (a page of a damaged
    // file may take seconds). Also starts the scan for text once per document.
    void start(const Model::Document* document, const QList<Model::Page*>& pages, const QString& text,
               bool matchCase, bool wholeWords, int beginAtPage, bool parallelExecution);
    // The task's thread ends by itself and finished() follows; nothing here waits for it.
    void cancel();

    // Before the pages and the document go: cancels the tasks and forgets the copy of the document kept for
    // the next search. Tasks still running are left to end by themselves, holding the pages and the
    // document, or waited for when no shared document was given.
    void stopTasks();
    // Cancels the scan, which holds the pages it reads or is waited for as above; a search whose end
    // waited for its answer reports finished() now.
    void stopTextScan();
    // For a view that goes: stops the tasks and the scan as above, without reporting.
    void stop();

    bool wasCanceled() const;
    int progress() const;
    QString text() const;
    bool matchCase() const;
    bool wholeWords() const;

    // Whether some page has text. Asked before any search of the document, starts the scan; while the scan
    // runs, waits for its answer. The pages are never read on the calling thread.
    bool hasSearchableText(const QList<Model::Page*>& pages);

    // The task of the current run.
    SearchTask* task() const { return m_task; }

    // Test hook: how long start() waits for a cancelled run to end before it leaves it to end by itself;
    // returns the grace it replaces.
    static int setCancelGrace(int milliseconds);

signals:
    // index counts from 0 in the page list; results are in page points and may be empty.
    void resultsReady(int index, const QList<QRectF>& results);
    void progressChanged(int progress);
    // A complete search reports once the scan for text has its answer.
    void finished();

private:
    Q_DISABLE_COPY_MOVE(DocumentSearch)

    // Routes the task's notifications through the courier, stamped with the run.
    void connectTask();
    // A cancelled task that has not ended after a short grace is kept, and the search gets a new one, so
    // that starting a search never waits for the one before. Retired tasks delete themselves when they end,
    // also after this object has gone.
    void retireTask();
    void onTaskFinished();
    void startTextScan(const QList<Model::Page*>& pages);
    void onTextScanFinished(bool hasText);

    Courier m_courier;

    SearchTask* m_task = nullptr;
    QList<QPointer<SearchTask>> m_retiredTasks;
    // Moves on with every search started: the task's notifications carry the run they belong to, so
    // that those still queued from an earlier search are dropped once a new one has started.
    const std::shared_ptr<Generation> m_run = std::make_shared<Generation>();
    // Held by the relays of the tasks' signals while they run; see connectTask().
    const std::shared_ptr<std::mutex> m_relayMutex = std::make_shared<std::mutex>();
    // Cleared, under the relay lock, when the current task is retired; see connectTask().
    std::shared_ptr<bool> m_relaysOpen;
    // finished() of a complete search waits for the answer of hasSearchableText().
    bool m_finishedPending = false;

    std::shared_ptr<const Model::Document> m_sharedDocument;

    // The page scan behind hasSearchableText(): started by the first search of a document, stopped and
    // waited for before the pages go.
    enum class TextScan
    {
        Unknown,
        Scanning,
        Yes,
        No
    };
    TextScan m_textScan = TextScan::Unknown;
    PoolWork<bool> m_textScanWork;
    // The scan's answer, waited for without QFuture's habit of running a scan not yet begun on the thread
    // that waits.
    std::shared_future<bool> m_textScanAnswer;
    // Shared with the scan under way, which it stops.
    std::shared_ptr<std::atomic<bool>> m_textScanCanceled;
    // Moves on when a scan is stopped, so that its answer still queued is dropped.
    Generation m_textScanGeneration;
};

} // namespace vellum

#endif // VELLUM_DOCUMENTSEARCH_H
