#ifndef TESTHOOKSEARCH_H
#define TESTHOOKSEARCH_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class DocumentTabWidget;
class QAbstractItemView;
class QLineEdit;

namespace vellum {
class DocumentView;
}

// One search of the test hook's "search-keys": the text is typed into the search box and confirmed with
// Return, the first result listed is clicked, and from then on Down is pressed at a steady pace, as a
// user would, until every result is listed. The keys come from a thread of their own, so that a busy
// window delays them as it delays real input. Measured: the longest stall of the event loop, the longest
// wait from a key to the selection moving, the time until the view's search ends and until the list
// holds every result, and the process's peak resident memory.
class TestHookSearchRun : public QObject
{
public:
    // done gets the figures as "key=value" fields separated by spaces.
    TestHookSearchRun(DocumentTabWidget* tab, QLineEdit* searchBox, QString text, int keyIntervalMs,
                      std::function<void(const QString& figures)> done, QObject* parent);
    ~TestHookSearchRun() override;

    void start();

protected:
    void timerEvent(QTimerEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void finish(bool complete);
    void pressDown(qint64 postedNs);
    int listedRows() const;
    int foundResults() const;

    QPointer<DocumentTabWidget> m_tab;
    QPointer<QLineEdit> m_searchBox;
    QPointer<QAbstractItemView> m_table;
    QPointer<vellum::DocumentView> m_view;
    QString m_text;
    int m_keyIntervalMs;
    std::function<void(const QString&)> m_done;

    QElapsedTimer m_clock; // ns from the start, shared with the key thread
    int m_tickTimer = 0;
    qint64 m_lastTickNs = 0;
    qint64 m_longestStallNs = 0;
    qint64 m_lastTickCpuNs = 0;
    qint64 m_longestBusyNs = 0; // the main thread's own CPU time between two ticks, at most
    qint64 m_searchNs = -1;
    qint64 m_listedNs = -1;
    qint64 m_threadCpuStartNs = 0;
    bool m_clicked = false;
    int m_keys = 0;
    int m_keysMoved = 0;
    qint64 m_longestKeyWaitNs = 0;
    qint64 m_lastPostedNs = -1;
    bool m_finished = false;

    std::atomic<bool> m_stopKeys{false};
    std::thread m_keyThread;
};

#endif // TESTHOOKSEARCH_H
