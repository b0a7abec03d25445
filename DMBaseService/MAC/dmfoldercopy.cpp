/*
 * Copies a folder tree so that the copy holds nothing that leads out of it. copyFolder refuses a
 * source that is no folder or a destination that exists, then a Copier walks the source,
 * recreating folders, copying regular files through copyFile and recreating links whose target
 * text stays inside the root. Other entries are skipped and their relative paths collected. A
 * second pass with linksLeadingOut checks the copy on resolved paths and removes what still leads
 * out. On any failure the partial copy is deleted with removeFolder.
 */
#include "dmfoldercopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Drummel {
namespace {

// Folders of a copy stay writable for their owner, so that the helper can move them to another folder
// and a later update can remove them.
constexpr QFileDevice::Permissions kFolderOwner =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// Size of the one buffer that copyData reuses for every pread and pwrite.
constexpr size_t kCopyChunk = 1024 * 1024;

// Reads errno as it is now, so it must be called before anything else that may change it; copyFile
// keeps the text before QFile::remove for that reason.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The path with every link resolved; empty when it leads nowhere or in a loop (where Qt's canonical path
// gives the path itself).
QString resolvedPath(const QString& path)
{
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

QByteArray rawLinkTarget(const QString& link)
{
    // readlink does not terminate the text. A result that fills the whole buffer may be cut off,
    // so it counts as unreadable and gives an empty target, which staysInside rejects.
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target.data(), target.size());
    if (length < 0 || length >= target.size()) {
        return {};
    }
    target.truncate(length);
    return target;
}

// Whether a link's target text, read from a link at `linkFolder` (relative to the copied root), stays
// inside the root as text. Only a first sieve: a link may pass through another link, so the copy is
// checked on resolved paths as well.
bool staysInside(const QString& linkFolder, const QByteArray& target)
{
    // Traced: from "a/b", "../c" cleans to "a/c" and passes, while "../../../x" cleans to "../x"
    // and is refused. Absolute targets are always refused.
    if (target.isEmpty() || target.startsWith('/')) {
        return false;
    }
    const QString resolved = QDir::cleanPath(linkFolder + QLatin1Char('/') + QFile::decodeName(target));
    return resolved != QLatin1String("..") && !resolved.startsWith(QLatin1String("../"));
}

// Owns one descriptor; -1 means none, and close() sets it so that the destructor does not close it
// twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    // Closes now, so that a failed write-back is seen.
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd;
};

bool copyRange(int in, int out, off_t from, off_t to, QByteArray& buffer)
{
    while (from < to) {
        const size_t wanted = size_t(qMin<off_t>(to - from, off_t(buffer.size())));
        // pread and pwrite take explicit offsets, so the lseek calls in copyData do not disturb
        // them. Reading 0 bytes before `to` means the file got shorter and fails the copy.
        const ssize_t got = ::pread(in, buffer.data(), wanted, from);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        // Repeats until a short write has put all of the chunk.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put =
                ::pwrite(out, buffer.constData() + written, size_t(got - written), from + written);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return false;
            }
            written += put;
        }
        from += got;
    }
    return true;
}

// Copies the data of a regular file, leaving its holes out: a crafted image may hold a small file
// that claims gigabytes of zeros.
bool copyData(int in, int out, off_t size)
{
    QByteArray buffer(int(kCopyChunk), Qt::Uninitialized);
    for (off_t offset = 0; offset < size;) {
        // SEEK_DATA gives the next data at or after offset. ENXIO means none is left, and EINVAL
        // means the file system cannot tell, so the rest is copied as one range.
        off_t data = ::lseek(in, offset, SEEK_DATA);
        off_t hole = size;
        if (data < 0) {
            if (errno == ENXIO) {
                break; // only a hole is left
            }
            if (errno != EINVAL) {
                return false;
            }
            data = offset; // a file system that cannot tell: copy all of it
        } else {
            hole = ::lseek(in, data, SEEK_HOLE);
            if (hole < 0) {
                hole = size;
            }
        }
        if (!copyRange(in, out, data, qMin(hole, size), buffer)) {
            return false;
        }
        // When SEEK_DATA is unsupported, hole is still size, so this pass ends the loop.
        offset = hole;
    }
    // Restores the length that a trailing hole left unwritten. Example: a file of 10 GiB with 4
    // KiB of data at its start copies 4 KiB, then ENXIO ends the loop, and this makes the copy 10
    // GiB again without writing zeros.
    return ::ftruncate(out, size) == 0;
}

class Copier
{
public:
    // skipped may be null, and then nothing is collected.
    Copier(QString root, QStringList* skipped) : m_root(std::move(root)), m_skipped(skipped) {}

