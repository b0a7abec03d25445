#include "httptestserver.h"
#include "idmdata.h"
#include "idmerror.h"
#include "idmhttpdownload.h"
#include "idmhttpfetch.h"
#include "idmjsonreader.h"
#include "idmjsonvalue.h"
#include "testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <vector>

using namespace Drummel;
using leaftest::residentBytes;

namespace {

// What the callbacks of one transfer reported; written on the foundation thread, read by the test.
class Recorder
{
public:
    IDMHTTPFetch::Callback fetchCallback()
    {
        return [this](std::shared_ptr<const IDMData> data, std::shared_ptr<const IDMError> error) {
            QMutexLocker lock(&m_mutex);
            ++m_calls;
            m_data = std::move(data);
            m_error = std::move(error);
            m_threads.push_back(QThread::currentThread());
        };
    }

    IDMHTTPDownload::Callback downloadCallback()
    {
        return [this](std::shared_ptr<const IDMError> error) {
            QMutexLocker lock(&m_mutex);
            ++m_calls;
            m_error = std::move(error);
            m_threads.push_back(QThread::currentThread());
        };
    }

    IDMHTTPDownload::ProgressCallback progressCallback()
    {
        return [this](std::int64_t received, std::int64_t total, double fraction) {
            QMutexLocker lock(&m_mutex);
            m_progress.push_back({received, total, fraction, m_calls});
            m_threads.push_back(QThread::currentThread());
        };
    }

    struct Progress
    {
        std::int64_t received;
        std::int64_t total;
        double fraction;
        int callsBefore; // completion callbacks that had run when this progress arrived
    };

    int calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    std::shared_ptr<const IDMError> error() const
    {
        QMutexLocker lock(&m_mutex);
        return m_error;
    }
    std::shared_ptr<const IDMData> data() const
    {
        QMutexLocker lock(&m_mutex);
        return m_data;
    }
    std::vector<Progress> progress() const
    {
        QMutexLocker lock(&m_mutex);
        return m_progress;
    }
    std::vector<QThread*> threads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }

private:
    mutable QMutex m_mutex;
    int m_calls = 0;
    std::shared_ptr<const IDMData> m_data;
    std::shared_ptr<const IDMError> m_error;
    std::vector<Progress> m_progress;
    std::vector<QThread*> m_threads;
};

constexpr int kWaitMs = 15000;

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = char('a' + i % 26);
    }
    return bytes;
}

QString fixture(const QString& name)
{
    return QStringLiteral(LEAF_FIXTURES_DIR "/tls/") + name;
}

} // namespace

class TestDMHttp : public QObject
{
    Q_OBJECT

private:
    // Every earlier callback of the foundation thread has run once a later fetch has answered: the
    // thread handles its events in order.
    void drainFoundationThread(HttpTestServer& server)
    {
        server.setResponse("/drain", {200, "drained"});
        Recorder drain;
        const auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(server.url("/drain").toString().toStdString(), HTTPFetchMethodPost);
        fetch->Start(drain.fetchCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(drain.calls(), 1, kWaitMs);
    }

private slots:
    void fetch_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("dropAfter");
        QTest::addColumn<int>("expectedCode");
        QTest::addColumn<int>("jsonCode"); // "code" of the answer read as JSON; -1: no JSON object

        QTest::newRow("success") << 200 << QByteArray(R"({"code":400,"version":"5.0.1"})") << qint64(-1)
                                 << int(DMErrorCodeSucceed) << 400;
        QTest::newRow("other 2xx status")
            << 201 << QByteArray(R"({"code":201})") << qint64(-1) << int(DMErrorCodeSucceed) << 201;
        QTest::newRow("no JSON") << 200 << QByteArray("<html>busy</html>") << qint64(-1)
                                 << int(DMErrorCodeSucceed) << -1;
        QTest::newRow("empty body") << 200 << QByteArray() << qint64(-1) << int(DMErrorCodeSucceed) << -1;
        QTest::newRow("not found") << 404 << QByteArray(R"({"code":400})") << qint64(-1)
                                   << int(DMErrorCodeHTTPStatus) << -1;
        QTest::newRow("server error")
            << 500 << QByteArray("oops") << qint64(-1) << int(DMErrorCodeHTTPStatus) << -1;
        QTest::newRow("dropped before answering")
            << 200 << QByteArray("{}") << qint64(0) << int(DMErrorCodeNetwork) << -1;
        QTest::newRow("dropped inside the body")
            << 200 << pattern(4000) << qint64(100) << int(DMErrorCodeNetwork) << -1;
        QTest::newRow("answer too large")
            << 200 << pattern(8 * 1024 * 1024 + 1) << qint64(-1) << int(DMErrorCodeTooLarge) << -1;
        // With a smaller bound set (SetMaxAnswerSize 1000, below).
        QTest::newRow("answer at a set bound")
            << 200 << QByteArray(R"({"code":201,"pad":")" + QByteArray(1000 - 21, 'x') + R"("})")
            << qint64(-1) << int(DMErrorCodeSucceed) << 201;
        QTest::newRow("answer beyond a set bound")
            << 200 << pattern(1001) << qint64(-1) << int(DMErrorCodeTooLarge) << -1;
        // In pieces of 1000 bytes with "Transfer-Encoding: chunked", extensions and a trailer.
        QTest::newRow("chunked answer")
            << 200 << pattern(4500) << qint64(-1) << int(DMErrorCodeSucceed) << -1;
        QTest::newRow("chunked answer cut short")
            << 200 << pattern(4500) << qint64(2500) << int(DMErrorCodeNetwork) << -1;
    }

