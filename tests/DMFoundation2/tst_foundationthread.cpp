#include "httptestserver.h"
#include "idmdata.h"
#include "idmerror.h"
#include "idmhttpfetch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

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

// How long the foundation thread holds its exit for the application object's end to come first: ample
// for a main thread that goes on at once, and spent in full only where the end waits for the exit.
constexpr int kExitHoldMs = 500;

// The order of two moments of one round: the foundation thread's last thread-exit destructor, and the
// return from the application object's end.
struct ExitOrder
{
    QSemaphore applicationEnded;
    QSemaphore threadEnded;
    std::atomic<int> clock{0};
    std::atomic<int> applicationEndedAt{0};
    std::atomic<int> threadEndedAt{0};
};

std::atomic<ExitOrder*> s_exitOrder{nullptr};
pthread_key_t s_exitKey;

// Runs where the libraries free the thread's own state when it ends (OpenSSL's thread-local errors and
// random generators, Qt's thread data), and holds the thread there.
void onFoundationThreadExit(void*)
{
    ExitOrder* order = s_exitOrder.load();
    order->applicationEnded.tryAcquire(1, kExitHoldMs);
    order->threadEndedAt = ++order->clock;
    order->threadEnded.release();
}

// Child mode: rounds of an application object whose foundation thread carries slow transfers and has
// run a callback, all dropped only after the application object has ended, as a program does that
// quits at once. Exits with 1 at the first round in which the foundation thread still ran its exit once
// the application object had ended.
int threadEndsWithTheApplication(int argc, char* argv[], int rounds, const std::string& url)
{
    if (pthread_key_create(&s_exitKey, onFoundationThreadExit) != 0) {
        return 2;
    }
    static int s_value = 0;
    for (int round = 0; round < rounds; ++round) {
        ExitOrder order;
        s_exitOrder = &order;
        std::vector<std::shared_ptr<IDMHTTPFetch>> kept;
        {
            QCoreApplication app(argc, argv);
            for (int i = 0; i < 16; ++i) {
                kept.push_back(IDMHTTPFetch::MallocHTTPFetch(url, HTTPFetchMethodPost));
                kept.back()->Start(nullptr, 10);
            }
            // Refused at once: its callback runs on the foundation thread without a server.
            QSemaphore armed;
            kept.push_back(IDMHTTPFetch::MallocHTTPFetch("http://updates.example/", HTTPFetchMethodPost));
            kept.back()->Start(
                [&armed](std::shared_ptr<const IDMData>, std::shared_ptr<const IDMError>) {
                    pthread_setspecific(s_exitKey, &s_value);
                    armed.release();
                },
                10);
            if (!armed.tryAcquire(1, kWaitMs)) {
                return 2;
            }
        }
        order.applicationEndedAt = ++order.clock;
        order.applicationEnded.release();
        kept.clear();
        if (!order.threadEnded.tryAcquire(1, kWaitMs)) {
            return 3;
        }
        if (order.threadEndedAt > order.applicationEndedAt) {
            std::fprintf(stderr,
                         "round %d: the foundation thread still ran its exit after the application "
                         "object had ended\n",
                         round + 1);
            return 1;
        }
    }
    return 0;
}

// Whether a thread of this process carries the foundation thread's name.
bool foundationThreadRuns()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "DMFoundation2") {
            return true;
        }
    }
    return false;
}

// Child mode: rounds of an application object that ends while other threads start a transfer, each the
// first post to the foundation thread: the posters go, and the object ends after up to mostTurns turns of
// a loop, a number that varies from round to round. Exits with 1 at the first round that leaves the thread
// running once the object and the posters have gone.
int firstPostsWhileTheApplicationEnds(int argc, char* argv[], int rounds, int mostTurns)
{
    constexpr int kPosters = 3;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<bool> go{false};
        std::vector<std::shared_ptr<IDMHTTPFetch>> fetches(kPosters);
        std::vector<std::thread> posters;
        {
            QCoreApplication app(argc, argv);
            for (int i = 0; i < kPosters; ++i) {
                posters.emplace_back([&go, &fetch = fetches[i]] {
                    while (!go) {
                        std::this_thread::yield();
                    }
                    // Refused at once: its answer is posted there without a server.
                    fetch = IDMHTTPFetch::MallocHTTPFetch("http://updates.example/", HTTPFetchMethodPost);
                    fetch->Start([](std::shared_ptr<const IDMData>, std::shared_ptr<const IDMError>) {}, 10);
                });
            }
            go = true;
            const int turns = int((qint64(round) * 7919) % mostTurns);
            for (volatile int turn = 0; turn < turns; turn = turn + 1) {
            }
        }
        for (std::thread& poster : posters) {
            poster.join();
        }
        // A joined thread may stay listed a moment: the kernel wakes its joiner as the thread lets its
        // memory go, before it takes the thread off the list. One left running stays there.
        const auto listedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (foundationThreadRuns() && std::chrono::steady_clock::now() < listedUntil) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (foundationThreadRuns()) {
            std::fprintf(stderr, "round %d: the foundation thread still runs after the application object\n",
                         round + 1);
            return 1;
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

    // One of 655 runs of a program that quit at once with 16 slow transfers, dropped after the
    // application object, reported a double free on the foundation thread: the application object's end
    // let the program go on while that thread was still ending, and the libraries' per-thread clean-up
    // there met their clean-up at the process's exit. Held at that point, the thread must have ended
    // before the application object's end returns, round after round.
    void foundationThreadHasEndedWhenTheApplicationHas()
    {
        HttpTestServer server;
        HttpTestServer::Response slow{200, QByteArray(100, 'x')};
        slow.chunkSize = 1;
        slow.chunkIntervalMs = 200;
        server.setResponse("/api", slow);

        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QSignalSpy finished(&child, &QProcess::finished);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--exit-child", "8", server.url("/api").toString()});
        QVERIFY(finished.wait(180000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }

    // A thread that posted first while the application object ended started the foundation thread and only
    // then connected to the object's end: on a freed object (a crash), or too late for the end to join it
    // (a thread left running). Round after round, such posts are refused or their thread is joined.
    void firstPostsWhileTheApplicationEndsAreSafe()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--first-post-child", "300", "1000000"});
        QVERIFY(child.waitForFinished(180000));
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
    if (argc == 4 && std::strcmp(argv[1], "--exit-child") == 0) {
        return threadEndsWithTheApplication(argc, argv, std::atoi(argv[2]), argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--first-post-child") == 0) {
        return firstPostsWhileTheApplicationEnds(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestFoundationThread test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_foundationthread.moc"
