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

bool hasThreadStartHook()
{
    return s_threadStartHook.load() != nullptr;
}

} // namespace vellum
