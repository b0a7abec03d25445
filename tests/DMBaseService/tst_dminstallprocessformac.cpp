#include "dmappdmgpack.h"
#include "dmbundlepaths.h"
#include "dmbundleswap.h"
#include "dmclaim.h"
#include "dmdispatchqueue.h"
#include "dmfoldercopy.h"
#include "dmhelperfunction.h"
#include "dmhelperfunctionmac.h"
#include "dminstallprocessformac.h"
#include "dmprogresswindowcontrol.h"
#include "dmupdatefolder.h"
#include "dmupdatesservice.h"
#include "dulanguagemanager.h"
#include "filefaults.h"
#include "idmappsettings.h"
#include "idmerror.h"
#include "idmfileprovider.h"
#include "idmlogconfig.h"
#include "logfile.h"
#include "otherinstance.h"
#include "screenshot.h"
#include "testfiles.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Drummel;
using leaftest::readFile;

namespace {

const QString kApp = QStringLiteral("Marrowby Leaf Sight");
const QString kBundle = kApp + QStringLiteral(".app");
const QString kRestart =
    QStringLiteral("The update is ready. Restart the application to finish installing it.");
const QString kFailure = QStringLiteral(
    "The update could not be installed. The application keeps running; please try again later.");
constexpr int kWaitMs = 20000;

// Everything the tools and the child were asked, in order: one JSON array a line.
QString callLog()
{
    return qEnvironmentVariable("DMREC_LOG");
}

QList<QStringList> calls()
{
    QFile file(callLog());
    QList<QStringList> result;
    if (!file.open(QIODevice::ReadOnly)) {
        return result;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            QStringList call;
            for (const QJsonValue& value : QJsonDocument::fromJson(line).array()) {
                call << value.toString();
            }
            result << call;
        }
    }
    return result;
}

void record(const QStringList& call)
{
    QFile file(callLog());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        file.write(QJsonDocument(QJsonArray::fromStringList(call)).toJson(QJsonDocument::Compact) + '\n');
    }
}

// What the recording tools said of their environment and descriptors, one object a call.
QList<QJsonObject> descriptorRecords()
{
    QList<QJsonObject> records;
    for (const QByteArray& line : readFile(qEnvironmentVariable("DMREC_DESCRIPTORS")).split('\n')) {
        if (!line.isEmpty()) {
            records << QJsonDocument::fromJson(line).object();
        }
    }
    return records;
}

QList<QJsonObject> descriptorRecordsOf(const QString& name)
{
    QList<QJsonObject> found;
    for (const QJsonObject& record : descriptorRecords()) {
        if (record.value("name").toString() == name) {
            found << record;
        }
    }
    return found;
}

// The descriptors of a record that lead to the file.
QStringList descriptorsTo(const QJsonObject& record, const QString& file)
{
    QStringList found;
    const QJsonObject descriptors = record.value("descriptors").toObject();
    for (auto it = descriptors.begin(); it != descriptors.end(); ++it) {
        if (it.value().toString() == file) {
            found << it.key();
        }
    }
    return found;
}

QList<QStringList> callsWithout(const QString& second)
{
    QList<QStringList> result;
    for (const QStringList& call : calls()) {
        if (call.value(1) != second) {
            result << call;
        }
    }
    return result;
}

bool hasCall(const QStringList& wanted)
{
    return calls().contains(wanted);
}

bool helperStarted()
{
    for (const QStringList& call : calls()) {
        if (call.value(0) == QLatin1String("DMBaseServiceHelper")) {
            return true;
        }
    }
    return false;
}

QString updateFolder()
{
    return QString::fromStdString(IDMFileProvider::GetGenericPath(DMGenericPathUpdate));
}

QString mountRoot()
{
    return QString::fromStdString(DMBundlePaths::MountRoot());
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The running program's file name: an application on an image must hold a program of that name.
QString programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Lays out an attached image under the mount root: "link:" entries are links leading out of the
// image, "noprogram:" entries application folders without a program, the others application folders
// with an executable program file. Returns the mount point.
QString mountedImage(const QString& name, const QStringList& entries, const QString& outside)
{
    const QString mount = QDir(mountRoot()).filePath(name);
    DMFolderCopy::removeFolder(mount);
    QDir().mkpath(mount);
    for (const QString& entry : entries) {
        if (entry.startsWith(QLatin1String("link:"))) {
            QFile::link(outside, QDir(mount).filePath(entry.mid(5)));
        } else if (entry.startsWith(QLatin1String("noprogram:"))) {
            writeFile(QDir(mount).filePath(entry.mid(10) + "/Contents/Resources/data"), "data");
        } else {
            const QString program = QDir(mount).filePath(entry + "/Contents/MacOS/" + programName());
            writeFile(program, entry.toUtf8());
            QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        }
    }
    return mount;
}

// The disk-image tool's output for a mount point.
QByteArray attachOutput(const QString& mount)
{
    return "/dev/disk9\tDM_partition_scheme\t\n/dev/disk9s1\tDM_folder\t" + mount.toUtf8() + "\n";
}

// A bundle whose program is a copy of the recording tool named LeafSight, with a marker file.
bool makeBundle(const QString& bundle, const QByteArray& marker)
{
    writeFile(bundle + "/Contents/Resources/marker", marker);
    QDir().mkpath(bundle + "/Contents/MacOS");
    return QFile::copy(DM_RECORDING_TOOL, bundle + "/Contents/MacOS/LeafSight");
}

QByteArray marker(const QString& bundle)
{
    return readFile(bundle + "/Contents/Resources/marker");
}

// Whether the bundle's program starts and ends well.
bool starts(const QString& bundle)
{
    QProcess program;
    program.start(bundle + "/Contents/MacOS/LeafSight", QStringList());
    return program.waitForFinished(kWaitMs) && program.exitStatus() == QProcess::NormalExit &&
           program.exitCode() == 0;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Lays out links under a folder: each pair is the link's path and its text.
void makeLinks(const QString& root, const QList<QStringList>& links)
{
    for (const QStringList& link : links) {
        const QString at = root + "/" + link[0];
        QDir().mkpath(QFileInfo(at).absolutePath());
        QVERIFY(QFile::link(link[1], at));
    }
}

// The blocks a file takes on disk, in bytes.
qint64 allocated(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : -1;
}

// The ids of the running processes whose parent is `parent` and whose name is `name`.
QList<qint64> childProcesses(qint64 parent, const QByteArray& name)
{
    QList<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) {
            continue;
        }
        const QByteArray stat = readFile("/proc/" + entry + "/stat");
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open) {
            continue;
        }
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (stat.mid(open + 1, close - open - 1) == name && fields.size() > 1 &&
            fields[1].toLongLong() == parent && fields[0] != "Z") {
            found << pid;
        }
    }
    return found;
}

bool runningOrStopped(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z' && stat.at(close + 2) != 'X';
}

// What an attach through the library reported, filled in on the global queue.
struct AttachOutcome
{
    std::atomic<int> reports{0};
    std::atomic<bool> failed{false}; // an error and no image
};

std::shared_ptr<AttachOutcome> attach(const QString& image)
{
    auto outcome = std::make_shared<AttachOutcome>();
    DMAppDmgPack::loadDmgPackWithFile(
        image.toStdString(), nullptr,
        [outcome](std::shared_ptr<const IDMError> error, std::shared_ptr<DMAppDmgPack> pack) {
            outcome->failed = error && !pack;
            ++outcome->reports;
        });
    return outcome;
}

// Records the folders the desktop is asked to show.
class FolderOpener : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

dev_t device(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(0);
}

// Child mode: one whole installation of an attached image, answering the restart question. The hook
// is "none", "agree" (answered from another thread) or "decline". Every step is recorded in the call
// log, and the exit code last.
int childInstallation(const QString& hook)
{
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    DMHelperFunctionMac::setAlertPresenter([](const DMAlertRequest& alert) {
        record(QStringList{"alert", alert.title, alert.message} + alert.buttons);
        if (alert.message != kRestart) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(6); });
        }
        return 0;
    });
    if (hook != QLatin1String("none")) {
        const bool agree = hook == QLatin1String("agree");
        DMUpdatesService::SharedUpdateService()->RequireAppExitToUpgrade(
            [agree](std::function<void(bool)> decide) {
                record({"hook"});
                std::thread([decide, agree] { decide(agree); }).join();
                if (!agree) {
                    QTimer::singleShot(0, [] { QCoreApplication::exit(5); });
                }
            });
    }
    // While the helper's start is held here, another thread starts a process of its own.
    DMInstallProcessForMac::SetHelperStartHook([] {
        std::thread([] {
            QProcess bystander;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove("DMREC_LOG");
            bystander.setProcessEnvironment(environment);
            bystander.start(DM_RECORDING_TOOL, {"bystander"});
            bystander.waitForFinished();
        }).join();
    });
    const QString image = QDir(updateFolder()).filePath(kApp + ".dmg");
    writeFile(image, "image");
    DMInstallProcessForMac::Shared()->StartProcess(image.toStdString(), [](bool, std::string) {
        record({"completion"});
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    });
    const int code = QCoreApplication::exec();
    record({"exit", QString::number(code)});
    return code;
}

} // namespace

