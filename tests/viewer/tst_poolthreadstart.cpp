#include "idmthreadsignalstack.h"
#include "threadstarthook.h"
#include "workerpools.h"

#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>

using vellum::WorkerPools;

namespace {

constexpr int kWaitMs = 30000;

enum class Pool
{
    Foreground,
    Background,
    OwnPool, // a pool of the caller's own, with a runnable of its own
};

class FunctionRunnable : public vellum::PoolRunnable
{
public:
    explicit FunctionRunnable(std::function<void()> function) : m_function(std::move(function)) {}

protected:
    void work() override { m_function(); }

private:
    std::function<void()> m_function;
};

// Runs task once on every thread of the pool, each holding its thread until all have started, and returns
// once the threads are idle again. Not through the pool's waitForDone(), which ends its threads.
bool runOnEveryThread(QThreadPool* pool, bool ownRunnable, const std::function<void()>& task)
{
    const int threads = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    // What the tasks did comes before the return, also in the thread sanitizer's view.
    std::atomic<int> ended{0};
    const auto held = [&] {
        task();
        started.release();
        release.tryAcquire(1, kWaitMs);
        ++ended;
    };
    for (int i = 0; i < threads; ++i) {
        if (ownRunnable) {
            WorkerPools::start(pool, new FunctionRunnable(held));
        } else {
            WorkerPools::start(pool, held);
        }
    }
    const bool allStarted = started.tryAcquire(threads, kWaitMs);
    release.release(threads);
    return QTest::qWaitFor([&] { return ended == threads && pool->activeThreadCount() == 0; }, kWaitMs) &&
           allStarted;
}

bool hasSignalStack()
{
    stack_t current{};
    return ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

} // namespace

class TestPoolThreadStart : public QObject
{
    Q_OBJECT

private slots:
    void init() { vellum::setThreadStartHook(nullptr); }
    void cleanup() { vellum::setThreadStartHook(nullptr); }

    // The program sets its thread start hook (a signal stack, so that a stack overflow is reported) once the
    // window's first frame is up; the pools, made and busy before, kept their threads without it for the
    // whole run. Their threads run it before their next work.
    void threadsStartedBeforeTheHookRunItBeforeTheirNextWork_data()
    {
        QTest::addColumn<Pool>("which");
        QTest::newRow("viewer's foreground pool") << Pool::Foreground;
        QTest::newRow("viewer's background pool") << Pool::Background;
        QTest::newRow("own pool, own runnable") << Pool::OwnPool;
    }

    void threadsStartedBeforeTheHookRunItBeforeTheirNextWork()
    {
        QFETCH(Pool, which);
        std::unique_ptr<QThreadPool> ownPool;
        QThreadPool* pool = nullptr;
        switch (which) {
        case Pool::Foreground:
            pool = WorkerPools::foreground();
            break;
        case Pool::Background:
            pool = WorkerPools::background();
            break;
        case Pool::OwnPool:
            ownPool = std::make_unique<QThreadPool>();
            pool = ownPool.get();
            break;
        }
        // The same threads later: a new one would have the sanitizer's signal stack.
        pool->setExpiryTimeout(-1);
        const bool ownRunnable = which == Pool::OwnPool;

        // Every thread started, without a signal stack (one a sanitizer gives every thread is taken away).
        std::mutex mutex;
        QSet<QThread*> threads;
        QVERIFY(runOnEveryThread(pool, ownRunnable, [&] {
            stack_t none{};
            none.ss_flags = SS_DISABLE;
            ::sigaltstack(&none, nullptr);
            const std::lock_guard<std::mutex> lock(mutex);
            threads.insert(QThread::currentThread());
        }));

        vellum::setThreadStartHook([] { Drummel::IDMThreadSignalStack::Install(); });
        std::atomic<int> without{0};
        std::atomic<int> newThreads{0};
        QVERIFY(runOnEveryThread(pool, ownRunnable, [&] {
            if (!hasSignalStack()) {
                ++without;
            }
            const std::lock_guard<std::mutex> lock(mutex);
            if (!threads.contains(QThread::currentThread())) {
                ++newThreads;
            }
        }));
        QVERIFY2(newThreads.load() == 0, "the pool started new threads, which the sanitizer gives a stack");
        QCOMPARE(without.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPoolThreadStart)
#include "tst_poolthreadstart.moc"
