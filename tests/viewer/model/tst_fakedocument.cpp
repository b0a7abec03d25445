/*
 * Tests for a fake document model that stands in for a real one in viewer tests, driven through
 * the page interface callers use. Each test builds a FakeDocument from a page or document spec,
 * takes pages from it, then checks rendered pixels, text and search results, owned copies, and the
 * per-page call counts and render log the fake records. Render and load gates let a test hold
 * calls on other threads and release them one by one. Live counters for documents, pages,
 * annotations and form fields are static, so cleanupTestCase can check that no test leaked any of
 * them.
 */
#include "fakedocument.h"
#include "workerpools.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using vellum::Rotation;

// Needed so QTest::addColumn and QFETCH can carry Rotation values in data-driven rows.
Q_DECLARE_METATYPE(vellum::Rotation)

namespace {

using PagePtr = std::unique_ptr<vellum::Model::Page>;

// The paper and glyph colours the fake paints with when the spec leaves them alone, which these
// tests rely on.
const QColor kPaper(255, 255, 255);
const QColor kGlyph(0, 0, 0);

// Bounding rectangle of the pixels that are not paper.
QRect inkBox(const QImage& image)
{
    // Starts as a null rectangle; uniting a null QRect with a one-pixel rect gives that pixel, so
    // an image with no ink returns a null QRect.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != kPaper) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// A 200 by 100 point page with one glyph at (10, 20, 6, 10), shared by the glyph position and
// paper colour tests.
FakePageSpec pageWithOneGlyph()
{
    FakePageSpec spec;
    spec.size = QSizeF(200, 100);
    spec.characters.append({QStringLiteral("x"), QRectF(10, 20, 6, 10), true});
    return spec;
}

} // namespace

// Slots run in declaration order, each with a fresh FakeDocument, and cleanupTestCase runs last to
// check the static live counters.
class TestFakeDocument : public QObject
{
    Q_OBJECT

private slots:
    // Rows pass the page size, both resolutions, a rotation and an optional rectangle, and give
    // the expected image size in pixels.
    void renderSize_data()
    {
        QTest::addColumn<QSizeF>("pageSize");
        QTest::addColumn<qreal>("hRes");
        QTest::addColumn<qreal>("vRes");
        QTest::addColumn<Rotation>("rotation");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QSize>("expected");

        const QSizeF s(200, 100);
        // At 72 dpi one point is one pixel, so a 200 by 100 point page gives 200 by 100 pixels.
        QTest::newRow("points at 72 dpi")
            << s << 72.0 << 72.0 << vellum::Rotation0 << QRect() << QSize(200, 100);
        QTest::newRow("resolutions apply per image axis")
            << s << 144.0 << 36.0 << vellum::Rotation0 << QRect() << QSize(400, 50);
        // Turned a quarter, the page is 100 points wide and 200 tall; 100 at 144 dpi gives 200
        // pixels and 200 at 36 dpi gives 100.
        QTest::newRow("quarter turn swaps the page sides")
            << s << 144.0 << 36.0 << vellum::Rotation90 << QRect() << QSize(200, 100);
        QTest::newRow("half turn") << s << 144.0 << 36.0 << vellum::Rotation180 << QRect() << QSize(400, 50);
        QTest::newRow("three quarters")
            << s << 144.0 << 36.0 << vellum::Rotation270 << QRect() << QSize(200, 100);
        // Rotation(7) is not one of the four turns, and the row expects the same 400 by 50 size as
        // Rotation0.
        QTest::newRow("unknown rotation renders unrotated")
            << s << 144.0 << 36.0 << Rotation(7) << QRect() << QSize(400, 50);
        // 595 * 96 / 72 is about 793.33 and 842 * 96 / 72 is about 1122.67, so sizes round to
        // nearest, not down.
        QTest::newRow("fractional pixels round")
            << QSizeF(595, 842) << 96.0 << 96.0 << vellum::Rotation0 << QRect() << QSize(793, 1123);
        QTest::newRow("a rectangle gives its own size")
            << s << 72.0 << 72.0 << vellum::Rotation90 << QRect(10, 20, 30, 40) << QSize(30, 40);
        // The rectangle reaches x 220 and y 130, past the 200 by 100 page, and is still neither
        // clipped nor shrunk.
        QTest::newRow("a rectangle past the page edge keeps its size")
            << s << 72.0 << 72.0 << vellum::Rotation0 << QRect(190, 90, 30, 40) << QSize(30, 40);
    }

