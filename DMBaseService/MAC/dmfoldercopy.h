#ifndef DMFOLDERCOPY_H
#define DMFOLDERCOPY_H

#include <QString>
#include <QStringList>

namespace Drummel {

// Copies an application folder taken from a disk image, or staged by the helper tool. Compiled into
// the library and into the tools; not exported.
class DMFolderCopy
{
public:
    // Copies the folder `from` to `to`, which must not exist yet: folders, regular files (with their
    // permissions, holes of sparse files left as holes) and symbolic links that stay inside (copied as
    // links, never followed). A link stays inside when its text does not leave `from` and, once
    // everything is copied, the copy's link resolves (through any links before it) to an entry inside
    // the copy. Links that do not, and anything that is neither a folder, a file nor a link, are left
    // out and named in `skipped`. On failure the partial copy is removed and `error` says why.
    static bool copyFolder(const QString& from, const QString& to, QString* error,
                           QStringList* skipped = nullptr);

    // Copies one regular file to `to`, which must not exist, with its permissions and without writing
    // its holes. Links are not followed.
    static bool copyFile(const QString& from, const QString& to, QString* error);

    // The links under `root` (relative paths, in name order) that do not resolve to an entry inside
    // `root`: they lead out of it, in a loop or nowhere.
    static QStringList linksLeadingOut(const QString& root);

    // Removes a folder with everything in it, links themselves and not their targets, after making its
    // folders writable for their owner (an image may hold read-only folders).
    static bool removeFolder(const QString& path);

    // Whether anything is at the path, a link that leads nowhere among it.
    static bool entryExists(const QString& path);
};

} // namespace Drummel

#endif // DMFOLDERCOPY_H
