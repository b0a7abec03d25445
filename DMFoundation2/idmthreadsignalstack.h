#ifndef IDMTHREADSIGNALSTACK_H
#define IDMTHREADSIGNALSTACK_H

#include "dmfoundation2_global.h"

namespace Drummel {

// A signal stack of the calling thread's own, so that the handler of a fatal signal still runs after
// a stack overflow there: the system cannot put a handler's frame on a stack that is used up. Threads
// call it when they start (the foundation thread, the framework's thread pool, the thread that starts
// crash reporting). A thread that has one already, from a sanitizer say, keeps it. The stack is freed
// when the thread ends, except on the process's first thread, where it serves until the process ends.
class DMFOUNDATION2_EXPORT IDMThreadSignalStack
{
public:
    // Sets the stack up on the first call of a thread; later calls cost a thread-local check. Whether
    // the thread has a signal stack.
    static bool Install();
};

} // namespace Drummel

#endif // IDMTHREADSIGNALSTACK_H
