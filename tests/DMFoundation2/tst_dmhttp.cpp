#include "connectproxy.h"
#include "gzipbomb.h"
#include "httptestserver.h"
#include "idmdata.h"
#include "idmerror.h"
#include "idmhttpdownload.h"
#include "idmhttpfetch.h"
#include "idmjsonreader.h"
#include "idmjsonvalue.h"
#include "idmlogconfig.h"
#include "logfile.h"
#include "smallfilesystem.h"
#include "testfiles.h"
#include "threadcputime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include <pthread.h>
#include <time.h>
#include <zlib.h>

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

// "hello" as `printf hello | gzip -9n` writes it.
const QByteArray kHelloGzip = QByteArray::fromHex("1f8b0800000000000203cb48cdc9c9070086a6103605000000");

// Letters that compress to about half, so that a compressed stream cut short still decodes to a part.
QByteArray noise(int size)
{
    QByteArray bytes = leaftest::varyingBytes(size);
    for (char& byte : bytes) {
        byte = char('a' + quint8(byte) % 26);
    }
    return bytes;
}

// The bytes compressed by zlib with gzip's wrapper, or with zlib's own (HTTP's "deflate").
QByteArray compressed(const QByteArray& bytes, bool gzip)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return done ? out : QByteArray();
}

HttpTestServer::Response bombResponse()
{
    HttpTestServer::Response response{200, leaftest::gzipBomb()};
    response.headers = {{"Content-Encoding", "gzip"}};
    return response;
}

// The CPU clock of the calling thread, to be read from another.
clockid_t currentThreadClock()
{
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
}

qint64 cpuNanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A decode of more than a few slices after the request takes far longer than this on the thread's CPU.
constexpr qint64 kEndsAtOnceNs = 100 * 1000 * 1000;
// A connection and its head take less than this; the whole bomb takes more than a second.
constexpr qint64 kDecodingNs = 20 * 1000 * 1000;

// A fetch of the foundation thread's CPU clock, made by the callback of a small fetch that runs there.
// The callback also runs onThread there, if given.
std::optional<clockid_t> foundationThreadClock(HttpTestServer& server, std::function<void()> onThread = {})
{
    server.setResponse("/clock", {200, "clock"});
    std::atomic<bool> got{false}; // orders the callback's writes before the reads here
    clockid_t clock{};
    const auto fetch =
        IDMHTTPFetch::MallocHTTPFetch(server.url("/clock").toString().toStdString(), HTTPFetchMethodPost);
    fetch->Start(
        [&](std::shared_ptr<const IDMData>, std::shared_ptr<const IDMError>) {
            clock = currentThreadClock();
            if (onThread) {
                onThread();
            }
            got.store(true, std::memory_order_release);
        },
        10);
    if (!QTest::qWaitFor([&] { return got.load(std::memory_order_acquire); }, kWaitMs)) {
        return std::nullopt;
    }
    return clock;
}

// Starts a transfer of the bomb at path; its callback records whether it succeeded and the foundation
// thread's CPU time when it ran.
struct BombTransfer
{
    std::shared_ptr<IDMHTTPDownload> download;
    std::shared_ptr<IDMHTTPFetch> fetch;
    std::atomic<int> calls{0};
    std::atomic<bool> succeeded{false};
    std::atomic<qint64> calledAtCpu{-1};

    void start(const QUrl& url, bool isDownload, const QString& file)
    {
        const auto record = [this](const std::shared_ptr<const IDMError>& error) {
            calledAtCpu = leaftest::threadCpuNanoseconds();
            succeeded = error->Succeed();
            ++calls;
        };
        if (isDownload) {
            download = IDMHTTPDownload::MallocHTTPDownload(url.toString().toStdString(), file.toStdString());
            download->Start([record](std::shared_ptr<const IDMError> error) { record(error); }, 10);
        } else {
            fetch = IDMHTTPFetch::MallocHTTPFetch(url.toString().toStdString(), HTTPFetchMethodPost);
            fetch->Start([record](std::shared_ptr<const IDMData>,
                                  std::shared_ptr<const IDMError> error) { record(error); },
                         10);
        }
    }
    // Waits until the foundation thread has spent some CPU time since atStart: the decode is under way
    // (a download keeps its file unnamed until it ends, a fetch its body to itself).
    bool waitForDecode(clockid_t clock, qint64 atStart)
    {
        return QTest::qWaitFor([&] { return calls > 0 || cpuNanoseconds(clock) - atStart > kDecodingNs; },
                               kWaitMs);
    }
};

std::atomic<qint64> s_threadEndCpu{-1};
pthread_key_t s_threadEndKey;

void onFoundationThreadEnd(void*)
{
    s_threadEndCpu = leaftest::threadCpuNanoseconds();
}

// Child mode: an application object that starts a transfer of a gzip bomb and ends during its decode.
// Exits with 0 when the foundation thread ended within a short CPU time of the end, with no success
// reported and no file left.
int quitDuringBurst(int argc, char* argv[], bool isDownload, const QString& folder)
{
    if (pthread_key_create(&s_threadEndKey, onFoundationThreadEnd) != 0) {
        return 2;
    }
    static int s_value = 0;
    BombTransfer transfer;
    qint64 atQuit = -1;
    {
        QCoreApplication app(argc, argv);
        HttpTestServer server;
        server.setResponse("/bomb", bombResponse());
        const std::optional<clockid_t> clock =
            foundationThreadClock(server, [] { pthread_setspecific(s_threadEndKey, &s_value); });
        if (!clock) {
            return 3;
        }
        const qint64 atStart = cpuNanoseconds(*clock);
        transfer.start(server.url("/bomb"), isDownload, QDir(folder).filePath("image.dmg"));
        if (!transfer.waitForDecode(*clock, atStart)) {
            return 4;
        }
        atQuit = cpuNanoseconds(*clock);
    }
    const qint64 spent = s_threadEndCpu - atQuit;
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    std::fprintf(stderr, "CPU from the quit to the thread's end: %lld ns; success reported: %d; left: %s\n",
                 static_cast<long long>(spent), int(transfer.succeeded), qPrintable(left.join(' ')));
    return spent < kEndsAtOnceNs && !transfer.succeeded && left.isEmpty() ? 0 : 1;
}