class TestDMInstallProcessForMac : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QList<DMAlertRequest> m_alerts;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Points the disk tool and the helper (inside a framework folder of its own) at the recording tool.
    void useRecordingTools()
    {
        const auto settings = IDMAppSettings::Shared();
        settings->SetString(path("tools/DMDiskImageTool").toStdString(), DMBundlePaths::DiskImageToolKey);
        settings->SetString(path("fw").toStdString(), DMBundlePaths::FrameworkPathKey);
        QVERIFY(settings->Save()->Succeed());
    }

    void drainMainQueue()
    {
        bool done = false;
        DMDispatchQueue::asyncMain([&done] { done = true; });
        QTRY_VERIFY(done);
    }

    // An update image whose application holds files of zeros, stored whole (compressed runs of zeros)
    // or as sparse members. Empty when tar fails.
    QString imageWithZeros(qint64 bytes, bool sparse, int files = 1)
    {
        const QString stage = path("zerosStage");
        DMFolderCopy::removeFolder(stage);
        writeFile(stage + "/" + kBundle + "/Contents/MacOS/program", "new program");
        QDir().mkpath(stage + "/" + kBundle + "/Contents/Resources");
        for (int file = 0; file < files; ++file) {
            QFile zeros(stage + "/" + kBundle + "/Contents/Resources/zeros" + QString::number(file));
            if (!zeros.open(QIODevice::WriteOnly) || !zeros.resize(bytes)) {
                return {};
            }
        }
        const QString image = updateFolder() + "/" + kApp + ".dmg";
        QDir().mkpath(updateFolder());
        QStringList arguments{"--create", "--gzip", "--file", image, "--directory", stage, kBundle};
        if (sparse) {
            arguments.prepend("--sparse");
        }
        QProcess tar;
        tar.start("tar", arguments);
        const bool made = tar.waitForFinished(kWaitMs * 3) && tar.exitCode() == 0;
        DMFolderCopy::removeFolder(stage);
        return made ? image : QString();
    }

    // The log folder, where the program's start looks for the helper's note.
    static QString logFolder() { return QString::fromStdString(DMBundlePaths::LogFolder()); }

    // What the program's next start does with the installed bundle in `applications`: recovery of an
    // interrupted update (on the global queue; the caller waits for its outcome) and the helper's note.
    void programStart(const QString& applications)
    {
        const auto settings = IDMAppSettings::Shared();
        settings->SetString(applications.toStdString(), DMBundlePaths::ApplicationPathKey);
        DMInstallProcessForMac::Shared()->ProgramStarted();
        settings->SetString(path("Applications").toStdString(), DMBundlePaths::ApplicationPathKey);
        drainMainQueue();
    }

    // The helper's environment: its log in the log folder, the program named LeafSight.
    static QProcessEnvironment helperEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DM_HELPER_LOG_DIR", logFolder());
        environment.insert("DM_HELPER_EXECUTABLE", "LeafSight");
        return environment;
    }

    // Starts the real disk-image tool by itself, with no library around it to detach what it leaves.
    void startDiskImageTool(QProcess& tool, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DM_DISK_IMAGE_MOUNT_ROOT", mountRoot());
        tool.setProcessEnvironment(environment);
        tool.setStandardErrorFile(QDir(logFolder()).filePath("DMDiskImageTool.log"), QIODevice::Append);
        tool.start(DM_DISK_IMAGE_TOOL, arguments);
    }

    // Waits until an attaching disk-image tool has named its mount point and unpacks into it, then holds
    // its tar there (stopped). The mount point, or empty when the tool was done before it could be held.
    QString holdWhileUnpacking(QProcess& tool, qint64* tar)
    {
        QByteArray output;
        QString mount;
        QList<qint64> unpacking;
        // Until a tar is caught, or the tool has ended.
        const bool ended = QTest::qWaitFor(
            [&] {
                output += tool.readAllStandardOutput();
                mount = QString::fromStdString(
                    DMAppDmgPack::ParsDiskFolder(output.toStdString(), mountRoot().toStdString()));
                // Named only once the listing is over: a tar then is the one that unpacks.
                unpacking = mount.isEmpty() ? QList<qint64>() : childProcesses(tool.processId(), "tar");
                return !unpacking.isEmpty() || tool.state() == QProcess::NotRunning;
            },
            kWaitMs * 3);
        if (!ended || unpacking.isEmpty()) {
            return {};
        }
        *tar = unpacking.front();
        ::kill(pid_t(*tar), SIGSTOP);
        return mount;
    }

    // An installed bundle (marker "old", with a document plugin of the user's and one the new version
    // brings too) and a new copy (marker "new") in folders of their own.
    void makeBundles(const QString& apps, const QString& copies)
    {
        DMFolderCopy::removeFolder(apps);
        DMFolderCopy::removeFolder(copies);
        QVERIFY(makeBundle(apps + "/" + kBundle, "old"));
        QVERIFY(makeBundle(copies + "/" + kBundle, "new"));
        writeFile(apps + "/" + kBundle + "/Contents/PlugIns/document/user.so", "user");
        writeFile(apps + "/" + kBundle + "/Contents/PlugIns/document/shared.so", "old shared");
        writeFile(copies + "/" + kBundle + "/Contents/PlugIns/document/shared.so", "new shared");
        writeShippedPlugins(apps + "/" + kBundle, {"shared.so"});
        writeShippedPlugins(copies + "/" + kBundle, {"shared.so"});
    }

    // The list of the document plugins a bundle ships, as its installation writes it.
    static void writeShippedPlugins(const QString& bundle, const QStringList& names)
    {
        QByteArray list;
        for (const QString& name : names) {
            list += name.toUtf8() + '\n';
        }
        writeFile(bundle + "/Contents/Resources/shipped-plugins.txt", list);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(IDMLogConfig::InitializeLogConfig((QDir::homePath() + "/Log").toStdString())->Succeed());
        QDir().mkpath(path("tools"));
        QDir().mkpath(path("fw/Versions/A"));
        QDir().mkpath(path("Applications/" + kBundle));
        QVERIFY(QFile::link(DM_RECORDING_TOOL, path("tools/DMDiskImageTool")));
        QVERIFY(QFile::link(DM_RECORDING_TOOL, path("fw/Versions/A/DMBaseServiceHelper")));
        writeFile(path("outside/secret"), "secret");
        qputenv("DMREC_LOG", path("calls.log").toUtf8());
        qputenv("DMREC_DESCRIPTORS", path("descriptors.log").toUtf8());
        const auto settings = IDMAppSettings::Shared();
        settings->SetString(path("Volumes").toStdString(), DMBundlePaths::MountRootKey);
        settings->SetString(path("Applications").toStdString(), DMBundlePaths::ApplicationPathKey);
        useRecordingTools();
        QSettings().setValue("DUUserLanguageKey", "en");
        DULanguageManager::sharedObject()->setLanguageCode("en");
        DMHelperFunctionMac::setAlertPresenter([this](const DMAlertRequest& alert) {
            m_alerts << alert;
            return 0;
        });
    }

    void init()
    {
        QFile::remove(callLog());
        QFile::remove(path("descriptors.log"));
        QVERIFY(QDir(updateFolder()).removeRecursively());
        QVERIFY(DMFolderCopy::removeFolder(path("Volumes")) || !QFileInfo::exists(path("Volumes")));
        QDir().mkpath(path("Volumes"));
        qunsetenv("DMREC_ATTACH_OUTPUT");
        qunsetenv("DMREC_ATTACH_EXIT");
        qunsetenv("DM_UPDATE_SIZE_LIMIT");
        qunsetenv("DM_DISK_IMAGE_NO_LISTING");
        m_alerts.clear();
    }

    void cleanup() { useRecordingTools(); }

    void thePlatformInstallerIsThisOne()
    {
        QCOMPARE(IDMInstallProcess::Shared().get(),
                 static_cast<IDMInstallProcess*>(DMInstallProcessForMac::Shared().get()));
        QVERIFY(DMInstallProcessForMac::Shared()->CanInstall());
        QVERIFY(DMInstallProcessForMac::CanInstallPermission());
        QCOMPARE(QString::fromStdString(DMInstallProcessForMac::ApplicationPath()), path("Applications"));

        // This test does not run from a bundle: without the setting there is nothing to replace.
        IDMAppSettings::Shared()->RemoveValue(DMBundlePaths::ApplicationPathKey);
        QVERIFY(!DMInstallProcessForMac::Shared()->CanInstall());
        IDMAppSettings::Shared()->SetString(path("Applications").toStdString(),
                                            DMBundlePaths::ApplicationPathKey);
        QVERIFY(IDMAppSettings::Shared()->Save()->Succeed());
    }

    void installsOnlyWhereItCanWrite_data()
    {
        QTest::addColumn<QString>("readOnly"); // relative to the test folder; empty: none
        QTest::addColumn<bool>("canInstall");
        QTest::newRow("the bundle and its folder can be written") << "" << true;
        QTest::newRow("the bundle's folder is read-only") << "Applications" << false;
        QTest::newRow("the bundle is read-only") << "Applications/" + kBundle << false;
    }

    // The helper could only fail once the program has quit: the flow takes its simpler installation.
    void installsOnlyWhereItCanWrite()
    {
        QFETCH(QString, readOnly);
        QFETCH(bool, canInstall);
        std::unique_ptr<leaftest::UnwritableFolder> fixed;
        if (!readOnly.isEmpty()) {
            fixed = std::make_unique<leaftest::UnwritableFolder>(path(readOnly));
            QVERIFY(fixed->ok());
        }
        QCOMPARE(DMInstallProcessForMac::Shared()->CanInstall(), canInstall);
        QCOMPARE(DMInstallProcessForMac::CanInstallPermission(), canInstall);
    }

    void parseDiskFolder_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tab-separated line ended by a line break")
            << "/dev/disk4\tDM_partition_scheme\t\n/dev/disk4s1\tDM_folder\t/Volumes/Viewer\n"
            << "/Volumes/Viewer";
        QTest::newRow("ends right after the mount point") << "/dev/disk4s1\tDM_folder\t/Volumes/Viewer"
                                                          << "/Volumes/Viewer";
        QTest::newRow("blanks and quotes in the name") << "/dev/d\tT\t/Volumes/Leaf \"Sight\" 2\nmore\n"
                                                       << "/Volumes/Leaf \"Sight\" 2";
        QTest::newRow("the first of two") << "x\t/Volumes/A\ny\t/Volumes/B\n"
                                          << "/Volumes/A";
        QTest::newRow("the root alone is no mount point") << "/dev/d\tT\t/Volumes\n"
                                                          << "";
        QTest::newRow("no mount point") << "attach failed - no such file\n"
                                        << "";
    }

    void parseDiskFolder()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(DMAppDmgPack::ParsDiskFolder(output.toStdString(), "/Volumes")),
                 expected);
    }

    void findsTheApplication_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("appName"); // empty: none
        QTest::newRow("the application beside a file") << QStringList{kBundle, "Notes.txt"} << kBundle;
        QTest::newRow("extension in capitals") << QStringList{kApp + ".APP"} << "";
        QTest::newRow("extension in capitals beside the application")
            << QStringList{kApp + ".APP", kBundle, kApp + ".App"} << kBundle;
        QTest::newRow("another application only") << QStringList{"Viewer.app"} << "";
        QTest::newRow("several, but not the application") << QStringList{"Viewer.app", "Zeta.app"} << "";
        QTest::newRow("the application among others") << QStringList{"A.app", kBundle, "Z.app"} << kBundle;
        QTest::newRow("a link named like the application") << QStringList{"link:" + kBundle} << "";
        QTest::newRow("the name without the extension") << QStringList{kApp} << "";
    }

    void findsTheApplication()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, appName);
        const QString mount = mountedImage("find", entries, path("outside"));
        const auto image = DMAppDmgPack::initWithDiskPath(mount.toStdString(), kApp.toStdString());
        QCOMPARE(QString::fromStdString(image->diskPath()), mount);
        QCOMPARE(QString::fromStdString(image->appName()), appName);
        QCOMPARE(QString::fromStdString(image->appPath()),
                 appName.isEmpty() ? QString() : mount + "/" + appName);
        QVERIFY(!image->isUnload());
    }

    void saveAppPath_data()
    {
        QTest::addColumn<QString>("existing"); // "", "user's", "removable" or "fixed"
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // relative to the folder; "-" for no path
        QTest::newRow("free") << ""
                              << "Viewer.app"
                              << "Viewer.app";
        QTest::newRow("the user's folder under the name") << "user's"
                                                          << "Viewer.app"
                                                          << "2Viewer.app";
        QTest::newRow("an earlier copy that can be removed") << "removable"
                                                             << "Viewer.app"
                                                             << "Viewer.app";
        QTest::newRow("an earlier copy that cannot be removed") << "fixed"
                                                                << "Viewer.app"
                                                                << "2Viewer.app";
        QTest::newRow("no application name") << "removable"
                                             << ""
                                             << "-";
    }

    // An earlier copy is one that an update that ended left, with its claim file; a folder of the
    // user's under the name has none and stays. An empty name never reaches the folder itself, which
    // holds the downloaded image.
    void saveAppPath()
    {
        QFETCH(QString, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString folder = updateFolder();
        writeFile(folder + "/update.dmg", "image");
        std::unique_ptr<leaftest::UnwritableFolder> fixed;
        if (!existing.isEmpty()) {
            writeFile(folder + "/Viewer.app/Contents/old", "old");
            if (existing != "user's") {
                writeFile(folder + "/.Viewer.app.claim", "");
            }
            if (existing == "fixed") {
                fixed = std::make_unique<leaftest::UnwritableFolder>(folder + "/Viewer.app/Contents");
                QVERIFY(fixed->ok());
            }
        }
        const QString result = QString::fromStdString(
            DMInstallProcessForMac::SaveAppPathIn(folder.toStdString(), name.toStdString()));
        QCOMPARE(result, expected == "-" ? QString() : folder + "/" + expected);
        QCOMPARE(readFile(folder + "/update.dmg"), QByteArray("image"));
        QCOMPARE(QFile::exists(folder + "/Viewer.app/Contents/old"),
                 existing == "fixed" || existing == "user's" || name.isEmpty());
        if (!result.isEmpty()) {
            QVERIFY(DMUpdateFolder::Discard(result));
        }
    }

    // The real disk-image tool: an archive with awkward names unpacks into an owner-only folder under
    // the mount root and detaches again; the copy leaves out a link that leads out of the image.
    void diskImageToolAttachesAndDetaches()
    {
        IDMAppSettings::Shared()->SetString(DM_DISK_IMAGE_TOOL, DMBundlePaths::DiskImageToolKey);
        const QString stage = path("stage");
        DMFolderCopy::removeFolder(stage);
        writeFile(stage + "/" + kBundle + "/Contents/MacOS/program", "new program");
        writeFile(stage + "/" + kBundle + "/Contents/Resources/it's \"a\" file\nwith a break", "data");
        QVERIFY(QFile::link("../MacOS/program", stage + "/" + kBundle + "/Contents/Resources/inside"));
        QVERIFY(QFile::link(path("outside/secret"), stage + "/" + kBundle + "/Contents/Resources/outside"));
        QVERIFY(QFile::link("../../../../outside/secret", stage + "/" + kBundle + "/Contents/Resources/up"));
        const QString image = updateFolder() + "/-Leaf \"Sight\"\nnew.dmg";
        QProcess tar;
        tar.start("tar", {"--create", "--gzip", "--file", image, "--directory", stage, kBundle});
        QVERIFY(tar.waitForFinished());
        QCOMPARE(tar.exitCode(), 0);

        std::shared_ptr<DMAppDmgPack> attached;
        std::atomic<int> reports{0};
        std::atomic<int> progress{0};
        DMAppDmgPack::loadDmgPackWithFile(
            image.toStdString(),
            [&](std::int64_t done, std::int64_t total) { progress = int(done * 100 / total); },
            [&](std::shared_ptr<const IDMError> error, std::shared_ptr<DMAppDmgPack> pack) {
                if (!error) {
                    attached = std::move(pack);
                }
                ++reports;
            });
        QTRY_COMPARE_WITH_TIMEOUT(reports.load(), 1, kWaitMs);
        QVERIFY(attached);
        QCOMPARE(progress.load(), 100);
        const QString mount = QString::fromStdString(attached->diskPath());
        QCOMPARE(QFileInfo(mount).absolutePath(), mountRoot());
        QCOMPARE(QFile::permissions(mount) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
        QCOMPARE(QString::fromStdString(attached->appName()), kBundle);
        const QString app = QString::fromStdString(attached->appPath());
        QCOMPARE(readFile(app + "/Contents/Resources/it's \"a\" file\nwith a break"), QByteArray("data"));

        QStringList skipped;
        QString error;
        QVERIFY2(DMFolderCopy::copyFolder(app, path("copy"), &error, &skipped), qPrintable(error));
        QCOMPARE(readFile(path("copy/Contents/Resources/inside")), QByteArray("new program"));
        QVERIFY(QFileInfo(path("copy/Contents/Resources/inside")).isSymLink());
        QVERIFY(!QFileInfo(path("copy/Contents/Resources/outside")).isSymLink());
        QVERIFY(!QFileInfo(path("copy/Contents/Resources/up")).isSymLink());
        skipped.sort();
        QCOMPARE(skipped, (QStringList{"Contents/Resources/outside", "Contents/Resources/up"}));
        DMFolderCopy::removeFolder(path("copy"));

        attached->unload();
        QVERIFY(attached->isUnload());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(mount), kWaitMs);
        QCOMPARE(readFile(path("outside/secret")), QByteArray("secret"));
    }

    // The simpler installation's attach goes through the disk-image tool unless a test replaces it;
    // the image stays attached for the user.
    void simplerInstallationAttachesWithTheDiskTool()
    {
        IDMAppSettings::Shared()->SetString(DM_DISK_IMAGE_TOOL, DMBundlePaths::DiskImageToolKey);
        const QString stage = path("simpleStage");
        DMFolderCopy::removeFolder(stage);
        writeFile(stage + "/" + kBundle + "/Contents/MacOS/program", "new program");
        const QString image = updateFolder() + "/" + kApp + ".dmg";
        QProcess tar;
        tar.start("tar", {"--create", "--gzip", "--file", image, "--directory", stage, kBundle});
        QVERIFY(tar.waitForFinished());
        QCOMPARE(tar.exitCode(), 0);

        const auto previous = DMHelperFunctionMac::setImageAttacher(nullptr);
        FolderOpener opener;
        QDesktopServices::setUrlHandler("file", &opener, "open");
        std::atomic<int> reports{0};
        std::atomic<bool> attached{false};
        DMHelperFunction::deCompressAppPack(image.toStdString(), [&](bool result) {
            attached = result;
            ++reports;
        });
        QTRY_COMPARE_WITH_TIMEOUT(reports.load(), 1, kWaitMs);
        DMHelperFunctionMac::setImageAttacher(previous);
        QVERIFY(attached);
        const QStringList mounts = QDir(mountRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(mounts.size(), 1);
        QCOMPARE(readFile(mountRoot() + "/" + mounts[0] + "/" + kBundle + "/Contents/MacOS/program"),
                 QByteArray("new program"));
        // No mounted disk appears by itself here: the folder is shown to the user.
        drainMainQueue();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(mountRoot() + "/" + mounts[0])});
    }

    void folderCopyLeavesOutLinksThatLeadOut_data()
    {
        QTest::addColumn<QList<QStringList>>("links"); // path and text of each link
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("through a link to the root")
            << QList<QStringList>{{"up", "."}, {"escape", "up/.."}} << QStringList{"escape"};
        QTest::newRow("through a link to a folder above")
            << QList<QStringList>{{"Contents/up", ".."},
                                  {"Contents/Resources/escape", "../up/.."},
                                  {"Contents/Resources/fine", "../up/Contents/MacOS/program"}}
            << QStringList{"Contents/Resources/escape"};
        QTest::newRow("to a link that leads out")
            << QList<QStringList>{{"a", "b"}, {"b", "c/../.."}} << QStringList{"a", "b"};
        QTest::newRow("a loop") << QList<QStringList>{{"loop", "loop"}} << QStringList{"loop"};
        QTest::newRow("links that stay inside")
            << QList<QStringList>{{"Contents/Resources/inside", "../MacOS/program"}, {"Contents/here", "."}}
            << QStringList();
    }

    // Links are judged by where they lead once copied, through any link before them, not by their text.
    void folderCopyLeavesOutLinksThatLeadOut()
    {
        QFETCH(QList<QStringList>, links);
        QFETCH(QStringList, skipped);
        const QString from = path("linkSource");
        const QString to = path("linkCopy");
        DMFolderCopy::removeFolder(from);
        DMFolderCopy::removeFolder(to);
        writeFile(from + "/Contents/MacOS/program", "program");
        makeLinks(from, links);
        QStringList left;
        QString error;
        QVERIFY2(DMFolderCopy::copyFolder(from, to, &error, &left), qPrintable(error));
        left.sort();
        QCOMPARE(left, skipped);
        const QString root = QFileInfo(to).canonicalFilePath();
        QDirIterator copied(to, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
        while (copied.hasNext()) {
            const QFileInfo entry(copied.next());
            if (entry.isSymLink()) {
                const QString resolved = entry.canonicalFilePath();
                QVERIFY2(resolved == root || resolved.startsWith(root + "/"), qPrintable(entry.filePath()));
            }
        }
        QCOMPARE(readFile(to + "/Contents/MacOS/program"), QByteArray("program"));
    }

    // A small image may claim gigabytes of zeros in one file: the copy keeps them as holes.
    void folderCopyKeepsHoles()
    {
        constexpr qint64 kSize = 256 * 1024 * 1024;
        const QString from = path("sparseSource");
        const QString to = path("sparseCopy");
        DMFolderCopy::removeFolder(from);
        DMFolderCopy::removeFolder(to);
        const QString big = from + "/Contents/Resources/big";
        writeFile(big, "head");
        QFile file(big);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(kSize));
        QVERIFY(file.seek(kSize - 4));
        QCOMPARE(file.write("tail"), qint64(4));
        file.close();
        QFile::setPermissions(big, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup);
        if (allocated(big) > 1024 * 1024) {
            QSKIP("this file system keeps no holes");
        }
        QString error;
        QVERIFY2(DMFolderCopy::copyFolder(from, to, &error), qPrintable(error));
        const QString copied = to + "/Contents/Resources/big";
        QCOMPARE(QFileInfo(copied).size(), kSize);
        QVERIFY2(allocated(copied) < 1024 * 1024, qPrintable(QString::number(allocated(copied))));
        QCOMPARE(QFile::permissions(copied), QFile::permissions(big));
        QFile result(copied);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.read(4), QByteArray("head"));
        QVERIFY(result.seek(kSize / 2));
        QCOMPARE(result.read(4), QByteArray(4, '\0'));
        QVERIFY(result.seek(kSize - 4));
        QCOMPARE(result.read(4), QByteArray("tail"));
    }

    void diskImageToolRefusesTooMuch_data()
    {
        QTest::addColumn<qint64>("bytes"); // of zeros in each file
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("sparse");      // stored as sparse members
        QTest::addColumn<QByteArray>("limit"); // DM_UPDATE_SIZE_LIMIT; empty: not set
        QTest::addColumn<bool>("listing");     // false: a test build of the tool that skips it
        QTest::newRow("a sparse member beyond 4 GiB")
            << qint64(5) * 1024 * 1024 * 1024 << 1 << true << QByteArray() << true;
        QTest::newRow("a compressed member beyond the given bound")
            << qint64(32) * 1024 * 1024 << 1 << false << QByteArray("4194304") << true;
        QTest::newRow("unpacking beyond the given bound")
            << qint64(1024) * 1024 << 256 << false << QByteArray("8388608") << false;
    }

    // An image beyond the bound is refused by its listing before anything is unpacked, and whatever the
    // listing said, the unpacking stops once the file system has lost more than the bound. Nothing is
    // left under the mount root.
    void diskImageToolRefusesTooMuch()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, files);
        QFETCH(bool, sparse);
        QFETCH(QByteArray, limit);
        QFETCH(bool, listing);
        IDMAppSettings::Shared()->SetString(listing ? DM_DISK_IMAGE_TOOL : DM_TEST_DISK_IMAGE_TOOL,
                                            DMBundlePaths::DiskImageToolKey);
        const QString image = imageWithZeros(bytes, sparse, files);
        QVERIFY(!image.isEmpty());
        const QString log = QDir(logFolder()).filePath("DMDiskImageTool.log");
        QFile::remove(log);
        if (!limit.isEmpty()) {
            qputenv("DM_UPDATE_SIZE_LIMIT", limit);
        }
        if (!listing) {
            qputenv("DM_DISK_IMAGE_NO_LISTING", "1");
        }
        const std::shared_ptr<AttachOutcome> outcome = attach(image);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->reports.load(), 1, kWaitMs * 3);
        qunsetenv("DM_UPDATE_SIZE_LIMIT");
        qunsetenv("DM_DISK_IMAGE_NO_LISTING");
        QVERIFY(outcome->failed);
        QVERIFY2(readFile(log).contains(listing ? "unpacks to more than" : "took more than"),
                 readFile(log).constData());
        QTRY_COMPARE_WITH_TIMEOUT(QDir(mountRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                                  QStringList(), kWaitMs);
    }

    // A disk-image tool killed while it unpacks (the library kills it after its time-out) takes its tar
    // with it, and the folder it made is detached.
    void killedDiskImageToolLeavesNothing()
    {
        IDMAppSettings::Shared()->SetString(DM_DISK_IMAGE_TOOL, DMBundlePaths::DiskImageToolKey);
        const QString image = imageWithZeros(qint64(256) * 1024 * 1024, false);
        QVERIFY(!image.isEmpty());
        const std::shared_ptr<AttachOutcome> outcome = attach(image);
        const std::atomic<int>& reports = outcome->reports;
        // Caught while it unpacks into its folder, and held there.
        QList<qint64> tools;
        QList<qint64> unpacking;
        // Until a tar is caught, or the attach reports (the image was unpacked first).
        const bool ended = QTest::qWaitFor(
            [&] {
                if (!QDir(mountRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) {
                    tools = childProcesses(QCoreApplication::applicationPid(), "DMDiskImageTool");
                    unpacking = tools.isEmpty() ? QList<qint64>() : childProcesses(tools.front(), "tar");
                }
                return !unpacking.isEmpty() || reports.load() != 0;
            },
            kWaitMs * 3);
        if (!ended || unpacking.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(reports.load(), 1, kWaitMs * 3);
            QSKIP("the image was unpacked before the test could stop it");
        }
        ::kill(pid_t(unpacking.front()), SIGSTOP);
        ::kill(pid_t(tools.front()), SIGKILL);
        QTRY_COMPARE_WITH_TIMEOUT(reports.load(), 1, kWaitMs);
        QVERIFY(outcome->failed);
        const bool tarEnded = QTest::qWaitFor([&] { return !runningOrStopped(unpacking.front()); }, kWaitMs);
        if (!tarEnded) {
            ::kill(pid_t(unpacking.front()), SIGKILL);
        }
        QVERIFY2(tarEnded, "tar outlived the disk-image tool");
        QTRY_COMPARE_WITH_TIMEOUT(QDir(mountRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                                  QStringList(), kWaitMs);
    }

    void leftoversOfAKilledDiskImageToolGo_data()
    {
        QTest::addColumn<bool>("atStart"); // else at the next attach
        QTest::newRow("at the next attach") << false;
        QTest::newRow("at the program's start") << true;
    }

    // A disk-image tool killed while it unpacks, with no program left to detach its folder, leaves the
    // half-unpacked folder under the mount root: the next attach or the program's next start removes
    // it, but never the folder of a tool still unpacking, nor an image left attached for the user.
    void leftoversOfAKilledDiskImageToolGo()
    {
        QFETCH(bool, atStart);
        const QString small = updateFolder() + "/small.dmg";
        QVERIFY(QFile::rename(imageWithZeros(4096, false), small));
        const QString image = imageWithZeros(qint64(256) * 1024 * 1024, false);
        QVERIFY(!image.isEmpty());
        const QString log = QDir(logFolder()).filePath("DMDiskImageTool.log");
        QFile::remove(log);

        QProcess attached; // an image attached whole, and left so
        startDiskImageTool(attached, {"attach", small});
        QVERIFY(attached.waitForFinished(kWaitMs));
        QCOMPARE(attached.exitCode(), 0);
        const QString kept = QString::fromStdString(DMAppDmgPack::ParsDiskFolder(
            attached.readAllStandardOutput().toStdString(), mountRoot().toStdString()));
        QVERIFY(QFileInfo(kept).isDir());

        QProcess killed;
        startDiskImageTool(killed, {"attach", image});
        qint64 killedTar = 0;
        const QString leftover = holdWhileUnpacking(killed, &killedTar);
        if (leftover.isEmpty()) {
            QSKIP("the image was unpacked before the test could stop it");
        }
        ::kill(pid_t(killed.processId()), SIGKILL);
        QVERIFY(killed.waitForFinished(kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return !runningOrStopped(killedTar); }, kWaitMs));
        QVERIFY(QFileInfo(leftover).isDir());

        QProcess filling; // still at work on its folder
        startDiskImageTool(filling, {"attach", image});
        qint64 fillingTar = 0;
        const QString stillFilled = holdWhileUnpacking(filling, &fillingTar);
        if (stillFilled.isEmpty()) {
            QSKIP("the image was unpacked before the test could stop it");
        }

        if (atStart) {
            programStart(path("Applications"));
            QTRY_VERIFY_WITH_TIMEOUT(leaftest::currentLogTexts().join("\n").contains(stillFilled), kWaitMs);
        } else {
            QProcess next;
            startDiskImageTool(next, {"attach", small});
            QVERIFY(next.waitForFinished(kWaitMs));
            QCOMPARE(next.exitCode(), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(leftover), kWaitMs);
        QVERIFY2(QFileInfo(stillFilled).isDir(), readFile(log).constData());
        QVERIFY(QFileInfo(kept).isDir());
        for (const QString& entry : entries(mountRoot())) {
            QVERIFY2(!entry.contains(QFileInfo(leftover).fileName()), qPrintable(entry));
        }

        ::kill(pid_t(filling.processId()), SIGKILL);
        QVERIFY(filling.waitForFinished(kWaitMs));
    }

    void diskImageToolRefuses_data()
    {
        QTest::addColumn<QByteArray>("image"); // empty: no file
        QTest::newRow("not an archive") << QByteArray("garbage, not a compressed tar archive");
        QTest::newRow("no image") << QByteArray();
    }

    // A failed attach leaves nothing under the mount root; detach removes only attached images.
    void diskImageToolRefuses()
    {
        QFETCH(QByteArray, image);
        IDMAppSettings::Shared()->SetString(DM_DISK_IMAGE_TOOL, DMBundlePaths::DiskImageToolKey);
        const QString file = updateFolder() + "/update.dmg";
        if (!image.isEmpty()) {
            writeFile(file, image);
        }
        const std::shared_ptr<AttachOutcome> outcome = attach(file);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->reports.load(), 1, kWaitMs);
        QVERIFY(outcome->failed);
        QCOMPARE(QDir(mountRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());

        QProcess detach;
        detach.start(DM_DISK_IMAGE_TOOL, {"detach", path("outside")});
        QVERIFY(detach.waitForFinished());
        QVERIFY(detach.exitCode() != 0);
        QVERIFY(QFile::exists(path("outside/secret")));
    }

    void helperWaitsThenReplaces_data()
    {
        QTest::addColumn<bool>("otherFileSystem");
        QTest::newRow("same file system") << false;
        QTest::newRow("another file system") << true;
    }

    // The helper waits for the program to end, then puts the new copy in place of the installed
    // bundle, leaves nothing else behind and starts the new program.
    void helperWaitsThenReplaces()
    {
        QFETCH(bool, otherFileSystem);
        QString copies = path("copies");
        std::unique_ptr<QTemporaryDir> memory;
        if (otherFileSystem) {
            memory = std::make_unique<QTemporaryDir>("/dev/shm/dmhelper-XXXXXX");
            if (!memory->isValid() || device(memory->path()) == device(path("."))) {
                QSKIP("no second file system at /dev/shm");
            }
            copies = memory->path();
        }
        const QString apps = path("helperApps");
        DMFolderCopy::removeFolder(apps);
        DMFolderCopy::removeFolder(copies);
        const QString target = apps + "/" + kBundle;
        const QString copy = copies + "/" + kBundle;
        QVERIFY(makeBundle(target, "old"));
        QVERIFY(makeBundle(copy, "new"));
        writeFile(target + "/Contents/PlugIns/document/user.so", "user");
        writeFile(target + "/Contents/PlugIns/document/shared.so", "old shared");
        writeFile(copy + "/Contents/PlugIns/document/shared.so", "new shared");
        const QString log = path("helperLog/DMBaseServiceHelper.log");
        QFile::remove(log);
        QDir().mkpath(path("helperLog"));

        QProcess program; // ends when its input closes
        program.start("cat", QStringList());
        QVERIFY(program.waitForStarted());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DM_HELPER_LOG_DIR", path("helperLog"));
        environment.insert("DM_HELPER_EXECUTABLE", "LeafSight");
        environment.insert("DM_HELPER_WAIT_PID", QString::number(program.processId()));
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.start(DM_HELPER_TOOL, {kApp, copy, target});
        QTRY_VERIFY_WITH_TIMEOUT(
            readFile(log).contains("waiting for process " + QByteArray::number(program.processId())),
            kWaitMs);
        QCOMPARE(helper.state(), QProcess::Running);
        QCOMPARE(marker(target), QByteArray("old"));

        program.closeWriteChannel();
        QVERIFY(program.waitForFinished());
        QVERIFY(helper.waitForFinished(kWaitMs));
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(marker(target), QByteArray("new"));
        QCOMPARE(QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{kBundle});
        QVERIFY(!QFileInfo::exists(copy));
        // The user's plugins come along; where the new version brings its own, that one stays.
        QCOMPARE(readFile(target + "/Contents/PlugIns/document/user.so"), QByteArray("user"));
        QCOMPARE(readFile(target + "/Contents/PlugIns/document/shared.so"), QByteArray("new shared"));
        QTRY_VERIFY_WITH_TIMEOUT(hasCall({"LeafSight"}), kWaitMs);
        QVERIFY2(readFile(log).contains("] done\n"), readFile(log).constData());
    }

    // The program hands its claim on the copy to the helper as it starts it: the copy stays claimed after
    // the program has quit, while the helper waits and works, and is free once the helper has ended.
    void helperKeepsTheClaimOnTheCopy()
    {
        const QString copies = path("claimedCopies");
        const QString apps = path("claimedApps");
        DMFolderCopy::removeFolder(copies);
        DMFolderCopy::removeFolder(apps);
        QVERIFY(QDir().mkpath(copies));
        const QString target = apps + "/" + kBundle;
        const QString copy = copies + "/" + kBundle;
        const QString claim = copies + "/." + kBundle + ".claim";
        QCOMPARE(DMUpdateFolder::TakeName(copy).result, DMUpdateFolder::Name::Result::Taken);
        QVERIFY(makeBundle(target, "old"));
        QVERIFY(makeBundle(copy, "new"));

        QProcess program; // ends when its input closes
        program.start("cat", QStringList());
        QVERIFY(program.waitForStarted());
        QProcessEnvironment environment = helperEnvironment();
        environment.insert("DM_HELPER_WAIT_PID", QString::number(program.processId()));
        const int handed = DMUpdateFolder::ClaimDescriptor(copy);
        QVERIFY(handed >= 0);
        environment.insert("DM_HELPER_CLAIM_FD", QString::number(handed));
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.setChildProcessModifier([handed] { ::fcntl(handed, F_SETFD, 0); });
        helper.start(DM_HELPER_TOOL, {kApp, copy, target});
        QVERIFY(helper.waitForStarted());
        // The program's own claim ends with its quit.
        DMUpdateFolder::Release(copy);
        const QString log = QDir(logFolder()).filePath("DMBaseServiceHelper.log");
        QTRY_VERIFY_WITH_TIMEOUT(
            readFile(log).contains("waiting for process " + QByteArray::number(program.processId())),
            kWaitMs);

        QVERIFY(DMClaim::IsHeld(claim));
        DMUpdateFolder::RemoveLeftovers(copies);
        QCOMPARE(marker(copy), QByteArray("new"));

        program.closeWriteChannel();
        QVERIFY(program.waitForFinished());
        QVERIFY(helper.waitForFinished(kWaitMs));
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(marker(target), QByteArray("new"));
        QVERIFY(!DMClaim::IsHeld(claim));
        // The program the helper started again inherits none of what the program told the helper.
        QTRY_COMPARE_WITH_TIMEOUT(descriptorRecordsOf("LeafSight").size(), 1, kWaitMs);
        const QJsonObject restarted = descriptorRecordsOf("LeafSight").front();
        QCOMPARE(restarted.value("variables").toObject(), QJsonObject());
        QCOMPARE(descriptorsTo(restarted, claim), QStringList());
    }

    // A later helper that is told a descriptor holding no claim on the new copy (one it inherited, or
    // its own log's number) leaves it open: its log goes on.
    void helperLeavesADescriptorThatHoldsNoClaim()
    {
        const QString apps = path("helperApps");
        const QString target = apps + "/" + kBundle;
        const QString log = QDir(logFolder()).filePath("DMBaseServiceHelper.log");
        QString logDescriptor;
        for (int round = 0; round < 2; ++round) {
            makeBundles(apps, path("copies"));
            QProcess program; // ends when its input closes
            program.start("cat", QStringList());
            QVERIFY(program.waitForStarted());
            QProcessEnvironment environment = helperEnvironment();
            environment.insert("DM_HELPER_WAIT_PID", QString::number(program.processId()));
            if (round == 1) {
                environment.insert("DM_HELPER_CLAIM_FD", logDescriptor);
            }
            QProcess helper;
            helper.setProcessEnvironment(environment);
            helper.start(DM_HELPER_TOOL, {kApp, path("copies/" + kBundle), target});
            QVERIFY(helper.waitForStarted());
            const qint64 helperPid = helper.processId();
            const QByteArray waiting = "waiting for process " + QByteArray::number(program.processId());
            QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains(waiting), kWaitMs);
            // The descriptor of its log, the same number in both rounds.
            QString found;
            for (const QString& entry :
                 QDir(QStringLiteral("/proc/%1/fd").arg(helper.processId()))
                     .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                if (QFileInfo(QStringLiteral("/proc/%1/fd/").arg(helper.processId()) + entry)
                        .symLinkTarget() == QFileInfo(log).canonicalFilePath()) {
                    found = entry;
                }
            }
            QVERIFY(!found.isEmpty());
            if (round == 0) {
                logDescriptor = found;
            } else {
                QCOMPARE(found, logDescriptor);
            }
            program.closeWriteChannel();
            QVERIFY(program.waitForFinished());
            QVERIFY(helper.waitForFinished(kWaitMs));
            QCOMPARE(helper.exitCode(), 0);
            const QByteArray done = "[" + QByteArray::number(helperPid) + "] done\n";
            QVERIFY2(readFile(log).contains(done), readFile(log).constData());
            QCOMPARE(marker(target), QByteArray("new"));
        }
    }

    void helperCarriesOnlyTheUsersPlugins_data()
    {
        QTest::addColumn<QStringList>("oldShips"); // the installed version's own plugins
        QTest::addColumn<bool>("listed");          // whether the installed bundle lists them
        QTest::addColumn<QStringList>("newShips");
        QTest::addColumn<QStringList>("carried"); // of the installed version's own plugins
        QTest::newRow("a renamed plugin of the installed version")
            << QStringList{"pdfplugin.so"} << true << QStringList{"pdfdocumentplugin.so"} << QStringList();
        QTest::newRow("a plugin the new version drops")
            << QStringList{"pdfdocumentplugin.so", "dropped.so"} << true
            << QStringList{"pdfdocumentplugin.so"} << QStringList();
        QTest::newRow("an installed bundle without a list")
            << QStringList{"pdfplugin.so"} << false << QStringList{"pdfdocumentplugin.so"}
            << QStringList{"pdfplugin.so"};
    }

    // Only what the user added comes into the new bundle: a plugin the installed version shipped itself
    // stays behind, by the installed bundle's list. A bundle without a list cannot tell, so everything
    // the new bundle lacks comes along, as a user's plugin would.
    void helperCarriesOnlyTheUsersPlugins()
    {
        QFETCH(QStringList, oldShips);
        QFETCH(bool, listed);
        QFETCH(QStringList, newShips);
        QFETCH(QStringList, carried);
        const QString apps = path("helperApps");
        const QString target = apps + "/" + kBundle;
        const QString copy = path("copies/" + kBundle);
        DMFolderCopy::removeFolder(apps);
        DMFolderCopy::removeFolder(path("copies"));
        QVERIFY(makeBundle(target, "old"));
        QVERIFY(makeBundle(copy, "new"));
        const QString plugins = "/Contents/PlugIns/document/";
        for (const QString& name : oldShips) {
            writeFile(target + plugins + name, "old");
        }
        for (const QString& name : newShips) {
            writeFile(copy + plugins + name, "new");
        }
        if (listed) {
            writeShippedPlugins(target, oldShips);
        }
        writeShippedPlugins(copy, newShips);
        writeFile(target + plugins + "user.so", "user");
        writeFile(target + plugins + "user plugin/data", "user");

        QProcess helper;
        helper.setProcessEnvironment(helperEnvironment());
        helper.start(DM_HELPER_TOOL, {kApp, copy, target});
        QVERIFY(helper.waitForFinished(kWaitMs));
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(marker(target), QByteArray("new"));
        QStringList expected = newShips + carried + QStringList{"user plugin", "user.so"};
        expected.sort();
        QCOMPARE(entries(target + plugins), expected);
        for (const QString& name : newShips) {
            QCOMPARE(readFile(target + plugins + name), QByteArray("new"));
        }
        for (const QString& name : carried) {
            QCOMPARE(readFile(target + plugins + name), QByteArray("old"));
        }
        QCOMPARE(readFile(target + plugins + "user.so"), QByteArray("user"));
        QCOMPARE(readFile(target + plugins + "user plugin/data"), QByteArray("user"));
        // The new program, started without waiting for it, records itself before the next test.
        QTRY_VERIFY_WITH_TIMEOUT(hasCall({"LeafSight"}), kWaitMs);
    }

    void helperRefuses_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %1: the new copy, %2: the installed bundle
        QTest::newRow("two arguments") << QStringList{kApp, "%1"};
        QTest::newRow("no new copy") << QStringList{kApp, path("missing"), "%2"};
        QTest::newRow("the target is no bundle") << QStringList{kApp, "%1", path("helperApps/" + kApp)};
        QTest::newRow("a relative path") << QStringList{kApp, "copies/" + kBundle, "%2"};
        QTest::newRow("the target inside the new copy") << QStringList{kApp, "%1", "%1/Inner.app"};
        QTest::newRow("the new copy is the target") << QStringList{kApp, "%2", "%2"};
        QTest::newRow("the target's extension in capitals")
            << QStringList{kApp, "%1", path("helperApps/" + kApp + ".APP")};
    }

    // Arguments the helper cannot use change nothing and start nothing.
    void helperRefuses()
    {
        QFETCH(QStringList, arguments);
        const QString target = path("helperApps/" + kBundle);
        const QString copy = path("copies/" + kBundle);
        DMFolderCopy::removeFolder(path("helperApps"));
        DMFolderCopy::removeFolder(path("copies"));
        QVERIFY(makeBundle(target, "old"));
        QVERIFY(makeBundle(copy, "new"));
        for (QString& argument : arguments) {
            argument.replace("%1", copy).replace("%2", target);
        }
        QProcess helper;
        helper.setWorkingDirectory(path("."));
        helper.start(DM_HELPER_TOOL, arguments);
        QVERIFY(helper.waitForFinished(kWaitMs));
        QCOMPARE(helper.exitCode(), 2);
        QCOMPARE(marker(target), QByteArray("old"));
        QCOMPARE(marker(copy), QByteArray("new"));
        QCOMPARE(QDir(path("helperApps")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{kBundle});
        QVERIFY(calls().isEmpty());
    }

    void helperFailureKeepsTheOldProgram_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no program in the new copy") << "no program";
        QTest::newRow("the new program is a link") << "program link";
        QTest::newRow("a link leading out through another link") << "escape";
        QTest::newRow("the new copy takes more than the bound") << "bound";
        QTest::newRow("the bundle's folder is read-only") << "read-only";
    }

    // Whatever fails once the program has quit, the old bundle stays whole, its program is started again
    // and its next start says once that the update could not be installed.
    void helperFailureKeepsTheOldProgram()
    {
        QFETCH(QString, fault);
        const QString apps = path("helperApps");
        const QString target = apps + "/" + kBundle;
        const QString copy = path("copies/" + kBundle);
        makeBundles(apps, path("copies"));
        QProcessEnvironment environment = helperEnvironment();
        const QString note = logFolder() + "/DMBaseServiceHelper.failed";
        QFile::remove(note);
        std::unique_ptr<leaftest::UnwritableFolder> readOnly;
        if (fault == "no program") {
            QVERIFY(QFile::remove(copy + "/Contents/MacOS/LeafSight"));
        } else if (fault == "program link") {
            QVERIFY(
                QFile::rename(copy + "/Contents/MacOS/LeafSight", copy + "/Contents/Resources/LeafSight"));
            QVERIFY(QFile::link("../Resources/LeafSight", copy + "/Contents/MacOS/LeafSight"));
        } else if (fault == "escape") {
            makeLinks(copy, {{"up", "."}, {"Contents/escape", "../up/.."}});
        } else if (fault == "bound") {
            environment.insert("DM_UPDATE_SIZE_LIMIT", "65536");
        } else {
            readOnly = std::make_unique<leaftest::UnwritableFolder>(apps);
            QVERIFY(readOnly->ok());
        }
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.start(DM_HELPER_TOOL, {kApp, copy, target});
        QVERIFY(helper.waitForFinished(kWaitMs));
        readOnly.reset();
        QCOMPARE(helper.exitCode(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(hasCall({"LeafSight"}), kWaitMs);
        QCOMPARE(marker(target), QByteArray("old"));
        QCOMPARE(readFile(target + "/Contents/PlugIns/document/user.so"), QByteArray("user"));
        QVERIFY(starts(target));
        QCOMPARE(entries(apps), QStringList{kBundle});
        QCOMPARE(marker(copy), QByteArray("new"));
        QVERIFY(QFile::exists(note));

        // The next start says so, once.
        programStart(apps);
        QCOMPARE(m_alerts.size(), 1);
        QCOMPARE(m_alerts[0].title, QStringLiteral("Software Update"));
        QCOMPARE(m_alerts[0].message, kFailure);
        QVERIFY(!QFile::exists(note));
        programStart(apps);
        QCOMPARE(m_alerts.size(), 1);
    }

    void helperStoppedAtEveryStep_data()
    {
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<int>("step");
        QTest::addColumn<QByteArray>("installed"); // the marker of the bundle in place after recovery
        for (const bool exchange : {true, false}) {
            for (int step = 1; step <= 8; ++step) {
                const bool newInPlace = exchange ? step >= 4 : step >= 5;
                QTest::addRow("%s, stopped at step %d", exchange ? "one exchange" : "two renames", step)
                    << exchange << step << QByteArray(newInPlace ? "new" : "old");
            }
        }
    }

    // A helper killed at any step leaves a program at the installed path; only between the two renames
    // of a file system without an exchange it leaves none, and the journal lets whoever comes next put
    // the old one back. The program's next start finishes or undoes what it finds.
    void helperStoppedAtEveryStep()
    {
        QFETCH(bool, exchange);
        QFETCH(int, step);
        QFETCH(QByteArray, installed);
        const QString apps = path("helperApps");
        const QString target = apps + "/" + kBundle;
        makeBundles(apps, path("copies"));
        QProcessEnvironment environment = helperEnvironment();
        environment.insert("DM_HELPER_STOP_AT", QString::number(step));
        if (!exchange) {
            environment.insert("DM_HELPER_NO_EXCHANGE", "1");
        }
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.start(DM_TEST_HELPER, {kApp, path("copies/" + kBundle), target});
        QVERIFY(helper.waitForFinished(kWaitMs));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        if (exchange || step != 4) {
            QCOMPARE(marker(target), installed);
            QVERIFY(starts(target));
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }

        programStart(apps);
        QTRY_COMPARE_WITH_TIMEOUT(entries(apps), QStringList{kBundle}, kWaitMs);
        QCOMPARE(marker(target), installed);
        QVERIFY(QFileInfo(target + "/Contents/MacOS/LeafSight").isExecutable());
        if (installed == "new") {
            QCOMPARE(readFile(target + "/Contents/PlugIns/document/user.so"), QByteArray("user"));
        }
    }

    void leftoversOfAKilledHelperAreRecovered_data()
    {
        QTest::addColumn<QString>("journal");      // "none", "none, id in use", "ended" or "at work"
        QTest::addColumn<bool>("byHelper");        // else by the program's next start
        QTest::addColumn<QByteArray>("installed"); // empty: nothing is put back
        QTest::newRow("no journal, the program's next start") << "none" << false << QByteArray("old");
        QTest::newRow("no journal, the next helper") << "none" << true << QByteArray("newer");
        QTest::newRow("no journal, its process id in use by another process")
            << "none, id in use" << false << QByteArray("old");
        QTest::newRow("a journal whose helper has ended, its process id in use")
            << "ended" << false << QByteArray("old");
        QTest::newRow("a journal of a helper still at work") << "at work" << false << QByteArray();
    }

    // A helper killed between moving the installed bundle aside and the new one in: the old bundle is
    // put back, unless a helper still holds the claim on the swap. A process id, alive or not, says
    // nothing about it.
    void leftoversOfAKilledHelperAreRecovered()
    {
        QFETCH(QString, journal);
        QFETCH(bool, byHelper);
        QFETCH(QByteArray, installed);
        const QString apps = path("helperApps");
        const QString target = apps + "/" + kBundle;
        makeBundles(apps, path("copies"));
        QProcess helperProcess; // a process that is gone, or one that lives on
        helperProcess.start(journal == "none" ? "true" : "cat", QStringList());
        QVERIFY(helperProcess.waitForStarted());
        const QString pid = QString::number(helperProcess.processId());
        if (journal == "none") {
            QVERIFY(helperProcess.waitForFinished());
        }
        const QString aside = "." + kBundle + ".old-" + pid;
        const QString staging = "." + kBundle + ".new-" + pid;
        QVERIFY(QFile::rename(target, apps + "/" + aside));
        QVERIFY(QFile::rename(path("copies/" + kBundle), apps + "/" + staging));
        const QString swapClaim = apps + "/.." + kBundle + ".swap.claim";
        std::unique_ptr<DMClaim> atWork;
        if (journal == "ended" || journal == "at work") {
            const QJsonObject entry{
                {"pid", pid.toLongLong()}, {"staging", staging}, {"aside", aside}, {"new", ""}};
            writeFile(apps + "/." + kBundle + ".swap", QJsonDocument(entry).toJson());
            writeFile(swapClaim, "");
        }
        if (journal == "at work") {
            atWork = DMClaim::Take(swapClaim).claim;
            QVERIFY(atWork);
        }
        if (byHelper) {
            QVERIFY(makeBundle(path("copies/" + kBundle), "newer"));
            QProcess helper;
            helper.setProcessEnvironment(helperEnvironment());
            helper.start(DM_HELPER_TOOL, {kApp, path("copies/" + kBundle), target});
            QVERIFY(helper.waitForFinished(kWaitMs));
            QCOMPARE(helper.exitCode(), 0);
        } else {
            programStart(apps);
        }
        if (installed.isEmpty()) {
            // What a helper at work does is left to it.
            const QString line =
                "DMInstallProcessForMac: interrupted update: another helper is at work on \"" + target + "\"";
            QTRY_VERIFY_WITH_TIMEOUT(leaftest::currentLogTexts().contains(line), kWaitMs);
            QVERIFY(!QFileInfo::exists(target));
            QCOMPARE(entries(apps).size(), 4);
            helperProcess.closeWriteChannel();
            QVERIFY(helperProcess.waitForFinished());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(entries(apps), QStringList{kBundle}, kWaitMs);
        QCOMPARE(marker(target), installed);
        QCOMPARE(readFile(target + "/Contents/PlugIns/document/user.so"), QByteArray("user"));
        QVERIFY(starts(target));
        helperProcess.closeWriteChannel();
        helperProcess.waitForFinished();
    }

    // An update that failed or was abandoned (killed while it downloaded, a declined restart, a helper
    // that failed) left its image, download and copy in the update folder, where they stayed for good:
    // the next start removes them, but not what a running program or helper has claimed, nor anything
    // else there: nothing without a claim file of its own is touched, whatever its name and age (a
    // user's "<name>.dmg.backup" newer or older than a claim left there, a file in the form of a
    // download's temporary), nor an entry whose claim file's place holds something else.
    void leftoversOfAnUpdateGoAtStart()
    {
        const QString folder = updateFolder();
        QVERIFY(QDir().mkpath(folder));
        const auto age = [](const QString& file, qint64 seconds) {
            QFile entry(file);
            return entry.open(QIODevice::ReadWrite) &&
                   entry.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                                     QFileDevice::FileModificationTime);
        };
        // Claimed by processes that have ended: the claim files stay, their locks went with them.
        writeFile(folder + "/." + kApp + ".dmg.claim", "");
        QVERIFY(age(folder + "/." + kApp + ".dmg.claim", 7200));
        writeFile(folder + "/" + kApp + ".dmg", "image");
        writeFile(folder + "/." + kApp + "2.dmg.download.claim", "");
        writeFile(folder + "/" + kApp + "2.dmg.download/" + kApp + "2.dmg.Ab12Cd", "half a download");
        writeFile(folder + "/." + kBundle + ".claim", "");
        writeFile(folder + "/" + kBundle + "/Contents/MacOS/LeafSight", "copy");
        // The user's, beside those claims: backups younger and older than the claim, and a file in the
        // form of a download's temporary.
        writeFile(folder + "/" + kApp + ".dmg.backup", "the user's newer backup");
        writeFile(folder + "/" + kApp + ".dmg.old000", "the user's");
        writeFile(folder + "/" + kApp + "2.dmg.backup", "the user's older backup");
        QVERIFY(age(folder + "/" + kApp + "2.dmg.backup", 3 * 3600));
        // The user's without any claim file.
        writeFile(folder + "/" + kApp + "5.dmg", "the user's image");
        writeFile(folder + "/5" + kBundle + "/Contents/MacOS/LeafSight", "the user's copy");
        writeFile(folder + "/notes.txt", "not an update's");
        writeFile(folder + "/Other.dmg", "not made here");
        // Something else in the place of a claim file: a folder, a link, a read-only file.
        QVERIFY(QDir().mkpath(folder + "/." + kApp + "6.dmg.claim"));
        writeFile(folder + "/" + kApp + "6.dmg", "the user's");
        QVERIFY(QFile::link(folder + "/notes.txt", folder + "/." + kApp + "7.dmg.claim"));
        writeFile(folder + "/" + kApp + "7.dmg", "the user's");
        writeFile(folder + "/." + kApp + "8.dmg.claim", "");
        QVERIFY(QFile::setPermissions(folder + "/." + kApp + "8.dmg.claim", QFile::ReadOwner));
        writeFile(folder + "/" + kApp + "8.dmg", "the user's");
        // Claimed by this program, and by another instance of it.
        QCOMPARE(DMUpdateFolder::TakeName(folder + "/2" + kBundle).result,
                 DMUpdateFolder::Name::Result::Taken);
        writeFile(folder + "/2" + kBundle + "/Contents/MacOS/LeafSight", "claimed copy");
        leaftest::OtherInstance other(DM_CLAIM_HOLDER, folder, {"image:" + kApp + "3.dmg"});
        QVERIFY(other.ready());

        programStart(path("Applications"));
        QStringList kept{"." + kApp + "3.dmg.claim",
                         ".2" + kBundle + ".claim",
                         "2" + kBundle,
                         kApp + "3.dmg",
                         kApp + ".dmg.backup",
                         kApp + ".dmg.old000",
                         kApp + "2.dmg.backup",
                         kApp + "5.dmg",
                         "5" + kBundle,
                         "notes.txt",
                         "Other.dmg"};
        for (const char* number : {"6", "7", "8"}) {
            kept << "." + kApp + number + ".dmg.claim" << kApp + number + ".dmg";
        }
        kept.sort();
        const auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sorted(entries(folder)), kept, kWaitMs);
        QCOMPARE(readFile(folder + "/2" + kBundle + "/Contents/MacOS/LeafSight"), QByteArray("claimed copy"));
        QCOMPARE(readFile(folder + "/" + kApp + "3.dmg"), QByteArray("image of the other instance"));
        QCOMPARE(readFile(folder + "/" + kApp + ".dmg.backup"), QByteArray("the user's newer backup"));
        QCOMPARE(readFile(folder + "/" + kApp + "2.dmg.backup"), QByteArray("the user's older backup"));
        QCOMPARE(readFile(folder + "/5" + kBundle + "/Contents/MacOS/LeafSight"),
                 QByteArray("the user's copy"));
        // What sits in a claim file's place is said to be no claim, not to be claimed still.
        const QString odd = "DMInstallProcessForMac: update folder: \"" + folder + "/." + kApp +
                            "7.dmg.claim\" is no claim file of this program's; it and \"" + folder + "/" +
                            kApp + "7.dmg\" are left alone";
        QTRY_VERIFY_WITH_TIMEOUT(leaftest::currentLogTexts().contains(odd), kWaitMs);
        QVERIFY(!leaftest::currentLogTexts().join('\n').contains(kApp + "6.dmg\" is still claimed"));
        QVERIFY(DMUpdateFolder::Discard(folder + "/2" + kBundle));
    }

    // Two instances of the program update at once in one update folder: each writes under names of its
    // own, and neither removes what the other has made (its image, its copy, a download that has not
    // ended), whether it looks for a name, discards its own or clears the leftovers; both finish.
    void twoInstancesShareTheUpdateFolder()
    {
        const QString folder = updateFolder();
        QVERIFY(QDir().mkpath(folder));
        leaftest::OtherInstance other(
            DM_CLAIM_HOLDER, folder,
            {"image:" + kApp + ".dmg", "copy:" + kBundle, "partial:" + kApp + "2.dmg"});
        QVERIFY(other.ready());
        const QStringList others{"." + kApp + ".dmg.claim",  kApp + ".dmg",
                                 "." + kBundle + ".claim",   kBundle,
                                 "." + kApp + "2.dmg.claim", "." + kApp + "2.dmg.download.claim",
                                 kApp + "2.dmg.download"};

        // This instance: a name for its copy and one for its download, which has not ended either.
        const QString copy = QString::fromStdString(
            DMInstallProcessForMac::SaveAppPathIn(folder.toStdString(), kBundle.toStdString()));
        QCOMPARE(copy, folder + "/2" + kBundle);
        writeFile(copy + "/Contents/MacOS/LeafSight", "copy of this instance");
        QCOMPARE(DMUpdateFolder::TakeName(folder + "/" + kApp + ".dmg").result,
                 DMUpdateFolder::Name::Result::Refused);
        QCOMPARE(DMUpdateFolder::TakeName(folder + "/" + kApp + "2.dmg").result,
                 DMUpdateFolder::Name::Result::Refused);
        const QString image = folder + "/" + kApp + "3.dmg";
        QCOMPARE(DMUpdateFolder::TakeName(image).result, DMUpdateFolder::Name::Result::Taken);
        QCOMPARE(DMUpdateFolder::TakeName(DMUpdateFolder::DownloadFolder(image)).result,
                 DMUpdateFolder::Name::Result::Taken);
        int error = 0;
        const QString download = DMUpdateFolder::BeginDownload(image, &error);
        QVERIFY(!download.isEmpty());
        writeFile(download + ".Qa2Ws3", "half a download of this instance");

        // Neither the other's entries nor their claims go, whatever this instance does.
        QVERIFY(!DMUpdateFolder::Discard(folder + "/" + kApp + ".dmg"));
        QVERIFY(!DMUpdateFolder::Discard(folder + "/" + kApp + "2.dmg"));
        QVERIFY(!DMUpdateFolder::Discard(folder + "/" + kBundle));
        DMUpdateFolder::RemoveLeftovers(folder);
        const QStringList all = entries(folder);
        for (const QString& entry : others) {
            QVERIFY2(all.contains(entry), qPrintable(entry));
        }
        QCOMPARE(readFile(folder + "/" + kApp + ".dmg"), QByteArray("image of the other instance"));

        // Nor does the other remove this one's when it discards its own.
        QVERIFY(other.discard());
        QStringList ours{".2" + kBundle + ".claim", "2" + kBundle, "." + kApp + "3.dmg.claim",
                         "." + kApp + "3.dmg.download.claim", kApp + "3.dmg.download"};
        ours.sort();
        QCOMPARE(entries(folder), ours);
        QVERIFY(DMUpdateFolder::Discard(copy));
        QVERIFY(DMUpdateFolder::DiscardDownload(image));
        QCOMPARE(entries(folder), QStringList());
    }

    void installFailures_data()
    {
        QTest::addColumn<bool>("namesMountPoint");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("readOnlyUpdateFolder");
        QTest::newRow("no mount point in the output") << false << 0 << QStringList{kBundle} << false;
        QTest::newRow("non-zero exit status") << true << 1 << QStringList{kBundle} << false;
        QTest::newRow("no application on the image") << true << 0 << QStringList{"Notes"} << false;
        QTest::newRow("several, but not the application")
            << true << 0 << QStringList{"Viewer.app", "Zeta.app"} << false;
        QTest::newRow("the application is a link out of the image")
            << true << 0 << QStringList{"link:" + kBundle} << false;
        QTest::newRow("the copy fails") << true << 0 << QStringList{kBundle} << true;
        QTest::newRow("no program in the application")
            << true << 0 << QStringList{"noprogram:" + kBundle} << false;
        QTest::newRow("the application's extension in capitals")
            << true << 0 << QStringList{kApp + ".APP"} << false;
        QTest::newRow("the application takes more than the bound")
            << true << 0 << QStringList{"big:" + kBundle} << false;
    }

    // Each failure ends in the completion with false and an empty path, off the main thread, with the
    // progress window closed, the image detached and neither the restart question nor the helper.
    void installFailures()
    {
        QFETCH(bool, namesMountPoint);
        QFETCH(int, exitCode);
        QFETCH(QStringList, entries);
        QFETCH(bool, readOnlyUpdateFolder);
        if (entries.value(0).startsWith("big:")) {
            entries[0] = entries[0].mid(4);
            qputenv("DM_UPDATE_SIZE_LIMIT", "8192");
        }
        const QString mount = mountedImage("Leaf image", entries, path("outside"));
        qputenv("DMREC_ATTACH_OUTPUT", namesMountPoint ? attachOutput(mount) : "/dev/disk9\tGUID\t\n");
        qputenv("DMREC_ATTACH_EXIT", QByteArray::number(exitCode));
        const QString image = updateFolder() + "/" + kApp + ".dmg";
        writeFile(image, "image");
        std::unique_ptr<leaftest::UnwritableFolder> readOnly;
        if (readOnlyUpdateFolder) {
            readOnly = std::make_unique<leaftest::UnwritableFolder>(updateFolder());
            QVERIFY(readOnly->ok());
        }

        std::mutex mutex;
        QList<std::pair<bool, std::string>> reports;
        std::atomic<bool> onMain{false};
        DMInstallProcessForMac::Shared()->StartProcess(image.toStdString(),
                                                       [&](bool installed, std::string saved) {
                                                           onMain = DMDispatchQueue::isMainThread();
                                                           const std::lock_guard<std::mutex> lock(mutex);
                                                           reports.append({installed, saved});
                                                       });
        DMProgressWindowControl* window = DMProgressWindowControl::shareProgressWindowControl();
        QVERIFY(window->window()->isVisible());
        QCOMPARE(window->txtTitle()->text(), QStringLiteral("Installing the update…"));
        QVERIFY(window->isHideCancel());
        leaftest::screenshot(window->window(), QStringLiteral("installer-progress"));

        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const std::lock_guard<std::mutex> lock(mutex);
                return !reports.isEmpty();
            }(),
            kWaitMs);
        drainMainQueue();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].first, false);
        QCOMPARE(reports[0].second, std::string());
        QVERIFY(!onMain);
        QVERIFY(!window->window()->isVisible());
        QCOMPARE(calls().value(0), (QStringList{"DMDiskImageTool", "attach", image}));
        if (namesMountPoint) {
            QTRY_VERIFY_WITH_TIMEOUT(hasCall({"DMDiskImageTool", "detach", mount}), kWaitMs);
        }
        qunsetenv("DM_UPDATE_SIZE_LIMIT");
        QVERIFY(!helperStarted());
        QVERIFY(m_alerts.isEmpty());
        readOnly.reset();
        QCOMPARE(QDir(updateFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{kApp + ".dmg"});
    }

    void installation_data()
    {
        QTest::addColumn<QString>("hook");
        QTest::addColumn<bool>("helperThere");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("steps"); // first words of the child's and the disk tool's calls
        QTest::addColumn<bool>("startsHelper");
        QTest::newRow("no hook") << "none" << true << 0 << QStringList{"DMDiskImageTool", "alert", "exit"}
                                 << true;
        QTest::newRow("the hook agrees from another thread")
            << "agree" << true << 0 << QStringList{"DMDiskImageTool", "alert", "hook", "exit"} << true;
        QTest::newRow("the hook declines")
            << "decline" << true << 5 << QStringList{"DMDiskImageTool", "alert", "hook", "exit"} << false;
        QTest::newRow("the helper cannot start")
            << "none" << false << 6 << QStringList{"DMDiskImageTool", "alert", "alert", "exit"} << false;
    }

    // A whole installation in a process of its own: attach, copy, detach, the restart question, the
    // helper with its three arguments, and the program's end (exit code 0 comes only from quitting).
    void installation()
    {
        QFETCH(QString, hook);
        QFETCH(bool, helperThere);
        QFETCH(int, exitCode);
        QFETCH(QStringList, steps);
        QFETCH(bool, startsHelper);
        if (!helperThere) {
            IDMAppSettings::Shared()->SetString(path("nowhere").toStdString(),
                                                DMBundlePaths::FrameworkPathKey);
            QVERIFY(IDMAppSettings::Shared()->Save()->Succeed());
        }
        const QString mount = mountedImage("Leaf image", {"Viewer.app", kBundle}, path("outside"));
        qputenv("DMREC_ATTACH_OUTPUT", attachOutput(mount));
        // Left by an update that ended, with its claim file.
        writeFile(updateFolder() + "/" + kBundle + "/earlier", "an earlier copy");
        writeFile(updateFolder() + "/." + kBundle + ".claim", "");

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--install-child", hook});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), exitCode);

        // The helper is started without waiting for it, so its own record may come after the child's
        // end; quitting (exit code 0) comes only after it has started.
        const QStringList helper{"DMBaseServiceHelper", kApp, updateFolder() + "/" + kBundle,
                                 path("Applications/" + kBundle)};
        if (startsHelper) {
            QTRY_VERIFY_WITH_TIMEOUT(hasCall(helper), kWaitMs);
        }
        QList<QStringList> done;
        QStringList firsts;
        for (const QStringList& call : callsWithout("detach")) {
            if (call.value(0) != QLatin1String("DMBaseServiceHelper")) {
                done << call;
                firsts << call.value(0);
            }
        }
        QCOMPARE(firsts, steps);
        QCOMPARE(helperStarted(), startsHelper);
        QCOMPARE(done.last(), (QStringList{"exit", QString::number(exitCode)}));
        QCOMPARE(done[0], (QStringList{"DMDiskImageTool", "attach", updateFolder() + "/" + kApp + ".dmg"}));
        QCOMPARE(done[1], (QStringList{"alert", "Software Update", kRestart, "Restart"}));
        const QString saved = updateFolder() + "/" + kBundle;
        if (!helperThere) {
            QCOMPARE(done[2], (QStringList{"alert", "Software Update", kFailure, "OK"}));
        }
        QTRY_VERIFY_WITH_TIMEOUT(hasCall({"DMDiskImageTool", "detach", mount}), kWaitMs);
        // The claim on the copy reaches the helper alone, with the variables the program sets and no
        // other: not a process that another thread started while the helper's start was under way.
        const QString claim = updateFolder() + "/." + kBundle + ".claim";
        const QList<QJsonObject> bystanders = descriptorRecordsOf("dm_recording_tool");
        QCOMPARE(bystanders.size(), startsHelper || !helperThere ? 1 : 0);
        for (const QJsonObject& bystander : bystanders) {
            QCOMPARE(descriptorsTo(bystander, claim), QStringList());
        }
        if (startsHelper) {
            QTRY_COMPARE_WITH_TIMEOUT(descriptorRecordsOf("DMBaseServiceHelper").size(), 1, kWaitMs);
            const QJsonObject helperRecord = descriptorRecordsOf("DMBaseServiceHelper").front();
            const QJsonObject variables = helperRecord.value("variables").toObject();
            QCOMPARE(variables.value("DM_HELPER_EXECUTABLE").toString(), programName());
            QCOMPARE(descriptorsTo(helperRecord, claim),
                     QStringList{variables.value("DM_HELPER_CLAIM_FD").toString()});
            QStringList told = variables.keys();
            told.sort();
            QCOMPARE(told, (QStringList{"DM_HELPER_CLAIM_FD", "DM_HELPER_EXECUTABLE", "DM_HELPER_LOG_DIR",
                                        "DM_HELPER_WAIT_PID"}));
        }
        if (!helperThere) {
            // Of no use once the helper cannot start: removed with the failure.
            QVERIFY(!QFileInfo::exists(saved));
            return;
        }
        // The copy replaced the earlier one and came from the application, not from the other entry.
        QCOMPARE(readFile(saved + "/Contents/MacOS/" + programName()), kBundle.toUtf8());
        QVERIFY(!QFile::exists(saved + "/earlier"));
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Marrowby"));
    QCoreApplication::setApplicationName(kApp);
    if (argc == 3 && std::strcmp(argv[1], "--install-child") == 0) {
        IDMLogConfig::InitializeLogConfig((QDir::homePath() + "/ChildLog").toStdString());
        return childInstallation(QString::fromUtf8(argv[2]));
    }
    TestDMInstallProcessForMac test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dminstallprocessformac.moc"
