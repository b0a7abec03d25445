/*
 * Checks the language manager end to end: every supported language's JSON table holds the
 * manager's 25 keys and no others, language codes and types map both ways, and setting a language
 * stores its code and sends a will/did pair per key plus one languageDidChange. Texts are looked
 * up in the stored code's table, then the English one, then fall back to the key, also from other
 * threads during changes. Tests set state by writing the stored code straight into QSettings, and
 * init clears it before each one. The same binary, started with one flag, prints what a process
 * with no stored choice detects from its locale.
 */
#include "dulanguagemanager.h"
#include "idmlanguagemgr.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace Drummel;

namespace {

// Settings key holding the chosen code; tests write it to set the manager's state and read it to
// see what the manager stored.
const char* const kUserLanguageKey = "DUUserLanguageKey";

// An empty code removes the key, so the manager sees no stored choice at all rather than an empty
// one. sync writes the change out at once, before the manager next reads it.
void storeLanguage(const QString& code)
{
    QSettings settings;
    if (code.isEmpty()) {
        settings.remove(kUserLanguageKey);
    } else {
        settings.setValue(kUserLanguageKey, code);
    }
    settings.sync();
}

// Child mode: prints the language code and type that a process with no stored choice finds.
int childPrintSystemLanguage()
{
    // Prints "code type", for example "fr 3", the exact form systemLanguage compares against.
    QTextStream(stdout) << DULanguageManager::sharedObject()->languageCode() << ' '
                        << int(IDMLanguageMgr::CurrentLanguageCode()) << Qt::endl;
    return 0;
}

} // namespace

