#include "rendertask.h"

#include "model/page.h"
#include "renderpostprocessing.h"
#include "rendertaskdispatcher.h"
#include "workerpools.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTransform>

#include <cmath>

namespace vellum {

RenderTaskParent::~RenderTaskParent() = default;

RenderTaskDispatcher* RenderTask::s_dispatcher = nullptr;
// 8192 x 8192: beyond any screen, and a quarter of a gigabyte of 32-bit pixels.
std::atomic<qint64> RenderTask::s_maximumPixels{qint64(8192) * 8192};
const RenderParam RenderTask::s_defaultRenderParam(72, 72, 1.0, 1.0, Rotation0, RenderFlags(), Qt::white);

RenderTask::RenderTask(SharedPage page, RenderTaskParent* parent)
    : m_parent(parent), m_page(std::move(page)), m_renderParam(s_defaultRenderParam)
{
    setAutoDelete(false);

    if (s_dispatcher == nullptr) {
        s_dispatcher = new RenderTaskDispatcher(QCoreApplication::instance());
    }
    m_registration = s_dispatcher->addActiveParent(m_parent);
}

RenderTask::~RenderTask()
{
    // A released task may end on a worker thread; its parent was forgotten on the GUI thread.
    if (!m_released) {
        s_dispatcher->removeActiveParent(m_parent, m_registration);
    }
}

void RenderTask::release(std::unique_ptr<RenderTask> task)
{
    task->cancel(true);
    s_dispatcher->removeActiveParent(task->m_parent, task->m_registration);
    task->m_released = true;

    // Never ran: goes with its page owner.
    if (WorkerPools::foreground()->tryTake(task.get())) {
        return;
    }
    std::lock_guard<std::mutex> lock(task->m_mutex);
    if (task->m_running) {
        task->m_orphaned = true;
        task.release();
    }
}

void RenderTask::start(const RenderParam& renderParam, const QRect& rect, bool prefetch)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_renderParam = renderParam;
        m_rect = rect;
        m_prefetch = prefetch;
        m_running = true;
    }
    m_cancelState.store(NotCanceled, std::memory_order_relaxed);

    WorkerPools::start(WorkerPools::foreground(), this, prefetch ? 1 : 2);
}

bool RenderTask::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void RenderTask::wait()
{
    if (wasCanceled() && WorkerPools::foreground()->tryTake(this)) {
        finish(true);
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waitCondition.wait(lock, [this] { return !m_running; });
}

void RenderTask::deleteParentLater()
{
    s_dispatcher->deleteParentLater(m_parent, m_registration);
}

qreal RenderTask::boundedScale(const QSizeF& size)
{
    const qreal maximum = qreal(maximumPixels());
    const qreal pixels = size.width() * size.height();
    if (!(pixels > maximum)) {
        return 1.0;
    }
    return std::sqrt(maximum / pixels);
}

qint64 RenderTask::setMaximumPixels(qint64 maximumPixels)
{
    return s_maximumPixels.exchange(maximumPixels);
}

QImage RenderTask::render() const
{
    qreal ratio = m_renderParam.devicePixelRatio();
    ratio *= boundedScale(QSizeF(m_rect.size()) * ratio);
    const QRect pageRect =
        qFuzzyCompare(ratio, 1.0) ? m_rect : QTransform().scale(ratio, ratio).mapRect(m_rect);

    QImage image = m_page->render(m_renderParam.resolutionX() * ratio * m_renderParam.scaleFactor(),
                                  m_renderParam.resolutionY() * ratio * m_renderParam.scaleFactor(),
                                  m_renderParam.rotation(), pageRect, [this] { return wasCanceled(); });

    // The library answers a render it cannot allocate with a tiny image instead of failing; showing that
    // stretched would pass for a blank page.
    if (!pageRect.isNull() && !image.isNull() && image.size() != pageRect.size()) {
        return QImage();
    }
    if (!image.isNull()) {
        image.setDevicePixelRatio(ratio);
    }
    return image;
}

const RenderTask::Stage RenderTask::s_stages[] = {
    {{},
     {},
     [](const RenderTask& task, Output& output) {
         output.image = task.render();
     }},
    {DarkenWithPaperColor,
     {},
     [](const RenderTask& task, Output& output) {
         RenderPostProcessing::composeWithPaperColor(output.image, task.m_renderParam.paperColor(),
                                                     QPainter::CompositionMode_Darken);
     }},
    // Darkening wins when both are asked for.
    {LightenWithPaperColor, DarkenWithPaperColor,
     [](const RenderTask& task, Output& output) {
         RenderPostProcessing::composeWithPaperColor(output.image, task.m_renderParam.paperColor(),
                                                     QPainter::CompositionMode_Lighten);
     }},
    // The margins are found on the page as composed with the paper, before its colours change.
    {TrimMargins,
     {},
     [](const RenderTask& task, Output& output) {
         output.cropRect = RenderPostProcessing::cropRect(output.image, task.m_renderParam.paperColor());
     }},
    {ConvertToGrayscale,
     {},
     [](const RenderTask&, Output& output) {
         RenderPostProcessing::convertToGrayscale(output.image);
     }},
    {InvertColors,
     {},
     [](const RenderTask&, Output& output) {
         RenderPostProcessing::invertColors(output.image);
     }},
    {{},
     {},
     [](const RenderTask& task, Output& output) {
         s_dispatcher->finished(task.m_parent, task.m_registration, task.m_renderParam, task.m_rect,
                                task.m_prefetch, output.image, output.cropRect);
     }},
};

void RenderTask::work()
{
    const RenderFlags flags = m_renderParam.flags();
    Output output;
    for (const Stage& stage : s_stages) {
        if ((flags & stage.needs) != stage.needs || (flags & stage.skippedBy)) {
            continue;
        }
        // A cancel ends the run between two stages; the rendering itself asks too.
        if (wasCanceled()) {
            finish(true);
            return;
        }
        stage.run(*this, output);
    }
    finish(false);
}

void RenderTask::finish(bool canceled)
{
    m_renderParam = s_defaultRenderParam;
    if (canceled) {
        s_dispatcher->canceled(m_parent, m_registration);
    }

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        if (!m_orphaned) {
            // Woken under the lock: a waiter may delete this task as soon as it holds the mutex again, so
            // nothing of the task may be touched after the lock is released.
            m_waitCondition.notify_all();
            return;
        }
    }
    // Released while running: nobody else holds the task any more.
    delete this;
}

} // namespace vellum