// The test's certificate and key of the given prefix (tests/fixtures/tls/<prefix>-cert.pem).
std::pair<QSslCertificate, QSslKey> tlsPair(const QString& prefix)
{
    QFile certFile(fixture(prefix + "-cert.pem"));
    QFile keyFile(fixture(prefix + "-key.pem"));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        return {QSslCertificate(), QSslKey()};
    }
    return {QSslCertificate(&certFile, QSsl::Pem), QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem)};
}

// Trusts a certificate for the life of the object, through Qt's default TLS configuration.
class TrustedCertificate
{
public:
    explicit TrustedCertificate(const QSslCertificate& certificate)
    {
        QSslConfiguration trusting = m_before;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(m_before); }
    TrustedCertificate(const TrustedCertificate&) = delete;
    TrustedCertificate& operator=(const TrustedCertificate&) = delete;

private:
    const QSslConfiguration m_before = QSslConfiguration::defaultConfiguration();
};

// Clears the proxy variables for the life of the object and puts them back after.
class ProxyEnvironment
{
public:
    ProxyEnvironment()
    {
        for (const char* name : kNames) {
            m_before.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
    }
    ~ProxyEnvironment()
    {
        for (const auto& [name, value, set] : m_before) {
            if (set) {
                qputenv(name, value);
            } else {
                qunsetenv(name);
            }
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

    static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                             "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

private:
    struct Saved
    {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> m_before;
};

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
        // Nothing but 200 answers a request for the whole body.
        QTest::newRow("other 2xx status")
            << 201 << QByteArray(R"({"code":201})") << qint64(-1) << int(DMErrorCodeHTTPStatus) << -1;
        QTest::newRow("no content") << 204 << QByteArray() << qint64(-1) << int(DMErrorCodeHTTPStatus) << -1;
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
        QTest::addColumn<QByteArray>("announced"); // Content-Length of an endless answer; empty: none
        QTest::addColumn<int>("expectedCode");
        QTest::newRow("not found") << 404 << qint64(-1) << QByteArray() << int(DMErrorCodeHTTPStatus);
        QTest::newRow("dropped inside the body")
            << 200 << qint64(5000) << QByteArray() << int(DMErrorCodeNetwork);
        // Endless answers against a bound of 1 MiB (SetMaxFileSize, below); the connection closes too.
        QTest::newRow("beyond the bound, length unknown")
            << 200 << qint64(-1) << QByteArray("") << int(DMErrorCodeTooLarge);
        QTest::newRow("beyond the bound, length announced")
            << 200 << qint64(-1) << QByteArray::number(qint64(1) << 30) << int(DMErrorCodeTooLarge);
    }

    void downloadFailureLeavesNoFile()
    {
        QFETCH(int, status);
        QFETCH(qint64, dropAfter);
        QFETCH(QByteArray, announced);
        QFETCH(int, expectedCode);
        HttpTestServer server;
        HttpTestServer::Response response{status, pattern(20000)};
        response.dropAfter = dropAfter;
        const bool endless = !announced.isNull();
        if (endless) {
            response.body = pattern(64 * 1024);
            response.endless = true;
            response.announceLength = false;
            if (!announced.isEmpty()) {
                response.headers = {{"Content-Length", announced}};
            }
        }
        server.setResponse("/image.dmg", response);

        QTemporaryDir dir;
        Recorder recorder;
        const auto download = IDMHTTPDownload::MallocHTTPDownload(
            server.url("/image.dmg").toString().toStdString(), dir.filePath("new.dmg").toStdString());
        if (endless) {
            download->SetMaxFileSize(1024 * 1024);
        }
        download->Start(recorder.downloadCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QVERIFY2(recorder.error()->Code() == expectedCode, recorder.error()->Message().c_str());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
        QTRY_COMPARE_WITH_TIMEOUT(server.endlessAnswersRunning(), 0, kWaitMs);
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
        // Pieces a tenth of the time-out apart, three time-outs in all: the server, on this thread, would
        // have to be held nine tenths of the time-out between two pieces for the transfer to fall silent that
        // long.
        constexpr int kTimeoutSeconds = 1;
        constexpr int kIntervalMs = kTimeoutSeconds * 1000 / 10;
        constexpr int kPieces = 3 * 10 + 1;
        HttpTestServer server;
        HttpTestServer::Response response{200, pattern(kPieces * 100)};
        response.chunkSize = 100;
        response.chunkIntervalMs = kIntervalMs;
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
            download->Start(recorder.downloadCallback(), kTimeoutSeconds);
        } else {
            fetch = IDMHTTPFetch::MallocHTTPFetch(url, HTTPFetchMethodPost);
            fetch->Start(recorder.fetchCallback(), kTimeoutSeconds);
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QVERIFY2(recorder.error()->Succeed(), recorder.error()->Message().c_str());
        // The server's pacing makes it so; a run that ends sooner did not test the time-out.
        QVERIFY2(elapsed.elapsed() >= 2 * kTimeoutSeconds * 1000,
                 "the transfer must last well beyond the time-out");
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
        // The server's credentials are never sent, not even empty ones.
        QTest::newRow("credentials in the location")
            << false << false << "user:secret@" << int(DMErrorCodeAddressRefused);
        QTest::newRow("empty credentials in the location")
            << false << false << ":@" << int(DMErrorCodeAddressRefused);
    }

    void redirects()
    {
        QFETCH(bool, tls);
        QFETCH(bool, trusted);
        QFETCH(QString, location);
        QFETCH(int, expectedCode);

        const auto [certificate, key] = tlsPair("loopback");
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
        } else if (location.endsWith('@')) {
            target =
                "http://" + location.toUtf8() + "127.0.0.1:" + QByteArray::number(server.port()) + "/final";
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

        std::optional<TrustedCertificate> trust;
        if (trusted) {
            trust.emplace(certificate);
        }
        Recorder recorder;
        const auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(server.url("/start").toString().toStdString(), HTTPFetchMethodPost);
        fetch->Start(recorder.fetchCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        trust.reset();

        QVERIFY2(recorder.error()->Code() == expectedCode, recorder.error()->Message().c_str());
        if (expectedCode == DMErrorCodeSucceed) {
            QCOMPARE(QByteArray::fromStdString(recorder.data()->ToString()),
                     QByteArray(location.isEmpty() ? "direct" : "final"));
        }
        for (const HttpTestServer::Request& request : server.requests()) {
            QVERIFY(!request.headers.contains("authorization"));
        }
        if (location.endsWith('@')) {
            QCOMPARE(server.requestCount("/final"), 0);
        }
        if (location.startsWith("http://127.0.0.1:1")) {
            QCOMPARE(server.requestCount("/start"), 1);
        }
        QCOMPARE(plain.requests().size(), 0);
    }

    // Answers served byte for byte. One that HTTP/1.1 tells a client to refuse, or whose length two
    // readers could take differently, is an error and never a body reported as a success; a compressed
    // answer is decoded; only 301, 302, 303, 307 and 308 are redirects.
    void hostileFramings_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("expectedCode");
        QTest::addColumn<QByteArray>("body");   // of a success
        QTest::addColumn<QByteArray>("reason"); // part of a failure's message; empty: not looked at
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray chunkedHello = "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n";
        const int succeed = DMErrorCodeSucceed;
        const int network = DMErrorCodeNetwork;
        const int status = DMErrorCodeHTTPStatus;
        const QByteArray text = noise(4000);
        const QByteArray gzipped = compressed(text, true);
        const auto withLength = [&](const QByteArray& coding, const QByteArray& body) {
            return ok + "Content-Encoding: " + coding +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        const QByteArray cutShort = "cut short";

        QTest::newRow("length") << ok + "Content-Length: 5\r\n\r\nhello" << succeed << QByteArray("hello")
                                << QByteArray();
        QTest::newRow("chunked, with an extension and a trailer")
            << ok + "Transfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n0\r\nT: 1\r\n\r\n"
            << succeed << QByteArray("hello") << QByteArray();
        QTest::newRow("HTTP/1.0 until the end of the connection")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nhello") << succeed << QByteArray("hello") << QByteArray();
        QTest::newRow("the same length twice") << ok + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello"
                                               << succeed << QByteArray("hello") << QByteArray();
        QTest::newRow("two different lengths")
            << ok + "Content-Length: 5\r\nContent-Length: 7\r\n\r\nhello, world" << network << QByteArray()
            << QByteArray();
        QTest::newRow("length with a sign")
            << ok + "Content-Length: +5\r\n\r\nhello" << network << QByteArray() << QByteArray();
        QTest::newRow("length in hexadecimal")
            << ok + "Content-Length: 0x5\r\n\r\nhello" << network << QByteArray() << QByteArray();
        QTest::newRow("length with trailing text")
            << ok + "Content-Length: 5x\r\n\r\nhello" << network << QByteArray() << QByteArray();
        QTest::newRow("length and chunked")
            << ok + "Content-Length: 3\r\n" + chunkedHello << network << QByteArray() << QByteArray();
        QTest::newRow("white space before the colon")
            << ok + "Content-Length : 5\r\n\r\nhello world" << network << QByteArray() << QByteArray();
        // A folded line continues the header before it (its value then holds the text).
        QTest::newRow("folded line, not a header of its own")
            << ok + "X-Note: a\r\n Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello" << succeed
            << QByteArray("hello") << QByteArray();
        QTest::newRow("folded line in the length")
            << ok + "Content-Length: 5\r\n Content-Length: 2\r\n\r\nhello" << network << QByteArray()
            << QByteArray();
        QTest::newRow("gzip, chunked transfer coding")
            << ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + QByteArray::number(kHelloGzip.size(), 16) +
                   "\r\n" + kHelloGzip + "\r\n0\r\n\r\n"
            << network << QByteArray() << QByteArray();
        QTest::newRow("notchunked transfer coding")
            << ok + "Transfer-Encoding: notchunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
            << network << QByteArray() << QByteArray();
        QTest::newRow("compressed content")
            << ok + "Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(kHelloGzip.size()) +
                   "\r\n\r\n" + kHelloGzip
            << succeed << QByteArray("hello") << QByteArray();
        QTest::newRow("compressed content, chunked")
            << ok + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   QByteArray::number(kHelloGzip.size(), 16) + "\r\n" + kHelloGzip + "\r\n0\r\n\r\n"
            << succeed << QByteArray("hello") << QByteArray();
        QTest::newRow("content coding that is no compression")
            << ok + "Content-Encoding: gzip\r\nContent-Length: 5\r\n\r\nhello" << network << QByteArray()
            << QByteArray();
        QTest::newRow("HTTP/1.9") << QByteArray("HTTP/1.9 200 OK\r\nContent-Length: 5\r\n\r\nhello")
                                  << network << QByteArray() << QByteArray();
        QTest::newRow("status with a sign")
            << QByteArray("HTTP/1.1 +200 OK\r\nContent-Length: 5\r\n\r\nhello") << network << QByteArray()
            << QByteArray();
        QTest::newRow("no HTTP") << QByteArray("hello\r\n\r\n") << network << QByteArray() << QByteArray();
        QTest::newRow("chunk size 0x5") << ok + "Transfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n"
                                        << network << QByteArray() << QByteArray();
        QTest::newRow("chunk size +5") << ok + "Transfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n0\r\n\r\n"
                                       << network << QByteArray() << QByteArray();
        QTest::newRow("chunk without its line end")
            << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhelloXX0\r\n\r\n"
            << network << QByteArray() << QByteArray();
        QTest::newRow("body shorter than its length")
            << ok + "Content-Length: 10\r\n\r\nhello" << network << QByteArray() << QByteArray();
        QTest::newRow("not modified") << QByteArray("HTTP/1.1 304 Not Modified\r\nLocation: /final\r\n\r\n")
                                      << status << QByteArray() << QByteArray();
        QTest::newRow("multiple choices")
            << QByteArray("HTTP/1.1 300 Multiple Choices\r\nLocation: /final\r\nContent-Length: 0\r\n\r\n")
            << status << QByteArray() << QByteArray();
        QTest::newRow("use proxy")
            << QByteArray("HTTP/1.1 305 Use Proxy\r\nLocation: /final\r\nContent-Length: 0\r\n\r\n") << status
            << QByteArray() << QByteArray();
        // A compressed body is whole only where its stream ends, however the answer is framed.
        QTest::newRow("compressed content, whole")
            << withLength("gzip", gzipped) << succeed << text << QByteArray();
        QTest::newRow("compressed content as deflate")
            << withLength("deflate", compressed(text, false)) << succeed << text << QByteArray();
        QTest::newRow("compressed content without its trailer")
            << withLength("gzip", gzipped.left(gzipped.size() - 8)) << network << QByteArray() << cutShort;
        QTest::newRow("compressed content cut in the middle")
            << withLength("gzip", gzipped.left(gzipped.size() / 2)) << network << QByteArray() << cutShort;
        QTest::newRow("compressed content, chunked, cut in the middle")
            << ok + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   QByteArray::number(gzipped.size() / 2, 16) + "\r\n" + gzipped.left(gzipped.size() / 2) +
                   "\r\n0\r\n\r\n"
            << network << QByteArray() << cutShort;
        QTest::newRow("compressed content followed by raw bytes")
            << withLength("gzip", gzipped + "raw bytes") << network << QByteArray()
            << QByteArray("after the end of its stream");
        QTest::newRow("content coding that was not asked for")
            << withLength("br", text) << network << QByteArray() << QByteArray("not asked for");
        // Only 200 is an answer to a request for the whole body.
        QTest::newRow("partial content")
            << QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/100\r\nContent-Length: "
                          "5\r\n\r\nhello")
            << status << QByteArray() << QByteArray("206");
        QTest::newRow("HTTP/2 status line on an HTTP/1.1 connection")
            << QByteArray("HTTP/2 200\r\nContent-Length: 5\r\n\r\nhello") << network << QByteArray()
            << QByteArray("HTTP version");
        QTest::newRow("header line beginning with white space")
            << ok + " X-Folded: 1\r\nContent-Length: 5\r\n\r\nhello" << network << QByteArray()
            << QByteArray("white space");
    }

    // The same for a download: a file only for a success.
    void hostileFramings()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, expectedCode);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, reason);
        HttpTestServer server;
        HttpTestServer::Response raw;
        raw.raw = answer;
        server.setResponse("/api", raw);
        server.setResponse("/final", {200, "followed"});

        Recorder recorder;
        const auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(server.url("/api").toString().toStdString(), HTTPFetchMethodPost);
        fetch->Start(recorder.fetchCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QVERIFY2(recorder.error()->Code() == expectedCode, recorder.error()->Message().c_str());
        QVERIFY2(QByteArray::fromStdString(recorder.error()->Message()).contains(reason),
                 recorder.error()->Message().c_str());
        if (expectedCode == DMErrorCodeSucceed) {
            QCOMPARE(QByteArray::fromStdString(recorder.data()->ToString()), body);
        } else {
            QVERIFY(!recorder.data());
        }

        QTemporaryDir dir;
        Recorder downloaded;
        const auto download = IDMHTTPDownload::MallocHTTPDownload(server.url("/api").toString().toStdString(),
                                                                  dir.filePath("image.dmg").toStdString());
        download->Start(downloaded.downloadCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(downloaded.calls(), 1, kWaitMs);
        QVERIFY2(downloaded.error()->Code() == expectedCode, downloaded.error()->Message().c_str());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 expectedCode == DMErrorCodeSucceed ? QStringList{"image.dmg"} : QStringList{});
        if (expectedCode == DMErrorCodeSucceed) {
            QCOMPARE(leaftest::readFile(dir.filePath("image.dmg")), body);
        }

        QCOMPARE(server.requestCount("/final"), 0);
        // Compressed answers are asked for, as they are decoded.
        QVERIFY(server.requests().first().headers.value("accept-encoding").contains("gzip"));
    }

    // A server that sends slowly holds no transfer open for good: the head has a deadline, and the body
    // a least average rate, however often a byte restarts the inactivity time-out (10 seconds here).
    // The limits are short here; the rows that complete are far inside theirs.
    void trickles_data()
    {
        QTest::addColumn<bool>("isDownload");
        QTest::addColumn<QByteArray>("trickledHead"); // sent 20 bytes every 20 ms; null: a body trickles
        QTest::addColumn<int>("bodyPiece");           // bytes of the body every 20 ms
        QTest::addColumn<int>("headMs");
        QTest::addColumn<qint64>("minBytesPerSecond"); // after a grace of 200 ms
        QTest::addColumn<int>("expectedCode");
        QByteArray longHead = "HTTP/1.1 200 OK\r\n";
        for (int line = 0; line < 2000; ++line) {
            longHead += "X-Line: " + QByteArray::number(100000 + line) + "\r\n";
        }
        longHead += "Content-Length: 5\r\n\r\nhello";
        const QByteArray shortHead =
            "HTTP/1.1 200 OK\r\nX-Line: 1\r\nX-Line: 2\r\nContent-Length: 5\r\n\r\nhello";
        const int timedOut = DMErrorCodeTimedOut;
        const int succeed = DMErrorCodeSucceed;
        for (const bool isDownload : {false, true}) {
            const QByteArray kind = isDownload ? "download, " : "fetch, ";
            QTest::newRow(kind + "head a line at a time")
                << isDownload << longHead << 0 << 300 << qint64(0) << timedOut;
            QTest::newRow(kind + "head in pieces, in time")
                << isDownload << shortHead << 0 << 10000 << qint64(0) << succeed;
            QTest::newRow(kind + "body a byte at a time")
                << isDownload << QByteArray() << 1 << 10000 << qint64(500) << timedOut;
            QTest::newRow(kind + "body slow but above the rate")
                << isDownload << QByteArray() << 100 << 10000 << qint64(200) << succeed;
        }
    }

    void trickles()
    {
        QFETCH(bool, isDownload);
        QFETCH(QByteArray, trickledHead);
        QFETCH(int, bodyPiece);
        QFETCH(int, headMs);
        QFETCH(qint64, minBytesPerSecond);
        QFETCH(int, expectedCode);
        HttpTestServer server;
        HttpTestServer::Response response;
        response.chunkIntervalMs = 20;
        if (trickledHead.isNull()) {
            response.body = pattern(bodyPiece == 1 ? 10000 : 2000);
            response.chunkSize = bodyPiece;
        } else {
            response.raw = trickledHead;
            response.chunkSize = 20;
        }
        server.setResponse("/slow", response);

        DMTransferTimeLimits limits;
        limits.headMs = headMs;
        limits.bodyGraceMs = 200;
        limits.minBytesPerSecond = minBytesPerSecond;
        QTemporaryDir dir;
        Recorder recorder;
        std::shared_ptr<IDMHTTPFetch> fetch;
        std::shared_ptr<IDMHTTPDownload> download;
        const std::string url = server.url("/slow").toString().toStdString();
        if (isDownload) {
            download = IDMHTTPDownload::MallocHTTPDownload(url, dir.filePath("slow.bin").toStdString());
            download->SetTimeLimits(limits);
            download->Start(recorder.downloadCallback(), 10);
        } else {
            fetch = IDMHTTPFetch::MallocHTTPFetch(url, HTTPFetchMethodPost);
            fetch->SetTimeLimits(limits);
            fetch->Start(recorder.fetchCallback(), 10);
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QVERIFY2(recorder.error()->Code() == expectedCode, recorder.error()->Message().c_str());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 isDownload && expectedCode == DMErrorCodeSucceed ? QStringList{"slow.bin"} : QStringList{});
    }

    // A callback of the caller that throws stops its transfer (or, the completion, just itself) and
    // never unwinds through curl or the foundation thread; the next transfer runs as ever.
    void throwingCallbacks_data()
    {
        QTest::addColumn<QByteArray>("which"); // the callback that throws
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expectedCode");
        QTest::newRow("download progress") << QByteArray("progress") << 200 << int(DMErrorCodeCallback);
        QTest::newRow("download completion") << QByteArray("download") << 200 << int(DMErrorCodeSucceed);
        // Called while curl reads the head, which the transfer refuses.
        QTest::newRow("fetch completion of a refused head")
            << QByteArray("fetch") << 404 << int(DMErrorCodeHTTPStatus);
        QTest::newRow("fetch completion of an answer")
            << QByteArray("fetch") << 200 << int(DMErrorCodeSucceed);
    }

    void throwingCallbacks()
    {
        QFETCH(QByteArray, which);
        QFETCH(int, status);
        QFETCH(int, expectedCode);
        HttpTestServer server;
        HttpTestServer::Response response{status, pattern(100 * 1000)};
        response.chunkSize = 10 * 1000;
        response.chunkIntervalMs = 10;
        server.setResponse("/api", response);
        const std::string url = server.url("/api").toString().toStdString();
        QTemporaryDir dir;
        Recorder recorder;
        std::shared_ptr<IDMHTTPFetch> fetch;
        std::shared_ptr<IDMHTTPDownload> download;
        if (which == "fetch") {
            fetch = IDMHTTPFetch::MallocHTTPFetch(url, HTTPFetchMethodPost);
            fetch->Start(
                [callback = recorder.fetchCallback()](std::shared_ptr<const IDMData> data,
                                                      std::shared_ptr<const IDMError> error) {
                    callback(std::move(data), std::move(error));
                    throw std::runtime_error("thrown by the completion");
                },
                10);
        } else {
            download = IDMHTTPDownload::MallocHTTPDownload(url, dir.filePath("image.dmg").toStdString());
            if (which == "progress") {
                download->SetProgressCallback([](std::int64_t, std::int64_t, double) {
                    throw std::runtime_error("thrown by the progress");
                });
                download->Start(recorder.downloadCallback(), 10);
            } else {
                download->Start(
                    [callback = recorder.downloadCallback()](std::shared_ptr<const IDMError> error) {
                        callback(std::move(error));
                        throw 42;
                    },
                    10);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QVERIFY2(recorder.error()->Code() == expectedCode, recorder.error()->Message().c_str());
        drainFoundationThread(server);
        QCOMPARE(recorder.calls(), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 which == "download" ? QStringList{"image.dmg"} : QStringList{});
    }

    // A transfer to a name outside this machine goes through the proxy that the environment names for
    // https, in either spelling, and the proxy's tunnel carries TLS with the name's certificate. A
    // loopback address never takes a proxy.
    void proxyFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("https_proxy") << QByteArray("https_proxy") << false;
        QTest::newRow("HTTPS_PROXY") << QByteArray("HTTPS_PROXY") << false;
        QTest::newRow("loopback address, every proxy variable set") << QByteArray() << true;
    }

    void proxyFromTheEnvironment()
    {
        QFETCH(QByteArray, variable);
        QFETCH(bool, loopback);
        const auto [certificate, key] = tlsPair(loopback ? "loopback" : "updates-example");
        QVERIFY(!certificate.isNull() && !key.isNull());
        HttpTestServer server;
        server.enableTls(certificate, key);
        server.setResponse("/api", {200, "through the tunnel"});
        ConnectProxy proxy;
        QVERIFY(proxy.isListening());
        proxy.tunnelTo(server.port());

        const ProxyEnvironment environment;
        if (loopback) {
            for (const char* name : ProxyEnvironment::kNames) {
                if (!QByteArray(name).toLower().endsWith("no_proxy")) {
                    qputenv(name, proxy.url().toUtf8());
                }
            }
        } else {
            qputenv(variable.constData(), proxy.url().toUtf8());
        }
        const TrustedCertificate trusted(certificate);
        const QString url =
            loopback ? server.url("/api").toString() : QStringLiteral("https://updates.example/api");
        Recorder recorder;
        const auto fetch = IDMHTTPFetch::MallocHTTPFetch(url.toStdString(), HTTPFetchMethodPost);
        fetch->Start(recorder.fetchCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);

        QVERIFY2(recorder.error()->Succeed(), recorder.error()->Message().c_str());
        QCOMPARE(QByteArray::fromStdString(recorder.data()->ToString()), QByteArray("through the tunnel"));
        QCOMPARE(proxy.requests(),
                 loopback ? QList<QByteArray>() : QList<QByteArray>{"CONNECT updates.example:443 HTTP/1.1"});
    }

    void downloadKeepsHalfTheFreeSpace_data()
    {
        QTest::addColumn<bool>("otherWriter");
        QTest::newRow("the download alone") << false;
        QTest::newRow("another file takes space meanwhile") << true;
    }

    // Without a bound of its own a download still never takes more than half the free space that the
    // target's file system had when it began, also when something else takes space while it runs: it
    // stops there, before the file system is full, and leaves no file.
    void downloadKeepsHalfTheFreeSpace()
    {
        QFETCH(bool, otherWriter);
        constexpr qint64 kFileSystem = 32 * 1024 * 1024;
        const QString folder = QDir::temp().filePath(QStringLiteral("small-file-system"));
        QByteArray output;
        const leaftest::SmallFileSystemRun run = leaftest::onSmallFileSystem(folder, kFileSystem, &output);
        if (run == leaftest::SmallFileSystemRun::Unavailable) {
            QSKIP(qPrintable("no file system of its own can be mounted here: " + output));
        }
        if (run != leaftest::SmallFileSystemRun::InChild) {
            QDir(folder).removeRecursively();
            QVERIFY2(run == leaftest::SmallFileSystemRun::ChildPassed, output.constData());
            return;
        }

        HttpTestServer server;
        HttpTestServer::Response response{200, pattern(64 * 1024)};
        if (otherWriter) {
            // 12 MiB in a few seconds: fits, unless something else takes space meanwhile.
            response.body = pattern(12 * 1024 * 1024);
            response.chunkSize = 64 * 1024;
            response.chunkIntervalMs = 20;
        } else {
            response.endless = true;
            response.announceLength = false;
        }
        server.setResponse("/image.dmg", response);
        const qint64 freeBefore = QStorageInfo(folder).bytesAvailable();
        QVERIFY(freeBefore > kFileSystem / 2);

        Recorder recorder;
        const auto download =
            IDMHTTPDownload::MallocHTTPDownload(server.url("/image.dmg").toString().toStdString(),
                                                QDir(folder).filePath("image.dmg").toStdString());
        download->SetProgressCallback(recorder.progressCallback());
        download->Start(recorder.downloadCallback(), 10);
        if (otherWriter) {
            QTRY_VERIFY_WITH_TIMEOUT(!recorder.progress().empty(), kWaitMs);
            QFile other(QDir(folder).filePath("other.bin"));
            QVERIFY(other.open(QIODevice::WriteOnly));
            QCOMPARE(other.write(QByteArray(freeBefore / 2 + 1024 * 1024, 'x')),
                     freeBefore / 2 + 1024 * 1024);
            other.close();
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        // A full file system would have failed the download's writes instead (DMErrorCodeFile).
        QVERIFY2(recorder.error()->Code() == DMErrorCodeTooLarge, recorder.error()->Message().c_str());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 otherWriter ? QStringList{"other.bin"} : QStringList{});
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

    // A compressed answer that decodes to many slices arrives whole, in order, however the slices fall
    // against the reads: one read may decode to several slices, and a slice may end with the decoder still
    // holding output of input it has taken.
    void compressedAnswerOfManySlices_data()
    {
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<int>("chunkSize"); // 0: as fast as the server can
        QTest::newRow("gzip") << true << 0;
        QTest::newRow("deflate") << false << 0;
        QTest::newRow("gzip in small reads") << true << 4096;
    }

    void compressedAnswerOfManySlices()
    {
        QFETCH(bool, gzip);
        QFETCH(int, chunkSize);
        // Runs of one letter (a few slices each) between stretches that compress less.
        QByteArray body;
        for (int run = 0; run < 6; ++run) {
            body += QByteArray(3 * 1024 * 1024 + run * 4099, char('a' + run));
            body += noise(64 * 1024 + run);
        }
        HttpTestServer server;
        HttpTestServer::Response response{200, compressed(body, gzip)};
        QVERIFY(!response.body.isEmpty());
        response.headers = {{"Content-Encoding", gzip ? "gzip" : "deflate"}};
        response.chunkSize = chunkSize;
        server.setResponse("/image.dmg", response);

        QTemporaryDir dir;
        Recorder recorder;
        const auto download = IDMHTTPDownload::MallocHTTPDownload(
            server.url("/image.dmg").toString().toStdString(), dir.filePath("image.dmg").toStdString());
        download->Start(recorder.downloadCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        QVERIFY2(recorder.error()->Succeed(), recorder.error()->Message().c_str());
        QFile file(dir.filePath("image.dmg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == body);
    }

    // A refused redirect is logged and reported with its address, and so is the caller's: neither shows
    // a password, whether the caller's or the server's, nor a query.
    void refusedRedirectsShowNoSecret_data()
    {
        QTest::addColumn<bool>("callerCredentials");
        QTest::addColumn<QByteArray>("location"); // "PORT": the server's port
        QTest::newRow("credentials in the location")
            << false << QByteArray("http://u:server-s3cret@127.0.0.1:PORT/s/echo");
        QTest::newRow("the caller's credentials, and credentials in the location")
            << true << QByteArray("http://u:server-s3cret@127.0.0.1:PORT/s/echo");
        QTest::newRow("the caller's credentials, no location") << true << QByteArray();
        QTest::newRow("to the network with a query")
            << true << QByteArray("http://updates.example/x?token=query-s3cret");
        QTest::newRow("past the redirect limit") << true << QByteArray("/s/loop?token=query-s3cret");
    }

    void refusedRedirectsShowNoSecret()
    {
        QFETCH(bool, callerCredentials);
        QFETCH(QByteArray, location);
        static QTemporaryDir s_logs;
        if (IDMLogConfig::GetLogPathFile().empty()) {
            QVERIFY(IDMLogConfig::InitializeLogConfig(s_logs.path().toStdString())->Succeed());
        }
        HttpTestServer server;
        HttpTestServer::Response redirect{303, {}};
        if (!location.isEmpty()) {
            redirect.headers = {{"Location", location.replace("PORT", QByteArray::number(server.port()))}};
        }
        server.setResponse("/s/r303", redirect);
        server.setResponse("/s/loop", redirect);
        server.setResponse("/s/echo", {200, "echo"});
        QUrl start = server.url(location.contains("loop") ? "/s/loop" : "/s/r303");
        start.setQuery(QStringLiteral("key=query-s3cret"));
        if (callerCredentials) {
            start.setUserInfo(QStringLiteral("me:caller-s3cret"));
        }

        Recorder recorder;
        const auto fetch = IDMHTTPFetch::MallocHTTPFetch(start.toString().toStdString(), HTTPFetchMethodPost);
        fetch->Start(recorder.fetchCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        IDMLogConfig::FlushBuffer();

        const QString message = QString::fromStdString(recorder.error()->Message());
        QVERIFY2(recorder.error()->Code() == DMErrorCodeAddressRefused, qPrintable(message));
        QVERIFY2(message.contains("redirect not followed: http"), qPrintable(message));
        QVERIFY2(!message.contains("s3cret"), qPrintable(message));
        const QString port = QString::number(server.port());
        int mentioned = 0;
        for (const leaftest::LogLine& line :
             leaftest::readLog(QString::fromStdString(IDMLogConfig::GetLogPathFile()))) {
            QVERIFY2(!line.text.contains("s3cret"), qPrintable(line.text));
            mentioned += line.text.contains(port + "/s/") ? 1 : 0;
        }
        QVERIFY(mentioned > 0);
    }

    // curl repeats a proxy variable it cannot read in full, password and all: neither the failure the
    // caller gets nor the log shows the password, for each variable curl reads for https. (http_proxy
    // serves plain http only, which goes to loopback addresses only, which never take a proxy.)
    void proxyPasswordReachesNoMessage_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("shown"); // what the failure shows of the value
        const struct
        {
            const char* name;
            QByteArray value;
            QString shown;
        } values[] = {
            {"a bad scheme", "foo://user:proxy-s3cret@127.0.0.1:8080", "'foo://***@127.0.0.1:8080'"},
            {"a port out of range", "http://user:proxy-s3cret@127.0.0.1:99999",
             "'http://***@127.0.0.1:99999'"},
            {"a space before the port", "http://user:proxy-s3cret@127.0.0.1 :8080",
             "'http://***@127.0.0.1 :8080'"},
            {"a space before the scheme", " http://user:proxy-s3cret@127.0.0.1:8080",
             "' http://***@127.0.0.1:8080'"},
            {"a space in the password", "http://user:proxy-s3cret 2@127.0.0.1:8080",
             "'http://***@127.0.0.1:8080'"},
            {"no scheme, a port out of range", "user:proxy-s3cret@127.0.0.1:99999", "'***@127.0.0.1:99999'"},
            {"socks, a port out of range", "socks5h://user:proxy-s3cret@127.0.0.1:99999",
             "'socks5h://***@127.0.0.1:99999'"},
        };
        for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            for (const auto& value : values) {
                QTest::addRow("%s, %s", variable, value.name)
                    << QByteArray(variable) << value.value << value.shown;
            }
        }
    }

    void proxyPasswordReachesNoMessage()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, shown);
        static QTemporaryDir s_logs;
        if (IDMLogConfig::GetLogPathFile().empty()) {
            QVERIFY(IDMLogConfig::InitializeLogConfig(s_logs.path().toStdString())->Succeed());
        }
        const ProxyEnvironment environment;
        qputenv(variable.constData(), value);
        // A name, not a loopback address, so that the proxy is taken; nothing is sent, as curl refuses
        // the proxy before it connects.
        HttpTestServer server;
        QUrl address = server.url("/api");
        address.setScheme(QStringLiteral("https"));
        address.setHost(QStringLiteral("localhost"));

        Recorder recorder;
        const auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(address.toString().toStdString(), HTTPFetchMethodPost);
        fetch->Start(recorder.fetchCallback(), 10);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls(), 1, kWaitMs);
        IDMLogConfig::FlushBuffer();

        const QString message = QString::fromStdString(recorder.error()->Message());
        QVERIFY2(recorder.error()->Code() == DMErrorCodeNetwork, qPrintable(message));
        QVERIFY2(message.contains(shown), qPrintable(message));
        QVERIFY2(!message.contains("s3cret"), qPrintable(message));
        int mentioned = 0;
        for (const leaftest::LogLine& line :
             leaftest::readLog(QString::fromStdString(IDMLogConfig::GetLogPathFile()))) {
            QVERIFY2(!line.text.contains("s3cret"), qPrintable(line.text));
            mentioned += line.text.contains(shown) ? 1 : 0;
        }
        QVERIFY(mentioned > 0);
        QCOMPARE(server.requestCount("/api"), 0);
    }

    // One read of the socket hands over about a megabyte that inflates to a gigabyte: the decode goes in
    // slices, so a cancel or a drop ends the transfer within a slice, without a success or a file.
    void compressedBurstEndsAtOnce_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("dropped") << "drop";
        // Another transfer of the process is answered meanwhile, not after the burst.
        QTest::newRow("another transfer") << "fetch";
    }

    // A download: a fetch's burst ends at its answer's bound of a few megabytes anyway.
    void compressedBurstEndsAtOnce()
    {
        QFETCH(QString, request);
        QVERIFY(leaftest::gzipBomb().size() > 0 && leaftest::gzipBomb().size() < 2 * 1024 * 1024);
        HttpTestServer server;
        server.setResponse("/bomb", bombResponse());
        const std::optional<clockid_t> clock = foundationThreadClock(server);
        QVERIFY(clock);

        QTemporaryDir dir;
        BombTransfer transfer;
        const qint64 atStart = cpuNanoseconds(*clock);
        transfer.start(server.url("/bomb"), true, dir.filePath("image.dmg"));
        QVERIFY(transfer.waitForDecode(*clock, atStart));
        const qint64 atRequest = cpuNanoseconds(*clock);
        qint64 atEnd = -1;
        if (request == "cancel") {
            transfer.download->Cancel();
            QTRY_COMPARE_WITH_TIMEOUT(transfer.calls.load(), 1, kWaitMs);
            QVERIFY(!transfer.succeeded);
            atEnd = transfer.calledAtCpu;
        } else {
            if (request == "drop") {
                transfer.download.reset();
            }
            // Runs on the foundation thread after the dropped transfer has ended, or beside the burst.
            const std::optional<clockid_t> after =
                foundationThreadClock(server, [&atEnd] { atEnd = leaftest::threadCpuNanoseconds(); });
            QVERIFY(after);
            QCOMPARE(transfer.calls.load(), 0);
        }
        QVERIFY2(atEnd - atRequest < kEndsAtOnceNs, qPrintable(QString::number(atEnd - atRequest)));
        if (transfer.download) {
            transfer.download->Cancel();
            QTRY_COMPARE_WITH_TIMEOUT(transfer.calls.load(), 1, kWaitMs);
            QVERIFY(!transfer.succeeded);
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
    }

    // The same for the end of the application object: its foundation thread ends within a slice.
    void quitDuringACompressedBurst_data()
    {
        QTest::addColumn<bool>("isDownload");
        QTest::newRow("download") << true;
        QTest::newRow("fetch") << false;
    }

    void quitDuringACompressedBurst()
    {
        QFETCH(bool, isDownload);
        QTemporaryDir dir;
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--quit-during-burst", isDownload ? "download" : "fetch", dir.path()});
        QVERIFY(child.waitForFinished(180000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }
};

int main(int argc, char* argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--quit-during-burst") == 0) {
        return quitDuringBurst(argc, argv, std::strcmp(argv[2], "download") == 0,
                               QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestDMHttp test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dmhttp.moc"
