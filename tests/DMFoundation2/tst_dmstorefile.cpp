#include "dmstorefile.h"

#include "filefaults.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Drummel;

// The guard of the user's store files (the stores themselves are tested with their owners).
class TestDMStoreFile : public QObject
{
    Q_OBJECT

private slots:
    void whatStandsInAStoresPlace_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("expected");
        QTest::newRow("nothing") << "missing" << int(DMStoreFile::Entry::Missing);
        QTest::newRow("regular file") << "file" << int(DMStoreFile::Entry::Regular);
        QTest::newRow("link to a file of the folder") << "link in" << int(DMStoreFile::Entry::Regular);
        QTest::newRow("link to a file elsewhere") << "link out" << int(DMStoreFile::Entry::Foreign);
        QTest::newRow("dangling link") << "dangling" << int(DMStoreFile::Entry::Foreign);
        QTest::newRow("named pipe") << "fifo" << int(DMStoreFile::Entry::Foreign);
        QTest::newRow("folder") << "folder" << int(DMStoreFile::Entry::Foreign);
        QTest::newRow("device behind a link") << "device" << int(DMStoreFile::Entry::Foreign);
        QTest::newRow("larger than any store") << "huge" << int(DMStoreFile::Entry::Foreign);
    }

    void whatStandsInAStoresPlace()
    {
        QFETCH(QString, entry);
        QFETCH(int, expected);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("store") && QDir(dir.path()).mkdir("elsewhere"));
        const QString path = dir.filePath("store/settings.ini");
        const QString other = dir.filePath("store/other.ini");
        const QString outside = dir.filePath("elsewhere/settings.ini");
        QVERIFY(leaftest::writeFile(other, "[General]\na=1\n") &&
                leaftest::writeFile(outside, "[General]\na=2\n"));
        if (entry == "file") {
            QVERIFY(leaftest::writeFile(path, "[General]\na=3\n"));
        } else if (entry == "link in") {
            QVERIFY(QFile::link("other.ini", path));
        } else if (entry == "link out") {
            QVERIFY(QFile::link(outside, path));
        } else if (entry == "dangling") {
            QVERIFY(QFile::link(dir.filePath("store/missing.ini"), path));
        } else if (entry == "fifo") {
            QVERIFY(leaftest::makeForeignEntry(leaftest::ForeignEntry::Fifo, path, outside + ".unused"));
        } else if (entry == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (entry == "device") {
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (entry == "huge") {
            QFile huge(path);
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(DMStoreFile::kMaxBytes + 1));
        }
        const std::string store = path.toStdString();
        QCOMPARE(int(DMStoreFile::Inspect(store)), expected);

        std::string content = "untouched";
        bool read = false;
        QVERIFY(leaftest::endsWithoutBlocking([&] { read = DMStoreFile::Read(store, &content); },
                                              entry == "fifo" ? path : QString()));
        QCOMPARE(read, expected == int(DMStoreFile::Entry::Regular));
        if (entry == "file") {
            QCOMPARE(content, std::string("[General]\na=3\n"));
        } else if (entry == "link in") {
            QCOMPARE(content, std::string("[General]\na=1\n"));
        } else {
            QCOMPARE(content, std::string("untouched"));
        }
    }

    void sidePathsNeverTakeAnExistingName()
    {
        QTemporaryDir dir;
        const std::string store = dir.filePath("s.json").toStdString();
        const QString first = QString::fromStdString(DMStoreFile::SidePath(store));
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern(".*/s\\.json\\.bad-\\d{8}-\\d{6}"))
                    .match(first)
                    .hasMatch());
        // A dangling link takes its name as much as a file does.
        QVERIFY(QFile::link(dir.filePath("nowhere"), first));
        const QString second = QString::fromStdString(DMStoreFile::SidePath(store));
        QVERIFY2(second.startsWith(first.left(first.size() - 2)) && second != first, qPrintable(second));
    }
};

QTEST_GUILESS_MAIN(TestDMStoreFile)
#include "tst_dmstorefile.moc"
