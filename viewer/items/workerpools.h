#ifndef VELLUM_WORKERPOOLS_H
#define VELLUM_WORKERPOOLS_H

class QThreadPool;

namespace vellum {

// The viewer's own thread pools, for every piece of work that reads a document. Qt's raster engine splits
// large fills and image draws across QThreadPool::globalInstance() and waits for them; work that queues on
// a document's lock must never sit there, or every paint waits behind it.
//
// Made on first use from any thread; at the application object's end they wait for their work and go,
// before the objects that work posts its results to.
class WorkerPools
{
public:
    // What the pages on screen need: renders of tiles and thumbnails, page items' links, annotations,
    // form fields and text.
    static QThreadPool* foreground();
    // Work that may take long and must not delay the screen: the background page fetch, searches, the
    // search results' text jobs, closing search copies.
    static QThreadPool* background();

    // Waits for both pools to run dry; false when msecs (negative: no limit) passed first. For tests and
    // the end of the program.
    static bool waitForDone(int msecs = -1);
};

} // namespace vellum

#endif // VELLUM_WORKERPOOLS_H
