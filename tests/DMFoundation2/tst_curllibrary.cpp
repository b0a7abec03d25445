#include "httptestserver.h"
#include "idmdata.h"
#include "idmerror.h"
#include "idmhttpfetch.h"

#include <QFile>
#include <QMutex>
#include <QTest>

using namespace Drummel;

namespace {

constexpr int kWaitMs = 15000;

// Whether libcurl is mapped into this process.
bool curlIsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl.so");
}

} // namespace

// libcurl and the many libraries it needs (TLS, LDAP, Kerberos) are read by the first transfer, not with
// the foundation: a program that makes no transfer before its window shows does not wait for them.
class TestCurlLibrary : public QObject
{
    Q_OBJECT

private slots:
    void loadsOnTheFirstTransfer()
    {
        QVERIFY(!curlIsMapped());

        HttpTestServer server;
        QVERIFY(server.isListening());
        server.setResponse("/api", {200, R"({"code":200})"});
        const auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(server.url("/api").toString().toStdString(), HTTPFetchMethodPost);
        QVERIFY(!curlIsMapped());

        QMutex mutex;
        int calls = 0;
        std::string body;
        int code = -1;
        QVERIFY(fetch
                    ->Start(
                        [&](std::shared_ptr<const IDMData> data, std::shared_ptr<const IDMError> error) {
                            QMutexLocker lock(&mutex);
                            ++calls;
                            code = error ? error->Code() : -1;
                            body = data ? data->ToString() : std::string();
                        },
                        10)
                    ->Succeed());
        const auto callsSoFar = [&] {
            QMutexLocker lock(&mutex);
            return calls;
        };
        QTRY_COMPARE_WITH_TIMEOUT(callsSoFar(), 1, kWaitMs);
        QMutexLocker lock(&mutex);
        QCOMPARE(code, int(DMErrorCodeSucceed));
        QCOMPARE(body, std::string(R"({"code":200})"));
        QVERIFY(curlIsMapped());
    }
};

QTEST_GUILESS_MAIN(TestCurlLibrary)
#include "tst_curllibrary.moc"
