/*
 * Checks that switching the program language installs both the program's and Qt's translation
 * tables, moves the framework language manager and the stored user-language setting with it, and
 * emits one change signal per switch. Both tests share one MultiLanguage instance and the
 * AppConfig store, so each test first sets the state it starts from.
 */
#include "multilanguage.h"

#include "appconfig.h"
#include "idmlanguagemgr.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using Drummel::IDMLanguageMgr;

namespace {

// Creates the shared instance on first use by writing its static member directly, so the tests and
// the code under test use one object.
MultiLanguage* multiLanguage()
{
    if (MultiLanguage::m_instance == nullptr) {
        MultiLanguage::m_instance = new MultiLanguage();
    }
    return MultiLanguage::m_instance;
}

// Each fixture translation file maps the source text "language" to a marker, so the result shows
// which program table is installed; with none installed it stays "language".
QString programText()
{
    return QCoreApplication::translate("MultiLanguageFixture", "language");
}

// The same probe for the Qt table, under its own context.
QString qtText()
{
    return QCoreApplication::translate("QtFixture", "language");
}

} // namespace

// The test carries translation files for every language but Italian.
class TestMultiLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Values 1 to 7 pick a language, and 0, 8, -1 and 99 all fall back to English. frameworkType
    // is the manager's enum value and frameworkCode the string saved under the settings key; for
    // example, 3 gives Portuguese, type 5 and "pt-BR".
    void switchTable_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("qt");
        QTest::addColumn<int>("frameworkType");
        QTest::addColumn<QString>("frameworkCode");
        QTest::newRow("0 is English") << 0 << "English"
                                      << "qt en" << 1 << "en";
        QTest::newRow("1 English") << 1 << "English"
                                   << "qt en" << 1 << "en";
        QTest::newRow("2 French") << 2 << "Français"
                                  << "qt fr" << 3 << "fr";
        QTest::newRow("3 Portuguese") << 3 << "Português"
                                      << "qt pt" << 5 << "pt-BR";
        // With no Italian files, both texts keep the source string, yet the manager and the
        // setting still move to Italian.
        QTest::newRow("4 Italian without files") << 4 << "language"
                                                 << "language" << 4 << "it";
        QTest::newRow("5 German") << 5 << "Deutsch"
                                  << "qt de" << 0 << "de";
        QTest::newRow("6 Spanish") << 6 << "Español"
                                   << "qt es" << 2 << "es";
        QTest::newRow("7 Japanese") << 7 << "日本語"
                                    << "qt ja" << 6 << "ja";
        QTest::newRow("8 is English") << 8 << "English"
                                      << "qt en" << 1 << "en";
        QTest::newRow("-1 is English") << -1 << "English"
                                       << "qt en" << 1 << "en";
        QTest::newRow("99 is English") << 99 << "English"
                                       << "qt en" << 1 << "en";
    }

    void switchTable()
    {
        QFETCH(int, value);
        QFETCH(QString, program);
        QFETCH(QString, qt);
        QFETCH(int, frameworkType);
        QFETCH(QString, frameworkCode);

        AppConfig::instance()->setLanguageVal(2);
        // Start from another language, so a switch that keeps the earlier texts shows.
        multiLanguage()->languageSwitch(7);
        QCOMPARE(programText(), QStringLiteral("日本語"));

        // The spy is made after the setup switch, so it counts only the switch under test. The
        // Japanese row switches from 7 to 7 and still expects one emit.
        QSignalSpy changed(multiLanguage(), &MultiLanguage::languageChanged);
        // The missing Italian files each log a debug message. ignoreMessage hides them and also
        // fails the test if either message is not logged.
        if (program == QLatin1String("language")) {
            QTest::ignoreMessage(QtDebugMsg,
                                 QRegularExpression("no translation loaded from "
                                                    "\".*/translations/language/Translation_it.qm\""));
            QTest::ignoreMessage(
                QtDebugMsg,
                QRegularExpression("no translation loaded from \".*/translations/language/qt_it.qm\""));
        }
        multiLanguage()->languageSwitch(value);

        QCOMPARE(changed.count(), 1);
        QCOMPARE(programText(), program);
        QCOMPARE(qtText(), qt);
        QCOMPARE(int(IDMLanguageMgr::CurrentLanguageCode()), frameworkType);
        QCOMPARE(QSettings().value("DUUserLanguageKey").toString(), frameworkCode);
        // The caller stores the value, not the switch.
        QCOMPARE(AppConfig::instance()->getLanguageVal(), 2);
        const QString link = QStringLiteral("https://www.example.com/leaf-sight/?a=1&b=%C3%A9");
        // Every row expects the link back unchanged, whatever language is active.
        QCOMPARE(MultiLanguage::multilingualLink(link), link);
    }

    void startsInTheStoredLanguage()
    {
        // Starting in English makes the move to the stored German a visible change.
        multiLanguage()->languageSwitch(1);
        AppConfig::instance()->setLanguageVal(5);
        QSignalSpy changed(multiLanguage(), &MultiLanguage::languageChanged);
        // Reads the stored value 5, which the table above maps to German, and switches once.
        multiLanguage()->initAppLanguage();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(programText(), QStringLiteral("Deutsch"));
        QCOMPARE(IDMLanguageMgr::CurrentLanguageCode(), IDMLanguageMgr::DMLanguageTypeGerman);
    }
};

QTEST_MAIN(TestMultiLanguage)
#include "tst_multilanguage.moc"