    // Also checks that the page reports its size in points unchanged and that images are 32 bits
    // deep.
    void renderSize()
    {
        QFETCH(QSizeF, pageSize);
        QFETCH(qreal, hRes);
        QFETCH(qreal, vRes);
        QFETCH(Rotation, rotation);
        QFETCH(QRect, rect);
        QFETCH(QSize, expected);

        FakePageSpec spec;
        spec.size = pageSize;
        FakeDocument document(1, spec);
        const PagePtr page(document.page(0));
        QVERIFY(page);
        QCOMPARE(page->size(), pageSize);
        // A null rectangle asks for the whole rotated page; any other rectangle is in pixels of
        // the rotated, scaled image.
        const QImage image = page->render(hRes, vRes, rotation, rect);
        QCOMPARE(image.size(), expected);
        QCOMPARE(image.depth(), 32);
    }

    // Three ways a render must fail: the spec's failure flag, a zero resolution, and a rectangle
    // with negative width.
    void renderFailureGivesNullImage_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<qreal>("resolution");
        QTest::addColumn<QRect>("rect");

        QTest::newRow("configured failure") << true << 72.0 << QRect();
        QTest::newRow("zero resolution") << false << 0.0 << QRect();
        QTest::newRow("negative rectangle") << false << 72.0 << QRect(0, 0, -5, 10);
    }

    void renderFailureGivesNullImage()
    {
        QFETCH(bool, fails);
        QFETCH(qreal, resolution);
        QFETCH(QRect, rect);

        FakePageSpec spec;
        spec.renderFails = fails;
        FakeDocument document(1, spec);
        const PagePtr page(document.page(0));
        QVERIFY(page->render(resolution, resolution, vellum::Rotation0, rect).isNull());
        // A failed render is still counted, so the count goes up before the fake checks whether
        // the render succeeds.
        QCOMPARE(document.calls(FakeCall::Render), 1);
    }

    // The glyph (10, 20, 6, 10) in points on a 200 x 100 page, turned clockwise and scaled.
    void glyphLandsWhereTheContractSays_data()
    {
        QTest::addColumn<qreal>("hRes");
        QTest::addColumn<qreal>("vRes");
        QTest::addColumn<Rotation>("rotation");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("expected");

        QTest::newRow("unrotated") << 72.0 << 72.0 << vellum::Rotation0 << QRect() << QRect(10, 20, 6, 10);
        // Clockwise on a page 100 high, x becomes 100 - y and y becomes x: y 20..30 gives x
        // 70..80, and x 10..16 gives y 10..16.
        QTest::newRow("quarter") << 72.0 << 72.0 << vellum::Rotation90 << QRect() << QRect(70, 10, 10, 6);
        // A half turn mirrors both axes: x 200 - 16 = 184 and y 100 - 30 = 70, with the size
        // unchanged.
        QTest::newRow("half") << 72.0 << 72.0 << vellum::Rotation180 << QRect() << QRect(184, 70, 6, 10);
        QTest::newRow("three quarters")
            << 72.0 << 72.0 << vellum::Rotation270 << QRect() << QRect(20, 184, 10, 6);
        QTest::newRow("scaled unrotated")
            << 144.0 << 72.0 << vellum::Rotation0 << QRect() << QRect(20, 20, 12, 10);
        // The quarter-turn box at 70..80 is doubled by the 144 dpi horizontal resolution to
        // 140..160, and its height stays 6.
        QTest::newRow("scaled quarter")
            << 144.0 << 72.0 << vellum::Rotation90 << QRect() << QRect(140, 10, 20, 6);
        // The rectangle's origin (60, 5) is subtracted from the quarter-turn box (70, 10), giving
        // (10, 5).
        QTest::newRow("rectangle of a quarter turn")
            << 72.0 << 72.0 << vellum::Rotation90 << QRect(60, 5, 20, 20) << QRect(10, 5, 10, 6);
        // The rectangle spans x 100..150 and the glyph sits at x 10..16, so the image is all paper
        // and inkBox is null.
        QTest::newRow("rectangle missing the glyph")
            << 72.0 << 72.0 << vellum::Rotation0 << QRect(100, 0, 50, 50) << QRect();
    }

