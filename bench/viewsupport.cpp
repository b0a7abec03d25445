/*
 * Supports the benchmark's measurements in a document view. PaintWatcher filters every event of
 * the application to note when a visible, non-prefetched render result reaches the GUI thread and
 * when the viewport paints after it; wait() runs a nested event loop that this paint ends. A
 * caller calls reset() before each action whose paint it measures, or wait() returns at once with
 * the earlier paint. openLikeTheTab sizes the view, opens the file, sets the display state where
 * the view offers it and the thumbnail layout, then shows it.
 */
#include "viewsupport.h"

#include "benchutil.h"
#include "items/rendertaskdispatcher.h"
#include "view/documentview.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace bench {

const QSize kViewSize(1280, 900);

PaintWatcher::PaintWatcher(QWidget* viewport) : m_viewport(viewport)
{
    // Installed on the application rather than the viewport, so that render results posted to any
    // object pass through here too.
    qApp->installEventFilter(this);
    m_clock.start();
}

PaintWatcher::~PaintWatcher()
{
    qApp->removeEventFilter(this);
}

void PaintWatcher::reset()
{
    m_rendered = false;
    m_painted = false;
}

bool PaintWatcher::wait(int timeoutMs)
{
    // With a paint already seen since the last reset, no loop runs and true comes back at once.
    if (!m_painted) {
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = nullptr;
    }
    return m_painted;
}

bool PaintWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const int type = event->type();
    // The second test keeps a registered type of 0 from matching events.
    if (type == vellum::RenderTaskFinishedEvent::registeredType && type != 0) {
        const auto* finished = static_cast<const vellum::RenderTaskFinishedEvent*>(event);
        if (!finished->prefetch && !finished->image.isNull()) {
            // Only the first visible render sets the time; reset() leaves it, so renderedNs stays
            // that of the watcher's first render.
            if (!m_rendered) {
                m_renderedNs = m_clock.nsecsElapsed();
            }
            m_rendered = true;
        }
    } else if (type == QEvent::Paint && watched == m_viewport && m_rendered && !m_painted) {
        // A paint counts only after a render has arrived, and only once until reset.
        m_painted = true;
        // Queued, so the loop ends once this paint has been carried out.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_loop != nullptr) {
                    m_loop->quit();
                }
            },
            Qt::QueuedConnection);
    }
    // Returning false lets every event go on to its receiver.
    return false;
}

namespace {

// The document view gains its display setters, its navigation and its search in steps; until a step
// is there, the measurements use what the view offers and report the rest as unavailable.
template <typename View>
auto setTabDisplayState(View& view, int)
    -> decltype(view.setContinuousMode(true), view.setLayoutMode(vellum::SinglePageMode),
                view.setScaleMode(vellum::FitToPageSizeMode), view.setRubberBandMode(vellum::ByModifiersMode),
                bool())
{
    view.setContinuousMode(true);
    view.setLayoutMode(vellum::SinglePageMode);
    view.setScaleMode(vellum::FitToPageSizeMode);
    view.setRubberBandMode(vellum::ByModifiersMode);
    return true;
}

// Chosen only when the int overload drops out because the view lacks one of its setters; called
// with 0, the int one is preferred.
template <typename View> bool setTabDisplayState(View&, long)
{
    return false;
}

} // namespace

bool openLikeTheTabHidden(vellum::DocumentView& view, const QString& filePath)
{
    view.resize(kViewSize);
    if (!view.open(filePath)) {
        return false;
    }
    // Reports 1 when the display state was set and 0 when the view offers no such setters.
    report("tab_display_state", qint64(setTabDisplayState(view, 0) ? 1 : 0));
    view.setThumbnailsOrientation(Qt::Vertical);
    view.setThumbnailsViewportSize(QSize(180, 600));
    return true;
}

bool openLikeTheTab(vellum::DocumentView& view, const QString& filePath)
{
    if (!openLikeTheTabHidden(view, filePath)) {
        return false;
    }
    view.show();
    return true;
}

void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double idleStallMs(int milliseconds)
{
    StallMeter meter;
    meter.start();
    runEventLoop(milliseconds);
    meter.stop();
    return meter.longestStallMs();
}

} // namespace bench
