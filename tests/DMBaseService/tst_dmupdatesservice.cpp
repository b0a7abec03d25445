/*
 * Exercises DMUpdatesService against a local HttpTestServer, with the service sent to it through
 * the DM_UPDATE_ENDPOINT environment variable and each test setting the reply for kPath. Before
 * every test function, init clears the four update keys in the shared app settings, restores an
 * up-to-date reply, empties the window recorder and records how many log lines and requests exist,
 * so serviceLines and requests only see what the current function caused. Results are read from
 * the service's log lines, the server's request count, the versions handed to the window presenter
 * installed in initTestCase, and Answer objects filled by GetLatestVersion callbacks. Callbacks
 * arrive on other threads, so the recorders lock a mutex and the tests poll with QTRY macros for
 * up to kWaitMs. main can also run as a child process without an application object, for the one
 * test that needs that.
 */
#include "dmbaseservice.h"
#include "httptestserver.h"
#include "idmappsettings.h"
#include "idmdatetime.h"
#include "idmlogconfig.h"
#include "logfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

using namespace Drummel;

namespace {

// Path the server answers and counts requests on; every URL the tests point the service at ends in
// it.
const QByteArray kPath = "/API/update_information/";
// The four keys here are settings the service reads; init removes all four, so each test function
// starts with none of them stored and the service's defaults apply.
const char* const kEnableKey = "DMAutoUpdateEnableKey";
const char* const kPeriodKey = "DMAutoUpdatePeriodKey";
const char* const kLastKey = "DMLastCheckUpdateDateKey";
const char* const kSkipKey = "DMSkipVersionKey";
// Last line of an automatic check that reached the network step; tests wait for it before reading
// the log.
const QString kEndLine = QStringLiteral("DMUpdatesService: Auto check update end!");
// Upper bound for every QTRY wait, so a check that never answers fails the test instead of hanging
// it.
constexpr int kWaitMs = 20000;

std::shared_ptr<IDMProductMeta> product(const QString& version, const QString& company = "Marrowby")
{
    // The product id "10025" is what requestCarriesTheProductAndAnOpaqueDeviceId expects to find
    // as product_id in the request body.
    const auto meta = IDMProductMeta::MallocProductMeta("10025");
    meta->SetVersion(version.toStdString());
    meta->SetCompanyName(company.toStdString());
    return meta;
}

// Versions that BeginUpdatesWnd received; filled on foundation threads. "" stands for an empty pointer.
class WindowRecorder
{
public:
    // Records an empty pointer as an empty string, so a presenter call with nullptr still shows up
    // in the list, as beginUpdatesWndHandsOnWhatItIsGiven expects.
    void record(const std::shared_ptr<const IDMBuildVersion>& version)
    {
        // The presenter runs on threads other than the test thread, which reads the list
        // concurrently, so writes and reads share this lock.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_versions << (version ? QString::fromStdString(version->Version()) : QString());
    }
    QStringList versions() const
    {
        // Returns a copy taken under the lock, so the caller can compare it without holding the
        // mutex.
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_versions;
    }
    void clear()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_versions.clear();
    }

private:
    // Mutable so the const reader can still lock it.
    mutable std::mutex m_mutex;
    QStringList m_versions;
};

// File-scope so the capture-free presenter lambda can reach it; every service in every test
// reports into this one list, which is why init clears it.
WindowRecorder s_windows;

// What one GetLatestVersion call answered; filled on a foundation thread.
class Answer
{
public:
    IDMUpdatesService::VersionCallback callback()
    {
        // The lambda captures this, so the Answer has to stay alive until the callback has run or
        // can no longer run.
        return [this](std::shared_ptr<const IDMBuildVersion> version) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Counting calls lets a test tell "never called" from "called with an empty version",
            // and notice a second call.
            ++m_calls;
            m_version = std::move(version);
        };
    }
    int calls() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::shared_ptr<const IDMBuildVersion> version() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_version;
    }

private:
    mutable std::mutex m_mutex;
    int m_calls = 0;
    std::shared_ptr<const IDMBuildVersion> m_version;
};

// A body of exactly the given size whose "code" is 201.
QByteArray upToDateBodyOfSize(std::size_t size)
{
    // For a size of 100, the 19-byte head and the 2-byte tail leave 79 'x' bytes of padding, so
    // the result is valid JSON of exactly 100 bytes.
    const QByteArray head = R"({"code":201,"pad":")";
    const QByteArray tail = R"("})";
    return head + QByteArray(qsizetype(size) - head.size() - tail.size(), 'x') + tail;
}

} // namespace

// QTest runs the private slots in declaration order and calls init before each one, and before
// each data row of data-driven slots.
class TestDMUpdatesService : public QObject
{
    Q_OBJECT

private:
    // Holds the log directory for the whole run; it is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // One server serves the whole run, so its request counts keep growing across test functions;
    // m_requestsBefore subtracts the earlier ones.
    HttpTestServer m_server;
    // Number of log texts present when the current test function began, set in init.
    qsizetype m_linesBefore = 0;
    int m_requestsBefore = 0;

    // Requests that reached the server since the current test function began.
    int requests() const { return m_server.requestCount(kPath) - m_requestsBefore; }

