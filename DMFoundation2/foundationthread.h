#ifndef FOUNDATIONTHREAD_H
#define FOUNDATIONTHREAD_H

#include <functional>

class QObject;

namespace Drummel {

// The foundation thread: one thread with a Qt event loop, started on first use, that owns every
// transfer and its connection, and on which every transfer callback runs. It ends with the application
// object, whose end returns only once the thread has ended entirely (its thread-exit clean-up too); a
// later application object starts a new one.
class FoundationThread
{
public:
    // Queues the function to the thread. False, and the function is dropped, when there is no
    // application object or it is ending.
    static bool post(std::function<void()> function);

    // Whether the caller runs on the foundation thread.
    static bool isCurrent();

    // Parent of the transfers, so that the end of the thread ends them too; foundation thread only.
    // Null once the application object is ending: no transfer starts then.
    static QObject* context();
};

} // namespace Drummel

#endif // FOUNDATIONTHREAD_H
