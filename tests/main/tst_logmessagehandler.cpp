#include "idmlogconfig.h"
#include "logfile.h"
#include "logmessagehandler.h"
#include "threadcputime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>
#include <limits>

using namespace Drummel;
using leaftest::LogLine;
using leaftest::readLog;

namespace {

QList<QString> s_previousMessages;

void recordPrevious(QtMsgType, const QMessageLogContext&, const QString& message)
{
    s_previousMessages << message;
}

// Child mode: logs through the installed handler until a fatal message ends the process.
[[noreturn]] void fatalChild(const char* folder)
{
    IDMLogConfig::InitializeLogConfig(folder);
    setPreviousMessageHandler(qInstallMessageHandler(logMessageHandler));
    qDebug("before the end");
    qFatal("cannot go on: %s", "disk %1 gone");
}

} // namespace

class TestLogMessageHandler : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_log;

private slots:
    void initTestCase()
    {
        QVERIFY(IDMLogConfig::InitializeLogConfig(m_dir.filePath("Log").toStdString())->Succeed());
        m_log = QString::fromStdString(IDMLogConfig::GetLogPathFile());
    }

    void lineOfEachMessage_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("level"); // empty: no line at all
        QTest::addColumn<QString>("line");

        QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("/src/main/mainwindow.cpp") << "opened"
                               << "INFO"
                               << "[Debug] (mainwindow.cpp:42) opened";
        QTest::newRow("info") << int(QtInfoMsg) << QByteArray("main.cpp") << "ready"
                              << "INFO"
                              << "[Info] (main.cpp:42) ready";
        QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("/a/b.cpp") << "careful"
                                 << "WARN"
                                 << "[Warning] (b.cpp:42) careful";
        QTest::newRow("critical is written as fatal")
            << int(QtCriticalMsg) << QByteArray("/a/b.cpp") << "broken"
            << "FATAL"
            << "[Critical] (b.cpp:42) broken";
        QTest::newRow("no file name") << int(QtWarningMsg) << QByteArray() << "somewhere"
                                      << "WARN"
                                      << "[Warning] somewhere";
        QTest::newRow("percent sequences stay")
            << int(QtWarningMsg) << QByteArray("/x/%2.cpp") << "a %1 b %3 %%"
            << "WARN"
            << "[Warning] (%2.cpp:42) a %1 b %3 %%";
        QTest::newRow("UTF-8 file name")
            << int(QtWarningMsg) << QByteArray("/src/\xc3\xa9t\xc3\xa9.cpp") << "x"
            << "WARN" << QString::fromUtf8("[Warning] (\xc3\xa9t\xc3\xa9.cpp:42) x");
        QTest::newRow("a proxy's password")
            << int(QtWarningMsg) << QByteArray("/a/b.cpp")
            << "Unsupported proxy scheme for 'foo://u:s3cret@proxy:1'"
            << "WARN"
            << "[Warning] (b.cpp:42) Unsupported proxy scheme for 'foo://***@proxy:1'";
        QTest::newRow("an address without //")
            << int(QtInfoMsg) << QByteArray("/a/b.cpp") << "refused u:s3cret@host/x"
            << "INFO"
            << "[Info] (b.cpp:42) refused ***@host/x";
        QTest::newRow("unknown type") << 5 << QByteArray("/a/b.cpp") << "dropped"
                                      << ""
                                      << "";
    }

    void lineOfEachMessage()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        QFETCH(QString, level);
        QFETCH(QString, line);

        IDMLogConfig::FlushBuffer();
        const qsizetype before = readLog(m_log).size();
        const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), 42, "function",
                                         "default");
        logMessageHandler(static_cast<QtMsgType>(type), context, message);
        if (level == QLatin1String("INFO")) {
            IDMLogConfig::FlushBuffer(); // information lines may wait in the buffer
        }
        // Warnings and worse are on disk without any further flush.
        const QList<LogLine> lines = readLog(m_log).mid(before);
        if (level.isEmpty()) {
            IDMLogConfig::FlushBuffer();
            QCOMPARE(readLog(m_log).size(), before);
            return;
        }
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().level, level);
        QCOMPARE(lines.first().text, line);
    }

    void messagesOfEveryThreadPassTheInstalledHandler()
    {
        setPreviousMessageHandler(qInstallMessageHandler(logMessageHandler));
        std::unique_ptr<QThread> worker(QThread::create([] { qWarning("from a worker %d", 7); }));
        worker->start();
        QVERIFY(worker->wait(30000));
        qCritical() << "from the test";
        qInstallMessageHandler(previousMessageHandler());

        const QList<LogLine> lines = readLog(m_log);
        QCOMPARE(lines.size() >= 2, true);
        static const QRegularExpression worker_(
            R"(^\[Warning\] \(tst_logmessagehandler\.cpp:\d+\) from a worker 7$)");
        static const QRegularExpression test(
            R"(^\[Critical\] \(tst_logmessagehandler\.cpp:\d+\) from the test$)");
        QVERIFY2(worker_.match(lines[lines.size() - 2].text).hasMatch(),
                 qPrintable(lines[lines.size() - 2].text));
        QVERIFY2(test.match(lines.last().text).hasMatch(), qPrintable(lines.last().text));
    }

    void aMessageFromInsideTheHandlerGoesToThePreviousHandler()
    {
        // A log folder that cannot exist: the foundation reports the failed write as a Qt warning,
        // emitted while the handler is still writing the line that failed.
        QFile blocker(m_dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        IDMLogConfig::InitializeLogConfig(m_dir.filePath("blocker/Log").toStdString());

        s_previousMessages.clear();
        const QtMessageHandler testHandler = qInstallMessageHandler(logMessageHandler);
        setPreviousMessageHandler(recordPrevious);
        const QMessageLogContext context("/a/b.cpp", 1, "function", "default");
        logMessageHandler(QtWarningMsg, context, "unwritable");
        QCOMPARE(s_previousMessages.size(), 1);
        QVERIFY(s_previousMessages.first().startsWith("DMFoundation2: cannot write the log file"));

        // Without a previous handler such a message is dropped, and the next one is logged normally.
        IDMLogConfig::InitializeLogConfig(m_dir.filePath("blocker/Log2").toStdString());
        setPreviousMessageHandler(nullptr);
        logMessageHandler(QtWarningMsg, context, "unwritable too");
        QVERIFY(IDMLogConfig::InitializeLogConfig(m_dir.filePath("Log").toStdString())->Succeed());
        logMessageHandler(QtWarningMsg, context, "written again");
        qInstallMessageHandler(testHandler);
        QCOMPARE(readLog(m_log).last().text, QStringLiteral("[Warning] (b.cpp:1) written again"));
        QCOMPARE(s_previousMessages.size(), 1);
    }

    // What goes past the log to the previous handler hides credentials as the log does: here the path
    // of a log folder that cannot be made, named like an address with a password.
    void aMessageToThePreviousHandlerHidesCredentials()
    {
        QFile blocker(m_dir.filePath("u:s3cret@host"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        IDMLogConfig::InitializeLogConfig(m_dir.filePath("u:s3cret@host/Log").toStdString());

        s_previousMessages.clear();
        const QtMessageHandler testHandler = qInstallMessageHandler(logMessageHandler);
        setPreviousMessageHandler(recordPrevious);
        logMessageHandler(QtWarningMsg, QMessageLogContext("/a/b.cpp", 1, "function", "default"),
                          "unwritable");
        setPreviousMessageHandler(nullptr);
        qInstallMessageHandler(testHandler);
        QVERIFY(IDMLogConfig::InitializeLogConfig(m_dir.filePath("Log").toStdString())->Succeed());

        QCOMPARE(s_previousMessages.size(), 1);
        QVERIFY2(s_previousMessages.first().startsWith("DMFoundation2: cannot write the log file "),
                 qPrintable(s_previousMessages.first()));
        QVERIFY2(s_previousMessages.first().contains("***@host/Log/"),
                 qPrintable(s_previousMessages.first()));
        QVERIFY2(!s_previousMessages.first().contains("s3cret"), qPrintable(s_previousMessages.first()));
    }

    // A warning used to wait for the disk (some milliseconds each): now it reaches the file at once and
    // sleeps about as long as an information line does; only fatal lines wait for the disk. Timed is the
    // time the thread sleeps, which the machine's other work does not add to.
    void warningsDoNotWaitForTheDisk()
    {
        if (!leaftest::ThreadSleepTimer().valid()) {
            QSKIP("this system keeps no account of a thread's time in the run queue");
        }
        const QMessageLogContext context("/a/b.cpp", 1, "function", "default");
        const auto fastestOf3 = [&context](QtMsgType type) {
            qint64 fastest = std::numeric_limits<qint64>::max();
            for (int round = 0; round < 3; ++round) {
                leaftest::ThreadSleepTimer timer;
                for (int i = 0; i < 300; ++i) {
                    logMessageHandler(type, context, QStringLiteral("line %1 of many").arg(i));
                }
                fastest = qMin(fastest, timer.nsecsElapsed());
            }
            return fastest;
        };
        IDMLogConfig::FlushBuffer();
        const qint64 information = fastestOf3(QtInfoMsg);
        const qint64 warnings = fastestOf3(QtWarningMsg);
        QVERIFY2(warnings < 10 * information + 50 * 1000 * 1000,
                 qPrintable(QStringLiteral("300 warnings slept %1 ms, 300 information lines %2 ms")
                                .arg(warnings / 1e6)
                                .arg(information / 1e6)));
        // Each of them is in the file all the same.
        QCOMPARE(readLog(m_log).last().text, QStringLiteral("[Warning] (b.cpp:1) line 299 of many"));
    }

    void fatalLineIsOnDiskBeforeTheAbort()
    {
        QTemporaryDir folder;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--fatal-child", folder.path()});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QStringList logs = QDir(folder.path()).entryList({"*.log"}, QDir::Files);
        QCOMPARE(logs.size(), 1);
        const QList<LogLine> lines = readLog(QDir(folder.path()).filePath(logs.first()));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].level, QStringLiteral("INFO"));
        QVERIFY2(lines[0].text.contains(
                     QRegularExpression(R"(^\[Debug\] \(tst_logmessagehandler\.cpp:\d+\) before the end$)")),
                 qPrintable(lines[0].text));
        QCOMPARE(lines[1].level, QStringLiteral("FATAL"));
        QVERIFY2(lines[1].text.contains(QRegularExpression(
                     R"(^\[Fatal\] \(tst_logmessagehandler\.cpp:\d+\) cannot go on: disk %1 gone$)")),
                 qPrintable(lines[1].text));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--fatal-child") == 0) {
        fatalChild(argv[2]);
    }
    TestLogMessageHandler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logmessagehandler.moc"
