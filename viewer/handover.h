#ifndef VELLUM_HANDOVER_H
#define VELLUM_HANDOVER_H

// Marks where data passes from one thread to another through Qt's thread pools, event queues, futures or
// thread ends, whose own synchronisation (futexes inside Qt Core) the thread sanitizer does not see: what
// the sending thread wrote before send() comes before what the receiving thread reads after receive() with
// the same token. The receiving side calls receive() before it reads anything the sender wrote, the token
// included, so a token is an address the receiver knows by itself (its own object, say).
// Compiles to nothing without the sanitizer.

#include <QFuture>
#include <QFutureInterface>
#include <QRunnable>
#include <QThreadPool>
#include <QThreadStorage>

#include <mutex>
#include <optional>
#include <type_traits>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace vellum {
namespace Handover {

inline void send([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void receive([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

#if defined(__SANITIZE_THREAD__)
inline std::recursive_mutex& postLock()
{
    static std::recursive_mutex s_lock;
    return s_lock;
}
#endif

// Qt's event queue: a queued call or signal copies what it carries while it posts it, after anything the
// sender could mark. So under the sanitizer a post (or an emit that may queue) happens while a Posting
// holds one lock, which the receiving side takes too, by receivePosted(), once the call or event has come
// and before it reads what it carries.
class Posting
{
public:
    Posting() {}
    ~Posting() {}
    Posting(const Posting&) = delete;
    Posting& operator=(const Posting&) = delete;

private:
#if defined(__SANITIZE_THREAD__)
    const std::lock_guard<std::recursive_mutex> m_lock{postLock()};
#endif
};

inline void receivePosted()
{
#if defined(__SANITIZE_THREAD__)
    const std::lock_guard<std::recursive_mutex> lock(postLock());
#endif
}

namespace Detail {

struct ThreadEnd
{
    const void* token;
    ~ThreadEnd() { send(token); }
};

// The state a future shares with its copies: a token every copy knows by itself.
inline const void* token(QFutureInterfaceBase future)
{
    return &future.resultStoreBase();
}

// The job is the token: the pool thread knows it without reading what the starting thread wrote.
template <typename Work> class Job : public QRunnable
{
public:
    using Result = std::invoke_result_t<Work>;

    Job(QThreadPool* pool, Work work) : m_pool(pool), m_work(std::move(work))
    {
        m_promise.setThreadPool(pool);
        m_promise.setRunnable(this);
        m_promise.reportStarted();
    }

    // As the job goes, after its future has finished. Its copy of the future may be the last and destroy a
    // result that another thread read under the future's lock, or the other side's may be: taking up what
    // the lock's last holder let go orders the reads before, marking the state orders the work before
    // whoever drops the future last (received()). And to whoever waits for the pool to run dry.
    ~Job() override
    {
        Handover::receive(&m_promise.mutex());
        Handover::send(token(m_promise));
        Handover::send(m_pool);
    }

    QFuture<Result> future() { return m_promise.future(); }

    void run() override
    {
        Handover::receive(this);
        if (!m_promise.isCanceled()) {
            if constexpr (std::is_void_v<Result>) {
                (*m_work)();
            } else {
                m_promise.reportAndMoveResult((*m_work)());
            }
        }
        // What the work holds (the pages it read, their owner) goes before anyone learns that it has ended.
        m_work.reset();
        Handover::send(token(m_promise));
        m_promise.reportFinished();
    }

private:
    QThreadPool* const m_pool;
    std::optional<Work> m_work;
    QFutureInterface<Result> m_promise;
};

} // namespace Detail

// The end of a thread that Qt started, for one who learns of it (QThread::wait(), isFinished(), finished())
// and then calls receive(token): what the thread did, Qt's own last reads of its QThread object as it emits
// finished() included. Called on the thread; Qt sends the mark as it drops the thread's own storage, after
// finished() and before wait() returns.
inline void sendAtThreadEnd([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    static QThreadStorage<Detail::ThreadEnd*> s_ends;
    s_ends.setLocalData(new Detail::ThreadEnd{token});
#endif
}

// As QtConcurrent::run: what the caller wrote before, the work's captures included, comes before the work.
// Its result reaches the future under the future's mutex, which the sanitizer sees. Waiting for a future
// whose work has not started runs it there.
template <typename Work>
QFuture<std::invoke_result_t<Work>> run(QThreadPool* pool, Work work, int priority = 0)
{
    auto* job = new Detail::Job<Work>(pool, std::move(work));
    QFuture<std::invoke_result_t<Work>> future = job->future();
    send(job);
    pool->start(job, priority);
    return future;
}

// What a work started by run() did comes before what follows: after its future has finished (a watcher's
// signal), or after waiting for it. Also right before a copy of its future goes that may be the last one,
// whichever side holds it: the last copy destroys the result, which the other side may have read.
template <typename T> void received(const QFuture<T>& future)
{
    const void* const state = Detail::token(QFutureInterfaceBase::get(future));
    receive(state);
    send(state);
}

template <typename T> void join(QFuture<T> future)
{
    future.waitForFinished();
    received(future);
}

// What every work that run() started on the pool did, once the pool has run dry (QThreadPool::waitForDone).
inline void receivePoolDone(const QThreadPool* pool)
{
    receive(pool);
}

} // namespace Handover
} // namespace vellum

#endif // VELLUM_HANDOVER_H
