/*
 * Tests how DMStoreFile sorts whatever sits at a store's path and reads only regular files, and
 * how DMStoreSettings moves foreign entries at the store or at its lock names aside before
 * writing. Each test plants entries in a QTemporaryDir and runs the store code inside
 * leaftest::endsWithoutBlocking, so a named pipe cannot hang the run. Afterwards sidesOf counts
 * the moved-aside entries, and isForeignEntry checks that the moved entry is still the same kind.
 * NativePath is checked against QSettings' own file name, and SidePath against names already
 * taken.
 */
#include "dmstorefile.h"
#include "dmstoresettings.h"

#include "filefaults.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Drummel;

namespace {

// Lists the entries in the same folder whose names are this file name followed by ".bad-" and
// anything. For "settings.ini.lock" it finds "settings.ini.lock.bad-…". The System and Hidden
// filters let pipes and other non-regular entries be counted too.
QStringList sidesOf(const QString& path)
{
    const QFileInfo entry(path);
    return entry.dir().entryList({entry.fileName() + QStringLiteral(".bad-*")},
                                 QDir::AllEntries | QDir::System | QDir::Hidden);
}

} // namespace

// The guard of the user's store files (the stores themselves are tested with their owners).
class TestDMStoreFile : public QObject
{
    Q_OBJECT

private slots:
    // Only a plain file, or a link that resolves to a file in the same folder, is Regular.
    // Anything else is Foreign, and so is a file even one byte over kMaxBytes.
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
        // Two sibling folders let one link point inside "store" and another out to "elsewhere".
        QVERIFY(QDir(dir.path()).mkdir("store") && QDir(dir.path()).mkdir("elsewhere"));
        const QString path = dir.filePath("store/settings.ini");
        const QString other = dir.filePath("store/other.ini");
        const QString outside = dir.filePath("elsewhere/settings.ini");
        // Each possible source holds its own value (a=1 inside, a=2 outside, a=3 in the file
        // itself), so the content read shows which entry was followed.
        QVERIFY(leaftest::writeFile(other, "[General]\na=1\n") &&
                leaftest::writeFile(outside, "[General]\na=2\n"));
        if (entry == "file") {
            QVERIFY(leaftest::writeFile(path, "[General]\na=3\n"));
        } else if (entry == "link in") {
            // The relative target resolves against the link's own folder, store/, so this link
            // stays inside the folder.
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
            // A character device outside the folder; reading it would never reach an end.
            QVERIFY(QFile::link("/dev/zero", path));
        } else if (entry == "huge") {
            QFile huge(path);
            // Sets the length one byte past the limit without writing the bytes.
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(DMStoreFile::kMaxBytes + 1));
        }
        const std::string store = path.toStdString();
        QCOMPARE(int(DMStoreFile::Inspect(store)), expected);

        // The content starts as a marker, so a refused Read can be seen to leave its output alone.
        std::string content = "untouched";
        bool read = false;
        // Only the fifo row hands its path to the helper, since only there can opening the entry
        // block.
        QVERIFY(leaftest::endsWithoutBlocking([&] { read = DMStoreFile::Read(store, &content); },
                                              entry == "fifo" ? path : QString()));
        // Read succeeds exactly when Inspect said Regular, and for links it returns the target's
        // content.
        QCOMPARE(read, expected == int(DMStoreFile::Entry::Regular));
        if (entry == "file") {
            QCOMPARE(content, std::string("[General]\na=3\n"));
        } else if (entry == "link in") {
            QCOMPARE(content, std::string("[General]\na=1\n"));
        } else {
            QCOMPARE(content, std::string("untouched"));
        }
    }

    // The settings class reads a lock file left in its way and waits until it goes: a FIFO there would
    // stop the write for good, a folder or a dangling link would never go.
    void settingsLocksInTheWayAreMovedAside_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<int>("kind");
        // Each of the three kinds is planted both at the lock name and at the removal-lock name,
        // giving six rows.
        for (const char* lock : {".lock", ".lock.rmlock"}) {
            QTest::addRow("named pipe as %s", lock)
                << QString::fromLatin1(lock) << int(leaftest::ForeignEntry::Fifo);
            QTest::addRow("folder as %s", lock)
                << QString::fromLatin1(lock) << int(leaftest::ForeignEntry::Folder);
            QTest::addRow("dangling link as %s", lock)
                << QString::fromLatin1(lock) << int(leaftest::ForeignEntry::DanglingLink);
        }
    }

    void settingsLocksInTheWayAreMovedAside()
    {
        QFETCH(QString, lock);
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        // This path is never created; it only serves as the target of the dangling link.
        const QString outside = dir.filePath("elsewhere/missing");
        QVERIFY(leaftest::writeFile(path, "[General]\na=1\n"));
        QVERIFY(leaftest::makeForeignEntry(leaftest::ForeignEntry(kind), path + lock, outside));
        if (lock == ".lock.rmlock") {
            // A lock that a process that is gone left behind: removing it takes the removal lock.
            QVERIFY(leaftest::writeFile(path + ".lock", "2147483646\nsomething\n\n"));
        }

        bool written = false;
        // The FIFO row passes the pipe's path, the one place the sync could block.
        QVERIFY2(leaftest::endsWithoutBlocking(
                     [&] {
                         DMStoreSettings settings(path);
                         settings.setValue("a", 2);
                         written = settings.GuardedSync();
                     },
                     kind == int(leaftest::ForeignEntry::Fifo) ? path + lock : QString()),
                 "blocked on the lock file's place");
        QVERIFY(written);
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("a").toInt(), 2);
        // Exactly one side entry must sit next to the lock name, and it must keep its kind. That
        // shows the planted entry was moved, not deleted or replaced.
        const QStringList sides = sidesOf(path + lock);
        QCOMPARE(sides.size(), 1);
        QVERIFY(leaftest::isForeignEntry(leaftest::ForeignEntry(kind), dir.filePath(sides.first()), outside));
    }

    // A store that was safe when it was opened is looked at again before every write: the one the settings
    // class posts to itself after a change, and the one at destruction.
    void aForeignEntryThatAppearsLaterIsMovedAsideBeforeTheWrite_data()
    {
        QTest::addColumn<bool>("atDestruction");
        QTest::newRow("deferred write") << false;
        QTest::newRow("write at destruction") << true;
    }

    void aForeignEntryThatAppearsLaterIsMovedAsideBeforeTheWrite()
    {
        QFETCH(bool, atDestruction);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("elsewhere"));
        const QString path = dir.filePath("settings.conf");
        const QString outside = dir.filePath("elsewhere/settings.conf");
        // The settings object is created while the path is still empty, so its opening check finds
        // nothing foreign. The link arrives only afterwards.
        auto settings = std::make_unique<DMStoreSettings>(path);
        QCOMPARE(settings->fileName(), path);
        QVERIFY(leaftest::makeForeignEntry(leaftest::ForeignEntry::LinkOut, path, outside));

        settings->setValue("written", true);
        if (atDestruction) {
            settings.reset();
        } else {
            // Polls the event loop until the posted write has replaced the link with a regular
            // file.
            QTRY_VERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        }
        // The link's target still holds what makeForeignEntry put there, so the write did not go
        // through the link.
        QCOMPARE(leaftest::readFile(outside), QByteArray(leaftest::kOutsideContent));
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("written").toBool(), true);
        const QStringList sides = sidesOf(path);
        QCOMPARE(sides.size(), 1);
        QVERIFY(
            leaftest::isForeignEntry(leaftest::ForeignEntry::LinkOut, dir.filePath(sides.first()), outside));
    }

    // What cannot be moved aside is never opened: the values then live in memory only.
    void aStoreWhosePlaceCannotBeMadeSafeKeepsItsValuesInMemory()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("store"));
        const QString path = dir.filePath("store/settings.conf");
        QVERIFY(leaftest::makeForeignEntry(leaftest::ForeignEntry::Fifo, path, dir.filePath("unused")));
        // The folder is made unwritable after the pipe is placed, so the pipe cannot be renamed
        // aside.
        const leaftest::UnwritableFolder folder(dir.filePath("store"));
        if (!folder.ok()) {
            QSKIP("the folder cannot be made unwritable here");
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be moved aside"));
        QString opened = QStringLiteral("unset");
        int kept = 0;
        bool written = true;
        QVERIFY2(leaftest::endsWithoutBlocking(
                     [&] {
                         DMStoreSettings settings(path);
                         opened = settings.fileName();
                         settings.setValue("kept", 1);
                         kept = settings.value("kept").toInt();
                         written = settings.GuardedSync();
                     },
                     path),
                 "blocked on the store's place");
        // An empty file name means no file was opened. The value is still read back from memory,
        // the sync reports failure, and the pipe stays where it was.
        QCOMPARE(opened, QString());
        QCOMPARE(kept, 1);
        QVERIFY(!written);
        QVERIFY(leaftest::isForeignEntry(leaftest::ForeignEntry::Fifo, path, QString()));
    }

    void nativePathIsWhereTheSettingsClassKeepsTheStore_data()
    {
        QTest::addColumn<QString>("organization");
        QTest::addColumn<QString>("application");
        // The rows include names with blanks and an empty organization or application, so
        // NativePath must match QSettings in each of these cases.
        QTest::newRow("organization and application") << "vellum"
                                                      << "pdf-plugin";
        QTest::newRow("names with blanks") << "Marrowby"
                                           << "Marrowby Leaf Sight";
        QTest::newRow("no application") << "vellum"
                                        << "";
        QTest::newRow("no organization") << ""
                                         << "shortcuts";
    }

    void nativePathIsWhereTheSettingsClassKeepsTheStore()
    {
        QFETCH(QString, organization);
        QFETCH(QString, application);
        QCOMPARE(
            DMStoreSettings::NativePath(organization, application),
            QSettings(QSettings::NativeFormat, QSettings::UserScope, organization, application).fileName());
    }

    void sidePathsNeverTakeAnExistingName()
    {
        QTemporaryDir dir;
        const std::string store = dir.filePath("s.json").toStdString();
        const QString first = QString::fromStdString(DMStoreFile::SidePath(store));
        // A side name is the store name, ".bad-", eight digits, a dash and six digits.
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern(".*/s\\.json\\.bad-\\d{8}-\\d{6}"))
                    .match(first)
                    .hasMatch());
        // A dangling link takes its name as much as a file does.
        QVERIFY(QFile::link(dir.filePath("nowhere"), first));
        const QString second = QString::fromStdString(DMStoreFile::SidePath(store));
        // A second call on the same store, made at once, shares all but the last two characters of
        // the first name yet differs from it, because the first name is now taken.
        QVERIFY2(second.startsWith(first.left(first.size() - 2)) && second != first, qPrintable(second));
    }
};

// Runs with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDMStoreFile)
#include "tst_dmstorefile.moc"