    void fetch()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, dropAfter);
        QFETCH(int, expectedCode);
        QFETCH(int, jsonCode);

        HttpTestServer server;
        QVERIFY(server.isListening());
        HttpTestServer::Response response{status, body};
        response.dropAfter = dropAfter;
        // Without a length the bound is found while the body arrives, not from its head.
        response.announceLength = !QByteArray(QTest::currentDataTag()).contains("bound");
        response.chunkedPieces = QByteArray(QTest::currentDataTag()).startsWith("chunked") ? 1000 : 0;
        server.setResponse("/api", response);

        Recorder recorder;
        const auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(server.url("/api").toString().toStdString(), HTTPFetchMethodPost);
        if (QByteArray(QTest::currentDataTag()).contains("set bound")) {
            fetch->SetMaxAnswerSize(1000);
        }
        QVERIFY(fetch->Start(recorder.fetchCallback(), 10)->Succeed());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);

        QCOMPARE(recorder.error()->Code(), expectedCode);
        QCOMPARE(recorder.error()->Succeed(), expectedCode == DMErrorCodeSucceed);
        if (expectedCode != DMErrorCodeSucceed) {
            QVERIFY(!recorder.data());
            QVERIFY(!recorder.error()->Message().empty());
            return;
        }
        QVERIFY(recorder.data());
        QCOMPARE(QByteArray::fromStdString(recorder.data()->ToString()), body);
        const auto json = IDMJsonReader::ReadJsonString(recorder.data()->ToString(), nullptr);
        QCOMPARE(json ? json->GetValueInt("code") : -1, jsonCode);
    }

    void fetchSendsEveryFieldPercentEncoded()
    {
        HttpTestServer server;
        server.setResponse("/form", {200, "ok"});
        const auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(server.url("/form").toString().toStdString(), HTTPFetchMethodPost);
        fetch->AddParameter("product_id", "10025");
        fetch->AddParameter("version", "5.0.0(12)");
        fetch->AddParameter("device id", "a+b&c=d %41 \xc3\xa9");
        fetch->AddParameter("empty", "");
        Recorder recorder;
        fetch->Start(recorder.fetchCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QVERIFY(recorder.error()->Succeed());

        QCOMPARE(server.requests().size(), 1);
        const HttpTestServer::Request request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        const QHash<QString, QString> expected{{"product_id", "10025"},
                                               {"version", "5.0.0(12)"},
                                               {"device id", QString::fromUtf8("a+b&c=d %41 \xc3\xa9")},
                                               {"empty", ""}};
        QCOMPARE(HttpTestServer::parseForm(request.body), expected);
        QVERIFY2(request.body.startsWith("product_id=10025&version=5.0.0%2812%29&"), request.body);
    }

    void download_data()
    {
        QTest::addColumn<bool>("announceLength");
        QTest::newRow("size announced: progress") << true;
        QTest::newRow("size unknown: no progress") << false;
    }

    void download()
    {
        QFETCH(bool, announceLength);
        const QByteArray body = pattern(300 * 1024);
        HttpTestServer server;
        HttpTestServer::Response response{200, body};
        response.announceLength = announceLength;
        response.chunkSize = 64 * 1024;
        response.chunkIntervalMs = 10;
        server.setResponse("/image.dmg", response);

        QTemporaryDir dir;
        const QString target = dir.filePath("Leaf Sight.dmg");
        Recorder recorder;
        const auto download = IDMHTTPDownload::MallocHTTPDownload(
            server.url("/image.dmg").toString().toStdString(), target.toStdString());
        download->SetProgressCallback(recorder.progressCallback());
        QVERIFY(download->Start(recorder.downloadCallback(), 10)->Succeed());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QVERIFY2(recorder.error()->Succeed(), recorder.error()->Message().c_str());

        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Leaf Sight.dmg"});

        const std::vector<Recorder::Progress> progress = recorder.progress();
        if (!announceLength) {
            QCOMPARE(progress.size(), std::size_t(0));
            return;
        }
        QVERIFY(!progress.empty());
        std::int64_t previous = 0;
        for (const Recorder::Progress& step : progress) {
            QCOMPARE(step.total, std::int64_t(body.size()));
            QVERIFY(step.received >= previous);
            QCOMPARE(step.fraction, double(step.received) / double(body.size()));
            QCOMPARE(step.callsBefore, 0);
            previous = step.received;
        }
        QCOMPARE(progress.back().received, std::int64_t(body.size()));
    }

    void downloadFailureLeavesNoFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("dropAfter");
        QTest::addColumn<int>("expectedCode");
        QTest::newRow("not found") << 404 << qint64(-1) << int(DMErrorCodeHTTPStatus);
        QTest::newRow("dropped inside the body") << 200 << qint64(5000) << int(DMErrorCodeNetwork);
    }

    void downloadFailureLeavesNoFile()
    {
        QFETCH(int, status);
        QFETCH(qint64, dropAfter);
        QFETCH(int, expectedCode);
        HttpTestServer server;
        HttpTestServer::Response response{status, pattern(20000)};
        response.dropAfter = dropAfter;
        server.setResponse("/image.dmg", response);

        QTemporaryDir dir;
        Recorder recorder;
        const auto download = IDMHTTPDownload::MallocHTTPDownload(
            server.url("/image.dmg").toString().toStdString(), dir.filePath("new.dmg").toStdString());
        download->Start(recorder.downloadCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QCOMPARE(recorder.error()->Code(), expectedCode);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
    }

    void slowButFlowingTransferOutlastsTheTimeout_data()
    {
        QTest::addColumn<bool>("isDownload");
        QTest::newRow("fetch") << false;
        QTest::newRow("download") << true;
    }

    void slowButFlowingTransferOutlastsTheTimeout()
    {
        QFETCH(bool, isDownload);
        // Ten pieces 300 ms apart: three seconds in all against a time-out of one.
        HttpTestServer server;
        HttpTestServer::Response response{200, pattern(10 * 100)};
        response.chunkSize = 100;
        response.chunkIntervalMs = 300;
        server.setResponse("/slow", response);

        QTemporaryDir dir;
        Recorder recorder;
        QElapsedTimer elapsed;
        elapsed.start();
        std::shared_ptr<IDMHTTPFetch> fetch;
        std::shared_ptr<IDMHTTPDownload> download;
        const std::string url = server.url("/slow").toString().toStdString();
        if (isDownload) {
            download = IDMHTTPDownload::MallocHTTPDownload(url, dir.filePath("slow.bin").toStdString());
            download->Start(recorder.downloadCallback(), 1);
        } else {
            fetch = IDMHTTPFetch::MallocHTTPFetch(url, HTTPFetchMethodPost);
            fetch->Start(recorder.fetchCallback(), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QVERIFY2(recorder.error()->Succeed(), recorder.error()->Message().c_str());
        QVERIFY2(elapsed.elapsed() > 2000, "the transfer must last well beyond the time-out");
    }

    void stalledTransferTimesOut_data()
    {
        QTest::addColumn<bool>("isDownload");
        QTest::addColumn<qint64>("stallAfter");
        QTest::newRow("fetch, no byte of the body") << false << qint64(0);
        QTest::newRow("download, inside the body") << true << qint64(1000);
    }

    void stalledTransferTimesOut()
    {
        QFETCH(bool, isDownload);
        QFETCH(qint64, stallAfter);
        HttpTestServer server;
        HttpTestServer::Response response{200, pattern(5000)};
        response.stallAfter = stallAfter;
        server.setResponse("/stall", response);

        QTemporaryDir dir;
        Recorder recorder;
        std::shared_ptr<IDMHTTPFetch> fetch;
        std::shared_ptr<IDMHTTPDownload> download;
        const std::string url = server.url("/stall").toString().toStdString();
        if (isDownload) {
            download = IDMHTTPDownload::MallocHTTPDownload(url, dir.filePath("stall.bin").toStdString());
            download->Start(recorder.downloadCallback(), 1);
        } else {
            fetch = IDMHTTPFetch::MallocHTTPFetch(url, HTTPFetchMethodPost);
            fetch->Start(recorder.fetchCallback(), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QCOMPARE(recorder.error()->Code(), int(DMErrorCodeTimedOut));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
    }

    void cancelMidwayEndsOnceWithoutAFile()
    {
        HttpTestServer server;
        HttpTestServer::Response response{200, pattern(200 * 1000)};
        response.chunkSize = 1000;
        response.chunkIntervalMs = 20;
        server.setResponse("/image.dmg", response);

        QTemporaryDir dir;
        Recorder recorder;
        const auto download = IDMHTTPDownload::MallocHTTPDownload(
            server.url("/image.dmg").toString().toStdString(), dir.filePath("image.dmg").toStdString());
        download->SetProgressCallback(recorder.progressCallback());
        download->Start(recorder.downloadCallback(), 10);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.progress().empty(), kWaitMs);
        download->Cancel();
        download->Cancel();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QCOMPARE(recorder.error()->Code(), int(DMErrorCodeCancelled));
        download->Cancel();
        drainFoundationThread(server);

        QCOMPARE(recorder.calls(), 1);
        for (const Recorder::Progress& step : recorder.progress()) {
            QCOMPARE(step.callsBefore, 0);
        }
        QVERIFY(recorder.progress().back().received < 200 * 1000);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
    }

    void cancelBeforeStartAndAfterTheEnd()
    {
        HttpTestServer server;
        server.setResponse("/small", {200, "small"});
        const std::string url = server.url("/small").toString().toStdString();
        QTemporaryDir dir;

        Recorder early;
        const auto cancelledFirst = IDMHTTPDownload::MallocHTTPDownload(url, dir.filePath("a").toStdString());
        cancelledFirst->Cancel();
        cancelledFirst->Start(early.downloadCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(early.calls(), 1, kWaitMs);
        QCOMPARE(early.error()->Code(), int(DMErrorCodeCancelled));

        Recorder late;
        const auto finished = IDMHTTPDownload::MallocHTTPDownload(url, dir.filePath("b").toStdString());
        finished->Start(late.downloadCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(late.calls(), 1, kWaitMs);
        finished->Cancel();
        drainFoundationThread(server);
        QCOMPARE(late.calls(), 1);
        QVERIFY(late.error()->Succeed());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"b"});
        QCOMPARE(server.requestCount("/small"), 1);
    }

    void droppingAFetchAbortsItWithoutCallback()
    {
        HttpTestServer server;
        HttpTestServer::Response response{200, pattern(100)};
        response.stallAfter = 10;
        server.setResponse("/stall", response);
        Recorder recorder;
        auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(server.url("/stall").toString().toStdString(), HTTPFetchMethodPost);
        fetch->Start(recorder.fetchCallback(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/stall"), 1, kWaitMs);
        fetch.reset();
        drainFoundationThread(server);
        QCOMPARE(recorder.calls(), 0);
    }

    void callbackMayHoldItsOwnFetch()
    {
        HttpTestServer server;
        server.setResponse("/api", {200, "{}"});
        auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(server.url("/api").toString().toStdString(), HTTPFetchMethodPost);
        const std::weak_ptr<IDMHTTPFetch> watch = fetch;
        QAtomicInt calls;
        fetch->Start(
            [fetch, &calls](std::shared_ptr<const IDMData>, std::shared_ptr<const IDMError>) { ++calls; },
            10);
        fetch.reset();
        QTRY_COMPARE_WITH_TIMEOUT(calls.loadAcquire(), 1, kWaitMs);
        // Released with the callback once it has run: no cycle keeps the fetch alive.
        QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), kWaitMs);
    }

    void allCallbacksRunOnOneFoundationThread()
    {
        HttpTestServer server;
        server.setResponse("/api", {200, "{}"});
        server.setResponse("/file", {200, pattern(10000)});
        QTemporaryDir dir;
        Recorder fetchRecorder;
        Recorder downloadRecorder;
        const auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(server.url("/api").toString().toStdString(), HTTPFetchMethodPost);
        const auto download = IDMHTTPDownload::MallocHTTPDownload(
            server.url("/file").toString().toStdString(), dir.filePath("file").toStdString());
        download->SetProgressCallback(downloadRecorder.progressCallback());
        fetch->Start(fetchRecorder.fetchCallback(), 10);
        download->Start(downloadRecorder.downloadCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(fetchRecorder.calls(), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(downloadRecorder.calls(), 1, kWaitMs);

        std::vector<QThread*> threads = fetchRecorder.threads();
        const std::vector<QThread*> more = downloadRecorder.threads();
        threads.insert(threads.end(), more.begin(), more.end());
        QVERIFY(threads.size() >= 3);
        for (QThread* thread : threads) {
            QCOMPARE(thread, threads.front());
        }
        QVERIFY(threads.front() != QThread::currentThread());
    }

    void transferRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://updates.example/API/update_information/" << true;
        QTest::newRow("https with port") << "https://updates.example:8443/x" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:8080/x" << true;
        QTest::newRow("loopback IPv6 http") << "http://[::1]:8080/x" << true;
        QTest::newRow("plain http") << "http://updates.example/x" << false;
        QTest::newRow("local name") << "http://localhost:8080/x" << false;
        QTest::newRow("another host's address") << "http://192.0.2.1/x" << false;
        QTest::newRow("loopback as user name") << "http://127.0.0.1@updates.example/x" << false;
        QTest::newRow("loopback as a prefix of a name") << "http://127.0.0.1.updates.example/x" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/x" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("empty") << "" << false;
    }

    void transferRules()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(IDMHTTPFetch::IsAllowedAddress(url.toStdString()), allowed);
        if (allowed) {
            return;
        }
        // A refused address fails at once and still calls back once, so a waiting caller moves on.
        Recorder recorder;
        const auto fetch = IDMHTTPFetch::MallocHTTPFetch(url.toStdString(), HTTPFetchMethodPost);
        QCOMPARE(fetch->Start(recorder.fetchCallback(), 10)->Code(), int(DMErrorCodeAddressRefused));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QCOMPARE(recorder.error()->Code(), int(DMErrorCodeAddressRefused));
        QVERIFY(fetch->Start(recorder.fetchCallback(), 10)->Code() == DMErrorCodeInvalidArgument);
    }

    void redirects_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("location"); // "local": the same server's /final
        QTest::addColumn<int>("expectedCode");

        QTest::newRow("http to http on loopback") << false << false << "local" << int(DMErrorCodeSucceed);
        QTest::newRow("to the network over http")
            << false << false << "http://updates.example/final" << int(DMErrorCodeAddressRefused);
        QTest::newRow("untrusted certificate") << true << false << "" << int(DMErrorCodeNetwork);
        QTest::newRow("trusted certificate") << true << true << "" << int(DMErrorCodeSucceed);
        QTest::newRow("https to https") << true << true << "local" << int(DMErrorCodeSucceed);
        QTest::newRow("https to loopback http")
            << true << true << "http://127.0.0.1:1/final" << int(DMErrorCodeAddressRefused);
        // A plain server that answers and records: it must never see the request.
        QTest::newRow("https to a loopback http server that answers")
            << true << true << "plain" << int(DMErrorCodeAddressRefused);
        QTest::newRow("https to https, then to a loopback http server")
            << true << true << "local, then plain" << int(DMErrorCodeAddressRefused);
    }

    void redirects()
    {
        QFETCH(bool, tls);
        QFETCH(bool, trusted);
        QFETCH(QString, location);
        QFETCH(int, expectedCode);

        QFile certFile(fixture("loopback-cert.pem"));
        QFile keyFile(fixture("loopback-key.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        QVERIFY(!certificate.isNull() && !key.isNull());

        HttpTestServer server;
        if (tls) {
            server.enableTls(certificate, key);
        }
        HttpTestServer plain;
        plain.setResponse("/final", {200, "final over plain http"});
        QByteArray target = location.toUtf8();
        if (location == "local") {
            target = server.url("/final").toEncoded();
        } else if (location == "plain") {
            target = plain.url("/final").toEncoded();
        } else if (location == "local, then plain") {
            target = server.url("/middle").toEncoded();
            HttpTestServer::Response onward{302, {}};
            onward.headers = {{"Location", plain.url("/final").toEncoded()}};
            server.setResponse("/middle", onward);
        }
        HttpTestServer::Response redirect{302, {}};
        if (!location.isEmpty()) {
            redirect.headers = {{"Location", target}};
        }
        server.setResponse("/start", location.isEmpty() ? HttpTestServer::Response{200, "direct"} : redirect);
        server.setResponse("/final", {200, "final"});

        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        if (trusted) {
            QSslConfiguration trusting = before;
            trusting.addCaCertificate(certificate);
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
        Recorder recorder;
        const auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(server.url("/start").toString().toStdString(), HTTPFetchMethodPost);
        fetch->Start(recorder.fetchCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QSslConfiguration::setDefaultConfiguration(before);

        QVERIFY2(recorder.error()->Code() == expectedCode, recorder.error()->Message().c_str());
        if (expectedCode == DMErrorCodeSucceed) {
            QCOMPARE(QByteArray::fromStdString(recorder.data()->ToString()),
                     QByteArray(location.isEmpty() ? "direct" : "final"));
        }
        if (location.startsWith("http://127.0.0.1:1")) {
            QCOMPARE(server.requestCount("/start"), 1);
        }
        QCOMPARE(plain.requests().size(), 0);
    }

    // However fast the server sends, a transfer refused for its size ends its connection at once: the
    // server can send no more than the cap and what the system's socket buffers hold.
    void capsEndTheConnectionAtOnce_data()
    {
        QTest::addColumn<bool>("isDownload");
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<int>("expectedCode");
        QTest::newRow("fetch, length unknown") << false << false << int(DMErrorCodeTooLarge);
        QTest::newRow("fetch, length announced") << false << true << int(DMErrorCodeTooLarge);
        QTest::newRow("download cancelled midway") << true << false << int(DMErrorCodeCancelled);
    }

    void capsEndTheConnectionAtOnce()
    {
        QFETCH(bool, isDownload);
        QFETCH(bool, announceLength);
        QFETCH(int, expectedCode);
        constexpr qint64 kCap = 8 * 1024 * 1024;
        HttpTestServer server;
        HttpTestServer::Response endless{200, pattern(64 * 1024)};
        endless.endless = true;
        // An announced length says a gigabyte is coming.
        endless.announceLength = false;
        if (announceLength) {
            endless.headers = {{"Content-Length", QByteArray::number(qint64(1) << 30)}};
        }
        server.setResponse("/endless", endless);

        const qint64 memoryBefore = residentBytes();
        QTemporaryDir dir;
        Recorder recorder;
        std::shared_ptr<IDMHTTPFetch> fetch;
        std::shared_ptr<IDMHTTPDownload> download;
        const std::string url = server.url("/endless").toString().toStdString();
        if (isDownload) {
            download = IDMHTTPDownload::MallocHTTPDownload(url, dir.filePath("endless.bin").toStdString());
            download->Start(recorder.downloadCallback(), 10);
            QTRY_VERIFY_WITH_TIMEOUT(server.bytesSent("/endless") > kCap, kWaitMs);
            download->Cancel();
        } else {
            fetch = IDMHTTPFetch::MallocHTTPFetch(url, HTTPFetchMethodPost);
            fetch->Start(recorder.fetchCallback(), 10);
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QCOMPARE(recorder.error()->Code(), expectedCode);
        const qint64 atTheEnd = server.bytesSent("/endless");
        QTRY_COMPARE_WITH_TIMEOUT(server.endlessAnswersRunning(), 0, kWaitMs);

        // Loopback sockets buffer up to a few tens of MiB between the two ends (tcp_rmem, tcp_wmem).
        const qint64 afterTheEnd = server.bytesSent("/endless") - atTheEnd;
        QVERIFY2(afterTheEnd < 48 * 1024 * 1024, qPrintable(QString::number(afterTheEnd)));
        QVERIFY2(server.bytesSent("/endless") < kCap + 48 * 1024 * 1024,
                 qPrintable(QString::number(server.bytesSent("/endless"))));
        const qint64 grown = residentBytes() - memoryBefore;
        QVERIFY2(grown < 96 * 1024 * 1024, qPrintable(QString::number(grown)));
    }
};

QTEST_GUILESS_MAIN(TestDMHttp)
#include "tst_dmhttp.moc"
