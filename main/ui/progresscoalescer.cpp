#include "progresscoalescer.h"

#include <QMetaObject>
#include <QTimer>

#include <mutex>

// What the job's thread and this object's thread share. Lock order: only this mutex.
struct ProgressCoalescer::Shared
{
    std::mutex mutex;
    ProgressCoalescer* receiver = nullptr; // null once the coalescer is gone
    bool scheduled = false;                // a delivery is posted or a frame runs
    bool fresh = false;                    // a report has come since the last delivery
    int current = 0;
    int total = 0;
    QString detail;
};

ProgressCoalescer::ProgressCoalescer(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_frame(new QTimer(this))
{
    m_shared->receiver = this;
    m_frame->setSingleShot(true);
    m_frame->setInterval(kFrameMs);
    connect(m_frame, &QTimer::timeout, this, &ProgressCoalescer::deliver);
}

ProgressCoalescer::~ProgressCoalescer()
{
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->receiver = nullptr;
}

ProgressCoalescer::Reporter ProgressCoalescer::reporter() const
{
    return [shared = m_shared](int current, int total, const QString& detail) {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->current = current;
        shared->total = total;
        shared->detail = detail;
        shared->fresh = true;
        // Posted under the lock, so that the receiver cannot go meanwhile.
        if (!shared->scheduled && shared->receiver) {
            shared->scheduled = true;
            QMetaObject::invokeMethod(shared->receiver, &ProgressCoalescer::deliver, Qt::QueuedConnection);
        }
    };
}

// Emits the latest report, then waits a frame before the next; a frame without a report ends the round.
void ProgressCoalescer::deliver()
{
    int current = 0;
    int total = 0;
    QString detail;
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!m_shared->fresh) {
            m_shared->scheduled = false;
            return;
        }
        m_shared->fresh = false;
        current = m_shared->current;
        total = m_shared->total;
        detail = m_shared->detail;
    }
    m_frame->start();
    emit progress(current, total, detail);
}
