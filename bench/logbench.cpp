// The program's log under a burst of warnings, as a misbehaving widget or plugin makes them: each goes
// through the installed message handler into the day's file.

#include "benchutil.h"
#include "idmlogconfig.h"
#include "logmessagehandler.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

namespace bench {

// leafbench log FOLDER [COUNT]: prints "warnings=" and "ms=", the time of the warnings alone.
int logCommand(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: leafbench log FOLDER [COUNT]\n");
        return 2;
    }
    const int count = arguments.size() > 1 ? arguments.at(1).toInt() : 1000;
    if (!Drummel::IDMLogConfig::InitializeLogConfig(arguments.first().toStdString())->Succeed()) {
        return 1;
    }
    setPreviousMessageHandler(qInstallMessageHandler(logMessageHandler));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        qWarning("QWidget::setMinimumSize: (item %d) Negative sizes (-1,-1) are not possible", i);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    qInstallMessageHandler(previousMessageHandler());
    std::printf("warnings=%d\nms=%.3f\n", count, ms);
    return 0;
}

} // namespace bench
