#ifndef COMMON_H
#define COMMON_H

#include <QString>

class Common
{
public:
    // Shows the file or folder in the desktop's file manager; nothing happens for a missing path.
    static void revealInExplorer(const QString& path);

    // The path itself when it is free, otherwise "<base>_<n>.<suffix>" in the same folder with the
    // smallest free n.
    static QString getUniqueFileName(const QString& path);

    // Call first thing in main(), before any thread starts. Render threads free large page images into
    // allocator arenas of their own, which keep that memory long after the tile cache let go of it;
    // two arenas keep the resident size near the cache's bound without slowing rendering down.
    static void limitAllocatorArenas();
};

#endif // COMMON_H
