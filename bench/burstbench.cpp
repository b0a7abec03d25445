// A download cancelled while it decodes a compressed burst: about a megabyte of gzip that inflates to a
// gigabyte, served by a local server in this process, with the download's default limits.

#include "benchutil.h"
#include "gzipbomb.h"
#include "httptestserver.h"
#include "idmerror.h"
#include "idmhttpdownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>


namespace bench {
namespace {

// Runs the event loop (the server's) until the condition holds or the time is up.
template <typename Condition> bool waitFor(Condition condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

// leafbench burst-cancel [RUNS] [DELAY_MS]: prints "runs=", "cancelled=" (runs that ended as cancelled,
// with no file) and "ms=", the median time from the Cancel, DELAY_MS after the start, to the callback.
int burstCancelCommand(const QStringList& arguments)
{
    const int runs = arguments.size() > 0 ? arguments.at(0).toInt() : 5;
    const int delayMs = arguments.size() > 1 ? arguments.at(1).toInt() : 300;
    HttpTestServer server;
    HttpTestServer::Response response{200, leaftest::gzipBomb()};
    response.headers = {{"Content-Encoding", "gzip"}};
    server.setResponse("/bomb.dmg", response);
    QTemporaryDir dir;
    std::vector<double> times;
    int cancelled = 0;
    for (int run = 0; run < runs; ++run) {
        const QString file = QDir(dir.path()).filePath(QStringLiteral("bomb-%1.dmg").arg(run));
        std::atomic<bool> called{false};
        std::atomic<int> code{-1};
        std::atomic<qint64> calledAt{0};
        QElapsedTimer clock;
        clock.start();
        const auto download = Drummel::IDMHTTPDownload::MallocHTTPDownload(
            server.url("/bomb.dmg").toString().toStdString(), file.toStdString());
        download->Start(
            [&](std::shared_ptr<const Drummel::IDMError> error) {
                calledAt = clock.nsecsElapsed();
                code = error->Code();
                called = true;
            },
            60);
        waitFor([&] { return called.load(); }, delayMs);
        const qint64 cancelAt = clock.nsecsElapsed();
        download->Cancel();
        if (!waitFor([&] { return called.load(); }, 60000)) {
            std::fprintf(stderr, "burst-cancel: no callback within a minute\n");
            return 1;
        }
        times.push_back(double(calledAt - cancelAt) / 1e6);
        if (code == Drummel::DMErrorCodeCancelled && !QFile::exists(file)) {
            ++cancelled;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("runs=%d\ncancelled=%d\nms=%.3f\n", runs, cancelled, times[times.size() / 2]);
    return 0;
}

} // namespace bench
