#ifndef VELLUM_RENDERTASK_H
#define VELLUM_RENDERTASK_H

#include "renderparam.h"
#include "sharedpage.h"
#include "workerpools.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vellum {

namespace Model {
class Page;
}

class RenderTaskDispatcher;

// Receiver of a render task's results; called on the GUI thread only, by the dispatcher.
class RenderTaskParent
{
public:
    virtual ~RenderTaskParent();

    virtual void onFinished(const RenderParam& renderParam, const QRect& rect, bool prefetch,
                            const QImage& image, const QRectF& cropRect) = 0;
    virtual void onCanceled() = 0;
};

// Renders one rectangle of one page on the viewer's foreground pool and post-processes the image. Its owner
// keeps it and reuses it for every run; results go back through the dispatcher as posted events. A cancel
// stops a run between two stages and inside the page's rendering.
class RenderTask : public PoolRunnable
{
public:
    enum CancelState
    {
        NotCanceled = 0,
        CanceledNormally = 1,
        CanceledForcibly = 2
    };

    // The page keeps itself alive, which lets the task outlive its parent (release()); the parent receives
    // the results until then.
    RenderTask(SharedPage page, RenderTaskParent* parent);
    // Does not wait: the owner cancels and waits first, or releases the task.
    ~RenderTask() override;

    // For a parent that goes (GUI thread): cancels forcibly, and no result reaches the parent from now on.
    // An idle task, or one still queued, goes at once; a running one deletes itself when its run ends,
    // without being waited for.
    static void release(std::unique_ptr<RenderTask> task);

    // rect is in logical pixels of the page rendered with renderParam; a null rectangle means the whole
    // page. Only for a task that is not running.
    void start(const RenderParam& renderParam, const QRect& rect, bool prefetch);

    void cancel(bool force = false)
    {
        m_cancelState.store(force ? CanceledForcibly : CanceledNormally, std::memory_order_relaxed);
    }
    CancelState cancelState() const { return CancelState(m_cancelState.load(std::memory_order_relaxed)); }
    // A normal cancel never stops a prefetch.
    bool wasCanceled() const
    {
        const CancelState state = cancelState();
        return m_prefetch ? state == CanceledForcibly : state != NotCanceled;
    }

    bool isRunning() const;
    // Returns when the task is idle. A canceled task that is still queued is taken off the pool and ends
    // here at once, as its run would have, so the wait never sits behind other queued work.
    void wait();

    // Has the dispatcher delete the parent after every event already queued for it (GUI thread).
    void deleteParentLater();

    // An image of more pixels than no screen shows at once would take gigabytes and seconds (a page may
    // be 200 inches square): a rendering that would exceed the bound is made at a lower resolution, and
    // its device pixel ratio lowered alike, so that it still paints at its full logical size.
    static qint64 maximumPixels() { return s_maximumPixels.load(std::memory_order_relaxed); }
    // The factor, at most 1, by which both sides of an image of size pixels shrink to stay in bounds.
    static qreal boundedScale(const QSizeF& size);
    // Test hook: returns the bound it replaces.
    static qint64 setMaximumPixels(qint64 maximumPixels);

protected:
    void work() override;

private:
    Q_DISABLE_COPY(RenderTask)

    // What a run has made so far.
    struct Output
    {
        QImage image;
        QRectF cropRect;
    };
    // One stage of a run: the flags it needs (all of them), the flags that skip it (any of them), and its
    // work.
    struct Stage
    {
        RenderFlags needs;
        RenderFlags skippedBy;
        void (*run)(const RenderTask& task, Output& output);
    };
    // The render, the post-processing steps, and the hand-over of the result, in the order they run.
    static const Stage s_stages[];

    void finish(bool canceled);
    QImage render() const;

    static RenderTaskDispatcher* s_dispatcher;
    static const RenderParam s_defaultRenderParam;
    static std::atomic<qint64> s_maximumPixels;

    RenderTaskParent* const m_parent;
    quint64 m_registration = 0; // with the dispatcher, until release()
    bool m_released = false;    // written by release() before the task may delete itself

    // Guards m_running and m_orphaned. Standard primitives because the thread sanitizer does not see
    // QWaitCondition release a QMutex. Taken last: nothing else is locked while it is held.
    mutable std::mutex m_mutex;
    std::condition_variable m_waitCondition; // woken when m_running becomes false
    bool m_running = false;
    bool m_orphaned = false; // released while running: the run deletes the task as it ends

    std::atomic<int> m_cancelState{NotCanceled};

    const SharedPage m_page;

    // Written by start() while idle, read by the run.
    RenderParam m_renderParam;
    QRect m_rect;
    bool m_prefetch = false;
};

} // namespace vellum

#endif // VELLUM_RENDERTASK_H
