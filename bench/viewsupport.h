#ifndef LEAFBENCH_VIEWSUPPORT_H
#define LEAFBENCH_VIEWSUPPORT_H

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

class QEventLoop;
class QWidget;

namespace vellum {
class DocumentView;
}

// What the measurements in a document view share: the view as the document tab sets it up, and waiting
// for its first painted rendering.

namespace bench {

// The size of a document tab's view in a large main window.
extern const QSize kViewSize;

// Watches, from outside the view, for the moment the viewport has painted a page with its rendering: a
// visible (not prefetched) render result has reached the GUI thread and the viewport has painted since.
class PaintWatcher : public QObject
{
    Q_OBJECT

public:
    explicit PaintWatcher(QWidget* viewport);
    ~PaintWatcher() override;

    // When the first visible rendering arrived, from the watcher's construction.
    qint64 renderedNs() const { return m_renderedNs; }
    bool painted() const { return m_painted; }

    void reset();

    // Runs the event loop until such a paint has happened; false when it did not within the time.
    bool wait(int timeoutMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_viewport;
    QEventLoop* m_loop = nullptr;
    bool m_rendered = false;
    bool m_painted = false;
    QElapsedTimer m_clock;
    qint64 m_renderedNs = 0;
};

// Opens the file as the main window's document tab does: display state, thumbnails, then shown.
bool openLikeTheTab(vellum::DocumentView& view, const QString& filePath);
// The same without showing the view; the caller shows it.
bool openLikeTheTabHidden(vellum::DocumentView& view, const QString& filePath);

// Runs the event loop until the sender emits the signal; false on timeout.
template <typename Sender, typename Signal>
bool waitFor(Sender* sender, Signal signal, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    return !timedOut;
}
// Runs the event loop for the given time.
void runEventLoop(int milliseconds);
// The event loop's longest stall (StallMeter) while it runs alone for the given time: what the machine's
// load alone makes of it, beside a measurement as long.
double idleStallMs(int milliseconds);

} // namespace bench

#endif // LEAFBENCH_VIEWSUPPORT_H
