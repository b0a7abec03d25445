#include "idmthreadsignalstack.h"

#include <csignal>
#include <cstddef>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Drummel {
namespace {

// Room for a handler that takes a backtrace and writes a report.
constexpr std::size_t kStackSize = 256 * 1024;

class ThreadSignalStack
{
public:
    ThreadSignalStack()
    {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) {
            m_present = true;
            return;
        }
        // Mapped apart from the heap, which the fault being reported may have damaged.
        void* memory = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) {
            return;
        }
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = kStackSize;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, kStackSize);
            return;
        }
        m_memory = memory;
        m_present = true;
    }

    ~ThreadSignalStack()
    {
        // The first thread keeps its stack: the process ends with it, and a fault in what runs at the
        // end should be reported too.
        if (!m_memory || ::getpid() == static_cast<pid_t>(::syscall(SYS_gettid))) {
            return;
        }
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        if (::sigaltstack(&disable, nullptr) == 0) {
            ::munmap(m_memory, kStackSize);
        }
    }

    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

    bool present() const { return m_present; }

private:
    void* m_memory = nullptr;
    bool m_present = false;
};

} // namespace

bool IDMThreadSignalStack::Install()
{
    thread_local const ThreadSignalStack stack;
    return stack.present();
}

} // namespace Drummel
