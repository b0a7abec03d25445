#include "dmbaseservice.h"
#include "dmcrashwatchservicemac.h"
#include "dmdispatchqueue.h"
#include "idmdata.h"
#include "idmfileprovider.h"
#include "idmhttpfetch.h"
#include "idmlogconfig.h"
#include "recordingcrashwatchclient.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>

#include <sys/stat.h>

using namespace Drummel;
using leaftest::readFile;
using leaftest::residentBytes;

namespace {

enum class Form
{
    Text,
    Format,
    FormatList,
    Error,
};

void fatalWithList(const std::string& tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    IDMCrashwatchService::Fatal(tag, format, args);
    va_end(args);
}

QDir crashwatchdb()
{
    return QDir(QString::fromStdString(IDMCrashwatchService::GetCrashwatchdb()));
}

// Kept out of line, so that the backtrace shows a frame of this program at the fault.
__attribute__((noinline)) void writeToABadAddress()
{
    *reinterpret_cast<volatile int*>(std::uintptr_t(16)) = 1;
}

volatile bool s_deeper = true;

// Calls itself until the stack is gone; the frame is kept large and alive after the call.
__attribute__((noinline)) int overflowTheStack(int depth)
{
    volatile char frame[1024];
    frame[depth % sizeof(frame)] = char(depth);
    const int below = s_deeper ? overflowTheStack(depth + 1) : 0;
    return below + frame[(depth + 1) % sizeof(frame)];
}

// Child mode: starts crash reporting with the local client, then faults, aborts or overflows the
// stack of a thread started through Qt.
[[noreturn]] void crashChild(const char* how)
{
    IDMCrashwatchService::StartCrashwatchWith("");
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer can deadlock in its own reports when a fault on the main thread meets one on
    // another thread: there the pool's threads end first.
    if (std::strncmp(how, "overflow-", 9) != 0 || std::strcmp(how, "overflow-main") == 0) {
        QThreadPool::globalInstance()->waitForDone();
    }
#endif
    if (std::strcmp(how, "fault") == 0) {
        writeToABadAddress();
    }
    if (std::strcmp(how, "overflow-thread-pool") == 0) {
        QThreadPool::globalInstance()->start([] { overflowTheStack(0); });
        QThread::sleep(60);
    } else if (std::strcmp(how, "overflow-foundation") == 0) {
        // A fetch's callback runs on the foundation thread; a refused address calls back at once.
        const auto fetch = IDMHTTPFetch::MallocHTTPFetch("ftp://127.0.0.1/", HTTPFetchMethodPost);
        fetch->Start(
            [](std::shared_ptr<const IDMData>, std::shared_ptr<const IDMError>) { overflowTheStack(0); }, 10);
        QThread::sleep(60);
    } else if (std::strcmp(how, "overflow-global-queue") == 0) {
        DMDispatchQueue::asyncGlobal([] { overflowTheStack(0); });
        QThread::sleep(60);
    } else if (std::strcmp(how, "overflow-main") == 0) {
        overflowTheStack(0);
    }
    std::abort();
}

// Child mode: starts crash reporting over the log folder as the parent left it, then reports an event.
int startChild(const char* folder)
{
    IDMLogConfig::InitializeLogConfig(folder);
    IDMCrashwatchService::StartCrashwatchWith("");
    IDMCrashwatchService::Fatal("child", std::string("started"));
    return 0;
}

// The events that the local client wrote since the names in before were taken.
QList<QJsonObject> eventsSince(const QStringList& before)
{
    QList<QJsonObject> events;
    for (const QString& name : crashwatchdb().entryList({"*.json"}, QDir::Files)) {
        if (!before.contains(name)) {
            events << QJsonDocument::fromJson(readFile(crashwatchdb().filePath(name))).object();
        }
    }
    return events;
}

// The stored content of an event's only attachment.
QByteArray storedAttachment(const QJsonObject& event)
{
    const QJsonArray attachments = event.value("attachments").toArray();
    if (attachments.size() != 1) {
        return QByteArray("no single attachment");
    }
    return readFile(crashwatchdb().filePath(attachments.first().toObject().value("stored_as").toString()));
}

constexpr qint64 kAttachmentBound = 256 * 1024;

} // namespace

class TestDMCrashwatchService : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<RecordingCrashwatchClient> m_client;

