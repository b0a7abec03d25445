#ifndef VELLUM_THREADSTARTHOOK_H
#define VELLUM_THREADSTARTHOOK_H

namespace vellum {

// Called first on every thread the viewer core starts itself (the search's thread and its workers, the
// threads of its pools), so that the program prepares them as its other threads (a signal stack for crash
// reports). Set once during start-up, before or after the pools are made; none by default.
using ThreadStartHook = void (*)();
void setThreadStartHook(ThreadStartHook hook);
void runThreadStartHook();
// Runs the hook unless it has run on the calling thread already: for threads that may have started before
// the hook was set (the pools'), at the start of each piece of work they run.
void runThreadStartHookOnce();

} // namespace vellum

#endif // VELLUM_THREADSTARTHOOK_H
