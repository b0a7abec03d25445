#include "foundationthread.h"
#include "idmthreadsignalstack.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <future>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace Drummel {
namespace {

struct ThreadState
{
    std::mutex mutex; // guards the members; never held while waiting for the thread
    // Joined, not only waited for: a QThread is detached, and its wait() returns before the thread has
    // run its thread-exit destructors, where the libraries free their per-thread state (OpenSSL's among
    // them, which curl and Qt's TLS configuration set up there). Those met the process's own clean-up
    // at exit once the program went on right after the application object's end: a double free.
    std::thread thread;
    std::thread::id id;
    QThread* qtThread = nullptr; // Qt's face of the thread, valid until it is joined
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

// The thread's whole life: an event loop for the context, which it makes and publishes first.
void runThread(std::promise<std::pair<QObject*, QThread*>>& started)
{
    pthread_setname_np(pthread_self(), "DMFoundation2");
    IDMThreadSignalStack::Install();
    auto context = std::make_unique<QObject>();
    QEventLoop loop;
    QThread* const thread = QThread::currentThread();
    thread->setObjectName(QStringLiteral("DMFoundation2"));
    started.set_value({context.get(), thread});
    loop.exec();
    // After the last post (the end is asked for under the lock), whose functions still queued go with
    // the context.
    {
        const std::lock_guard<std::mutex> lock(state().mutex);
    }
    context.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs in the application object's destructor.
void endThread()
{
    ThreadState& s = state();
    std::thread thread;
    QThread* qtThread = nullptr;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.ending = true;
        thread = std::move(s.thread);
        qtThread = s.qtThread;
    }
    if (thread.joinable()) {
        // Ends the loop also when it has not begun yet.
        qtThread->quit();
        thread.join();
    }
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.id = std::thread::id();
    s.qtThread = nullptr;
    s.context = nullptr;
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
    if (!s.thread.joinable()) {
        // The thread makes its context itself and takes no lock before it has published it.
        std::promise<std::pair<QObject*, QThread*>> started;
        std::future<std::pair<QObject*, QThread*>> context = started.get_future();
        s.thread = std::thread([started = std::move(started)]() mutable { runThread(started); });
        s.id = s.thread.get_id();
        std::tie(s.context, s.qtThread) = context.get();
        // Emitted after the application object has stopped being the instance.
        QObject::connect(app, &QObject::destroyed, allowNewThread);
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
    return s.id != std::thread::id() && std::this_thread::get_id() == s.id;
}

QObject* FoundationThread::context()
{
    ThreadState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.ending ? nullptr : s.context;
}

} // namespace Drummel