    void glyphLandsWhereTheContractSays()
    {
        QFETCH(qreal, hRes);
        QFETCH(qreal, vRes);
        QFETCH(Rotation, rotation);
        QFETCH(QRect, rect);
        QFETCH(QRect, expected);

        FakeDocument document(1, pageWithOneGlyph());
        const PagePtr page(document.page(0));
        const QImage image = page->render(hRes, vRes, rotation, rect);
        // Matching the ink box alone would also pass for a frame drawn around the glyph, so a
        // filled glyph is also checked at the centre.
        QCOMPARE(inkBox(image), expected);
        if (expected.isValid()) {
            QCOMPARE(image.pixelColor(expected.center()), kGlyph);
        }
    }

    void rectangleIsCutFromTheWholePage_data()
    {
        QTest::addColumn<Rotation>("rotation");
        QTest::addColumn<QRect>("rect");

        for (const Rotation rotation :
             {vellum::Rotation0, vellum::Rotation90, vellum::Rotation180, vellum::Rotation270}) {
            // Each row's name starts with the enum value times 90.
            const QByteArray turn = QByteArray::number(int(rotation) * 90);
            QTest::newRow(turn + " top left") << rotation << QRect(0, 0, 97, 61);
            QTest::newRow(turn + " inner") << rotation << QRect(33, 17, 120, 90);
            // This rectangle runs past the rendered page on both sides, so the part outside the
            // page must come out as paper.
            QTest::newRow(turn + " bottom right") << rotation << QRect(150, 80, 250, 300);
        }
    }

    // Tiles rely on this: rendering a rectangle gives exactly those pixels of the whole page.
    void rectangleIsCutFromTheWholePage()
    {
        QFETCH(Rotation, rotation);
        QFETCH(QRect, rect);

        FakePageSpec spec;
        spec.size = QSizeF(150, 100);
        spec.characters = leaftest::makeCharacters(QStringLiteral("Tiles cut true"), QPointF(4.5, 7.25));
        spec.characters += leaftest::makeCharacters(QStringLiteral("from the page"), QPointF(60.25, 80.5));
        FakeDocument document(1, spec);
        const PagePtr page(document.page(0));
        // Scale factors 2 and 1.5 keep every mapped coordinate exact in binary.
        const QImage whole = page->render(144.0, 108.0, rotation, QRect());
        const QImage part = page->render(144.0, 108.0, rotation, rect);
        QCOMPARE(part.size(), rect.size());
        QVERIFY(inkBox(whole).isValid());
        // Built by filling with paper and then copying the overlapping part of the whole render,
        // so pixels beyond the page edge are expected to be paper.
        QImage expected(rect.size(), whole.format());
        expected.fill(kPaper);
        {
            QPainter painter(&expected);
            // QPainter clips the source rectangle to the whole image, so only the overlap is
            // copied; the painter's scope ends it before the comparison.
            painter.drawImage(QPoint(0, 0), whole, rect);
        }
        QCOMPARE(part, expected);
    }

