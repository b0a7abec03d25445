#include "workerpools.h"

#include "handover.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vellum {

namespace {

struct Pools
{
    Pools()
    {
        foreground.setObjectName(QStringLiteral("vellum foreground"));
        background.setObjectName(QStringLiteral("vellum background"));
        // In the application object's destructor, before its children (the couriers work posts to) go.
        qAddPostRoutine([] { WorkerPools::waitForDone(); });
        // Each thread runs the program's thread start hook before its first job once the hook is set
        // (Job, PoolRunnable), whenever the pool was made, so that a render's stack overflow is reported.
    }

    // Destroyed at exit, after the application object: work started as its children went (a search
    // closing its copies) ends here.
    QThreadPool foreground;
    QThreadPool background;
};

Pools& pools()
{
    static Pools s_pools;
    return s_pools;
}

// The work marked with OwnThreadWork. Never destroyed: such a thread may still end after the statics.
struct OwnThreads
{
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0; // guarded by mutex
};

OwnThreads& ownThreads()
{
    static OwnThreads& s_threads = *new OwnThreads;
    return s_threads;
}

// Work that nobody waits for: drops its result once it ends. A child of the application object, so that
// it goes with it even when the end came too late for the event loop.
class AbandonedWork : public QObject
{
public:
    AbandonedWork(const QFuture<void>& future, std::function<void()> drop)
        : QObject(QCoreApplication::instance()), m_drop(std::move(drop))
    {
        QObject::connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
            dropResult();
            deleteLater();
        });
        m_watcher.setFuture(future);
    }
    ~AbandonedWork() override
    {
        // The pools have run dry before the application object deletes its children.
        if (m_watcher.isFinished()) {
            dropResult();
        }
    }

private:
    void dropResult()
    {
        if (m_drop) {
            std::exchange(m_drop, {})();
        }
    }

    QFutureWatcher<void> m_watcher;
    std::function<void()> m_drop;
};

} // namespace

void WorkerPools::abandonWork(const QFuture<void>& future, std::function<void()> drop)
{
    new AbandonedWork(future, std::move(drop));
}

QThreadPool* WorkerPools::foreground()
{
    return &pools().foreground;
}

QThreadPool* WorkerPools::background()
{
    return &pools().background;
}

WorkerPools::OwnThreadWork::OwnThreadWork()
{
    OwnThreads& threads = ownThreads();
    const std::lock_guard<std::mutex> lock(threads.mutex);
    ++threads.running;
}

WorkerPools::OwnThreadWork::~OwnThreadWork()
{
    OwnThreads& threads = ownThreads();
    const std::lock_guard<std::mutex> lock(threads.mutex);
    if (--threads.running == 0) {
        threads.ended.notify_all();
    }
}

bool WorkerPools::waitForDone(int msecs)
{
    const QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    Pools& all = pools();
    OwnThreads& threads = ownThreads();
    const auto threadsEnded = [&threads, &deadline] {
        std::unique_lock<std::mutex> lock(threads.mutex);
        if (deadline.isForever()) {
            threads.ended.wait(lock, [&threads] { return threads.running == 0; });
            return true;
        }
        return threads.ended.wait_for(lock,
                                      std::chrono::milliseconds(qMax<qint64>(0, deadline.remainingTime())),
                                      [&threads] { return threads.running == 0; });
    };
    // Work on one pool may queue work on the other (a finished search closes its copies), and a search's
    // thread on both, so all are asked again until all are idle at once.
    for (;;) {
        if (!all.foreground.waitForDone(int(deadline.remainingTime())) ||
            !all.background.waitForDone(int(deadline.remainingTime())) || !threadsEnded()) {
            return false;
        }
        if (all.foreground.activeThreadCount() == 0 && all.background.activeThreadCount() == 0 &&
            threadsEnded()) {
            // What every job did, its end included: each marks its pool as it goes.
            Handover::receive(&all.foreground);
            Handover::receive(&all.background);
            return true;
        }
    }
}

} // namespace vellum
