#ifndef VELLUM_MODEL_LIBRARYERRORS_H
#define VELLUM_MODEL_LIBRARYERRORS_H

#include <QString>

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
    ~LibraryLock();

private:
    Q_DISABLE_COPY_MOVE(LibraryLock)

    QMutex* const m_documentLock;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_LIBRARYERRORS_H
