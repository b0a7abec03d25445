/*
 * Tests how a document view moves through a document, covering several areas. These are page jumps
 * and their history, stepping by rows in each layout mode, the current page following the scroll
 * bar, temporary highlights, whole-view and per-page rotation, zoom steps, zoom to a selected
 * band, and prefetch timers and budgets. Each test writes its settings before it constructs the
 * view, and init resets them so no test inherits another's values. NavigationLog turns the view's
 * signals into strings so that tests can check their order. relativeCorner reads the view's
 * position as fractions of the current page. wrapAroundCurrentPage recomputes the current page
 * independently of the view, as a reference.
 */
#include "documentviewfixture.h"
#include "documentviewtestaccess.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "items/pageitem.h"
#include "items/pageitemevents.h"
#include "items/thumbnailitem.h"
#include "itemstestaccess.h"
#include "settings/settings.h"
#include "view/documentlayout.h"
#include "view/documentview.h"
#include "workerpools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

using leaftest::darkPixels;
using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using leaftest::fixture;
using leaftest::openShown;
using leaftest::viewerStore;
using vellum::DocumentLayout;
using vellum::DocumentView;
using vellum::DocumentViewTestAccess;
using vellum::PageItem;
using vellum::Settings;

namespace {

// The navigation signals in the order they arrive.
class NavigationLog
{
public:
    // Each connected signal appends one string with its arguments. Bools arrive as int, so they
    // print as 1 or 0, and enums print as their integer value. For example, Rotation270 logs as
    // "rotation 3", which lets a test compare both the content and the order of what the view
    // emitted.
    explicit NavigationLog(DocumentView* view)
    {
        QObject::connect(view, &DocumentView::currentPageChanged, [this](int page, bool track) {
            m_log << QStringLiteral("page %1 %2").arg(page).arg(track);
        });
        QObject::connect(view, &DocumentView::canJumpChanged, [this](bool backward, bool forward) {
            m_log << QStringLiteral("canJump %1 %2").arg(backward).arg(forward);
        });
        QObject::connect(view, &DocumentView::rotationChanged, [this](vellum::Rotation rotation) {
            m_log << QStringLiteral("rotation %1").arg(rotation);
        });
        QObject::connect(view, &DocumentView::scaleFactorChanged,
                         [this](qreal factor) { m_log << QStringLiteral("scaleFactor %1").arg(factor); });
        QObject::connect(view, &DocumentView::scaleModeChanged, [this](vellum::ScaleMode mode) {
            m_log << QStringLiteral("scaleMode %1").arg(mode);
        });
    }

    // Hands back everything logged so far and leaves the log empty, so each comparison sees only
    // the signals since the previous take.
    QStringList take() { return std::exchange(m_log, {}); }

private:
    QStringList m_log;
};

// Reads the view's top-left corner as fractions of the current page's width and height. A negative
// x means the corner lies left of the page. Tests multiply a difference of these fractions by the
// page size to get an error in pixels.
QPointF relativeCorner(const DocumentView& view)
{
    qreal left = 0.0;
    qreal top = 0.0;
    DocumentViewTestAccess::saveLeftAndTop(view, left, top);
    return QPointF(left, top);
}

// Drops the positions from a jump history so it can be compared with a plain list of page numbers.
QList<int> historyPages(const QList<vellum::JumpPosition>& history)
{
    QList<int> pages;
    for (const vellum::JumpPosition& position : history) {
        pages << position.page;
    }
    return pages;
}

// The current page as a visit of every page item, wrapping around from the previous current page, finds
// it: the first item on screen that stands for its row and counts as current.
int wrapAroundCurrentPage(const DocumentView& view, int previous)
{
    // The part of the scene currently on screen, as a rectangle in scene coordinates.
    const QRectF visible = view.mapToScene(view.viewport()->rect()).boundingRect();
    const QList<PageItem*>& items = view.pageItems();
    // The layout maps a page number to the page that represents its row. Only the page where
    // currentPage(n) == n can count, so one page stands for each row.
    const std::unique_ptr<DocumentLayout> layout(DocumentLayout::fromLayoutMode(view.layoutMode()));
    const int count = int(items.size());
    for (int k = 0; k < count; ++k) {
        // The visit starts at the previous current page's own index and wraps past the end. With
        // 61 items and previous page 60, k = 0, 1, 2 visits indices 59, 60, 0.
        const int index = (previous - 1 + k) % count;
        const QRectF rect = items.at(index)->boundingRect().translated(items.at(index)->pos());
        // The first item that is on screen, represents its row and passes the layout's own
        // current-page test is the answer, so ties go to the page nearest after the previous one.
        if (rect.intersects(visible) && layout->currentPage(index + 1) == index + 1 &&
            DocumentLayout::isCurrentPage(visible, rect)) {
            return index + 1;
        }
    }
    // With no qualifying item on screen, the current page stays as it was.
    return previous;
}

} // namespace

// QTest runs these slots in declaration order, calling init before each one and cleanup after it.
class TestDocumentViewNavigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void outOfRangeJumpsDoNothing_data();
    void outOfRangeJumpsDoNothing();
    void jumpWithinToleranceIsIgnored();
    void repeatedJumpOnAPageNarrowerThanTheView();
    void jumpHistory();
    void jumpInTwoPagesLayout();
    void pageStepping_data();
    void pageStepping();

    void currentPageFollowsScroll();
    void scrollTrackingMatchesWrapAroundVisit_data();
    void scrollTrackingMatchesWrapAroundVisit();
    void centeringOnHighlightKeepsCurrentPage();
    void newerTemporaryHighlightStaysItsFullTime();

    void rotation();
    void rotationOfOnePage();
    void rotatedAndZoomedPageIsPainted();

    void zoomSteps();
    void zoomToSelection_data();
    void zoomToSelection();

    void prefetchRangeAndBudget_data();
    void prefetchRangeAndBudget();
    void timersPrefetchAndPrewarm();

