#include "documentsearch.h"

#include "model/page.h"
#include "view/deferredpage.h"
#include "view/searchtask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace vellum {

namespace {

// Well within the longest stall the window may have, and longer than a cancelled run takes to end but for
// a page that takes seconds.
constexpr int kCancelGraceMilliseconds = 20;
std::atomic<int> s_cancelGraceMilliseconds{kCancelGraceMilliseconds};

bool hasText(const Model::Page* page, const std::atomic<bool>& canceled)
{
    // A page still to arrive has its own size only once made; a scan stopped meanwhile gives up waiting
    // for the document.
    if (const auto* deferred = dynamic_cast<const DeferredPage*>(page)) {
        deferred->resolve([&canceled] { return canceled.load(); });
    }
    if (canceled.load()) {
        return false;
    }
    return !page->cachedText(QRectF(QPointF(), page->size())).isEmpty();
}

} // namespace

int DocumentSearch::setCancelGrace(int milliseconds)
{
    return s_cancelGraceMilliseconds.exchange(milliseconds);
}

DocumentSearch::DocumentSearch(QObject* parent) : QObject(parent), m_task(new SearchTask(this))
{
    connectTask();
}

DocumentSearch::~DocumentSearch()
{
    stop();
    // The relays go with this object: those a task's thread ran (its finished() included, which comes
    // after its last hand-over) are over.
    const std::lock_guard<std::mutex> lock(*m_relayMutex);
}

void DocumentSearch::stop()
{
    stopTasks();
    if (m_textScanCanceled != nullptr) {
        m_textScanCanceled->store(true);
    }
    if (m_sharedDocument == nullptr) {
        m_textScanWork.join();
    }
    // Tasks still running go on without this object and end by themselves.
    for (const QPointer<SearchTask>& task : std::as_const(m_retiredTasks)) {
        if (task != nullptr) {
            task->setParent(QCoreApplication::instance());
        }
    }
}

void DocumentSearch::connectTask()
{
    // The task emits from its own thread. Each notification is stamped there with the run that sent it
    // (a run does not change while the thread runs) and carried over by the courier, which drops one of
    // an earlier run, so a new search never sees what a cancelled one had already queued.
    // A retired task may still be inside a relay as this object goes: the relay touches only what it holds.
    // Relays run under a lock that retiring a task takes to disconnect them, so that they end before Qt may
    // destroy them (in the thread sanitizer's view too, which does not see Qt's own count of their users).
    // A disconnect does not stop an emission that has already begun: a relay can still be called after its
    // task was retired and the run moved on, and would stamp the old run's result with the new run. Such a
    // relay finds itself closed and posts nothing.
    m_relaysOpen = std::make_shared<bool>(true);
    const auto relay = [link = m_courier.link(), run = m_run, mutex = m_relayMutex,
                        open = m_relaysOpen](std::function<void()> deliver) {
        const std::lock_guard<std::mutex> lock(*mutex);
        if (*open) {
            link->post(*run, run->value(), std::move(deliver));
        }
    };
    connect(
        m_task, &SearchTask::resultsReady, this,
        [this, relay](int index, const QList<QRectF>& results) {
            relay([this, index, results] { emit resultsReady(index, results); });
        },
        Qt::DirectConnection);
    connect(
        m_task, &SearchTask::progressChanged, this,
        [this, relay](int progress) { relay([this, progress] { emit progressChanged(progress); }); },
        Qt::DirectConnection);
    connect(
        m_task, &QThread::finished, this, [this, relay] { relay([this] { onTaskFinished(); }); },
        Qt::DirectConnection);
}

void DocumentSearch::retireTask()
{
    m_retiredTasks.removeIf([](const QPointer<SearchTask>& task) { return task.isNull(); });

    SearchTask* retired = std::exchange(m_task, new SearchTask(this));
    {
        // The task's thread may be inside a relay: the relays go once it is out.
        const std::lock_guard<std::mutex> lock(*m_relayMutex);
        *m_relaysOpen = false;
        retired->disconnect(this);
    }
    m_retiredTasks.append(retired);
    // Queued: the task's thread emits finished() before it has quite ended. The connection holds the pages
    // and the document the task searches until the task goes; its copy must not outlive the document.
    connect(
        retired, &QThread::finished, retired,
        [retired, owner = m_sharedDocument] {
            retired->forgetDocument();
            retired->deleteLater();
        },
        Qt::QueuedConnection);
    if (retired->isFinished()) {
        retired->forgetDocument();
        retired->deleteLater();
    }

    connectTask();
}

