#include "programend.h"

#include "dmstoresettings.h"
#include "idmlogconfig.h"
#include "workerpools.h"

#include <QDebug>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace {

ProgramEnd::Ender& ender()
{
    static ProgramEnd::Ender s_ender = [](int exitCode) {
        std::_Exit(exitCode);
    };
    return s_ender;
}

// What the usual end would write: the settings stores as they go, the log's buffer at exit. The JSON stores
// (recent files, bookmarks) are written whole at every change.
void endWithoutTheRest(int exitCode)
{
    Drummel::DMStoreSettings::GuardedSyncAll();
    Drummel::IDMLogConfig::FlushBuffer();
    std::fflush(nullptr);
    ender()(exitCode);
}

// Holds what follows a finish() in time (the application object's end, which joins the foundation thread
// and waits for the pools once more, and the exit) to the same deadline, from a thread of its own. Stopped
// as the process's statics go.
class EndWatch
{
public:
    ~EndWatch() { stop(); }

    void start(int exitCode, const QDeadlineTimer& deadline)
    {
        stop();
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = false;
        m_thread = std::thread([this, exitCode, until = deadline.deadline<std::chrono::steady_clock>()] {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_changed.wait_until(lock, until, [this] { return m_stopped; })) {
                    return;
                }
            }
            qWarning() << "The program's end did not complete in time after its work had ended; the program "
                          "ends without the rest";
            // The GUI thread's own stores were written as finish() returned; this writes those that others
            // may write under a lock.
            endWithoutTheRest(exitCode);
        });
    }

    void stop()
    {
        std::thread thread;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
            thread = std::move(m_thread);
        }
        m_changed.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = true;
    std::thread m_thread;
};

EndWatch& endWatch()
{
    static EndWatch s_watch;
    return s_watch;
}

} // namespace

bool ProgramEnd::finish(int exitCode, const QDeadlineTimer& deadline)
{
    const qint64 remaining = deadline.remainingTime();
    if (vellum::WorkerPools::waitForDone(remaining < 0 ? -1 : int(qMin<qint64>(remaining, INT_MAX)))) {
        if (!deadline.isForever()) {
            // Written now, on their own thread, in case the watch has to end the process without the rest.
            Drummel::DMStoreSettings::GuardedSyncAll();
            endWatch().start(exitCode, deadline);
        }
        return true;
    }
    qWarning() << "Work on documents did not end in time after the window closed; the program ends "
                  "without it";
    endWithoutTheRest(exitCode);
    return false;
}

ProgramEnd::Ender ProgramEnd::setEnder(Ender replacement)
{
    endWatch().stop();
    return std::exchange(ender(), std::move(replacement));
}