private:
    // Temporary directory that gives fake documents a file path. initTestCase checks that it was
    // created.
    QTemporaryDir m_dir;
};

void TestDocumentViewNavigation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    DocumentView view;
    // main sets the font DPI to 72, so one point is one pixel at scale 1. The pixel arithmetic in
    // later tests, such as 612 points wide, depends on this.
    QCOMPARE(view.logicalDpiX(), 72);
}

void TestDocumentViewNavigation::init()
{
    // Settings written by one test would otherwise leak into the views built by the next.
    leaftest::resetViewerSettings();
}

void TestDocumentViewNavigation::cleanup()
{
    // Delivers events still queued from the test so they are handled before the next one starts.
    QCoreApplication::sendPostedEvents();
}

void TestDocumentViewNavigation::outOfRangeJumpsDoNothing_data()
{
    QTest::addColumn<int>("page");

    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -3;
    // The fixture has 12 pages, so 13 is the first page past the end. INT_MAX checks that a huge
    // value does not wrap around into range.
    QTest::newRow("one beyond the last") << 13;
    QTest::newRow("far beyond") << std::numeric_limits<int>::max();
}

void TestDocumentViewNavigation::outOfRangeJumpsDoNothing()
{
    QFETCH(int, page);

    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    // This jump is recorded, putting page 1 in the history. That is why the history size is 1 at
    // the end and not 0.
    view.jumpToPage(4);
    NavigationLog log(&view);

    view.jumpToPage(page);
    // The overload with an explicit position must be rejected just like the plain one.
    view.jumpToPage(page, false, 0.5, 0.5);
    QCOMPARE(log.take(), QStringList());
    QCOMPARE(view.currentPage(), 4);
    QCOMPARE(view.pastJumps().size(), 1);
}

void TestDocumentViewNavigation::jumpWithinToleranceIsIgnored()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);

    DocumentView view;
    QVERIFY(openShown(view, QSize(400, 300), fixture("text-12pages.pdf")));
    // An untracked jump, so the history is still empty when it is checked below.
    view.jumpToPage(2, false, 0.2, 0.3);
    const QPointF start = relativeCorner(view);
    NavigationLog log(&view);

    // Within 0.01 of where the view stands: nothing recorded, nothing emitted.
    view.jumpToPage(2, true, start.x() + 0.009, start.y() - 0.009);
    view.jumpToPage(2);
    QCOMPARE(log.take(), QStringList());
    QVERIFY(view.pastJumps().isEmpty());

    // A move of 0.02 on the same page is a jump.
    view.jumpToPage(2, true, start.x(), start.y() + 0.02);
    // A tracked jump emits canJump before currentPageChanged, and the page signal's second
    // argument is 1 for a tracked move.
    QCOMPARE(log.take(), (QStringList{"canJump 1 0", "page 2 1"}));
    const QList<vellum::JumpPosition> past = view.pastJumps();
    QCOMPARE(past.size(), 1);
    QCOMPARE(past.at(0).page, 2);
    // The recorded entry holds the exact position from before the jump, not the one jumped to.
    QCOMPARE(past.at(0).left, start.x());
    QCOMPARE(past.at(0).top, start.y());
}

// The view's corner lies left of a page narrower than the view; stepping on at the last page stays where
// it is and must neither record nor announce anything.
void TestDocumentViewNavigation::repeatedJumpOnAPageNarrowerThanTheView()
{
    DocumentView view;
    QVERIFY(openShown(view, QSize(1400, 500), fixture("text-12pages.pdf")));
    // With the view wider than the page, the corner's relative x is negative. This is the case
    // where position comparisons must not treat the same spot as a move.
    QVERIFY(relativeCorner(view).x() < 0.0);
    NavigationLog log(&view);

    view.lastPage();
    // Only the first lastPage moves and records. The repeats below land where the view already
    // stands.
    QCOMPARE(log.take(), (QStringList{"canJump 1 0", "page 12 1"}));
    view.lastPage();
    view.nextPage();
    view.jumpToPage(12);
    QCOMPARE(log.take(), QStringList());
    QCOMPARE(view.pastJumps().size(), 1);
}