    bool copy(const QString& relative, const QString& to)
    {
        const QString from = relative.isEmpty() ? m_root : m_root + QLatin1Char('/') + relative;
        const QFileInfo source(from);
        // mkdir fails on an existing path, so a copy never merges into anything there. The folder
        // stays owner-writable while it is filled; the source's permissions are added only after
        // its entries are in.
        if (!QDir().mkdir(to, kFolderOwner)) {
            error = QStringLiteral("cannot create the folder %1").arg(to);
            return false;
        }
        const QFileInfoList entries = QDir(from).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            const QString childRelative = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
            const QString target = to + QLatin1Char('/') + name;
            // Tested before isDir and isFile, which follow links, so a link is never copied as
            // what it points to.
            if (entry.isSymLink()) {
                const QByteArray link = rawLinkTarget(entry.filePath());
                // At the root the link's folder is ".", so that a target like "../x" still cleans
                // to "../x" and is refused.
                if (!staysInside(relative.isEmpty() ? QStringLiteral(".") : relative, link)) {
                    skip(childRelative);
                    continue;
                }
                if (::symlink(link.constData(), QFile::encodeName(target).constData()) != 0) {
                    error = QStringLiteral("cannot create the link %1: %2").arg(target, systemError());
                    return false;
                }
            } else if (entry.isDir()) {
                if (!copy(childRelative, target)) {
                    return false;
                }
            } else if (entry.isFile()) {
                if (!DMFolderCopy::copyFile(entry.filePath(), target, &error)) {
                    return false;
                }
            } else {
                skip(childRelative);
            }
        }
        QFile::setPermissions(to, source.permissions() | kFolderOwner);
        return true;
    }

    // Removes the copy's links that resolve out of it; removing one may leave another leading
    // nowhere, so until none is left.
    bool removeLinksLeadingOut(const QString& to)
    {
        // Recomputed after each round, because removing a link can make another link lead nowhere.
        for (QStringList out = DMFolderCopy::linksLeadingOut(to); !out.isEmpty();
             out = DMFolderCopy::linksLeadingOut(to)) {
            for (const QString& relative : out) {
                if (!QFile::remove(to + QLatin1Char('/') + relative)) {
                    error = QStringLiteral("cannot remove the link %1 from the copy").arg(relative);
                    return false;
                }
                skip(relative);
            }
        }
        return true;
    }

    QString error;

private:
    void skip(const QString& relative)
    {
        if (m_skipped != nullptr) {
            m_skipped->append(relative);
        }
    }

    const QString m_root;
    QStringList* m_skipped;
};

} // namespace

bool DMFolderCopy::copyFolder(const QString& from, const QString& to, QString* error, QStringList* skipped)
{
    const QFileInfo source(from);
    QString why;
    // A link to a folder is refused as the source.
    if (!source.isDir() || source.isSymLink()) {
        why = QStringLiteral("%1 is not a folder").arg(from);
    } else if (entryExists(to)) {
        why = QStringLiteral("%1 exists already").arg(to);
    } else {
        Copier copier(source.absoluteFilePath(), skipped);
        if (copier.copy(QString(), to) && copier.removeLinksLeadingOut(to)) {
            return true;
        }
        why = copier.error;
        removeFolder(to);
    }
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

bool DMFolderCopy::copyFile(const QString& from, const QString& to, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error != nullptr) {
            *error = QStringLiteral("cannot copy %1 to %2: %3").arg(from, to, why);
        }
        return false;
    };
    // O_NOFOLLOW makes a link at `from` fail to open. fstat on the open descriptor checks the very
    // file that will be read.
    FileDescriptor in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info
    {
    };
    if (in.get() < 0 || ::fstat(in.get(), &info) != 0) {
        return fail(systemError());
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(QStringLiteral("not a file"));
    }
    // Only the permission bits; setuid, setgid and sticky are dropped.
    const mode_t mode = info.st_mode & 0777;
    // O_EXCL with O_NOFOLLOW never overwrites an existing file and never writes through a link.
    FileDescriptor out(::open(QFile::encodeName(to).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.get() < 0) {
        return fail(systemError());
    }
    // The file's own permissions, whatever the umask.
    if (!copyData(in.get(), out.get(), info.st_size) || ::fchmod(out.get(), mode) != 0 || !out.close()) {
        const QString why = systemError();
        // A failed copy leaves no partial file behind.
        QFile::remove(to);
        return fail(why);
    }
    return true;
}

QStringList DMFolderCopy::linksLeadingOut(const QString& root)
{
    const QString canonicalRoot = resolvedPath(root);
    QStringList out;
    // A root that cannot be resolved yields an empty list.
    if (canonicalRoot.isEmpty()) {
        return out;
    }
    const QDir rootDir(root);
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (!entry.isSymLink()) {
            continue;
        }
        const QString resolved = resolvedPath(entry.filePath());
        // The trailing slash keeps "/x/copy2" from passing as inside "/x/copy". A link leading
        // nowhere or in a loop counts as leading out.
        if (resolved.isEmpty() ||
            (resolved != canonicalRoot && !resolved.startsWith(canonicalRoot + QLatin1Char('/')))) {
            out << rootDir.relativeFilePath(entry.filePath());
        }
    }
    out.sort();
    return out;
}

bool DMFolderCopy::removeFolder(const QString& path)
{
    const QFileInfo info(path);
    // A link or a file is removed itself, never what it points to.
    if (info.isSymLink() || !info.isDir()) {
        return QFile::remove(path);
    }
    // Gives every folder, but no link, owner rights first, so removeRecursively can empty folders
    // that the copy made read-only.
    QFile::setPermissions(path, info.permissions() | kFolderOwner);
    QDirIterator folders(path, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QFileInfo folder(folders.next());
        if (!folder.isSymLink()) {
            QFile::setPermissions(folder.filePath(), folder.permissions() | kFolderOwner);
        }
    }
    return QDir(path).removeRecursively();
}

bool DMFolderCopy::entryExists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link leading nowhere is caught only by isSymLink.
    return info.exists() || info.isSymLink();
}

} // namespace Drummel
