#include "filefaults.h"
#include "httptestserver.h"
#include "smallfilesystem.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using leaftest::readFile;

// The whole update with the real tools, in processes of their own: a bundle of version 1.0.0 of a small
// program that links DMBaseService checks for updates at a server on 127.0.0.1, installs the image of
// version 1.0.1 it downloads, and the helper tool replaces the bundle and starts the new program.
namespace {

const QString kApp = QStringLiteral("Marrowby Leaf Sight");
const QString kBundle = kApp + QStringLiteral(".app");
const QByteArray kApi = "/API/update_information/";
const QByteArray kImage = "/download/update.dmg";
constexpr int kWaitMs = 120000;

bool copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The document plugin a version's bundle ships: each version names it differently.
QString shippedPlugin(const QString& version)
{
    return "probe-" + version + ".so";
}

// A bundle laid out like the program's, with the probe as its program, the given helper tool and a
// document plugin of its own, listed as the installation lists it.
bool makeBundle(const QString& folder, const QString& version, const QString& helper)
{
    const QString contents = folder + "/" + kBundle + "/Contents";
    const QString frameworks = contents + "/Frameworks";
    const QString tools = frameworks + "/DMBaseService.framework/Versions/A";
    return copyFile(DM_UPDATE_PROBE, contents + "/MacOS/LeafProbe") &&
           copyFile(DM_BASESERVICE_LIBRARY,
                    frameworks + "/" + QFileInfo(DM_BASESERVICE_LIBRARY).fileName()) &&
           copyFile(DM_FOUNDATION_LIBRARY, frameworks + "/" + QFileInfo(DM_FOUNDATION_LIBRARY).fileName()) &&
           copyFile(helper, tools + "/DMBaseServiceHelper") &&
           copyFile(DM_DISK_IMAGE_TOOL, tools + "/DMDiskImageTool") &&
           writeFile(contents + "/Resources/version.txt", version.toUtf8() + "\n") &&
           writeFile(contents + "/PlugIns/document/" + shippedPlugin(version), version.toUtf8()) &&
           writeFile(contents + "/Resources/shipped-plugins.txt", shippedPlugin(version).toUtf8() + "\n");
}

// What a bundle made by makeBundle takes on disk, in whole 4 KiB blocks, with a few blocks to spare.
qint64 bundleSpace(const QString& helper)
{
    qint64 space = 16 * 4096;
    for (const QString& file :
         {QStringLiteral(DM_UPDATE_PROBE), QStringLiteral(DM_BASESERVICE_LIBRARY),
          QStringLiteral(DM_FOUNDATION_LIBRARY), helper, QStringLiteral(DM_DISK_IMAGE_TOOL)}) {
        space += (QFileInfo(file).size() + 4095) / 4096 * 4096;
    }
    return space;
}

} // namespace

class TestDMUpdateEndToEnd : public QObject
{
    Q_OBJECT

public:
    explicit TestDMUpdateEndToEnd(bool privateMounts) : m_privateMounts(privateMounts) {}

private:
    const bool m_privateMounts; // whether the test may mount a file system of its own
    QTemporaryDir m_dir;
    HttpTestServer m_server;
    QList<qint64> m_pids; // every probe that reported, ended in cleanup() if still running

    struct Run
    {
        QString root;
        QString applications;
        QString bundle;
        QString home;
        QString report;
        QString helperLog;
    };