    void paperColourAppliesToLaterRenders()
    {
        FakeDocumentSpec spec;
        spec.pages.append(pageWithOneGlyph());
        // An invalid glyph colour makes the glyph paint nothing, so any later difference from
        // paper comes from the paper colour alone.
        spec.glyphColor = QColor();
        FakeDocument document(spec);
        const PagePtr page(document.page(0));
        const QImage before = page->render(72.0, 72.0, vellum::Rotation0, QRect());
        QCOMPARE(inkBox(before), QRect());

        document.setPaperColor(QColor(10, 20, 30));
        // The rectangle covers y 5..14, above the glyph at y 20, so every pixel of it is the new
        // paper colour.
        const QImage after = page->render(72.0, 72.0, vellum::Rotation0, QRect(5, 5, 10, 10));
        QCOMPARE(after.pixelColor(0, 0), QColor(10, 20, 30));
        QCOMPARE(after.pixelColor(9, 9), QColor(10, 20, 30));
        // An image made before setPaperColor keeps its white paper, so the change affects only
        // renders that come after it.
        QCOMPARE(before.pixelColor(0, 0), kPaper);
    }

    void textQueries()
    {
        FakePageSpec spec;
        // a at x 10, b 16, space 22, c 28, d 34; all from y 10 to 20.
        spec.characters = leaftest::makeCharacters(QStringLiteral("ab cd"), QPointF(10, 10));
        // A canned entry gives its rectangles whatever the page text or search flags are.
        spec.searchResults.insert(QStringLiteral("canned"), {QRectF(1, 2, 3, 4)});
        FakeDocument document(2, spec);
        const PagePtr page(document.page(0));

        const QList<vellum::Model::TextCharacter> characters = page->textCharacters();
        QCOMPARE(characters.size(), 5);
        QCOMPARE(characters.at(2).text, QStringLiteral(" "));
        QVERIFY(!characters.at(2).hasRect);
        QVERIFY(characters.at(2).rect.isNull());
        QCOMPARE(characters.at(3).rect, QRectF(28, 10, 6, 10));

        // x 18..30 overlaps b at 16..22 and c at 28..34, and the space between them comes with
        // them.
        QCOMPARE(page->text(QRectF(18, 12, 12, 2)), QStringLiteral("b c"));
        QCOMPARE(page->cachedText(QRectF(0, 0, 100, 100)), QStringLiteral("ab cd"));
        QCOMPARE(page->text(QRectF(0, 30, 100, 10)), QString());
        // Touching without overlap is not inside.
        QCOMPARE(page->text(QRectF(0, 0, 10, 100)), QString());

        // With the second flag off the match ignores case; the match covers c and d, x 28 to 40,
        // so width 12.
        QCOMPARE(page->search(QStringLiteral("CD"), false, false), QList<QRectF>{QRectF(28, 10, 12, 10)});
        // Setting the second flag makes the match case sensitive, so "CD" no longer matches "cd".
        QCOMPARE(page->search(QStringLiteral("CD"), true, false), QList<QRectF>{});
        // A match across the space unites b at 16 through d's left neighbour c ending at 34,
        // giving width 18.
        QCOMPARE(page->search(QStringLiteral("b c"), false, false), QList<QRectF>{QRectF(16, 10, 18, 10)});
        // The third flag asks for whole words, so "c" alone does not match inside "cd".
        QCOMPARE(page->search(QStringLiteral("c"), false, true), QList<QRectF>{});
        QCOMPARE(page->search(QStringLiteral("cd"), false, true), QList<QRectF>{QRectF(28, 10, 12, 10)});
        QCOMPARE(page->search(QString(), false, false), QList<QRectF>{});
        QCOMPARE(page->search(QStringLiteral("canned"), true, true), QList<QRectF>{QRectF(1, 2, 3, 4)});

        QCOMPARE(document.calls(FakeCall::TextCharacters, 0), 1);
        QCOMPARE(document.calls(FakeCall::Text, 0), 3);
        QCOMPARE(document.calls(FakeCall::CachedText, 0), 1);
        // Seven search calls on page 0, including the empty and canned ones; counts are kept per
        // page, so page 1 has none.
        QCOMPARE(document.calls(FakeCall::Search, 0), 7);
        QCOMPARE(document.calls(FakeCall::Search, 1), 0);

        // A document with no pages returns null for index 0.
        const PagePtr empty(FakeDocument(0).page(0));
        QVERIFY(!empty);
        FakeDocument blank(1);
        const PagePtr blankPage(blank.page(0));
        QVERIFY(blankPage->textCharacters().isEmpty());
        QCOMPARE(blankPage->text(QRectF(0, 0, 1000, 1000)), QString());
    }

