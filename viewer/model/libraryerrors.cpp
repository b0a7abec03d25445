/*
 * Writes the PDF library's messages and the viewer's warnings about a document to the log, at most
 * kLoggedLines per document and source, then now and then a count of those left out. While a
 * thread holds a LibraryLock, report() buffers library messages in thread-local state. The
 * outermost lock's destructor unlocks and passes them to log(), which counts them under s_mutex
 * and writes outside it. forget() logs a document's remaining counts.
 */
#include "libraryerrors.h"

#include <poppler-qt6.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>

#include <atomic>
#include <utility>

namespace vellum {
namespace Model {

namespace {

// How often work that waits for a document's lock asks whether it is still wanted.
constexpr int kLockPollMilliseconds = 10;

// Where a line comes from; each source of a document has an allowance of its own.
enum class Source
{
    Library,
    Viewer
};

struct Allowance
{
    // Lines written for this source, never reset, so after kLoggedLines every later line is only
    // counted.
    int logged = 0;
    qint64 leftOut = 0;
    // Invalid until the first left-out line, which starts it.
    QElapsedTimer sinceSummary;
};

// The lines of one document: counted, and kept while its lock is held.
struct DocumentLog
{
    // Set by add(); empty for the null key or an entry log() made first, shown then as "a
    // document".
    QString name;
    Allowance library;
    Allowance viewer;

    Allowance& of(Source source) { return source == Source::Library ? library : viewer; }
};

// Never destroyed: documents may go at exit, after the statics of this file.
std::mutex& s_mutex = *new std::mutex; // guards s_logs; never held while logging
// Keyed by the document's lock; the null key gathers lines reported outside every LibraryLock.
QHash<const QMutex*, DocumentLog>& s_logs = *new QHash<const QMutex*, DocumentLog>;
std::atomic<qint64> s_summaryInterval{60 * 1000};

// What the library reported during this thread's LibraryLock, logged at its release. At most so many are
// kept; the others are only counted.
struct PendingLines
{
    // The outermost LibraryLock's mutex, which the buffered lines are counted against.
    const QMutex* document = nullptr;
    int depth = 0; // LibraryLocks on this thread; an inner one leaves its lines to the outermost
    QStringList lines;
    qint64 dropped = 0;
};
thread_local PendingLines t_pending;

QString leftOutLine(Source source, qint64 leftOut, const QString& name)
{
    const QString document = name.isEmpty() ? QStringLiteral("a document") : name;
    if (source == Source::Library) {
        return QStringLiteral("%1 more errors of the PDF library in %2 were not logged")
            .arg(leftOut)
            .arg(document);
    }
    return QStringLiteral("%1 more warnings about %2 were not logged").arg(leftOut).arg(document);
}

// Counts the lines against the document's allowance and logs what it allows, outside every lock.
void log(const QMutex* document, Source source, const QStringList& lines, qint64 dropped)
{
    QStringList allowed;
    QString summary;
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        // operator[] makes an unnamed entry for a lock never added or already forgotten.
        DocumentLog& entry = s_logs[document];
        Allowance& allowance = entry.of(source);
        for (const QString& line : lines) {
            if (allowance.logged < LibraryErrors::kLoggedLines) {
                ++allowance.logged;
                allowed.append(line);
            } else {
                ++allowance.leftOut;
            }
        }
        allowance.leftOut += dropped;
        if (allowance.leftOut > 0) {
            if (!allowance.sinceSummary.isValid()) {
                allowance.sinceSummary.start();
            }
            // With an interval of 60000, a line left out at 0 s starts the timer, one at 30 s is
            // only counted, and one at 61 s writes "3 more ... were not logged" and restarts it.
            if (allowance.logged >= LibraryErrors::kLoggedLines &&
                allowance.sinceSummary.elapsed() >= s_summaryInterval.load()) {
                summary = leftOutLine(source, allowance.leftOut, entry.name);
                allowance.leftOut = 0;
                allowance.sinceSummary.restart();
            }
        }
    }
    // Written after s_mutex is released, as its comment requires.
    for (const QString& line : std::as_const(allowed)) {
        if (source == Source::Library) {
            qWarning().noquote() << "PDF library:" << line;
        } else {
            qWarning().noquote() << line;
        }
    }
    if (!summary.isEmpty()) {
        qWarning().noquote() << summary;
    }
}

// The context value is ignored; every library message goes through report().
void errorFunction(const QString& message, const QVariant&)
{
    LibraryErrors::report(message);
}

} // namespace

void LibraryErrors::install()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction(&errorFunction, QVariant()); });
}

