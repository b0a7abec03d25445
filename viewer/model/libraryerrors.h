#ifndef VELLUM_MODEL_LIBRARYERRORS_H
#define VELLUM_MODEL_LIBRARYERRORS_H

#include <QString>

#include <functional>
#include <mutex>

class QMutex;

namespace vellum {
namespace Model {

// The PDF library's error lines, logged per document and in moderation: a file changed under an open
// document made it report hundreds of thousands of lines a minute, each written while the document's
// lock was held. Lines reported during a LibraryLock are logged once the lock is released; each document
// logs the first kLoggedLines of them, and then one line a minute that counts those left out. A document
// is known by its lock. The viewer's own warnings about a document (a page it cannot find, one per page of
// a file overwritten under it) are logged the same way, counted apart from the library's.
class LibraryErrors
{
public:
    static constexpr int kLoggedLines = 50;

    // Installs the library's error function, once per process. Any thread.
    static void install();
    // Names the document of a lock in the counting lines; forget() before the lock goes. Any thread.
    static void add(const QMutex* documentLock, const QString& name);
    static void forget(const QMutex* documentLock);

    // The library's error function: keeps the line for the lock this thread holds, or logs it under the
    // moderation of no document. Any thread.
    static void report(const QString& message);
    // A warning of the viewer about the document of the lock: logged at once, in the moderation of the
    // document's own warnings. Any thread, the lock held or not.
    static void warn(const QMutex* documentLock, const QString& message);

    // Test hook: the minute between two counting lines; returns the one it replaces.
    static qint64 setSummaryInterval(qint64 milliseconds);
};

// Holds a document's lock for calls into the library; the library's errors meanwhile wait for its release.
class LibraryLock
{
public:
    // documentLock may be null: no lock, and the errors are the unnamed document's.
    explicit LibraryLock(QMutex* documentLock);
    // Takes over a lock the caller already holds.
    LibraryLock(QMutex* documentLock, std::adopt_lock_t);
    // For work that may be cancelled: waits for the lock only while shouldAbort (asked now and then on
    // this thread, and once more when the lock is taken) says no. A long render, a search or the reading
    // of a page tree may hold the document for seconds, a damaged file's for minutes, and work that nobody
    // wants any more must not queue behind it. Without shouldAbort, as the first form.
    LibraryLock(QMutex* documentLock, const std::function<bool()>& shouldAbort);
    ~LibraryLock();

    // True when shouldAbort said yes before the caller's library calls could begin: nothing is held, and
    // the caller makes none.
    bool aborted() const { return m_aborted; }

private:
    Q_DISABLE_COPY_MOVE(LibraryLock)

    void enter();

    QMutex* const m_documentLock;
    bool m_aborted = false;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_LIBRARYERRORS_H
