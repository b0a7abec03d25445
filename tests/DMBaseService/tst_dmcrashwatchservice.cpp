#include "dmbaseservice.h"
#include "dmcrashwatchservicemac.h"
#include "idmdata.h"
#include "idmfileprovider.h"
#include "idmlogconfig.h"
#include "recordingcrashwatchclient.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>

using namespace Drummel;
using leaftest::readFile;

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

// Child mode: starts crash reporting with the local client, then faults or aborts.
[[noreturn]] void crashChild(const char* how)
{
    IDMCrashwatchService::StartCrashwatchWith("");
    if (std::strcmp(how, "fault") == 0) {
        writeToABadAddress();
    }
    std::abort();
}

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

    void theWholeLogFileIsTheOneAttachment()
    {
        IDMLogConfig::Info("a line before crash reporting starts");
        IDMLogConfig::Warning("and a warning");
        IDMLogConfig::FlushBuffer();
        const QString log = QString::fromStdString(IDMLogConfig::GetLogPathFile());
        const QByteArray content = readFile(log);
        QVERIFY(content.contains("and a warning"));

        IDMCrashwatchService::StartCrashwatchWith("");
        const auto attachments = m_client->attachments();
        QCOMPARE(attachments.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(attachments.front().fileName), log);
        QVERIFY(QDir::isAbsolutePath(log));
        QCOMPARE(attachments.front().contentType, std::string("text/plain"));
        QVERIFY(attachments.front().data);
        QCOMPARE(QByteArray::fromStdString(attachments.front().data->ToString()), content);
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

    void aCrashLeavesAReportWithABacktrace_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("fault") << "fault" << 11 << "SIGSEGV";
        QTest::newRow("abort") << "abort" << 6 << "SIGABRT";
    }

    void aCrashLeavesAReportWithABacktrace()
    {
        QFETCH(QString, how);
        QFETCH(int, signal);
        QFETCH(QString, name);
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QProcess child;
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
    TestDMCrashwatchService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dmcrashwatchservice.moc"
