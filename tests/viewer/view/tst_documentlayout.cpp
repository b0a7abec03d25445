/*
 * Checks the page arithmetic and page placement of the four document layouts against the shared
 * document-view settings. Each data-driven test sets pages per row, prefetch distance and spacing
 * through configure, builds a fresh layout with makeLayout and compares one method's answer with a
 * table row. init resets those settings before every test, because a layout reads them on each
 * call rather than keeping a copy. The placement tests put page items of known sizes into a scene,
 * run prepareLayout, and compare each item's scene rectangle and the scene extents. Two tests
 * write raw values into the settings store and reread it; cleanupTestCase writes sane values back
 * afterwards.
 */
#include "view/documentlayout.h"

#include "fakedocument.h"
#include "items/pageitem.h"
#include "settings/settings.h"
#include "sharedpages.h"

#include <QGraphicsScene>
#include <QSettings>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using vellum::DocumentLayout;
using vellum::LayoutMode;
using vellum::Settings;

// Registers LayoutMode with the meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(vellum::LayoutMode)

namespace {

using Layout = std::unique_ptr<DocumentLayout>;

// Wraps the raw pointer from the factory in a unique_ptr, so each test row's layout is deleted
// when the row ends.
Layout makeLayout(LayoutMode mode)
{
    return Layout(DocumentLayout::fromLayoutMode(mode));
}

// Every setter and the layouts share this one settings object, so a change made here is seen by
// layouts built earlier too.
Settings::DocumentView& documentView()
{
    return Settings::instance()->documentView();
}

// Defaults of prefetch 1 and spacing 5 match what init sets, so tests that only vary pages per row
// keep the other two values.
void configure(int pagesPerRow, int prefetchDistance = 1, qreal pageSpacing = 5.0)
{
    documentView().setPagesPerRow(pagesPerRow);
    documentView().setPrefetchDistance(prefetchDistance);
    documentView().setPageSpacing(pageSpacing);
}

// Writes values into the store as a hand edit would and reads them in again.
void storeAndSync(const QVariant& pagesPerRow, const QVariant& prefetchDistance, const QVariant& pageSpacing)
{
    {
        // The inner scope ends before the sync call below, so this QSettings is destroyed and its
        // values are written out before the shared settings reread the store.
        QSettings store(QStringLiteral("vellum"), QStringLiteral("vellum"));
        store.setValue("documentView/pagesPerRow", pagesPerRow);
        store.setValue("documentView/prefetchDistance", prefetchDistance);
        store.setValue("documentView/pageSpacing", pageSpacing);
    }
    // Reloads the shared settings from the store, so the raw values just written, including
    // out-of-range ones and strings, become what the layouts read.
    Settings::instance()->sync();
}

// Page items of unequal sizes at 72 dpi and scale 1, so one point is one scene unit. Item 2 is turned
// a quarter, which moves its bounding rectangle to negative x: placing must offset by its left edge.
class Items
{
public:
    // Builds five fake pages whose sizes in points equal their scene sizes, then one PageItem for
    // each page, with indexes 0 to 4 in list order.
    Items()
    {
        leaftest::FakeDocumentSpec spec;
        // The sizes differ in both width and height, so row height and row width come from the
        // largest page rather than the first one.
        for (const QSizeF size :
             {QSizeF(100, 200), QSizeF(300, 100), QSizeF(200, 150), QSizeF(50, 60), QSizeF(120, 80)}) {
            leaftest::FakePageSpec page;
            page.size = size;
            spec.pages.append(page);
        }
        const auto document = std::make_shared<leaftest::FakeDocument>(spec);
        for (int i = 0; i < spec.pages.size(); ++i) {
            auto* item = new vellum::PageItem(leaftest::sharedPage(document, i), i);
            // The scene takes ownership and deletes the items in its destructor; m_items holds the
            // same pointers only for lookup.
            m_scene.addItem(item);
            m_items.append(item);
        }
        // A quarter turn makes page 2 report 150 by 200 with its bounding rectangle at x from -150
        // to 0, which prepareLayout checks first.
        vellum::RenderParam turned;
        turned.setRotation(vellum::Rotation90);
        m_items.at(2)->setRenderParam(turned);
    }

    const QList<vellum::PageItem*>& list() const { return m_items; }

private:
    // Declared before m_items, so the scene outlives nothing that uses it and the list never owns
    // the pointers it holds.
    QGraphicsScene m_scene;
    QList<vellum::PageItem*> m_items;
};

// Builds a rectangle from its two corners, so the expected rectangles in the tables read as edges;
// for example span(-50, 50, 10, 210) is 100 wide and 200 high at top 10.
QRectF span(qreal left, qreal right, qreal top, qreal bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

const LayoutMode kSingle = vellum::SinglePageMode;
const LayoutMode kTwo = vellum::TwoPagesMode;
const LayoutMode kCover = vellum::TwoPagesWithCoverPageMode;
const LayoutMode kMultiple = vellum::MultiplePagesMode;

} // namespace

class TestDocumentLayout : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs init before every test function and every data row, so changes made by one test,
    // including followsTheSettings, never leak into the next.
    void init() { configure(3, 1, 5.0); }

