/*
 * Tests the process-wide cache of page text boxes behind Page::cachedText and
 * Page::textCharacters. The count of extractions from the library is the probe: a query that
 * leaves it unchanged was answered from the cache. Entries belong to each Page object and are
 * limited by their total box count. The tests show 4096 boxes kept and 4097 not, and the least
 * recently used entry evicted first. initTestCase writes one five-page file whose page indexes the
 * size tests rely on. Since the cache outlives each test, counts are always compared as
 * differences. s_late keeps a page alive past the cache's destruction at exit.
 */
#include "fixtures.h"
#include "model/document.h"
#include "model/page.h"
#include "model/pagetextboxcache.h"
#include "model/pdfdocumentfactory.h"
#include "pdfbuilder.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Model = vellum::Model;
using Model::PageTextBoxCache;

namespace {

std::unique_ptr<Model::Document> load(const QString& path)
{
    // This wraps the factory's raw pointer so that each caller frees its document; callers check
    // for null themselves.
    return std::unique_ptr<Model::Document>(vellum::PdfDocumentFactory::instance()->loadDocument(path));
}

// A page of single-letter words, 120 to a line in 4 pt type.
leaftest::PdfTextPage wordsPage(int words)
{
    leaftest::PdfTextPage page;
    // Each pass fills one line with up to 120 words and moves down 7 pt. For 4097 words, 34 full
    // lines hold 4080, and a 35th line at y 532 holds the last 17.
    for (int line = 0; words > 0; ++line, words -= 120) {
        QString text;
        for (int i = 0; i < qMin(words, 120); ++i) {
            text += QStringLiteral("w ");
        }
        // Trimming drops the trailing space, so the line holds exactly that many letters, one
        // space apart.
        page.lines.append({QPointF(40, 770 - 7 * line), 4, text.trimmed()});
    }
    return page;
}

// Only characters that have a rect are counted; the tests expect one box per word, so spaces add
// none.
int boxCount(const Model::Page& page)
{
    int boxes = 0;
    for (const Model::TextCharacter& character : page.textCharacters()) {
        boxes += character.hasRect ? 1 : 0;
    }
    return boxes;
}

// Holds a page until after the cache has been destroyed at process exit: made before the cache exists,
// so destroyed after it.
struct PageOutlivingTheCache
{
    std::unique_ptr<Model::Document> document;
    std::unique_ptr<Model::Page> page;

    ~PageOutlivingTheCache()
    {
        // The page is still alive here, so the cache must already be gone. QTest has finished by
        // now and cannot report a failure, so this aborts instead.
        if (page && PageTextBoxCache::exists()) {
            std::fputs("FAIL: the page text cache still exists after the test ended\n", stderr);
            std::abort();
        }
        // The page is freed before the document it came from.
        page.reset();
        document.reset();
    }
};

PageOutlivingTheCache s_late;

} // namespace

class TestPageTextBoxCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void repeatedQueriesExtractOnce();
    void pageWithoutTextIsCachedToo();
    void entryLargerThanTheCacheIsNotKept_data();
    void entryLargerThanTheCacheIsNotKept();
    void leastRecentlyUsedPageIsEvicted();
    void pageDestroyedAfterTheCacheAtExit();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Model::Document> m_thousands;
};

void TestPageTextBoxCache::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Pages of 4096, 4097 and three times 1500 words.
    const QString path = m_dir.filePath(QStringLiteral("words.pdf"));
    // The tests use this page order by index: 0 and 1 for the size limit, and 2 to 4 for eviction.
    QVERIFY(leaftest::writeFile(path, leaftest::textPdf({wordsPage(4096), wordsPage(4097), wordsPage(1500),
                                                         wordsPage(1500), wordsPage(1500)})));
    m_thousands = load(path);
    QVERIFY(m_thousands);
}