    // The update service's lines since the current test function began.
    QStringList serviceLines() const
    {
        // Collects only this service's lines, so lines from other sources, such as HttpTransfer,
        // do not disturb the comparisons.
        QStringList lines;
        // Skips every line written before init ran for this function.
        for (const QString& line : leaftest::currentLogTexts().mid(m_linesBefore)) {
            // Also keeps lines where the service writes the prefix with a double colon, such as
            // the "switched off" message.
            if (line.startsWith("DMUpdatesService:") || line.startsWith("DMUpdatesService::")) {
                lines << line;
            }
        }
        return lines;
    }

    // The service reads this variable when it picks its endpoint, and
    // companyNameSelectsTheEndpoint shows it wins over every company name, so it must be set
    // before the service sends.
    void pointAt(const QUrl& url) { qputenv("DM_UPDATE_ENDPOINT", url.toString().toUtf8()); }

    // Waits for one more request through a service of its own, so that a request sent before it has
    // had its chance to arrive as well.
    void roundTrip()
    {
        // The service is created with the automatic check off, so the only request it adds is this
        // one; callers then expect requests() to rise by exactly one.
        const auto service = std::make_shared<DMUpdatesService>();
        service->SetProduct(product("5.0.0"), false);
        Answer answer;
        service->GetLatestVersion(answer.callback());
        QTRY_COMPARE_WITH_TIMEOUT(answer.calls(), 1, kWaitMs);
    }

private slots:
    void initTestCase()
    {
        // Without a listening server every later test would fail, so the run stops here first.
        QVERIFY(m_server.isListening());
        // Sends the log into the temporary directory, where leaftest::currentLogTexts reads it
        // back for the line comparisons.
        QVERIFY(IDMLogConfig::InitializeLogConfig(m_dir.filePath("Log").toStdString())->Succeed());
        // The presenter is shared by every DMUpdatesService, so one recorder set here serves the
        // whole run.
        DMUpdatesService::SetUpdatesWndPresenter(
            [](std::shared_ptr<const IDMBuildVersion> version) { s_windows.record(version); });
    }

    void init()
    {
        // Removing the keys makes the service fall back to its defaults: checks on, a one-day
        // period, no last date and no skipped version.
        const auto settings = IDMAppSettings::Shared();
        for (const char* key : {kEnableKey, kPeriodKey, kLastKey, kSkipKey}) {
            settings->RemoveValue(key);
        }
        // Points the service back at the server, because some tests move the endpoint to a closed
        // port or clear the variable.
        pointAt(m_server.url(QString::fromLatin1(kPath)));
        // Default reply: an up-to-date answer, which tests override as needed.
        m_server.setResponse(kPath, {200, R"({"code":201})"});
        s_windows.clear();
        // Snapshots taken last, after the reset, so serviceLines and requests start counting from
        // here.
        m_linesBefore = leaftest::currentLogTexts().size();
        m_requestsBefore = m_server.requestCount(kPath);
    }

    void cleanupTestCase()
    {
        // Removes the presenter so no service can call into the recorder after the tests end.
        DMUpdatesService::SetUpdatesWndPresenter(nullptr);
        qunsetenv("DM_UPDATE_ENDPOINT");
    }

