#include "threadstarthook.h"

#include <atomic>

namespace vellum {
namespace {

std::atomic<ThreadStartHook> s_threadStartHook{nullptr};

} // namespace

void setThreadStartHook(ThreadStartHook hook)
{
    s_threadStartHook = hook;
}

void runThreadStartHook()
{
    if (const ThreadStartHook hook = s_threadStartHook) {
        hook();
    }
}

void runThreadStartHookOnce()
{
    // The hook that ran here: a hook set anew runs again.
    thread_local ThreadStartHook t_ran = nullptr;
    const ThreadStartHook hook = s_threadStartHook;
    if (hook != nullptr && hook != t_ran) {
        t_ran = hook;
        hook();
    }
}

} // namespace vellum