    // Counts and the render log stay exact when many threads call at once.
    void countsAreExactAcrossThreads()
    {
        FakePageSpec spec;
        spec.size = QSizeF(20, 20);
        spec.links.append(vellum::Model::Link());
        spec.annotations.append({QRectF(0.1, 0.1, 0.2, 0.2), QStringLiteral("note"), false});
        spec.formFields.append({QRectF(0.5, 0.5, 0.1, 0.1), QStringLiteral("field"), false});
        FakeDocument document(3, spec);
        std::vector<PagePtr> pages;
        for (int i = 0; i < 3; ++i) {
            pages.emplace_back(document.page(i));
        }

        QList<int> jobs;
        // Jobs 0..89, so job % 3 gives each of the three pages exactly 30 jobs.
        for (int i = 0; i < 90; ++i) {
            jobs.append(i);
        }
        // Threads of its own, which the thread sanitizer sees start and end.
        constexpr int kThreads = 4;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&pages, &jobs, t] {
                // Thread t takes k = t, t + 4, t + 8 and so on, so the four threads cover every
                // job exactly once.
                for (int k = t; k < jobs.size(); k += kThreads) {
                    const int job = jobs.at(k);
                    const vellum::Model::Page* page = pages.at(job % 3).get();
                    // The horizontal resolution 72 + job is unique per job and lets the log check
                    // map each entry back to its job and page.
                    page->render(72.0 + job, 72.0, vellum::Rotation90, QRect(0, 0, 4, 4));
                    page->search(QStringLiteral("x"), false, false);
                    // Each list is caller-owned and deleted at once, so the annotation and form
                    // field live counts must be back at zero after the join.
                    qDeleteAll(page->links());
                    qDeleteAll(page->annotations());
                    qDeleteAll(page->formFields());
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }

        for (int i = 0; i < 3; ++i) {
            QCOMPARE(document.calls(FakeCall::Render, i), 30);
            QCOMPARE(document.calls(FakeCall::Search, i), 30);
            QCOMPARE(document.calls(FakeCall::Links, i), 30);
            QCOMPARE(document.calls(FakeCall::Annotations, i), 30);
            QCOMPARE(document.calls(FakeCall::FormFields, i), 30);
        }
        QCOMPARE(document.calls(FakeCall::Render), 90);
        const QList<leaftest::FakeRenderCall> log = document.renderLog();
        QCOMPARE(log.size(), 90);
        QSet<int> resolutions;
        for (const leaftest::FakeRenderCall& call : log) {
            QCOMPARE(call.rotation, vellum::Rotation90);
            QCOMPARE(call.boundingRect, QRect(0, 0, 4, 4));
            // Job j ran on page j % 3 with resolution 72 + j, so the log entry's page must equal
            // its resolution minus 72, mod 3.
            QCOMPARE(call.page, int(call.horizontalResolution - 72.0) % 3);
            resolutions.insert(int(call.horizontalResolution));
        }
        // 90 distinct resolutions prove that no log entry was lost or written twice under
        // concurrency.
        QCOMPARE(resolutions.size(), 90);
        QCOMPARE(leaftest::FakeAnnotation::liveCount(), 0);
        QCOMPARE(leaftest::FakeFormField::liveCount(), 0);

        // resetCalls clears both the counts and the render log.
        document.resetCalls();
        QCOMPARE(document.calls(FakeCall::Render), 0);
        QVERIFY(document.renderLog().isEmpty());
    }

