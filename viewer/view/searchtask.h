#ifndef VELLUM_SEARCHTASK_H
#define VELLUM_SEARCHTASK_H

#include "model/page.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QThread>

#include <atomic>

namespace vellum {

// Searches the pages of one document off the GUI thread, beginning at a given page and wrapping
// around, and reports every page as soon as it is done. One task is reused for every search of its
// view; the caller cancels and waits before it starts the next search or deletes the pages.
class SearchTask : public QThread
{
    Q_OBJECT

public:
    explicit SearchTask(QObject* parent = nullptr);
    // Cancels and waits: destroying a running QThread would abort the process.
    ~SearchTask() override;

    bool wasCanceled() const { return m_wasCanceled.load() != 0; }
    int progress() const { return m_progress.load(); }

    // Arguments of the last search started; read on the thread that calls start().
    const QString& text() const { return m_text; }
    bool matchCase() const { return m_matchCase; }
    bool wholeWords() const { return m_wholeWords; }

signals:
    void progressChanged(int progress);
    // index counts from 0 in the page list; results are in page points and may be empty.
    void resultsReady(int index, const QList<QRectF>& results);

public slots:
    // The pages stay owned by the caller and must outlive the run.
    void start(const QList<vellum::Model::Page*>& pages, const QString& text, bool matchCase, bool wholeWords,
               int beginAtPage = 1, bool parallelExecution = false);
    void cancel();

protected:
    void run() override;

private:
    Q_DISABLE_COPY_MOVE(SearchTask)

    void report(int done, int numberOfPages, int index, const QList<QRectF>& results);

    // Written by the GUI thread, read by the task thread before every page.
    std::atomic<int> m_wasCanceled{0};
    // Written by the task thread, read by the GUI thread.
    std::atomic<int> m_progress{0};

    // Written by start() before the thread starts and only read while it runs.
    QList<Model::Page*> m_pages;
    QString m_text;
    bool m_matchCase = false;
    bool m_wholeWords = false;
    int m_beginAtPage = 1;
    bool m_parallelExecution = false;
};

} // namespace vellum

#endif // VELLUM_SEARCHTASK_H