void DocumentSearch::start(const Model::Document* document, const QList<Model::Page*>& pages,
                           const QString& text, bool matchCase, bool wholeWords, int beginAtPage,
                           bool parallelExecution)
{
    // A cancelled run ends within a page as a rule, and its task keeps its copy of the document ready for
    // this search: a new task would open and read the document anew, for a page far into a long document
    // a tenth of a second. Only a run that goes on longer is left to end by itself.
    m_task->cancel();
    if (!m_task->wait(QDeadlineTimer(s_cancelGraceMilliseconds.load()))) {
        retireTask();
    }

    // From here on, whatever the earlier run still has queued is stale.
    m_run->advance();
    m_finishedPending = false;

    startTextScan(pages);

    m_task->start(document, pages, text, matchCase, wholeWords, beginAtPage, parallelExecution);
}

void DocumentSearch::cancel()
{
    m_task->cancel();
}

void DocumentSearch::stopTasks()
{
    m_task->cancel();
    if (m_sharedDocument != nullptr) {
        // Nothing waits: a task still running is retired and ends by itself. What its run still has queued
        // is stale, and the run ends as a cancelled one does.
        if (m_task->isRunning()) {
            retireTask();
            m_run->advance();
            m_courier.post(*m_run, m_run->value(), [this] { emit finished(); });
        }
        m_task->forgetDocument();
        for (const QPointer<SearchTask>& task : std::as_const(m_retiredTasks)) {
            if (task != nullptr) {
                task->cancel();
            }
        }
        return;
    }
    m_task->wait();
    m_task->forgetDocument();

    for (const QPointer<SearchTask>& task : std::exchange(m_retiredTasks, {})) {
        if (task != nullptr) {
            task->cancel();
            task->wait();
            // Its copy of the document must not outlive the document.
            task->forgetDocument();
        }
    }
}

void DocumentSearch::onTaskFinished()
{
    // The document tab asks hasSearchableText() when a search ends without matches; the answer is
    // ready by then.
    if (!m_task->wasCanceled() && m_textScan == TextScan::Scanning) {
        m_finishedPending = true;
        return;
    }

    emit finished();
}

void DocumentSearch::startTextScan(const QList<Model::Page*>& pages)
{
    if (m_textScan != TextScan::Unknown || pages.isEmpty()) {
        return;
    }

    m_textScanCanceled = std::make_shared<std::atomic<bool>>(false);
    m_textScan = TextScan::Scanning;

    // The scan holds the pages, so stopping it never waits for it.
    const auto answer = std::make_shared<std::promise<bool>>();
    m_textScanAnswer = answer->get_future().share();
    m_textScanWork = m_courier.run(
        m_textScanGeneration,
        [pages, canceled = m_textScanCanceled, owner = m_sharedDocument, answer] {
            bool found = false;
            for (const Model::Page* page : pages) {
                if (canceled->load()) {
                    break;
                }
                if (hasText(page, *canceled)) {
                    found = true;
                    break;
                }
            }
            answer->set_value(found);
            return found;
        },
        [this](bool hasText) { onTextScanFinished(hasText); });
}

void DocumentSearch::onTextScanFinished(bool hasText)
{
    m_textScan = hasText ? TextScan::Yes : TextScan::No;

    if (std::exchange(m_finishedPending, false)) {
        emit finished();
    }
}

void DocumentSearch::stopTextScan()
{
    if (m_textScan == TextScan::Scanning) {
        m_textScanCanceled->store(true);
        if (m_sharedDocument == nullptr) {
            m_textScanWork.join();
        }
    }
    // An answer still queued belongs to the pages that go.
    m_textScanGeneration.advance();
    m_textScan = TextScan::Unknown;

    // The search itself has ended; only its answer about text is gone with the pages.
    if (std::exchange(m_finishedPending, false)) {
        emit finished();
    }
}

bool DocumentSearch::hasSearchableText(const QList<Model::Page*>& pages)
{
    switch (m_textScan) {
    case TextScan::Yes:
        return true;
    case TextScan::No:
        return false;
    case TextScan::Unknown:
        // No search has run on this document yet.
        startTextScan(pages);
        break;
    case TextScan::Scanning:
        break;
    }
    // Its answer also comes queued, as after a search.
    return m_textScan == TextScan::Scanning ? m_textScanAnswer.get() : false;
}

bool DocumentSearch::wasCanceled() const
{
    return m_task->wasCanceled();
}

int DocumentSearch::progress() const
{
    return m_task->progress();
}

QString DocumentSearch::text() const
{
    return m_task->text();
}

bool DocumentSearch::matchCase() const
{
    return m_task->matchCase();
}

bool DocumentSearch::wholeWords() const
{
    return m_task->wholeWords();
}

} // namespace vellum
