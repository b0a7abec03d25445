#include "dmdispatchqueue.h"

#include "idmlogconfig.h"
#include "idmthreadsignalstack.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <mutex>

namespace Drummel {
namespace {

struct GlobalQueue
{
    std::mutex mutex; // guards the members; never held while waiting for the pool
    QThreadPool* pool = nullptr;
    bool ended = false;
};

// Held while a function is posted to the main thread, and taken there before it runs: what the caller wrote
// comes before the function also for the thread sanitizer, which does not see Qt's event queue.
std::mutex& mainQueueLock()
{
    static std::mutex* s_lock = new std::mutex; // outlives every static that may still queue
    return *s_lock;
}

GlobalQueue& globalQueue()
{
    static GlobalQueue* s_queue = new GlobalQueue; // outlives every static that may still queue
    return *s_queue;
}

// Runs while the application object ends, before its widgets go.
void endGlobalQueue()
{
    QThreadPool* pool = nullptr;
    {
        GlobalQueue& queue = globalQueue();
        const std::lock_guard<std::mutex> lock(queue.mutex);
        queue.ended = true;
        pool = std::exchange(queue.pool, nullptr);
    }
    delete pool; // waits for the functions that run
}

} // namespace

bool DMDispatchQueue::asyncMain(std::function<void()> function)
{
    if (!function) {
        return true;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        IDMLogConfig::Warning("DMDispatchQueue drops a main-queue function: no application object");
        return false;
    }
    const std::lock_guard<std::mutex> lock(mainQueueLock());
    QMetaObject::invokeMethod(
        app,
        [function = std::move(function)] {
            {
                const std::lock_guard<std::mutex> lock(mainQueueLock());
            }
            function();
        },
        Qt::QueuedConnection);
    return true;
}

bool DMDispatchQueue::asyncGlobal(std::function<void()> function)
{
    if (!function) {
        return true;
    }
    GlobalQueue& queue = globalQueue();
    const std::lock_guard<std::mutex> lock(queue.mutex);
    if (queue.ended || QCoreApplication::instance() == nullptr) {
        IDMLogConfig::Warning("DMDispatchQueue drops a global-queue function: the application has ended");
        return false;
    }
    if (queue.pool == nullptr) {
        queue.pool = new QThreadPool;
        queue.pool->setObjectName(QStringLiteral("DMBaseService"));
        qAddPostRoutine(endGlobalQueue);
    }
    // Started under the queue's lock, which the function takes first, as the main queue's do.
    queue.pool->start([function = std::move(function)] {
        {
            const std::lock_guard<std::mutex> lock(globalQueue().mutex);
        }
        // So that a stack overflow on a pool thread is reported too.
        IDMThreadSignalStack::Install();
        function();
    });
    return true;
}

bool DMDispatchQueue::isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace Drummel
