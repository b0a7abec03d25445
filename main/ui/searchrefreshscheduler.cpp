#include "searchrefreshscheduler.h"

SearchRefreshScheduler::SearchRefreshScheduler(int intervalMs, QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &SearchRefreshScheduler::refreshRequested);
}

void SearchRefreshScheduler::requestRefresh()
{
    // Neither restarted nor extended: a steady stream of changes still refreshes once per interval.
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void SearchRefreshScheduler::cancel()
{
    m_timer.stop();
}
