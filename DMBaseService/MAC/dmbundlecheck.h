#ifndef DMBUNDLECHECK_H
#define DMBUNDLECHECK_H

#include <QString>

#include <functional>

namespace Drummel {

// Whether a new application bundle may replace the installed one, and how much an update may take on
// disk. Compiled into the library and into the tools; not exported.
class DMBundleCheck
{
public:
    // The file system that holds a folder: which one it is and how much of it is free.
    struct Storage
    {
        bool valid = false;
        quint64 device = 0;
        qint64 bytesAvailable = 0;
    };
    using StorageProbe = std::function<Storage(const QString& folder)>;

    // How much a new copy of a bundle may take to be put in place of the installed one, and the folder
    // whose free space counts (empty when none does).
    struct Bound
    {
        QString folder;
        qint64 bytes = 0;
    };

    // The most an update may take: 4 GiB, at most what the environment's DM_UPDATE_SIZE_LIMIT says and,
    // when it is to be written into `folder`, at most half the free space there.
    static qint64 SizeLimit(const QString& folder = QString());
    // The bound for putting the new copy at `copy` (or to be made there) in place of the bundle
    // `target`. Moved within one file system it takes no new space; copied beside the target on another
    // one, at most half the free space there. The installer checks it before it asks for the restart,
    // the helper before it changes anything, so that the two never disagree.
    static Bound InstallBound(const QString& copy, const QString& target);
    // The file system of the folder, or of the nearest folder above it that exists.
    static Storage StorageOf(const QString& path);
    // Replaces how file systems are looked at, for tests in this process; empty: the system's again.
    static void SetStorageProbe(StorageProbe probe);
    // What the system says of the file system of an existing folder.
    static Storage SystemStorage(const QString& folder);

    // What one entry of `size` bytes takes: whole 4 KiB blocks, at least one (folders and links too).
    static qint64 EntrySpace(qint64 size);
    // What the tree at `path` takes by EntrySpace, counting its entries without following links; stops
    // counting once past `stopAbove`.
    static qint64 SpaceTaken(const QString& path, qint64 stopAbove);
    // Empty when the bundle is fit to install: a real folder whose Contents/MacOS/<program> is a
    // regular executable file, whose links all resolve to entries inside it, and that takes no more
    // than `limit`. Otherwise the reason.
    static QString Check(const QString& bundle, const QString& program, qint64 limit);
};

} // namespace Drummel

#endif // DMBUNDLECHECK_H
