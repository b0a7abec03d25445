#ifndef VELLUM_WORKERPOOLS_H
#define VELLUM_WORKERPOOLS_H

#include "handover.h"

#include <QFuture>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace vellum {

// The viewer's own thread pools, for every piece of work that reads a document. Qt's raster engine splits
// large fills and image draws across QThreadPool::globalInstance() and waits for them; work that queues on
// a document's lock must never sit there, or every paint waits behind it.
//
// Made on first use from any thread. As the application object goes, it waits for their work before the
// objects that work posts its results to go.
class WorkerPools
{
public:
    // What the pages on screen need: renders of tiles and thumbnails, page items' links, annotations,
    // form fields and text.
    static QThreadPool* foreground();
    // Work that may take long and must not delay the screen: the background page fetch, searches, the
    // search results' text jobs, closing search copies.
    static QThreadPool* background();

    // Starts work on the pool. What the caller wrote before, the work's captures included, comes before the
    // work also in the thread sanitizer's view, which does not see the pool's own queue.
    template <typename Work> static void start(QThreadPool* pool, Work work, int priority = 0)
    {
        Handover::run(pool, std::move(work), priority);
    }

    // As QtConcurrent::run, with the hand-over marked (Handover::run).
    template <typename Work>
    static QFuture<std::invoke_result_t<Work>> run(QThreadPool* pool, Work work, int priority = 0)
    {
        return Handover::run(pool, std::move(work), priority);
    }

    // Waits for both pools to run dry; false when msecs (negative: no limit) passed first. For tests and
    // the end of the program.
    static bool waitForDone(int msecs = -1);

    // Lets work that nobody waits for any more end by itself: drop runs on the GUI thread with its result
    // once it has ended, or at the latest as the application object goes, after the pools have run dry.
    // A cancelled work that never ran has no result, and drop does not run. GUI thread.
    template <typename T> static void abandon(const QFuture<T>& future, std::function<void(const T&)> drop)
    {
        abandonWork(QFuture<void>(future), [future, drop] {
            Handover::received(future);
            if (future.resultCount() > 0) {
                drop(future.result());
            }
        });
    }

private:
    static void abandonWork(const QFuture<void>& future, std::function<void()> drop);
};

} // namespace vellum

#endif // VELLUM_WORKERPOOLS_H
