#ifndef VELLUM_WORKERPOOLS_H
#define VELLUM_WORKERPOOLS_H

#include "handover.h"
#include "threadstarthook.h"

#include <QFuture>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace vellum {

namespace Detail {

// What a work hands back, shared by its job and every handle on it; the last of them destroys it, in the
// thread sanitizer's view too (the count is the standard library's).
struct WorkStateBase
{
    // Guards queued: a job still in its pool's queue, which a thread that waits for it may take and run.
    std::mutex mutex;
    QThreadPool* pool = nullptr;
    QRunnable* queued = nullptr;

    // The token of the work's end. Not the state's own address, which is the mutex's: the sanitizer takes
    // each unlock as replacing what was handed over at that address, and a waiter's lock and unlock may
    // come after the end was sent.
    const void* endToken() const { return &m_end; }

private:
    char m_end = 0;
};

template <typename T> struct WorkState : WorkStateBase
{
    std::optional<T> result;
};

template <> struct WorkState<void> : WorkStateBase
{
};

template <typename Work> class Job;

} // namespace Detail

// Work started by WorkerPools::run(): its future (for a watcher, or to cancel it) and its result. Every
// call that learns that the work has ended (isFinished(), join(), hasResult(), result()) also orders what
// the work did before what the caller does next, which the pool's own signalling does not show the thread
// sanitizer. Copies share the work; a default-made handle has none.
template <typename T> class PoolWork
{
public:
    PoolWork() = default;

    // An empty work's future is a cancelled one, as a default QFuture.
    QFuture<void> future() const { return m_future ? *m_future : QFuture<void>(); }
    bool isValid() const { return m_state != nullptr; }
    void cancel()
    {
        if (m_future) {
            m_future->cancel();
        }
    }
    bool isCanceled() const { return m_future ? m_future->isCanceled() : true; }

    bool isFinished() const
    {
        if (m_state == nullptr) {
            return true;
        }
        if (!m_future->isFinished()) {
            return false;
        }
        Handover::receive(m_state->endToken());
        return true;
    }

    // Waits for the work to end; one still queued runs here at once, so that the wait never sits behind
    // other queued work.
    void join() const
    {
        if (m_state == nullptr) {
            return;
        }
        QRunnable* taken = nullptr;
        {
            const std::lock_guard<std::mutex> lock(m_state->mutex);
            if (m_state->queued != nullptr && m_state->pool->tryTake(m_state->queued)) {
                taken = std::exchange(m_state->queued, nullptr);
            }
        }
        if (taken != nullptr) {
            taken->run();
            delete taken;
        }
        m_future->waitForFinished();
        Handover::receive(m_state->endToken());
    }

    // Once finished: false for a work cancelled before it ran.
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>> bool hasResult() const
    {
        return isFinished() && m_state != nullptr && m_state->result.has_value();
    }
    // Once finished, and hasResult().
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>> const U& result() const
    {
        Handover::receive(m_state->endToken());
        return *m_state->result;
    }

private:
    template <typename Work> friend class Detail::Job;

    PoolWork(QFuture<void> future, std::shared_ptr<Detail::WorkState<T>> state)
        : m_future(std::move(future)), m_state(std::move(state))
    {
    }

    // Engaged with the state: a default QFuture allocates its shared state, and a page item holds empty
    // works by the thousand.
    mutable std::optional<QFuture<void>> m_future;
    std::shared_ptr<Detail::WorkState<T>> m_state;
};

namespace Detail {

// The job is the token of its start: the pool thread knows it without reading what the starting thread
// wrote. Its state is the token of its end.
template <typename Work> class Job final : public QRunnable
{
public:
    using Result = std::invoke_result_t<Work>;

    Job(QThreadPool* pool, Work work)
        : m_pool(pool), m_work(std::move(work)), m_state(std::make_shared<WorkState<Result>>())
    {
        m_state->pool = pool;
        m_state->queued = this;
        m_promise.start();
    }

    // After the run, on the pool thread: for whoever waits for the pool to run dry.
    ~Job() override { Handover::send(m_pool); }

    PoolWork<Result> handle() { return PoolWork<Result>(m_promise.future(), m_state); }

    void run() override
    {
        // Also on a thread that started before the program set its hook.
        runThreadStartHookOnce();
        Handover::receive(this);
        {
            const std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->queued = nullptr;
        }
        if (!m_promise.isCanceled()) {
            if constexpr (std::is_void_v<Result>) {
                (*m_work)();
            } else {
                m_state->result.emplace((*m_work)());
            }
        }
        // What the work holds (the pages it read, their owner) goes before anyone learns that it has ended.
        m_work.reset();
        Handover::send(m_state->endToken());
        m_state.reset();
        m_promise.finish();
    }

private:
    QThreadPool* const m_pool;
    std::optional<Work> m_work;
    std::shared_ptr<WorkState<Result>> m_state;
    QPromise<void> m_promise;
};

} // namespace Detail

