#include "allocator.h"

#include <QFileInfo>

#include <atomic>

#include <dlfcn.h>

#if defined(__GLIBC__)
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

} // namespace

void Allocator::setUp()
{
    if (tcmallocServingMalloc() != nullptr) {
        return;
    }
#if defined(__GLIBC__)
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
    return QFileInfo(libraryOf(dlsym(RTLD_DEFAULT, "malloc"))).fileName();
}
