#include "benchutil.h"
#include "viewsupport.h"
#include "workerpools.h"

#include <cstdio>
#include <cstdlib>

#ifdef LEAF_BENCH_HAVE_DOCUMENTVIEW

#include "settings/settings.h"
#include "view/documentview.h"
#include "view/searchmodel.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace bench {

namespace {

template <typename View> auto turnPage(View& view, int) -> decltype(view.nextPage(), void())
{
    view.nextPage();
}

template <typename View> void turnPage(View& view, long)
{
    view.jumpToPage(view.currentPage() + 1);
}

template <typename View>
auto startSearch(View& view, const QString& word, int)
    -> decltype(view.startSearch(word, false, false), bool())
{
    view.startSearch(word, false, false);
    return true;
}

template <typename View> bool startSearch(View&, const QString&, long)
{
    return false;
}

template <typename View> auto cancelSearch(View& view, int) -> decltype(view.cancelSearch(), void())
{
    view.cancelSearch();
}

template <typename View> void cancelSearch(View&, long) {}

// Share of the viewport's pixels that are dark, as text makes them; a blank or placeholder page has none.
double inkShare(QWidget* viewport)
{
    const QImage image = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(line[x]) < 128) {
                ++dark;
            }
        }
    }
    return image.isNull() ? 0.0 : double(dark) / (double(image.width()) * image.height());
}

} // namespace

// open FILE [--check]: opens the file in a document view and returns once the first page has been
// painted with its rendering. With --check, also reports how much of the viewport is ink.
int openCommand(const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments.size() > 2) {
        return fail(QStringLiteral("usage: open FILE [--check|--close]"));
    }
    const bool close = arguments.size() == 2 && arguments.at(1) == QLatin1String("--close");
    QElapsedTimer clock;
    clock.start();

    auto owned = std::make_unique<vellum::DocumentView>(nullptr);
    vellum::DocumentView& view = *owned;
    PaintWatcher watcher(view.viewport());
    if (!openLikeTheTab(view, arguments.at(0))) {
        return fail(QStringLiteral("cannot open %1").arg(arguments.at(0)));
    }
    report("opened_ms", clock.nsecsElapsed() / 1e6);
    if (!watcher.wait(60000)) {
        return fail(QStringLiteral("the first page was not painted"));
    }
    report("rendered_ms", watcher.renderedNs() / 1e6);
    report("in_process_ms", clock.nsecsElapsed() / 1e6);
    if (close) {
        // Closing as a tab does: the view goes, and whatever it started on the pools ends.
        QElapsedTimer closing;
        closing.start();
        owned.reset();
        vellum::WorkerPools::waitForDone();
        report("closed_ms", closing.nsecsElapsed() / 1e6);
    } else if (arguments.size() == 2) {
        // The first render to end may be a page below the first, whose paint leaves the first one blank
        // for a few more milliseconds: the check is that the page shows, within a second.
        QElapsedTimer shown;
        shown.start();
        double ink = inkShare(view.viewport());
        while (ink < 0.001 && shown.elapsed() < 1000) {
            runEventLoop(20);
            ink = inkShare(view.viewport());
        }
        report("ink_share", ink);
    }
    // The process ends with the first paint, as the measurement does: taking a long document's view
    // down (tens of milliseconds) is no part of opening it, and Poppler's tool has nothing like it.
    std::fflush(stdout);
    std::_Exit(0);
}

// Time from a jump to each page to its first visible rendering painted, in milliseconds; -1 for a page
// that was not painted in time. The pages must be far from each other and from what was shown.
QList<double> farPageRenders(vellum::DocumentView& view, PaintWatcher& watcher, const QList<int>& pages)
{
    QList<double> times;
    for (const int page : pages) {
        watcher.reset();
        QElapsedTimer clock;
        clock.start();
        view.jumpToPage(page);
        times.append(watcher.wait(10000) ? clock.nsecsElapsed() / 1e6 : -1.0);
    }
    return times;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty()) {
        return -1;
    }
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 != 0 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

QString joined(const QList<double>& values)
{
    QStringList texts;
    for (const double value : values) {
        texts.append(QString::number(value, 'f', 1));
    }
    return texts.join(QLatin1Char(' '));
}