// A runnable of the caller's own on a pool (one it may take back with QThreadPool::tryTake(), say): what
// the caller wrote before WorkerPools::start() comes before work(), and what work() did before whoever
// waits for the pool to run dry.
class PoolRunnable : public QRunnable
{
public:
    void run() final
    {
        runThreadStartHookOnce();
        Handover::receive(this);
        // Read first: work() may delete this runnable.
        QThreadPool* const pool = m_pool;
        work();
        Handover::send(pool);
    }

protected:
    virtual void work() = 0;

private:
    friend class WorkerPools;

    QThreadPool* m_pool = nullptr;
};

// The viewer's own thread pools, for every piece of work that reads a document. Qt's raster engine splits
// large fills and image draws across QThreadPool::globalInstance() and waits for them; work that queues on
// a document's lock must never sit there, or every paint waits behind it.
//
// Made on first use from any thread. As the application object goes, it waits for their work before the
// objects that work posts its results to go.
class WorkerPools
{
public:
    // What the pages on screen need: renders of tiles and thumbnails, page items' links, annotations,
    // form fields and text.
    static QThreadPool* foreground();
    // Work that may take long and must not delay the screen: the background page fetch, searches, the
    // search results' text jobs, closing search copies.
    static QThreadPool* background();

    // Starts work on the pool. What the caller wrote before, the work's captures included, comes before the
    // work also in the thread sanitizer's view, which does not see the pool's own queue.
    template <typename Work, typename = std::enable_if_t<!std::is_convertible_v<Work, PoolRunnable*>>>
    static void start(QThreadPool* pool, Work work, int priority = 0)
    {
        run(pool, std::move(work), priority);
    }

    static void start(QThreadPool* pool, PoolRunnable* runnable, int priority = 0)
    {
        runnable->m_pool = pool;
        Handover::send(runnable);
        pool->start(runnable, priority);
    }

    // As start(), with a handle on the work and its result.
    template <typename Work>
    static PoolWork<std::invoke_result_t<Work>> run(QThreadPool* pool, Work work, int priority = 0)
    {
        auto* job = new Detail::Job<Work>(pool, std::move(work));
        PoolWork<std::invoke_result_t<Work>> handle = job->handle();
        Handover::send(job);
        pool->start(job, priority);
        return handle;
    }

    // Marks the work of a thread of the viewer's own that reads documents beside the pools (a search's)
    // from its construction, before the thread starts, to its destruction, so that waitForDone() waits for
    // it too.
    class OwnThreadWork
    {
    public:
        OwnThreadWork();
        ~OwnThreadWork();

    private:
        Q_DISABLE_COPY_MOVE(OwnThreadWork)
    };

    // Waits for both pools to run dry and for the work marked with OwnThreadWork to end; false when msecs
    // (negative: no limit) passed first. For tests and the end of the program.
    static bool waitForDone(int msecs = -1);
    // The same for a pool of the caller's own that work was started on with start() or run() (tests).
    static bool waitForDone(QThreadPool* pool, int msecs = -1)
    {
        if (!pool->waitForDone(msecs)) {
            return false;
        }
        Handover::receive(pool);
        return true;
    }

    // Lets work that nobody waits for any more end by itself: drop runs on the GUI thread with its result
    // once it has ended, or at the latest as the application object goes, after the pools have run dry.
    // A cancelled work that never ran has no result, and drop does not run. GUI thread.
    template <typename T> static void abandon(const PoolWork<T>& work, std::function<void(const T&)> drop)
    {
        abandonWork(work.future(), [work, drop] {
            if (work.hasResult()) {
                drop(work.result());
            }
        });
    }

private:
    static void abandonWork(const QFuture<void>& future, std::function<void()> drop);
};

} // namespace vellum

#endif // VELLUM_WORKERPOOLS_H