    void fromLayoutMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<LayoutMode>("expected");
        // Modes 0 to 3 map in order to the four layouts; the rows for 7 and -1 expect any other
        // value to fall back to single-page mode.
        QTest::newRow("0") << 0 << kSingle;
        QTest::newRow("1") << 1 << kTwo;
        QTest::newRow("2") << 2 << kCover;
        QTest::newRow("3") << 3 << kMultiple;
        QTest::newRow("7 gives single page") << 7 << kSingle;
        QTest::newRow("-1 gives single page") << -1 << kSingle;
    }

    void fromLayoutMode()
    {
        QFETCH(int, mode);
        QFETCH(LayoutMode, expected);
        const Layout layout = makeLayout(LayoutMode(mode));
        QVERIFY(layout);
        QCOMPARE(layout->layoutMode(), expected);
        // Besides the reported mode, each case checks the concrete class, so a layout that reports
        // the right mode but has the wrong type still fails.
        switch (expected) {
        case kSingle:
            QVERIFY(dynamic_cast<vellum::SinglePageLayout*>(layout.get()));
            break;
        case kTwo:
            QVERIFY(dynamic_cast<vellum::TwoPagesLayout*>(layout.get()));
            // dynamic_cast also matches derived classes, so this extra check keeps the plain
            // two-page case from passing on a cover-page object.
            QVERIFY(!dynamic_cast<vellum::TwoPagesWithCoverPageLayout*>(layout.get()));
            break;
        case kCover:
            QVERIFY(dynamic_cast<vellum::TwoPagesWithCoverPageLayout*>(layout.get()));
            break;
        default:
            QVERIFY(dynamic_cast<vellum::MultiplePagesLayout*>(layout.get()));
        }
    }

    void currentPage_data()
    {
        QTest::addColumn<LayoutMode>("mode");
        QTest::addColumn<int>("pagesPerRow");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("expected");

        // Pages here are one-based: single-page mode returns the page unchanged, and multiple mode
        // returns the first page of its row.
        QTest::newRow("single 1") << kSingle << 3 << 1 << 1;
        QTest::newRow("single 7") << kSingle << 3 << 7 << 7;
        // Both two-page layouts keep the right page of a row as it is.
        QTest::newRow("two 1") << kTwo << 3 << 1 << 1;
        QTest::newRow("two 2") << kTwo << 3 << 2 << 2;
        QTest::newRow("two 3") << kTwo << 3 << 3 << 3;
        QTest::newRow("cover 2") << kCover << 3 << 2 << 2;
        QTest::newRow("cover 3") << kCover << 3 << 3 << 3;
        QTest::newRow("multiple n=3, 1") << kMultiple << 3 << 1 << 1;
        // With three pages per row the rows are 1-3, 4-6 and 7-9, so page 3 maps to 1 and page 5
        // maps to 4.
        QTest::newRow("multiple n=3, 3") << kMultiple << 3 << 3 << 1;
        QTest::newRow("multiple n=3, 4") << kMultiple << 3 << 4 << 4;
        QTest::newRow("multiple n=3, 5") << kMultiple << 3 << 5 << 4;
        QTest::newRow("multiple n=3, 7") << kMultiple << 3 << 7 << 7;
        // With four per row the rows are 1-4 and 5-8, so page 8 maps to 5; with one per row every
        // page is its own row.
        QTest::newRow("multiple n=4, 8") << kMultiple << 4 << 8 << 5;
        QTest::newRow("multiple n=1, 5") << kMultiple << 1 << 5 << 5;
    }

    void currentPage()
    {
        QFETCH(LayoutMode, mode);
        QFETCH(int, pagesPerRow);
        QFETCH(int, page);
        QFETCH(int, expected);
        configure(pagesPerRow);
        QCOMPARE(makeLayout(mode)->currentPage(page), expected);
    }

    void previousPage_data()
    {
        QTest::addColumn<LayoutMode>("mode");
        QTest::addColumn<int>("pagesPerRow");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("expected");

        // Each answer is the first page of the row before the page's own row, never below 1, so
        // page 1 stays at 1 in every mode.
        QTest::newRow("single 1") << kSingle << 3 << 1 << 1;
        QTest::newRow("single 2") << kSingle << 3 << 2 << 1;
        QTest::newRow("single 10") << kSingle << 3 << 10 << 9;
        QTest::newRow("two 1") << kTwo << 3 << 1 << 1;
        QTest::newRow("two 2") << kTwo << 3 << 2 << 1;
        QTest::newRow("two 3") << kTwo << 3 << 3 << 1;
        // Two-page rows are (1,2), (3,4), (5,6): from 4 the earlier row starts at 1, and from 5 or
        // 6 it starts at 3.
        QTest::newRow("two 4") << kTwo << 3 << 4 << 1;
        QTest::newRow("two 5") << kTwo << 3 << 5 << 3;
        QTest::newRow("two 6") << kTwo << 3 << 6 << 3;
        // Cover rows are (1), (2,3), (4,5), (6,7): from 4 or 5 the earlier row starts at 2, from 6
        // it starts at 4.
        QTest::newRow("cover 1") << kCover << 3 << 1 << 1;
        QTest::newRow("cover 2") << kCover << 3 << 2 << 1;
        QTest::newRow("cover 3") << kCover << 3 << 3 << 1;
        QTest::newRow("cover 4") << kCover << 3 << 4 << 2;
        QTest::newRow("cover 5") << kCover << 3 << 5 << 2;
        QTest::newRow("cover 6") << kCover << 3 << 6 << 4;
        QTest::newRow("multiple n=3, 1") << kMultiple << 3 << 1 << 1;
        QTest::newRow("multiple n=3, 3") << kMultiple << 3 << 3 << 1;
        QTest::newRow("multiple n=3, 4") << kMultiple << 3 << 4 << 1;
        QTest::newRow("multiple n=3, 7") << kMultiple << 3 << 7 << 4;
        // Two per row gives rows (1,2) to (9,10), so from page 9 the earlier row starts at 7.
        QTest::newRow("multiple n=2, 9") << kMultiple << 2 << 9 << 7;
    }

    void previousPage()
    {
        QFETCH(LayoutMode, mode);
        QFETCH(int, pagesPerRow);
        QFETCH(int, page);
        QFETCH(int, expected);
        configure(pagesPerRow);
        QCOMPARE(makeLayout(mode)->previousPage(page), expected);
    }

    void nextPage_data()
    {
        QTest::addColumn<LayoutMode>("mode");
        QTest::addColumn<int>("pagesPerRow");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");

        // The answer is the first page of the next row, clamped to count, so the last page, or a
        // one-page document, maps to itself.
        QTest::newRow("single, 1 of 1") << kSingle << 3 << 1 << 1 << 1;
        QTest::newRow("single, 1 of 10") << kSingle << 3 << 1 << 10 << 2;
        QTest::newRow("single, 10 of 10") << kSingle << 3 << 10 << 10 << 10;
        QTest::newRow("two, 1 of 1") << kTwo << 3 << 1 << 1 << 1;
        QTest::newRow("two, 1 of 4") << kTwo << 3 << 1 << 4 << 3;
        QTest::newRow("two, 2 of 4") << kTwo << 3 << 2 << 4 << 3;
        // In row (3,4) of a four-page document the next row would start at 5, past the end, so the
        // answer is clamped to 4.
        QTest::newRow("two, 3 of 4") << kTwo << 3 << 3 << 4 << 4;
        QTest::newRow("two, 3 of 5") << kTwo << 3 << 3 << 5 << 5;
        QTest::newRow("two, 5 of 5") << kTwo << 3 << 5 << 5 << 5;
        QTest::newRow("cover, 1 of 1") << kCover << 3 << 1 << 1 << 1;
        // With a cover the first row holds only page 1, so page 1 moves to 2, and from row (2,3)
        // both pages move to 4.
        QTest::newRow("cover, 1 of 4") << kCover << 3 << 1 << 4 << 2;
        QTest::newRow("cover, 2 of 4") << kCover << 3 << 2 << 4 << 4;
        QTest::newRow("cover, 3 of 4") << kCover << 3 << 3 << 4 << 4;
        QTest::newRow("cover, 4 of 4") << kCover << 3 << 4 << 4 << 4;
        QTest::newRow("cover, 3 of 7") << kCover << 3 << 3 << 7 << 4;
        QTest::newRow("multiple n=3, 1 of 7") << kMultiple << 3 << 1 << 7 << 4;
        QTest::newRow("multiple n=3, 4 of 7") << kMultiple << 3 << 4 << 7 << 7;
        // Row 4-6 is followed by row 7-9, whose start 7 is within seven pages; from row 7-9 the
        // next start would pass the end and is clamped to 7.
        QTest::newRow("multiple n=3, 6 of 7") << kMultiple << 3 << 6 << 7 << 7;
        QTest::newRow("multiple n=3, 7 of 7") << kMultiple << 3 << 7 << 7 << 7;
        QTest::newRow("multiple n=3, 1 of 1") << kMultiple << 3 << 1 << 1 << 1;
    }

    void nextPage()
    {
        QFETCH(LayoutMode, mode);
        QFETCH(int, pagesPerRow);
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(int, expected);
        configure(pagesPerRow);
        QCOMPARE(makeLayout(mode)->nextPage(page, count), expected);
    }

    void prefetchRange_data()
    {
        QTest::addColumn<LayoutMode>("mode");
        QTest::addColumn<int>("pagesPerRow");
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");

        // The range may reach behind the page as well as ahead; in single mode distance 1 covers 5
        // and 6, while distance 4 covers 3 to 9.
        QTest::newRow("single d=1, 5 of 10") << kSingle << 3 << 1 << 5 << 10 << 5 << 6;
        QTest::newRow("single d=4, 5 of 10") << kSingle << 3 << 4 << 5 << 10 << 3 << 9;
        // Both ends are clamped to the document: from page 10 of 10 the range stops at 10, and
        // from page 1 of 3 it starts at 1.
        QTest::newRow("single d=2, 10 of 10") << kSingle << 3 << 2 << 10 << 10 << 9 << 10;
        QTest::newRow("single d=1, 1 of 1") << kSingle << 3 << 1 << 1 << 1 << 1 << 1;
        QTest::newRow("two d=1, 5 of 10") << kTwo << 3 << 1 << 5 << 10 << 4 << 8;
        QTest::newRow("two d=3, 7 of 20") << kTwo << 3 << 3 << 7 << 20 << 4 << 14;
        QTest::newRow("two d=2, 1 of 3") << kTwo << 3 << 2 << 1 << 3 << 1 << 3;
        QTest::newRow("cover d=1, 5 of 10") << kCover << 3 << 1 << 5 << 10 << 4 << 8;
        QTest::newRow("cover d=1, 1 of 1") << kCover << 3 << 1 << 1 << 1 << 1 << 1;
        // Multiple mode widens the range to whole rows: with three per row and distance 2, page 7
        // gives 4 to 15, the rows starting at 4 and ending at 15.
        QTest::newRow("multiple n=3 d=1, 4 of 7") << kMultiple << 3 << 1 << 4 << 7 << 4 << 7;
        QTest::newRow("multiple n=3 d=2, 7 of 20") << kMultiple << 3 << 2 << 7 << 20 << 4 << 15;
        QTest::newRow("multiple n=2 d=3, 9 of 30") << kMultiple << 2 << 3 << 9 << 30 << 7 << 16;
        QTest::newRow("multiple n=3 d=1, 1 of 1") << kMultiple << 3 << 1 << 1 << 1 << 1 << 1;
    }

    void prefetchRange()
    {
        QFETCH(LayoutMode, mode);
        QFETCH(int, pagesPerRow);
        QFETCH(int, distance);
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(int, last);
        configure(pagesPerRow, distance);
        QCOMPARE(makeLayout(mode)->prefetchRange(page, count), qMakePair(first, last));
    }

    void rowIndexes_data()
    {
        QTest::addColumn<LayoutMode>("mode");
        QTest::addColumn<int>("pagesPerRow");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");

        // These indexes are zero-based, unlike the page numbers above, and rightIndex is clamped
        // to count - 1 when the last row is short.
        QTest::newRow("single 0 of 1") << kSingle << 3 << 0 << 1 << 0 << 0;
        QTest::newRow("single 4 of 10") << kSingle << 3 << 4 << 10 << 4 << 4;
        QTest::newRow("two 0 of 1") << kTwo << 3 << 0 << 1 << 0 << 0;
        QTest::newRow("two 0 of 4") << kTwo << 3 << 0 << 4 << 0 << 1;
        QTest::newRow("two 1 of 4") << kTwo << 3 << 1 << 4 << 0 << 1;
        QTest::newRow("two 3 of 4") << kTwo << 3 << 3 << 4 << 2 << 3;
        // With five pages the two-page rows are (0,1), (2,3), (4), so index 4 is both the left and
        // right end of its row.
        QTest::newRow("two 4 of 5") << kTwo << 3 << 4 << 5 << 4 << 4;
        QTest::newRow("cover 0 of 1") << kCover << 3 << 0 << 1 << 0 << 0;
        // The cover layout puts index 0 alone, then pairs (1,2), (3,4); in a four-page document
        // index 3 is left alone at the end.
        QTest::newRow("cover 0 of 4") << kCover << 3 << 0 << 4 << 0 << 0;
        QTest::newRow("cover 1 of 4") << kCover << 3 << 1 << 4 << 1 << 2;
        QTest::newRow("cover 2 of 4") << kCover << 3 << 2 << 4 << 1 << 2;
        QTest::newRow("cover 3 of 4") << kCover << 3 << 3 << 4 << 3 << 3;
        QTest::newRow("cover 4 of 6") << kCover << 3 << 4 << 6 << 3 << 4;
        QTest::newRow("cover 5 of 6") << kCover << 3 << 5 << 6 << 5 << 5;
        QTest::newRow("multiple n=3, 0 of 7") << kMultiple << 3 << 0 << 7 << 0 << 2;
        QTest::newRow("multiple n=3, 2 of 7") << kMultiple << 3 << 2 << 7 << 0 << 2;
        QTest::newRow("multiple n=3, 3 of 7") << kMultiple << 3 << 3 << 7 << 3 << 5;
        QTest::newRow("multiple n=3, 5 of 7") << kMultiple << 3 << 5 << 7 << 3 << 5;
        QTest::newRow("multiple n=3, 6 of 7") << kMultiple << 3 << 6 << 7 << 6 << 6;
        QTest::newRow("multiple n=3, 0 of 1") << kMultiple << 3 << 0 << 1 << 0 << 0;
        // With four per row index 5 is in row 4-7, which a six-page document cuts off at 5.
        QTest::newRow("multiple n=4, 5 of 6") << kMultiple << 4 << 5 << 6 << 4 << 5;
        QTest::newRow("multiple n=1, 4 of 7") << kMultiple << 1 << 4 << 7 << 4 << 4;
    }

    void rowIndexes()
    {
        QFETCH(LayoutMode, mode);
        QFETCH(int, pagesPerRow);
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(int, left);
        QFETCH(int, right);
        configure(pagesPerRow);
        const Layout layout = makeLayout(mode);
        // leftIndex needs no page count, as a row's start never depends on where the document
        // ends.
        QCOMPARE(layout->leftIndex(index), left);
        QCOMPARE(layout->rightIndex(index, count), right);
    }

    void visibleSize_data()
    {
        QTest::addColumn<LayoutMode>("mode");
        QTest::addColumn<int>("pagesPerRow");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<int>("viewport");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");

        // The expected widths fit (viewport - 6 - (pagesPerRow + 1) * spacing) / pagesPerRow, with
        // pagesPerRow counting 1 for single and 2 for the two-page modes; for two pages, (806 - 6
        // - 15) / 2 = 392.5.
        QTest::newRow("single") << kSingle << 3 << 5.0 << 806 << 790.0 << 796.0;
        QTest::newRow("two") << kTwo << 3 << 5.0 << 806 << 392.5 << 796.0;
        QTest::newRow("cover") << kCover << 3 << 5.0 << 806 << 392.5 << 796.0;
        QTest::newRow("multiple n=3") << kMultiple << 3 << 5.0 << 806 << 260.0 << 796.0;
        // The heights fit viewport - 2 * spacing, as 106 - 4 = 102, and the height never depends
        // on the mode, since visibleHeight is static.
        QTest::newRow("multiple n=2, s=2") << kMultiple << 2 << 2.0 << 106 << 47.0 << 102.0;
        // With zero spacing the width still loses 6 units (100 to 94) while the height keeps the
        // whole viewport.
        QTest::newRow("single, s=0") << kSingle << 3 << 0.0 << 100 << 94.0 << 100.0;
    }

    void visibleSize()
    {
        QFETCH(LayoutMode, mode);
        QFETCH(int, pagesPerRow);
        QFETCH(qreal, spacing);
        QFETCH(int, viewport);
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        configure(pagesPerRow, 1, spacing);
        QCOMPARE(makeLayout(mode)->visibleWidth(viewport), width);
        // Called on the class, as visibleHeight takes no layout instance.
        QCOMPARE(DocumentLayout::visibleHeight(viewport), height);
    }

    void isCurrentPage_data()
    {
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<QRectF>("page");
        QTest::addColumn<bool>("expected");

        const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
        // The view spans y 1000 to 2000; pages in the first block are more than half the view's
        // height, so they are current when they cover at least 500 units of it.
        const QRectF view(0, 1000, 800, 1000);
        // A page 600 high in a view 1000 high: current with at least 500 visible.
        QTest::newRow("large, fully visible") << view << QRectF(0, 1000, 600, 600) << true;
        QTest::newRow("large, 500 visible at the bottom") << view << QRectF(0, 1500, 600, 600) << true;
        // A top of 1500.5 leaves only 499.5 units inside the view, half a unit short of 500, which
        // makes the boundary exact.
        QTest::newRow("large, 499.5 visible at the bottom") << view << QRectF(0, 1500.5, 600, 600) << false;
        QTest::newRow("large, 500 visible at the top") << view << QRectF(0, 900, 600, 600) << true;
        QTest::newRow("large, 499.5 visible at the top") << view << QRectF(0, 899.5, 600, 600) << false;
        // A page 300 high: at least 150 visible and its top within [-150, 150) of the view's top.
        QTest::newRow("small, at the top") << view << QRectF(0, 1000, 400, 300) << true;
        QTest::newRow("small, top 149.5 below") << view << QRectF(0, 1149.5, 400, 300) << true;
        QTest::newRow("small, top 150 below") << view << QRectF(0, 1150, 400, 300) << false;
        QTest::newRow("small, top 150 above") << view << QRectF(0, 850, 400, 300) << true;
        QTest::newRow("small, top 150.5 above") << view << QRectF(0, 849.5, 400, 300) << false;
        // A small page 400 below the view's top is fully visible but fails the test on the top
        // position, so visibility alone is not enough.
        QTest::newRow("small, in the middle") << view << QRectF(0, 1400, 400, 300) << false;
        // Exactly twice the page's height is not more: half the view must be covered.
        QTest::newRow("view twice the page, page below the top")
            << QRectF(0, 0, 800, 600) << QRectF(0, 200, 400, 300) << true;
        // Here the page's top is at 450, so only 150 of the 600-high view is covered, less than
        // the half that the first case meets.
        QTest::newRow("view twice the page, page half out")
            << QRectF(0, 0, 800, 600) << QRectF(0, 450, 400, 300) << false;
        // The page starts at x 900, outside a view that ends at x 800, so it shares no area with
        // the view even though its y range matches.
        QTest::newRow("beside the view") << view << QRectF(900, 1000, 600, 600) << false;
        // A NaN coordinate in either rectangle must give false, not a true from comparisons that
        // fail silently.
        QTest::newRow("page NaN") << view << QRectF(0, nan, 600, 600) << false;
        QTest::newRow("view NaN") << QRectF(0, nan, 800, 1000) << QRectF(0, 1000, 600, 600) << false;
    }

    void isCurrentPage()
    {
        QFETCH(QRectF, visible);
        QFETCH(QRectF, page);
        QFETCH(bool, expected);
        QCOMPARE(DocumentLayout::isCurrentPage(visible, page), expected);
    }

    // The settings are read at every call, not copied when the layout is made.
    void followsTheSettings()
    {
        // Both layouts are built before the settings change below, so the second set of answers
        // can only differ if the layouts reread the settings.
        configure(3, 1, 5.0);
        const Layout multiple = makeLayout(kMultiple);
        const Layout single = makeLayout(kSingle);
        QCOMPARE(multiple->currentPage(5), 4);
        QCOMPARE(single->prefetchRange(5, 10), qMakePair(5, 6));
        QCOMPARE(single->visibleWidth(806), 790.0);

        configure(4, 4, 10.0);
        // Four per row makes page 5 start its own row, and spacing 10 gives 806 - 6 - 20 = 780
        // where spacing 5 gave 790.
        QCOMPARE(multiple->currentPage(5), 5);
        QCOMPARE(single->prefetchRange(5, 10), qMakePair(3, 9));
        QCOMPARE(single->visibleWidth(806), 780.0);
    }

    // Hand-edited values must neither divide by zero nor overflow, and every answer stays a page of the
    // document.
    void safeForAnyStoredValue_data()
    {
        QTest::addColumn<QVariant>("pagesPerRow");
        QTest::addColumn<QVariant>("prefetchDistance");
        QTest::addColumn<int>("expectedCurrentPage"); // of page 5 in the multiple-pages layout

        // The largest int leaves every page in the first row, so page 5 maps to 1, and a distance
        // of that size must not overflow when added to a page number.
        QTest::newRow("largest") << QVariant(std::numeric_limits<int>::max())
                                 << QVariant(std::numeric_limits<int>::max()) << 1;
        // Zero, negative and non-numeric values each give 4, the same as with three per row, so
        // each row of the table must be handled without a division by zero or an empty row.
        QTest::newRow("zero") << QVariant(0) << QVariant(0) << 4;
        QTest::newRow("negative") << QVariant(-3) << QVariant(-7) << 4;
        QTest::newRow("not a number")
            << QVariant(QStringLiteral("many")) << QVariant(QStringLiteral("far")) << 4;
    }

    void safeForAnyStoredValue()
    {
        QFETCH(QVariant, pagesPerRow);
        QFETCH(QVariant, prefetchDistance);
        QFETCH(int, expectedCurrentPage);
        // Goes through the store instead of the setters, so that values a setter might reject
        // still reach the layouts.
        storeAndSync(pagesPerRow, prefetchDistance, 5.0);

        QCOMPARE(makeLayout(kMultiple)->currentPage(5), expectedCurrentPage);
        const int count = 10;
        // Each mode is checked for every page of a ten-page document; every answer must stay
        // within the document and on the correct side of the page.
        for (const LayoutMode mode : {kSingle, kTwo, kCover, kMultiple}) {
            const Layout layout = makeLayout(mode);
            for (int page = 1; page <= count; ++page) {
                const QPair<int, int> range = layout->prefetchRange(page, count);
                QVERIFY(range.first >= 1 && range.first <= page);
                QVERIFY(range.second >= page && range.second <= count);
                QVERIFY(layout->nextPage(page, count) >= page && layout->nextPage(page, count) <= count);
                QVERIFY(layout->previousPage(page) >= 1 && layout->previousPage(page) <= page);
                const int current = layout->currentPage(page);
                QVERIFY(current >= 1 && current <= page);
                // leftIndex and rightIndex take zero-based indexes, so the page number is shifted
                // down by one here.
                const int index = page - 1;
                QVERIFY(layout->leftIndex(index) >= 0 && layout->leftIndex(index) <= index);
                const int right = layout->rightIndex(index, count);
                QVERIFY(right >= index && right <= count - 1);
            }
            // visibleWidth divides by the number of pages per row, so a zero or huge stored value
            // must still give a finite width.
            QVERIFY(std::isfinite(layout->visibleWidth(800)));
        }
    }

    void prepareLayout_data()
    {
        QTest::addColumn<LayoutMode>("mode");
        QTest::addColumn<bool>("rightToLeft");
        // Each entry is the expected scene rectangle of the item with the same index, followed by
        // the expected scene left, right and height.
        QTest::addColumn<QList<QRectF>>("items"); // scene rectangles
        QTest::addColumn<qreal>("left");
        QTest::addColumn<qreal>("right");
        QTest::addColumn<qreal>("height");

        // Spacing 10, three pages per row; sizes 100x200, 300x100, 150x200 (turned), 50x60, 120x80.
        const QList<QRectF> single{span(-50, 50, 10, 210), span(-150, 150, 220, 320), span(-75, 75, 330, 530),
                                   span(-25, 25, 540, 600), span(-60, 60, 610, 690)};
        // Spacing 10: pages are centred on x 0 and stacked from y 10 with 10 between them; the
        // widest page, 300, gives -150 - 10 = -160 and +160, and the last bottom 690 + 10 gives
        // 700.
        QTest::newRow("single") << kSingle << false << single << -160.0 << 160.0 << 700.0;
        QTest::newRow("single, right to left") << kSingle << true << single << -160.0 << 160.0 << 700.0;

        // Rows (0, 1), (2, 3), (4); a row is as high as its taller page.
        QTest::newRow("two") << kTwo << false
                             << QList<QRectF>{span(-105, -5, 10, 210), span(5, 305, 10, 110),
                                              span(-155, -5, 220, 420), span(5, 55, 220, 280),
                                              span(-125, -5, 430, 510)}
                             << -165.0 << 315.0 << 520.0;
        // Right to left swaps the two sides of each row, so the first page of a row goes on the
        // right and the extents mirror.
        QTest::newRow("two, right to left")
            << kTwo << true
            << QList<QRectF>{span(5, 105, 10, 210), span(-305, -5, 10, 110), span(5, 155, 220, 420),
                             span(-55, -5, 220, 280), span(5, 125, 430, 510)}
            << -315.0 << 165.0 << 520.0;

        // Rows (0), (1, 2), (3, 4).
        QTest::newRow("cover") << kCover << false
                               << QList<QRectF>{span(-105, -5, 10, 210), span(-305, -5, 220, 320),
                                                span(5, 155, 220, 420), span(-55, -5, 430, 490),
                                                span(5, 125, 430, 510)}
                               << -315.0 << 165.0 << 520.0;
        QTest::newRow("cover, right to left")
            << kCover << true
            << QList<QRectF>{span(5, 105, 10, 210), span(5, 305, 220, 320), span(-155, -5, 220, 420),
                             span(5, 55, 430, 490), span(-125, -5, 430, 510)}
            << -165.0 << 315.0 << 520.0;

        // Rows (0, 1, 2), (3, 4).
        QTest::newRow("multiple") << kMultiple << false
                                  << QList<QRectF>{span(10, 110, 10, 210), span(120, 420, 10, 110),
                                                   span(430, 580, 10, 210), span(10, 60, 220, 280),
                                                   span(70, 190, 220, 300)}
                                  << 0.0 << 590.0 << 310.0;
        // Right to left places rows leftward from x -10, so the scene right stays at 0 and the
        // left reaches -590.
        QTest::newRow("multiple, right to left")
            << kMultiple << true
            << QList<QRectF>{span(-110, -10, 10, 210), span(-420, -120, 10, 110), span(-580, -430, 10, 210),
                             span(-60, -10, 220, 280), span(-190, -70, 220, 300)}
            << -590.0 << 0.0 << 310.0;
    }

    void prepareLayout()
    {
        QFETCH(LayoutMode, mode);
        QFETCH(bool, rightToLeft);
        QFETCH(QList<QRectF>, items);
        QFETCH(qreal, left);
        QFETCH(qreal, right);
        QFETCH(qreal, height);
        configure(3, 1, 10.0);

        Items pageItems;
        // Confirms the turned item really has a negative left edge, so the rectangles below test
        // the offset and not an unturned page.
        QCOMPARE(pageItems.list().at(2)->boundingRect(), QRectF(-150, 0, 150, 200));

        // As the document view starts it.
        qreal sceneLeft = 0.0;
        qreal sceneRight = 0.0;
        qreal sceneHeight = 10.0;
        makeLayout(mode)->prepareLayout(pageItems.list(), rightToLeft, sceneLeft, sceneRight, sceneHeight);

        for (int i = 0; i < items.size(); ++i) {
            // Compared in scene coordinates, which include each item's position and its turn, not
            // only its own bounding rectangle.
            QCOMPARE(pageItems.list().at(i)->sceneBoundingRect(), items.at(i));
        }
        QCOMPARE(sceneLeft, left);
        QCOMPARE(sceneRight, right);
        QCOMPARE(sceneHeight, height);
    }

    void prepareLayoutOfNothing()
    {
        // An empty item list must leave all three values untouched in every mode, so any starting
        // value survives unchanged.
        for (const LayoutMode mode : {kSingle, kTwo, kCover, kMultiple}) {
            qreal left = 3.0;
            qreal right = 4.0;
            qreal height = 5.0;
            makeLayout(mode)->prepareLayout({}, false, left, right, height);
            QCOMPARE(left, 3.0);
            QCOMPARE(right, 4.0);
            QCOMPARE(height, 5.0);
        }
    }

    // A document of one page: the page is a row of its own in every layout.
    void prepareLayoutOfOnePage_data()
    {
        QTest::addColumn<LayoutMode>("mode");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<QRectF>("item");
        QTest::addColumn<qreal>("left");
        QTest::addColumn<qreal>("right");

        // A single page still gets the spacing around it: 100 wide gives -60 to 60, and the height
        // is 10 + 200 + 10 = 220 in every mode.
        QTest::newRow("single") << kSingle << false << span(-50, 50, 10, 210) << -60.0 << 60.0;
        QTest::newRow("two") << kTwo << false << span(-105, -5, 10, 210) << -115.0 << 5.0;
        // The two-page layouts keep one page in its side slot: left of the middle normally, right
        // of it from right to left, extending only that side past 0.
        QTest::newRow("two, right to left") << kTwo << true << span(5, 105, 10, 210) << 0.0 << 115.0;
        QTest::newRow("cover") << kCover << false << span(-105, -5, 10, 210) << -115.0 << 5.0;
        QTest::newRow("multiple") << kMultiple << false << span(10, 110, 10, 210) << 0.0 << 120.0;
        QTest::newRow("multiple, right to left")
            << kMultiple << true << span(-110, -10, 10, 210) << -120.0 << 0.0;
    }

    void prepareLayoutOfOnePage()
    {
        QFETCH(LayoutMode, mode);
        QFETCH(bool, rightToLeft);
        QFETCH(QRectF, item);
        QFETCH(qreal, left);
        QFETCH(qreal, right);
        configure(3, 1, 10.0);

        Items pageItems;
        qreal sceneLeft = 0.0;
        qreal sceneRight = 0.0;
        qreal sceneHeight = 10.0;
        // first(1) passes a list holding only item 0, so the other items stay where they were and
        // are not checked.
        makeLayout(mode)->prepareLayout(pageItems.list().first(1), rightToLeft, sceneLeft, sceneRight,
                                        sceneHeight);
        QCOMPARE(pageItems.list().first()->sceneBoundingRect(), item);
        QCOMPARE(sceneLeft, left);
        QCOMPARE(sceneRight, right);
        QCOMPARE(sceneHeight, 220.0);
    }

    // Writes the usual values back to the store, so a later run or program doesn't start from the
    // odd values the last safety row stored.
    void cleanupTestCase() { storeAndSync(3, 1, 5.0); }
};

// Creates the application object QTest needs, which also gives the shared Settings and QSettings
// the environment they run in.
QTEST_MAIN(TestDocumentLayout)

#include "tst_documentlayout.moc"
