#include "allocator.h"

#include <QByteArray>
#include <QImage>
#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sys/types.h>
#include <utility>
#include <vector>

#include <dlfcn.h>

namespace {

using MallCtl = int (*)(const char* name, void* oldValue, size_t* oldSize, void* newValue, size_t newSize);

// jemalloc's control, looked up rather than linked: the test builds, and fails, where jemalloc is not there.
MallCtl jemallocControl()
{
    return reinterpret_cast<MallCtl>(dlsym(RTLD_DEFAULT, "mallctl"));
}

template <typename T> bool readJemalloc(const char* name, T& value)
{
    const MallCtl control = jemallocControl();
    size_t size = sizeof value;
    return control != nullptr && control(name, &value, &size, nullptr, 0) == 0 && size == sizeof value;
}

// Whether jemalloc holds the block at address in one of its arenas. Asked only of blocks it counted: of
// an address it never handed out, it may read memory it does not have.
bool inJemallocArena(const void* address)
{
    unsigned arena = 0;
    size_t size = sizeof arena;
    return jemallocControl()("arenas.lookup", &arena, &size, &address, sizeof address) == 0;
}

// A block of size bytes that a library allocates, and the holder that keeps it.
struct Block
{
    std::shared_ptr<void> holder;
    const void* data = nullptr;
};

Block allocate(const QByteArray& library, int size)
{
    if (library == "Qt bytes") {
        const auto bytes = std::make_shared<QByteArray>(size, 'x');
        return {bytes, bytes->constData()};
    }
    if (library == "Qt image") {
        // ARGB32 rows of 4 bytes a pixel, as a page's image is.
        const auto image = std::make_shared<QImage>(size / 1024 + 1, 256, QImage::Format_ARGB32);
        return {image, image->constBits()};
    }
    if (library == "C++") {
        const auto vector = std::make_shared<std::vector<char>>(size_t(size), 'x');
        return {vector, vector->data()};
    }
    const std::shared_ptr<void> block(std::malloc(size_t(size)), &std::free);
    return {block, block.get()};
}

} // namespace

// Built without the sanitizers and linked with the allocator as the program is (tests/CMakeLists.txt).
class TestAllocator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Allocator::setUp(); }

    void namesTheAllocatorThatServesMalloc()
    {
        QVERIFY2(Allocator::name().startsWith(QLatin1String("jemalloc 5.")), qPrintable(Allocator::name()));
    }

    // Every library's blocks come from it, not only the calls compiled into the program: Qt's, the C++
    // library's and the C library's, from a few bytes to the size of a page's image.
    void servesEveryLibrarysMalloc_data()
    {
        QTest::addColumn<QByteArray>("library");
        QTest::addColumn<int>("size");
        const std::pair<const char*, int> sizes[] = {{"a few bytes", 24},
                                                     {"a page", 4096},
                                                     {"a megabyte", 1024 * 1024},
                                                     {"a large image", 48 * 1024 * 1024}};
        for (const QByteArray library : {"Qt bytes", "Qt image", "C++", "C"}) {
            for (const auto& [name, size] : sizes) {
                QTest::addRow("%s, %s", library.constData(), name) << library << size;
            }
        }
    }
    void servesEveryLibrarysMalloc()
    {
        QFETCH(QByteArray, library);
        QFETCH(int, size);
        // What jemalloc has allocated on this thread so far.
        std::uint64_t* allocated = nullptr;
        QVERIFY2(readJemalloc("thread.allocatedp", allocated), "jemalloc's malloc is not in the process");
        const std::uint64_t before = *allocated;
        const Block block = allocate(library, size);
        QVERIFY(block.data != nullptr);
        QVERIFY2(*allocated - before >= std::uint64_t(size), "jemalloc did not count the block");
        QVERIFY(inJemallocArena(block.data));
    }

    // The settings built into the executable took effect: jemalloc finds them only among its exported
    // symbols.
    void takesTheBuiltInSettings()
    {
        unsigned arenas = 0;
        QVERIFY(readJemalloc("opt.narenas", arenas));
        QCOMPARE(arenas, 2u);
        ssize_t dirtyDecayMs = 0;
        QVERIFY(readJemalloc("opt.dirty_decay_ms", dirtyDecayMs));
        QCOMPARE(dirtyDecayMs, ssize_t(1000));
    }

    // The search's parallel copies stay at two, as under glibc's limit.
    void reportsTwoArenas() { QCOMPARE(Allocator::arenas(), 2); }
};

QTEST_GUILESS_MAIN(TestAllocator)

#include "tst_allocator.moc"
