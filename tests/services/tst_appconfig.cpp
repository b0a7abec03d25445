#include "appconfig.h"

#include "filefaults.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

namespace {

QString storePath()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marrowby"),
                     QStringLiteral("Marrowby Leaf Sight"))
        .fileName();
}

QStringList sideCopies()
{
    const QFileInfo store(storePath());
    return store.dir().entryList({store.fileName() + QStringLiteral(".bad-*")}, QDir::Files);
}

} // namespace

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

    void foreignEntryIsMovedAsideUnread_data() { leaftest::addForeignEntryRows(); }

    void foreignEntryIsMovedAsideUnread()
    {
        QFETCH(int, kind);
        const QString path = storePath();
        leaftest::checkForeignEntryMovedAside(
            leaftest::ForeignEntry(kind), path,
            [] {
                AppConfig config;
                const QString opened = config.getLastOpenPath();
                return opened == QDir::homePath() ? QByteArray() : opened.toUtf8();
            },
            [] {
                AppConfig config;
                config.setLastOpenPath(QStringLiteral("/tmp/opened"));
                return AppConfig().getLastOpenPath() == QLatin1String("/tmp/opened");
            });
    }

    void malformedFileIsKeptAsideBeforeARewrite()
    {
        const QString path = storePath();
        const QByteArray content = "[General]\nlanguage=3\nno equals sign on this line\n[unclosed\n";
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()) && leaftest::writeFile(path, content));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\.conf holds malformed lines; kept it as "
                                                              ".*\\.conf\\.bad-\\d{8}-\\d{6}"));
        AppConfig config;
        QCOMPARE(config.getLanguageVal(), 3);
        config.setLastOpenPath(QStringLiteral("/tmp/a"));
        config.setLastSavePath(QStringLiteral("/tmp/b"));
        QCOMPARE(AppConfig().getLastSavePath(), QStringLiteral("/tmp/b"));
        QCOMPARE(AppConfig().getLanguageVal(), 3);
        const QStringList copies = sideCopies();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(leaftest::readFile(QFileInfo(path).dir().filePath(copies.first())), content);
        QVERIFY(QFile::remove(QFileInfo(path).dir().filePath(copies.first())));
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