    void gateHoldsRendersUntilReleased()
    {
        FakeDocument document(1);
        const PagePtr page(document.page(0));
        leaftest::FakeRenderGate& gate = document.renderGate();
        gate.close();

        QThreadPool pool;
        // Three threads let all three renders block at the gate at once; with fewer,
        // waitForHeld(3) could not be met.
        pool.setMaxThreadCount(3);
        std::atomic<int> finished{0};
        for (int i = 0; i < 3; ++i) {
            vellum::WorkerPools::start(&pool, [&] {
                page->render(72.0, 72.0, vellum::Rotation0, QRect(0, 0, 2, 2));
                ++finished;
            });
        }
        // Waits until three renders are blocked inside the gate, not just queued in the pool.
        QVERIFY(gate.waitForHeld(3));
        // Counted on entry, so a held render is already visible to the test.
        QCOMPARE(document.calls(FakeCall::Render), 3);
        QCOMPARE(finished.load(), 0);

        // release(1) lets exactly one held render finish, leaving two held.
        gate.release(1);
        QTRY_COMPARE(finished.load(), 1);
        QCOMPARE(gate.held(), 2);

        // open releases every held render and lets later ones pass without stopping.
        gate.open();
        QTRY_COMPARE(finished.load(), 3);
        QCOMPARE(gate.held(), 0);
        vellum::WorkerPools::waitForDone(&pool);

        // A permit given before a render arrives lets exactly that one through.
        gate.close();
        // The permit is stored while no render waits, so the next render uses it and passes a
        // closed gate.
        gate.release(1);
        vellum::WorkerPools::start(&pool, [&] {
            page->render(72.0, 72.0, vellum::Rotation0, QRect(0, 0, 2, 2));
            ++finished;
        });
        QTRY_COMPARE(finished.load(), 4);
        vellum::WorkerPools::start(&pool, [&] {
            page->render(72.0, 72.0, vellum::Rotation0, QRect(0, 0, 2, 2));
            ++finished;
        });
        // The permit was used up by the fourth render, so the fifth one blocks; open lets it
        // finish before waitForDone returns.
        QVERIFY(gate.waitForHeld(1));
        QCOMPARE(finished.load(), 4);
        gate.open();
        vellum::WorkerPools::waitForDone(&pool);
        QCOMPARE(finished.load(), 5);
    }

    void pagesAreFreshAndCounted()
    {
        FakeDocument document(2);
        QCOMPARE(document.numberOfPages(), 2);
        {
            const PagePtr a(document.page(1));
            const PagePtr b(document.page(1));
            // Each page() call returns a new object, even for the same index.
            QVERIFY(a && b && a != b);
            // livePages counts this document's pages; FakePage::liveCount is static and counts
            // pages from every document.
            QCOMPARE(document.livePages(), 2);
            QCOMPARE(leaftest::FakePage::liveCount(), 2);
            // Indices past the end or below zero give null.
            QVERIFY(!document.page(2));
            QVERIFY(!document.page(-1));
        }
        QCOMPARE(document.livePages(), 0);
        QCOMPARE(leaftest::FakePage::liveCount(), 0);
    }

    void documentDestroyedBeforeItsPagesIsCounted()
    {
        const int before = FakeDocument::destroyedBeforeTheirPages();
        auto document = std::make_unique<FakeDocument>(1);
        const PagePtr page(document->page(0));
        // Must come before reset, since the warning is logged while the document is destroyed.
        QTest::ignoreMessage(QtWarningMsg, "FakeDocument destroyed while 1 of its pages are alive");
        document.reset();
        QCOMPARE(FakeDocument::destroyedBeforeTheirPages(), before + 1);
        // The page stays usable; the shared state outlives the document.
        QCOMPARE(page->size(), QSizeF(612, 792));
    }

    void lockingFollowsThePassword()
    {
        FakeDocumentSpec spec;
        spec.pages.append(FakePageSpec());
        spec.password = QStringLiteral("secret");
        FakeDocument document(spec);
        QVERIFY(document.isLocked());
        QVERIFY(!PagePtr(document.page(0)));
        // unlock returns true when the password is wrong and false once it is right, and every
        // attempt is counted.
        QVERIFY(document.unlock(QStringLiteral("wrong")));
        QVERIFY(document.isLocked());
        QVERIFY(!document.unlock(QStringLiteral("secret")));
        QVERIFY(!document.isLocked());
        QVERIFY(PagePtr(document.page(0)));
        // On an unlocked document any password returns false and it stays unlocked; all three
        // unlock calls count.
        QVERIFY(!document.unlock(QStringLiteral("anything")));
        QCOMPARE(document.calls(FakeCall::Unlock), 3);

        FakeDocument open(1);
        QVERIFY(!open.isLocked());
        QVERIFY(!open.unlock(QString()));
    }

