#include "searchrefreshscheduler.h"

SearchRefreshScheduler::SearchRefreshScheduler(int intervalMs, QObject* parent)
    : QObject(parent), m_intervalMs(intervalMs)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timer.setInterval(m_intervalMs);
        emit refreshRequested();
    });
}

void SearchRefreshScheduler::requestRefresh()
{
    // Neither restarted nor extended: a steady stream of changes still refreshes once per interval.
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void SearchRefreshScheduler::requestFollowUp()
{
    m_timer.start(0);
}
