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
    // Drops a refresh asked for and not yet due.
    void cancel();

signals:
    void refreshRequested();

private:
    QTimer m_timer;
};

#endif // SEARCHREFRESHSCHEDULER_H
