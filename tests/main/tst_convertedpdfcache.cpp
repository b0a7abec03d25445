/*
 * Tests ConvertedPdfCache, which names a cached PDF after the identity of a source file, judges
 * whether a cached file is a complete PDF, refreshes file times on use and sweeps expired files
 * from its own folder and from listed legacy folders. Each test builds a cache from one source
 * path and an Options value, then checks the paths it reports, its validity verdicts and which
 * files survive cleanupExpired against expectations computed independently here. init gives every
 * test function and data row a fresh temporary folder holding the source file. cleanup removes the
 * cache root under the standard cache location as well, because that root lies outside the
 * temporary folder and would otherwise carry files from one test into the next.
 */
#include "convertedpdfcache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Returns false if creating the folder, opening the file or writing fails, or if fewer bytes are
// written than given.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // The parent folders are made first; the && chain stops at the first failing step, so the file
    // is never opened in a folder that could not be created.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
           file.write(content) == content.size();
}

// ExistingOnly makes a wrong path fail instead of creating an empty file that a later check would
// count as present.
bool setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) &&
           file.setFileTime(time, QFileDevice::FileModificationTime);
}

QDateTime daysAgo(int days)
{
    return QDateTime::currentDateTime().addDays(-days);
}

// Baseline Options for every test. With maxAgeDays at 30, the sweep tests expect files dated 40
// days back to go and files dated 1 day back to stay. The default prefix "conv" is expected to
// become "conv_" in file names.
ConvertedPdfCache::Options options(const QString& prefix = QStringLiteral("conv"))
{
    ConvertedPdfCache::Options options;
    options.subdirectory = QStringLiteral("unit");
    options.filePrefix = prefix;
    options.keyTag = QStringLiteral("v2");
    options.maxAgeDays = 30;
    return options;
}

// Starts with "%PDF-", ends with "%%EOF" and is longer than 16 bytes, so by the completeness rows
// it counts as complete.
const QByteArray kCompletePdf = "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";

} // namespace

class TestConvertedPdfCache : public QObject
{
    Q_OBJECT

private:
    // Recreated by init and released by cleanup, which deletes the temporary folder and everything
    // written into it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_source;

    // Rebuilt here from the standard location rather than taken from the cache, so the tests check
    // where the cache actually puts its files.
    QString cacheRoot() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
               QStringLiteral("/converted_pdf");
    }

