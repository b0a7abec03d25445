#include "allocator.h"

#include <QFileInfo>

#include <atomic>

#include <dlfcn.h>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#include <malloc.h>
#endif

namespace {

constexpr int kGlibcArenas = 2;

std::atomic<int> s_glibcArenas{0};

using TcVersion = const char* (*)(int* major, int* minor, const char** patch);

// The file of the loaded library that defines address; empty when none does.
QString libraryOf(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return QString::fromLocal8Bit(info.dli_fname);
}

// tcmalloc's tc_version where tcmalloc is the allocator that serves malloc, else null. Looked up as every
// library's call of malloc is bound, so it tells what the process really uses, not what was meant.
TcVersion tcmallocServingMalloc()
{
    static const TcVersion version = [] {
        void* const tcVersion = dlsym(RTLD_DEFAULT, "tc_version");
        const QString library = libraryOf(tcVersion);
        if (library.isEmpty() || library != libraryOf(dlsym(RTLD_DEFAULT, "malloc"))) {
            return TcVersion(nullptr);
        }
        return reinterpret_cast<TcVersion>(tcVersion);
    }();
    return version;
}

// The library that defines malloc as every library's call of it is bound.
QString libraryServingMalloc()
{
    return libraryOf(dlsym(RTLD_DEFAULT, "malloc"));
}

#if defined(__GLIBC__)
// Whether glibc's own malloc serves the process: neither tcmalloc nor a sanitizer's allocator, which
// takes malloc (and mallopt) over and has no arenas of glibc's.
bool glibcServingMalloc()
{
    const QString library = libraryServingMalloc();
    return !library.isEmpty() && library == libraryOf(reinterpret_cast<const void*>(&gnu_get_libc_version));
}
#endif

} // namespace

void Allocator::setUp()
{
#if defined(__GLIBC__)
    if (!glibcServingMalloc()) {
        return;
    }
    mallopt(M_ARENA_MAX, kGlibcArenas);
    s_glibcArenas.store(kGlibcArenas);
#endif
}

int Allocator::arenas()
{
    return s_glibcArenas.load();
}

QString Allocator::name()
{
    if (const TcVersion version = tcmallocServingMalloc()) {
        int major = 0;
        int minor = 0;
        const char* patch = nullptr;
        version(&major, &minor, &patch);
        return QStringLiteral("tcmalloc %1.%2%3").arg(major).arg(minor).arg(QString::fromLatin1(patch));
    }
    return QFileInfo(libraryServingMalloc()).fileName();
}
