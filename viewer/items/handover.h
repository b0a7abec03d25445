#ifndef VELLUM_HANDOVER_H
#define VELLUM_HANDOVER_H

// Marks where data passes from one thread to another through Qt's thread pool or event queue, whose own
// synchronisation (futexes inside Qt Core) the thread sanitizer does not see: what the sending thread
// wrote before send() comes before what the receiving thread reads after receive() with the same token.
// Compiles to nothing without the sanitizer.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace vellum {
namespace Handover {

inline void send([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void receive([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

} // namespace Handover
} // namespace vellum

#endif // VELLUM_HANDOVER_H
