#include "foundationthread.h"
#include "httptransfer.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

#include <memory>
#include <mutex>

namespace Drummel {
namespace {

// Lives on the foundation thread and is deleted there once its event loop has ended.
class FoundationContext final : public QObject
{
public:
    ~FoundationContext() override
    {
        // Transfers go before the manager whose replies they watch.
        qDeleteAll(findChildren<HttpTransfer*>(Qt::FindDirectChildrenOnly));
    }

    QNetworkAccessManager* network()
    {
        if (!m_network) {
            m_network = std::make_unique<QNetworkAccessManager>();
        }
        return m_network.get();
    }

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
};

struct ThreadState
{
    std::mutex mutex; // guards the members; never held while waiting for the thread
    QThread* thread = nullptr;
    FoundationContext* context = nullptr;
    bool ended = false;
};

ThreadState& state()
{
    static ThreadState* s = new ThreadState; // outlives every static that may still post
    return *s;
}

// Runs in the application object's destructor.
void endThread()
{
    QThread* thread = nullptr;
    {
        ThreadState& s = state();
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.ended = true;
        thread = std::exchange(s.thread, nullptr);
        s.context = nullptr; // deleted by the thread as it ends
    }
    if (thread) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}

} // namespace

bool FoundationThread::post(std::function<void()> function)
{
    ThreadState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.ended || !QCoreApplication::instance()) {
        return false;
    }
    if (!s.thread) {
        s.thread = new QThread;
        s.thread->setObjectName(QStringLiteral("DMFoundation2"));
        s.context = new FoundationContext;
        s.context->moveToThread(s.thread);
        FoundationContext* context = s.context;
        // Emitted on the thread itself after its event loop has stopped.
        QObject::connect(s.thread, &QThread::finished, [context] { delete context; });
        s.thread->start();
        qAddPostRoutine(endThread);
    }
    QMetaObject::invokeMethod(s.context, std::move(function), Qt::QueuedConnection);
    return true;
}

bool FoundationThread::isCurrent()
{
    ThreadState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.thread && QThread::currentThread() == s.thread;
}

QNetworkAccessManager* FoundationThread::network()
{
    return static_cast<FoundationContext*>(context())->network();
}

QObject* FoundationThread::context()
{
    ThreadState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.context;
}

} // namespace Drummel
