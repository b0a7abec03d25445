#ifndef LEAF_TEST_LOCKHOLDER_H
#define LEAF_TEST_LOCKHOLDER_H

#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace leaftest {

// Holds a document's lock on a thread of its own, as a long render or field write would, from its
// construction until told to let go, or for kHoldMs at most.
class LockHolder : public QThread
{
public:
    static constexpr int kHoldMs = 5000;

    explicit LockHolder(QMutex* lock) : m_lock(lock)
    {
        start();
        m_held.acquire();
    }
    ~LockHolder() override
    {
        letGo();
        wait();
        // The thread has let go of the lock: taken once more, so that what it did comes before what
        // follows also for the thread sanitizer, which does not see the end of a thread Qt started.
        QMutexLocker relock(m_lock);
    }

    bool isHolding() const { return m_holding; }
    void letGo() { m_letGo.release(); }

private:
    void run() override
    {
        QMutexLocker locker(m_lock);
        m_holding = true;
        m_held.release();
        m_letGo.tryAcquire(1, kHoldMs);
        m_holding = false;
    }

    QMutex* const m_lock;
    QSemaphore m_held;
    QSemaphore m_letGo;
    std::atomic<bool> m_holding{false};
};

} // namespace leaftest

#endif // LEAF_TEST_LOCKHOLDER_H
