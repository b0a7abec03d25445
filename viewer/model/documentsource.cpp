#include "documentsource.h"

#include "filereads.h"

#include <QFile>
#include <QIODevice>
#include <QMutexLocker>
#include <QScopeGuard>

#include <cerrno>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellum {
namespace Model {

namespace {

// Guards s_compareObserver; taken alone.
QMutex s_compareObserverMutex;
std::function<void()> s_compareObserver;

FileChange changeOf(FileSnapshot::Comparison comparison)
{
    switch (comparison) {
    case FileSnapshot::Comparison::Same:
        return FileChange::None;
    case FileSnapshot::Comparison::Gone:
        return FileChange::Gone;
    case FileSnapshot::Comparison::Rewritten:
        return FileChange::Rewritten;
    case FileSnapshot::Comparison::Replaced:
        break;
    }
    return FileChange::Replaced;
}

} // namespace

// The bytes as the library reads them: the file's, then, once it is complete, the copy's, which are the
// same, so the library notices nothing. Read only under the document's lock (the library's stream seeks
// and reads as one); the switch comes from another thread, under the source's lock.
class DocumentSource::Device : public QIODevice
{
public:
    Device(DocumentSource* source, int fd, qint64 size) : m_source(source), m_fd(fd), m_size(size)
    {
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~Device() override
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

    // The source's lock held.
    void switchTo(int fd)
    {
        ::close(m_fd);
        m_fd = fd;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const QMutexLocker locker(&m_source->m_mutex);
        while (true) {
            const qint64 offset = pos();
            const ssize_t read = ::pread(m_fd, data, size_t(maxSize), off_t(offset));
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read > 0 && m_source->m_state != State::Copy) {
                m_source->m_reads.insert(offset, {qint64(read), qHash(QByteArrayView(data, read))});
            }
            return read;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    DocumentSource* const m_source;
    int m_fd; // guarded by the source's lock
    const qint64 m_size;
};

std::shared_ptr<DocumentSource> DocumentSource::open(const QString& path, qint64 copiedAtOnce,
                                                     QString* reason)
{
    const auto fail = [reason](const QString& why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return nullptr;
    };
    // Non-blocking: a FIFO put in the file's place is never waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fail(systemReason(errno));
    }
    std::shared_ptr<DocumentSource> source(new DocumentSource);
    source->m_filePath = path;
    source->m_file = fd;
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        return fail(systemReason(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return fail(QStringLiteral("not a regular file"));
    }
    source->m_opened = FileSnapshot::Status::of(status);
    source->m_size = source->m_opened.size;

    // Watched before a byte is read: a write into the file from now on is known, whatever its times say.
    source->m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (source->m_watch >= 0) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::inotify_add_watch(source->m_watch, self.constData(), IN_MODIFY) < 0) {
            ::close(std::exchange(source->m_watch, -1));
        }
    }

    // A reflink costs nothing, a small copy a few milliseconds (7 to 8 ms for 16 MiB measured); a larger
    // one is made in the background (copyInBackground()) while the document reads the file.
    const FileSnapshot::Copy copy =
        source->m_size <= copiedAtOnce ? FileSnapshot::Copy::Whole : FileSnapshot::Copy::ReflinkOnly;
    std::shared_ptr<const FileSnapshot> snapshot =
        FileSnapshot::takeOf(fd, {}, nullptr, copy, [raw = source.get()] {
            const QMutexLocker locker(&raw->m_mutex);
            return raw->writtenLocked();
        });
    if (snapshot != nullptr) {
        source->m_snapshot = std::move(snapshot);
        source->m_state = State::Copy;
        source->stopWatchLocked();
        ::close(std::exchange(source->m_file, -1));
        return source;
    }
    const int device = ::dup(fd);
    if (device < 0) {
        return fail(systemReason(errno));
    }
    ::fcntl(device, F_SETFD, FD_CLOEXEC);
    source->m_device = std::make_unique<Device>(source.get(), device, source->m_size);
    source->m_state = State::Copying;
    return source;
}

DocumentSource::~DocumentSource()
{
    stopWatchLocked();
    if (m_file >= 0) {
        ::close(m_file);
    }
}

DocumentSource::State DocumentSource::state() const
{
    const QMutexLocker locker(&m_mutex);
    return m_state == State::File && m_written ? State::FileWritten : m_state;
}

QString DocumentSource::copyPath() const
{
    const QMutexLocker locker(&m_mutex);
    return m_device == nullptr && m_snapshot != nullptr ? m_snapshot->path() : QString();
}

QIODevice* DocumentSource::device() const
{
    return m_device.get();
}

std::shared_ptr<const FileSnapshot> DocumentSource::snapshot() const
{
    const QMutexLocker locker(&m_mutex);
    return m_snapshot;
}

QString DocumentSource::readPath() const
{
    const QMutexLocker locker(&m_mutex);
    return m_snapshot != nullptr ? m_snapshot->path() : m_filePath;
}

bool DocumentSource::writtenLocked() const
{
    if (m_written || m_file < 0) {
        return m_written;
    }
    bool modified = m_watch < 0;
    if (m_watch >= 0) {
        alignas(struct inotify_event) char events[4096];
        while (true) {
            const ssize_t read = ::read(m_watch, events, sizeof events);
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read <= 0) {
                break;
            }
            for (ssize_t offset = 0; offset < read;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + offset);
                // A lost event may have been a write.
                if ((event->mask & (IN_MODIFY | IN_Q_OVERFLOW)) != 0) {
                    modified = true;
                }
                offset += ssize_t(sizeof(struct inotify_event)) + ssize_t(event->len);
            }
        }
    }
    // Another size is other bytes. A write, or a time of change set alone (which the system reports
    // alike), leaves the bytes the document has read to tell; so does any change of the file's status,
    // where a file system of another machine reports no writes.
    FileSnapshot::Status now;
    if (!FileSnapshot::Status::of(m_file, &now) || now.size != m_opened.size) {
        m_written = true;
        return true;
    }
    modified = modified || !now.holdsBytesOf(m_opened);
    m_modified = m_modified || modified;
    if (modified && !readsHeldBy(m_file)) {
        m_written = true;
    }
    return m_written;
}

