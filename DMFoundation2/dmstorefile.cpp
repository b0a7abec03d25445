#include "dmstorefile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Drummel {
namespace {

QString fromUtf8(const std::string& path)
{
    return QString::fromStdString(path);
}

QByteArray native(const std::string& path)
{
    return QFile::encodeName(fromUtf8(path));
}

bool pathTaken(const std::string& path)
{
    struct stat status;
    return ::lstat(native(path).constData(), &status) == 0;
}

// The file a link leads to when that is a file of the link's own folder; empty otherwise (a link out of
// the folder, to nothing or in a loop).
QString targetInFolder(const QString& link)
{
    const QFileInfo info(link);
    const QString target = info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return !target.isEmpty() && QFileInfo(target).absolutePath() == folder ? target : QString();
}

// What the path leads to when it is a file of its folder or a link to one: the path itself or the link's
// target, with its status. Missing: nothing stands there; Foreign: anything else (a link out of the
// folder, a dangling link, a folder, a FIFO, a device).
DMStoreFile::Entry leadsTo(const std::string& path, QByteArray* target, struct stat* status)
{
    *target = native(path);
    if (::lstat(target->constData(), status) != 0) {
        return DMStoreFile::Entry::Missing;
    }
    if (S_ISLNK(status->st_mode)) {
        const QString resolved = targetInFolder(fromUtf8(path));
        if (resolved.isEmpty()) {
            return DMStoreFile::Entry::Foreign;
        }
        *target = QFile::encodeName(resolved);
        if (::stat(target->constData(), status) != 0) {
            return DMStoreFile::Entry::Foreign;
        }
    }
    return S_ISREG(status->st_mode) ? DMStoreFile::Entry::Regular : DMStoreFile::Entry::Foreign;
}

// Whether a side copy of the store with exactly this content exists already: a malformed file that
// nothing rewrote is kept once, however often it is looked at.
bool keptAlready(const QString& path, const QByteArray& content)
{
    const QFileInfo store(path);
    const QFileInfoList sides = store.dir().entryInfoList({store.fileName() + QStringLiteral(".bad-*")},
                                                          QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& side : sides) {
        if (side.size() != content.size()) {
            continue;
        }
        QFile file(side.filePath());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == content) {
            return true;
        }
    }
    return false;
}

} // namespace

DMStoreFile::Entry DMStoreFile::Inspect(const std::string& path)
{
    QByteArray target;
    struct stat status;
    const Entry entry = leadsTo(path, &target, &status);
    return entry == Entry::Regular && status.st_size > kMaxBytes ? Entry::Foreign : entry;
}

int DMStoreFile::OpenRegular(const std::string& path, int flags, int mode)
{
    QByteArray target;
    struct stat status;
    if (leadsTo(path, &target, &status) == Entry::Foreign) {
        errno = ENOTSUP;
        return -1;
    }
    // Non-blocking and not through a link, so that a FIFO or a link that took the place since cannot stop
    // the caller or lead it elsewhere; what was opened is checked again.
    const int fd = ::open(target.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) {
            errno = ENOTSUP;
        }
        return -1;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = ENOTSUP;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string DMStoreFile::SidePath(const std::string& path)
{
    // The C library's clock: the log sets its file aside also while the process ends, when Qt's may be gone.
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".bad-" + stamp;
    std::string candidate = base;
    for (int n = 2; pathTaken(candidate); ++n) {
        candidate = base + '-' + std::to_string(n);
    }
    return candidate;
}

bool DMStoreFile::MoveAside(const std::string& path, std::string* side)
{
    *side = SidePath(path);
    // Renamed, never copied: a link's target and a device's content are none of ours.
    return ::rename(native(path).constData(), native(*side).constData()) == 0;
}

bool DMStoreFile::SetAsideForeign(const std::string& path)
{
    if (Inspect(path) != Entry::Foreign) {
        return true;
    }
    const QString store = fromUtf8(path);
    std::string aside;
    if (!MoveAside(path, &aside)) {
        const int error = errno;
        if (error == ENOENT && Inspect(path) != Entry::Foreign) {
            return true; // gone meanwhile
        }
        qWarning().noquote() << QStringLiteral(
                                    "%1 is no regular file of its folder and could not be moved aside "
                                    "as %2: %3")
                                    .arg(store, fromUtf8(aside),
                                         QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    qWarning().noquote() << QStringLiteral("%1 was no regular file of its folder; moved it aside as %2")
                                .arg(store, fromUtf8(aside));
    return true;
}

bool DMStoreFile::Read(const std::string& path, std::string* content)
{
    if (Inspect(path) != Entry::Regular) {
        return false;
    }
    const int fd = OpenRegular(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    bool ok = ::fstat(fd, &status) == 0 && status.st_size <= kMaxBytes;
    std::string bytes;
    while (ok) {
        char buffer[64 * 1024];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        ok = static_cast<std::int64_t>(bytes.size()) <= kMaxBytes;
    }
    ::close(fd);
    if (ok) {
        *content = std::move(bytes);
    }
    return ok;
}

bool DMStoreFile::PrepareIniStore(const std::string& path)
{
    // The settings class writes under the lock file "<store>.lock", and removes a stale one under
    // "<store>.lock.rmlock"; it reads whatever stands there and waits until it goes, so a FIFO, a folder or
    // a dangling link in such a place stops every write for good.
    for (const char* lock : {".lock", ".lock.rmlock"}) {
        if (!SetAsideForeign(path + lock)) {
            return false;
        }
    }
    if (!SetAsideForeign(path)) {
        return false;
    }
    std::string content;
    if (!Read(path, &content)) {
        return true;
    }
    const QByteArray bytes = QByteArray::fromStdString(content);
    const QString store = fromUtf8(path);
    if (keptAlready(store, bytes)) {
        return true;
    }
    // The reader looks at a copy, which becomes the kept one when it finds malformed lines: a settings
    // object on the store itself would share the program's cached copy of it, and might write that one's
    // pending changes while it reads. The settings class caches what it read by file name, so each copy
    // has a name of its own.
    static std::atomic<quint64> s_probes{0};
    const QString probe = QStringLiteral("%1.probe-%2-%3")
                              .arg(store, QString::number(QCoreApplication::applicationPid()),
                                   QString::number(s_probes.fetch_add(1, std::memory_order_relaxed)));
    QFile copy(probe);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        copy.write(bytes) != bytes.size() || !copy.flush()) {
        // Where no copy can be made, no rewrite can be made either.
        copy.remove();
        qWarning().noquote()
            << QStringLiteral("Could not check the settings file %1: %2").arg(store, copy.errorString());
        return true;
    }
    copy.close();
    bool malformed = false;
    {
        // The settings class reads on first use; its status tells only afterwards.
        const QSettings reader(probe, QSettings::IniFormat);
        reader.allKeys();
        malformed = reader.status() == QSettings::FormatError;
    }
    const QString side = fromUtf8(SidePath(path));
    if (!malformed ||
        ::rename(QFile::encodeName(probe).constData(), QFile::encodeName(side).constData()) != 0) {
        QFile::remove(probe);
        if (malformed) {
            qWarning().noquote()
                << QStringLiteral("%1 holds malformed lines and could not be kept as %2").arg(store, side);
        }
        return true;
    }
    qWarning().noquote()
        << QStringLiteral("%1 holds malformed lines; kept it as %2 before it is rewritten").arg(store, side);
    return true;
}

} // namespace Drummel
