#include "filesnapshot.h"

#include "filereads.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if defined(Q_OS_LINUX)
#include <linux/fs.h>
#endif

namespace vellum {
namespace Model {

namespace {

// Bounds each step of a copy, so that a cancel is seen within a few hundred milliseconds.
constexpr size_t kCopyStep = 64 * 1024 * 1024;
// The buffer of a copy made by reads and writes, where the kernel copies nothing.
constexpr qint64 kCopyBuffer = 1024 * 1024;
// Above this size a bounded take makes only a reflink: a copy of the bytes takes seconds a gigabyte on a
// loaded disk (6 to 10 s for 2 GiB measured), which opening must not wait for.
constexpr qint64 kMostBytesCopied = qint64(256) << 20;
// A file still being written while it is copied is copied again, at most this often.
constexpr int kCopyAttempts = 3;

FileSnapshot::Status statusOf(const struct stat& status)
{
    FileSnapshot::Status result;
    result.device = quint64(status.st_dev);
    result.inode = quint64(status.st_ino);
    result.size = qint64(status.st_size);
    result.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    result.changedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    result.links = quint64(status.st_nlink);
    return result;
}

// The time of birth of the file at path (relative to directory, or directory itself for an empty path), -1
// where the file system keeps none.
qint64 birthNs(int directory, const char* path)
{
    struct statx status;
    const int flags = path[0] == '\0' ? AT_EMPTY_PATH : 0;
    if (::statx(directory, path, flags, STATX_BTIME, &status) != 0 || (status.stx_mask & STATX_BTIME) == 0) {
        return -1;
    }
    return qint64(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec;
}

// Guards s_copyObserver and s_freeSpaceQuery; taken alone.
QMutex s_copyObserverMutex;
std::function<void()> s_copyObserver;
FileSnapshot::FreeSpaceQuery s_freeSpaceQuery;

qint64 freeSpace(int fd)
{
    FileSnapshot::FreeSpaceQuery query;
    {
        const QMutexLocker locker(&s_copyObserverMutex);
        query = s_freeSpaceQuery;
    }
    if (query) {
        return query(fd);
    }
    struct statvfs space;
    if (::fstatvfs(fd, &space) != 0) {
        return -1;
    }
    return qint64(space.f_bavail) * qint64(space.f_frsize);
}

// A copy's name as this program gives it, and nothing else, so that the clean-up leaves anything else in
// the folder alone.
const QRegularExpression& copyName()
{
    static const QRegularExpression kName(QStringLiteral("^snapshot-[0-9]+-[A-Za-z0-9]{6}\\.pdf$"));
    return kName;
}

QByteArray newCopyName()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = "snapshot-" + QByteArray::number(::getpid()) + '-';
    for (int index = 0; index < 6; ++index) {
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    }
    return name + ".pdf";
}

// Copies in from its start to out, which is empty; only by a reflink where copy says so. errno is set on
// failure.
bool copyContents(int in, int out, qint64 size, const std::function<bool()>& canceled,
                  FileSnapshot::Copy copy)
{
    if (canceled && canceled()) {
        errno = ECANCELED;
        return false;
    }
#if defined(FICLONE)
    // A reflink shares the blocks until either side is written: instant, and no room taken.
    if (::ioctl(out, FICLONE, in) == 0) {
        return true;
    }
#endif
    if (copy == FileSnapshot::Copy::ReflinkOnly ||
        (copy == FileSnapshot::Copy::Bounded && size > kMostBytesCopied)) {
        errno = EFBIG;
        return false;
    }
    // A copy that cannot fit is not begun: it would fill the disk for everyone until it failed.
    const qint64 free = freeSpace(out);
    if (free >= 0 && free < size) {
        errno = ENOSPC;
        return false;
    }
    std::function<void()> observer;
    {
        const QMutexLocker locker(&s_copyObserverMutex);
        observer = s_copyObserver;
    }
    if (observer) {
        observer();
    }
    bool kernelCopy = true;
    QByteArray buffer;
    while (true) {
        if (canceled && canceled()) {
            errno = ECANCELED;
            return false;
        }
        ssize_t copied = -1;
        if (kernelCopy) {
            copied = ::copy_file_range(in, nullptr, out, nullptr, kCopyStep, 0);
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) &&
                ::lseek(out, 0, SEEK_CUR) == 0) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (buffer.isEmpty()) {
                buffer.resize(qsizetype(kCopyBuffer));
            }
            copied = ::read(in, buffer.data(), size_t(buffer.size()));
            for (ssize_t written = 0; copied > 0 && written < copied;) {
                const ssize_t step = ::write(out, buffer.constData() + written, size_t(copied - written));
                if (step < 0 && errno == EINTR) {
                    continue;
                }
                if (step <= 0) {
                    return false;
                }
                written += step;
            }
        }
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied <= 0) {
            return copied == 0;
        }
    }
}

} // namespace

