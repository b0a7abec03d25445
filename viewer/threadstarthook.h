#ifndef VELLUM_THREADSTARTHOOK_H
#define VELLUM_THREADSTARTHOOK_H

namespace vellum {

// Called first on every thread the viewer core starts itself (the search's thread and its workers, the
// threads of its pools), so
// that the program prepares them as its other threads (a signal stack for crash reports). Set once at
// start-up; none by default.
using ThreadStartHook = void (*)();
void setThreadStartHook(ThreadStartHook hook);
void runThreadStartHook();
bool hasThreadStartHook();

} // namespace vellum

#endif // VELLUM_THREADSTARTHOOK_H