bool DocumentSource::readsHeldBy(int fd) const
{
    QByteArray bytes;
    for (auto read = m_reads.cbegin(); read != m_reads.cend(); ++read) {
        bytes.resize(qsizetype(read->length));
        if (!readFully(fd, bytes.data(), read->length, read.key()) ||
            qHash(QByteArrayView(bytes)) != read->hash) {
            return false;
        }
    }
    return true;
}

void DocumentSource::stopWatchLocked()
{
    if (m_watch >= 0) {
        ::close(std::exchange(m_watch, -1));
    }
}

bool DocumentSource::copyInBackground(const std::function<bool()>& canceled, QString* reason)
{
    const auto fail = [reason](const QString& why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return false;
    };
    int fd = -1;
    {
        const QMutexLocker locker(&m_mutex);
        if (m_state != State::Copying) {
            return m_state == State::Copy;
        }
        fd = ::dup(m_file);
        if (fd < 0) {
            m_state = State::File;
            return fail(systemReason(errno));
        }
    }
    QString why;
    std::shared_ptr<const FileSnapshot> snapshot =
        FileSnapshot::takeOf(fd, canceled, &why, FileSnapshot::Copy::Whole, [this] {
            const QMutexLocker locker(&m_mutex);
            return writtenLocked();
        });
    ::close(fd);

    const QMutexLocker locker(&m_mutex);
    const int copy = snapshot != nullptr ? ::open(QFile::encodeName(snapshot->path()).constData(),
                                                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                                         : -1;
    if (copy < 0 && snapshot != nullptr) {
        why = systemReason(errno);
    }
    // Checked with the reads stopped: a write that comes after cannot reach the document any more. What
    // the document read must be in the copy too, as a write may have come before the copy read it.
    if (writtenLocked() || (copy >= 0 && m_modified && !readsHeldBy(copy))) {
        m_written = true;
        if (copy >= 0) {
            ::close(copy);
        }
        m_state = State::File;
        return fail(QStringLiteral("other bytes were written into the file before its copy was complete"));
    }
    if (copy < 0) {
        m_state = State::File;
        return fail(why);
    }
    m_device->switchTo(copy);
    m_snapshot = std::move(snapshot);
    m_state = State::Copy;
    m_reads.clear();
    stopWatchLocked();
    ::close(std::exchange(m_file, -1));
    return true;
}

bool DocumentSource::holdsOpenedBytes(QString* reason) const
{
    const QMutexLocker locker(&m_mutex);
    if (m_state == State::Copy || !writtenLocked()) {
        return true;
    }
    if (reason != nullptr) {
        *reason = QStringLiteral("other bytes were written into the file after it was opened, before the "
                                 "program's own copy of it was complete");
    }
    return false;
}

FileChange DocumentSource::compare() const
{
    std::function<void()> observer;
    {
        const QMutexLocker locker(&s_compareObserverMutex);
        observer = s_compareObserver;
    }
    if (observer) {
        observer();
    }

    std::shared_ptr<const FileSnapshot> snapshot;
    int file = -1;
    bool written = false;
    FileSnapshot::Status opened;
    {
        const QMutexLocker locker(&m_mutex);
        snapshot = m_snapshot;
        if (snapshot == nullptr) {
            written = writtenLocked();
            opened = m_opened;
            file = m_file >= 0 ? ::fcntl(m_file, F_DUPFD_CLOEXEC, 0) : -1;
        }
    }
    if (snapshot != nullptr) {
        return changeOf(snapshot->compareWith(m_filePath));
    }
    const auto closeFile = qScopeGuard([file] {
        if (file >= 0) {
            ::close(file);
        }
    });

    const QByteArray name = QFile::encodeName(m_filePath);
    struct stat status;
    if (::stat(name.constData(), &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileChange::Gone : FileChange::Replaced;
    }
    if (!S_ISREG(status.st_mode)) {
        return FileChange::Replaced;
    }
    // The file read is held open, so its inode cannot have gone to another file.
    if (quint64(status.st_dev) == opened.device && quint64(status.st_ino) == opened.inode) {
        return written ? FileChange::Rewritten : FileChange::None;
    }
    // Another file at the name: the same bytes (a copy of itself renamed over it) still hold the document.
    if (written || file < 0 || qint64(status.st_size) != m_size) {
        return FileChange::Replaced;
    }
    const int other = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (other < 0) {
        return FileChange::Replaced;
    }
    const bool same = sameBytes(file, other, m_size);
    ::close(other);
    const QMutexLocker locker(&m_mutex);
    return same && !writtenLocked() ? FileChange::None : FileChange::Replaced;
}

void DocumentSource::setCompareObserver(std::function<void()> observer)
{
    const QMutexLocker locker(&s_compareObserverMutex);
    s_compareObserver = std::move(observer);
}

} // namespace Model
} // namespace vellum