void TestDocumentViewNavigation::jumpHistory()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);

    DocumentView view;
    QVERIFY(openShown(view, QSize(400, 300), fixture("text-12pages.pdf")));
    NavigationLog log(&view);

    // With an empty history, both directions do nothing and emit nothing.
    QVERIFY(!view.canJumpBackward());
    view.jumpBackward();
    view.jumpForward();
    QCOMPARE(log.take(), QStringList());

    // 1 -> 5 (at a spot inside it) -> 9.
    view.jumpToPage(5, true, 0.3, 0.5);
    const QPointF onFive = relativeCorner(view);
    view.jumpToPage(9);
    // Each tracked jump records the page it leaves, so the history becomes 1 then 5 and page 9 is
    // current.
    QCOMPARE(log.take(), (QStringList{"canJump 1 0", "page 5 1", "canJump 1 0", "page 9 1"}));
    QCOMPARE(historyPages(view.pastJumps()), (QList<int>{1, 5}));

    // Back to 5 at the same spot, with 9 waiting ahead; the jumps back are not recorded again.
    view.jumpBackward();
    QCOMPARE(view.currentPage(), 5);
    // Moving back emits the page untracked first and canJump afterwards, which is the reverse of a
    // tracked jump's order.
    QCOMPARE(log.take(), (QStringList{"page 5 0", "canJump 1 1"}));
    QCOMPARE(historyPages(view.pastJumps()), QList<int>{1});
    QCOMPARE(historyPages(view.futureJumps()), QList<int>{9});
    const PageItem* five = view.pageItems().at(4);
    // The restored position matches the one saved on page 5 to within one pixel of that page's
    // size.
    QVERIFY(qAbs(relativeCorner(view).y() - onFive.y()) * five->fullBoundingRect().height() <= 1.0);
    QVERIFY(qAbs(relativeCorner(view).x() - onFive.x()) * five->fullBoundingRect().width() <= 1.0);

    view.jumpBackward();
    QCOMPARE(view.currentPage(), 1);
    QCOMPARE(log.take(), (QStringList{"page 1 0", "canJump 0 1"}));
    QVERIFY(!view.canJumpBackward());
    QVERIFY(view.canJumpForward());
    // The future list holds the nearest jump first: going forward visits 5 and then 9.
    QCOMPARE(historyPages(view.futureJumps()), (QList<int>{5, 9}));

    view.jumpForward();
    QCOMPARE(view.currentPage(), 5);
    QCOMPARE(log.take(), (QStringList{"page 5 0", "canJump 1 1"}));
    QCOMPARE(historyPages(view.pastJumps()), QList<int>{1});
    QCOMPARE(historyPages(view.futureJumps()), QList<int>{9});

    // A new tracked jump drops what lay ahead.
    view.jumpToPage(11);
    QCOMPARE(log.take(), (QStringList{"canJump 1 0", "page 11 1"}));
    QVERIFY(!view.canJumpForward());
    QCOMPARE(historyPages(view.pastJumps()), (QList<int>{1, 5}));

    // The history has no limit.
    for (int i = 0; i < 300; ++i) {
        view.jumpToPage(i % 2 == 0 ? 2 : 3);
    }
    // Trace: the past was {1, 5}, and each of the 300 jumps records the page it leaves, giving 2 +
    // 300 = 302. Alternating between 2 and 3 makes sure no jump targets the page already current.
    QCOMPARE(view.pastJumps().size(), 302);
}

void TestDocumentViewNavigation::jumpInTwoPagesLayout()
{
    viewerStore()->setValue(QStringLiteral("documentView/layoutMode"), int(vellum::TwoPagesMode));

    DocumentView view;
    view.resize(600, 400);
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    view.jumpToPage(3);
    QCOMPARE(view.currentPage(), 3);
    NavigationLog log(&view);

    view.jumpToPage(5);
    QCOMPARE(view.currentPage(), 5);
    QCOMPARE(log.take(), (QStringList{"canJump 1 0", "page 5 1"}));
    // The history keeps the page that was current before the jump, page 3, even though it shares a
    // row with page 4.
    QCOMPARE(view.pastJumps().constLast().page, 3);

    // Pages 5 and 6 are shown, the rest hidden.
    const QList<PageItem*>& items = view.pageItems();
    for (int index = 0; index < items.size(); ++index) {
        // Only the row of pages 5 and 6 stays visible. Every other item is hidden in this
        // non-continuous layout.
        QCOMPARE(items.at(index)->isVisible(), index == 4 || index == 5);
    }
}

void TestDocumentViewNavigation::pageStepping_data()
{
    QTest::addColumn<int>("layoutMode");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("expected");

    QTest::newRow("single, next") << int(vellum::SinglePageMode) << 5 << "next" << 6;
    QTest::newRow("single, previous") << int(vellum::SinglePageMode) << 5 << "previous" << 4;
    QTest::newRow("single, previous at first") << int(vellum::SinglePageMode) << 1 << "previous" << 1;
    QTest::newRow("single, next at last") << int(vellum::SinglePageMode) << 12 << "next" << 12;
    QTest::newRow("single, first") << int(vellum::SinglePageMode) << 7 << "first" << 1;
    QTest::newRow("single, last") << int(vellum::SinglePageMode) << 7 << "last" << 12;
    // Two-page rows are (1,2), (3,4), (5,6), and so on, so stepping from page 3 lands on the first
    // page of the next or previous row.
    QTest::newRow("two pages, next") << int(vellum::TwoPagesMode) << 3 << "next" << 5;
    QTest::newRow("two pages, previous") << int(vellum::TwoPagesMode) << 3 << "previous" << 1;
    QTest::newRow("cover, next") << int(vellum::TwoPagesWithCoverPageMode) << 2 << "next" << 4;
    QTest::newRow("cover, previous") << int(vellum::TwoPagesWithCoverPageMode) << 4 << "previous" << 2;
    // With a cover, page 1 sits alone and the rows are (2,3), (4,5), and so on. Stepping back from
    // page 3 therefore reaches the cover.
    QTest::newRow("cover, previous to the cover")
        << int(vellum::TwoPagesWithCoverPageMode) << 3 << "previous" << 1;
    QTest::newRow("three per row, next") << int(vellum::MultiplePagesMode) << 4 << "next" << 7;
    QTest::newRow("three per row, previous") << int(vellum::MultiplePagesMode) << 4 << "previous" << 1;
    // With three pages a row the rows are (1,2,3) up to (10,11,12), so the last row starts at page
    // 10.
    QTest::newRow("three per row, last") << int(vellum::MultiplePagesMode) << 1 << "last" << 10;
}

