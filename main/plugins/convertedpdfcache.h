#ifndef CONVERTEDPDFCACHE_H
#define CONVERTEDPDFCACHE_H

#include <QString>
#include <QStringList>

// Names, validates and sweeps the files of a disk cache of PDF files converted from other formats,
// so that a converting plugin need not convert an unchanged document twice. The program exports it
// for its plugins and writes no PDF through it. A cache file's name is derived from the source's
// path, size and modification time and the options' key texts. Safe to use from any thread.
class ConvertedPdfCache
{
public:
    struct Options
    {
        QString subdirectory;          // the cache's own folder inside "converted_pdf"
        QString filePrefix;            // first part of every file name; made to end with an underscore
        QString keyTag;                // part of the source identity, as a version of the conversion
        QStringList keyExtras;         // further parts of the source identity, in order
        QStringList legacyDirectories; // further folders that cleanupExpired sweeps
        QStringList legacyPrefixes;    // prefixes that qualify in those folders; empty: filePrefix
        int maxAgeDays = 0;
        bool touchOnHit = false;
        bool removeEmptyLegacyDirectories = false;
    };

    ConvertedPdfCache(const QString& sourcePath, Options options);

    // The folder is not created.
    QString cacheDirPath() const;
    // Empty when the source file does not exist.
    QString cacheFilePath() const;
    // A fresh name for a file in progress next to the cache file; creates the cache folder. Empty
    // when the source file does not exist.
    QString tempFilePath() const;
    // A usable cache file is reported through cachedPath (may be null); an incomplete one is removed.
    bool hasValidCache(QString* cachedPath) const;
    static bool isLikelyCompletePdf(const QString& path);
    // Sets modification and access times to now; a missing file stays missing.
    void touch(const QString& path) const;
    // Removes files older than maxAgeDays from the cache folder and the legacy folders; symbolic links
    // are never followed out of them.
    void cleanupExpired() const;

private:
    QString m_sourcePath;
    Options m_options;
};

#endif // CONVERTEDPDFCACHE_H
