#include "httptestserver.h"
#include "idmdata.h"
#include "idmerror.h"
#include "idmhttpfetch.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Drummel;

namespace {

constexpr int kWaitMs = 15000;

// Child mode: rounds of an application object that starts fetches and ends at once, optionally while
// another thread keeps starting more. Exits with 0 when every round ended without a fault.
int quitRightAfterStarting(int argc, char* argv[], int fetches, int rounds, bool posting,
                           const std::string& url)
{
    for (int round = 0; round < rounds; ++round) {
        std::atomic<bool> stopPosting{false};
        std::thread poster;
        std::vector<std::shared_ptr<IDMHTTPFetch>> kept;
        {
            QCoreApplication app(argc, argv);
            for (int i = 0; i < fetches; ++i) {
                kept.push_back(IDMHTTPFetch::MallocHTTPFetch(url, HTTPFetchMethodPost));
                kept.back()->Start(nullptr, 10);
            }
            if (posting) {
                poster = std::thread([&url, &stopPosting] {
                    std::vector<std::shared_ptr<IDMHTTPFetch>> own;
                    while (!stopPosting) {
                        own.push_back(IDMHTTPFetch::MallocHTTPFetch(url, HTTPFetchMethodPost));
                        if (!own.back()->Start(nullptr, 10)->Succeed()) {
                            break; // the application object has ended
                        }
                    }
                });
            }
        }
        stopPosting = true;
        if (poster.joinable()) {
            poster.join();
        }
    }
    return 0;
}

} // namespace

class TestFoundationThread : public QObject
{
    Q_OBJECT

private slots:
    // Quitting right after an update check had started crashed on the foundation thread: the end of
    // the application object took the thread's context away while queued transfers still started.
    void quittingRightAfterFetchesStartIsSafe_data()
    {
        QTest::addColumn<int>("fetches");
        QTest::addColumn<bool>("posting");
        QTest::newRow("one fetch") << 1 << false;
        QTest::newRow("50 fetches") << 50 << false;
        QTest::newRow("another thread still posting") << 1 << true;
    }

    void quittingRightAfterFetchesStartIsSafe()
    {
        QFETCH(int, fetches);
        QFETCH(bool, posting);
        HttpTestServer server;
        HttpTestServer::Response stall{200, QByteArray(100, 'x')};
        stall.stallAfter = 10;
        server.setResponse("/api", stall);

        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QSignalSpy finished(&child, &QProcess::finished);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--quit-child", QString::number(fetches), "200", posting ? "posting" : "alone",
                     server.url("/api").toString()});
        // The server answers while the child runs, so the event loop turns instead of blocking.
        QVERIFY(finished.wait(180000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }

    // A callback that has begun when its fetch is destroyed on another thread ends before the
    // destructor returns, so whatever the callback uses can go right after.
    void destroyingAFetchWaitsForItsRunningCallback()
    {
        HttpTestServer server;
        server.setResponse("/api", {200, "{}"});
        auto fetch =
            IDMHTTPFetch::MallocHTTPFetch(server.url("/api").toString().toStdString(), HTTPFetchMethodPost);
        auto begun = std::make_shared<std::atomic<bool>>(false);
        auto never = std::make_shared<QSemaphore>();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        fetch->Start(
            [begun, never, ended](std::shared_ptr<const IDMData>, std::shared_ptr<const IDMError>) {
                *begun = true;
                never->tryAcquire(1, 500); // still running while the test destroys the fetch
                *ended = true;
            },
            10);
        QTRY_VERIFY_WITH_TIMEOUT(*begun, kWaitMs);
        fetch.reset();
        QVERIFY(*ended);
    }
};

int main(int argc, char* argv[])
{
    if (argc == 6 && std::strcmp(argv[1], "--quit-child") == 0) {
        return quitRightAfterStarting(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]),
                                      std::strcmp(argv[4], "posting") == 0, argv[5]);
    }
    QCoreApplication app(argc, argv);
    TestFoundationThread test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_foundationthread.moc"