void TestDocumentViewNavigation::pageStepping()
{
    QFETCH(int, layoutMode);
    QFETCH(int, start);
    QFETCH(QString, step);
    QFETCH(int, expected);

    viewerStore()->setValue(QStringLiteral("documentView/layoutMode"), layoutMode);
    // Sets the row width used by the multiple-pages rows.
    Settings::instance()->documentView().setPagesPerRow(3);

    DocumentView view;
    view.resize(600, 400);
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    view.jumpToPage(start, false);
    QCOMPARE(view.currentPage(), start);
    QSignalSpy changed(&view, qOverload<int, bool>(&DocumentView::currentPageChanged));

    // Builds the slot name from the row, such as "nextPage" or "lastPage", and calls it through
    // the meta-object. The step names must therefore stay invokable under those names.
    QVERIFY(QMetaObject::invokeMethod(&view, qPrintable(step + QStringLiteral("Page"))));
    QCOMPARE(view.currentPage(), expected);
    // A step that cannot move emits nothing. A real step emits exactly one tracked change and
    // records the starting page.
    if (expected == start) {
        QCOMPARE(changed.size(), 0);
    } else {
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(1).toBool(), true);
        QCOMPARE(view.pastJumps().constLast().page, start);
    }
}

void TestDocumentViewNavigation::currentPageFollowsScroll()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);

    DocumentView view;
    QVERIFY(openShown(view, QSize(500, 400), fixture("text-12pages.pdf")));
    view.thumbnailItems().at(0)->setHighlighted(true);
    NavigationLog log(&view);

    const QList<PageItem*>& items = view.pageItems();
    const auto scrollTo = [&](qreal sceneY) {
        // Treats the scroll bar value as the scene y at the view's top, truncating it to whole
        // pixels.
        view.verticalScrollBar()->setValue(int(sceneY));
    };

    // The top of page 6 a little below the view's top.
    scrollTo(items.at(5)->sceneBoundingRect().top() - 20);
    QCOMPARE(view.currentPage(), 6);
    // Scrolling changes the page untracked and never adds to the jump history.
    QCOMPARE(log.take(), QStringList{"page 6 0"});
    QVERIFY(view.pastJumps().isEmpty());

    // Half of page 6 scrolled away and more of page 7 than of it on screen: still page 6 until page 7
    // fills half the view.
    scrollTo(items.at(6)->sceneBoundingRect().top() - 250);
    // In a viewport about 400 high, page 7's top at 250 px shows about 150 px of it, which is less
    // than half, so page 6 stays current. At 150 px, page 7 fills about 250 px and becomes
    // current.
    QCOMPARE(view.currentPage(), 6);
    scrollTo(items.at(6)->sceneBoundingRect().top() - 150);
    QCOMPARE(view.currentPage(), 7);

    // Far up and far down.
    scrollTo(items.at(1)->sceneBoundingRect().top());
    QCOMPARE(view.currentPage(), 2);
    scrollTo(items.at(11)->sceneBoundingRect().top());
    QCOMPARE(view.currentPage(), 12);
    QCOMPARE(log.take(), (QStringList{"page 7 0", "page 2 0", "page 12 0"}));

    // Outside continuous mode scrolling leaves the current page.
    view.setContinuousMode(false);
    // Clears whatever switching the mode emitted, so the following check sees only the effect of
    // scrolling.
    log.take();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->minimum());
    QCOMPARE(view.currentPage(), 12);
    QCOMPARE(log.take(), QStringList());
}

void TestDocumentViewNavigation::scrollTrackingMatchesWrapAroundVisit_data()
{
    QTest::addColumn<int>("layoutMode");
    QTest::addColumn<qreal>("scaleFactor");
    QTest::addColumn<bool>("rightToLeft");

    // Layout modes 0 to 3, each at a small and a large scale, plus one right-to-left two-page
    // case, give nine rows in all.
    for (const int mode : {0, 1, 2, 3}) {
        for (const qreal scale : {0.25, 1.5}) {
            QTest::addRow("layout %d, scale %g", mode, scale) << mode << scale << false;
        }
    }
    QTest::newRow("two pages, right to left") << int(vellum::TwoPagesMode) << 0.8 << true;
}

void TestDocumentViewNavigation::scrollTrackingMatchesWrapAroundVisit()
{
    QFETCH(int, layoutMode);
    QFETCH(qreal, scaleFactor);
    QFETCH(bool, rightToLeft);

    {
        const auto settings = viewerStore();
        settings->setValue(QStringLiteral("documentView/continuousMode"), true);
        settings->setValue(QStringLiteral("documentView/layoutMode"), layoutMode);
        settings->setValue(QStringLiteral("documentView/scaleFactor"), scaleFactor);
        settings->setValue(QStringLiteral("documentView/rightToLeftMode"), rightToLeft);
    }
    Settings::instance()->documentView().setPagesPerRow(3);

    // Pages of very different sizes, so that rows are ragged and some pages are tall and narrow.
    const QList<QSizeF> sizes = {QSizeF(612, 792),  QSizeF(842, 595), QSizeF(420, 595), QSizeF(300, 1400),
                                 QSizeF(1800, 300), QSizeF(595, 842), QSizeF(200, 200)};
    FakeDocumentSpec spec;
    // Sixty-one pages cycle through the seven sizes, so the rows never line up evenly.
    for (int index = 0; index < 61; ++index) {
        spec.pages.append(leaftest::pageOfSize(sizes.at(index % sizes.size())));
    }

    DocumentView view;
    QVERIFY(openShown(view, QSize(700, 500), m_dir.filePath(QStringLiteral("ragged.pdf")),
                      new FakeDocument(spec)));
    // The pages beyond the first few come with their sizes in the background.
    QTRY_VERIFY(view.allPagesArrived());

    QScrollBar* vertical = view.verticalScrollBar();
    QScrollBar* horizontal = view.horizontalScrollBar();
    // The document must be many viewports tall for the walk to cross many rows.
    QVERIFY(vertical->maximum() > 10 * view.viewport()->height());

    // Small steps down, jumps across the document both ways, small steps up, with the view moved
    // sideways now and then.
    const int range = vertical->maximum();
    // Steps are a seventh and a ninth of the viewport, but at least 7 and 5 px. A 490 px viewport
    // gives 70 down and 54 up.
    const int stepDown = qMax(7, view.viewport()->height() / 7);
    const int stepUp = qMax(5, view.viewport()->height() / 9);
    QList<int> positions;
    for (int k = 0; k < 80; ++k) {
        positions << k * stepDown;
    }
    // Long jumps go to the end, the middle, the top and other fractions, so that the wrap-around
    // order matters.
    positions << range << range / 2 << 0 << range / 3 << 2 * range / 3 << range / 7;
    for (int k = 0; k < 80; ++k) {
        positions << range - k * stepUp;
    }

    int moved = 0;
    for (int step = 0; step < positions.size(); ++step) {
        if (step % 5 == 0 && horizontal->maximum() > 0) {
            // Every fifth step moves the view sideways to 0, 1/3, 2/3 or all of the horizontal
            // range in turn, since (step / 5) % 4 runs 0 to 3.
            horizontal->setValue(horizontal->maximum() * ((step / 5) % 4) / 3);
        }
        const int previous = view.currentPage();
        vertical->setValue(positions.at(step));
        // The reference starts its visit from the page that was current before this scroll, just
        // as tracking must.
        const int expected = wrapAroundCurrentPage(view, previous);
        QVERIFY2(view.currentPage() == expected,
                 qPrintable(QStringLiteral("at %1 from page %2: %3, expected %4")
                                .arg(positions.at(step))
                                .arg(previous)
                                .arg(view.currentPage())
                                .arg(expected)));
        moved += previous != expected ? 1 : 0;
    }
    // Guards against a walk that never changed page, which would make the comparison above pass
    // trivially.
    QVERIFY2(moved > 5, qPrintable(QString::number(moved)));
}

