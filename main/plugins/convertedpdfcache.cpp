/*
 * Caches converted PDF files under a name derived from the source's path, size, modification time
 * and the caller's tags. cacheFilePath gives that name. tempFilePath first creates the owner-only
 * folders, then gives a unique sibling name. hasValidCache checks a cached file's head and tail
 * and refreshes its time on a hit. cleanupExpired removes prefixed files older than maxAgeDays
 * from the cache folder and any legacy folders.
 */
#include "convertedpdfcache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

const QString kCacheFolder = QStringLiteral("converted_pdf");
constexpr qint64 kTailSize = 4096;
constexpr qint64 kMinimumPdfSize = 16;

QString cacheBasePath()
{
    // When Qt gives no cache location, the temporary folder is used.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return location.isEmpty() ? QDir::tempPath() : location;
}

QString cacheRelativePath(const QString& subdirectory)
{
    return QStringLiteral("%1/%2").arg(kCacheFolder, subdirectory);
}

// Creates each missing folder below base readable by the owner only: the base may be the shared
// temporary folder, where others must not see or plant converted documents.
bool makeOwnerOnlyPath(const QString& base, const QString& relative)
{
    if (!QDir().mkpath(base)) {
        return false;
    }
    QDir dir(base);
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // The second exists check accepts a folder another process created between the first check
        // and mkdir.
        if (!dir.exists(part) &&
            !dir.mkdir(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
            !dir.exists(part)) {
            return false;
        }
        // Each part is entered, so the next one is made inside it.
        if (!dir.cd(part)) {
            return false;
        }
    }
    return true;
}

void sweepFolder(const QString& folder, const QStringList& prefixes, const QDateTime& cutoff,
                 bool removeWhenEmpty)
{
    if (folder.isEmpty()) {
        return;
    }
    const QFileInfo folderInfo(folder);
    // A linked folder leads out of the cache: nothing behind it is ours to remove.
    if (!folderInfo.isDir() || folderInfo.isSymLink()) {
        return;
    }
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.pdf"), QStringLiteral("*.tmp")},
                                                  QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        // An empty prefix list lets every .pdf and .tmp file qualify; otherwise a name must start
        // with one prefix, case-sensitively.
        const bool qualifies =
            prefixes.isEmpty() ||
            std::any_of(prefixes.cbegin(), prefixes.cend(), [&name](const QString& prefix) {
                return name.startsWith(prefix, Qt::CaseSensitive);
            });
        if (qualifies && file.lastModified() < cutoff) {
            QFile::remove(file.filePath());
        }
    }
    // rmdir takes the folder only when no entry of any kind is left in it.
    if (removeWhenEmpty && dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) {
        dir.rmdir(dir.absolutePath());
    }
}

} // namespace

ConvertedPdfCache::ConvertedPdfCache(const QString& sourcePath, Options options)
    : m_sourcePath(sourcePath), m_options(std::move(options))
{
    // The prefix always ends in '_': "epub" becomes "epub_", while "epub_" stays as it is.
    if (!m_options.filePrefix.endsWith(QLatin1Char('_'))) {
        m_options.filePrefix += QLatin1Char('_');
    }
}

QString ConvertedPdfCache::cacheDirPath() const
{
    return QDir::cleanPath(QDir(cacheBasePath()).filePath(cacheRelativePath(m_options.subdirectory)));
}

QString ConvertedPdfCache::cacheFilePath() const
{
    const QFileInfo source(m_sourcePath);
    if (!source.exists()) {
        return QString();
    }
    // A change to the source's size or modification time gives a new digest, so an old conversion
    // is not found under the new key.
    QStringList identity{source.absoluteFilePath(), QString::number(source.size()),
                         QString::number(source.lastModified().toMSecsSinceEpoch()), m_options.keyTag};
    identity += m_options.keyExtras;
    const QByteArray digest =
        QCryptographicHash::hash(identity.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    // The name is the prefix, 64 hex digits of SHA-256 and ".pdf".
    return QDir(cacheDirPath())
        .filePath(m_options.filePrefix + QString::fromLatin1(digest) + QStringLiteral(".pdf"));
}

QString ConvertedPdfCache::tempFilePath() const
{
    const QString cacheFile = cacheFilePath();
    if (cacheFile.isEmpty()) {
        return QString();
    }
    makeOwnerOnlyPath(cacheBasePath(), cacheRelativePath(m_options.subdirectory));

    // The time alone repeats within a millisecond; the counter keeps names of one process apart.
    static std::atomic<quint64> s_counter{0};
    // Prefix "epub_", process 4242 and counter 0 give "epub_tmp_4242_<ms>_0.pdf.tmp"; the prefix
    // and the .tmp ending let cleanupExpired sweep leftovers.
    const QString name = QStringLiteral("%1tmp_%2_%3_%4.pdf.tmp")
                             .arg(m_options.filePrefix, QString::number(QCoreApplication::applicationPid()),
                                  QString::number(QDateTime::currentMSecsSinceEpoch()),
                                  QString::number(s_counter.fetch_add(1, std::memory_order_relaxed)));
    return QFileInfo(cacheFile).dir().filePath(name);
}

bool ConvertedPdfCache::hasValidCache(QString* cachedPath) const
{
    const QString path = cacheFilePath();
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    // An empty file is reported as no cache but left in place; an incomplete one is removed below.
    if (!info.exists() || info.size() == 0) {
        return false;
    }
    if (!isLikelyCompletePdf(path)) {
        QFile::remove(path);
        return false;
    }
    if (m_options.touchOnHit) {
        touch(path);
    }
    if (cachedPath) {
        *cachedPath = path;
    }
    return true;
}

bool ConvertedPdfCache::isLikelyCompletePdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    // At least 16 bytes starting with "%PDF-" are required.
    if (size < kMinimumPdfSize || file.read(5) != "%PDF-") {
        return false;
    }
    // The last 4096 bytes are searched for "%%EOF"; a 1000-byte file is read whole from offset 0.
    if (!file.seek(std::max<qint64>(0, size - kTailSize))) {
        return false;
    }
    return file.read(kTailSize).contains("%%EOF");
}

void ConvertedPdfCache::touch(const QString& path) const
{
    // ExistingOnly: opening for writing would otherwise create an empty file in place of a missing one.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // cleanupExpired compares this fresh modification time with its cutoff, so a file hit within
    // maxAgeDays stays.
    file.setFileTime(now, QFileDevice::FileModificationTime);
    file.setFileTime(now, QFileDevice::FileAccessTime);
}

void ConvertedPdfCache::cleanupExpired() const
{
    // With maxAgeDays 30, files last changed more than 30 days ago are removed.
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-m_options.maxAgeDays);
    sweepFolder(cacheDirPath(), {m_options.filePrefix}, cutoff, false);
    // Legacy folders use their own prefixes when given, otherwise the current prefix; the cache
    // folder itself is never removed when empty.
    const QStringList legacyPrefixes =
        m_options.legacyPrefixes.isEmpty() ? QStringList{m_options.filePrefix} : m_options.legacyPrefixes;
    for (const QString& folder : m_options.legacyDirectories) {
        sweepFolder(folder, legacyPrefixes, cutoff, m_options.removeEmptyLegacyDirectories);
    }
}