// session FILE PAGES WORD PAGE... [--parallel]: in one document view, pages through PAGES pages (memory
// and stalls), searches the whole document (stalls, peak memory), renders far pages without and while a
// search runs, and measures the time to the first result from each PAGE given. With --parallel, the
// view searches in its parallel mode.
int viewSessionCommand(const QStringList& givenArguments)
{
    QStringList arguments = givenArguments;
    const bool parallel = arguments.removeAll(QStringLiteral("--parallel")) > 0;
    if (arguments.size() < 4) {
        return fail(QStringLiteral("usage: session FILE PAGES WORD PAGE... [--parallel]"));
    }
    const int pagesToTurn = arguments.at(1).toInt();
    const QString word = arguments.at(2);
    vellum::Settings::instance()->documentView().setParallelSearchExecution(parallel);

    vellum::DocumentView view(nullptr);
    PaintWatcher watcher(view.viewport());
    if (!openLikeTheTab(view, arguments.at(0))) {
        return fail(QStringLiteral("cannot open %1").arg(arguments.at(0)));
    }
    if (!watcher.wait(60000)) {
        return fail(QStringLiteral("the first page was not painted"));
    }
    report("rss_after_open_kib", residentKiB());

    // Paging: the next page as soon as the current one shows its rendering.
    StallMeter meter;
    int timeouts = 0;
    QElapsedTimer clock;
    clock.start();
    meter.start();
    for (int i = 0; i < pagesToTurn && view.currentPage() < view.numberOfPages(); ++i) {
        watcher.reset();
        turnPage(view, 0);
        if (!watcher.wait(5000)) {
            ++timeouts;
        }
    }
    meter.stop();
    report("paging_ms", clock.nsecsElapsed() / 1e6);
    report("paging_current_page", qint64(view.currentPage()));
    report("paging_timeouts", qint64(timeouts));
    report("paging_stall_ms", meter.longestStallMs());
    report("peak_rss_kib", peakResidentKiB());
    report("rss_kib", residentKiB());
    report("cache_kib", qint64(vellum::Settings::instance()->pageItem().cacheSize()));

    // A whole-document search from the current page.
    vellum::SearchModel* model = vellum::SearchModel::instance();
    const bool peakReset = resetPeakResident();
    clock.start();
    meter.start();
    if (!startSearch(view, word, 0)) {
        report("search_available", qint64(0));
        return 0;
    }
    const bool finished = waitFor(&view, &vellum::DocumentView::searchFinished, 600000);
    meter.stop();
    if (!finished) {
        return fail(QStringLiteral("the search did not finish"));
    }
    report("search_ms", clock.nsecsElapsed() / 1e6);
    report("search_stall_ms", meter.longestStallMs());
    report("search_hits", qint64(model->rowCount(model->findView(&view))));
    if (peakReset) {
        report("search_peak_rss_kib", peakResidentKiB());
    }
    report("rss_after_search_kib", residentKiB());

    // Far pages, none of them shown or prefetched yet: three without a search, three others while a
    // search runs (after its first result has moved the view).
    const int n = view.numberOfPages();
    const QList<double> alone = farPageRenders(view, watcher, {n * 5 / 8, n * 5 / 8 + 40, n * 5 / 8 + 80});
    view.jumpToPage(qMax(1, pagesToTurn));
    startSearch(view, word, 0);
    while (view.searchProgress() < 5 && clock.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    const bool searching = view.searchProgress() > 0;
    const QList<double> whileSearching =
        farPageRenders(view, watcher, {n * 7 / 8, n * 7 / 8 + 40, n * 7 / 8 + 80});
    const bool stillSearching = view.searchProgress() > 0;
    cancelSearch(view, 0);
    report("far_render_ms", joined(alone));
    report("far_render_searching_ms", joined(whileSearching));
    report("far_render_median_ms", median(alone));
    report("far_render_searching_median_ms", median(whileSearching));
    report("far_render_search_ran", qint64(searching && stillSearching ? 1 : 0));

    // First result on the current page.
    QStringList figures;
    double worst = 0;
    for (int i = 3; i < arguments.size(); ++i) {
        const int page = arguments.at(i).toInt();
        watcher.reset();
        view.jumpToPage(page);
        watcher.wait(5000);

        double elapsedMs = -1;
        const QMetaObject::Connection connection =
            QObject::connect(model, &QAbstractItemModel::rowsInserted, &view, [&] {
                if (elapsedMs < 0 && model->hasResults(&view)) {
                    elapsedMs = clock.nsecsElapsed() / 1e6;
                }
            });
        clock.start();
        startSearch(view, word, 0);
        while (elapsedMs < 0 && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        QObject::disconnect(connection);
        if (elapsedMs < 0) {
            return fail(QStringLiteral("no result for \"%1\" from page %2").arg(word).arg(page));
        }
        if (model->numberOfResultsOnPage(&view, page) == 0) {
            return fail(QStringLiteral("the first result is not on page %1").arg(page));
        }
        worst = qMax(worst, elapsedMs);
        figures.append(QString::number(elapsedMs, 'f', 1));
    }
    cancelSearch(view, 0);
    report("first_result_ms", figures.join(QLatin1Char(' ')));
    report("first_result_worst_ms", worst);
    return 0;
}

} // namespace bench

#else

namespace bench {

namespace {

int unavailable()
{
    std::fprintf(stderr, "leafbench: built without the document view\n");
    return 3;
}

} // namespace

int openCommand(const QStringList&)
{
    return unavailable();
}

int viewSessionCommand(const QStringList&)
{
    return unavailable();
}

} // namespace bench

#endif