class TestDULanguageManager : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs init before every test function, so each one starts with no stored language and
    // none depends on what an earlier one chose.
    void init() { storeLanguage(QString()); }

    // Every supported language has a table with a text for every key, and no key the code does not
    // know (a misspelt key would otherwise show as its name).
    void tablesHoldEveryKey_data()
    {
        QTest::addColumn<QString>("code");
        // One data row per code the manager reports as supported, named after the code.
        for (const QString& code : DULanguageManager::sharedObject()->suppportLanguageCode()) {
            QTest::newRow(qPrintable(code)) << code;
        }
    }

    void tablesHoldEveryKey()
    {
        QFETCH(QString, code);
        // The tables are compiled-in Qt resources, one folder per language code.
        QFile file(QStringLiteral(":/DMBaseService/%1.lproj/Localizable.json").arg(code));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        QVERIFY2(document.isObject(), qPrintable(error.errorString()));
        const QJsonObject table = document.object();

        const QStringList keys = DULanguageManager::sharedObject()->allKey();
        for (const QString& key : keys) {
            // A missing key or a non-string value gives an undefined or non-string value here and
            // fails the row, naming the key.
            QVERIFY2(table.value(key).isString(), qPrintable(key));
            // Only the title's first part may be empty: the update window then leaves it out.
            if (key != QLatin1String("DU_CU_HasNewTitle1")) {
                QVERIFY2(!table.value(key).toString().trimmed().isEmpty(), qPrintable(key));
            }
        }
        // DU_C_SysLanguage names the table's own code. allKey leaves it out, so it is added to the
        // known set before looking for stray keys.
        QCOMPARE(table.value("DU_C_SysLanguage").toString(), code);
        QSet<QString> known(keys.begin(), keys.end());
        known.insert(QStringLiteral("DU_C_SysLanguage"));
        for (const QString& key : table.keys()) {
            QVERIFY2(known.contains(key), qPrintable(key));
        }
    }

    void allKeyInOrder()
    {
        const QStringList keys = DULanguageManager::sharedObject()->allKey();
        // The manager serves 25 keys in a fixed order.
        // unsupportedCodeKeepsTheChoiceButStillNotifies relies on that count too.
        QCOMPARE(keys.size(), 25);
        QCOMPARE(keys.first(), QStringLiteral("DU_C_SoftwareUpdate"));
        QCOMPARE(keys.at(20), QStringLiteral("DU_P_DowloadContent"));
        QCOMPARE(keys.last(), QStringLiteral("DU_P_RestartButton"));
        QVERIFY(!keys.contains(QStringLiteral("DU_C_SysLanguage")));
    }

    void codeForType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("code");
        // Types -1 and 7 lie outside 0 to 6 and give "en", the same code as type 1.
        QTest::newRow("-1") << -1 << "en";
        QTest::newRow("0") << 0 << "de";
        QTest::newRow("1") << 1 << "en";
        QTest::newRow("2") << 2 << "es";
        QTest::newRow("3") << 3 << "fr";
        QTest::newRow("4") << 4 << "it";
        QTest::newRow("5") << 5 << "pt-BR";
        QTest::newRow("6") << 6 << "ja";
        QTest::newRow("7") << 7 << "en";
    }

    void codeForType()
    {
        QFETCH(int, type);
        QFETCH(QString, code);
        QCOMPARE(languageCodeForType(static_cast<IDMLanguageMgr::DMLanguageType>(type)), code);
    }

    void typeForCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("type");
        QTest::newRow("de") << "de" << 0;
        QTest::newRow("pt-BR") << "pt-BR" << 5;
        QTest::newRow("ja") << "ja" << 6;
        // The match is exact and case sensitive. A different case, a code without its region, an
        // underscore form or the empty string all give type 1, English.
        QTest::newRow("other case") << "PT-BR" << 1;
        QTest::newRow("upper de") << "DE" << 1;
        QTest::newRow("without region") << "pt" << 1;
        QTest::newRow("underscore") << "pt_BR" << 1;
        QTest::newRow("empty") << "" << 1;
    }

    void typeForCode()
    {
        QFETCH(QString, code);
        QFETCH(int, type);
        QCOMPARE(int(languageTypeForCode(code)), type);
    }

    void setLanguageStoresRefreshesAndNotifiesOnce()
    {
        DULanguageManager* manager = DULanguageManager::sharedObject();
        QStringList notices;
        // Both signals append to one list, so the order in which they interleave can be checked.
        const auto will = connect(manager, &DULanguageManager::willChangeValueForKey, this,
                                  [&](const QString& key) { notices << "will " + key; });
        const auto did = connect(manager, &DULanguageManager::didChangeValueForKey, this,
                                 [&](const QString& key) { notices << "did " + key; });
        QSignalSpy changed(manager, &DULanguageManager::languageDidChange);

        IDMLanguageMgr::SetLanguageCode(IDMLanguageMgr::DMLanguageTypeJapanese);

        // Disconnected before the second SetLanguageCode call so only the first call's notices are
        // compared.
        disconnect(will);
        disconnect(did);
        QCOMPARE(QSettings().value(kUserLanguageKey).toString(), QStringLiteral("ja"));
        QCOMPARE(changed.count(), 1);
        QStringList expected;
        for (const QString& key : manager->allKey()) {
            expected << "will " + key << "did " + key;
        }
        // For every key in allKey order, one "will" notice directly followed by its "did": 50
        // entries for 25 keys.
        QCOMPARE(notices, expected);
        QCOMPARE(IDMLanguageMgr::CurrentLanguageCode(), IDMLanguageMgr::DMLanguageTypeJapanese);
        QCOMPARE(manager->stringForKey("DU_C_Cancel"), QStringLiteral("キャンセル"));
        QCOMPARE(manager->languageBundle(), QStringLiteral(":/DMBaseService/ja.lproj"));

        // Out of range means English.
        IDMLanguageMgr::SetLanguageCode(static_cast<IDMLanguageMgr::DMLanguageType>(9));
        // Type 9 stores "en" and still emits languageDidChange a second time.
        QCOMPARE(QSettings().value(kUserLanguageKey).toString(), QStringLiteral("en"));
        QCOMPARE(changed.count(), 2);
    }

    void unsupportedCodeKeepsTheChoiceButStillNotifies()
    {
        DULanguageManager* manager = DULanguageManager::sharedObject();
        // Starting from "de" gives a known choice that the unsupported codes must leave in place.
        manager->setLanguageCode(QStringLiteral("de"));
        QSignalSpy changed(manager, &DULanguageManager::languageDidChange);
        QSignalSpy refreshed(manager, &DULanguageManager::didChangeValueForKey);

        // "xx", "DE", "pt" and "" are not supported codes. Each call keeps "de" but still emits
        // languageDidChange once and didChangeValueForKey for each of the 25 keys: 4 and 100 in
        // all.
        for (const char* code : {"xx", "DE", "pt", ""}) {
            manager->setLanguageCode(QString::fromLatin1(code));
            QCOMPARE(manager->languageCode(), QStringLiteral("de"));
        }
        QCOMPARE(changed.count(), 4);
        QCOMPARE(refreshed.count(), 4 * 25);
    }

    // Texts are looked up from any thread, also while the language changes and its store is written.
    void lookupsFromOtherThreadsWhileTheLanguageChanges()
    {
        DULanguageManager* manager = DULanguageManager::sharedObject();
        manager->setLanguageCode(QStringLiteral("de"));
        // The two texts a lookup may legitimately return while the language flips between German
        // and Japanese.
        const QString german = manager->stringForKey("DU_C_Cancel");
        manager->setLanguageCode(QStringLiteral("ja"));
        const QString japanese = manager->stringForKey("DU_C_Cancel");
        QVERIFY(german != japanese);

        std::atomic<bool> changing{true};
        std::atomic<int> lookups{0};
        std::atomic<int> strays{0};
        // Joined threads of the C++ library: the thread sanitizer sees their end, unlike a QThread's.
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&] {
                // Runs until the main thread clears the flag. Any text other than the two expected
                // ones, such as an empty or mixed value, counts as a stray.
                while (changing) {
                    const QString text = manager->stringForKey("DU_C_Cancel");
                    if (text != german && text != japanese) {
                        ++strays;
                    }
                    ++lookups;
                }
            });
        }
        // Twenty alternating changes. The last one, n = 19, is odd and sets "ja", which is checked
        // after the join.
        for (int n = 0; n < 20; ++n) {
            manager->setLanguageCode(n % 2 == 0 ? QStringLiteral("de") : QStringLiteral("ja"));
            // The store's own deferred write runs here meanwhile.
            QCoreApplication::processEvents();
        }
        // QTRY_VERIFY keeps processing events while it waits, so at least one lookup happens
        // before the threads are stopped.
        QTRY_VERIFY(lookups > 0);
        changing = false;
        // Joined before the counters are read and before the captured locals go out of scope.
        for (std::thread& thread : threads) {
            thread.join();
        }
        QCOMPARE(strays.load(), 0);
        QCOMPARE(QSettings().value(kUserLanguageKey).toString(), QStringLiteral("ja"));
    }

    // The stored code is used as stored, even one written by hand that no table serves.
    void stringForKey_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("ja") << "ja"
                            << "DU_C_Cancel"
                            << "キャンセル";
        QTest::newRow("de") << "de"
                            << "DU_CU_Retry"
                            << "Wiederholen";
        QTest::newRow("pt-BR") << "pt-BR"
                               << "DU_CU_Retry"
                               << "Tentar novamente";
        // A text stored as empty is returned as empty, not replaced by the key or by English.
        QTest::newRow("empty text kept") << "ja"
                                         << "DU_CU_HasNewTitle1"
                                         << "";
        // A key that no table holds comes back as the key itself.
        QTest::newRow("unknown key") << "fr"
                                     << "DU_No_Such_Key"
                                     << "DU_No_Such_Key";
        // "xx" has a table with only some keys. A key it holds comes from it, a key it lacks comes
        // from English. "zz" has no table at all, and there even a known key comes back as the
        // key, not English.
        QTest::newRow("partial table has it") << "xx"
                                              << "DU_C_Cancel"
                                              << "xx-Cancel";
        QTest::newRow("partial table falls back to English") << "xx"
                                                             << "DU_CU_Retry"
                                                             << "Retry";
        QTest::newRow("no table at all") << "zz"
                                         << "DU_C_Cancel"
                                         << "DU_C_Cancel";
    }

    void stringForKey()
    {
        QFETCH(QString, stored);
        QFETCH(QString, key);
        QFETCH(QString, text);
        // Bypasses setLanguageCode. languageCode then reports the stored value verbatim, even an
        // unsupported one.
        storeLanguage(stored);
        DULanguageManager* manager = DULanguageManager::sharedObject();
        QCOMPARE(manager->languageCode(), stored);
        QCOMPARE(manager->stringForKey(key), text);
        // The instance lookup, the static one and valueForUndefinedKey must all give the same
        // text.
        QCOMPARE(DULanguageManager::sharedStringForKey(key), text);
        QCOMPARE(manager->valueForUndefinedKey(key), text);
    }

    void codeWithoutTableHasNoBundle()
    {
        storeLanguage(QStringLiteral("zz"));
        // A code without a table has an empty bundle path and counts as English.
        QCOMPARE(DULanguageManager::sharedObject()->languageBundle(), QString());
        QCOMPARE(IDMLanguageMgr::CurrentLanguageCode(), IDMLanguageMgr::DMLanguageTypeEnglish);
    }

    // Without a stored choice the system's preferred languages pick the table; each case runs in a
    // process of its own, because the system locale is read once per process.
    void systemLanguage_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("type");
        // Each row gives one environment variable, its value, and the code and type the child must
        // print.
        QTest::newRow("French") << "LANG"
                                << "fr_FR.UTF-8"
                                << "fr" << 3;
        QTest::newRow("Brazil") << "LANG"
                                << "pt_BR.UTF-8"
                                << "pt-BR" << 5;
        // A region without a table of its own takes its language's table: pt_PT gets pt-BR, and
        // de_AT gets de.
        QTest::newRow("Portugal takes Brazil's table") << "LANG"
                                                       << "pt_PT.UTF-8"
                                                       << "pt-BR" << 5;
        QTest::newRow("Austria takes German") << "LANG"
                                              << "de_AT.UTF-8"
                                              << "de" << 0;
        // LANGUAGE lists several preferences. zh_CN has no table, so the next one, ja_JP, picks
        // "ja" ahead of fr_FR.
        QTest::newRow("first preference with a table") << "LANGUAGE"
                                                       << "zh_CN:ja_JP:fr_FR"
                                                       << "ja" << 6;
        QTest::newRow("no table") << "LANG"
                                  << "zh_CN.UTF-8"
                                  << "en" << 1;
        QTest::newRow("C locale") << "LANG"
                                  << "C"
                                  << "en" << 1;
    }

    void systemLanguage()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, code);
        QFETCH(int, type);
        // A fresh home and config folder, so the child finds no stored choice in this process's
        // settings.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Every locale variable is removed so that only the row's variable decides.
        for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
            environment.remove(name);
        }
        environment.insert(variable, value);
        // LANG is set to English as well, so the expected Japanese can only come from the LANGUAGE
        // list.
        if (variable == QLatin1String("LANGUAGE")) {
            environment.insert("LANG", "en_US.UTF-8");
        }
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.path() + "/.config");

        QProcess child;
        child.setProcessEnvironment(environment);
        // Starts this same test binary with the flag that main turns into child mode.
        child.start(QCoreApplication::applicationFilePath(), {"--print-system-language"});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        // Expects "code type" on one line, for example "ja 6".
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
                 QStringLiteral("%1 %2").arg(code).arg(type));
    }
};

int main(int argc, char* argv[])
{
    // Created before the mode check, so child mode also runs with an application object.
    QApplication app(argc, argv);
    // Only exactly one argument equal to the flag selects child mode. Anything else runs the tests
    // with the given arguments.
    if (argc == 2 && std::strcmp(argv[1], "--print-system-language") == 0) {
        return childPrintSystemLanguage();
    }
    TestDULanguageManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dulanguagemanager.moc"
