/*
 * Checks that SecurityScopedFileAccess reports no access for an empty, a missing or an existing
 * path. It also checks that saving a bookmark, for a file in a temporary folder or for an empty
 * path, adds nothing under the home folder.
 */
#include "macsecuritybookmark.h"
#include "securityscopedfileaccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestSecurityScopedFileAccess : public QObject
{
    Q_OBJECT

private slots:
    void neverAccessing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing") << QStringLiteral("/no/such/file.pdf");
        // The test executable's own path, a file that exists while the test runs.
        QTest::newRow("existing") << QCoreApplication::applicationFilePath();
    }

    void neverAccessing()
    {
        QFETCH(QString, path);
        const SecurityScopedFileAccess access(path);
        QVERIFY(!access.isAccessing());
    }

    // The home folder is the test's own, fresh one: anything the call wrote would show up there.
    void bookmarkLeavesNoTrace()
    {
        // Lists every entry under home, hidden ones and subfolders included, sorted so the two
        // listings compare by content.
        const auto entries = [] {
            QStringList list;
            QDirIterator it(QDir::homePath(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                list << it.next();
            }
            list.sort();
            return list;
        };
        // Made before the first listing, so the temporary folder shows in both.
        QTemporaryDir dir;
        const QStringList before = entries();
        MacSecurityBookmark::saveBookmarkForFile(dir.filePath(QStringLiteral("a.pdf")));
        MacSecurityBookmark::saveBookmarkForFile(QString());
        QCOMPARE(entries(), before);
    }
};

QTEST_GUILESS_MAIN(TestSecurityScopedFileAccess)
#include "tst_securityscopedfileaccess.moc"