bool FileSnapshot::Status::operator==(const Status& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

QString FileSnapshot::folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/snapshots");
}

int FileSnapshot::openFolder(bool create, QString* reason)
{
    const auto fail = [reason](const QString& why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return -1;
    };
    const QString directory = folder();
    if (directory.isEmpty()) {
        return fail(QStringLiteral("there is no cache folder"));
    }
    const QByteArray path = QFile::encodeName(directory);
    if (create) {
        // The user's cache folder, where our own goes; mkdir makes ours without following a link put in
        // its place.
        QDir().mkpath(QFileInfo(directory).path());
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            return fail(systemReason(errno));
        }
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return fail(error == ELOOP || error == ENOTDIR
                        ? QStringLiteral("%1 is no folder but a link or another file").arg(directory)
                        : systemReason(error));
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(fd);
        return fail(QStringLiteral("%1 belongs to another user").arg(directory));
    }
    // Ours, but readable by others (as earlier versions made it): the copies are the user's alone.
    if ((status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(systemReason(error));
    }
    return fd;
}

FileSnapshot::FreeSpaceQuery FileSnapshot::setFreeSpaceQuery(FreeSpaceQuery query)
{
    const QMutexLocker locker(&s_copyObserverMutex);
    return std::exchange(s_freeSpaceQuery, std::move(query));
}

bool FileSnapshot::Status::holdsBytesOf(const Status& loaded) const
{
    return device == loaded.device && inode == loaded.inode && size == loaded.size &&
           modifiedNs == loaded.modifiedNs &&
           (changedNs == loaded.changedNs || (links == 0 && loaded.links > 0));
}

bool FileSnapshot::Status::of(const QString& path, Status* status)
{
    struct stat found;
    if (::stat(QFile::encodeName(path).constData(), &found) != 0) {
        return false;
    }
    *status = statusOf(found);
    return true;
}

FileSnapshot::Status FileSnapshot::Status::of(const struct ::stat& found)
{
    return statusOf(found);
}

bool FileSnapshot::Status::of(int fd, Status* status)
{
    struct stat found;
    if (::fstat(fd, &found) != 0) {
        return false;
    }
    *status = statusOf(found);
    return true;
}

void FileSnapshot::setCopyObserver(std::function<void()> observer)
{
    const QMutexLocker locker(&s_copyObserverMutex);
    s_copyObserver = std::move(observer);
}

std::shared_ptr<const FileSnapshot>
FileSnapshot::take(const QString& source, const std::function<bool()>& canceled, QString* reason, Copy copy)
{
    // Non-blocking: a FIFO put in the file's place is never waited on.
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        if (reason != nullptr) {
            *reason = systemReason(errno);
        }
        return nullptr;
    }
    const auto closeIn = qScopeGuard([in] { ::close(in); });
    return takeOf(in, canceled, reason, copy);
}

