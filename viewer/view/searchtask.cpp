#include "searchtask.h"

#include <QThreadPool>
#include <QtConcurrent>

namespace vellum {

namespace {

// Holds its own copy of the query, so no page search depends on the task's members.
class Search
{
public:
    Search(const QString& text, bool matchCase, bool wholeWords)
        : m_text(text), m_matchCase(matchCase), m_wholeWords(wholeWords)
    {
    }

    QList<QRectF> operator()(const Model::Page* page) const
    {
        return page->search(m_text, m_matchCase, m_wholeWords);
    }

private:
    QString m_text;
    bool m_matchCase;
    bool m_wholeWords;
};

} // namespace

SearchTask::SearchTask(QObject* parent) : QThread(parent) {}

SearchTask::~SearchTask()
{
    cancel();
    wait();
}

void SearchTask::start(const QList<Model::Page*>& pages, const QString& text, bool matchCase, bool wholeWords,
                       int beginAtPage, bool parallelExecution)
{
    m_pages = pages;
    m_text = text;
    m_matchCase = matchCase;
    m_wholeWords = wholeWords;
    m_beginAtPage = beginAtPage;
    m_parallelExecution = parallelExecution;

    m_wasCanceled.store(0);
    m_progress.store(0);

    QThread::start(QThread::InheritPriority);
}

void SearchTask::cancel()
{
    m_wasCanceled.store(1);
}

void SearchTask::report(int done, int numberOfPages, int index, const QList<QRectF>& results)
{
    emit resultsReady(index, results);

    const int progress = int(qint64(100) * done / numberOfPages);
    m_progress.store(progress);
    emit progressChanged(progress);
}

void SearchTask::run()
{
    const int numberOfPages = m_pages.size();
    if (numberOfPages > 0) {
        // A floored modulo keeps a begin page outside 1 to n (no current page yet) inside the list.
        qint64 offset = (qint64(m_beginAtPage) - 1) % numberOfPages;
        if (offset < 0) {
            offset += numberOfPages;
        }
        const auto indexAt = [&](int i) {
            return int((offset + i) % numberOfPages);
        };

        if (!m_parallelExecution) {
            for (int i = 0; i < numberOfPages && !wasCanceled(); ++i) {
                const int index = indexAt(i);
                report(i + 1, numberOfPages, index,
                       m_pages.at(index)->search(m_text, m_matchCase, m_wholeWords));
            }
        } else {
            QList<Model::Page*> ordered;
            ordered.reserve(numberOfPages);
            for (int i = 0; i < numberOfPages; ++i) {
                ordered.append(m_pages.at(indexAt(i)));
            }

            QFuture<QList<QRectF>> future = QtConcurrent::mapped(QThreadPool::globalInstance(), ordered,
                                                                 Search(m_text, m_matchCase, m_wholeWords));
            for (int i = 0; i < numberOfPages; ++i) {
                if (wasCanceled()) {
                    future.cancel();
                    break;
                }
                // Strictly in list order, whatever order the pool finishes the pages in.
                report(i + 1, numberOfPages, indexAt(i), future.resultAt(i));
            }
            // Page searches still running on the pool must not outlive this run: the caller may
            // delete the pages as soon as the thread has finished.
            future.waitForFinished();
        }
    }

    m_progress.store(0);
}

} // namespace vellum
