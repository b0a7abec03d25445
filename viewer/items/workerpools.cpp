#include "workerpools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <mutex>

namespace vellum {

namespace {

struct Pools
{
    Pools()
    {
        foreground.setObjectName(QStringLiteral("vellum foreground"));
        background.setObjectName(QStringLiteral("vellum background"));
    }

    QThreadPool foreground;
    QThreadPool background;
};

std::mutex s_mutex;
Pools* s_pools = nullptr; // guarded by s_mutex

// Runs in the application object's destructor, before its children (the couriers work posts to) go.
void deletePools()
{
    Pools* pools = nullptr;
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        pools = std::exchange(s_pools, nullptr);
    }
    if (pools != nullptr) {
        pools->foreground.waitForDone();
        pools->background.waitForDone();
        delete pools;
    }
}

Pools& pools()
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (s_pools == nullptr) {
        s_pools = new Pools;
        qAddPostRoutine(&deletePools);
    }
    return *s_pools;
}

} // namespace

QThreadPool* WorkerPools::foreground()
{
    return &pools().foreground;
}

QThreadPool* WorkerPools::background()
{
    return &pools().background;
}

bool WorkerPools::waitForDone(int msecs)
{
    const QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    Pools& all = pools();
    // Work on one pool may queue work on the other (a finished search closes its copies), so both are
    // asked again until both are idle at once.
    for (;;) {
        if (!all.foreground.waitForDone(int(deadline.remainingTime())) ||
            !all.background.waitForDone(int(deadline.remainingTime()))) {
            return false;
        }
        if (all.foreground.activeThreadCount() == 0 && all.background.activeThreadCount() == 0) {
            return true;
        }
    }
}

} // namespace vellum
