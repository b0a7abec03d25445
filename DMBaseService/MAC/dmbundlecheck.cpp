/*
 * Computes how much space an update may take and checks a new bundle before it is installed.
 * StorageOf climbs to the nearest existing folder and asks a test probe, when one is set, or stat
 * and QStorageInfo for its device and free space. SizeLimit and InstallBound build on it. Check
 * runs its tests in order (folder, program file, links, size) and returns the first failure.
 */
#include "dmbundlecheck.h"

#include "dmfoldercopy.h"
#include "dmtoolenvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <mutex>
#include <sys/stat.h>

namespace Drummel {
namespace {

constexpr qint64 kBlock = 4096;

// The folder itself, or the nearest one above it that exists.
QString existingFolder(QString path)
{
    // "/a/b/c" climbs to "/a/b", then "/a", until a folder exists; the root is its own parent, so
    // reaching it without a folder gives empty.
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path) {
            return {};
        }
        path = parent;
    }
    return path;
}

// Set by tests before the work they watch, read on the global queue and in the tools.
std::mutex& probeMutex()
{
    static std::mutex mutex;
    return mutex;
}

DMBundleCheck::StorageProbe& storageProbe()
{
    static DMBundleCheck::StorageProbe probe;
    return probe;
}

} // namespace

DMBundleCheck::Storage DMBundleCheck::SystemStorage(const QString& folder)
{
    struct stat info
    {
    };
    const QStorageInfo storage(folder);
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !storage.isValid()) {
        return {};
    }
    // st_dev identifies the file system; negative free space is clamped to 0.
    return {true, quint64(info.st_dev), qMax<qint64>(0, storage.bytesAvailable())};
}

DMBundleCheck::Storage DMBundleCheck::StorageOf(const QString& path)
{
    const QString folder = existingFolder(QDir(path).absolutePath());
    if (folder.isEmpty()) {
        return {};
    }
    StorageProbe probe;
    {
        const std::lock_guard<std::mutex> lock(probeMutex());
        // The probe is copied under the lock and called without it, so it may run long without
        // blocking SetStorageProbe.
        probe = storageProbe();
    }
    return probe ? probe(folder) : SystemStorage(folder);
}

void DMBundleCheck::SetStorageProbe(StorageProbe probe)
{
    const std::lock_guard<std::mutex> lock(probeMutex());
    storageProbe() = std::move(probe);
}

qint64 DMBundleCheck::SizeLimit(const QString& folder)
{
    qint64 limit = kUpdateSizeLimit;
    if (!folder.isEmpty()) {
        const Storage storage = StorageOf(folder);
        if (storage.valid) {
            // For example, 10 GiB free allows at most 5 GiB.
            limit = qMin(limit, storage.bytesAvailable / 2);
        }
    }
    bool given = false;
    const qint64 lowered = qEnvironmentVariable(kUpdateSizeLimitVariable).toLongLong(&given);
    // A negative or non-numeric value is ignored; the environment can only lower the limit.
    if (given && lowered >= 0) {
        limit = qMin(limit, lowered);
    }
    return limit;
}

DMBundleCheck::Bound DMBundleCheck::InstallBound(const QString& copy, const QString& target)
{
    // The helper stages the copy beside the target: by a rename within one file system, else by a copy.
    const QString folder = QFileInfo(target).absolutePath();
    const Storage from = StorageOf(copy);
    const Storage to = StorageOf(folder);
    // Same device: a rename takes no new space, so no folder counts and only the general limit
    // applies.
    if (from.valid && to.valid && from.device == to.device) {
        return {QString(), SizeLimit()};
    }
    return {folder, SizeLimit(folder)};
}

qint64 DMBundleCheck::EntrySpace(qint64 size)
{
    // 0 and 4096 give 4096, 4097 gives 8192, 8192 stays 8192.
    return size <= kBlock ? kBlock : (size + kBlock - 1) / kBlock * kBlock;
}

qint64 DMBundleCheck::SpaceTaken(const QString& path, qint64 stopAbove)
{
    // The top folder itself counts as one block.
    qint64 total = EntrySpace(0);
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    // Counting stops once the total passes stopAbove, so above the limit the result is only a
    // lower bound.
    while (entries.hasNext() && total <= stopAbove) {
        const QFileInfo entry(entries.next());
        // Folders and links take one block each; only regular files add their size.
        total += EntrySpace(entry.isFile() && !entry.isSymLink() ? entry.size() : 0);
    }
    return total;
}

QString DMBundleCheck::Check(const QString& bundle, const QString& program, qint64 limit)
{
    const QFileInfo folder(bundle);
    if (folder.isSymLink() || !folder.isDir()) {
        return QStringLiteral("%1 is not a folder").arg(bundle);
    }
    const QString programPath = bundle + QStringLiteral("/Contents/MacOS/") + program;
    struct stat info
    {
    };
    // A '/' in the name would reach outside Contents/MacOS. lstat does not follow links, so a link
    // to an executable fails S_ISREG.
    if (program.isEmpty() || program.contains(QLatin1Char('/')) ||
        ::lstat(QFile::encodeName(programPath).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & S_IXUSR) == 0) {
        return QStringLiteral("%1 holds no program Contents/MacOS/%2 (a regular executable file)")
            .arg(bundle, program);
    }
    const QStringList out = DMFolderCopy::linksLeadingOut(bundle);
    if (!out.isEmpty()) {
        // Only the first link leading out is reported.
        return QStringLiteral("the link %1 in %2 leads out of it").arg(out.front(), bundle);
    }
    const qint64 taken = SpaceTaken(bundle, limit);
    if (taken > limit) {
        return QStringLiteral("%1 takes more than %2 bytes").arg(bundle).arg(limit);
    }
    return {};
}

} // namespace Drummel