private slots:
    void initTestCase()
    {
        QVERIFY(IDMLogConfig::InitializeLogConfig(m_dir.filePath("Log").toStdString())->Succeed());
    }

    void init()
    {
        m_client = std::make_shared<RecordingCrashwatchClient>();
        DMCrashwatchServiceMac::SetClient(m_client);
    }

    void cleanupTestCase() { DMCrashwatchServiceMac::SetClient(nullptr); }

    void crashwatchdbIsMadeOnFirstUse()
    {
        const QString expected = QString::fromStdString(
            IDMFileProvider::AppendPathComponent(IDMFileProvider::GetTmpPath(), "crashwatchdb"));
        QVERIFY(!QFileInfo::exists(expected));
        QCOMPARE(QString::fromStdString(IDMCrashwatchService::GetCrashwatchdb()), expected);
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(QString::fromStdString(IDMCrashwatchService::GetCrashwatchdb()), expected);
    }

    void startPassesTheOptions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty key") << "";
        QTest::newRow("key") << "leafsight-reports-7";
        QTest::newRow("UTF-8 key") << QString::fromUtf8("schl\xc3\xbcssel");
    }

    void startPassesTheOptions()
    {
        QFETCH(QString, key);
        const auto result = IDMCrashwatchService::StartCrashwatchWith(key.toStdString());
        QVERIFY(result && result->Succeed());
        QCOMPARE(result->Code(), int(DMErrorCodeSucceed));
        QCOMPARE(result->ShortName(), std::string("Succeed"));
        QCOMPARE(result->Message(), std::string("Operation was succeed"));
        QCOMPARE(result->Function(), std::string("StartCrashwatchWith"));
        QVERIFY(QString::fromStdString(result->File()).endsWith("idmcrashwatchservice.cpp"));

        QCOMPARE(m_client->starts().size(), std::size_t(1));
        const DMCrashwatchOptions options = m_client->starts().front();
        QCOMPARE(QString::fromStdString(options.key), key);
        QCOMPARE(options.trackAppHangs, false);
        QCOMPARE(options.sendDefaultPersonalData, true);

        const auto own = DMCrashwatchServiceMac::StartCrashwatchWith(key.toStdString());
        QVERIFY(own && own->Succeed());
        QVERIFY(QString::fromStdString(own->File()).endsWith("dmcrashwatchservicemac.cpp"));
    }

    void theLogFileIsTheOneAttachment()
    {
        IDMLogConfig::Info("a line before crash reporting starts");
        IDMLogConfig::Warning("and a warning");
        IDMLogConfig::FlushBuffer();
        const QString log = QString::fromStdString(IDMLogConfig::GetLogPathFile());

        IDMCrashwatchService::StartCrashwatchWith("");
        const auto attachments = m_client->attachments();
        QCOMPARE(attachments.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(attachments.front().fileName), log);
        QVERIFY(QDir::isAbsolutePath(log));
        QCOMPARE(attachments.front().contentType, std::string("text/plain"));
        // Read when an event is made: the lines written since the start are in it.
        QVERIFY(attachments.front().read);
        IDMLogConfig::Info("a line after the start");
        IDMLogConfig::FlushBuffer();
        const auto data = attachments.front().read();
        QVERIFY(data);
        QCOMPARE(QByteArray::fromStdString(data->ToString()), readFile(log));
        QVERIFY(readFile(log).contains("a line after the start"));
    }

    void aLogFileThatCannotBeReadStillStarts()
    {
        QTemporaryDir empty;
        QVERIFY(IDMLogConfig::InitializeLogConfig(empty.filePath("Log").toStdString())->Succeed());
        const std::string log = IDMLogConfig::GetLogPathFile();
        QVERIFY(!QFileInfo::exists(QString::fromStdString(log))); // no line written yet
        const auto result = IDMCrashwatchService::StartCrashwatchWith("");
        QVERIFY(IDMLogConfig::InitializeLogConfig(m_dir.filePath("Log").toStdString())->Succeed());

        QVERIFY(result->Succeed());
        QCOMPARE(m_client->starts().size(), std::size_t(1));
        const auto attachments = m_client->attachments();
        QCOMPARE(attachments.size(), std::size_t(1));
        QCOMPARE(attachments.front().fileName, log);
        QVERIFY(!attachments.front().data);
        QVERIFY(!attachments.front().read());
    }

    void fatalForms_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QByteArray>("text"); // message, format or error text; null: a null one
        QTest::addColumn<int>("argument");    // for the formats
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("message");

        const QByteArray null;
        QTest::newRow("text") << int(Form::Text) << QByteArray("disk full") << 0 << true << "disk full";
        QTest::newRow("empty text is sent too") << int(Form::Text) << QByteArray("") << 0 << true << "";
        QTest::newRow("text with percent signs")
            << int(Form::Text) << QByteArray("50% %s") << 0 << true << "50% %s";
        QTest::newRow("format") << int(Form::Format) << QByteArray("%d items") << 3 << true << "3 items";
        QTest::newRow("argument list")
            << int(Form::FormatList) << QByteArray("%d items") << 3 << true << "3 items";
        QTest::newRow("empty format") << int(Form::Format) << QByteArray("") << 0 << false << "";
        QTest::newRow("empty format, argument list")
            << int(Form::FormatList) << QByteArray("") << 0 << false << "";
        QTest::newRow("null format") << int(Form::Format) << null << 0 << false << "";
        QTest::newRow("null format, argument list") << int(Form::FormatList) << null << 0 << false << "";
        QTest::newRow("format giving no text") << int(Form::Format) << QByteArray("%.0d") << 0 << false << "";
        QTest::newRow("error text is never a format")
            << int(Form::Error) << QByteArray("cannot open %s: 100%") << 0 << true << "cannot open %s: 100%";
        // A report leaves the machine: no password of an address goes with it.
        QTest::newRow("text with a proxy's password")
            << int(Form::Text) << QByteArray("Unsupported proxy scheme for 'foo://u:s3cret@proxy:1'") << 0
            << true << "Unsupported proxy scheme for 'foo://***@proxy:1'";
        QTest::newRow("format with an address without //")
            << int(Form::Format) << QByteArray("refused u:s3cret@host/%d") << 7 << true
            << "refused ***@host/7";
        QTest::newRow("empty error text") << int(Form::Error) << QByteArray("") << 0 << false << "";
        QTest::newRow("null error") << int(Form::Error) << null << 0 << false << "";
    }

    void fatalForms()
    {
        QFETCH(int, form);
        QFETCH(QByteArray, text);
        QFETCH(int, argument);
        QFETCH(bool, sent);
        QFETCH(QString, message);

        const std::string tag = "render";
        const char* format = text.isNull() ? nullptr : text.constData();
        switch (Form(form)) {
        case Form::Text:
            IDMCrashwatchService::Fatal(tag, text.toStdString());
            break;
        case Form::Format:
            IDMCrashwatchService::Fatal(tag, format, argument);
            break;
        case Form::FormatList:
            fatalWithList(tag, format, argument);
            break;
        case Form::Error:
            IDMCrashwatchService::Fatal(tag, text.isNull()
                                                 ? std::shared_ptr<const IDMError>()
                                                 : IDMError::MallocError(__FILE__, __LINE__, __func__, -1,
                                                                         "Error", text.toStdString()));
            break;
        }

        const auto events = m_client->events();
        QCOMPARE(events.size(), std::size_t(sent ? 1 : 0));
        if (sent) {
            QCOMPARE(QString::fromStdString(events.front().message), message);
            QCOMPARE(events.front().tags, (std::map<std::string, std::string>{{"tag", "render"}}));
        }
    }

    void localClientKeepsEventsAsJsonFiles()
    {
        DMCrashwatchServiceMac::SetClient(nullptr);
        IDMLogConfig::Info("the log as the event sees it");
        IDMLogConfig::FlushBuffer();
        const QString log = QString::fromStdString(IDMLogConfig::GetLogPathFile());
        IDMCrashwatchService::StartCrashwatchWith("");
        const QStringList before = crashwatchdb().entryList({"*.json"}, QDir::Files);

        IDMCrashwatchService::Fatal("ui", std::string("the window is gone"));
        QStringList added = crashwatchdb().entryList({"*.json"}, QDir::Files);
        for (const QString& name : before) {
            added.removeAll(name);
        }
        QCOMPARE(added.size(), 1);
        const QJsonObject event =
            QJsonDocument::fromJson(readFile(crashwatchdb().filePath(added.first()))).object();
        QCOMPARE(event.value("message").toString(), QStringLiteral("the window is gone"));
        QCOMPARE(event.value("tags").toObject(), (QJsonObject{{"tag", "ui"}}));
        QCOMPARE(event.value("event_id").toString() + ".json", added.first());
        const QJsonArray attachments = event.value("attachments").toArray();
        QCOMPARE(attachments.size(), 1);
        const QJsonObject attachment = attachments.first().toObject();
        QCOMPARE(attachment.value("filename").toString(), log);
        QCOMPARE(attachment.value("content_type").toString(), QStringLiteral("text/plain"));
        const QByteArray stored = readFile(crashwatchdb().filePath(attachment.value("stored_as").toString()));
        QVERIFY(stored.contains("the log as the event sees it"));
        QCOMPARE(attachment.value("length").toInt(), stored.size());
    }

    // The attachment is the log as it is when the event is made, not as it was at the start.
    void theAttachmentIsTakenWhenTheEventIsMade()
    {
        DMCrashwatchServiceMac::SetClient(nullptr);
        IDMCrashwatchService::StartCrashwatchWith("");
        IDMLogConfig::Info("a line written after crash reporting started");
        IDMLogConfig::FlushBuffer();
        const QStringList before = crashwatchdb().entryList({"*.json"}, QDir::Files);
        IDMCrashwatchService::Fatal("ui", std::string("later"));
        const QList<QJsonObject> events = eventsSince(before);
        QCOMPARE(events.size(), 1);
        QVERIFY(storedAttachment(events.first()).contains("a line written after crash reporting started"));
    }

    // A log of hundreds of MiB is never read whole: the start costs no memory for it, and the event
    // carries its last part only, up to the end.
    void aHugeLogCostsNothingAtTheStart()
    {
        QTemporaryDir dir;
        QVERIFY(IDMLogConfig::InitializeLogConfig(dir.filePath("Log").toStdString())->Succeed());
        const QString log = QString::fromStdString(IDMLogConfig::GetLogPathFile());
        {
            QFile file(log);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(300 * 1024 * 1024)); // sparse: costs no disk
            QVERIFY(file.seek(file.size()));
            const QByteArray line = QByteArray(200, 'x') + '\n';
            for (int i = 0; i < 4096; ++i) {
                file.write(line);
            }
            file.write("the last line before the start\n");
        }
        DMCrashwatchServiceMac::SetClient(nullptr);
        const qint64 memoryBefore = residentBytes();
        IDMCrashwatchService::StartCrashwatchWith("");
        const qint64 grown = residentBytes() - memoryBefore;
        const QStringList before = crashwatchdb().entryList({"*.json"}, QDir::Files);
        IDMCrashwatchService::Fatal("ui", std::string("with a huge log"));
        QVERIFY(IDMLogConfig::InitializeLogConfig(m_dir.filePath("Log").toStdString())->Succeed());

        QVERIFY2(grown < 32 * 1024 * 1024, qPrintable(QString::number(grown)));
        const QList<QJsonObject> events = eventsSince(before);
        QCOMPARE(events.size(), 1);
        const QByteArray stored = storedAttachment(events.first());
        QVERIFY2(stored.size() <= kAttachmentBound, qPrintable(QString::number(stored.size())));
        QVERIFY(stored.size() >= kAttachmentBound / 2);
        QVERIFY(stored.endsWith("the last line before the start\n"));
    }

    // A folder or a FIFO in place of the day's log neither aborts nor blocks the start.
    void aStrangeLogFileNeverStopsTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO") << "fifo";
    }

    void aStrangeLogFileNeverStopsTheStart()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString folder = dir.filePath("Log");
        QVERIFY(QDir().mkpath(folder));
        const QString day = QDir(folder).filePath(QDate::currentDate().toString("yyyy-MM-dd") + ".log");
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(day));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(day).constData(), 0600), 0);
        }
        const QStringList before = crashwatchdb().entryList({"*.json"}, QDir::Files);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--start-child", folder});
        const bool ended = child.waitForFinished(60000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray output = child.readAll();
        QVERIFY2(ended, "the start hangs");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        const QList<QJsonObject> events = eventsSince(before);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value("message").toString(), QStringLiteral("started"));
    }

    // Reports of fatal signals carry the log too; pieces of reports that a crash left unfinished go
    // after a day.
    void collectedCrashReportsCarryTheLog()
    {
        DMCrashwatchServiceMac::SetClient(nullptr);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const auto write = [](const QString& name, const QByteArray& bytes, qint64 age) {
            QFile file(crashwatchdb().filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.flush();
            const QDateTime time = QDateTime::currentDateTime().addSecs(-age);
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        };
        const QString report = QStringLiteral("%1-4242.crash").arg(now);
        write(report,
              QStringLiteral("signal 11 SIGSEGV\ntime %1\npid 4242\nbacktrace\nframe\n").arg(now).toUtf8(),
              0);
        write(QStringLiteral("%1-4243.crashing").arg(now - 3 * 86400), "signal 11", 3 * 86400);
        write(QStringLiteral("%1-4244.crashing").arg(now), "signal 11", 0);
        IDMLogConfig::Info("the last line before the report was collected");
        IDMLogConfig::FlushBuffer();
        const QStringList before = crashwatchdb().entryList({"*.json"}, QDir::Files);

        IDMCrashwatchService::StartCrashwatchWith("");
        QVERIFY(!QFileInfo::exists(crashwatchdb().filePath(report)));
        QCOMPARE(crashwatchdb().entryList({"*.crashing"}, QDir::Files),
                 QStringList{QStringLiteral("%1-4244.crashing").arg(now)});
        const QList<QJsonObject> events = eventsSince(before);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value("crash").toObject().value("pid").toInteger(), 4242);
        QVERIFY(storedAttachment(events.first()).contains("the last line before the report was collected"));
        QFile::remove(crashwatchdb().filePath(QStringLiteral("%1-4244.crashing").arg(now)));
    }

    void aCrashLeavesAReportWithABacktrace_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("fault") << "fault" << 11 << "SIGSEGV";
        QTest::newRow("abort") << "abort" << 6 << "SIGABRT";
        QTest::newRow("stack overflow on the main thread") << "overflow-main" << 11 << "SIGSEGV";
        QTest::newRow("stack overflow in Qt's shared thread pool")
            << "overflow-thread-pool" << 11 << "SIGSEGV";
        QTest::newRow("stack overflow on the foundation thread") << "overflow-foundation" << 11 << "SIGSEGV";
        QTest::newRow("stack overflow in the global queue") << "overflow-global-queue" << 11 << "SIGSEGV";
    }

    void aCrashLeavesAReportWithABacktrace()
    {
        QFETCH(QString, how);
        QFETCH(int, signal);
        QFETCH(QString, name);
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QProcess child;
        // Without the sanitizer's own signal stacks, as in the program's release build.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":use_sigaltstack=0");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"--crash-child", how});
        QVERIFY(child.waitForStarted(60000));
        const qint64 pid = child.processId();
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0,
                 "the child should have died of its fault");
        child.readAll();

        const QStringList reports = crashwatchdb().entryList({"*.crash"}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        const QList<QByteArray> lines = readFile(crashwatchdb().filePath(reports.first())).split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("signal %1 %2").arg(signal).arg(name).toUtf8());
        QCOMPARE(lines.value(2), QByteArray("pid ") + QByteArray::number(pid));
        const qsizetype backtrace = lines.indexOf("backtrace");
        QVERIFY(backtrace > 0);
        const QList<QByteArray> frames = lines.mid(backtrace + 1);
        QVERIFY2(frames.size() >= 3, lines.join('\n').constData());
        const auto inProgram = [&program](const QByteArray& frame) {
            return frame.contains(program.toUtf8());
        };
        QVERIFY2(std::any_of(frames.cbegin(), frames.cend(), inProgram), lines.join('\n').constData());

        // The next start turns the report into an event that keeps the backtrace.
        DMCrashwatchServiceMac::SetClient(nullptr);
        const QStringList before = crashwatchdb().entryList({"*.json"}, QDir::Files);
        IDMCrashwatchService::StartCrashwatchWith("");
        QVERIFY(crashwatchdb().entryList({"*.crash"}, QDir::Files).isEmpty());
        QStringList added = crashwatchdb().entryList({"*.json"}, QDir::Files);
        for (const QString& name : before) {
            added.removeAll(name);
        }
        QCOMPARE(added.size(), 1);
        const QJsonObject event =
            QJsonDocument::fromJson(readFile(crashwatchdb().filePath(added.first()))).object();
        QCOMPARE(event.value("message").toString(), "Fatal signal " + name);
        QCOMPARE(event.value("tags").toObject(), (QJsonObject{{"signal", name}}));
        const QJsonObject crash = event.value("crash").toObject();
        QCOMPARE(crash.value("signal").toInt(), signal);
        QCOMPARE(crash.value("pid").toInteger(), pid);
        const QJsonArray kept = crash.value("backtrace").toArray();
        QCOMPARE(kept.size(), frames.size() - (frames.last().isEmpty() ? 1 : 0));
        QVERIFY(std::any_of(kept.begin(), kept.end(), [&program](const QJsonValue& frame) {
            return frame.toString().contains(program);
        }));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Marrowby");
    QCoreApplication::setApplicationName("Marrowby Leaf Sight");
    if (argc == 3 && std::strcmp(argv[1], "--crash-child") == 0) {
        crashChild(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--start-child") == 0) {
        return startChild(argv[2]);
    }
    TestDMCrashwatchService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dmcrashwatchservice.moc"
