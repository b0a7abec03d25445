#include "allocator.h"

#include <QByteArray>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <gperftools/malloc_extension_c.h>

namespace {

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
        QVERIFY2(Allocator::name().startsWith(QLatin1String("tcmalloc 2.")), qPrintable(Allocator::name()));
        // Its own threads' caches: no glibc arena limit is set, nor needed.
        QCOMPARE(Allocator::arenas(), 0);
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
        const Block block = allocate(library, size);
        QVERIFY(block.data != nullptr);
        QCOMPARE(MallocExtension_GetOwnership(block.data), MallocExtension_kOwned);
    }

    // A block from elsewhere is not taken for one of its own: the check above can fail.
    void tellsItsOwnBlocksFromOthers()
    {
        static const char notAllocated[64] = {};
        QCOMPARE(MallocExtension_GetOwnership(notAllocated), MallocExtension_kNotOwned);
    }
};

QTEST_GUILESS_MAIN(TestAllocator)

#include "tst_allocator.moc"