    Run prepare(const QString& name, const QString& helper, bool newProgram = true)
    {
        Run run;
        run.root = m_dir.filePath(name);
        run.applications = run.root + "/Applications";
        run.bundle = run.applications + "/" + kBundle;
        run.home = run.root + "/home";
        run.report = run.root + "/report.txt";
        run.helperLog = run.home + "/Log/DMBaseServiceHelper.log";
        [&] {
            QVERIFY(makeBundle(run.applications, "1.0.0", helper));
            QVERIFY(makeBundle(run.root + "/stage", "1.0.1", DM_HELPER_TOOL));
            if (!newProgram) {
                QVERIFY(QFile::remove(run.root + "/stage/" + kBundle + "/Contents/MacOS/LeafProbe"));
            }
            QProcess tar;
            tar.start("tar", {"--create", "--gzip", "--file", run.root + "/image.tar.gz", "--directory",
                              run.root + "/stage", kBundle});
            QVERIFY(tar.waitForFinished(kWaitMs));
            QCOMPARE(tar.exitCode(), 0);
        }();
        m_server.setResponse(kImage, {200, readFile(run.root + "/image.tar.gz")});
        m_server.setResponse(
            kApi, {200, QJsonDocument(QJsonObject{{"code", 400},
                                                  {"version", "1.0.1"},
                                                  {"update_content", "Faster."},
                                                  {"download_url",
                                                   m_server.url(QString::fromLatin1(kImage)).toString()}})
                            .toJson(QJsonDocument::Compact)});
        return run;
    }

    QProcessEnvironment environment(const Run& run, bool update) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DM_HELPER_FAIL_SWAP");
        environment.insert("HOME", run.home);
        environment.insert("XDG_CONFIG_HOME", run.home + "/.config");
        environment.insert("XDG_DATA_HOME", run.home + "/.local/share");
        environment.insert("XDG_CACHE_HOME", run.home + "/.cache");
        environment.insert("DM_UPDATE_ENDPOINT", m_server.url(QString::fromLatin1(kApi)).toString());
        environment.insert("PROBE_REPORT", run.report);
        if (update) {
            environment.insert("PROBE_UPDATE", "1");
        } else {
            environment.remove("PROBE_UPDATE");
        }
        return environment;
    }

    // The report's lines; notes the process ids of the probes that wrote them.
    QStringList report(const Run& run)
    {
        const QStringList lines = QString::fromUtf8(readFile(run.report)).split('\n', Qt::SkipEmptyParts);
        static const QRegularExpression pid(QStringLiteral(R"(^version \S* pid (\d+) )"));
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = pid.match(line);
            if (match.hasMatch() && !m_pids.contains(match.captured(1).toLongLong())) {
                m_pids << match.captured(1).toLongLong();
            }
        }
        return lines;
    }

    // Starts the bundle's program and waits until it has ended by itself.
    void runProbe(const Run& run, bool update, int expectedExit, const QStringList& extraEnvironment = {})
    {
        QProcess probe;
        QProcessEnvironment env = environment(run, update);
        // "NAME" sets NAME to 1, "NAME=value" to the value.
        for (const QString& variable : extraEnvironment) {
            const qsizetype equals = variable.indexOf('=');
            env.insert(variable.left(equals), equals < 0 ? QStringLiteral("1") : variable.mid(equals + 1));
        }
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start(run.bundle + "/Contents/MacOS/LeafProbe");
        QVERIFY2(probe.waitForStarted(), qPrintable(probe.errorString()));
        QSignalSpy finished(&probe, &QProcess::finished);
        // The event loop runs while waiting: the server lives on this thread.
        QVERIFY(finished.wait(kWaitMs));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), expectedExit);
    }

    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static QString updateFolder(const Run& run)
    {
        return run.home + "/.local/share/Marrowby/" + kApp + "/Update";
    }

