#ifndef LEAF_TEST_FILEFAULTS_H
#define LEAF_TEST_FILEFAULTS_H

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace leaftest {

// What the store tests put in a store's place.
enum class ForeignEntry
{
    LinkOut,      // a symbolic link to a file outside the store's folder
    DanglingLink, // a symbolic link to a missing file outside the folder
    Fifo,
    Folder
};

// The content of the file behind a link out, which a store must neither read nor replace.
constexpr char kOutsideContent[] = "[\"/outside/of/the/store.pdf\"]\n";

// Puts the entry at path, in place of whatever was there; a link leads to outsidePath.
inline bool makeForeignEntry(ForeignEntry kind, const QString& path, const QString& outsidePath)
{
    QFile::remove(path);
    QFile::remove(outsidePath);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    switch (kind) {
    case ForeignEntry::LinkOut: {
        QFile outside(outsidePath);
        return outside.open(QIODevice::WriteOnly) && outside.write(kOutsideContent) > 0 && outside.flush() &&
               QFile::link(outsidePath, path);
    }
    case ForeignEntry::DanglingLink:
        return QFile::link(outsidePath, path);
    case ForeignEntry::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case ForeignEntry::Folder:
        return QDir().mkpath(path);
    }
    return false;
}

// The rows of a test over the foreign entries, in an int column "kind".
inline void addForeignEntryRows()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("link out of the folder") << int(ForeignEntry::LinkOut);
    QTest::newRow("dangling link") << int(ForeignEntry::DanglingLink);
    QTest::newRow("named pipe") << int(ForeignEntry::Fifo);
    QTest::newRow("folder") << int(ForeignEntry::Folder);
}

// Whether what a store moved aside as side is the entry that kind made, unchanged.
inline bool isForeignEntry(ForeignEntry kind, const QString& side, const QString& outsidePath)
{
    const QFileInfo info(side);
    struct stat status;
    switch (kind) {
    case ForeignEntry::LinkOut:
    case ForeignEntry::DanglingLink:
        return info.isSymLink() && info.symLinkTarget() == outsidePath;
    case ForeignEntry::Fifo:
        return ::lstat(QFile::encodeName(side).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
    case ForeignEntry::Folder:
        return info.isDir() && !info.isSymLink();
    }
    return false;
}

// Runs work on a thread of its own and waits for it at most timeoutMs. A FIFO at fifoPath (if any) is held
// open for writing meanwhile; once the wait is over, code blocked on it is woken (its end of file comes,
// a blocked open finds a writer) until work ends, so that the test goes on to fail instead of hanging.
// Returns whether work ended within the time.
inline bool endsWithoutBlocking(const std::function<void()>& work, const QString& fifoPath = QString(),
                                int timeoutMs = 10000)
{
    const QByteArray fifo = QFile::encodeName(fifoPath);
    const int writer = fifoPath.isEmpty() ? -1 : ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
    // Taken by the work as it ends and by this function once the thread has ended, so that what the work
    // did comes before what follows also for the thread sanitizer, which does not see the end of a thread
    // Qt started.
    std::mutex ended;
    std::unique_ptr<QThread> thread(QThread::create([&work, &ended] {
        work();
        const std::lock_guard<std::mutex> lock(ended);
    }));
    thread->start();
    const bool finished = thread->wait(QDeadlineTimer(timeoutMs));
    if (writer >= 0) {
        ::close(writer);
    }
    while (!thread->wait(QDeadlineTimer(100))) {
        const int wake = fifoPath.isEmpty() ? -1 : ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (wake >= 0) {
            ::close(wake);
        }
    }
    {
        const std::lock_guard<std::mutex> lock(ended);
    }
    return finished;
}

// Puts a foreign entry in the place of the store at path, then reads it with read and
// changes it with change, which returns whether it wrote. Both must end without reading or writing
// through the entry: the read finds nothing, the change moves the entry aside unchanged as the one
// "<store>.bad-*" beside it and writes a fresh store.
inline void checkForeignEntryMovedAside(ForeignEntry kind, const QString& path,
                                        const std::function<QByteArray()>& read,
                                        const std::function<bool()>& change)
{
    const QString outside = QDir::temp().filePath(QStringLiteral("outside-of-the-store.json"));
    QVERIFY(makeForeignEntry(kind, path, outside));
    QByteArray before;
    bool changed = false;
    QVERIFY2(endsWithoutBlocking(
                 [&] {
                     before = read();
                     changed = change();
                 },
                 kind == ForeignEntry::Fifo ? path : QString()),
             "blocked on the entry");
    QCOMPARE(before, QByteArray());
    QVERIFY(changed);

    const QFileInfo store(path);
    QVERIFY(store.isFile() && !store.isSymLink());
    QVERIFY(!read().isEmpty());
    if (kind == ForeignEntry::LinkOut) {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(kOutsideContent));
    } else {
        QVERIFY2(!QFileInfo::exists(outside), "a write through a dangling link made its target");
    }
    const QStringList sides = store.dir().entryList({store.fileName() + QStringLiteral(".bad-*")},
                                                    QDir::AllEntries | QDir::System | QDir::Hidden);
    QCOMPARE(sides.size(), 1);
    const QString side = store.dir().filePath(sides.first());
    QVERIFY(isForeignEntry(kind, side, outside));
    QVERIFY(kind == ForeignEntry::Folder ? QDir().rmdir(side) : QFile::remove(side));
    QFile::remove(outside);
}

// Makes a folder unwritable for this process while it lives: read-only permissions, and for a process
// that ignores permissions (root) the file system's immutable flag. ok() is false when neither holds.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(const QString& path) : m_path(path)
    {
        m_permissions = QFile::permissions(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (!writable()) {
            m_ok = true;
            return;
        }
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            m_flags = flags;
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        m_ok = !writable();
    }

    ~UnwritableFolder()
    {
        if (m_immutable) {
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        QFile::setPermissions(m_path, m_permissions);
    }

    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool ok() const { return m_ok; }

private:
    bool writable() const
    {
        QFile probe(QDir(m_path).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        if (!probe.open(QIODevice::WriteOnly)) {
            return false;
        }
        probe.remove();
        return true;
    }

    QString m_path;
    QFile::Permissions m_permissions;
    int m_fd = -1;
    int m_flags = 0;
    bool m_immutable = false;
    bool m_ok = false;
};

// Limits the size of any file this process writes while it lives: writes past the limit fail (as on a
// full disk) instead of raising SIGXFSZ, which is ignored meanwhile.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return m_ok; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace leaftest

#endif // LEAF_TEST_FILEFAULTS_H
