#include "programend.h"

#include "dmstoresettings.h"
#include "idmlogconfig.h"
#include "workerpools.h"

#include <QDebug>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

ProgramEnd::Ender& ender()
{
    static ProgramEnd::Ender s_ender = [](int exitCode) {
        std::_Exit(exitCode);
    };
    return s_ender;
}

} // namespace

bool ProgramEnd::finish(int exitCode, const QDeadlineTimer& deadline)
{
    const qint64 remaining = deadline.remainingTime();
    if (vellum::WorkerPools::waitForDone(remaining < 0 ? -1 : int(qMin<qint64>(remaining, INT_MAX)))) {
        return true;
    }
    qWarning() << "Work on documents did not end in time after the window closed; the program ends "
                  "without it";
    // What the usual end would write: the settings stores as they go, the log's buffer at exit. The
    // JSON stores (recent files, bookmarks) are written whole at every change.
    Drummel::DMStoreSettings::GuardedSyncAll();
    Drummel::IDMLogConfig::FlushBuffer();
    std::fflush(nullptr);
    ender()(exitCode);
    return false;
}

ProgramEnd::Ender ProgramEnd::setEnder(Ender replacement)
{
    return std::exchange(ender(), std::move(replacement));
}
