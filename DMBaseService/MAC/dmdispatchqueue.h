#ifndef DMDISPATCHQUEUE_H
#define DMDISPATCHQUEUE_H

#include "dmbaseservice_global.h"

#include <functional>

namespace Drummel {

// The framework's two queues. The main queue is the GUI thread's event loop: functions run there
// one after another in the order they were queued, never inline. The global queue is a thread pool
// of the framework's own, apart from the one the viewer renders on; its functions run concurrently.
class DMBASESERVICE_EXPORT DMDispatchQueue
{
public:
    // An empty function is ignored.
    // False, and the function is dropped, when there is no application object.
    static bool asyncMain(std::function<void()> function);
    // False, and the function is dropped, when there is no application object or it has ended.
    // The pool waits for its running functions when the application object ends.
    static bool asyncGlobal(std::function<void()> function);

    static bool isMainThread();
};

} // namespace Drummel

#endif // DMDISPATCHQUEUE_H