// A temporary highlight shown while an earlier one still shows stays its full time: the earlier one's
// timer does not hide it.
void TestDocumentViewNavigation::newerTemporaryHighlightStaysItsFullTime()
{
    constexpr int kDurationMs = 1500;
    // A 1500 ms duration makes half a duration, 750 ms, long enough to tell the two highlights
    // apart.
    Settings::instance()->documentView().setHighlightDuration(kDurationMs);

    DocumentView view;
    QVERIFY(openShown(view, QSize(500, 400), fixture("text-12pages.pdf")));
    const QGraphicsRectItem* highlight = view.searchHighlight();

    // The earlier one must still show when the newer one comes: a wait that a busy machine stretches past
    // its time is tried again.
    for (int attempt = 0;; ++attempt) {
        view.temporaryHighlight(1, QRectF(72, 100, 100, 20));
        QVERIFY(highlight->isVisible());
        QElapsedTimer sinceEarlier;
        sinceEarlier.start();
        QTest::qWait(kDurationMs / 2);
        if (highlight->isVisible()) {
            break;
        }
        // The first highlight may only have vanished if the wait really stretched to at least 1350
        // ms, which is 90 % of its time. After five such attempts the test is skipped instead of
        // failing.
        QVERIFY2(sinceEarlier.elapsed() >= kDurationMs * 9 / 10,
                 qPrintable(QString::number(sinceEarlier.elapsed())));
        if (attempt == 4) {
            QSKIP("the machine was too busy to show a highlight while an earlier one still showed");
        }
    }

    QElapsedTimer clock;
    clock.start();
    // The second highlight must stay visible for at least 90 % of its own full duration, counted
    // from now, whatever happened to the first one's timer.
    view.temporaryHighlight(1, QRectF(72, 300, 100, 20));
    QTRY_VERIFY_WITH_TIMEOUT(!highlight->isVisible(), 10 * kDurationMs);
    QVERIFY2(clock.elapsed() >= kDurationMs * 9 / 10, qPrintable(QString::number(clock.elapsed())));
}

void TestDocumentViewNavigation::centeringOnHighlightKeepsCurrentPage()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    // A short duration keeps the wait for the highlight to vanish short.
    Settings::instance()->documentView().setHighlightDuration(100);

    DocumentView view;
    QVERIFY(openShown(view, QSize(500, 400), fixture("text-12pages.pdf")));
    NavigationLog log(&view);

    // A spot low on page 9, far from page 1: the view scrolls there, the current page stays.
    const QRectF spot(400, 600, -100, -20);
    const int before = view.verticalScrollBar()->value();
    view.temporaryHighlight(9, spot);
    QVERIFY(view.verticalScrollBar()->value() > before);
    QCOMPARE(view.currentPage(), 1);
    QCOMPARE(log.take(), QStringList());

    const QGraphicsRectItem* highlight = view.searchHighlight();
    const PageItem* nine = view.pageItems().at(8);
    QVERIFY(highlight->isVisible());
    // The rectangle with negative size is kept normalized in page coordinates, giving (300, 580,
    // 100, 20).
    QCOMPARE(highlight->rect(), spot.normalized());
    // The expected scene rectangle maps the normalized spot through the page item's own transform
    // and then into the scene.
    const QRectF expected = nine->mapRectToScene(nine->transform().mapRect(spot.normalized()));
    QVERIFY(qAbs(highlight->sceneBoundingRect().center().x() - expected.center().x()) < 1.0);
    QVERIFY(qAbs(highlight->sceneBoundingRect().center().y() - expected.center().y()) < 1.0);
    QVERIFY(view.mapToScene(view.viewport()->rect()).boundingRect().contains(expected));

    // Nothing for a null rectangle or a page outside the document.
    view.temporaryHighlight(1, QRectF(10, 10, 0, 0));
    view.temporaryHighlight(13, QRectF(10, 10, 5, 5));
    // Neither ignored call replaced the stored rectangle.
    QCOMPARE(highlight->rect(), spot.normalized());

    QTRY_VERIFY(!highlight->isVisible());

    // Scrolling by hand afterwards tracks the page again.
    view.verticalScrollBar()->setValue(int(nine->sceneBoundingRect().top()));
    QCOMPARE(view.currentPage(), 9);
}

