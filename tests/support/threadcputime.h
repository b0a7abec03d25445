#ifndef LEAF_TEST_THREADCPUTIME_H
#define LEAF_TEST_THREADCPUTIME_H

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

} // namespace leaftest

#endif // LEAF_TEST_THREADCPUTIME_H
