#ifndef RECENTFILEMANAGER_H
#define RECENTFILEMANAGER_H

#include <QString>
#include <QStringList>

// The ten documents opened most recently, newest first, kept in "recent_files.json" of the
// configuration folder. Nothing is held in memory: every read parses the file, every change rewrites
// it whole; entries that are no text are left out of a rewrite, after the file has been kept aside
// (JsonFile). GUI thread.
class RecentFileManager
{
public:
    // The file's path; creates the configuration folder when it is missing.
    static QString recordFilePath();

    // At most ten paths, without empty or repeated ones, in stored order.
    static QStringList recentFiles();

    // Puts the document at the front. The path is stored absolute and clean, with symbolic links
    // resolved when the file exists, so that one file reached through several paths is listed once.
    // Stored paths are compared as text, never looked up on disk. Returns whether the list was written.
    static bool addFile(const QString& filePath);

    // Writes exactly the given list. Returns whether it was written.
    static bool saveRecentFiles(const QStringList& files);

    static bool clear();
};

#endif // RECENTFILEMANAGER_H
