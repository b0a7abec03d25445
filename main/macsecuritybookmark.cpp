/*
 * Ignores the path: nothing is stored on this platform.
 */
#include "macsecuritybookmark.h"

void MacSecurityBookmark::saveBookmarkForFile(const QString& filePath)
{
    Q_UNUSED(filePath)
}
