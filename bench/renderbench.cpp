#include "benchutil.h"

#include "items/renderparam.h"
#include "items/rendertask.h"
#include "items/sharedpage.h"

#include <QCoreApplication>
#include <QPixmap>

#include <memory>
#include <vector>

namespace bench {

namespace {

// Stands where a tile stands in the viewer: owns the task, takes the result on the GUI thread and turns
// it into a pixmap, as a tile does before painting.
class RenderSink : public vellum::RenderTaskParent
{
public:
    RenderSink(vellum::SharedPage page, int* pending, int* failed)
        : m_task(std::move(page), this), m_pending(pending), m_failed(failed)
    {
    }

    ~RenderSink() override
    {
        m_task.cancel(true);
        m_task.wait();
    }

    void start(const vellum::RenderParam& renderParam) { m_task.start(renderParam, QRect(), false); }

    void onFinished(const vellum::RenderParam&, const QRect&, bool, const QImage& image,
                    const QRectF&) override
    {
        const QPixmap pixmap = QPixmap::fromImage(image);
        if (pixmap.isNull()) {
            ++*m_failed;
        }
        done();
    }

    void onCanceled() override
    {
        ++*m_failed;
        done();
    }

private:
    void done()
    {
        if (--*m_pending == 0) {
            QCoreApplication::quit();
        }
    }

    vellum::RenderTask m_task;
    int* m_pending;
    int* m_failed;
};

} // namespace

// render FILE FIRST LAST DPI: renders the pages through the render tasks on the global pool, as the
// viewer does, and exits when every result has reached the GUI thread.
int renderCommand(const QStringList& arguments)
{
    if (arguments.size() != 4) {
        return fail(QStringLiteral("usage: render FILE FIRST LAST DPI"));
    }
    QElapsedTimer clock;
    clock.start();

    const int first = arguments.at(1).toInt();
    const int dpi = arguments.at(3).toInt();
    // Shared by the pages as the viewer's document controller shares an open document.
    const auto opened =
        std::make_shared<const OpenedDocument>(openDocument(arguments.at(0), arguments.at(2).toInt()));
    if (!opened->document) {
        return 2;
    }
    const int last = int(opened->pages.size());
    if (first < 1 || last < first || dpi < 1) {
        return fail(QStringLiteral("bad page range or resolution"));
    }

    int pending = last - first + 1;
    int failed = 0;
    std::vector<std::unique_ptr<RenderSink>> sinks;
    for (int page = first; page <= last; ++page) {
        const vellum::SharedPage shared(opened, opened->pages.at(size_t(page - 1)).get());
        sinks.push_back(std::make_unique<RenderSink>(shared, &pending, &failed));
    }
    const vellum::RenderParam renderParam(dpi, dpi);
    for (const std::unique_ptr<RenderSink>& sink : sinks) {
        sink->start(renderParam);
    }
    QCoreApplication::exec();

    report("pages", qint64(last - first + 1));
    report("failed", qint64(failed));
    report("in_process_ms", clock.nsecsElapsed() / 1e6);
    sinks.clear();
    return failed == 0 ? 0 : 1;
}

} // namespace bench
