#ifndef MACSECURITYBOOKMARK_H
#define MACSECURITYBOOKMARK_H

#include <QString>

// Where the program would keep a bookmark of a file's security scope for a later run. This
// platform needs none: the call keeps its place in the recent-files list and leaves no trace.
class MacSecurityBookmark
{
public:
    static void saveBookmarkForFile(const QString& filePath);
};

#endif // MACSECURITYBOOKMARK_H
