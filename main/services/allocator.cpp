#include "allocator.h"

#include <QFileInfo>

#include <atomic>
#include <cstddef>

#include <dlfcn.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int kGlibcArenas = 2;

std::atomic<int> s_glibcArenas{0};

using MallCtl = int (*)(const char* name, void* oldValue, std::size_t* oldSize, void* newValue,
                        std::size_t newSize);

// The file of the loaded library that defines address; empty when none does.
QString libraryOf(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return QString::fromLocal8Bit(info.dli_fname);
}

// jemalloc's mallctl where jemalloc is the allocator that serves malloc, else null. Looked up as every
// library's call of malloc is bound, so it tells what the process really uses, not what was meant.
MallCtl jemallocServingMalloc()
{
    static const MallCtl control = [] {
        void* const mallctl = dlsym(RTLD_DEFAULT, "mallctl");
        const QString library = libraryOf(mallctl);
        if (library.isEmpty() || library != libraryOf(dlsym(RTLD_DEFAULT, "malloc"))) {
            return MallCtl(nullptr);
        }
        return reinterpret_cast<MallCtl>(mallctl);
    }();
    return control;
}

// jemalloc's value named name, or fallback where it has none of that type.
template <typename T> T jemallocValue(MallCtl control, const char* name, T fallback)
{
    T value{};
    std::size_t size = sizeof value;
    if (control(name, &value, &size, nullptr, 0) != 0 || size != sizeof value) {
        return fallback;
    }
    return value;
}

} // namespace

void Allocator::setUp()
{
    if (jemallocServingMalloc() != nullptr) {
        return;
    }
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kGlibcArenas);
    s_glibcArenas.store(kGlibcArenas);
#endif
}

int Allocator::arenas()
{
    if (const MallCtl control = jemallocServingMalloc()) {
        return int(jemallocValue<unsigned>(control, "opt.narenas", 0));
    }
    return s_glibcArenas.load();
}

QString Allocator::name()
{
    if (const MallCtl control = jemallocServingMalloc()) {
        // "5.3.0-0-g<commit>": the release is enough to tell builds apart.
        const QString version = QString::fromLatin1(jemallocValue<const char*>(control, "version", "?"))
                                    .section(QLatin1Char('-'), 0, 0);
        return QStringLiteral("jemalloc %1").arg(version);
    }
    return QFileInfo(libraryOf(dlsym(RTLD_DEFAULT, "malloc"))).fileName();
}