    void linksAreCallerOwnedCopies()
    {
        FakePageSpec spec;
        vellum::Model::Link link;
        link.page = 3;
        link.top = 0.5;
        link.boundary.addRect(QRectF(0.1, 0.2, 0.3, 0.4));
        spec.links.append(link);
        FakeDocument document(1, spec);
        const PagePtr page(document.page(0));

        QList<vellum::Model::Link*> first = page->links();
        QCOMPARE(first.size(), 1);
        // Changing one returned copy must leave the spec's link unchanged for later calls.
        first.first()->page = 99;
        const QList<vellum::Model::Link*> second = page->links();
        QCOMPARE(second.first()->page, 3);
        // left was never set, so it keeps the Link default of NaN.
        QVERIFY(qIsNaN(second.first()->left));
        QCOMPARE(second.first()->top, 0.5);
        QCOMPARE(second.first()->boundary.boundingRect(), QRectF(0.1, 0.2, 0.3, 0.4));
        qDeleteAll(first);
        qDeleteAll(second);
    }

    void addedAnnotationsAreListedUntilRemoved()
    {
        FakeDocumentSpec spec;
        FakePageSpec pageSpec;
        // A rectangle with negative width and height comes back from annotations() normalized to
        // (0.3, 0.3, 0.2, 0.2).
        pageSpec.annotations.append({QRectF(0.5, 0.5, -0.2, -0.2), QStringLiteral("first"), false});
        spec.pages.append(pageSpec);
        spec.canAddAndRemoveAnnotations = true;
        FakeDocument document(spec);
        const PagePtr page(document.page(0));
        const PagePtr other(document.page(0));
        QVERIFY(page->canAddAndRemoveAnnotations());

        std::unique_ptr<vellum::Model::Annotation> added(
            page->addHighlightAnnotation(QRectF(0.1, 0.1, 0.2, 0.1), Qt::yellow));
        QVERIFY(added);
        QCOMPARE(added->boundary(), QRectF(0.1, 0.1, 0.2, 0.1));
        {
            // Another page object over the same page sees the change.
            const QList<vellum::Model::Annotation*> listed = other->annotations();
            QCOMPARE(listed.size(), 2);
            // Annotations from the spec come before added ones in the listing.
            QCOMPARE(listed.at(0)->boundary(), QRectF(0.3, 0.3, 0.2, 0.2));
            QCOMPARE(listed.at(0)->contents(), QStringLiteral("first"));
            qDeleteAll(listed);
        }
        // The pointer is still needed by removeAnnotation, so the object is deleted only after the
        // removal.
        page->removeAnnotation(added.get());
        added.reset();
        {
            const QList<vellum::Model::Annotation*> listed = page->annotations();
            QCOMPARE(listed.size(), 1);
            QCOMPARE(listed.at(0)->contents(), QStringLiteral("first"));
            qDeleteAll(listed);
        }
        QCOMPARE(document.calls(FakeCall::AddAnnotation), 1);
        QCOMPARE(document.calls(FakeCall::RemoveAnnotation), 1);

        FakeDocument readOnly(1);
        const PagePtr readOnlyPage(readOnly.page(0));
        QVERIFY(!readOnlyPage->canAddAndRemoveAnnotations());
        // A page that cannot add annotations returns null; that call is on another document, so it
        // does not change the add count checked above.
        QVERIFY(!readOnlyPage->addTextAnnotation(QRectF(0, 0, 0.1, 0.1), Qt::red));
    }

