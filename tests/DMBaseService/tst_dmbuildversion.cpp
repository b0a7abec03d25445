#include "dmbuildversion.h"
#include "idmappsettings.h"
#include "idmproductmeta.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstring>

using namespace Drummel;

namespace {

std::shared_ptr<const IDMBuildVersion> record(const std::string& version)
{
    auto build = std::make_shared<DMBuildVersion>();
    build->SetVersion(version);
    return build;
}

// Child mode: exit 0 when a fresh process sees the version as skipped, 1 when not.
int childIsSkipped(const char* version)
{
    return record(version)->IsSkiped() ? 0 : 1;
}

} // namespace

class TestDMBuildVersion : public QObject
{
    Q_OBJECT

private:
    // Asks a new process, with a settings store of its own reading the same file, like a later run.
    bool skippedInANewProcess(const QString& version)
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--is-skipped", version});
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit) {
            qWarning() << "child failed" << child.readAllStandardError();
            return false;
        }
        return child.exitCode() == 0;
    }

private slots:
    void isUpdateToDate_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("upToDate");

        QTest::newRow("same version") << "5.0.0"
                                      << "5.0.0" << true;
        QTest::newRow("equal texts without numbers") << "beta"
                                                     << "beta" << true;
        QTest::newRow("newer patch") << "5.0.1"
                                     << "5.0.0" << false;
        QTest::newRow("older published") << "4.9.9"
                                         << "5.0.0" << true;
        QTest::newRow("newer build") << "5.0.0(12)"
                                     << "5.0.0(9)" << false;
        QTest::newRow("older build") << "5.0.0(9)"
                                     << "5.0.0(12)" << true;
        QTest::newRow("build against none") << "5.0.0(1)"
                                            << "5.0.0" << false;
        QTest::newRow("no build against one") << "5.0.0"
                                              << "5.0.0(1)" << true;
        QTest::newRow("missing patch reads 0") << "5.1"
                                               << "5.0.9" << false;
        QTest::newRow("numbers compare as numbers") << "5.10.0"
                                                    << "5.9.0" << false;
        QTest::newRow("major decides first") << "6.0.0"
                                             << "5.99.99(99)" << false;
        QTest::newRow("trailing text ignored") << "5.0.0 beta"
                                               << "5.0.0" << true;
        QTest::newRow("patch without digits") << "5.0.beta"
                                              << "5.0.0" << true;
        QTest::newRow("latest without digits") << "soon"
                                               << "5.0.0" << true;
        QTest::newRow("running without digits") << "5.0.1"
                                                << "unknown" << false;
        QTest::newRow("empty latest") << ""
                                      << "5.0.0" << true;
        QTest::newRow("empty running") << "0.0.1"
                                       << "" << false;
        QTest::newRow("overflowing major reads 0") << "99999999999.0.0"
                                                   << "1.0.0" << true;
        QTest::newRow("overflowing build reads 0") << "5.0.0(99999999999)"
                                                   << "5.0.0(1)" << true;
        QTest::newRow("largest 32-bit number") << "5.0.0(2147483647)"
                                               << "5.0.0(2147483646)" << false;
        QTest::newRow("empty parentheses") << "5.0.0()"
                                           << "5.0.0" << true;
        QTest::newRow("parentheses reversed") << "5.0.0)1("
                                              << "5.0.0" << true;
        QTest::newRow("white space and sign") << "5. +1.0"
                                              << "5.0.9" << false;
        QTest::newRow("negative part") << "5.-1.0"
                                       << "5.0.0" << true;
    }

    void isUpdateToDate()
    {
        QFETCH(QString, latest);
        QFETCH(QString, running);
        QFETCH(bool, upToDate);
        QCOMPARE(record(latest.toStdString())->IsUpdateToDate(running.toStdString()), upToDate);
    }

    void versionParts_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QList<int>>("parts");
        QTest::newRow("plain") << "5.0.1" << QList<int>{5, 0, 1, 0};
        QTest::newRow("with build") << "5.2.3(12)" << QList<int>{5, 2, 3, 12};
        QTest::newRow("two parts") << "5.1" << QList<int>{5, 1, 0, 0};
        QTest::newRow("empty") << "" << QList<int>{0, 0, 0, 0};
        QTest::newRow("build without patch") << "5(7)" << QList<int>{5, 0, 0, 7};
        QTest::newRow("beta patch") << "5.0.0 beta" << QList<int>{5, 0, 0, 0};
        QTest::newRow("overflow") << "4294967296.1.2(3)" << QList<int>{0, 1, 2, 3};
    }

    void versionParts()
    {
        QFETCH(QString, version);
        QFETCH(QList<int>, parts);
        const std::string text = version.toStdString();
        QCOMPARE((QList<int>{IDMProductMeta::GetMajorVersion(text), IDMProductMeta::GetMinorVersion(text),
                             IDMProductMeta::GetPatchVersion(text), IDMProductMeta::GetBuildVersion(text)}),
                 parts);
        const auto meta = IDMProductMeta::MallocProductMeta("10025");
        meta->SetVersion(text);
        QCOMPARE((QList<int>{meta->GetMajorVersion(), meta->GetMinorVersion(), meta->GetPatchVersion(),
                             meta->GetBuildVersion()}),
                 parts);
    }

    void recordFields()
    {
        DMBuildVersion build;
        QVERIFY(build.Version().empty() && build.UpdateText().empty() && build.DownloadUrl().empty());
        QVERIFY(!build.PublishDate());
        build.SetVersion("5.0.1");
        build.SetUpdateText("Fixes");
        build.SetDownloadUrl("https://a.example/x.dmg");
        QCOMPARE(build.Version(), std::string("5.0.1"));
        QCOMPARE(build.UpdateText(), std::string("Fixes"));
        QCOMPARE(build.DownloadUrl(), std::string("https://a.example/x.dmg"));
    }

    void skipAndClearSurviveARestart()
    {
        QVERIFY(!record("5.0.1")->IsSkiped());
        record("5.0.1")->SkipThisVersion();
        QVERIFY(record("5.0.1")->IsSkiped());
        QVERIFY(!record("5.0.2")->IsSkiped());
        QVERIFY(!record("5.0.1(0)")->IsSkiped());
        QVERIFY(skippedInANewProcess("5.0.1"));
        QVERIFY(!skippedInANewProcess("5.0.2"));

        record("5.0.2")->SkipThisVersion();
        QVERIFY(!record("5.0.1")->IsSkiped());
        QVERIFY(skippedInANewProcess("5.0.2"));
        QVERIFY(!skippedInANewProcess("5.0.1"));

        DMBuildVersion::ClearSkip();
        QVERIFY(!record("5.0.1")->IsSkiped());
        QVERIFY(!record("5.0.2")->IsSkiped());
        QVERIFY(!skippedInANewProcess("5.0.2"));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--is-skipped") == 0) {
        return childIsSkipped(argv[2]);
    }
    TestDMBuildVersion test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dmbuildversion.moc"
