#include "foundationthread.h"
#include "idmthreadsignalstack.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <future>
#include <new>
#include <shared_mutex>
#include <thread>

#include <pthread.h>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace Drummel {
namespace {

// Marks the hand-over of one posted function through Qt's event queue, whose own synchronisation the
// thread sanitizer does not see: what the poster wrote before it posted comes before the function, and
// nothing else. A token per post, so that two posters are not ordered by posting.
void sendMark([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

void receiveMark([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// A function posted to the thread; the event is its hand-over's token, which the thread knows as it comes.
class PostedFunction final : public QEvent
{
public:
    explicit PostedFunction(std::function<void()> function)
        : QEvent(QEvent::User), m_function(std::move(function))
    {
    }
    // Also when the thread ends before it runs: the function goes on the thread, after what its poster did.
    ~PostedFunction() override { receiveMark(static_cast<QEvent*>(this)); }

    // Qt writes the event's first bytes in its own code, which the sanitizer does not see: only the
    // allocation would count as the poster's write of them, and the type is read before the mark.
    static void* operator new(std::size_t size)
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_ignore_thread_begin();
        void* memory = ::operator new(size);
        __tsan_ignore_thread_end();
        return memory;
#else
        return ::operator new(size);
#endif
    }
    static void operator delete(void* memory)
    {
        ::operator delete(memory);
    }

    void run()
    {
        receiveMark(static_cast<QEvent*>(this));
        m_function();
    }

private:
    std::function<void()> m_function;
};

// The parent of the transfers, which also runs the posted functions.
class ThreadContext final : public QObject
{
public:
    bool event(QEvent* event) override
    {
        if (auto* posted = dynamic_cast<PostedFunction*>(event)) {
            posted->run();
            return true;
        }
        return QObject::event(event);
    }
};

struct ThreadState
{
    // Guards the members. Posting, isCurrent() and context() only read them and take it shared, which
    // orders no reader after another (the sanitizer sees the same), so two posters stay unordered and a
    // race between them is still reported. Taken exclusively to start and end the thread. Never held while
    // waiting for the thread to end.
    std::shared_mutex mutex;
    // Joined, not only waited for: a QThread is detached, and its wait() returns before the thread has
    // run its thread-exit destructors, where the libraries free their per-thread state (OpenSSL's among
    // them, which curl and Qt's TLS configuration set up there). Those met the process's own clean-up
    // at exit once the program went on right after the application object's end: a double free.
    std::thread thread;
    std::thread::id id;
    QThread* qtThread = nullptr; // Qt's face of the thread, valid until it is joined
    // Parent of the transfers. Kept until the thread has ended: transfers queued before the end still
    // start on it (and end at once). Deleted by the thread itself once its event loop has ended.
    ThreadContext* context = nullptr;
    // From the application object's start, once its end has been registered, until its end begins: only
    // then does the thread start or take posts. A poster never touches the application object itself,
    // which may be ending on its own thread.
    bool open = false;
};

ThreadState& state()
{
    static ThreadState* s = new ThreadState; // outlives every static that may still post
    return *s;
}

// The thread's whole life: an event loop for the context, which it makes and publishes first.
void runThread(std::promise<std::pair<ThreadContext*, QThread*>>& started)
{
    pthread_setname_np(pthread_self(), "DMFoundation2");
    IDMThreadSignalStack::Install();
    auto context = std::make_unique<ThreadContext>();
    QEventLoop loop;
    QThread* const thread = QThread::currentThread();
    thread->setObjectName(QStringLiteral("DMFoundation2"));
    started.set_value({context.get(), thread});
    loop.exec();
    // The loop ends only after the last post (the end is asked for under the exclusive lock); functions
    // still queued go with the context, each marked as it goes.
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
        const std::unique_lock<std::shared_mutex> lock(s.mutex);
        s.open = false;
        thread = std::move(s.thread);
        qtThread = s.qtThread;
    }
    if (thread.joinable()) {
        // Ends the loop also when it has not begun yet. The join orders what the thread did last.
        qtThread->quit();
        thread.join();
    }
    const std::unique_lock<std::shared_mutex> lock(s.mutex);
    s.id = std::thread::id();
    s.qtThread = nullptr;
    s.context = nullptr;
}

// Runs as each application object is made, on its thread: the thread's end is registered with the object
// before any post may start the thread, so that the end, however soon, joins every thread that started.
void applicationStarted()
{
    qAddPostRoutine(endThread);
    ThreadState& s = state();
    const std::unique_lock<std::shared_mutex> lock(s.mutex);
    s.open = true;
}
Q_COREAPP_STARTUP_FUNCTION(applicationStarted)

// Under the exclusive lock: starts the thread unless it runs. False when nothing may be posted.
bool startThread(ThreadState& s)
{
    if (!s.open) {
        return false;
    }
    if (s.thread.joinable()) {
        return true;
    }
    // The thread makes its context itself and takes no lock before it has published it.
    std::promise<std::pair<ThreadContext*, QThread*>> started;
    std::future<std::pair<ThreadContext*, QThread*>> context = started.get_future();
    s.thread = std::thread([started = std::move(started)]() mutable { runThread(started); });
    s.id = s.thread.get_id();
    std::tie(s.context, s.qtThread) = context.get();
    return true;
}

} // namespace

bool FoundationThread::post(std::function<void()> function)
{
    ThreadState& s = state();
    auto* posted = new PostedFunction(std::move(function));
    // Posted under the lock, so that the end of the thread, which takes it exclusively, comes after every
    // post it does not refuse.
    std::shared_lock<std::shared_mutex> lock(s.mutex);
    if (!s.thread.joinable()) {
        lock.unlock();
        {
            const std::unique_lock<std::shared_mutex> starting(s.mutex);
            if (!startThread(s)) {
                delete posted;
                return false;
            }
        }
        lock.lock();
    }
    if (!s.open || !s.thread.joinable()) {
        lock.unlock();
        delete posted;
        return false;
    }
    sendMark(static_cast<QEvent*>(posted));
    QCoreApplication::postEvent(s.context, posted);
    return true;
}

bool FoundationThread::isCurrent()
{
    ThreadState& s = state();
    const std::shared_lock<std::shared_mutex> lock(s.mutex);
    return s.id != std::thread::id() && std::this_thread::get_id() == s.id;
}

QObject* FoundationThread::context()
{
    ThreadState& s = state();
    const std::shared_lock<std::shared_mutex> lock(s.mutex);
    return s.open ? s.context : nullptr;
}

} // namespace Drummel
