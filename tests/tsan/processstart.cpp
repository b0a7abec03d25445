// Linked into every program of the ThreadSanitizer build only (leaf_tsan_process_start).
//
// Qt starts a child process with clone(CLONE_VM | CLONE_VFORK): until it replaces itself with the new
// program, the child runs on the parent's memory, the sanitizer's state of the starting thread included,
// and what the sanitizer's interceptors change there on the child's behalf stays for the parent. The
// starting thread then loses track of its own synchronisation and every later access of it may be taken
// for a race. Here the child gets memory of its own; the parent still waits until it has started the new
// program, as with the flags Qt asked for.

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list more;
    va_start(more, argument);
    pid_t* const parentTid = va_arg(more, pid_t*);
    void* const tls = va_arg(more, void*);
    pid_t* const childTid = va_arg(more, pid_t*);
    va_end(more);

    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto real = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) != 0 && (flags & CLONE_VFORK) != 0) {
        flags &= ~CLONE_VM;
    }
    return real(function, stack, flags, argument, parentTid, tls, childTid);
}