private slots:
    void initTestCase() { QVERIFY(m_server.isListening()); }

    void cleanup()
    {
        // Only a probe that is still running: the id may belong to another process by now.
        for (qint64 pid : std::as_const(m_pids)) {
            if (readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("/LeafProbe")) {
                ::kill(pid_t(pid), SIGKILL);
            }
        }
        m_pids.clear();
    }

    void updateInstallsAndStartsTheNewProgram()
    {
        const Run run = prepare("installs", DM_HELPER_TOOL);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString plugins = run.bundle + "/Contents/PlugIns/document";
        QVERIFY(writeFile(plugins + "/user.so", "user"));
        runProbe(run, true, 0);
        QStringList lines = report(run);
        QVERIFY2(lines.size() >= 4, qPrintable(lines.join('\n')));
        // The program ran from its bundle, with the framework beside it there.
        QCOMPARE(lines[0].section(' ', 0, 1), QStringLiteral("version 1.0.0"));
        QCOMPARE(lines[0].section(" framework ", 1),
                 run.bundle + "/Contents/Frameworks/DMBaseService.framework");
        QCOMPARE(lines.mid(1, 3), (QStringList{"window",
                                               "alert The update is ready. Restart the application to finish "
                                               "installing it.",
                                               "end 0"}));

        // The helper waits for the old program, puts the new bundle in place and starts it; the new
        // program finds itself up to date and ends.
        QTRY_VERIFY_WITH_TIMEOUT(report(run).contains("end 4"), kWaitMs);
        lines = report(run);
        QCOMPARE(lines[4].section(' ', 0, 1), QStringLiteral("version 1.0.1"));
        QCOMPARE(lines[4].section(" framework ", 1),
                 run.bundle + "/Contents/Frameworks/DMBaseService.framework");
        QCOMPARE(lines.mid(5), (QStringList{"alert The software is up to date.", "end 4"}));
        QCOMPARE(readFile(run.bundle + "/Contents/Resources/version.txt"), QByteArray("1.0.1\n"));
        // The user's plugin comes along; the one the old version shipped stays behind.
        QCOMPARE(entries(plugins), (QStringList{shippedPlugin("1.0.1"), "user.so"}));
        QCOMPARE(readFile(plugins + "/user.so"), QByteArray("user"));
        // The old bundle goes once the new program has started.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(run.helperLog).contains("] done\n"), kWaitMs);
        QCOMPARE(entries(run.applications), QStringList{kBundle});
        // The copy moved into place, and the new program's start removed the image that was installed.
        QTRY_COMPARE_WITH_TIMEOUT(entries(updateFolder(run)), QStringList(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(entries(run.home + "/.cache/Marrowby/" + kApp + "/tmp/Volumes"),
                                  QStringList(), kWaitMs);
    }

    void failuresKeepTheOldProgram_data()
    {
        QTest::addColumn<bool>("newProgram");      // the image's bundle holds the program
        QTest::addColumn<bool>("helperFails");     // the helper fails right after the swap
        QTest::addColumn<QStringList>("reported"); // what the probes report after the first "version" line
        const QString failed = QStringLiteral("alert The update could not be installed. The application "
                                              "keeps running; please try again later.");
        QTest::newRow("the helper fails after the swap")
            << true << true
            << QStringList{
                   "window", "alert The update is ready. Restart the application to finish installing it.",
                   "end 0",  "version 1.0.0",
                   failed,   "end 4"};
        QTest::newRow("the image's bundle has no program")
            << false << false << QStringList{"window", failed, "end 4"};
    }

    // The old bundle stays or is put back whole and starts as before; the user is told once that the
    // update could not be installed: by the installer before the restart, or by the old program that
    // the helper starts again.
    void failuresKeepTheOldProgram()
    {
        QFETCH(bool, newProgram);
        QFETCH(bool, helperFails);
        QFETCH(QStringList, reported);
        const Run run = prepare(newProgram ? "fails" : "noprogram", DM_TEST_HELPER, newProgram);
        if (QTest::currentTestFailed()) {
            return;
        }
        runProbe(run, true, helperFails ? 0 : 4,
                 helperFails ? QStringList{"DM_HELPER_FAIL_SWAP"} : QStringList());
        if (helperFails) {
            QTRY_VERIFY_WITH_TIMEOUT(report(run).contains("end 4"), kWaitMs);
            // The helper ends after starting the old program, so its last line may come later.
            QTRY_VERIFY_WITH_TIMEOUT(readFile(run.helperLog).contains("ended with status 1\n"), kWaitMs);
            const QByteArray log = readFile(run.helperLog);
            QVERIFY2(log.contains("] rolled back: the installed bundle is back at"), log.constData());
            // The staged copy went back to the update folder, from where the old program's start removes it.
            QVERIFY2(log.contains("] unstaged the new copy"), log.constData());
        }
        // Nothing of the failed update stays: not the image of 1.0.1, nor its copy.
        QTRY_COMPARE_WITH_TIMEOUT(entries(updateFolder(run)), QStringList(), kWaitMs);
        QStringList lines = report(run);
        for (QString& line : lines) {
            if (line.startsWith("version ")) {
                line = line.section(' ', 0, 1);
            }
        }
        QCOMPARE(lines, QStringList{"version 1.0.0"} + reported);
        QCOMPARE(entries(run.applications), QStringList{kBundle});
        QCOMPARE(readFile(run.bundle + "/Contents/Resources/version.txt"), QByteArray("1.0.0\n"));

        // Told once: the next start is quiet.
        QFile::remove(run.report);
        runProbe(run, false, 0);
        QCOMPARE(report(run).size(), 2);
        QCOMPARE(report(run)[0].section(' ', 0, 1), QStringLiteral("version 1.0.0"));
        QCOMPARE(report(run)[1], QStringLiteral("end 0"));
        QCOMPARE(entries(updateFolder(run)), QStringList());
    }

    // The installed bundle on a nearly full file system of its own, where the new bundle fits into the
    // update folder but not beside the installed one: the installer checks the bound where the helper
    // will, so the user is told at once, and the program neither asks for the restart nor quits. Where
    // the test cannot mount a file system, the probe's storage stands in for one.
    void noRoomBesideTheInstalledBundleFailsAtOnce()
    {
        const QString name = QStringLiteral("noroom");
        const QString applications = m_dir.filePath(name + "/Applications");
        // Room for the installed bundle and half a bundle more: half of that is less than a bundle.
        const qint64 bundle = bundleSpace(DM_HELPER_TOOL);
        std::unique_ptr<leaftest::SmallFileSystem> small;
        if (m_privateMounts) {
            small = std::make_unique<leaftest::SmallFileSystem>(applications, bundle + bundle / 2);
        }
        QStringList storage;
        if (!small || !small->ok()) {
            storage << "PROBE_FULL_FOLDER=" + applications
                    << "PROBE_FULL_BYTES=" + QString::number(bundle / 2);
        }
        const Run run = prepare(name, DM_HELPER_TOOL);
        if (QTest::currentTestFailed()) {
            return;
        }
        if (storage.isEmpty()) {
            const QStorageInfo mounted(run.applications);
            QVERIFY2(mounted.bytesAvailable() < bundle,
                     qPrintable(QString::number(mounted.bytesAvailable())));
            QVERIFY(mounted.bytesAvailable() > 0);
        }

        runProbe(run, true, 4, storage);
        QStringList lines = report(run);
        for (QString& line : lines) {
            if (line.startsWith("version ")) {
                line = line.section(' ', 0, 1);
            }
        }
        QCOMPARE(lines, (QStringList{"version 1.0.0", "window",
                                     "alert The update could not be installed. The application keeps "
                                     "running; please try again later.",
                                     "end 4"}));
        QVERIFY2(!QFileInfo::exists(run.helperLog), readFile(run.helperLog).constData());
        QCOMPARE(entries(run.applications), QStringList{kBundle});
        QCOMPARE(readFile(run.bundle + "/Contents/Resources/version.txt"), QByteArray("1.0.0\n"));
        // The image goes with the failure, before the program's next start.
        QCOMPARE(entries(updateFolder(run)), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(entries(run.home + "/.cache/Marrowby/" + kApp + "/tmp/Volumes"),
                                  QStringList(), kWaitMs);
    }
};

int main(int argc, char* argv[])
{
    const bool privateMounts = leaftest::enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestDMUpdateEndToEnd test(privateMounts);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dmupdateendtoend.moc"