void TestDocumentViewNavigation::rotation()
{
    // Scale 2 doubles the page sizes used in the size check below.
    viewerStore()->setValue(QStringLiteral("documentView/scaleFactor"), 2.0);

    DocumentView view;
    QVERIFY(openShown(view, QSize(500, 400), fixture("text-12pages.pdf")));
    view.jumpToPage(3, false, 0.4, 0.4);
    NavigationLog log(&view);

    // Turning left from 0 wraps to 270. Two right turns from there give 90.
    view.rotateLeft();
    QCOMPARE(view.rotation(), vellum::Rotation270);
    view.rotateRight();
    view.rotateRight();
    QCOMPARE(view.rotation(), vellum::Rotation90);
    view.setRotation(vellum::Rotation270);
    view.rotateRight();
    QCOMPARE(view.rotation(), vellum::Rotation0);
    // Each change of rotation emits one signal, with values 0, 1 and 3 for 0°, 90° and 270°.
    QCOMPARE(log.take(), (QStringList{"rotation 3", "rotation 0", "rotation 1", "rotation 3", "rotation 0"}));

    // Every page turns, and the view shows the current page from its top-left corner.
    view.rotateRight();
    const PageItem* item = view.pageItems().at(2);
    for (PageItem* pageItem : view.pageItems()) {
        QCOMPARE(pageItem->renderParam().rotation(), vellum::Rotation90);
    }
    // A 612 × 792 point page at scale 2 is 1224 × 1584, and a quarter turn swaps the two sides.
    QCOMPARE(item->fullBoundingRect().size(), QSizeF(1584.0, 1224.0));
    QCOMPARE(view.currentPage(), 3);
    const QPointF corner = view.mapToScene(QPoint(0, 0));
    QVERIFY(qAbs(corner.x() - item->sceneBoundingRect().left()) <= 1.0);
    QVERIFY(qAbs(corner.y() - item->sceneBoundingRect().top()) <= 1.0);

    // The rotation lives only as long as the view.
    QVERIFY(!viewerStore()->contains(QStringLiteral("documentView/rotation")));
    DocumentView next;
    // A fresh view starts unturned because the rotation was never written to the settings.
    QCOMPARE(next.rotation(), vellum::Rotation0);
}

void TestDocumentViewNavigation::rotationOfOnePage()
{
    viewerStore()->setValue(QStringLiteral("documentView/scaleFactor"), 2.0);

    DocumentView view;
    QVERIFY(openShown(view, QSize(500, 400), fixture("text-12pages.pdf")));
    view.jumpToPage(3, false, 0.3, 0.6);
    const QPointF before = relativeCorner(view);
    NavigationLog log(&view);

    // The same relative spot of the current page stays at the corner, within the pixel that each
    // re-layout may round away.
    const QList<PageItem*>& items = view.pageItems();
    view.rotatePageRight(3);
    const QPointF after = relativeCorner(view);
    QVERIFY(qAbs(after.x() - before.x()) * items.at(2)->fullBoundingRect().width() <= 1.0);
    QVERIFY(qAbs(after.y() - before.y()) * items.at(2)->fullBoundingRect().height() <= 1.0);

    // Page 3 goes right to 180° and back left to 90°. Pages 0 and 13 lie outside the document and
    // are ignored.
    view.rotatePageRight(3);
    view.rotatePageLeft(3);
    view.rotatePageLeft(0);
    view.rotatePageRight(13);
    // Turning single pages emits none of the view's navigation signals.
    QCOMPARE(log.take(), QStringList());
    QCOMPARE(view.effectiveRotationForPage(3), vellum::Rotation90);
    // A page outside the document reports no rotation.
    QCOMPARE(view.effectiveRotationForPage(13), vellum::Rotation0);

    QCOMPARE(items.at(2)->renderParam().rotation(), vellum::Rotation90);
    QCOMPARE(items.at(1)->renderParam().rotation(), vellum::Rotation0);

    // Four left turns from one make a full turn back to one; with the view at three, (3 + 1) mod 4 = 0.
    for (int i = 0; i < 4; ++i) {
        view.rotatePageLeft(3);
    }
    view.setRotation(vellum::Rotation270);
    QCOMPARE(view.effectiveRotationForPage(3), vellum::Rotation0);
    QCOMPARE(items.at(2)->renderParam().rotation(), vellum::Rotation0);
    // Page 2 has no turn of its own, so it takes the view's 270° unchanged.
    QCOMPARE(items.at(1)->renderParam().rotation(), vellum::Rotation270);

    // A new document starts with no page turned.
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    view.setRotation(vellum::Rotation0);
    QCOMPARE(view.effectiveRotationForPage(3), vellum::Rotation0);
}

