/*
 * Tests the foundation layer: error records with printf-style or verbatim messages, JSON reading
 * and writing with strict typed getters and Base64 data, date-times whose differences saturate
 * instead of overflowing, string splitting and C-string cutting, and path joining. It also checks
 * the file provider's private folders and recursive create and remove. The shared settings store
 * is saved as an INI file that a separate QSettings can read back, used from several threads, and
 * kept working when its file is a foreign entry or malformed. The settings tests share one store
 * instance, so keys such as DMStoreProbe carry over from one test function to the next.
 */
#include "dmfoundation2.h"

#include "filefaults.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <limits>
#include <memory>
#include <vector>

using namespace Drummel;

class TestDMFoundation : public QObject
{
    Q_OBJECT

private slots:
    void errorRecords()
    {
        // The format takes the trailing arguments printf-style: "%s after %d bytes" with "stopped"
        // and 40 gives "stopped after 40 bytes".
        const auto formatted = IDMError::MallocError("a.cpp", 12, "Run", DMErrorCodeCancelled, "Cancelled",
                                                     "%s after %d bytes", "stopped", 40);
        QCOMPARE(formatted->Message(), std::string("stopped after 40 bytes"));
        QCOMPARE(formatted->Code(), int(DMErrorCodeCancelled));
        QVERIFY(!formatted->Succeed());
        QCOMPARE(formatted->File(), std::string("a.cpp"));
        QCOMPARE(formatted->Line(), 12);
        QCOMPARE(formatted->Function(), std::string("Run"));
        QCOMPARE(formatted->ShortName(), std::string("Cancelled"));

        // A std::string message passed without arguments is kept verbatim: its %s and %n are not
        // read as conversions.
        const std::string outside = "50% off %s%n";
        const auto plain = IDMError::MallocError(__FILE__, __LINE__, __func__, -1, "Error", outside);
        QCOMPARE(plain->Message(), outside);
        // An error built with DMErrorCodeSucceed reports Succeed as true.
        QVERIFY(
            IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeSucceed, "Succeed", std::string())
                ->Succeed());
    }

    void jsonReading()
    {
        const auto object = IDMJsonReader::ReadJsonString(
            R"({"code":400,"version":"5.0.1","big":3000000000,"half":1.5,"text":"12","nested":{"a":1}})",
            nullptr);
        QVERIFY(object);
        QCOMPARE(object->GetValueInt("code"), 400);
        QCOMPARE(object->GetValueString("version"), std::string("5.0.1"));
        // Members of another type, or outside 32 bits, read as the missing ones do.
        QCOMPARE(object->GetValueInt("big"), 0);
        QCOMPARE(object->GetValueInt("half"), 0);
        QCOMPARE(object->GetValueInt("text"), 0);
        QCOMPARE(object->GetValueString("code"), std::string());
        QCOMPARE(object->GetValueString("missing"), std::string());
        QVERIFY(!object->GetData("missing"));
        // GetData decodes a Base64 string. "5.0.1" is not valid Base64, so the result is null.
        QVERIFY(!object->GetData("version")); // not Base64

        const auto types =
            IDMJsonReader::ReadJsonString(R"({"n":null,"b":false,"d":1,"s":"","a":[],"o":{}})", nullptr);
        QVERIFY(types);
        QCOMPARE(types->GetValueType("n"), DMJsonTypeNull);
        QCOMPARE(types->GetValueType("b"), DMJsonTypeBool);
        QCOMPARE(types->GetValueType("d"), DMJsonTypeNumber);
        QCOMPARE(types->GetValueType("s"), DMJsonTypeString);
        QCOMPARE(types->GetValueType("a"), DMJsonTypeArray);
        QCOMPARE(types->GetValueType("o"), DMJsonTypeObject);
        // A missing member has its own type, distinct from a member that is present with a null
        // value.
        QCOMPARE(types->GetValueType("missing"), DMJsonTypeMissing);

        // Any input that is not one complete JSON object returns null and sets a failing error.
        // That includes empty text, an array, a bare string, a cut-off object and null.
        for (const char* text : {"", "not json", "[1,2]", "\"text\"", "{\"code\":", "null"}) {
            std::shared_ptr<const IDMError> error;
            QVERIFY2(!IDMJsonReader::ReadJsonString(text, &error), text);
            QVERIFY(error && !error->Succeed());
        }
    }

    void jsonWritingAndDeepCopy()
    {
        const auto original = IDMJsonValue::JsonValueNull();
        // An empty value writes out as an empty object.
        QCOMPARE(original->ToJsonString(), std::string("{}"));
        original->SetValueString("DMProductHomeURLKey", "https://a.example/");
        original->SetValueInt("n", -5);
        // The explicit length 8 keeps the embedded NUL and high bytes that a C-string constructor
        // would cut off.
        const std::string bytes("\x00\x01\xff icon", 8);
        original->SetData("icon", IDMData::MallocData(bytes));

        // Copy is deep: changing the copy leaves the original alone. Setting data to nullptr
        // removes the key entirely, so HasValue turns false.
        const auto copy = original->Copy();
        copy->SetValueString("DMProductHomeURLKey", "https://b.example/");
        copy->SetData("icon", nullptr);
        QCOMPARE(original->GetValueString("DMProductHomeURLKey"), std::string("https://a.example/"));
        QCOMPARE(copy->GetValueString("DMProductHomeURLKey"), std::string("https://b.example/"));
        QVERIFY(original->GetData("icon"));
        QCOMPARE(original->GetData("icon")->ToString(), bytes);
        QVERIFY(!copy->HasValue("icon"));
        QCOMPARE(copy->GetValueInt("n"), -5);

        // Data written into the JSON text reads back through GetData as the same 8 bytes.
        const auto reread = IDMJsonReader::ReadJsonString(original->ToJsonString(), nullptr);
        QVERIFY(reread);
        QCOMPARE(reread->GetData("icon")->ToString(), bytes);
    }

    void dates()
    {
        // An empty format means "yyyy-MM-dd HH:mm:ss", read as UTC: 2024-03-01 00:00:00 is
        // 1709251200, and 30 seconds earlier gives 1709251170.
        const auto parsed = IDMDateTime::DataTimeFromFormatString("2024-02-29 23:59:30", "");
        QVERIFY(parsed);
        QCOMPARE(parsed->ToSeconds(), std::int64_t(1709251170));
        QCOMPARE(parsed->ToString(""), std::string("2024-02-29 23:59:30"));
        const auto custom = IDMDateTime::DataTimeFromFormatString("01.03.2024", "dd.MM.yyyy");
        QVERIFY(custom);
        // SecondsBetween returns this time minus the other: 2024-03-01 00:00 minus 2024-02-29
        // 23:59:30 is 30.
        QCOMPARE(custom->SecondsBetween(*parsed), std::int64_t(30));
        QCOMPARE(parsed->SecondsBetween(*custom), std::int64_t(-30));
        // A stored time from a damaged settings file must not overflow the difference.
        const auto earliest = IDMDateTime::DateTime(std::numeric_limits<std::int64_t>::min());
        const auto latest = IDMDateTime::DateTime(std::numeric_limits<std::int64_t>::max());
        // Differences clamp to the int64 range: parsed minus the minimum would overflow, so it
        // gives the maximum, and the minimum minus the maximum gives the minimum.
        QCOMPARE(parsed->SecondsBetween(*earliest), std::numeric_limits<std::int64_t>::max());
        QCOMPARE(earliest->SecondsBetween(*latest), std::numeric_limits<std::int64_t>::min());
        QCOMPARE(latest->SecondsBetween(*earliest), std::numeric_limits<std::int64_t>::max());
        QVERIFY(!IDMDateTime::DataTimeFromFormatString("yesterday", ""));
        // 30 February does not exist and yields null, while the leap day 29 February 2024 parses.
        QVERIFY(!IDMDateTime::DataTimeFromFormatString("2024-02-30 10:00:00", ""));
        QCOMPARE(IDMDateTime::DateTime(86400)->ToString("yyyy-MM-dd"), std::string("1970-01-02"));
        const auto now = IDMDateTime::Now();
        // Now agrees with Qt's clock to within one second.
        QVERIFY(std::llabs(now->ToSeconds() - QDateTime::currentSecsSinceEpoch()) <= 1);
    }

    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("parts");
        // Empty parts between, before and after separators are kept. Empty text gives one empty
        // part. A multi-character separator is matched whole. An empty separator returns the text
        // unsplit.
        QTest::newRow("version") << "5.0.0(12)"
                                 << "." << QStringList{"5", "0", "0(12)"};
        QTest::newRow("empty parts kept") << ".5..0."
                                          << "." << QStringList{"", "5", "", "0", ""};
        QTest::newRow("empty text") << ""
                                    << "." << QStringList{""};
        QTest::newRow("no separator inside") << "abc"
                                             << "." << QStringList{"abc"};
        QTest::newRow("longer separator") << "a::b:c"
                                          << "::" << QStringList{"a", "b:c"};
        QTest::newRow("empty separator") << "a.b"
                                         << "" << QStringList{"a.b"};
    }

    void split()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QStringList, parts);
        QStringList actual;
        for (const std::string& part : IDMStringHelper::Split(text.toStdString(), separator.toStdString())) {
            actual << QString::fromStdString(part);
        }
        QCOMPARE(actual, parts);
    }

    void cString()
    {
        // The result stops at the first NUL: the 8-byte "/tmp/a\0b" becomes "/tmp/a". Encoding 0
        // returns plain text unchanged.
        QCOMPARE(IDMStringHelper::ToCString(std::string("/tmp/a\0b", 8), DMStringEncodingUTF8),
                 std::string("/tmp/a"));
        QCOMPARE(IDMStringHelper::ToCString("/Log/2024.log", 0), std::string("/Log/2024.log"));
    }

    void appendPathComponent_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        // Exactly one slash is left between the folder and the name, whichever side brings it. "/"
        // plus "tmp" gives "/tmp", an empty name returns the folder, and an empty folder returns
        // the name.
        QTest::newRow("plain") << "/a/b"
                               << "c.dmg"
                               << "/a/b/c.dmg";
        QTest::newRow("folder with slash") << "/a/b/"
                                           << "c.dmg"
                                           << "/a/b/c.dmg";
        QTest::newRow("name with slash") << "/a/b"
                                         << "/c.dmg"
                                         << "/a/b/c.dmg";
        QTest::newRow("root") << "/"
                              << "tmp"
                              << "/tmp";
        QTest::newRow("empty name") << "/a"
                                    << ""
                                    << "/a";
        QTest::newRow("empty folder") << ""
                                      << "c"
                                      << "c";
    }

    void appendPathComponent()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, joined);
        QCOMPARE(QString::fromStdString(
                     IDMFileProvider::AppendPathComponent(folder.toStdString(), name.toStdString())),
                 joined);
    }

    void foldersOfTheProvider()
    {
        // GetApplicationName follows QCoreApplication's name, and both provider folders must
        // contain it.
        QCoreApplication::setOrganizationName("Marrowby");
        QCoreApplication::setApplicationName("Marrowby Leaf Sight");
        QCOMPARE(IDMFileProvider::GetApplicationName(), std::string("Marrowby Leaf Sight"));
        for (const std::string& path :
             {IDMFileProvider::GetGenericPath(DMGenericPathUpdate), IDMFileProvider::GetTmpPath()}) {
            const QFileInfo info(QString::fromStdString(path));
            QVERIFY2(info.isDir(), path.c_str());
            QVERIFY(info.absoluteFilePath().startsWith(QDir::homePath()));
            QVERIFY(info.absoluteFilePath().contains("Marrowby Leaf Sight"));
            // Neither folder may be readable by group or others, nor writable by others.
            QCOMPARE(info.permissions() &
                         (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                     QFileDevice::Permissions());
        }
        QVERIFY(IDMFileProvider::GetGenericPath(DMGenericPathUpdate) != IDMFileProvider::GetTmpPath());
        // Type 3 is not a known folder type and gives an empty path.
        QCOMPARE(IDMFileProvider::GetGenericPath(3), std::string());
    }

    void createAndRemove()
    {
        QTemporaryDir dir;
        const std::string nested = dir.filePath("a/b/Viewer.app").toStdString();
        QVERIFY(!IDMFileProvider::PathFileExist(nested));
        // CreateDir also creates the missing intermediate folders a and b.
        QVERIFY(IDMFileProvider::CreateDir(nested)->Succeed());
        QVERIFY(IDMFileProvider::PathFileExist(nested));
        QFile inner(QString::fromStdString(nested) + "/Contents");
        QVERIFY(inner.open(QIODevice::WriteOnly));
        inner.close();

        // A link to a folder goes, the folder it points to stays whole.
        const QString link = dir.filePath("link");
        QVERIFY(QFile::link(QString::fromStdString(nested), link));
        // Removing the link deletes only the link. The Contents file inside its target still
        // exists.
        QVERIFY(IDMFileProvider::RemoveFile(link.toStdString())->Succeed());
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(inner.exists());

        // Removes a non-empty folder with its contents. Removing it again, or removing the empty
        // path, fails with DMErrorCodeFile.
        QVERIFY(IDMFileProvider::RemoveFile(nested)->Succeed());
        QVERIFY(!IDMFileProvider::PathFileExist(nested));
        QCOMPARE(IDMFileProvider::RemoveFile(nested)->Code(), int(DMErrorCodeFile));
        QCOMPARE(IDMFileProvider::RemoveFile("")->Code(), int(DMErrorCodeFile));

        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A folder cannot be created under a regular file.
        QCOMPARE(IDMFileProvider::CreateDir(dir.filePath("file/sub").toStdString())->Code(),
                 int(DMErrorCodeFile));
        QVERIFY(IDMFileProvider::RemoveFile(blocker.fileName().toStdString())->Succeed());
        QVERIFY(!blocker.exists());
    }

    void settingsStore()
    {
        const auto settings = IDMAppSettings::Shared();
        // Shared returns the same instance on every call.
        QCOMPARE(IDMAppSettings::Shared(), settings);
        // Missing keys read as false, 0 and empty.
        QVERIFY(!settings->HasValue("DMAutoUpdateEnableKey"));
        QCOMPARE(settings->GetBool("DMAutoUpdateEnableKey"), false);
        QCOMPARE(settings->GetInt("DMAutoUpdatePeriodKey"), 0);
        QCOMPARE(settings->GetString("DMSkipVersionKey"), std::string());

        settings->SetBool(true, "DMAutoUpdateEnableKey");
        settings->SetInt(-7, "DMAutoUpdatePeriodKey");
        settings->SetLong(std::int64_t(1) << 40, "DMLastCheckUpdateDateKey");
        // A UTF-8 value holding the INI delimiters =, ; and # must survive the round trip.
        settings->SetString("5.0.1(3) \xc3\xa9 = ; #", "DMSkipVersionKey");
        settings->SetString("", "EmptyKey");
        // An empty string still counts as a stored value.
        QVERIFY(settings->HasValue("EmptyKey"));
        QVERIFY(settings->Save()->Succeed());

        // What Save wrote is what another reader of the file (a later run) sees.
        QSettings file(QString::fromStdString(settings->FilePath()), QSettings::IniFormat);
        QVERIFY(file.fileName().startsWith(QDir::homePath()));
        QCOMPARE(file.value("DMAutoUpdateEnableKey").toBool(), true);
        QCOMPARE(file.value("DMAutoUpdatePeriodKey").toInt(), -7);
        QCOMPARE(file.value("DMLastCheckUpdateDateKey").toLongLong(), qint64(1) << 40);
        QCOMPARE(file.value("DMSkipVersionKey").toString(), QString::fromUtf8("5.0.1(3) \xc3\xa9 = ; #"));

        QCOMPARE(settings->GetBool("DMAutoUpdateEnableKey"), true);
        QCOMPARE(settings->GetInt("DMAutoUpdatePeriodKey"), -7);
        QCOMPARE(settings->GetLong("DMLastCheckUpdateDateKey"), std::int64_t(1) << 40);
        settings->RemoveValue("EmptyKey");
        QVERIFY(!settings->HasValue("EmptyKey"));
    }

    void settingsFromManyThreadsAtOnce()
    {
        const auto settings = IDMAppSettings::Shared();
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            // Each thread writes its own key 200 times and saves at n = 0, 50, 100 and 150, so
            // every key must end at 199.
            threads.emplace_back(QThread::create([t, settings] {
                const std::string key = "thread" + std::to_string(t);
                for (int n = 0; n < 200; ++n) {
                    settings->SetInt(n, key);
                    settings->GetInt(key);
                    if (n % 50 == 0) {
                        settings->Save();
                    }
                }
            }));
            threads.back()->start();
        }
        // The store's own write-through events run here meanwhile.
        for (const auto& thread : threads) {
            // Polls with a 60 s limit instead of blocking on the thread, so the main thread keeps
            // processing events while it waits.
            QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 60000);
        }
        for (int t = 0; t < 4; ++t) {
            QCOMPARE(settings->GetInt("thread" + std::to_string(t)), 199);
        }
    }

    // One data row per kind of foreign entry, supplied by the shared test helper.
    void settingsStoreMovesAForeignEntryAside_data() { leaftest::addForeignEntryRows(); }

    void settingsStoreMovesAForeignEntryAside()
    {
        QFETCH(int, kind);
        const auto settings = IDMAppSettings::Shared();
        const QString path = QString::fromStdString(settings->FilePath());
        settings->SetString("before", "DMStoreProbe");
        QVERIFY(settings->Save()->Succeed());

        // Reads the probe only when the path is a regular file and not a link. Anything else gives
        // empty.
        const auto value = [path] {
            const QFileInfo file(path);
            return file.isFile() && !file.isSymLink()
                       ? QSettings(path, QSettings::IniFormat).value("DMStoreProbe").toByteArray()
                       : QByteArray();
        };
        // The helper gets the path, the reader, and a step that writes "after" and reports whether
        // Save succeeded and the file now holds it.
        leaftest::checkForeignEntryMovedAside(leaftest::ForeignEntry(kind), path, value, [settings, value] {
            settings->SetString("after", "DMStoreProbe");
            return settings->Save()->Succeed() && value() == "after";
        });
    }

    void settingsStoreKeepsAMalformedFileAside()
    {
        const auto settings = IDMAppSettings::Shared();
        const QString path = QString::fromStdString(settings->FilePath());
        QVERIFY(settings->Save()->Succeed());
        // The line without an equals sign is what makes the file malformed.
        const QByteArray junk = "[General]\nDMStoreProbe=junk\nno equals sign\n";
        QVERIFY(leaftest::writeFile(path, junk));

        // The warning is expected once, when Save finds the malformed file and keeps it aside
        // under a ".bad-" name.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\.ini holds malformed lines; kept it as "));
        settings->SetString("rewritten", "DMStoreProbe");
        QVERIFY(settings->Save()->Succeed());
        // A second save after the rewrite must not set aside another copy: exactly one side file
        // must remain.
        settings->SetString("again", "DMStoreProbe");
        QVERIFY(settings->Save()->Succeed());

        QCOMPARE(QSettings(path, QSettings::IniFormat).value("DMStoreProbe").toString(),
                 QStringLiteral("again"));
        const QFileInfo store(path);
        const QStringList sides =
            store.dir().entryList({store.fileName() + QStringLiteral(".bad-*")}, QDir::Files);
        QCOMPARE(sides.size(), 1);
        // The side file holds the malformed bytes exactly as they were written.
        QCOMPARE(leaftest::readFile(QFileInfo(path).dir().filePath(sides.first())), junk);
    }
};

QTEST_GUILESS_MAIN(TestDMFoundation)
#include "tst_dmfoundation.moc"
