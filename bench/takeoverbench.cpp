// The private copy taking over from the file a large document is read from: how long the window could not
// answer the user around that moment, while the user pages through the document as the copy is made.

#include "benchutil.h"
#include "viewsupport.h"

#include "model/filesnapshot.h"
#include "view/documentview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {

// Pages are turned this often while the copy is made, so that the document is read as it is replaced.
constexpr int kPageTurnMs = 50;
// The take-over is over once the loop has run this long after it was reported.
constexpr qint64 kAfterTakeOverNs = 1'000'000'000;
// The switch happens on the copy's thread a little before the window hears of it.
constexpr qint64 kBeforeTakeOverNs = 100'000'000;
constexpr int kCopyTimeoutMs = 600000;

// Drops the file's bytes from the system's cache, so that its copy reads them from the disk, as for a file
// not read for a while. False where the system keeps them.
bool dropFromCache(const QString& filePath)
{
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Only clean pages can go: the file is written out first.
    const bool dropped = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return dropped;
}

} // namespace

// takeover FILE [--cold]: opens a file larger than the copy made at once in a document view as the tab does,
// pages through it every 200 ms while its private copy is made, and reports the longest stall of the event
// loop around the moment the copy takes over (from 100 ms before the window hears of it to 1 s after), the
// longest from the open to then, and the loop's longest stall left alone as long afterwards. With --cold, the
// file is first dropped from the system's cache. With --at MS, a file copied at once is measured the same
// way as if its copy took over MS ms after its open. With --late MS, the copy's bytes are copied MS ms late.
int takeOverCommand(const QStringList& givenArguments)
{
    QStringList arguments = givenArguments;
    const bool cold = arguments.removeAll(QStringLiteral("--cold")) > 0;
    // A file copied at once has no take-over: the same window after its open is the reference.
    qint64 atMs = -1;
    const qsizetype at = arguments.indexOf(QStringLiteral("--at"));
    if (at >= 0 && at + 1 < arguments.size()) {
        atMs = arguments.at(at + 1).toLongLong();
        arguments.remove(at, 2);
    }
    // The copy begun MS ms late, as on a slower disk: it takes over once the document has settled.
    const qsizetype late = arguments.indexOf(QStringLiteral("--late"));
    if (late >= 0 && late + 1 < arguments.size()) {
        const unsigned long lateMs = arguments.at(late + 1).toULong();
        arguments.remove(late, 2);
        vellum::Model::FileSnapshot::setCopyObserver([lateMs] { QThread::msleep(lateMs); });
    }
    if (arguments.size() != 1) {
        return fail(QStringLiteral("usage: takeover FILE [--cold] [--at MS] [--late MS]"));
    }
    if (cold && !dropFromCache(arguments.at(0))) {
        return fail(QStringLiteral("cannot drop %1 from the cache").arg(arguments.at(0)));
    }
    // Its clock times the whole run, so that the stalls can be told apart by when they were.
    StallMeter turns;

    vellum::DocumentView view(nullptr);
    PaintWatcher watcher(view.viewport());
    bool taken = false;
    bool switched = false;
    qint64 takenNs = 0;
    QObject::connect(&view, &vellum::DocumentView::snapshotTaken, &view, [&](bool copied) {
        taken = true;
        switched = copied;
        takenNs = turns.nowNs();
    });
    if (!openLikeTheTab(view, arguments.at(0))) {
        return fail(QStringLiteral("cannot open %1").arg(arguments.at(0)));
    }
    const qint64 openedNs = turns.nowNs();
    report("opened_ms", openedNs / 1e6);
    report("pages", qint64(view.numberOfPages()));
    if (atMs < 0 && !view.takingSnapshot() && !taken) {
        return fail(QStringLiteral("no copy is made in the background: the file is copied at once"));
    }
    if (atMs >= 0) {
        if (view.takingSnapshot()) {
            return fail(QStringLiteral("a copy is made in the background: no reference"));
        }
        QTimer::singleShot(int(atMs), &view, [&] {
            taken = true;
            takenNs = turns.nowNs();
        });
    }
    turns.start();

    // The user pages on while the copy is made.
    int turned = 0;
    QTimer pager;
    QObject::connect(&pager, &QTimer::timeout, &view, [&] {
        if (!taken && view.currentPage() < view.numberOfPages()) {
            view.jumpToPage(view.currentPage() + 1);
            ++turned;
        }
    });
    pager.start(kPageTurnMs);
    while (!taken && turns.nowNs() < kCopyTimeoutMs * 1'000'000LL) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    pager.stop();
    if (!taken) {
        return fail(QStringLiteral("the copy did not take over"));
    }
    if (!watcher.wait(60000)) {
        return fail(QStringLiteral("no page was painted"));
    }
    report("first_render_ms", watcher.renderedNs() / 1e6);
    runEventLoop(int(kAfterTakeOverNs / 1'000'000));
    const qint64 endNs = turns.nowNs();
    turns.stop();
    report("switched", qint64(switched ? 1 : 0));
    report("copy_ms", (takenNs - openedNs) / 1e6);
    report("pages_turned", qint64(turned));
    report("takeover_stall_ms", turns.longestStallMs(takenNs - kBeforeTakeOverNs, endNs));
    report("copying_stall_ms", turns.longestStallMs(openedNs, endNs));
    // What the window does once it has heard of the take-over, without the open's own work before it.
    report("after_takeover_stall_ms", turns.longestStallMs(takenNs, endNs));

    // The copy read from now on: a far page renders from it.
    watcher.reset();
    QElapsedTimer far;
    far.start();
    view.jumpToPage(std::max(1, view.numberOfPages() * 3 / 4));
    report("far_page_ms", watcher.wait(10000) ? far.nsecsElapsed() / 1e6 : -1.0);

    // The machine's own load: the loop left alone as long as the take-over was watched.
    report("idle_stall_ms", idleStallMs(int(kAfterTakeOverNs / 1'000'000)));
    return 0;
}

} // namespace bench