void TestPageTextBoxCache::repeatedQueriesExtractOnce()
{
    std::unique_ptr<Model::Document> document = load(leaftest::fixture(QStringLiteral("text-12pages.pdf")));
    std::unique_ptr<Model::Page> page(document->page(4));
    const QRectF whole(0, 0, 612, 792);

    const int before = PageTextBoxCache::extractionCount();
    const QString text = page->cachedText(whole);
    QVERIFY(text.contains(QLatin1String("zebra")));
    QCOMPARE(PageTextBoxCache::extractionCount(), before + 1);
    QCOMPARE(page->cachedText(whole), text);
    // A smaller rectangle is answered from the same entry, and so are the characters below.
    QCOMPARE(page->cachedText(QRectF(0, 0, 300, 300)).isEmpty(), false);
    QVERIFY(!page->textCharacters().isEmpty());
    QCOMPARE(PageTextBoxCache::extractionCount(), before + 1);

    // Another object over the same page has an entry of its own.
    std::unique_ptr<Model::Page> twin(document->page(4));
    QCOMPARE(twin->cachedText(whole), text);
    QCOMPARE(PageTextBoxCache::extractionCount(), before + 2);
}

void TestPageTextBoxCache::pageWithoutTextIsCachedToo()
{
    std::unique_ptr<Model::Document> document = load(leaftest::fixture(QStringLiteral("image-only.pdf")));
    std::unique_ptr<Model::Page> page(document->page(0));
    const int before = PageTextBoxCache::extractionCount();
    QCOMPARE(page->cachedText(QRectF(0, 0, 612, 792)), QString());
    QVERIFY(page->textCharacters().isEmpty());
    QCOMPARE(PageTextBoxCache::extractionCount(), before + 1);
}

void TestPageTextBoxCache::entryLargerThanTheCacheIsNotKept_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("extractionsForThreeQueries");
    QTest::newRow("exactly the maximum") << 0 << 4096 << 1;
    // With 4097 boxes the entry is never kept, so each of the three queries extracts again.
    QTest::newRow("one more") << 1 << 4097 << 3;
}

void TestPageTextBoxCache::entryLargerThanTheCacheIsNotKept()
{
    QFETCH(int, index);
    QFETCH(int, boxes);
    QFETCH(int, extractionsForThreeQueries);

    std::unique_ptr<Model::Page> page(m_thousands->page(index));
    const int before = PageTextBoxCache::extractionCount();
    // boxCount goes through textCharacters, so this is the first of the three queries.
    QCOMPARE(boxCount(*page), boxes);
    QVERIFY(page->cachedText(QRectF(0, 0, 100, 100)).startsWith(QLatin1Char('w')));
    page->textCharacters();
    QCOMPARE(PageTextBoxCache::extractionCount() - before, extractionsForThreeQueries);
}

void TestPageTextBoxCache::leastRecentlyUsedPageIsEvicted()
{
    std::unique_ptr<Model::Page> first(m_thousands->page(2));
    std::unique_ptr<Model::Page> second(m_thousands->page(3));
    std::unique_ptr<Model::Page> third(m_thousands->page(4));
    const QRectF corner(0, 0, 100, 100);

    int extractions = PageTextBoxCache::extractionCount();
    auto extracted = [&extractions]() {
        const int now = PageTextBoxCache::extractionCount();
        // std::exchange stores the new count and returns the old one, so each call yields the
        // extractions since the previous call.
        return now - std::exchange(extractions, now);
    };
    first->cachedText(corner);
    second->cachedText(corner);
    QCOMPARE(extracted(), 2);
    first->cachedText(corner); // a use: the second page is now the least recently used
    QCOMPARE(extracted(), 0);
    third->cachedText(corner); // 4500 boxes in all: one entry must go
    // The second page was used least recently, so its entry goes and the first page's entry stays.
    QCOMPARE(extracted(), 1);
    first->cachedText(corner);
    third->cachedText(corner);
    QCOMPARE(extracted(), 0);
    second->cachedText(corner);
    // Only the second page extracts again, which shows that it was the one evicted.
    QCOMPARE(extracted(), 1);
}

// The cache is destroyed at process exit; a page destroyed later must not touch it.
void TestPageTextBoxCache::pageDestroyedAfterTheCacheAtExit()
{
    s_late.document = load(leaftest::fixture(QStringLiteral("short-text.pdf")));
    QVERIFY(s_late.document);
    // The page is left alive on purpose, so the destructor of s_late checks it after the test run
    // ends.
    s_late.page.reset(s_late.document->page(0));
    QVERIFY(s_late.page->cachedText(QRectF(0, 0, 612, 792)).contains(QLatin1String("walrus")));
    QVERIFY(PageTextBoxCache::exists());
}

QTEST_GUILESS_MAIN(TestPageTextBoxCache)
#include "tst_pagetextboxcache.moc"
