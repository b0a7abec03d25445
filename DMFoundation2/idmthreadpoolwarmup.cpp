#include "idmthreadpoolwarmup.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Drummel {

void IDMThreadPoolWarmUp::PrepareEveryThread(QThreadPool& pool, std::function<void()> prepare)
{
    pool.setExpiryTimeout(-1);
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable allThere;
        int waiting = 0;
        std::function<void()> prepare;
    };
    auto gate = std::make_shared<Gate>();
    gate->waiting = pool.maxThreadCount();
    gate->prepare = std::move(prepare);
    // Started under a lock that each takes before it reads what it holds: the thread sanitizer does not
    // see the pool's own queue.
    static std::mutex s_starting;
    const std::lock_guard<std::mutex> starting(s_starting);
    for (int i = pool.maxThreadCount(); i > 0; --i) {
        // Each holds its thread until all have one (or a second has passed), so that every thread of
        // the pool runs one.
        pool.start([gate] {
            {
                const std::lock_guard<std::mutex> started(s_starting);
            }
            gate->prepare();
            std::unique_lock<std::mutex> lock(gate->mutex);
            if (--gate->waiting == 0) {
                gate->allThere.notify_all();
            } else {
                gate->allThere.wait_for(lock, std::chrono::seconds(1),
                                        [&gate] { return gate->waiting == 0; });
            }
        });
    }
}

} // namespace Drummel
