#include "common.h"
#include "productconstants.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TestCommon : public QObject
{
    Q_OBJECT

private slots:
    void uniqueFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");

        QTest::newRow("free name is kept") << "report.pdf" << QStringList{} << "report.pdf";
        QTest::newRow("first alternative") << "report.pdf" << QStringList{"report.pdf"} << "report_1.pdf";
        QTest::newRow("skips taken alternatives")
            << "report.pdf" << QStringList{"report.pdf", "report_1.pdf"} << "report_2.pdf";
        QTest::newRow("only the last suffix splits") << "archive.tar.gz" << QStringList{"archive.tar.gz"}
                                                     << "archive.tar_1.gz";
        QTest::newRow("no suffix ends in a dot") << "README" << QStringList{"README"} << "README_1.";
        QTest::newRow("percent sequences stay literal")
            << "a%1b%2.pdf" << QStringList{"a%1b%2.pdf"} << "a%1b%2_1.pdf";
    }

    void uniqueFileName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString& file : existing) {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(Common::getUniqueFileName(dir.filePath(name)), dir.filePath(expected));
    }

    void revealOpensTheContainingFolderThroughTheOpener()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("-a file.pdf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QList<QUrl> opened;
        const Common::UrlOpener before = Common::setUrlOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        Common::revealInExplorer(f.fileName());
        Common::revealInExplorer(dir.path());
        Common::revealInExplorer(dir.filePath(QStringLiteral("missing.pdf")));
        QVERIFY(Common::openUrl(QUrl(QStringLiteral("https://www.example.com/"))));
        const Common::UrlOpener ours = Common::setUrlOpener(before);
        QVERIFY(ours);
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(dir.path()),
                                      QUrl(QStringLiteral("https://www.example.com/"))}));
    }

    void configFolderJoinsHomeWithOneSeparator()
    {
        const QString folder = QDir::homePath() + ProductConstants::ProductConfigDir;
        QCOMPARE(folder, QDir::homePath() + "/Library/Application Support/Marrowby/LeafSight/Config/");
        QVERIFY(!folder.contains("//"));
        QCOMPARE(ProductConstants::ProductEditionId, QStringLiteral("LEAF_SIGHT"));
        QCOMPARE(ProductConstants::ProductFaqUrl, ProductConstants::ProductSupportUrl);
        QVERIFY(ProductConstants::ProductCrashReportKey.isEmpty());
        QCOMPARE(ProductConstants::ProductVersion, QStringLiteral("5.0.0"));
    }
};

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
