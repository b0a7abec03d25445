#ifndef LEAF_TEST_THREADCPUTIME_H
#define LEAF_TEST_THREADCPUTIME_H

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QtGlobal>

#include <time.h>

namespace leaftest {

// The CPU time the calling thread has used, in nanoseconds. Unlike the wall clock it does not grow while
// the thread waits for a core that other processes hold, so a test can compare what two pieces of work
// cost on a busy machine.
inline qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Times work on the calling thread's CPU clock.
class ThreadCpuTimer
{
public:
    void start() { m_start = threadCpuNanoseconds(); }
    qint64 nsecsElapsed() const { return threadCpuNanoseconds() - m_start; }

private:
    qint64 m_start = threadCpuNanoseconds();
};

// The time the calling thread has spent asleep since start(): waiting for a lock, a condition, the disk,
// but neither running nor waiting for a core (the scheduler's own account, /proc/thread-self/schedstat).
// What a busy machine adds is the wait for a core, which this leaves out. valid() is false where the
// system keeps no such account.
class ThreadSleepTimer
{
public:
    ThreadSleepTimer() { start(); }
    bool valid() const { return m_valid; }
    void start()
    {
        m_wall.start();
        m_start = onCoreOrQueued();
        m_valid = m_start >= 0;
    }
    qint64 nsecsElapsed() const
    {
        const qint64 wall = m_wall.nsecsElapsed();
        const qint64 now = onCoreOrQueued();
        return qMax<qint64>(0, wall - (now - m_start));
    }

private:
    // Nanoseconds on a core and waiting in the run queue for one, or -1. The CPU time from the clock, which
    // is exact also while the thread runs; the scheduler's figure of it is brought up to date only now and
    // then.
    static qint64 onCoreOrQueued()
    {
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (!file.open(QIODevice::ReadOnly)) {
            return -1;
        }
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        bool queuedOk = false;
        const qint64 queued = fields.value(1).toLongLong(&queuedOk);
        return queuedOk ? threadCpuNanoseconds() + queued : -1;
    }

    QElapsedTimer m_wall;
    qint64 m_start = -1;
    bool m_valid = false;
};

} // namespace leaftest

#endif // LEAF_TEST_THREADCPUTIME_H
