#include "foundationthread.h"
#include "idmthreadsignalstack.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace Drummel {
namespace {

struct ThreadState
{
    std::mutex mutex; // guards the members; never held while waiting for the thread
    QThread* thread = nullptr;
    // Parent of the transfers. Kept until the thread has ended: transfers queued before the end still
    // start on it (and end at once). Deleted by the thread itself once its event loop has ended.
    QObject* context = nullptr;
    bool ending = false; // the application object is ending: nothing new is queued or started
};

ThreadState& state()
{
    static ThreadState* s = new ThreadState; // outlives every static that may still post
    return *s;
}

// Runs in the application object's destructor.
void endThread()
{
    ThreadState& s = state();
    QThread* thread = nullptr;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.ending = true;
        thread = s.thread;
    }
    if (thread) {
        thread->quit();
        thread->wait();
    }
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.thread = nullptr;
        s.context = nullptr;
    }
    delete thread;
}

// Runs once the application object is gone, so that a later one may start the thread again.
void allowNewThread()
{
    ThreadState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.ending = false;
}

} // namespace

bool FoundationThread::post(std::function<void()> function)
{
    ThreadState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (s.ending || !app) {
        return false;
    }
    if (!s.thread) {
        s.thread = new QThread;
        s.thread->setObjectName(QStringLiteral("DMFoundation2"));
        s.context = new QObject;
        s.context->moveToThread(s.thread);
        QObject* context = s.context;
        // Both emitted on the thread itself, the first before its event loop starts, the second after
        // it has stopped.
        QObject::connect(s.thread, &QThread::started, [] { IDMThreadSignalStack::Install(); });
        QObject::connect(s.thread, &QThread::finished, [context] {
            QObject* const ending = context;
            // After the last post (the end is asked for under the lock), whose functions still queued go
            // with the context; before endThread() takes the lock again and drops this connection.
            {
                const std::lock_guard<std::mutex> lock(state().mutex);
            }
            delete ending;
        });
        // Emitted after the application object has stopped being the instance.
        QObject::connect(app, &QObject::destroyed, allowNewThread);
        s.thread->start();
        qAddPostRoutine(endThread);
    }
    // Posted under the lock, which the thread takes before it runs the function: what the caller wrote comes
    // before the function also for the thread sanitizer, which does not see Qt's event queue.
    QMetaObject::invokeMethod(
        s.context,
        [function = std::move(function)] {
            {
                const std::lock_guard<std::mutex> lock(state().mutex);
            }
            function();
        },
        Qt::QueuedConnection);
    return true;
}

bool FoundationThread::isCurrent()
{
    ThreadState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.thread && QThread::currentThread() == s.thread;
}

QObject* FoundationThread::context()
{
    ThreadState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.ending ? nullptr : s.context;
}

} // namespace Drummel