    // Each row stages settings and a server reply, runs the check started by SetProduct, and
    // states the expected request, log lines, window and stored date.
    void automaticCheck_data()
    {
        QTest::addColumn<int>("autoUpdate");     // -1: not set
        QTest::addColumn<int>("period");         // -1: not set
        QTest::addColumn<QVariant>("lastCheck"); // seconds since 1970; none when invalid
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<int>("status"); // 0: no server listens
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("lines"); // after the line with the current version
        QTest::addColumn<QString>("window");    // the version shown; empty: none
        QTest::addColumn<bool>("dateStored");

        // Taken once while the rows are built; every last-check value is relative to it.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 hour = 3600;
        const QByteArray upToDate = R"({"code":201})";
        const QString start = "DMUpdatesService: Auto check update start.....";
        const QString newest = "DMUpdatesService: Current Version is newest!";
        const QString network = "DMUpdatesService: Net work Access Faild! Don't Get The latest version";
        const QString notYet = "DMUpdatesService:Auto check update time has not arrived!";
        // A check that found the running version newest logs these three lines after the
        // current-version line.
        const QStringList upToDateLines{start, newest, kEndLine};
        const QStringList failedLines{start, network, kEndLine};

        // No last date stored means a check is due, and a successful check stores the date.
        QTest::newRow("first start") << -1 << -1 << QVariant() << "" << 200 << upToDate << true
                                     << upToDateLines << "" << true;
        // With the default one-day period, 23 hours is not enough: no request, and the old date
        // stays.
        QTest::newRow("23 hours ago") << -1 << -1 << QVariant(now - 23 * hour) << "" << 200 << upToDate
                                      << false << QStringList{notYet} << "" << false;
        // Exactly 24 hours already counts as due.
        QTest::newRow("24 hours ago") << -1 << -1 << QVariant(now - 24 * hour) << "" << 200 << upToDate
                                      << true << upToDateLines << "" << true;
        // A last date later than now does not hold the check back.
        QTest::newRow("2 days in the future") << -1 << -1 << QVariant(now + 48 * hour) << "" << 200
                                              << upToDate << true << upToDateLines << "" << true;
        QTest::newRow("7-day period, 3 days ago") << -1 << 7 << QVariant(now - 72 * hour) << "" << 200
                                                  << upToDate << false << QStringList{notYet} << "" << false;
        // With a period of 0, even a check 60 seconds ago is due.
        QTest::newRow("0-day period is always due")
            << -1 << 0 << QVariant(now - 60) << "" << 200 << upToDate << true << upToDateLines << "" << true;
        // The smallest possible stored value is treated as due, not as a date that blocks checks.
        QTest::newRow("damaged date") << -1 << -1 << QVariant(std::numeric_limits<qint64>::min()) << "" << 200
                                      << upToDate << true << upToDateLines << "" << true;
        // Turning checks off logs its own line, sends nothing and stores no date.
        QTest::newRow("switched off")
            << 0 << -1 << QVariant() << "" << 200 << upToDate << false
            << QStringList{"DMUpdatesService::Don't open auto check update"} << "" << false;
        QTest::newRow("switched on") << 1 << -1 << QVariant() << "" << 200 << upToDate << true
                                     << upToDateLines << "" << true;
        // Code 400 naming the running version is logged as up to date, and no window opens.
        QTest::newRow("400 with the running version")
            << -1 << -1 << QVariant() << "" << 200 << QByteArray(R"({"code":400,"version":"5.0.0"})") << true
            << upToDateLines << "" << true;
        // An offered version older than the running one is also logged as up to date.
        QTest::newRow("400 with an older version")
            << -1 << -1 << QVariant() << "" << 200 << QByteArray(R"({"code":400,"version":"4.9.9"})") << true
            << upToDateLines << "" << true;
        // The offered version matches the skipped one, so the new version is logged, then the
        // skip, and no window opens; the date is still stored.
        QTest::newRow("400 with a skipped version")
            << -1 << -1 << QVariant() << "5.0.1" << 200 << QByteArray(R"({"code":400,"version":"5.0.1"})")
            << true
            << QStringList{start, "DMUpdatesService: Has new version:5.0.1",
                           "DMUpdatesService: IS skip this new version!", kEndLine}
            << "" << true;
        // The skipped version differs from the offered one, so the presenter gets the new version.
        QTest::newRow("400 with a newer version")
            << -1 << -1 << QVariant() << "5.0.0" << 200 << QByteArray(R"({"code":400,"version":"5.0.1"})")
            << true << QStringList{start, "DMUpdatesService: Has new version:5.0.1", kEndLine} << "5.0.1"
            << true;
        // Code 200 in the body counts as a failure: the failure line is logged and the two-day-old
        // date is left as it was.
        QTest::newRow("code 200") << -1 << -1 << QVariant(now - 48 * hour) << "" << 200
                                  << QByteArray(R"({"code":200})") << true << failedLines << "" << false;
        QTest::newRow("code 404") << -1 << -1 << QVariant() << "" << 200 << QByteArray(R"({"code":404})")
                                  << true << failedLines << "" << false;
        // An HTTP 404 fails the check even though its body would be usable.
        QTest::newRow("HTTP status 404")
            << -1 << -1 << QVariant() << "" << 404 << upToDate << true << failedLines << "" << false;
        QTest::newRow("no JSON") << -1 << -1 << QVariant() << "" << 200 << QByteArray("<html>busy</html>")
                                 << true << failedLines << "" << false;
        // Status 0 sends the service to a port nobody listens on, which fails at the network
        // level.
        QTest::newRow("no server") << -1 << -1 << QVariant(now - 48 * hour) << "" << 0 << upToDate << true
                                   << failedLines << "" << false;
    }

    // A failed check says in the log why the answer was refused, in words that fit the answer.
    void failedCheckLogsWhy_data()
    {
        // Each row is a raw HTTP reply with broken framing, plus a phrase the single HttpTransfer
        // log line must contain.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("reason");
        // "hello" as `printf hello | gzip -9n` writes it.
        const QByteArray gzipped = QByteArray::fromHex("1f8b0800000000000203cb48cdc9c9070086a6103605000000");
        // Content-Length counts the gzip stream plus three more bytes, so the extra bytes arrive
        // inside the body and the decoder has to refuse data after the end of its stream.
        QTest::newRow("gzip followed by raw bytes")
            << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                   QByteArray::number(gzipped.size() + 3) + "\r\n\r\n" + gzipped + "raw"
            << "goes on after the end of its stream";
        // A header line that starts with a space, which the transfer must refuse rather than fold
        // into the line before it.
        QTest::newRow("header line beginning with white space")
            << QByteArray("HTTP/1.1 200 OK\r\n X-Folded: 1\r\nContent-Length: 2\r\n\r\n{}")
            << "begins with white space";
    }

