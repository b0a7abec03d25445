#include "startuptrace.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <ctime>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> s_enabled{false};
// Written once by enable(), before any other thread starts.
qint64 s_processStartNs = 0;
std::mutex s_mutex;
std::vector<StartupTrace::Step> s_steps; // guarded by s_mutex

// The clock the kernel measures a process's start against.
qint64 bootTimeNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// This process's start in bootTimeNs() terms: the 22nd field of /proc/self/stat, in clock ticks since
// boot. The time of the first mark when that cannot be read.
qint64 processStartNs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return bootTimeNs();
    }
    const QByteArray line = stat.readAll();
    // The command's name may hold blanks and parentheses: the fields start after the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = close < 0 ? QList<QByteArray>() : line.mid(close + 2).split(' ');
    bool ok = false;
    const qint64 ticks = fields.size() > 19 ? fields.at(19).toLongLong(&ok) : 0;
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ok || perSecond <= 0) {
        return bootTimeNs();
    }
    return ticks * (1000000000 / perSecond);
}

} // namespace

void StartupTrace::enable()
{
    s_processStartNs = processStartNs();
    s_steps.reserve(64);
    s_enabled.store(true, std::memory_order_release);
}

bool StartupTrace::isEnabled()
{
    return s_enabled.load(std::memory_order_relaxed);
}

void StartupTrace::mark(const char* step)
{
    if (!s_enabled.load(std::memory_order_acquire)) {
        return;
    }
    const qint64 ns = bootTimeNs() - s_processStartNs;
    const std::lock_guard<std::mutex> lock(s_mutex);
    s_steps.push_back({step, ns});
}

QList<StartupTrace::Step> StartupTrace::steps()
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    return QList<Step>(s_steps.cbegin(), s_steps.cend());
}