private slots:
    // Runs before each test function and before each data row, so every row starts with a newly
    // written source file and a fresh modification time.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_source = m_dir->filePath(QStringLiteral("source document.wpd"));
        QVERIFY(writeFile(m_source, "a document of another format\n"));
    }

    void cleanup()
    {
        // The cache root is removed as a whole, including folders made by earlier tests with other
        // subdirectories.
        QDir(cacheRoot()).removeRecursively();
        m_dir.reset();
    }

    void nameDerivesFromTheSourceIdentity_data()
    {
        QTest::addColumn<QString>("subdirectory");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("expectedPrefix");
        QTest::addColumn<QString>("keyTag");
        QTest::addColumn<QStringList>("keyExtras");

        // The prefix is expected to end in exactly one underscore: "conv" becomes "conv_", "conv_"
        // stays as it is and "" becomes "_".
        QTest::newRow("prefix gets an underscore") << "unit"
                                                   << "conv"
                                                   << "conv_"
                                                   << "v2" << QStringList{};
        QTest::newRow("prefix keeps its underscore") << "unit"
                                                     << "conv_"
                                                     << "conv_"
                                                     << "v2" << QStringList{};
        QTest::newRow("empty prefix") << "unit"
                                      << ""
                                      << "_"
                                      << "v2" << QStringList{};
        // Empty tag and extras entries still take their own lines in the hashed identity, so the
        // joined text here is path, size, time, "", "a", "", "b".
        QTest::newRow("empty tag and extras") << "unit"
                                              << "conv"
                                              << "conv_"
                                              << "" << QStringList{"a", "", "b"};
        QTest::newRow("no subdirectory") << ""
                                         << "conv"
                                         << "conv_"
                                         << "v2" << QStringList{"x"};
    }

    void nameDerivesFromTheSourceIdentity()
    {
        QFETCH(QString, subdirectory);
        QFETCH(QString, prefix);
        QFETCH(QString, expectedPrefix);
        QFETCH(QString, keyTag);
        QFETCH(QStringList, keyExtras);

        ConvertedPdfCache::Options opts = options(prefix);
        opts.subdirectory = subdirectory;
        opts.keyTag = keyTag;
        opts.keyExtras = keyExtras;
        const ConvertedPdfCache cache(m_source, opts);

        const QString folder =
            subdirectory.isEmpty() ? cacheRoot() : cacheRoot() + QLatin1Char('/') + subdirectory;
        QCOMPARE(cache.cacheDirPath(), folder);
        const QFileInfo source(m_source);
        // The identity is the absolute path, the size in bytes, the modification time in
        // milliseconds since the epoch, the tag and then each extra. Joined with newlines and
        // hashed with SHA-256, it gives 64 hex digits, so the name is prefix + digits + ".pdf".
        const QStringList identity =
            QStringList{source.absoluteFilePath(), QString::number(source.size()),
                        QString::number(source.lastModified().toMSecsSinceEpoch()), keyTag} +
            keyExtras;
        const QByteArray digest =
            QCryptographicHash::hash(identity.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256)
                .toHex();
        QCOMPARE(cache.cacheFilePath(), folder + QLatin1Char('/') + expectedPrefix + digest + ".pdf");
        // Only computing the names must create no folder on disk.
        QVERIFY(!QFileInfo::exists(cacheRoot()));
    }

    void nameFollowsChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("sameName");

        QTest::newRow("nothing") << "nothing" << true;
        // Rewriting with text of the same length at the same time must keep the name, which shows
        // the content itself is not hashed.
        QTest::newRow("content of the same size, same time") << "same size" << true;
        QTest::newRow("size") << "size" << false;
        QTest::newRow("modification time") << "time" << false;
        QTest::newRow("path") << "path" << false;
        QTest::newRow("tag") << "tag" << false;
        QTest::newRow("extras") << "extras" << false;
    }

    void nameFollowsChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, sameName);

        // The source is pinned to a fixed time before and after each rewrite, because writing
        // would otherwise move the time and change the name on its own.
        const QDateTime fixed = daysAgo(3);
        QVERIFY(setModified(m_source, fixed));
        const QString before = ConvertedPdfCache(m_source, options()).cacheFilePath();
        QVERIFY(!before.isEmpty());

        QString source = m_source;
        ConvertedPdfCache::Options opts = options();
        if (change == QLatin1String("same size")) {
            QVERIFY(writeFile(m_source, "A DOCUMENT OF ANOTHER FORMAT\n"));
            QVERIFY(setModified(m_source, fixed));
        } else if (change == QLatin1String("size")) {
            QVERIFY(writeFile(m_source, "a longer document of another format\n"));
            QVERIFY(setModified(m_source, fixed));
        } else if (change == QLatin1String("time")) {
            // One second is enough, since the time enters the identity in milliseconds.
            QVERIFY(setModified(m_source, fixed.addSecs(1)));
        } else if (change == QLatin1String("path")) {
            // The copy keeps the content and size, and its time is pinned, so only the path
            // differs.
            source = m_dir->filePath(QStringLiteral("moved.wpd"));
            QVERIFY(QFile::copy(m_source, source));
            QVERIFY(setModified(source, fixed));
        } else if (change == QLatin1String("tag")) {
            opts.keyTag = QStringLiteral("v3");
        } else if (change == QLatin1String("extras")) {
            opts.keyExtras = QStringList{QStringLiteral("dpi=150")};
        }
        QCOMPARE(ConvertedPdfCache(source, opts).cacheFilePath() == before, sameName);
    }

    // A missing source gives empty paths and no valid cache, writes nothing through the output
    // pointer and creates no folder.
    void missingSourceGivesNothing()
    {
        const ConvertedPdfCache cache(m_dir->filePath(QStringLiteral("missing.wpd")), options());
        QCOMPARE(cache.cacheFilePath(), QString());
        QCOMPARE(cache.tempFilePath(), QString());
        QString cached = QStringLiteral("untouched");
        QVERIFY(!cache.hasValidCache(&cached));
        QCOMPARE(cached, QStringLiteral("untouched"));
        QVERIFY(!QFileInfo::exists(cacheRoot()));
    }

    void temporaryNameLiesBesideTheCacheFileInAnOwnerOnlyFolder()
    {
        const ConvertedPdfCache cache(m_source, options());
        const QString temp = cache.tempFilePath();
        const QFileInfo info(temp);
        QCOMPARE(info.absolutePath(), cache.cacheDirPath());
        QVERIFY(!info.exists());
        // Expected name: prefix, "tmp", the process id, a millisecond timestamp and a further
        // number, with ".pdf.tmp" at the end. The timestamp must lie within a minute of now.
        const QRegularExpression pattern(
            QStringLiteral("^conv_tmp_%1_(\\d+)_\\d+\\.pdf\\.tmp$").arg(QCoreApplication::applicationPid()));
        const QRegularExpressionMatch match = pattern.match(info.fileName());
        QVERIFY2(match.hasMatch(), qPrintable(info.fileName()));
        QVERIFY(qAbs(match.captured(1).toLongLong() - QDateTime::currentMSecsSinceEpoch()) < 60000);

        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // The permission check can only pass if both folders already exist once a temporary name
        // has been asked for. Neither may grant anything to group or others.
        for (const QString& folder : {cacheRoot(), cache.cacheDirPath()}) {
            const QFile::Permissions permissions = QFileInfo(folder).permissions();
            QVERIFY2((permissions & ownerOnly) == ownerOnly && !(permissions & others), qPrintable(folder));
        }
    }

    // Names made in the same millisecond by several threads must still differ.
    void temporaryNamesAreUniqueAcrossThreads()
    {
        // Eight threads each take 1000 names from one shared const cache, giving 8000 names. Each
        // thread appends to its own list, captured by reference, so the lists need no lock.
        const ConvertedPdfCache cache(m_source, options());
        constexpr int kThreads = 8;
        constexpr int kNamesPerThread = 1000;
        std::vector<QStringList> names(kThreads);
        // Plain threads: the sanitizer's suppressions for Qt's own library would hide a race on a QThread.
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&cache, &list = names[t]] {
                for (int i = 0; i < kNamesPerThread; ++i) {
                    list << cache.tempFilePath();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }

        QSet<QString> unique;
        QSet<QString> milliseconds;
        const QRegularExpression time(QStringLiteral("tmp_\\d+_(\\d+)_"));
        for (const QStringList& list : names) {
            for (const QString& name : list) {
                QVERIFY(!name.isEmpty());
                unique.insert(name);
                milliseconds.insert(time.match(name).captured(1));
            }
        }
        // Every one of the 8000 names must differ.
        QCOMPARE(unique.size(), kThreads * kNamesPerThread);
        // Otherwise the time alone would have kept the names apart and the check above proves nothing.
        QVERIFY(milliseconds.size() < unique.size());
    }

    // Rows mark the limits: "%PDF-123456%%EOF" is 5 + 6 + 5 = 16 bytes and passes, one digit fewer
    // fails. The header must open the file and "%%EOF" must begin inside the last 4096 bytes.
    void completeness_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("complete");

        QTest::newRow("exactly 16 bytes") << QByteArray("%PDF-123456%%EOF") << true;
        QTest::newRow("15 bytes") << QByteArray("%PDF-12345%%EOF") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("wrong header") << QByteArray("%PDX-1.4 body %%EOF\n") << false;
        QTest::newRow("header not at the start") << QByteArray(" %PDF-1.4 body %%EOF\n") << false;
        QTest::newRow("no end marker") << QByteArray("%PDF-1.4 body without end\n") << false;
        // The file is 10 + 4096 = 4106 bytes, so the last 4096 begin at offset 10, while the
        // marker sits at offsets 5 to 9, wholly before them.
        QTest::newRow("end marker just before the last 4096 bytes")
            << QByteArray("%PDF-%%EOF") + QByteArray(4096, 'x') << false;
        // The file is 5 + 100 + 5 + 4091 = 4201 bytes, so the last 4096 begin at offset 105,
        // exactly where the marker starts.
        QTest::newRow("end marker starts the last 4096 bytes")
            << QByteArray("%PDF-") + QByteArray(100, 'x') + "%%EOF" + QByteArray(4091, 'x') << true;
        QTest::newRow("large file ending with the marker")
            << QByteArray("%PDF-1.7\n") + QByteArray(1 << 20, 'x') + "\n%%EOF\n"
            << true;
    }

    void completeness()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, complete);

        const QString path = m_dir->filePath(QStringLiteral("candidate.pdf"));
        QVERIFY(writeFile(path, content));
        QCOMPARE(ConvertedPdfCache::isLikelyCompletePdf(path), complete);
        // A file that does not exist is never complete.
        QVERIFY(!ConvertedPdfCache::isLikelyCompletePdf(m_dir->filePath(QStringLiteral("missing.pdf"))));
    }

    void validity_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no cache file
        QTest::addColumn<bool>("touchOnHit");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("keptOnDisk");
        QTest::addColumn<bool>("touched");

        // A null array means no cache file is written. An empty file is not valid, yet it is
        // expected to stay on disk. An incomplete file is expected to be deleted by the check.
        QTest::newRow("no file") << QByteArray() << true << false << false << false;
        QTest::newRow("empty file stays") << QByteArray("") << true << false << true << false;
        QTest::newRow("incomplete file is removed")
            << QByteArray("%PDF-1.4 cut short\n") << true << false << false << false;
        QTest::newRow("complete, touched") << kCompletePdf << true << true << true << true;
        QTest::newRow("complete, left as it was") << kCompletePdf << false << true << true << false;
    }

    void validity()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, touchOnHit);
        QFETCH(bool, valid);
        QFETCH(bool, keptOnDisk);
        QFETCH(bool, touched);

        ConvertedPdfCache::Options opts = options();
        opts.touchOnHit = touchOnHit;
        const ConvertedPdfCache cache(m_source, opts);
        const QString path = cache.cacheFilePath();
        // The file is dated ten days back so that a touch shows as a time later than a day ago.
        const QDateTime old = daysAgo(10);
        if (!content.isNull()) {
            QVERIFY(writeFile(path, content));
            QVERIFY(setModified(path, old));
        }

        QString cached = QStringLiteral("untouched");
        // A hit stores the cache path through the pointer, and a miss leaves the string as it was.
        QCOMPARE(cache.hasValidCache(&cached), valid);
        QCOMPARE(cached, valid ? path : QStringLiteral("untouched"));
        // A second call with a null pointer must give the same verdict, including after the first
        // call has deleted an incomplete file.
        QCOMPARE(cache.hasValidCache(nullptr), valid);
        QCOMPARE(QFileInfo::exists(path), keptOnDisk);
        if (keptOnDisk) {
            const QDateTime modified = QFileInfo(path).lastModified();
            QCOMPARE(modified > daysAgo(1), touched);
        }
    }

    void touchRefreshesTimesButCreatesNothing()
    {
        const ConvertedPdfCache cache(m_source, options());
        const QString missing = m_dir->filePath(QStringLiteral("missing.pdf"));
        // Touching a missing path must not create it.
        cache.touch(missing);
        QVERIFY(!QFileInfo::exists(missing));

        const QString path = m_dir->filePath(QStringLiteral("used.pdf"));
        QVERIFY(writeFile(path, kCompletePdf));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(daysAgo(10), QFileDevice::FileModificationTime));
        QVERIFY(file.setFileTime(daysAgo(10), QFileDevice::FileAccessTime));
        file.close();

        // Both times move from ten days back to now, while the content stays the same.
        cache.touch(path);
        const QFileInfo info(path);
        QVERIFY(info.lastModified() > daysAgo(1));
        QVERIFY(info.lastRead() > daysAgo(1));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kCompletePdf);
    }

    void ageDecidesRemoval_data()
    {
        QTest::addColumn<int>("maxAgeDays");
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("removed");

        // With 0 days, a file two seconds old already counts as expired, while one dated an hour
        // ahead is kept. At 30 days, 29 days stays and 31 goes.
        QTest::newRow("0 days, modified before the call") << 0 << qint64(2) << true;
        QTest::newRow("0 days, modified in the future") << 0 << qint64(-3600) << false;
        QTest::newRow("30 days, younger") << 30 << qint64(29 * 86400) << false;
        QTest::newRow("30 days, older") << 30 << qint64(31 * 86400) << true;
    }

    void ageDecidesRemoval()
    {
        QFETCH(int, maxAgeDays);
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, removed);

        ConvertedPdfCache::Options opts = options();
        opts.maxAgeDays = maxAgeDays;
        const ConvertedPdfCache cache(m_source, opts);
        // The name carries the cache's own prefix and the ".pdf" suffix, so only the age decides.
        const QString path = cache.cacheDirPath() + QStringLiteral("/conv_aged.pdf");
        QVERIFY(writeFile(path, kCompletePdf));
        QVERIFY(setModified(path, QDateTime::currentDateTime().addSecs(-ageSeconds)));
        cache.cleanupExpired();
        QCOMPARE(QFileInfo::exists(path), !removed);
    }

    // Only old files with a qualifying prefix and suffix go; links are never followed out of a folder.
    void sweepRemovesOnlyQualifyingFiles()
    {
        const QString legacy = m_dir->filePath(QStringLiteral("legacy"));
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
        const QString linkedLegacy = m_dir->filePath(QStringLiteral("linked-legacy"));
        ConvertedPdfCache::Options opts = options();
        opts.legacyDirectories = {legacy, linkedLegacy, m_dir->filePath(QStringLiteral("missing")),
                                  QString()};
        opts.legacyPrefixes = {QStringLiteral("old_"), QStringLiteral("older_")};
        opts.removeEmptyLegacyDirectories = true;
        const ConvertedPdfCache cache(m_source, opts);
        const QString own = cache.cacheDirPath();

        struct Entry
        {
            QString path;
            int ageDays;
            bool removed;
        };
        // In the own folder, the prefix "conv_" must match case for case, while ".pdf" matches in
        // any case, and ".pdf.tmp" also qualifies. A folder named like a cache file is not
        // entered. Legacy folders match only legacyPrefixes and also accept ".tmp". Files next to
        // the folders, and the targets of links, are left alone.
        const QList<Entry> entries = {
            {own + "/conv_old.pdf", 40, true},
            {own + "/conv_old_capitals.PDF", 40, true},
            {own + "/conv_tmp_1_2_3.pdf.tmp", 40, true},
            {own + "/conv_recent.pdf", 1, false},
            {own + "/other_old.pdf", 40, false},
            {own + "/CONV_old.pdf", 40, false},
            {own + "/conv_old.txt", 40, false},
            {own + "/conv_dir.pdf/conv_inner.pdf", 40, false},
            {legacy + "/old_a.pdf", 40, true},
            {legacy + "/older_b.tmp", 40, true},
            {legacy + "/conv_c.pdf", 40, false},
            {legacy + "/old_recent.pdf", 1, false},
            {elsewhere + "/old_target.pdf", 40, false},
            {elsewhere + "/conv_target.pdf", 40, false},
            {m_dir->filePath(QStringLiteral("conv_beside.pdf")), 40, false},
        };
        for (const Entry& entry : entries) {
            QVERIFY(writeFile(entry.path, kCompletePdf));
            QVERIFY(setModified(entry.path, daysAgo(entry.ageDays)));
        }
        // An old target linked into the own folder must survive, and the link itself stays a link.
        QVERIFY(QFile::link(elsewhere + "/conv_target.pdf", own + "/conv_link.pdf"));
        // A legacy entry that is a link to another folder: the old files in that folder must
        // survive the sweep.
        QVERIFY(QFile::link(elsewhere, linkedLegacy));

        cache.cleanupExpired();
        for (const Entry& entry : entries) {
            QVERIFY2(QFileInfo::exists(entry.path) != entry.removed, qPrintable(entry.path));
        }
        QVERIFY(QFileInfo(own + "/conv_link.pdf").isSymLink());
        QVERIFY(QFileInfo(linkedLegacy).isSymLink());
    }

    void emptiedLegacyFolders_data()
    {
        QTest::addColumn<bool>("removeEmpty");
        QTest::addColumn<QStringList>("legacyPrefixes");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("folderKept");

        // A legacy folder is expected to go only when the option is on and the folder is left with
        // no entries at all; a hidden file also keeps it. With no legacy prefixes, the cache's own
        // prefix applies there.
        QTest::newRow("emptied and removed")
            << true << QStringList{"old_"} << QStringList{"old_a.pdf"} << false;
        QTest::newRow("emptied but kept") << false << QStringList{"old_"} << QStringList{"old_a.pdf"} << true;
        QTest::newRow("a file remains")
            << true << QStringList{"old_"} << QStringList{"old_a.pdf", "keep.pdf"} << true;
        QTest::newRow("a hidden file remains")
            << true << QStringList{"old_"} << QStringList{"old_a.pdf", ".hidden"} << true;
        QTest::newRow("no prefixes: the cache's own")
            << true << QStringList{} << QStringList{"conv_a.pdf"} << false;
        QTest::newRow("no prefixes: others stay")
            << true << QStringList{} << QStringList{"old_a.pdf"} << true;
    }

    void emptiedLegacyFolders()
    {
        QFETCH(bool, removeEmpty);
        QFETCH(QStringList, legacyPrefixes);
        QFETCH(QStringList, files);
        QFETCH(bool, folderKept);

        const QString legacy = m_dir->filePath(QStringLiteral("legacy"));
        ConvertedPdfCache::Options opts = options();
        opts.legacyDirectories = {legacy};
        opts.legacyPrefixes = legacyPrefixes;
        opts.removeEmptyLegacyDirectories = removeEmpty;
        const ConvertedPdfCache cache(m_source, opts);
        for (const QString& file : files) {
            QVERIFY(writeFile(legacy + QLatin1Char('/') + file, kCompletePdf));
            QVERIFY(setModified(legacy + QLatin1Char('/') + file, daysAgo(40)));
        }
        // The cache's own folder, emptied as well, always stays.
        const QString own = cache.cacheDirPath() + QStringLiteral("/conv_old.pdf");
        QVERIFY(writeFile(own, kCompletePdf));
        QVERIFY(setModified(own, daysAgo(40)));

        cache.cleanupExpired();
        QCOMPARE(QFileInfo::exists(legacy), folderKept);
        QVERIFY(!QFileInfo::exists(own));
        // The cache's own folder must remain as a folder even when emptied with the option on.
        QVERIFY(QFileInfo(cache.cacheDirPath()).isDir());
    }
};

QTEST_GUILESS_MAIN(TestConvertedPdfCache)
#include "tst_convertedpdfcache.moc"