    void failedCheckLogsWhy()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, reason);
        HttpTestServer::Response raw;
        // A raw reply is sent exactly as given, so the broken framing reaches the service
        // unchanged.
        raw.raw = answer;
        m_server.setResponse(kPath, raw);
        const auto service = std::make_shared<DMUpdatesService>();
        service->SetProduct(product("5.0.0"), true);
        // The automatic check logs its end line even when the transfer fails, so waiting for it
        // ensures the reason has been logged.
        QTRY_VERIFY_WITH_TIMEOUT(serviceLines().contains(kEndLine), kWaitMs);
        QStringList why;
        for (const QString& line : leaftest::currentLogTexts().mid(m_linesBefore)) {
            if (line.startsWith("HttpTransfer:")) {
                why << line;
            }
        }
        // Exactly one reason line is expected, and on failure the message shows the line that was
        // found.
        QCOMPARE(why.size(), 1);
        QVERIFY2(why.first().contains(reason), qPrintable(why.first()));
    }

    void automaticCheck()
    {
        QFETCH(int, autoUpdate);
        QFETCH(int, period);
        QFETCH(QVariant, lastCheck);
        QFETCH(QString, skipped);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, sent);
        QFETCH(QStringList, lines);
        QFETCH(QString, window);
        QFETCH(bool, dateStored);

        const auto settings = IDMAppSettings::Shared();
        // A value of -1 leaves the key out, so the service's default applies.
        if (autoUpdate >= 0) {
            settings->SetBool(autoUpdate == 1, kEnableKey);
        }
        if (period >= 0) {
            settings->SetInt(period, kPeriodKey);
        }
        if (lastCheck.isValid()) {
            settings->SetLong(lastCheck.toLongLong(), kLastKey);
        }
        if (!skipped.isEmpty()) {
            settings->SetString(skipped.toStdString(), kSkipKey);
        }
        // With no server behind the URL, m_server sees no request, which is why the request count
        // is only checked when status is not 0.
        if (status == 0) {
            pointAt(HttpTestServer::closedPortUrl(QString::fromLatin1(kPath)));
        } else {
            m_server.setResponse(kPath, {status, body});
        }
        // Lower bound for the date the check may store.
        const qint64 before = QDateTime::currentSecsSinceEpoch();

        const auto service = std::make_shared<DMUpdatesService>();
        service->SetProduct(product("5.0.0"), true);
        // Every check logs the running version first, so each expected list begins with this line.
        lines.prepend("DMUpdatesService: Current Version:5.0.0");
        // Only checks that send wait for the end line; checks that do not send have logged
        // everything before SetProduct returned.
        if (sent) {
            QTRY_VERIFY_WITH_TIMEOUT(serviceLines().contains(kEndLine), kWaitMs);
        }
        // Whether to ask is decided before SetProduct returns.
        QCOMPARE(serviceLines(), lines);
        if (status != 0) {
            QCOMPARE(requests(), sent ? 1 : 0);
        }
        QCOMPARE(s_windows.versions(), window.isEmpty() ? QStringList() : QStringList{window});
        // A stored date must lie between the start of the check and now.
        if (dateStored) {
            QVERIFY(settings->HasValue(kLastKey));
            QVERIFY(settings->GetLong(kLastKey) >= before);
            QVERIFY(settings->GetLong(kLastKey) <= QDateTime::currentSecsSinceEpoch());
        } else {
            // Otherwise the key must be exactly as staged: absent if it was absent, or unchanged.
            QCOMPARE(settings->HasValue(kLastKey), lastCheck.isValid());
            if (lastCheck.isValid()) {
                QCOMPARE(settings->GetLong(kLastKey), lastCheck.toLongLong());
            }
        }

        // For rows that sent nothing, one round trip through the server should raise the count to
        // exactly one, which shows the checked service did not send late either.
        if (!sent) {
            // Needed for the "no server" row, which left the service pointed at a closed port.
            pointAt(m_server.url(QString::fromLatin1(kPath)));
            roundTrip();
            QCOMPARE(requests(), 1);
        }
    }

    void onlyTheFirstProductStartsACheck_data()
    {
        QTest::addColumn<bool>("firstAsksForACheck");
        QTest::newRow("first asked for a check") << true;
        QTest::newRow("first did not ask") << false;
    }

    // Only the first SetProduct can start an automatic check; a later one replaces the product but
    // starts nothing, even when asked to check.
    void onlyTheFirstProductStartsACheck()
    {
        QFETCH(bool, firstAsksForACheck);
        const auto service = std::make_shared<DMUpdatesService>();
        service->SetProduct(product("5.0.0"), firstAsksForACheck);
        if (firstAsksForACheck) {
            // The first check must finish before its lines are counted, or a late line would look
            // like one from the second product.
            QTRY_VERIFY_WITH_TIMEOUT(serviceLines().contains(kEndLine), kWaitMs);
        }
        const int linesOfTheFirst = serviceLines().size();

        const auto second = product("5.0.1");
        service->SetProduct(second, true);
        QCOMPARE(service->GetProduct(), std::shared_ptr<const IDMProductMeta>(second));
        QCOMPARE(serviceLines().size(), linesOfTheFirst);
        roundTrip();
        // The round trip adds one request, so two means the first product sent one and the second
        // sent none.
        QCOMPARE(requests(), firstAsksForACheck ? 2 : 1);
    }

    // With no product set, GetLatestVersion returns a failure at once, with code -1 and its own
    // function name, and never calls back.
    void latestVersionWithoutProduct()
    {
        const auto service = std::make_shared<DMUpdatesService>();
        Answer answer;
        const auto error = service->GetLatestVersion(answer.callback());
        QVERIFY(error);
        QVERIFY(!error->Succeed());
        QCOMPARE(error->Code(), -1);
        QCOMPARE(error->ShortName(), std::string("Error"));
        QCOMPARE(error->Function(), std::string("GetLatestVersion"));
        QVERIFY(!error->Message().empty());

        // The round trip gives a failed call's stray request time to arrive; a count of one is the
        // round trip's own.
        roundTrip();
        QCOMPARE(requests(), 1);
        QCOMPARE(answer.calls(), 0);
    }

    // Without an application object nothing can be sent: the error says so at once, so that the
    // checking window closes, and no callback follows.
    void latestVersionThatCannotBeSentReportsTheError()
    {
        // Re-runs this test binary in its child mode, where main creates no QCoreApplication.
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--no-application-child"});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        // The child prints the code that GetLatestVersion returned; it must be
        // DMErrorCodeUnavailable, and on failure the whole child output is shown.
        QVERIFY2(output.contains(QByteArray("code ") + QByteArray::number(int(DMErrorCodeUnavailable))),
                 output.constData());
    }

    // An update answer cannot write a line of its own into the log, however its texts are made.
    void aForgedVersionTextStaysInItsLine()
    {
        // The forged text looks like the start of a log line written by the service.
        const QByteArray forged = "2026-01-01 00:00:00.000 INFO [1] DMUpdatesService: forged";
        // In the raw literal \n is a JSON escape, so the decoded version holds a real newline
        // followed by the forged text.
        m_server.setResponse(kPath, {200, R"({"code":400,"version":"9.0.0\n)" + forged + R"("})"});
        const auto service = std::make_shared<DMUpdatesService>();
        service->SetProduct(product("5.0.0"), true);
        QTRY_VERIFY_WITH_TIMEOUT(serviceLines().contains(kEndLine), kWaitMs);
        for (const QString& line : leaftest::currentLogTexts()) {
            // No log line may begin with the forged text, which would mean the newline was written
            // into the log as a line break.
            QVERIFY2(!line.startsWith("DMUpdatesService: forged"), qPrintable(line));
        }
        // The newline is expected as a backslash and an n, keeping the forged text inside the "Has
        // new version" line.
        QVERIFY(serviceLines().contains("DMUpdatesService: Has new version:9.0.0\\n" +
                                        QString::fromLatin1(forged)));
    }

    // However fast the endpoint sends, no more than the answer's bound and the sockets' buffers arrive.
    void anEndlessAnswerIsCutAtItsBound()
    {
        // The server repeats this 64 KiB chunk without end and announces no length, so only the
        // service's bound can stop the reading.
        HttpTestServer::Response endless{200, QByteArray(64 * 1024, ' ')};
        endless.endless = true;
        endless.announceLength = false;
        m_server.setResponse(kPath, endless);
        const auto service = std::make_shared<DMUpdatesService>();
        service->SetProduct(product("5.0.0"), false);
        Answer answer;
        service->GetLatestVersion(answer.callback());
        QTRY_COMPARE_WITH_TIMEOUT(answer.calls(), 1, kWaitMs);
        // An answer cut at the bound yields no version.
        QVERIFY(!answer.version());
        // The server stops its endless sender once the client closes, and only then is its byte
        // count final.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.endlessAnswersRunning(), 0, kWaitMs);
        // Loopback sockets buffer up to a few tens of MiB between the two ends (tcp_rmem, tcp_wmem).
        const qint64 sent = m_server.bytesSent(kPath);
        // The service stops at kMaxAnswerBytes, so the slack only covers what the socket buffers
        // took in before it stopped.
        QVERIFY2(sent < qint64(DMUpdatesService::kMaxAnswerBytes) + 40 * 1024 * 1024,
                 qPrintable(QString::number(sent)));
    }

    // Each row is a reply to GetLatestVersion and the record the callback should get, if any.
    void latestVersionRecord_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasRecord");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("updateText");
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<qint64>("published"); // -1: no date

        // publish_time in the "yyyy-MM-dd HH:mm:ss" form is read as UTC, and the escaped \n in
        // update_content becomes a real line break.
        QTest::newRow("newer version")
            << 200
            << QByteArray("{\"code\":400,\"version\":\"5.1.0(7)\","
                          "\"publish_time\":\"2026-03-01 12:00:00\","
                          "\"update_content\":\"Faster.\\nSafer.\","
                          "\"download_url\":\"https://dl.marrowby.example/a.dmg\"}")
            << true << "5.1.0(7)"
            << "Faster.\nSafer."
            << "https://dl.marrowby.example/a.dmg"
            << QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        // Missing members read as empty strings and no date, and the record is still delivered.
        QTest::newRow("missing members read empty") << 200 << QByteArray(R"({"code":400})") << true << ""
                                                    << ""
                                                    << "" << qint64(-1);
        QTest::newRow("null members read empty")
            << 200 << QByteArray(R"({"code":400,"version":"5.0.1","update_content":null})") << true << "5.0.1"
            << ""
            << "" << qint64(-1);
        // A publish time in another form gives no date but does not refuse the record.
        QTest::newRow("publish time in another form")
            << 200 << QByteArray(R"({"code":400,"version":"5.0.1","publish_time":"01.03.2026"})") << true
            << "5.0.1"
            << ""
            << "" << qint64(-1);
        // Code 201 yields the running product version, ignoring the reply's version and even a
        // download_url of the wrong type.
        QTest::newRow("201 names the running version only")
            << 200 << QByteArray(R"({"code":201,"version":"9.9.9","download_url":5})") << true << "5.0.0"
            << ""
            << "" << qint64(-1);
        // A member of the wrong type refuses the whole record, as the following rows show for each
        // member.
        QTest::newRow("code as text")
            << 200 << QByteArray(R"({"code":"400","version":"5.0.1"})") << false << ""
            << ""
            << "" << qint64(-1);
        QTest::newRow("code as a fraction")
            << 200 << QByteArray(R"({"code":400.5,"version":"5.0.1"})") << false << ""
            << ""
            << "" << qint64(-1);
        QTest::newRow("version as a number")
            << 200 << QByteArray(R"({"code":400,"version":501})") << false << ""
            << ""
            << "" << qint64(-1);
        QTest::newRow("download URL as an object")
            << 200 << QByteArray(R"({"code":400,"version":"5.0.1","download_url":{}})") << false << ""
            << ""
            << "" << qint64(-1);
        QTest::newRow("update text as a list")
            << 200 << QByteArray(R"({"code":400,"version":"5.0.1","update_content":["a"]})") << false << ""
            << ""
            << "" << qint64(-1);
        // Valid JSON that is not an object is refused.
        QTest::newRow("JSON list") << 200 << QByteArray("[400]") << false << ""
                                   << ""
                                   << "" << qint64(-1);
        QTest::newRow("no JSON") << 200 << QByteArray("{\"code\":400") << false << ""
                                 << ""
                                 << "" << qint64(-1);
        QTest::newRow("empty body") << 200 << QByteArray() << false << ""
                                    << ""
                                    << "" << qint64(-1);
        // An HTTP 500 is refused even with a body that would otherwise be usable.
        QTest::newRow("server error with a usable body")
            << 500 << QByteArray(R"({"code":201})") << false << ""
            << ""
            << "" << qint64(-1);
        // A body of exactly kMaxAnswerBytes is accepted and one byte more is refused.
        QTest::newRow("body at the bound")
            << 200 << upToDateBodyOfSize(DMUpdatesService::kMaxAnswerBytes) << true << "5.0.0"
            << ""
            << "" << qint64(-1);
        QTest::newRow("body beyond the bound")
            << 200 << upToDateBodyOfSize(DMUpdatesService::kMaxAnswerBytes + 1) << false << ""
            << ""
            << "" << qint64(-1);
    }

    void latestVersionRecord()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hasRecord);
        QFETCH(QString, version);
        QFETCH(QString, updateText);
        QFETCH(QString, downloadUrl);
        QFETCH(qint64, published);

        m_server.setResponse(kPath, {status, body});
        const auto service = std::make_shared<DMUpdatesService>();
        service->SetProduct(product("5.0.0"), false);
        Answer answer;
        // With a product set, GetLatestVersion returns success at once and the record comes later
        // through the callback.
        const auto error = service->GetLatestVersion(answer.callback());
        QVERIFY(error && error->Succeed());
        QCOMPARE(error->Code(), int(DMErrorCodeSucceed));
        QCOMPARE(error->ShortName(), std::string("Succeed"));
        QCOMPARE(error->Message(), std::string("Operation was succeed"));
        QTRY_COMPARE_WITH_TIMEOUT(answer.calls(), 1, kWaitMs);

        const auto record = answer.version();
        // When no record is expected, the callback must still have run once with an empty pointer.
        QCOMPARE(bool(record), hasRecord);
        if (!record) {
            return;
        }
        QCOMPARE(QString::fromStdString(record->Version()), version);
        QCOMPARE(QString::fromStdString(record->UpdateText()), updateText);
        QCOMPARE(QString::fromStdString(record->DownloadUrl()), downloadUrl);
        // A missing publish date is compared as -1, as the data rows encode it.
        QCOMPARE(record->PublishDate() ? record->PublishDate()->ToSeconds() : -1, published);
    }

    void requestCarriesTheProductAndAnOpaqueDeviceId()
    {
        const auto service = std::make_shared<DMUpdatesService>();
        service->SetProduct(product("5.0.0(3)"), false);
        Answer answer;
        service->GetLatestVersion(answer.callback());
        QTRY_COMPARE_WITH_TIMEOUT(answer.calls(), 1, kWaitMs);

        // The last request the server received is the one sent by this service.
        const HttpTestServer::Request request = m_server.requests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, kPath);
        QStringList names;
        // Splitting the raw body checks the order of the form fields, which the parsed hash cannot
        // show.
        for (const QByteArray& pair : request.body.split('&')) {
            names << QString::fromLatin1(pair.left(pair.indexOf('=')));
        }
        QCOMPARE(names, (QStringList{"product_id", "version", "device_id"}));
        const QHash<QString, QString> form = HttpTestServer::parseForm(request.body);
        QCOMPARE(form.value("product_id"), QStringLiteral("10025"));
        QCOMPARE(form.value("version"), QStringLiteral("5.0.0(3)"));

        const QString device = form.value("device_id");
        QCOMPARE(device, QString::fromStdString(DMDeviceIdentifier::DeviceId()));
        // The device id must be 32 or 64 lowercase hex digits, the two lengths DeviceIdFor is
        // shown producing.
        QVERIFY2(QRegularExpression("^[0-9a-f]{32}([0-9a-f]{32})?$").match(device).hasMatch(),
                 qPrintable(device));
        const QByteArray machine = QSysInfo::machineUniqueId();
        if (!machine.isEmpty()) {
            // The raw machine id must not appear inside the device id sent.
            QVERIFY(!device.contains(QString::fromLatin1(machine), Qt::CaseInsensitive));
        }
    }

    void deviceIdentifierRevealsNothing()
    {
        // A fixed machine id keeps the results repeatable across runs.
        const std::string machine = "4c4c4544003d3610804cb8c04f4d3033";
        const std::string id = DMDeviceIdentifier::DeviceIdFor(machine);
        QCOMPARE(id.size(), std::size_t(64));
        // The same machine id must give the same identifier each time.
        QCOMPARE(DMDeviceIdentifier::DeviceIdFor(machine), id);
        QVERIFY(id.find(machine) == std::string::npos);
        // Machine ids that differ in one character must give different identifiers.
        QVERIFY(DMDeviceIdentifier::DeviceIdFor("4c4c4544003d3610804cb8c04f4d3034") != id);
        // Salted: not the plain hash, which anyone holding the machine id could compute and match.
        QVERIFY(id != QCryptographicHash::hash(QByteArray::fromStdString(machine), QCryptographicHash::Sha256)
                          .toHex()
                          .toStdString());

        // Without a machine id: a random identifier, made once and kept in the store.
        const auto settings = IDMAppSettings::Shared();
        // With no stored value, the first call for an empty machine id has to make one.
        settings->RemoveValue(DMDeviceIdentifier::SettingsKey);
        const std::string made = DMDeviceIdentifier::DeviceIdFor("");
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromStdString(made)).hasMatch());
        // The second call returns the stored identifier instead of making a new one.
        QCOMPARE(DMDeviceIdentifier::DeviceIdFor(""), made);
        // Reads the settings file directly to show the identifier was written to disk, not only
        // kept in memory.
        QSettings file(QString::fromStdString(settings->FilePath()), QSettings::IniFormat);
        QCOMPARE(file.value(DMDeviceIdentifier::SettingsKey).toString().toStdString(), made);
        // A damaged stored value is replaced, never sent.
        settings->SetString("user@host", DMDeviceIdentifier::SettingsKey);
        const std::string remade = DMDeviceIdentifier::DeviceIdFor("");
        QVERIFY(remade != "user@host");
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromStdString(remade)).hasMatch());
    }

    void companyNameSelectsTheEndpoint_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("url");
        const QString halvern = "https://www.halvern.example/API/update_information/";
        const QString ommeth = "https://www.ommeth.example/API/update_information/";
        const QString marrowby = "https://www.marrowby.example/API/update_information/";
        // Only the exact spelling of a known name selects its own endpoint; other letter case, a
        // trailing blank, an empty name or an unknown name all fall back to the same URL as the
        // company product() uses by default.
        QTest::newRow("Halvern") << "Halvern" << halvern;
        QTest::newRow("Ommeth") << "Ommeth" << ommeth;
        QTest::newRow("Marrowby") << "Marrowby" << marrowby;
        QTest::newRow("other letter case") << "halvern" << marrowby;
        QTest::newRow("capitals") << "OMMETH" << marrowby;
        QTest::newRow("trailing blank") << "Halvern " << marrowby;
        QTest::newRow("empty") << "" << marrowby;
        QTest::newRow("unknown") << "Someone" << marrowby;
    }

    void companyNameSelectsTheEndpoint()
    {
        QFETCH(QString, company);
        QFETCH(QString, url);
        const auto service = std::make_shared<DMUpdatesService>();
        // The override must be gone for the company mapping to show; init sets it again before the
        // next function.
        qunsetenv("DM_UPDATE_ENDPOINT");
        QCOMPARE(QString::fromStdString(service->APIUrlForUpdate(company.toStdString())), url);
        // The override redirects every brand.
        pointAt(m_server.url(QString::fromLatin1(kPath)));
        QCOMPARE(QString::fromStdString(service->APIUrlForUpdate(company.toStdString())),
                 m_server.url(QString::fromLatin1(kPath)).toString());
    }

    void settingsDefaultsAndWrites()
    {
        const auto service = std::make_shared<DMUpdatesService>();
        const auto settings = IDMAppSettings::Shared();
        // These are the defaults with none of the keys stored, as init leaves things.
        QCOMPARE(service->GetAutoUpdate(), true);
        QCOMPARE(service->GetAutoUpdatePeriod(), 1);
        QVERIFY(!service->LastCheckDate());

        service->SetAutoUpdate(false);
        service->SetAutoUpdatePeriod(7);
        QCOMPARE(service->GetAutoUpdate(), false);
        QCOMPARE(service->GetAutoUpdatePeriod(), 7);
        // The setters write straight into the shared settings under these keys.
        QCOMPARE(settings->GetBool(kEnableKey), false);
        QCOMPARE(settings->GetInt(kPeriodKey), 7);

        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // Stores the current time as the last check date.
        service->UpdateLastCheckDate();
        const auto last = service->LastCheckDate();
        QVERIFY(last);
        QVERIFY(last->ToSeconds() >= before && last->ToSeconds() <= QDateTime::currentSecsSinceEpoch());
        // Saved at once: another reader of the file (the next run) sees it.
        QSettings file(QString::fromStdString(settings->FilePath()), QSettings::IniFormat);
        QCOMPARE(file.value(kLastKey).toLongLong(), qint64(last->ToSeconds()));
    }

    void requireExitHookIsKeptAndReplaced()
    {
        const auto service = std::make_shared<DMUpdatesService>();
        // No exit hook is set until RequireAppExitToUpgrade is called.
        QVERIFY(!service->GetFunctionRequireExit());

        QStringList asked;
        // The hook gets a continuation and calls it with its decision; this one agrees at once.
        service->RequireAppExitToUpgrade([&asked](std::function<void(bool)> goOn) {
            asked << "first";
            goOn(true);
        });
        bool answer = false;
        service->GetFunctionRequireExit()([&answer](bool agreed) { answer = agreed; });
        QCOMPARE(asked, QStringList{"first"});
        QVERIFY(answer);

        // A second call replaces the hook instead of adding a second one, so only "second" is
        // added.
        service->RequireAppExitToUpgrade([&asked](std::function<void(bool)> goOn) {
            asked << "second";
            goOn(false);
        });
        service->GetFunctionRequireExit()([&answer](bool agreed) { answer = agreed; });
        QCOMPARE(asked, (QStringList{"first", "second"}));
        QVERIFY(!answer);
    }

    void beginUpdatesWndHandsOnWhatItIsGiven()
    {
        const auto service = std::make_shared<DMUpdatesService>();
        auto version = std::make_shared<DMBuildVersion>();
        version->SetVersion("5.2.0");
        // The comparison follows without any wait, so both calls must have reached the presenter
        // before they return.
        service->BeginUpdatesWnd(version);
        service->BeginUpdatesWnd(nullptr);
        QCOMPARE(s_windows.versions(), (QStringList{"5.2.0", ""}));
    }

    void aReplacedRequestStillAnswers()
    {
        const auto service = std::make_shared<DMUpdatesService>();
        service->SetProduct(product("5.0.0"), false);
        Answer first;
        Answer second;
        // Two requests back to back: both callbacks must run exactly once, and both with a
        // version.
        service->GetLatestVersion(first.callback());
        service->GetLatestVersion(second.callback());
        QTRY_COMPARE_WITH_TIMEOUT(first.calls(), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(second.calls(), 1, kWaitMs);
        QVERIFY(first.version() && second.version());
    }

    // The answer reads the product on a foundation thread while the caller replaces it; run under
    // ThreadSanitizer (or AddressSanitizer, which sees a product freed while it is read).
    void productReplacedWhileAnAnswerIsInFlight_data()
    {
        // Each row chooses how the answer is started and how many rounds run.
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("rounds");
        QTest::newRow("automatic check") << true << 30;
        QTest::newRow("asked for the latest version") << false << 100;
    }

    void productReplacedWhileAnAnswerIsInFlight()
    {
        QFETCH(bool, automatic);
        QFETCH(int, rounds);
        // A version newer than every product below, so that the automatic check ends in the window.
        m_server.setResponse(kPath,
                             {200, automatic ? R"({"code":400,"version":"99.0.0"})" : R"({"code":201})"});
        for (int round = 0; round < rounds; ++round) {
            // Clearing the last date makes each round's automatic check due.
            IDMAppSettings::Shared()->RemoveValue(kLastKey);
            s_windows.clear();
            const auto service = std::make_shared<DMUpdatesService>();
            Answer answer;
            if (automatic) {
                // The round number goes into the version so each round has its own product.
                service->SetProduct(product(QStringLiteral("5.%1.0").arg(round)), true);
            } else {
                service->SetProduct(product(QStringLiteral("5.%1.0").arg(round)), false);
                service->GetLatestVersion(answer.callback());
            }
            // A round is done when the window opened or the callback ran.
            const auto done = [&] {
                return automatic ? !s_windows.versions().isEmpty() : answer.calls() > 0;
            };
            QDeadlineTimer deadline(kWaitMs);
            // Keeps replacing the product while the answer is in flight, so reading the product
            // and replacing it overlap; processEvents lets queued work on this thread run.
            for (int n = 0; !done() && !deadline.hasExpired(); ++n) {
                service->SetProduct(product(QStringLiteral("6.%1.%2").arg(round).arg(n)), false);
                QCoreApplication::processEvents();
            }
            QVERIFY2(done(), qPrintable(QStringLiteral("round %1").arg(round)));
            if (automatic) {
                QCOMPARE(s_windows.versions(), QStringList{"99.0.0"});
            } else {
                QVERIFY(answer.version());
                // The answered version must be the starting product or one of its replacements
                // from the same round.
                QVERIFY(QRegularExpression(QStringLiteral("^(5\\.%1\\.0|6\\.%1\\.\\d+)$").arg(round))
                            .match(QString::fromStdString(answer.version()->Version()))
                            .hasMatch());
            }
        }
    }
};

int main(int argc, char* argv[])
{
    // Child mode, used by latestVersionThatCannotBeSentReportsTheError: it runs before any
    // QCoreApplication exists and prints the returned code for the parent to read.
    if (argc == 2 && std::strcmp(argv[1], "--no-application-child") == 0) {
        const auto service = std::make_shared<DMUpdatesService>();
        service->SetProduct(product("5.0.0"), false);
        // A null callback suits this mode because the call is expected to fail at once without
        // calling back.
        const auto error = service->GetLatestVersion(nullptr);
        std::printf("code %d\n", error->Code());
        return 0;
    }
    QCoreApplication app(argc, argv);
    // Both names are set before the tests run, so anything reading them during the run sees these
    // values.
    QCoreApplication::setOrganizationName("Marrowby");
    QCoreApplication::setApplicationName("Marrowby Leaf Sight");
    TestDMUpdatesService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dmupdatesservice.moc"