std::shared_ptr<const FileSnapshot> FileSnapshot::takeOf(int in, const std::function<bool()>& canceled,
                                                         QString* reason, Copy copy,
                                                         const std::function<bool()>& written)
{
    const auto fail = [reason](const QString& why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return nullptr;
    };

    struct stat before;
    if (::fstat(in, &before) != 0) {
        return fail(systemReason(errno));
    }
    if (!S_ISREG(before.st_mode)) {
        return fail(QStringLiteral("not a regular file"));
    }
    const QString changed = QStringLiteral("other bytes were written into the file while it was copied");
    if (written && written()) {
        return fail(changed);
    }

    QString why;
    const int folderFd = openFolder(true, &why);
    if (folderFd < 0) {
        return fail(why);
    }
    std::shared_ptr<FileSnapshot> snapshot(new FileSnapshot);
    snapshot->m_folder = folderFd;
    int out = -1;
    for (int attempt = 0; out < 0 && attempt < kCopyAttempts; ++attempt) {
        const QByteArray name = newCopyName();
        // Owner-only: the document is the user's alone. A name someone put there first is never opened.
        out = ::openat(folderFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return fail(systemReason(errno));
        }
        // Held while the copy lives, so that another instance's clean-up leaves it alone; one that came
        // between making the file and locking it has removed it, and another name is taken.
        struct stat locked;
        struct stat named;
        if (::flock(out, LOCK_EX) != 0 || ::fstat(out, &locked) != 0 ||
            ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            locked.st_ino != named.st_ino || locked.st_dev != named.st_dev) {
            ::close(out);
            out = -1;
            continue;
        }
        snapshot->m_name = name;
        snapshot->m_path = folder() + QLatin1Char('/') + QFile::decodeName(name);
        snapshot->m_fd = out;
    }
    if (out < 0) {
        return fail(QStringLiteral("no copy could be made in the cache folder"));
    }

    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        if ((attempt > 0 && (::ftruncate(out, 0) != 0 || ::lseek(out, 0, SEEK_SET) != 0)) ||
            ::lseek(in, 0, SEEK_SET) != 0) {
            return fail(systemReason(errno));
        }
        if (!copyContents(in, out, qint64(before.st_size), canceled, copy)) {
            if (errno == EFBIG) {
                return fail(QStringLiteral("no reflink, and no copy of its bytes made here"));
            }
            if (errno == ENOSPC) {
                return fail(QStringLiteral("the cache's disk has no room for a copy of %1 bytes")
                                .arg(qint64(before.st_size)));
            }
            return fail(systemReason(errno));
        }
        struct stat after;
        struct stat copied;
        if (::fstat(in, &after) != 0 || ::fstat(out, &copied) != 0) {
            return fail(systemReason(errno));
        }
        if (written) {
            // What was opened is known only while nothing was written into the file; a change of its
            // status alone (touched, linked, renamed) changes no byte.
            if (written() || copied.st_size != after.st_size) {
                return fail(changed);
            }
        } else if (!(statusOf(after) == statusOf(before)) || copied.st_size != after.st_size) {
            // A file written to while it was copied may have been caught half-way: copied again.
            before = after;
            continue;
        }
        snapshot->m_size = qint64(copied.st_size);
        snapshot->m_verified = statusOf(after);
        snapshot->m_sourceDevice = quint64(after.st_dev);
        snapshot->m_sourceInode = quint64(after.st_ino);
        snapshot->m_sourceBirthNs = birthNs(in, "");
        return snapshot;
    }
    return fail(QStringLiteral("the file kept changing while it was read"));
}

FileSnapshot::~FileSnapshot()
{
    if (m_fd >= 0) {
        ::unlinkat(m_folder, m_name.constData(), 0);
        ::close(m_fd);
    }
    if (m_folder >= 0) {
        ::close(m_folder);
    }
}

FileSnapshot::Comparison FileSnapshot::compareWith(const QString& path) const
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::stat(name.constData(), &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Comparison::Gone : Comparison::Replaced;
    }
    const bool sameFile = S_ISREG(status.st_mode) && quint64(status.st_dev) == m_sourceDevice &&
                          quint64(status.st_ino) == m_sourceInode &&
                          birthNs(AT_FDCWD, name.constData()) == m_sourceBirthNs;
    const Comparison changed = sameFile ? Comparison::Rewritten : Comparison::Replaced;
    if (!S_ISREG(status.st_mode) || qint64(status.st_size) != m_size) {
        return changed;
    }
    {
        const QMutexLocker locker(&m_mutex);
        if (statusOf(status) == m_verified) {
            return Comparison::Same;
        }
    }

    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return changed;
    }
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !sameBytes(m_fd, fd, m_size)) {
        return changed;
    }
    // Written to while it was read: what was read says nothing of what it holds now.
    struct stat after;
    if (::fstat(fd, &after) != 0 || !(statusOf(after) == statusOf(opened))) {
        return changed;
    }
    const QMutexLocker locker(&m_mutex);
    m_verified = statusOf(after);
    return Comparison::Same;
}

int FileSnapshot::removeStale()
{
    const int folderFd = openFolder(false);
    if (folderFd < 0) {
        return 0;
    }
    DIR* entries = ::fdopendir(folderFd);
    if (entries == nullptr) {
        ::close(folderFd);
        return 0;
    }
    const auto closeEntries = qScopeGuard([entries] { ::closedir(entries); });
    int removed = 0;
    while (const struct dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (!copyName().match(QFile::decodeName(name)).hasMatch()) {
            continue;
        }
        // Never follows a link put in the folder, nor opens anything but a regular file of this user; a
        // copy another running program holds stays locked.
        const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat opened;
        struct stat named;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == opened.st_ino && named.st_dev == opened.st_dev &&
            ::unlinkat(folderFd, name.constData(), 0) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

} // namespace Model
} // namespace vellum