void TestDocumentViewNavigation::rotatedAndZoomedPageIsPainted()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);

    DocumentView view;
    QVERIFY(openShown(view, QSize(700, 500), fixture("text-12pages.pdf")));

    view.rotateRight();
    view.zoomIn();
    // One zoom step from 1.0 multiplies the factor by 1.1.
    QCOMPARE(view.scaleFactor(), 1.1);

    // Turned clockwise, the text lines of page 1 run downwards near the page's right edge, which is now
    // at the top-left of the view.
    const PageItem* item = view.pageItems().at(0);
    const QRect page = view.mapFromScene(item->sceneBoundingRect()).boundingRect();
    // The area is clipped to the viewport so that pixel counting never reads outside the grabbed
    // image.
    const QRect text = QRect(page.right() - 330, page.top() + 80, 260, 300) & view.viewport()->rect();
    QVERIFY(!text.isEmpty());

    QImage image;
    // Rendering is asynchronous, so the viewport is grabbed again until the text area holds more
    // than 500 dark pixels, for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((image = view.viewport()->grab().toImage(), darkPixels(image, text) > 500),
                             20000);
    // A spot just inside the page's top-left corner is expected to be blank, white page.
    QCOMPARE(image.pixelColor(page.left() + 20, page.top() + 20), QColor(Qt::white));

    QVERIFY(leaftest::saveScreenshot(image, QStringLiteral("documentview-rotated-zoomed.png")));
}

void TestDocumentViewNavigation::zoomSteps()
{
    // Starting at 49 means one step, giving 53.9, would overshoot the maximum of 50.
    viewerStore()->setValue(QStringLiteral("documentView/scaleFactor"), 49.0);

    DocumentView view;
    view.resize(500, 400);
    QVERIFY(view.open(fixture("short-text.pdf")));
    NavigationLog log(&view);

    // Capped at the maximum, not 53.9; at the maximum nothing more happens.
    view.zoomIn();
    QCOMPARE(view.scaleFactor(), 50.0);
    view.zoomIn();
    QCOMPARE(log.take(), QStringList{"scaleFactor 50"});

    view.originalSize();
    QCOMPARE(view.scaleFactor(), 1.0);
    view.setScaleFactor(0.105);
    // 0.105 / 1.1 is about 0.095, which is clamped to the minimum of 0.1. The second zoomOut then
    // changes nothing and emits nothing.
    view.zoomOut();
    QCOMPARE(view.scaleFactor(), 0.1);
    view.zoomOut();
    QCOMPARE(log.take(), (QStringList{"scaleFactor 1", "scaleFactor 0.105", "scaleFactor 0.1"}));

    // From a fit mode, the step starts from the factor that fitting gave the current page.
    view.setScaleMode(vellum::FitToPageWidthMode);
    const qreal fitted = view.pageItems().at(0)->renderParam().scaleFactor();
    QVERIFY(!qFuzzyCompare(fitted, 0.1));
    log.take();
    view.zoomIn();
    QCOMPARE(view.scaleMode(), vellum::ScaleFactorMode);
    QVERIFY(qFuzzyCompare(view.scaleFactor(), 1.1 * fitted));
    // The new factor is emitted before the switch to ScaleFactorMode, which is value 0.
    QCOMPARE(log.take(), (QStringList{QStringLiteral("scaleFactor %1").arg(1.1 * fitted), "scaleMode 0"}));

    view.setScaleMode(vellum::FitToPageSizeMode);
    const qreal fittedToPage = view.pageItems().at(0)->renderParam().scaleFactor();
    view.zoomOut();
    QCOMPARE(view.scaleMode(), vellum::ScaleFactorMode);
    QVERIFY(qFuzzyCompare(view.scaleFactor(), fittedToPage / 1.1));

    // Back to the original size from a fit mode.
    view.setScaleMode(vellum::FitToPageWidthMode);
    view.originalSize();
    QCOMPARE(view.scaleMode(), vellum::ScaleFactorMode);
    // originalSize also leaves the fit mode and renders the page at exactly 1.0.
    QCOMPARE(view.pageItems().at(0)->renderParam().scaleFactor(), 1.0);
}

void TestDocumentViewNavigation::zoomToSelection_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QRectF>("band");
    QTest::addColumn<qreal>("maximum");  // of the settings
    QTest::addColumn<qreal>("expected"); // 0: computed from the view; -1: refused

    QTest::newRow("quarter of the page") << QSize(600, 500) << QRectF(0.25, 0.3, 0.5, 0.2) << 50.0 << 0.0;
    // The band needs a factor far above 50. Even with the setting at 200, the result is capped at
    // 50.
    QTest::newRow("needs more than 50") << QSize(600, 500) << QRectF(0.5, 0.5, 0.001, 0.001) << 200.0 << 50.0;
    // Fitting the whole page into a 60 × 60 view needs about 50 / 792, which is well below the 0.1
    // that zoomOut stops at, so the zoom is refused.
    QTest::newRow("below the minimum") << QSize(60, 60) << QRectF(0.0, 0.0, 1.0, 1.0) << 50.0 << -1.0;
    // A band of zero width is refused.
    QTest::newRow("empty band") << QSize(600, 500) << QRectF(0.2, 0.2, 0.0, 0.3) << 50.0 << -1.0;
}

