#ifndef DMFOLDERCOPY_H
#define DMFOLDERCOPY_H

#include <QString>

namespace Drummel {

// Copies an application folder taken from a disk image, or staged by the helper tool. Compiled into
// the library and into the helper tool; not exported.
class DMFolderCopy
{
public:
    // Copies the folder `from` to `to`, which must not exist yet: folders, regular files (with their
    // permissions) and symbolic links whose target stays inside `from` (copied as links, never
    // followed). Links that lead outside `from`, and anything that is neither a folder, a file nor a
    // link, are left out and named in `skipped`. On failure the partial copy is removed and `error`
    // says why.
    static bool copyFolder(const QString& from, const QString& to, QString* error,
                           QStringList* skipped = nullptr);

    // Removes a folder with everything in it, links themselves and not their targets, after making its
    // folders writable for their owner (an image may hold read-only folders).
    static bool removeFolder(const QString& path);
};

} // namespace Drummel

#endif // DMFOLDERCOPY_H
