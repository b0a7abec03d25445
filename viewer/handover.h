#ifndef VELLUM_HANDOVER_H
#define VELLUM_HANDOVER_H

// Marks where data passes from one thread to another through Qt's thread pools, event queues or thread
// ends, whose own synchronisation (futexes inside Qt Core) the thread sanitizer does not see: what the
// sending thread wrote before send() comes before what the receiving thread reads after receive() with
// the same token. One token for each hand-over (the job, the event, the thread's object), never one for
// many: a token shared by unrelated hand-overs would order unrelated accesses and hide their races. The
// receiving side calls receive() before it reads anything the sender wrote, the token included, so a
// token is an address the receiver knows by itself. A token is never a mutex's address: the sanitizer
// takes each unlock as replacing what was handed over there.
// Only the doors every cross-thread path goes through use these (WorkerPools, Courier, the search
// thread). Compiles to nothing without the sanitizer.

#include <QThreadStorage>

#include <cstddef>
#include <new>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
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

// Memory for an object handed over whose first bytes any receiver may read before receive(): a posted
// event, whose type every application-wide event filter reads as the event comes. Qt writes those bytes
// in its own code, which the sanitizer does not see; only the allocation would count as the sender's
// write. What the sender's own code writes into the object is still marked as usual.
inline void* allocateForHandover(std::size_t size)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_begin();
    void* memory = ::operator new(size);
    __tsan_ignore_thread_end();
    return memory;
#else
    return ::operator new(size);
#endif
}

namespace Detail {

struct ThreadEnd
{
    const void* token;
    ~ThreadEnd() { send(token); }
};

} // namespace Detail

// The end of a thread that Qt started, for one who learns of it (QThread::wait(), isFinished(), finished())
// and then calls receive(token): what the thread did, Qt's own last reads of its QThread object as it emits
// finished() included. Called on the thread; Qt sends the mark as it drops the thread's own storage, after
// finished() and before wait() returns.
inline void sendAtThreadEnd([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    static QThreadStorage<Detail::ThreadEnd*> s_ends;
    s_ends.setLocalData(new Detail::ThreadEnd{token});
#endif
}

} // namespace Handover
} // namespace vellum

#endif // VELLUM_HANDOVER_H