void TestDocumentViewNavigation::zoomToSelection()
{
    QFETCH(QSize, viewSize);
    QFETCH(QRectF, band);
    QFETCH(qreal, maximum);
    QFETCH(qreal, expected);

    viewerStore()->setValue(QStringLiteral("documentView/maximumScaleFactor"), maximum);
    viewerStore()->setValue(QStringLiteral("documentView/scaleMode"), int(vellum::FitToPageSizeMode));
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);

    DocumentView view;
    QVERIFY(openShown(view, viewSize, fixture("text-12pages.pdf")));
    PageItem* item = view.pageItems().at(5);
    NavigationLog log(&view);

    if (expected == 0.0) {
        // The fit factor is the space left, divided by the page's 612 × 792 points and by the
        // band's fraction, on each axis, keeping the smaller. For a 600 × 500 viewport and the
        // quarter band: (600 − 16) / 612 / 0.5 ≈ 1.91 and (500 − 10) / 792 / 0.2 ≈ 3.09, so 1.91.
        const qreal width = (view.viewport()->width() - 6 - 10) / 612.0 / band.width();
        const qreal height = (view.viewport()->height() - 10) / 792.0 / band.height();
        expected = qMin(width, height);
    }

    // Emits the page item's signal directly, with a page number and a band given as fractions of
    // that page.
    emit item->events()->zoomToSelection(6, band);

    if (expected < 0.0) {
        // A refused zoom emits nothing and keeps the fit mode.
        QCOMPARE(log.take(), QStringList());
        QCOMPARE(view.scaleMode(), vellum::FitToPageSizeMode);
        return;
    }

    QVERIFY(qFuzzyCompare(view.scaleFactor(), expected));
    QCOMPARE(view.scaleMode(), vellum::ScaleFactorMode);
    QCOMPARE(view.currentPage(), 6);
    // The band's top-left corner is at the view's, unrecorded.
    const QPointF corner = relativeCorner(view);
    QVERIFY(qAbs(corner.x() - band.left()) * item->fullBoundingRect().width() <= 1.0);
    QVERIFY(qAbs(corner.y() - band.top()) * item->fullBoundingRect().height() <= 1.0);
    // Zooming to a band moves the view without recording a jump.
    QVERIFY(view.pastJumps().isEmpty());
}

void TestDocumentViewNavigation::prefetchRangeAndBudget_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("tiled");
    QTest::addColumn<QList<int>>("rendered"); // page numbers

    // Range (10, 11), budget 1: pages 10 and 11 exceed it, so page 9 and the rest wait.
    QTest::newRow("distance 1") << 1 << false << QList<int>{10, 11};
    // Range (9, 12), budget 3: 10, 11 and 12 fit, the way back passes 10 again and starts 9, which
    // exceeds it.
    QTest::newRow("distance 2") << 2 << false << QList<int>{9, 10, 11, 12};
    // Range (8, 14), budget 6, four tiles a page: page 11 brings the count to 8, and nothing follows.
    QTest::newRow("budget of tiles") << 4 << true << QList<int>{10, 11};
}

void TestDocumentViewNavigation::prefetchRangeAndBudget()
{
    QFETCH(int, distance);
    QFETCH(bool, tiled);
    QFETCH(QList<int>, rendered);

    viewerStore()->setValue(QStringLiteral("pageItem/useTiling"), tiled);
    viewerStore()->setValue(QStringLiteral("pageItem/tileSize"), 400);
    // The store is synced so that the tiling settings take effect before the view is built.
    Settings::instance()->sync();
    Settings::instance()->documentView().setPrefetchDistance(distance);
    // With 400-pixel tiles each page of this size is expected to split into four tiles, as the
    // check below confirms.
    const int tilesPerPage = tiled ? 4 : 1;

    // Hidden, the view paints nothing: every render comes from prefetching.
    auto* document = new FakeDocument(20);
    DocumentView view;
    view.resize(600, 500);
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("twenty.pdf")), document));
    // The renders of this jump are finished and the counters reset, so only the prefetch's calls
    // are counted.
    view.jumpToPage(10);
    leaftest::finishRenders();
    document->resetCalls();
    QCOMPARE(vellum::ItemsTestAccess::tiles(*view.pageItems().at(9)).size(), tilesPerPage);

    // Held renders keep running, so that the second pass finds the current page's render in progress.
    document->renderGate().close();
    DocumentViewTestAccess::onPrefetchTimeout(view);
    // Waits until the expected number of renders, pages × tiles per page, are held at the gate.
    QVERIFY(document->renderGate().waitForHeld(int(rendered.size()) * tilesPerPage));
    document->renderGate().open();
    vellum::WorkerPools::waitForDone();

    QList<int> pages;
    for (const leaftest::FakeRenderCall& call : document->renderLog()) {
        // The render log numbers pages from 0. Sorting and removing duplicates leaves each page
        // once, however many tiles it had.
        pages << call.page + 1;
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    QCOMPARE(pages, rendered);
    // The exact call count shows that no page or tile was rendered twice.
    QCOMPARE(document->calls(leaftest::FakeCall::Render), int(rendered.size()) * tilesPerPage);
}

void TestDocumentViewNavigation::timersPrefetchAndPrewarm()
{
    // Prefetching is switched on here. The view is never shown, so the renders come from its own
    // timers.
    Settings::instance()->documentView().setPrefetch(true);

    auto* document = new FakeDocument(6);
    DocumentView view;
    view.resize(600, 500);
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("six.pdf")), document));

    // Page 1 and the next one are rendered ahead without being shown.
    QTRY_VERIFY(document->calls(leaftest::FakeCall::Render, 1) > 0);
    QCOMPARE(document->calls(leaftest::FakeCall::Render, 2), 0);

    // The text of a page becomes current builds its reading order a moment later.
    const PageItem* fourth = view.pageItems().at(3);
    // The reading order is not built until the page becomes current, and then only after a delay,
    // hence the polling check.
    QVERIFY(!vellum::ItemsTestAccess::textOrderBuilt(*fourth));
    view.jumpToPage(4);
    QTRY_VERIFY(vellum::ItemsTestAccess::textOrderBuilt(*fourth));
    QTRY_VERIFY(document->calls(leaftest::FakeCall::Render, 4) > 0);

    // Lets background renders finish before the view and document go away.
    vellum::WorkerPools::waitForDone();
}

int main(int argc, char** argv)
{
    // One point is one pixel at scale 1.
    qputenv("QT_FONT_DPI", "72");
    // Widgets need a QApplication, and it must exist after the DPI variable is set.
    QApplication app(argc, argv);
    TestDocumentViewNavigation test;
    // Runs every private slot of the test object with the command-line options.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentviewnavigation.moc"
