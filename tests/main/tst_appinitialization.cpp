#include "appinitialization.h"
#include "dmcrashwatchservicemac.h"
#include "dmhelperfunctionmac.h"
#include "dmupdatesservice.h"
#include "httptestserver.h"
#include "idmbuildversion.h"
#include "idmlogconfig.h"
#include "idmproductmeta.h"
#include "logfile.h"
#include "logmessagehandler.h"
#include "productconstants.h"
#include "recordingcrashwatchclient.h"
#include "threadstarthook.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Drummel;
using leaftest::LogLine;
using leaftest::readCurrentLog;

namespace {

const QByteArray kPath = "/API/update_information/";

bool logHas(const QString& text)
{
    const QList<LogLine> lines = readCurrentLog();
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&text](const LogLine& line) { return line.text == text; });
}

QString logFolder()
{
    return QDir::homePath() + ProductConstants::ProductLogDir;
}

// Sets the last-modification time of a file or folder.
bool setModified(const QString& path, const QDateTime& time)
{
    timespec times[2];
    times[0].tv_sec = time.toSecsSinceEpoch();
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

std::mutex s_windowsMutex;
QStringList s_windows; // versions given to the update windows; "" for an empty pointer

// Names created in a folder, in the order the system reports them.
class CreationWatch
{
public:
    explicit CreationWatch(const QString& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0) {
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE);
        }
    }
    ~CreationWatch()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    QStringList created() const
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while (m_fd >= 0 && (length = ::read(m_fd, buffer, sizeof(buffer))) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                names << QFile::decodeName(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    const int m_fd;
};

// Child mode: starts as the program does (its automatic update check among the start) and asks for a
// manual check as its menu does; prints each alert's texts, and ends once the alert has come and the
// automatic check has ended. Exit code 3: that did not happen.
int startAndCheckChild()
{
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    bool alerted = false;
    DMHelperFunctionMac::setAlertPresenter([&alerted](const DMAlertRequest& alert) {
        const QStringList texts{alert.title, alert.message, alert.informativeText, alert.buttons.join('|')};
        std::printf("alert:%s\n", texts.join('\n').toUtf8().constData());
        std::fflush(stdout);
        alerted = true;
        return 0;
    });
    AppInitialization::m_instance = new AppInitialization;
    checkUpdate();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&alerted] {
        if (alerted && logHas(QStringLiteral("DMUpdatesService: Auto check update end!"))) {
            QCoreApplication::exit(0);
        }
    });
    poll.start(20);
    const int code = QCoreApplication::exec();
    DMHelperFunctionMac::setAlertPresenter({});
    AppInitialization::release();
    return code;
}

QtMessageHandler currentMessageHandler()
{
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(current);
    return current;
}

} // namespace

class TestAppInitialization : public QObject
{
    Q_OBJECT

private:
    HttpTestServer m_server;
    std::shared_ptr<RecordingCrashwatchClient> m_crashwatch = std::make_shared<RecordingCrashwatchClient>();
    QtMessageHandler m_testHandler = nullptr;
    QStringList m_created; // in the product's folder, by the start

    static QString productFolder()
    {
        return QDir::homePath() + "/Library/Application Support/Marrowby/LeafSight";
    }

private slots:
    // Starts once, as the program does, against a local update endpoint.
    void initTestCase()
    {
        QVERIFY(!IDMUpdatesService::Shared()->GetProduct());
        QVERIFY(!QFileInfo::exists(productFolder()));
        m_server.setResponse(kPath, {200, R"({"code":201})"});
        qputenv("DM_UPDATE_ENDPOINT", m_server.url(QString::fromLatin1(kPath)).toString().toUtf8());
        DMCrashwatchServiceMac::SetClient(m_crashwatch);
        DMUpdatesService::SetUpdatesWndPresenter([](std::shared_ptr<const IDMBuildVersion> version) {
            const std::lock_guard<std::mutex> lock(s_windowsMutex);
            s_windows << (version ? QString::fromStdString(version->Version()) : QString());
        });
        m_testHandler = currentMessageHandler();

        // Watched from the product's folder down; its three folders do not exist yet.
        QVERIFY(QDir().mkpath(productFolder()));
        const CreationWatch watch(productFolder());
        AppInitialization::m_instance = new AppInitialization;
        m_created = watch.created();
    }