    // The load gate holds the links, where a page item's background load begins, and nothing else.
    void loadGateHoldsLinks()
    {
        FakeDocument document(1);
        const PagePtr page(document.page(0));
        // Only links() waits on the load gate; render and annotations() below must still return
        // while it is closed.
        document.loadGate().close();

        std::atomic<bool> linksDone{false};
        std::thread links([&page, &linksDone] {
            qDeleteAll(page->links());
            linksDone = true;
        });
        // Also when a check fails on the way.
        const auto joinLinks = qScopeGuard([&] {
            document.loadGate().open();
            if (links.joinable()) {
                links.join();
            }
        });
        QVERIFY(document.loadGate().waitForHeld(1));
        QCOMPARE(page->render(72.0, 72.0, vellum::Rotation0, QRect(0, 0, 2, 2)).size(), QSize(2, 2));
        qDeleteAll(page->annotations());
        // The links thread is still blocked, so the other calls did not depend on it.
        QVERIFY(!linksDone);

        document.loadGate().open();
        links.join();
        QCOMPARE(document.loadGate().held(), 0);
    }

    void editorsFollowTheOwnershipRules()
    {
        FakePageSpec spec;
        spec.annotations.append({QRectF(0, 0, 0.1, 0.1), QStringLiteral("old"), true});
        spec.annotations.append({QRectF(0, 0, 0.1, 0.1), QStringLiteral("fixed"), false});
        spec.formFields.append({QRectF(0, 0, 0.1, 0.1), QStringLiteral("name"), true});
        FakeDocument document(1, spec);
        const PagePtr page(document.page(0));

        QList<vellum::Model::Annotation*> annotations = page->annotations();
        // The third field of the spec entry decides editability; the "fixed" annotation has it
        // false, so it gives no editor.
        QVERIFY(!annotations.at(1)->createWidget());
        QPointer<QWidget> editor = annotations.at(0)->createWidget();
        QVERIFY(editor);
        // The editor is returned without a parent, so no other widget owns it.
        QVERIFY(!editor->parent());
        QString contentsWhenModified;
        connect(annotations.at(0), &vellum::Model::Annotation::wasModified, this,
                [&] { contentsWhenModified = annotations.at(0)->contents(); });
        QTest::keyClicks(editor.data(), QStringLiteral("er"));
        // Typing appends to "old", and wasModified fires after the contents are updated, so the
        // slot reads "older".
        QCOMPARE(contentsWhenModified, QStringLiteral("older"));
        editor->show();
        QTest::keyClick(editor.data(), Qt::Key_Escape);
        // Escape hides the editor and keeps what was typed.
        QVERIFY(editor->isHidden());
        QCOMPARE(annotations.at(0)->contents(), QStringLiteral("older"));
        qDeleteAll(annotations);
        // After its annotation is deleted the editor is destroyed once events run, which
        // QTRY_VERIFY gives it time for.
        QTRY_VERIFY(!editor);

        QList<vellum::Model::FormField*> fields = page->formFields();
        QCOMPARE(fields.at(0)->name(), QStringLiteral("name"));
        std::unique_ptr<QWidget> fieldEditor(fields.at(0)->createWidget());
        QVERIFY(fieldEditor);
        QSignalSpy modified(fields.at(0), &vellum::Model::FormField::wasModified);
        QTest::keyClicks(fieldEditor.get(), QStringLiteral("v"));
        QCOMPARE(modified.count(), 1);
        fieldEditor->show();
        QTest::keyClick(fieldEditor.get(), Qt::Key_Escape);
        QVERIFY(fieldEditor->isHidden());
        // A form field editor belongs to the caller through fieldEditor, unlike the annotation
        // editor.
        QPointer<QWidget> survivor = fieldEditor.get();
        qDeleteAll(fields);
        // Running deferred deletes now shows that deleting the fields did not schedule their
        // editor for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(survivor);
    }

    void cleanupTestCase()
    {
        // Runs after every test, so a page, document, annotation or form field leaked by any
        // earlier test shows up here.
        QCOMPARE(leaftest::FakePage::liveCount(), 0);
        QCOMPARE(FakeDocument::liveCount(), 0);
        QCOMPARE(leaftest::FakeAnnotation::liveCount(), 0);
        QCOMPARE(leaftest::FakeFormField::liveCount(), 0);
    }
};

QTEST_MAIN(TestFakeDocument)
#include "tst_fakedocument.moc"
