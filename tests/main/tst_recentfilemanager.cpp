/*
 * Tests the recent-files store against a config folder that is emptied before each test. Reading
 * is checked to filter and cap the stored entries. Adding is checked to put an entry at the front
 * and rewrite the file. Damaged, foreign, linked or unwritable stores are checked to be set aside
 * or left unchanged. Every test first runs init, which deletes the folder and asks recordFilePath
 * for the store's path, so each test starts with no store on disk.
 */
#include "recentfilemanager.h"

#include "filefaults.h"
#include "jsonstoretest.h"
#include "productconstants.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using leaftest::json;
using leaftest::readFile;
using leaftest::writeFile;

namespace {

// Gives the store's expected form, a JSON array of strings; an empty list gives an empty array.
QByteArray jsonList(const QStringList& paths)
{
    return QJsonDocument(QJsonArray::fromStringList(paths)).toJson();
}

// Builds /docs/file<from>.pdf through /docs/file<to>.pdf with both ends included, so numbered(1,
// 12) gives twelve paths and from greater than to gives none.
QStringList numbered(int from, int to)
{
    QStringList paths;
    for (int i = from; i <= to; ++i) {
        paths << QStringLiteral("/docs/file%1.pdf").arg(i);
    }
    return paths;
}

QString configDir()
{
    // init joins this result to the file name with no separator in between, so the constant must
    // end in one for that comparison to hold.
    return QDir::homePath() + ProductConstants::ProductConfigDir;
}

// The tests expect this to list what lies in the config folder besides the store itself, such as
// set-aside .bad- copies or the link target real.json.
QStringList strayFiles()
{
    return leaftest::strayFiles(configDir(), QStringLiteral("recent_files.json"));
}

} // namespace