    void cleanupTestCase()
    {
        DMUpdatesService::SetUpdatesWndPresenter(nullptr);
        DMCrashwatchServiceMac::SetClient(nullptr);
        qunsetenv("DM_UPDATE_ENDPOINT");
    }

    void foldersAreMadeInOrderBeforeAnythingIsLogged()
    {
        QCOMPARE(m_created, (QStringList{"Log", "Config", "Temp"}));
        IDMLogConfig::FlushBuffer();
        const QFileInfo logFile(QString::fromStdString(IDMLogConfig::GetLogPathFile()));
        QVERIFY(logFile.isFile());
        QCOMPARE(logFile.absolutePath(), productFolder() + "/Log");
    }

    void theFirstLogLineOpensTheRun()
    {
        const QList<LogLine> lines = readCurrentLog();
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first().level, QStringLiteral("INFO"));
        QCOMPARE(lines.first().text, QStringLiteral("Program startup: initialization in progress..."));
    }

    void theProductStartsTheAutomaticCheck()
    {
        const auto product = IDMUpdatesService::Shared()->GetProduct();
        QVERIFY(product);
        QCOMPARE(product->GetUUID(), ProductConstants::ProductId.toStdString());
        QCOMPARE(product->GetUUID(), std::string("10025"));
        QCOMPARE(product->GetVersion(), std::string("5.0.0"));
        QCOMPARE(product->GetCompanyName(), std::string("Marrowby"));

        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(kPath), 1, 20000);
        const QHash<QString, QString> form = HttpTestServer::parseForm(m_server.requests().first().body);
        QCOMPARE(form.value("product_id"), QStringLiteral("10025"));
        QCOMPARE(form.value("version"), QStringLiteral("5.0.0"));
        QTRY_VERIFY_WITH_TIMEOUT(logHas("DMUpdatesService: Current Version is newest!"), 20000);
    }

    void crashReportingStartsWithTheLog()
    {
        QCOMPARE(m_crashwatch->starts().size(), std::size_t(1));
        QCOMPARE(m_crashwatch->starts().front().key, std::string()); // no key in this edition
        const auto attachments = m_crashwatch->attachments();
        QCOMPARE(attachments.size(), std::size_t(1));
        QCOMPARE(attachments.front().fileName, IDMLogConfig::GetLogPathFile());

        // The viewer's own threads (the search's) get a signal stack through its start hook.
        bool hasStack = false;
        std::thread thread([&hasStack] {
            stack_t none{};
            none.ss_flags = SS_DISABLE;
            ::sigaltstack(&none, nullptr); // one a sanitizer may have given every thread
            vellum::runThreadStartHook();
            stack_t current{};
            hasStack = ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
        });
        thread.join();
        QVERIFY(hasStack);
    }

    void messagesOfAWorkerThreadReachTheLog()
    {
        std::unique_ptr<QThread> worker(QThread::create([] { qWarning("from a worker %d", 7); }));
        worker->start();
        QVERIFY(worker->wait(30000));
        const QList<LogLine> lines = readCurrentLog();
        static const QRegularExpression expected(
            R"(^\[Warning\] \(tst_appinitialization\.cpp:\d+\) from a worker 7$)");
        const bool found = std::any_of(lines.cbegin(), lines.cend(), [](const LogLine& line) {
            return line.level == QLatin1String("WARN") && expected.match(line.text).hasMatch();
        });
        QVERIFY(found);
    }

    void oldLogFilesAreRemoved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("months");     // age: this many months
        QTest::addColumn<qint64>("seconds"); // and this many seconds
        QTest::addColumn<bool>("removed");

        QTest::newRow("a month and a second") << "old.log" << false << 1 << qint64(1) << true;
        QTest::newRow("a year") << "older.log" << false << 12 << qint64(0) << true;
        QTest::newRow("two minutes short of a month") << "young.log" << false << 1 << qint64(-120) << false;
        QTest::newRow("20 days") << "recent.log" << false << 0 << qint64(20 * 86400) << false;
        QTest::newRow("upper-case name") << "OLD.LOG" << false << 1 << qint64(1) << true;
        QTest::newRow("another extension") << "old.txt" << false << 1 << qint64(1) << false;
        QTest::newRow("folder named like a log") << "x.log" << true << 1 << qint64(1) << false;
        QTest::newRow("file in a subfolder") << "sub/old.log" << false << 1 << qint64(1) << false;
    }

    void oldLogFilesAreRemoved()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(int, months);
        QFETCH(qint64, seconds);
        QFETCH(bool, removed);

        const QString path = logFolder() + name;
        QVERIFY(QDir().mkpath(folder ? path : QFileInfo(path).absolutePath()));
        if (!folder) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(setModified(path, QDateTime::currentDateTime().addMonths(-months).addSecs(-seconds)));
        IDMLogConfig::FlushBuffer();
        const QString today = QString::fromStdString(IDMLogConfig::GetLogPathFile());

        AppInitialization::m_instance->cleanupOldLogFiles();
        QCOMPARE(QFileInfo::exists(path), !removed);
        QVERIFY(QFileInfo::exists(today));
        if (!removed) {
            QVERIFY(folder ? QDir(path).removeRecursively() : QFile::remove(path));
        }
        QDir(logFolder() + "sub").removeRecursively();
    }

    void checkUpdateAsksForAManualCheck()
    {
        {
            const std::lock_guard<std::mutex> lock(s_windowsMutex);
            s_windows.clear();
        }
        checkUpdate();
        const std::lock_guard<std::mutex> lock(s_windowsMutex);
        QCOMPARE(s_windows, QStringList{QString()});
    }

    void aSecondStartChecksNoMoreAndKeepsTheHandlerChain()
    {
        const QString stale = logFolder() + "stale.log";
        {
            QFile file(stale);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(setModified(stale, QDateTime::currentDateTime().addMonths(-2)));

        AppInitialization second;
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(currentMessageHandler() == &logMessageHandler);
        QVERIFY(previousMessageHandler() == m_testHandler);
        QCOMPARE(m_crashwatch->starts().size(), std::size_t(2));
        const QList<LogLine> lines = readCurrentLog();
        const auto checks = std::count_if(lines.cbegin(), lines.cend(), [](const LogLine& line) {
            return line.text == QLatin1String("DMUpdatesService: Current Version:5.0.0");
        });
        QCOMPARE(int(checks), 1);
    }

    void aFailingStepDoesNotStopTheStart()
    {
        // A file where the product's folders would go: no folder and no log file can be made.
        QTemporaryDir home;
        QFile blocker(home.filePath("Library"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QByteArray realHome = qgetenv("HOME");
        const std::string realLog = logFolder().toStdString();
        qputenv("HOME", home.path().toUtf8());
        const auto before = IDMUpdatesService::Shared()->GetProduct();
        qInstallMessageHandler(m_testHandler);

        {
            AppInitialization failing;
        }
        const QtMessageHandler handler = currentMessageHandler();
        const bool logFolderMade = QFileInfo::exists(home.filePath("Library/Application Support"));
        const auto after = IDMUpdatesService::Shared()->GetProduct();
        qputenv("HOME", realHome);
        QVERIFY(IDMLogConfig::InitializeLogConfig(realLog)->Succeed());
        // The next line brings the report of the lines that could not be written.
        IDMLogConfig::Info("the log folder is back");
        IDMLogConfig::FlushBuffer();

        QVERIFY(!logFolderMade);
        QVERIFY(after && after != before);
        QVERIFY(handler == &logMessageHandler);
        QCOMPARE(m_crashwatch->starts().size(), std::size_t(3));
        const auto attachments = m_crashwatch->attachments();
        QCOMPARE(attachments.size(), std::size_t(1));
        QVERIFY(!attachments.front().data);
    }

    void theWindowIconHoldsTheSmallPicturesOnly()
    {
        // Every picture of the window icon is decoded and sent to the display with each window.
        QList<QSize> sizes = QGuiApplication::windowIcon().availableSizes();
        std::sort(sizes.begin(), sizes.end(),
                  [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
        QCOMPARE(sizes, (QList<QSize>{{16, 16}, {32, 32}, {64, 64}, {128, 128}}));
        QCOMPARE(QGuiApplication::windowIcon().pixmap(QSize(32, 32)).size(), QSize(32, 32));
    }

    void laterTakesWhatTheFirstFrameDoesNotNeedInOrder()
    {
        const QString stale = logFolder() + "stale.log";
        {
            QFile file(stale);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(setModified(stale, QDateTime::currentDateTime().addMonths(-2)));
        const auto product = IDMUpdatesService::Shared()->GetProduct();
        const std::size_t crashStarts = m_crashwatch->starts().size();
        qInstallMessageHandler(m_testHandler);
        QGuiApplication::setWindowIcon(QIcon());

        std::vector<std::function<void()>> later;
        AppInitialization deferring(
            [&later](std::function<void()> work) { later.push_back(std::move(work)); });
        // At once: the log, its handler (so that the window's construction is logged) and the icon.
        QVERIFY(currentMessageHandler() == &logMessageHandler);
        QVERIFY(!QGuiApplication::windowIcon().isNull());
        QCOMPARE(later.size(), std::size_t(3));
        QVERIFY(QFileInfo::exists(stale));
        QVERIFY(IDMUpdatesService::Shared()->GetProduct() == product);
        QCOMPARE(m_crashwatch->starts().size(), crashStarts);

        later.at(0)(); // the log's clean-up
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(IDMUpdatesService::Shared()->GetProduct() == product);
        later.at(1)(); // the product for the update service
        const auto handed = IDMUpdatesService::Shared()->GetProduct();
        QVERIFY(handed && handed != product);
        QCOMPARE(handed->GetVersion(), std::string("5.0.0"));
        QCOMPARE(m_crashwatch->starts().size(), crashStarts);
        later.at(2)(); // crash reporting
        QCOMPARE(m_crashwatch->starts().size(), crashStarts + 1);
    }

    // The program's own start and its menu's check, with a proxy variable curl cannot read: no password
    // in its log or its alerts. In a child, as the product is set once a process.
    void noProxyPasswordInTheProgramsLogOrAlerts_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("https_proxy, a bad scheme")
            << QByteArray("https_proxy") << QByteArray("foo://user:proxy-s3cret@127.0.0.1:8080");
        QTest::newRow("HTTPS_PROXY, a port out of range")
            << QByteArray("HTTPS_PROXY") << QByteArray("http://user:proxy-s3cret@127.0.0.1:99999");
        QTest::newRow("all_proxy, a space")
            << QByteArray("all_proxy") << QByteArray("http://user:proxy-s3cret@127.0.0.1 :8080");
        QTest::newRow("ALL_PROXY, no scheme")
            << QByteArray("ALL_PROXY") << QByteArray("user:proxy-s3cret@127.0.0.1:99999");
    }

    void noProxyPasswordInTheProgramsLogOrAlerts()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QTemporaryDir home;
        QUrl endpoint = m_server.url(QString::fromLatin1(kPath));
        endpoint.setScheme(QStringLiteral("https"));
        endpoint.setHost(QStringLiteral("localhost")); // a name takes the proxy; nothing is sent
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QString::fromLatin1(variable), QString::fromLatin1(value));
        environment.insert("DM_UPDATE_ENDPOINT", endpoint.toString());
        environment.insert("LEAF_TEST_START_CHILD", "1");
        environment.insert("HOME", home.path());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            environment.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
        }
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(90000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output + QString::fromUtf8(child.readAllStandardError())));

        QVERIFY2(output.contains("alert:Software Update\nUnable to connect to the update server."),
                 qPrintable(output));
        QVERIFY2(!output.contains("s3cret"), qPrintable(output));
        const QDir logs(home.path() + ProductConstants::ProductLogDir);
        const QStringList files = logs.entryList({"*.log"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        int mentioned = 0;
        for (const LogLine& line : leaftest::readLog(logs.filePath(files.first()))) {
            QVERIFY2(!line.text.contains("s3cret"), qPrintable(line.text));
            mentioned += line.text.contains("***@127.0.0.1") ? 1 : 0;
        }
        // The automatic check and the manual one each say why they failed.
        QVERIFY(mentioned >= 2);
    }

    void releaseEndsTheServices()
    {
        AppInitialization::release();
        QVERIFY(!AppInitialization::m_instance);
        QVERIFY(currentMessageHandler() == m_testHandler);
        QCOMPARE(readCurrentLog().last().text, QStringLiteral("Program is exiting."));
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Marrowby");
    QCoreApplication::setApplicationName("Marrowby Leaf Sight");
    QApplication::setQuitOnLastWindowClosed(false);
    if (qEnvironmentVariableIsSet("LEAF_TEST_START_CHILD")) {
        return startAndCheckChild();
    }
    TestAppInitialization test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appinitialization.moc"
