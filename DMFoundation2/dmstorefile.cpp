#include "dmstorefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Drummel {
namespace {

QString fromUtf8(const std::string& path)
{
    return QString::fromStdString(path);
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool pathTaken(const QString& path)
{
    struct stat status;
    return ::lstat(native(path).constData(), &status) == 0;
}

// The store's own regular file: the path itself, or the target of a link to a file in the same folder.
// Empty unless the entry is Regular.
QString storeTarget(const QString& path, DMStoreFile::Entry* entry)
{
    struct stat status;
    if (::lstat(native(path).constData(), &status) != 0) {
        *entry = DMStoreFile::Entry::Missing;
        return QString();
    }
    *entry = DMStoreFile::Entry::Foreign;
    QString target = path;
    if (S_ISLNK(status.st_mode)) {
        const QFileInfo link(path);
        target = link.canonicalFilePath();
        const QString folder = QFileInfo(link.absolutePath()).canonicalFilePath();
        if (target.isEmpty() || QFileInfo(target).absolutePath() != folder ||
            ::stat(native(target).constData(), &status) != 0) {
            return QString();
        }
    }
    if (!S_ISREG(status.st_mode) || status.st_size > DMStoreFile::kMaxBytes) {
        return QString();
    }
    *entry = DMStoreFile::Entry::Regular;
    return target;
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
    Entry entry = Entry::Missing;
    storeTarget(fromUtf8(path), &entry);
    return entry;
}

std::string DMStoreFile::SidePath(const std::string& path)
{
    const QString base = fromUtf8(path) + QStringLiteral(".bad-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    for (int n = 2; pathTaken(candidate); ++n) {
        candidate = base + QLatin1Char('-') + QString::number(n);
    }
    return candidate.toStdString();
}

bool DMStoreFile::SetAsideForeign(const std::string& path)
{
    if (Inspect(path) != Entry::Foreign) {
        return true;
    }
    const QString store = fromUtf8(path);
    const QString side = fromUtf8(SidePath(path));
    // Renamed, never copied: a link's target and a device's content are none of ours.
    if (::rename(native(store).constData(), native(side).constData()) != 0) {
        qWarning().noquote() << QStringLiteral(
                                    "%1 is no regular file of its folder and could not be moved aside "
                                    "as %2: %3")
                                    .arg(store, side, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    qWarning().noquote()
        << QStringLiteral("%1 was no regular file of its folder; moved it aside as %2").arg(store, side);
    return true;
}

bool DMStoreFile::Read(const std::string& path, std::string* content)
{
    Entry entry = Entry::Missing;
    const QString target = storeTarget(fromUtf8(path), &entry);
    if (entry != Entry::Regular) {
        return false;
    }
    // Checked again on what was opened: the entry may have changed since it was looked at.
    const int fd = ::open(native(target).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxBytes;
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
    if (!malformed || ::rename(native(probe).constData(), native(side).constData()) != 0) {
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
