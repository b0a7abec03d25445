#ifndef SEARCHREFRESHSCHEDULER_H
#define SEARCHREFRESHSCHEDULER_H

#include <QObject>
#include <QTimer>

// Coalesces bursts of search-model changes: the first request starts a single-shot interval, requests
// during it add nothing, and its end asks for one refresh.
class SearchRefreshScheduler : public QObject
{
    Q_OBJECT

public:
    explicit SearchRefreshScheduler(int intervalMs, QObject* parent = nullptr);

    void requestRefresh();
    // A refresh that left work for later: the next one comes at the next turn of the event loop.
    void requestFollowUp();

signals:
    void refreshRequested();

private:
    QTimer m_timer;
    int m_intervalMs = 0;
};

#endif // SEARCHREFRESHSCHEDULER_H