class TestRecentFileManager : public QObject
{
    Q_OBJECT

private slots:
    // Runs again before every data row. After the folder is deleted, the isDir check shows that
    // asking for the path is what makes the folder again.
    void init()
    {
        QVERIFY(QDir(configDir()).removeRecursively());
        m_path = RecentFileManager::recordFilePath();
        QCOMPARE(m_path, configDir() + QStringLiteral("recent_files.json"));
        QVERIFY2(QFileInfo(configDir()).isDir(), "the folder is made on demand");
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QStringList>("files");
        QTest::newRow("no file") << QByteArray() << QStringList();
        // Twelve distinct paths read back as the first ten, so the cap keeps the front of the
        // stored list.
        QTest::newRow("twelve distinct give the first ten") << jsonList(numbered(1, 12)) << numbered(1, 10);
        QTest::newRow("number, empty string and repeat skipped")
            << json("['/a.pdf', 3, '', '/b.pdf', '/a.pdf', '/c.pdf']")
            << QStringList{"/a.pdf", "/b.pdf", "/c.pdf"};
        // The two empty strings and the second /1 are dropped before counting. That leaves /1 to
        // /10, and /11 is cut. If skipped items counted toward ten, the list would stop at /7.
        QTest::newRow("skipped entries do not count toward ten")
            << json("['', '', '/1', '/1', '/2', '/3', '/4', '/5', '/6', '/7', '/8', '/9', '/10', '/11']")
            << QStringList{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10"};
        // Comparison is case-sensitive, so both spellings stay.
        QTest::newRow("paths differing in case are two")
            << json("['/a/Report.pdf', '/a/report.pdf']") << QStringList{"/a/Report.pdf", "/a/report.pdf"};
        // A top-level object reads as no files, even one whose member holds a list.
        QTest::newRow("object instead of array") << json("{'files': ['/a.pdf']}") << QStringList();
    }

    void reading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, files);
        // An empty content marks the row with no file, so the store stays absent after init.
        if (!content.isEmpty()) {
            QVERIFY(writeFile(m_path, content));
        }
        QCOMPARE(RecentFileManager::recentFiles(), files);
    }

    void adding_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first") << QStringList() << "/docs/a.pdf" << QStringList{"/docs/a.pdf"};
        // Adding a stored path moves it to the front with no duplicate, and the others keep their
        // order.
        QTest::newRow("third moves to the front")
            << numbered(1, 5) << "/docs/file3.pdf"
            << QStringList{"/docs/file3.pdf", "/docs/file1.pdf", "/docs/file2.pdf", "/docs/file4.pdf",
                           "/docs/file5.pdf"};
        // With ten stored, the new path goes first and file10, the last, falls off.
        QTest::newRow("eleventh drops the oldest")
            << numbered(1, 10) << "/docs/new.pdf" << QStringList{"/docs/new.pdf"} + numbered(1, 9);
        QTest::newRow("other case is another file") << QStringList{"/docs/Report.pdf"} << "/docs/report.pdf"
                                                    << QStringList{"/docs/report.pdf", "/docs/Report.pdf"};
        // A relative path is made absolute against the current folder, and the dot dot is
        // collapsed, although notes.pdf need not exist.
        QTest::newRow("relative to the current folder")
            << QStringList() << "sub/../notes.pdf" << QStringList{QDir::currentPath() + "/notes.pdf"};
        // /docs/x/../a.pdf collapses to /docs/a.pdf without /docs/x existing, so it matches the
        // stored entry and the list stays one long.
        QTest::newRow("dot dot in a missing file's path")
            << QStringList{"/docs/a.pdf"} << "/docs/x/../a.pdf" << QStringList{"/docs/a.pdf"};
        QTest::newRow("empty path changes nothing")
            << QStringList{"/docs/a.pdf"} << QString() << QStringList{"/docs/a.pdf"};
    }

    void adding()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, added);
        QFETCH(QStringList, after);
        // An empty before list writes no store, so addFile starts from no file.
        if (!before.isEmpty()) {
            QVERIFY(RecentFileManager::saveRecentFiles(before));
        }
        // addFile is expected to return true exactly when a path was given.
        QCOMPARE(RecentFileManager::addFile(added), !added.isEmpty());
        QCOMPARE(RecentFileManager::recentFiles(), after);
        // Checks the bytes on disk as well as the list read back, so the stored array itself must
        // hold the same order.
        QCOMPARE(QJsonDocument::fromJson(readFile(m_path)).array(), QJsonArray::fromStringList(after));
    }

    void sameFileThroughAnotherPathCountsOnce_data()
    {
        QTest::addColumn<QString>("stored"); // relative to the temporary folder
        QTest::addColumn<QString>("added");
        // Only the added path goes through the link; the stored one names the real file.
        QTest::newRow("through a symbolic link") << "real/doc.pdf"
                                                 << "link/doc.pdf";
        QTest::newRow("through dot dot") << "real/doc.pdf"
                                         << "real/../real/./doc.pdf";
        // The stored entry spells the link, and so does the added one. It is expected to give way
        // to the canonical path rather than stay beside it, unlike storedPathsAreNotLookedUp,
        // where the added path never spells the link.
        QTest::newRow("stored unresolved, added again through the same link") << "link/doc.pdf"
                                                                              << "link/doc.pdf";
    }

    void sameFileThroughAnotherPathCountsOnce()
    {
        QFETCH(QString, stored);
        QFETCH(QString, added);
        // Each row gets real/doc.pdf and link, a symbolic link to real, so the same file is
        // reachable two ways.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        QVERIFY(writeFile(dir.filePath("real/doc.pdf"), "%PDF-1.4"));
        QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("link")));
        // canonicalFilePath also resolves links in the temporary folder's own path, so the
        // expected front entry holds wherever that folder lies.
        const QString canonical = QFileInfo(dir.filePath("real/doc.pdf")).canonicalFilePath();

        // /docs/other.pdf does not exist and must stay, unchanged, behind the new entry.
        QVERIFY(RecentFileManager::saveRecentFiles({dir.filePath(stored), "/docs/other.pdf"}));
        QVERIFY(RecentFileManager::addFile(dir.filePath(added)));
        QCOMPARE(RecentFileManager::recentFiles(), (QStringList{canonical, "/docs/other.pdf"}));
    }

    // A stored path may lie on a mount that no longer answers, so adding a file never looks one up: an
    // entry that leads to the added file only through a link is another entry.
    void storedPathsAreNotLookedUp()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        QVERIFY(writeFile(dir.filePath("real/doc.pdf"), "%PDF-1.4"));
        QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("link")));
        const QString canonical = QFileInfo(dir.filePath("real/doc.pdf")).canonicalFilePath();

        QVERIFY(RecentFileManager::saveRecentFiles({dir.filePath("link/doc.pdf"), "/docs/other.pdf"}));
        QVERIFY(RecentFileManager::addFile(dir.filePath("real/doc.pdf")));
        // Three entries are expected: the canonical path goes first, and the link entry stays
        // because matching it would need resolving the stored path.
        QCOMPARE(RecentFileManager::recentFiles(),
                 (QStringList{canonical, dir.filePath("link/doc.pdf"), "/docs/other.pdf"}));
    }

    void malformedFileIsKeptAside()
    {
        // Truncated inside a string, so it does not parse.
        const QByteArray content = json("['/docs/a.pdf', '/docs/b.p");
        QVERIFY(writeFile(m_path, content));
        // A read of the bad store gives an empty list and sets nothing aside; only a write does
        // that.
        QCOMPARE(RecentFileManager::recentFiles(), QStringList());
        QCOMPARE(strayFiles(), QStringList());

        // The first add sets the bad file aside under a .bad- name followed by eight and six
        // digits. The second add finds a valid store, so exactly one copy is expected.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("recent_files\\.json held no valid data; kept it as "
                                                ".*recent_files\\.json\\.bad-\\d{8}-\\d{6}"));
        QVERIFY(RecentFileManager::addFile("/docs/c.pdf"));
        QVERIFY(RecentFileManager::addFile("/docs/d.pdf"));
        QCOMPARE(RecentFileManager::recentFiles(), (QStringList{"/docs/d.pdf", "/docs/c.pdf"}));
        const QStringList copies = strayFiles();
        QCOMPARE(copies.size(), 1);
        QVERIFY(copies.first().startsWith("recent_files.json.bad-"));
        // The copy holds the original bytes unchanged.
        QCOMPARE(readFile(QDir(configDir()).filePath(copies.first())), content);
    }

    void foreignEntryIsMovedAsideUnread_data() { leaftest::addForeignEntryRows(); }

    void foreignEntryIsMovedAsideUnread()
    {
        QFETCH(int, kind);
        // The first lambda turns the list read back into bytes, one path per line, for the helper
        // to inspect. The second performs the write that is expected to move the entry aside.
        leaftest::checkForeignEntryMovedAside(
            leaftest::ForeignEntry(kind), m_path,
            [] { return RecentFileManager::recentFiles().join(QLatin1Char('\n')).toUtf8(); },
            [] { return RecentFileManager::addFile("/docs/a.pdf"); });
        QCOMPARE(RecentFileManager::recentFiles(), QStringList{"/docs/a.pdf"});
    }

    // A link to a file of the same folder is that file under another name.
    void linkWithinTheFolderIsFollowed()
    {
        // real.json sits in the store's own folder, and recent_files.json is a symbolic link to
        // it.
        const QString real = QDir(configDir()).filePath("real.json");
        QVERIFY(writeFile(real, jsonList({"/docs/a.pdf"})));
        QVERIFY(QFile::link(real, m_path));
        QCOMPARE(RecentFileManager::recentFiles(), QStringList{"/docs/a.pdf"});
        QVERIFY(RecentFileManager::addFile("/docs/b.pdf"));
        // The write goes through the link rather than replacing it.
        QVERIFY(QFileInfo(m_path).isSymLink());
        QCOMPARE(RecentFileManager::recentFiles(), (QStringList{"/docs/b.pdf", "/docs/a.pdf"}));
        // The link target is the only other entry, so nothing was set aside.
        QCOMPARE(strayFiles(), QStringList{"real.json"});
    }

    void wrongTypedEntriesAreKeptAsideBeforeARewrite()
    {
        // The 7 and the object are of the wrong type; the strings around them still read.
        const QByteArray content = json("['/docs/a.pdf', 7, {'path': '/docs/b.pdf'}, '/docs/c.pdf']");
        QVERIFY(writeFile(m_path, content));
        QCOMPARE(RecentFileManager::recentFiles(), (QStringList{"/docs/a.pdf", "/docs/c.pdf"}));

        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("recent_files\\.json held entries of an unexpected type; kept it "
                               "as .*recent_files\\.json\\.bad-\\d{8}-\\d{6}"));
        // Rewriting would drop the wrong-typed entries, so the original is copied aside on the
        // first add only. The two string entries keep their order behind the new ones.
        QVERIFY(RecentFileManager::addFile("/docs/d.pdf"));
        QVERIFY(RecentFileManager::addFile("/docs/e.pdf"));
        QCOMPARE(RecentFileManager::recentFiles(),
                 (QStringList{"/docs/e.pdf", "/docs/d.pdf", "/docs/a.pdf", "/docs/c.pdf"}));
        const QStringList copies = strayFiles();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(QDir(configDir()).filePath(copies.first())), content);
    }

    void failedWriteKeepsPreviousFile_data()
    {
        // false runs the write against a read-only folder; true runs it against a file size limit.
        QTest::addColumn<bool>("sizeLimit");
        QTest::newRow("read-only folder") << false;
        QTest::newRow("file size limit") << true;
    }

    void failedWriteKeepsPreviousFile()
    {
        QFETCH(bool, sizeLimit);
        QVERIFY(RecentFileManager::saveRecentFiles(numbered(1, 4)));
        const QByteArray before = readFile(m_path);
        {
            // Only one fault is made, and both pointers go out of scope at the closing brace,
            // before the file is read back.
            std::unique_ptr<leaftest::UnwritableFolder> readOnly;
            std::unique_ptr<leaftest::FileSizeLimit> limit;
            if (sizeLimit) {
                // Half the current file's size, so the longer list cannot be written whole.
                limit = std::make_unique<leaftest::FileSizeLimit>(before.size() / 2);
                QVERIFY(limit->ok());
            } else {
                readOnly = std::make_unique<leaftest::UnwritableFolder>(configDir());
                if (!readOnly->ok()) {
                    QSKIP("this file system cannot make a folder unwritable for this user");
                }
            }
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write .*recent_files\\.json"));
            // The long path makes the new content larger than the old, so the size limit is hit.
            QVERIFY(!RecentFileManager::addFile("/docs/a much longer path than the file may take.pdf"));
        }
        // The old bytes stay, and no partial or temporary file is left beside them.
        QCOMPARE(readFile(m_path), before);
        QCOMPARE(strayFiles(), QStringList());
    }

    // Two program instances may lose one another's addition, but the file must stay whole.
    void concurrentWritersLeaveParseableJson()
    {
        // Four writers each add 40 times over twelve names per writer. That gives 48 distinct
        // paths, so the list keeps overflowing ten and each add rewrites the file.
        constexpr int kWriters = 4;
        constexpr int kRounds = 40;
        QVERIFY(RecentFileManager::addFile("/docs/seed.pdf"));

        // Starts at -1, so a helper that never sets the count fails the comparison.
        int brokenReads = -1;
        leaftest::readWhileWriting(
            m_path, kWriters,
            [](int w) {
                for (int i = 0; i < kRounds; ++i) {
                    RecentFileManager::addFile(QStringLiteral("/docs/w%1/file%2.pdf").arg(w).arg(i % 12));
                }
            },
            [](const QJsonDocument& document) { return document.isArray(); }, &brokenReads);
        QCOMPARE(brokenReads, 0);
        // With 48 distinct paths added, the cap of ten must be full whatever order the writers ran
        // in.
        QCOMPARE(RecentFileManager::recentFiles().size(), 10);
        QCOMPARE(strayFiles(), QStringList());
    }

private:
    // The store's path, set by init before each test.
    QString m_path;
};

QTEST_GUILESS_MAIN(TestRecentFileManager)
#include "tst_recentfilemanager.moc"
