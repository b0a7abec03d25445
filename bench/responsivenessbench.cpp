// Everyday steps on a long document, each measured by the longest stall of the event loop: how long the
// window could not answer the user.

#include "benchutil.h"
#include "viewsupport.h"

#include "view/documentview.h"
#include "view/presentationview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <memory>

namespace bench {

namespace {

// Renders of the steps below finish within this; a step that has not painted by then is reported.
constexpr int kPaintTimeoutMs = 30000;

vellum::PresentationView* openPresentation()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* presentation = qobject_cast<vellum::PresentationView*>(widget)) {
            return presentation;
        }
    }
    return nullptr;
}

// Runs the event loop until the search has reported some progress, so that its thread is busy.
bool waitForSearchUnderWay(vellum::DocumentView& view)
{
    QElapsedTimer clock;
    clock.start();
    while (view.searchProgress() < 2 && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return view.searchProgress() >= 2;
}

void sendZoomWheel(vellum::DocumentView& view)
{
    QWidget* viewport = view.viewport();
    const QPointF pos(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// The pointer rests over the middle of the page, as the user's does while scrolling with the wheel: the
// view replays it after every scroll, so the page under it sees it move.
void restPointer(vellum::DocumentView& view, qreal heightShare = 0.5)
{
    QWidget* viewport = view.viewport();
    const QPointF pos(viewport->width() / 2.0, viewport->height() * heightShare);
    QMouseEvent event(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

void sendKey(QWidget* widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// open-shown: the window is on screen, and the document is opened into it as the document tab does.
int openShown(const QString& filePath)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(kViewSize + QSize(200, 0));
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }

    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    meter.start();
    auto* view = new vellum::DocumentView(nullptr);
    PaintWatcher watcher(view->viewport());
    if (!openLikeTheTabHidden(*view, filePath)) {
        return fail(QStringLiteral("cannot open %1").arg(filePath));
    }
    report("opened_ms", clock.nsecsElapsed() / 1e6);
    layout->addWidget(view);
    view->show();
    if (!watcher.wait(kPaintTimeoutMs)) {
        return fail(QStringLiteral("the first page was not painted"));
    }
    report("first_paint_ms", clock.nsecsElapsed() / 1e6);
    // What the window does after the first page: the rest of the document arrives meanwhile.
    runEventLoop(1000);
    meter.stop();
    report("stall_ms", meter.longestStallMs());
    report("rss_kib", residentKiB());
    return 0;
}

// first-search: the first search of the document, right after it is shown, to its end, as the document
// tab runs it: asked whether the document has text before it, and again at its end without a match.
int firstSearch(vellum::DocumentView& view, const QString& word)
{
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    meter.start();
    const bool hasText = view.hasSearchableText();
    QObject::connect(&view, &vellum::DocumentView::searchFinished, &view, [&view] {
        if (!view.hasSearchResults()) {
            view.hasSearchableText();
        }
    });
    view.startSearch(word, false, false);
    const bool finished = waitFor(&view, &vellum::DocumentView::searchFinished, 600000);
    meter.stop();
    if (!finished) {
        return fail(QStringLiteral("the search did not finish"));
    }
    report("search_ms", clock.nsecsElapsed() / 1e6);
    report("has_text", qint64(hasText ? 1 : 0));
    report("stall_ms", meter.longestStallMs());
    return 0;
}

// presentation [--searching]: a presentation starts from a view of the document, optionally while a
// search of the whole document runs.
int presentation(vellum::DocumentView& view, const QString& word, bool searching)
{
    if (searching) {
        view.startSearch(word, false, false);
        if (!waitForSearchUnderWay(view)) {
            return fail(QStringLiteral("the search did not get under way"));
        }
    }

    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    meter.start();
    view.startPresentation();
    vellum::PresentationView* presentation = openPresentation();
    if (presentation == nullptr) {
        return fail(QStringLiteral("no presentation"));
    }
    report("started_ms", clock.nsecsElapsed() / 1e6);
    PaintWatcher watcher(presentation->viewport());
    if (!watcher.wait(kPaintTimeoutMs)) {
        return fail(QStringLiteral("the presentation was not painted"));
    }
    report("first_paint_ms", clock.nsecsElapsed() / 1e6);
    // Paging on in the presentation, as a presenter does.
    for (int i = 0; i < 5; ++i) {
        presentation->nextPage();
        runEventLoop(200);
    }
    meter.stop();
    report("stall_ms", meter.longestStallMs());
    report("search_ran", qint64(searching && view.searchProgress() > 0 ? 1 : 0));
    view.cancelSearch();
    presentation->close();
    return 0;
}

// zoom PAGE: Ctrl+wheel steps from the fitted page up to 3.8 times, in continuous mode at the page.
int zoom(vellum::DocumentView& view, PaintWatcher& watcher, int page)
{
    // The lower half of the page at the top, so that the pointer rests on the next page.
    watcher.reset();
    view.jumpToPage(page, true, 0.0, 0.6);
    watcher.wait(kPaintTimeoutMs);

    restPointer(view, 0.75);
    qreal scaleFactor = 0.0;
    QObject::connect(&view, &vellum::DocumentView::scaleFactorChanged,
                     [&scaleFactor](qreal value) { scaleFactor = value; });

    StallMeter meter;
    meter.start();
    int steps = 0;
    // As a wheel turned quickly notch by notch: the notches arrive faster than a step takes.
    double longestStepMs = 0.0;
    while (scaleFactor < 3.8 && steps < 40) {
        QElapsedTimer step;
        step.start();
        sendZoomWheel(view);
        longestStepMs = qMax(longestStepMs, step.nsecsElapsed() / 1e6);
        ++steps;
        QCoreApplication::processEvents();
    }
    watcher.reset();
    const bool painted = watcher.wait(kPaintTimeoutMs);
    runEventLoop(500);
    meter.stop();
    report("steps", qint64(steps));
    report("longest_step_ms", longestStepMs);
    report("scale_factor", scaleFactor);
    report("painted", qint64(painted ? 1 : 0));
    report("stall_ms", meter.longestStallMs());
    return 0;
}

// search-scrolling PAGE: scrolling from the page, a search starts, ten quick Page Down presses follow,
// and the scrolling goes on.
int searchWhileScrolling(vellum::DocumentView& view, PaintWatcher& watcher, const QString& word, int page)
{
    watcher.reset();
    view.jumpToPage(page);
    watcher.wait(kPaintTimeoutMs);

    QScrollBar* bar = view.verticalScrollBar();
    const auto scroll = [&view, bar](int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            bar->setValue(bar->value() + 40);
            runEventLoop(16);
        }
        Q_UNUSED(view);
    };

    restPointer(view);
    StallMeter meter;
    meter.start();
    scroll(300);
    view.startSearch(word, false, false);
    scroll(300);
    for (int i = 0; i < 10; ++i) {
        sendKey(&view, Qt::Key_PageDown);
        runEventLoop(30);
    }
    scroll(500);
    meter.stop();
    report("search_ran", qint64(view.searchProgress() > 0 ? 1 : 0));
    report("stall_ms", meter.longestStallMs());
    view.cancelSearch();
    return 0;
}

} // namespace

// steps FILE WORD STEP [PAGE]: one everyday step on the document, with the longest stall of the event loop;
// STEP is open-shown, first-search, presentation, presentation-searching, zoom or search-scrolling.
int stepsCommand(const QStringList& arguments)
{
    if (arguments.size() < 3) {
        return fail(QStringLiteral("usage: steps FILE WORD STEP [PAGE]"));
    }
    const QString filePath = arguments.at(0);
    const QString word = arguments.at(1);
    const QString step = arguments.at(2);
    const int page = arguments.value(3, QStringLiteral("1200")).toInt();

    if (step == QLatin1String("open-shown")) {
        return openShown(filePath);
    }

    vellum::DocumentView view(nullptr);
    PaintWatcher watcher(view.viewport());
    if (!openLikeTheTab(view, filePath) || !watcher.wait(kPaintTimeoutMs)) {
        return fail(QStringLiteral("cannot open and show %1").arg(filePath));
    }
    // The document has arrived in full and the first renders are done.
    runEventLoop(1000);

    if (step == QLatin1String("first-search")) {
        return firstSearch(view, word);
    }
    if (step == QLatin1String("presentation")) {
        return presentation(view, word, false);
    }
    if (step == QLatin1String("presentation-searching")) {
        return presentation(view, word, true);
    }
    if (step == QLatin1String("zoom")) {
        return zoom(view, watcher, page);
    }
    if (step == QLatin1String("search-scrolling")) {
        return searchWhileScrolling(view, watcher, word, page);
    }
    return fail(QStringLiteral("unknown step %1").arg(step));
}

} // namespace bench
