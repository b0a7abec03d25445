#ifndef IDMTHREADPOOLWARMUP_H
#define IDMTHREADPOOLWARMUP_H

#include "dmfoundation2_global.h"

#include <functional>

class QThreadPool;

namespace Drummel {

// Starts every thread a Qt thread pool may have now, runs prepare once on each, and keeps them for good,
// so that no thread of the pool starts later without it (a signal stack for crash reports). Returns at once; each thread holds on until all have started (or a second has
// passed), so that no thread takes a second turn while another waits to start.
class DMFOUNDATION2_EXPORT IDMThreadPoolWarmUp
{
public:
    static void PrepareEveryThread(QThreadPool& pool, std::function<void()> prepare);
};

} // namespace Drummel

#endif // IDMTHREADPOOLWARMUP_H
