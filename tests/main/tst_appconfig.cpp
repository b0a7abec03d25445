#include "appconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTest>

class TestAppConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Marrowby"));
        QCoreApplication::setApplicationName(QStringLiteral("Marrowby Leaf Sight"));
    }

    void defaultsAreReadButNotWritten()
    {
        AppConfig* config = AppConfig::instance();
        QCOMPARE(AppConfig::instance(), config);
        QCOMPARE(config->getLanguageVal(), 1);
        QCOMPARE(config->getLastOpenPath(), QDir::homePath());
        QCOMPARE(config->getLastSavePath(), QDir::homePath());

        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marrowby"),
                        QStringLiteral("Marrowby Leaf Sight"));
        QVERIFY(store.allKeys().isEmpty());
    }

    void settersWriteThrough()
    {
        AppConfig* config = AppConfig::instance();
        config->setLastSavePath(QStringLiteral("/tmp/saved here"));
        config->setLastOpenPath(QStringLiteral("/tmp/opened"));
        config->setLanguageVal(7);

        // A second store object on the same file sees the values at once: nothing stays cached.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marrowby"),
                        QStringLiteral("Marrowby Leaf Sight"));
        QCOMPARE(store.value(QStringLiteral("LastSavePath")).toString(), QStringLiteral("/tmp/saved here"));
        QCOMPARE(store.value(QStringLiteral("LastOpenPath")).toString(), QStringLiteral("/tmp/opened"));
        QCOMPARE(store.value(QStringLiteral("language")).toInt(), 7);

        QCOMPARE(config->getLastSavePath(), QStringLiteral("/tmp/saved here"));
        QCOMPARE(config->getLanguageVal(), 7);
    }

    void languageThatIsNoNumberReadsAsZero()
    {
        {
            QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marrowby"),
                            QStringLiteral("Marrowby Leaf Sight"));
            store.setValue(QStringLiteral("language"), QStringLiteral("english"));
        }
        AppConfig fresh;
        QCOMPARE(fresh.getLanguageVal(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
