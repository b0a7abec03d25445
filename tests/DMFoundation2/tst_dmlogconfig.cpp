#include "idmerror.h"
#include "idmlogconfig.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace Drummel;

namespace {

std::atomic<int> s_foundationWarnings{0};

void countFoundationWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("DMFoundation2: cannot write the log file"))) {
        ++s_foundationWarnings;
    }
}

QStringList logTexts(const QString& path, QStringList* levels = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression line(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (INFO|WARN|FATAL) \[\d+\] (.*)$)"));
    QStringList texts;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == lines.size() - 1 && lines[i].isEmpty()) {
            break; // after the last line break
        }
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(lines[i]));
        texts << (match.hasMatch() ? match.captured(2)
                                   : QStringLiteral("MALFORMED: ") + QString::fromUtf8(lines[i]));
        if (levels) {
            *levels << match.captured(1);
        }
    }
    return texts;
}

} // namespace

class TestDMLogConfig : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(IDMLogConfig::GetLogPathFile().empty());
        m_folder = m_dir.filePath("Log/");
        QVERIFY(IDMLogConfig::InitializeLogConfig(m_folder.toStdString())->Succeed());
        QVERIFY(QFileInfo(m_folder).isDir());
    }

    void oneFileADayInTheFolder()
    {
        QCOMPARE(QString::fromStdString(IDMLogConfig::GetLogPathFile()),
                 QDir(m_folder).filePath(QDate::currentDate().toString("yyyy-MM-dd") + ".log"));
    }

    void flushPutsBufferedLinesOnDisk()
    {
        const QString path = QString::fromStdString(IDMLogConfig::GetLogPathFile());
        IDMLogConfig::FlushBuffer();
        const qsizetype before = logTexts(path).size();
        IDMLogConfig::Info("first buffered line");
        IDMLogConfig::Info("second buffered line");
        IDMLogConfig::FlushBuffer();
        QCOMPARE(logTexts(path).mid(before), (QStringList{"first buffered line", "second buffered line"}));
    }

    void levelsAndFormats()
    {
        const QString path = QString::fromStdString(IDMLogConfig::GetLogPathFile());
        IDMLogConfig::FlushBuffer();
        const qsizetype before = logTexts(path).size();
        IDMLogConfig::Info("plain %s stays");
        IDMLogConfig::Warning("warned");
        IDMLogConfig::Fatal(std::string("100% sure %s %n"));
        IDMLogConfig::Fatal("%s failed with %d", "download", 7);
        IDMLogConfig::Printf("DMUpdatesService: Current Version:%s", "5.0.0");
        IDMLogConfig::FlushBuffer();
        QStringList levels;
        const QStringList texts = logTexts(path, &levels).mid(before);
        QCOMPARE(texts, (QStringList{"plain %s stays", "warned", "100% sure %s %n", "download failed with 7",
                                     "DMUpdatesService: Current Version:5.0.0"}));
        QCOMPARE(levels.mid(before), (QStringList{"INFO", "WARN", "FATAL", "FATAL", "INFO"}));
    }

    // Texts from outside (a server's answer, a file name) can never start a line of their own or turn
    // the rest of a line around.
    void controlCharactersAreEscaped_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("forged line") << QByteArray("5.0.1\n2026-01-01 00:00:00.000 INFO [1] forged")
                                     << "5.0.1\\n2026-01-01 00:00:00.000 INFO [1] forged";
        QTest::newRow("file name with a line break")
            << QByteArray("cannot open /tmp/a\r\nb.pdf") << "cannot open /tmp/a\\r\\nb.pdf";
        QTest::newRow("tab and escape") << QByteArray("a\tb\x1b[2Jc\x7f") << "a\\tb\\x1b[2Jc\\x7f";
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << "a\\x00b";
        QTest::newRow("C1 next line") << QByteArray("a\xc2\x85"
                                                    "b")
                                      << "a\\u0085b";
        QTest::newRow("line and paragraph separators") << QByteArray("a\xe2\x80\xa8"
                                                                     "b\xe2\x80\xa9"
                                                                     "c")
                                                       << "a\\u2028b\\u2029c";
        QTest::newRow("bidi overrides") << QByteArray("file\xe2\x80\xae"
                                                      "fdp.exe\xe2\x81\xa6"
                                                      "x")
                                        << "file\\u202efdp.exe\\u2066x";
        QTest::newRow("bytes that are no UTF-8") << QByteArray("a\x85\xff"
                                                               "b")
                                                 << "a\\x85\\xffb";
        QTest::newRow("ordinary UTF-8 stays")
            << QByteArray("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \\n")
            << QString::fromUtf8("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \\n");
    }

    void controlCharactersAreEscaped()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, written);
        const QString path = QString::fromStdString(IDMLogConfig::GetLogPathFile());
        IDMLogConfig::FlushBuffer();
        const qsizetype before = logTexts(path).size();
        IDMLogConfig::Warning(text.toStdString());
        IDMLogConfig::Printf("%s", text.constData());
        IDMLogConfig::FlushBuffer();
        const QString expectedPrintf = written.left(text.indexOf('\0') < 0 ? written.size() : 1);
        QCOMPARE(logTexts(path).mid(before), (QStringList{written, expectedPrintf}));
    }

    // User information in anything address-like is hidden, with a scheme or without, wherever the text
    // goes: the redaction itself, a log line, an error's message. Text without a password stays: an
    // e-mail address or "a@b" names no secret, and paths, times and IPv6 addresses must stay readable.
    void credentialsAreHidden_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("curl, a bad proxy scheme")
            << "Unsupported proxy scheme for 'foo://user:s3cret@127.0.0.1:8080'"
            << "Unsupported proxy scheme for 'foo://***@127.0.0.1:8080'";
        QTest::newRow("curl, a space in the password")
            << "Unsupported proxy syntax in 'http://user:s3cret pw@proxy:1'"
            << "Unsupported proxy syntax in 'http://***@proxy:1'";
        QTest::newRow("curl, a leading space") << "in \" http://user:s3cret@proxy:1\""
                                               << "in \" http://***@proxy:1\"";
        QTest::newRow("no scheme") << "u:s3cret@host/x"
                                   << "***@host/x";
        QTest::newRow("mailto") << "mailto:u:s3cret@host"
                                << "mailto:***@host";
        QTest::newRow("a scheme without slashes") << "http:u:s3cret@host/x"
                                                  << "http:***@host/x";
        QTest::newRow("backslashes") << R"(http:\\u:s3cret@host\x)"
                                     << R"(http:\\***@host\x)";
        QTest::newRow("slash and backslash") << R"(http:/\u:s3cret@host)"
                                             << R"(http:/\***@host)";
        QTest::newRow("no scheme, two slashes") << "//u:s3cret@host"
                                                << "//***@host";
        QTest::newRow("a token alone") << "https://s3cret@host/x"
                                       << "https://***@host/x";
        QTest::newRow("an @ in the password") << "https://u:s3c@ret@host/"
                                              << "https://***@host/";
        QTest::newRow("a slash in the password") << "http://u:s3c/ret@host"
                                                 << "http://***@host";
        QTest::newRow("a quote in the password") << "'http://u:s3c'ret@host'"
                                                 << "'http://***@host'";
        QTest::newRow("in brackets") << "(proxy u:s3cret@host)"
                                     << "(proxy ***@host)";
        QTest::newRow("quoted inside a word") << "proxy='http://u:s3cret two@host'"
                                              << "proxy='http://***@host'";
        QTest::newRow("a JSON member") << R"({"download_url":"u:s3cret@host/x"})"
                                       << R"({"download_url":"***@host/x"})";
        QTest::newRow("two addresses") << "from https://a:s3cret@h1/ to b:s3cret@h2"
                                       << "from https://***@h1/ to ***@h2";
        QTest::newRow("an IPv6 host") << "http://u:s3cret@[fe80::1]:8080/"
                                      << "http://***@[fe80::1]:8080/";
        QTest::newRow("beside UTF-8") << QString::fromUtf8("caf\xc3\xa9 u:s3cret@h\xc3\xb4te")
                                      << QString::fromUtf8("caf\xc3\xa9 ***@h\xc3\xb4te");
        // Nothing to hide: shown as they are.
        const struct
        {
            const char* name;
            const char* text;
        } unchanged[] = {
            {"an address without user information", "https://host:8080/x?q=1#f"},
            {"an empty user", "https://@host"},
            {"an e-mail address", "write to support@example.com"},
            {"a@b", "a@b"},
            {"a path", "/home/me/Documents/report 1.pdf"},
            {"a path with an @", "/home/me/pic@2x.png"},
            {"a drive path with an @", R"(C:\Users\me\pic@2x.png)"},
            {"a URL path with an @", "https://host/people/@me"},
            {"times", "checked at 12:30, again at 12:30:45 by me@host"},
            {"IPv6 addresses", "[fe80::1%eth0]:8080 and http://[::1]:8080/x and user@[::1]"},
            {"apostrophes", "don't 'quote' me@host"},
        };
        for (const auto& row : unchanged) {
            QTest::newRow(row.name) << QString::fromUtf8(row.text) << QString::fromUtf8(row.text);
        }
    }

    void credentialsAreHidden()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(IDMLogConfig::Redacted(text.toStdString())), shown);
        const QString path = QString::fromStdString(IDMLogConfig::GetLogPathFile());
        IDMLogConfig::FlushBuffer();
        const qsizetype before = logTexts(path).size();
        IDMLogConfig::Warning(text.toStdString());
        IDMLogConfig::Printf("%s", text.toUtf8().constData());
        IDMLogConfig::FlushBuffer();
        QCOMPARE(logTexts(path).mid(before), (QStringList{shown, shown}));
        const auto error = IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeNetwork,
                                                 "NetworkError", text.toStdString());
        QCOMPARE(QString::fromStdString(error->Message()), shown);
    }

    // An address shows neither its user information, nor its query and fragment; one without a host (a
    // scheme and "//") that holds an '@' cannot be read as an address and is not shown at all.
    void addressesAsShown_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        const QString unreadable = QStringLiteral("(an address that cannot be read)");
        QTest::newRow("user, password, query, fragment") << "https://u:s3cret@host:8443/x?token=s3cret#s3cret"
                                                         << "https://host:8443/x";
        QTest::newRow("a token alone") << "https://s3cret@host/x"
                                       << "https://host/x";
        QTest::newRow("no scheme") << "//u:s3cret@host/x"
                                   << "//host/x";
        QTest::newRow("none of it") << "https://host/x"
                                    << "https://host/x";
        QTest::newRow("a password in the path") << "https://host/u:s3cret@x"
                                                << "https://***@x";
        QTest::newRow("without //") << "u:s3cret@host/x" << unreadable;
        QTest::newRow("without //, a port") << "u:s3cret@host:8443/x" << unreadable;
        QTest::newRow("mailto") << "mailto:u:s3cret@host" << unreadable;
        QTest::newRow("a scheme without //") << "https:u:s3cret@host/x" << unreadable;
        QTest::newRow("backslashes") << R"(http:\\u:s3cret@host\x)" << unreadable;
        QTest::newRow("a backslash and a slash") << R"(https:\/u:s3cret@host)" << unreadable;
        QTest::newRow("a space") << "https://u:s3cret@ho st/x" << unreadable;
        QTest::newRow("a file, no @") << "file:///etc/hostname"
                                      << "file:///etc/hostname";
        QTest::newRow("nothing") << "" << unreadable;
    }

    void addressesAsShown()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(IDMLogConfig::Address(address.toStdString())), shown);
    }

    // Something else than a regular file of the folder in place of the day's file is kept aside and a
    // new file is made; nothing is ever written through it. In a child, so that a blocking open fails
    // the test instead of hanging it.
    void aStrangeDayFileIsKeptAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a file outside") << "link";
        QTest::newRow("dangling link to outside") << "dangling";
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO") << "fifo";
    }

    void aStrangeDayFileIsKeptAside()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Log"));
        QVERIFY(QDir().mkpath(folder));
        const QString day = QDir(folder).filePath(QDate::currentDate().toString("yyyy-MM-dd") + ".log");
        const QString outside = dir.filePath(QStringLiteral("outside.txt"));
        if (kind == "link") {
            QFile file(outside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("precious\n");
            file.close();
        }
        if (kind == "link" || kind == "dangling") {
            QVERIFY(QFile::link(outside, day));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(day));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(day).constData(), 0600), 0);
        }

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DM_LOG_CHILD_FOLDER"), folder);
        environment.insert(QStringLiteral("DM_LOG_CHILD_FLUSH"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        const bool ended = child.waitForFinished(60000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(ended, "the child hangs on the day's file");
        QCOMPARE(child.exitCode(), 0);

        QVERIFY(QFileInfo(day).isFile() && !QFileInfo(day).isSymLink());
        QCOMPARE(logTexts(day), (QStringList{QStringLiteral("first"), QStringLiteral("last")}));
        if (kind == "link") {
            QFile file(outside);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("precious\n"));
        } else {
            QVERIFY(!QFileInfo::exists(outside) && !QFileInfo(outside).isSymLink());
        }
        const QFileInfoList aside = QDir(folder).entryInfoList({QFileInfo(day).fileName() + ".bad-*"},
                                                               QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(aside.first().isSymLink(), kind == "link" || kind == "dangling");
        QCOMPARE(aside.first().isDir(), kind == "folder");
    }

    void linesFromManyThreadsArriveWhole()
    {
        const QString path = QString::fromStdString(IDMLogConfig::GetLogPathFile());
        IDMLogConfig::FlushBuffer();
        const qsizetype before = logTexts(path).size();

        constexpr int kThreads = 8;
        constexpr int kLines = 400;
        const std::string payload(180, 'x');
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back(QThread::create([t, &payload] {
                for (int n = 0; n < kLines; ++n) {
                    const std::string text =
                        "thread " + std::to_string(t) + " line " + std::to_string(n) + " " + payload;
                    switch (n % 3) {
                    case 0:
                        IDMLogConfig::Info(text);
                        break;
                    case 1:
                        IDMLogConfig::Warning(text);
                        IDMLogConfig::FlushBuffer();
                        break;
                    default:
                        IDMLogConfig::Printf("%s", text.c_str());
                    }
                }
            }));
            threads.back()->start();
        }
        for (const auto& thread : threads) {
            QVERIFY(thread->wait(60000));
        }
        IDMLogConfig::FlushBuffer();

        const QStringList texts = logTexts(path).mid(before);
        QCOMPARE(texts.size(), kThreads * kLines);
        std::vector<int> next(kThreads, 0);
        static const QRegularExpression pattern(QStringLiteral(R"(^thread (\d+) line (\d+) x{180}$)"));
        for (const QString& text : texts) {
            const QRegularExpressionMatch match = pattern.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            const int thread = match.captured(1).toInt();
            // Each thread's lines arrive whole, once, and in the order it wrote them.
            QCOMPARE(match.captured(2).toInt(), next[thread]++);
        }
    }

    void anUnwritableFolderIsReportedOnceAndNothingBreaks()
    {
        QFile blocker(m_dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const std::string folder = m_dir.filePath("not-a-folder/Log").toStdString();
        QCOMPARE(IDMLogConfig::InitializeLogConfig(folder)->Code(), int(DMErrorCodeFile));

        s_foundationWarnings = 0;
        const QtMessageHandler previous = qInstallMessageHandler(countFoundationWarnings);
        IDMLogConfig::Warning("lost");
        IDMLogConfig::FlushBuffer();
        IDMLogConfig::Warning("lost too");
        IDMLogConfig::FlushBuffer();
        qInstallMessageHandler(previous);
        QCOMPARE(s_foundationWarnings.load(), 1);

        QVERIFY(IDMLogConfig::InitializeLogConfig(m_folder.toStdString())->Succeed());
        IDMLogConfig::Warning("back again");
        IDMLogConfig::FlushBuffer();
        QCOMPARE(logTexts(QString::fromStdString(IDMLogConfig::GetLogPathFile())).last(),
                 QStringLiteral("back again"));
    }

    // The lines still buffered when the process ends go to the day's file, even though Qt's date
    // formatting is gone by then.
    void linesBufferedAtTheEndReachTheDayFile()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Log/"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DM_LOG_CHILD_FOLDER"), folder);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);

        const QString day = QDir(folder).filePath(QDate::currentDate().toString("yyyy-MM-dd") + ".log");
        QCOMPARE(logTexts(day), (QStringList{QStringLiteral("first"), QStringLiteral("last")}));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(day).fileName()});
    }
};

int main(int argc, char** argv)
{
    // The child of linesBufferedAtTheEndReachTheDayFile: logs two lines and ends while they are buffered.
    const QString childFolder = qEnvironmentVariable("DM_LOG_CHILD_FOLDER");
    if (!childFolder.isEmpty()) {
        QCoreApplication app(argc, argv);
        if (!IDMLogConfig::InitializeLogConfig(childFolder.toStdString())->Succeed()) {
            return 1;
        }
        IDMLogConfig::Info("first");
        IDMLogConfig::Info("last");
        if (qEnvironmentVariableIsSet("DM_LOG_CHILD_FLUSH")) {
            IDMLogConfig::FlushBuffer();
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestDMLogConfig test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dmlogconfig.moc"