void LibraryErrors::add(const QMutex* documentLock, const QString& name)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    DocumentLog entry;
    entry.name = name;
    // Replaces an existing entry for the same lock, which resets its counts.
    s_logs[documentLock] = entry;
}

void LibraryErrors::forget(const QMutex* documentLock)
{
    QStringList summaries;
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        // take() yields an empty entry for an unknown lock, so nothing is logged then.
        const DocumentLog entry = s_logs.take(documentLock);
        if (entry.library.leftOut > 0) {
            summaries.append(leftOutLine(Source::Library, entry.library.leftOut, entry.name));
        }
        if (entry.viewer.leftOut > 0) {
            summaries.append(leftOutLine(Source::Viewer, entry.viewer.leftOut, entry.name));
        }
    }
    for (const QString& summary : std::as_const(summaries)) {
        qWarning().noquote() << summary;
    }
}

void LibraryErrors::report(const QString& message)
{
    PendingLines& pending = t_pending;
    // No LibraryLock on this thread: logged at once, against the null key.
    if (pending.depth == 0) {
        log(nullptr, Source::Library, QStringList{message}, 0);
        return;
    }
    // The rest are only counted, reaching log() as dropped and so as left out.
    if (pending.lines.size() < kLoggedLines) {
        pending.lines.append(message);
    } else {
        ++pending.dropped;
    }
}

void LibraryErrors::warn(const QMutex* documentLock, const QString& message)
{
    log(documentLock, Source::Viewer, QStringList{message}, 0);
}

qint64 LibraryErrors::setSummaryInterval(qint64 milliseconds)
{
    return s_summaryInterval.exchange(milliseconds);
}

// The delegated constructor runs enter() before the mutex is taken.
LibraryLock::LibraryLock(QMutex* documentLock) : LibraryLock(documentLock, std::adopt_lock)
{
    if (m_documentLock != nullptr) {
        m_documentLock->lock();
    }
}

LibraryLock::LibraryLock(QMutex* documentLock, std::adopt_lock_t) : m_documentLock(documentLock)
{
    enter();
}

LibraryLock::LibraryLock(QMutex* documentLock, const std::function<bool()>& shouldAbort)
    : m_documentLock(documentLock)
{
    if (!shouldAbort) {
        if (m_documentLock != nullptr) {
            m_documentLock->lock();
        }
        enter();
        return;
    }
    if (m_documentLock != nullptr) {
        // Polls every kLockPollMilliseconds so that shouldAbort() is asked while waiting; an abort
        // skips enter(), so depth is untouched and the destructor does nothing.
        while (!m_documentLock->tryLock(kLockPollMilliseconds)) {
            if (shouldAbort()) {
                m_aborted = true;
                return;
            }
        }
    }
    // Asked again once locked, so work no longer wanted never runs under the lock.
    if (shouldAbort()) {
        if (m_documentLock != nullptr) {
            m_documentLock->unlock();
        }
        m_aborted = true;
        return;
    }
    enter();
}

void LibraryLock::enter()
{
    // Only the outermost lock on the thread names the document; inner ones only add depth.
    if (t_pending.depth++ == 0) {
        t_pending.document = m_documentLock;
    }
}

LibraryLock::~LibraryLock()
{
    if (m_aborted) {
        return;
    }
    // Unlocked before logging, so the log is written without the document's mutex held.
    if (m_documentLock != nullptr) {
        m_documentLock->unlock();
    }
    PendingLines& pending = t_pending;
    if (--pending.depth > 0) {
        return;
    }
    const QStringList lines = std::exchange(pending.lines, {});
    const qint64 dropped = std::exchange(pending.dropped, 0);
    if (!lines.isEmpty() || dropped > 0) {
        log(pending.document, Source::Library, lines, dropped);
    }
}

} // namespace Model
} // namespace vellum
