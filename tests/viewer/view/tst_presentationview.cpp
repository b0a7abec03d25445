/*
 * Tests `PresentationView`, the frameless full-screen view that shows one page of a document at a
 * time. The `Presentation` helper turns a fake document into shared pages and a view over them. It
 * can show the view at a fixed size and list the page items the view has made and the pages the
 * document was asked to render. Tests drive the view through its slots, key clicks, wheel events
 * and the link signal of its items, then compare a one-line summary from `state`. Settings the
 * view reads at construction are written to `viewerStore` and synced before the view is made.
 * `init` resets them, `cleanup` delivers pending renders, and `main` pins the font DPI to 72 so
 * that one point is one pixel.
 */
#include "documentviewfixture.h"
#include "fakedocument.h"
#include "items/pageitem.h"
#include "items/pageitemevents.h"
#include "itemstestaccess.h"
#include "settings/settings.h"
#include "sharedpages.h"
#include "view/presentationview.h"
#include "workerpools.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using leaftest::viewerStore;
using vellum::PageItem;
using vellum::PresentationView;
using vellum::Settings;

namespace {

// A presentation over the pages of a fake document, which its pages share as the program's do.
struct Presentation
{
    // Makes a fake document of `pageCount` pages, each built from the same page spec.
    explicit Presentation(int pageCount, const FakePageSpec& page = FakePageSpec())
        : Presentation(new FakeDocument(pageCount, page))
    {
    }

    // The shared pointer takes ownership of the fake document. `pages` keeps plain pointers to the
    // shown pages, so tests can compare them with the page of each item.
    explicit Presentation(FakeDocument* fakeDocument) : document(fakeDocument)
    {
        QList<vellum::SharedPage> shown;
        for (int index = 0; index < document->numberOfPages(); ++index) {
            shown.append(leaftest::sharedPage(document, index));
            pages.append(shown.constLast().get());
        }
        view = std::make_unique<PresentationView>(shown);
    }

    // Shown as a plain window of the given size, so that the fit arithmetic does not depend on the screen.
    bool showAt(const QSize& size)
    {
        // The view starts in the full-screen state; clearing it first lets `resize` set the window
        // to exactly the size asked.
        view->setWindowState(Qt::WindowNoState);
        view->resize(size);
        view->show();
        // True only when the window is exposed and its viewport has exactly the asked size. The
        // fit numbers in the tests rely on both.
        return QTest::qWaitForWindowExposed(view.get()) && view->viewport()->size() == size;
    }

    // The items the view has made so far, in page order.
    QList<PageItem*> items() const { return leaftest::pageItemsOf(*view->scene()); }
    // The item of a page (from 1), null while the view has made none.
    PageItem* item(int page) const
    {
        // Linear search that turns the 1-based page into the item's 0-based index.
        for (PageItem* pageItem : items()) {
            if (pageItem->index() == page - 1) {
                return pageItem;
            }
        }
        return nullptr;
    }
    // Shows every page once, so that each has its item, and returns to the first.
    void showEveryPage()
    {
        // Untracked jumps, so this leaves the history empty.
        for (int page = 1; page <= view->numberOfPages(); ++page) {
            view->jumpToPage(page, false);
        }
        view->jumpToPage(1, false);
    }

    // Pages, from 1, that the document was asked to render.
    QList<int> renderedPages() const
    {
        // A set, because a page may be rendered more than once, for instance once per tile or
        // again after a change of parameters.
        QSet<int> pages;
        for (const leaftest::FakeRenderCall& call : document->renderLog()) {
            pages.insert(call.page + 1);
        }
        QList<int> sorted(pages.begin(), pages.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    // Members are destroyed in reverse order of declaration, so the view goes before `pages` and
    // before this reference to the document.
    std::shared_ptr<FakeDocument> document;
    QList<vellum::Model::Page*> pages;
    std::unique_ptr<PresentationView> view;
};

QString state(const PresentationView& view)
{
    // The scale is printed with 4 significant digits: for example 2 / 1.1 = 1.8181… prints as
    // 1.818. Mode 0 is the scale factor mode and mode 2 the page-size fit. ", closed" is appended
    // while the view is not visible.
    return QStringLiteral("page %1, mode %2, scale %3, rotation %4, flags %5%6")
        .arg(view.currentPage())
        .arg(int(view.scaleMode()))
        .arg(view.scaleFactor(), 0, 'g', 4)
        .arg(int(view.rotation()))
        .arg(int(view.renderFlags()))
        .arg(view.isVisible() ? QString() : QStringLiteral(", closed"));
}

void sendWheel(QWidget* viewport, QPoint angleDelta, Qt::KeyboardModifiers modifiers,
               bool* accepted = nullptr)
{
    // The wheel acts at the middle of the viewport. The pixel delta is empty, so only the angle
    // delta counts.
    const QPointF pos(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
    // The caller learns whether the view accepted the event only when it passes a flag to fill in.
    if (accepted != nullptr) {
        *accepted = event.isAccepted();
    }
}

} // namespace

class TestPresentationView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();

    void keyTable_data();
    void keyTable();
    void historyKeys();

    void wheelTable_data();
    void wheelTable();
    void wheelAtEitherEndScrollsAZoomedPage();

    void historyKeepsPastAndFuture();
    void jumpGuards();

    void linkClampsThePage_data();
    void linkClampsThePage();

    void zoomFromAFitMode();
    void originalSizeInAFitMode();
    void scaleFactorBounds_data();
    void scaleFactorBounds();
    void fitModesFitEachPage();
    void fitKeepsAUsableScale();
    void unchangedValuesEmitNothing();

    void onlyTheCurrentPageIsShown();
    void itemsOnlyForShownAndPrefetchedPages();

    void prefetchRanges_data();
    void prefetchRanges();
    void prefetchFollowsTheTimer();
    void prefetchOffRendersOnlyShownPages();

    void background_data();
    void background();
    void invertTurnsTheBackground();

    void destructionWithRendersInFlight();
};

void TestPresentationView::initTestCase()
{
    // The geometry checks below count one point as one pixel.
    QWidget widget;
    QCOMPARE(widget.logicalDpiX(), 72);
}

void TestPresentationView::init()
{
    leaftest::resetViewerSettings();
}

void TestPresentationView::cleanup()
{
    // Render results of deleted items are dropped by the dispatcher; deliver them before the next test.
    leaftest::finishRenders();
}

void TestPresentationView::construction()
{
    Presentation presentation(3);
    PresentationView& view = *presentation.view;

    QVERIFY(view.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(view.windowState().testFlag(Qt::WindowFullScreen));
    QCOMPARE(view.frameShape(), QFrame::NoFrame);
    QVERIFY(!view.acceptDrops());
    QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The default state: page 1, fitted to page size, factor 1, not yet shown.
    QCOMPARE(state(view), QStringLiteral("page 1, mode 2, scale 1, rotation 0, flags 0, closed"));
    QCOMPARE(QString::fromLatin1(view.metaObject()->className()), QStringLiteral("vellum::PresentationView"));

    // An item for the page shown, none for the others yet.
    const QList<PageItem*> items = presentation.items();
    // Construction makes an item for the first page only, placed at the scene origin.
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0)->page(), presentation.pages.at(0));
    QCOMPARE(items.at(0)->pos(), QPointF(0.0, 0.0));

    // Both short forms of the slots and signals exist for callers that connect by signature.
    const QMetaObject* meta = view.metaObject();
    QVERIFY(meta->indexOfSignal("currentPageChanged(int)") >= 0);
    QVERIFY(meta->indexOfSignal("currentPageChanged(int,bool)") >= 0);
    QVERIFY(meta->indexOfSlot("jumpToPage(int)") >= 0);
    QVERIFY(meta->indexOfSlot("jumpToPage(int,bool)") >= 0);
    QVERIFY(meta->indexOfSlot("onPagesLinkClicked(bool,int,qreal,qreal)") >= 0);
}

void TestPresentationView::keyTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("expected");

    // An empty modifier set, which is what plain keys need.
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers control(Qt::ControlModifier);
    const Qt::KeyboardModifiers controlShift(Qt::ControlModifier | Qt::ShiftModifier);
    const Qt::KeyboardModifiers keypad(Qt::KeypadModifier);

    // Every row starts on page 3 of 5 at scale factor 2 in the scale factor mode.
    const QString unchanged = QStringLiteral("page 3, mode 0, scale 2, rotation 0, flags 0");
    const QString next = QStringLiteral("page 4, mode 0, scale 2, rotation 0, flags 0");
    const QString previous = QStringLiteral("page 2, mode 0, scale 2, rotation 0, flags 0");

    QTest::newRow("Space") << int(Qt::Key_Space) << none << next;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << next;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << next;
    QTest::newRow("PageDown") << int(Qt::Key_PageDown) << none << next;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << previous;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << previous;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << previous;
    QTest::newRow("PageUp") << int(Qt::Key_PageUp) << none << previous;
    QTest::newRow("Home") << int(Qt::Key_Home) << none
                          << QStringLiteral("page 1, mode 0, scale 2, rotation 0, flags 0");
    QTest::newRow("End") << int(Qt::Key_End) << none
                         << QStringLiteral("page 5, mode 0, scale 2, rotation 0, flags 0");
    // Escape and F12 close the view and change nothing else.
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << unchanged + QStringLiteral(", closed");
    QTest::newRow("F12") << int(Qt::Key_F12) << none << unchanged + QStringLiteral(", closed");

    // Zoom steps by a factor of 1.1: 2 × 1.1 = 2.2 in, 2 / 1.1 ≈ 1.818 out. Control+0 goes back to
    // factor 1.
    QTest::newRow("Control+Up") << int(Qt::Key_Up) << control
                                << QStringLiteral("page 3, mode 0, scale 2.2, rotation 0, flags 0");
    QTest::newRow("Control+Down") << int(Qt::Key_Down) << control
                                  << QStringLiteral("page 3, mode 0, scale 1.818, rotation 0, flags 0");
    QTest::newRow("Control+0") << int(Qt::Key_0) << control
                               << QStringLiteral("page 3, mode 0, scale 1, rotation 0, flags 0");
    // Control+9 and Control+8 change only the mode and keep the stored factor 2.
    QTest::newRow("Control+9") << int(Qt::Key_9) << control
                               << QStringLiteral("page 3, mode 1, scale 2, rotation 0, flags 0");
    QTest::newRow("Control+8") << int(Qt::Key_8) << control
                               << QStringLiteral("page 3, mode 2, scale 2, rotation 0, flags 0");
    // Control+Left turns to rotation 3 and Control+Right to rotation 1, a quarter turn each way
    // from 0.
    QTest::newRow("Control+Left") << int(Qt::Key_Left) << control
                                  << QStringLiteral("page 3, mode 0, scale 2, rotation 3, flags 0");
    QTest::newRow("Control+Right") << int(Qt::Key_Right) << control
                                   << QStringLiteral("page 3, mode 0, scale 2, rotation 1, flags 0");
    // Control+I, Control+U and Control+Shift+U each set their own render flag: 1, 2 and 4.
    QTest::newRow("Control+I") << int(Qt::Key_I) << control
                               << QStringLiteral("page 3, mode 0, scale 2, rotation 0, flags 1");
    QTest::newRow("Control+U") << int(Qt::Key_U) << control
                               << QStringLiteral("page 3, mode 0, scale 2, rotation 0, flags 2");
    QTest::newRow("Control+Shift+U") << int(Qt::Key_U) << controlShift
                                     << QStringLiteral("page 3, mode 0, scale 2, rotation 0, flags 4");

    // Only the exact modifier sets of the table count.
    QTest::newRow("keypad Right") << int(Qt::Key_Right) << keypad << unchanged;
    QTest::newRow("keypad Left") << int(Qt::Key_Left) << keypad << unchanged;
    QTest::newRow("keypad PageDown") << int(Qt::Key_PageDown) << keypad << unchanged;
    QTest::newRow("Shift+Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << unchanged;
    QTest::newRow("Alt+Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::AltModifier) << unchanged;
    QTest::newRow("Control+keypad Up") << int(Qt::Key_Up) << (control | keypad) << unchanged;
    QTest::newRow("Control+Shift+I") << int(Qt::Key_I) << controlShift << unchanged;
    QTest::newRow("Shift+U") << int(Qt::Key_U) << Qt::KeyboardModifiers(Qt::ShiftModifier) << unchanged;
    QTest::newRow("Control+Alt+0") << int(Qt::Key_0) << (control | Qt::AltModifier) << unchanged;
    QTest::newRow("Control+Home") << int(Qt::Key_Home) << control << unchanged;
    QTest::newRow("Control+Escape") << int(Qt::Key_Escape) << control << unchanged;
}

void TestPresentationView::keyTable()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, expected);

    Presentation presentation(5);
    PresentationView& view = *presentation.view;
    // Shown so that key clicks reach a window with a real viewport.
    QVERIFY(presentation.showAt(QSize(400, 300)));
    view.setScaleMode(vellum::ScaleFactorMode);
    view.setScaleFactor(2.0);
    // Untracked, so the start page is not in the history when the key acts.
    view.jumpToPage(3, false);

    QTest::keyClick(&view, Qt::Key(key), modifiers);
    QCOMPARE(state(view), expected);
}

void TestPresentationView::historyKeys()
{
    Presentation presentation(10);
    PresentationView& view = *presentation.view;
    QVERIFY(presentation.showAt(QSize(400, 300)));

    view.jumpToPage(3);
    view.jumpToPage(9);

    // Control+Return goes back in the history and Control+Shift+Return goes forward.
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(view.currentPage(), 3);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(view.currentPage(), 9);

    // Enter is not Return, and the keypad modifier is one too many.
    QTest::keyClick(&view, Qt::Key_Enter, Qt::ControlModifier);
    QCOMPARE(view.currentPage(), 9);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(view.currentPage(), 9);

    // Paging keys are tracked jumps.
    QTest::keyClick(&view, Qt::Key_Home);
    QCOMPARE(view.currentPage(), 1);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(view.currentPage(), 9);
}

void TestPresentationView::wheelTable_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QVariant>("zoomModifiers");
    QTest::addColumn<QVariant>("rotateModifiers");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("accepted");

    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers control(Qt::ControlModifier);
    const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
    // An invalid variant leaves that setting alone, so the row uses the default modifiers.
    const QVariant byDefault;
    const QPoint up(0, 120);
    const QPoint down(0, -120);
    const QPoint still(0, 0);

    // Every row starts at scale factor 2 in the scale factor mode.
    QTest::newRow("Control up zooms in")
        << 3 << up << control << byDefault << byDefault
        << QStringLiteral("page 3, mode 0, scale 2.2, rotation 0, flags 0") << true;
    QTest::newRow("Control down zooms out")
        << 3 << down << control << byDefault << byDefault
        << QStringLiteral("page 3, mode 0, scale 1.818, rotation 0, flags 0") << true;
    // A zero delta counts as a downward turn: zoom out, and below that, rotate right.
    QTest::newRow("Control without delta zooms out")
        << 3 << still << control << byDefault << byDefault
        << QStringLiteral("page 3, mode 0, scale 1.818, rotation 0, flags 0") << true;
    // Horizontal deltas count too: a negative x is taken as up and a positive x as down.
    QTest::newRow("Control left counts as up")
        << 3 << QPoint(-120, 0) << control << byDefault << byDefault
        << QStringLiteral("page 3, mode 0, scale 2.2, rotation 0, flags 0") << true;
    QTest::newRow("Control right counts as down")
        << 3 << QPoint(120, 0) << control << byDefault << byDefault
        << QStringLiteral("page 3, mode 0, scale 1.818, rotation 0, flags 0") << true;
    QTest::newRow("Shift up rotates left")
        << 3 << up << shift << byDefault << byDefault
        << QStringLiteral("page 3, mode 0, scale 2, rotation 3, flags 0") << true;
    QTest::newRow("Shift down rotates right")
        << 3 << down << shift << byDefault << byDefault
        << QStringLiteral("page 3, mode 0, scale 2, rotation 1, flags 0") << true;
    QTest::newRow("Shift without delta rotates right")
        << 3 << still << shift << byDefault << byDefault
        << QStringLiteral("page 3, mode 0, scale 2, rotation 1, flags 0") << true;
    QTest::newRow("up pages back") << 3 << up << none << byDefault << byDefault
                                   << QStringLiteral("page 2, mode 0, scale 2, rotation 0, flags 0") << true;
    QTest::newRow("down pages on") << 3 << down << none << byDefault << byDefault
                                   << QStringLiteral("page 4, mode 0, scale 2, rotation 0, flags 0") << true;
    // Paging past either end does nothing, and the event is not accepted, so the view itself can
    // take it.
    QTest::newRow("up on the first page")
        << 1 << up << none << byDefault << byDefault
        << QStringLiteral("page 1, mode 0, scale 2, rotation 0, flags 0") << false;
    QTest::newRow("down on the last page")
        << 5 << down << none << byDefault << byDefault
        << QStringLiteral("page 5, mode 0, scale 2, rotation 0, flags 0") << false;
    QTest::newRow("no delta without modifiers")
        << 3 << still << none << byDefault << byDefault
        << QStringLiteral("page 3, mode 0, scale 2, rotation 0, flags 0") << false;
    QTest::newRow("Alt is in no table")
        << 3 << up << Qt::KeyboardModifiers(Qt::AltModifier) << byDefault << byDefault
        << QStringLiteral("page 3, mode 0, scale 2, rotation 0, flags 0") << false;
    // The modifiers must match a set exactly, so Control+Shift neither zooms nor rotates.
    QTest::newRow("Control+Shift is neither set")
        << 3 << up << (control | shift) << byDefault << byDefault
        << QStringLiteral("page 3, mode 0, scale 2, rotation 0, flags 0") << false;
    QTest::newRow("configured zoom modifiers")
        << 3 << up << Qt::KeyboardModifiers(Qt::AltModifier) << QVariant(int(Qt::AltModifier)) << byDefault
        << QStringLiteral("page 3, mode 0, scale 2.2, rotation 0, flags 0") << true;
    QTest::newRow("Control no longer zooms")
        << 3 << up << control << QVariant(int(Qt::AltModifier)) << byDefault
        << QStringLiteral("page 3, mode 0, scale 2, rotation 0, flags 0") << false;
    // With zoom set to Shift, Shift zooms instead of rotating, so the zoom set is checked before
    // the rotate set.
    QTest::newRow("zoom is asked first")
        << 3 << up << shift << QVariant(int(Qt::ShiftModifier)) << byDefault
        << QStringLiteral("page 3, mode 0, scale 2.2, rotation 0, flags 0") << true;
    // Once Control is free of zoom, it can be configured to rotate.
    QTest::newRow("configured rotate modifiers")
        << 3 << up << control << QVariant(int(Qt::AltModifier)) << QVariant(int(Qt::ControlModifier))
        << QStringLiteral("page 3, mode 0, scale 2, rotation 3, flags 0") << true;
}

void TestPresentationView::wheelTable()
{
    QFETCH(int, startPage);
    QFETCH(QPoint, angleDelta);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QVariant, zoomModifiers);
    QFETCH(QVariant, rotateModifiers);
    QFETCH(QString, expected);
    QFETCH(bool, accepted);

    Presentation presentation(5);
    PresentationView& view = *presentation.view;
    QVERIFY(presentation.showAt(QSize(400, 300)));
    view.setScaleMode(vellum::ScaleFactorMode);
    view.setScaleFactor(2.0);
    view.jumpToPage(startPage, false);

    // Read at each event, so a change to the store counts at once.
    if (zoomModifiers.isValid()) {
        viewerStore()->setValue(QStringLiteral("documentView/zoomModifiers"), zoomModifiers);
    }
    if (rotateModifiers.isValid()) {
        viewerStore()->setValue(QStringLiteral("documentView/rotateModifiers"), rotateModifiers);
    }

    QSignalSpy pages(&view, &vellum::PresentationView::currentPageChanged);
    bool wasAccepted = false;
    sendWheel(view.viewport(), angleDelta, modifiers, &wasAccepted);
    QCOMPARE(state(view), expected);
    // A refused event is not checked for acceptance; only rows that expect an accepted event are
    // checked.
    if (accepted) {
        QVERIFY(wasAccepted);
    }
    // Paging by wheel is a tracked jump.
    for (const QList<QVariant>& arguments : std::as_const(pages)) {
        QCOMPARE(arguments.at(1).toBool(), true);
    }
}

void TestPresentationView::wheelAtEitherEndScrollsAZoomedPage()
{
    Presentation presentation(2);
    PresentationView& view = *presentation.view;
    QVERIFY(presentation.showAt(QSize(400, 300)));
    view.setScaleMode(vellum::ScaleFactorMode);
    // At factor 3 the page is taller than the 300-pixel viewport, so the vertical scroll bar has
    // room to move.
    view.setScaleFactor(3.0);
    view.jumpToPage(2, false);

    // On the last page the wheel goes on to the view, which scrolls the zoomed page down.
    QScrollBar* scrollBar = view.verticalScrollBar();
    QVERIFY(scrollBar->maximum() > 0);
    const int before = scrollBar->value();
    sendWheel(view.viewport(), QPoint(0, -120), Qt::NoModifier);
    QCOMPARE(view.currentPage(), 2);
    QVERIFY2(scrollBar->value() > before, qPrintable(QString::number(scrollBar->value())));

    // On the first page scrolling up does the same the other way.
    view.jumpToPage(1, false);
    // Starts at the bottom, so an upward scroll has room to move.
    scrollBar->setValue(scrollBar->maximum());
    sendWheel(view.viewport(), QPoint(0, 120), Qt::NoModifier);
    QCOMPARE(view.currentPage(), 1);
    QVERIFY(scrollBar->value() < scrollBar->maximum());
}

void TestPresentationView::historyKeepsPastAndFuture()
{
    Presentation presentation(12);
    PresentationView& view = *presentation.view;
    QSignalSpy pages(&view, &vellum::PresentationView::currentPageChanged);

    view.jumpToPage(3);
    view.jumpToPage(9);
    QCOMPARE(pages.size(), 2);
    // The second argument of the signal tells whether the jump was tracked.
    QCOMPARE(pages.at(1), (QList<QVariant>{9, true}));

    // Back to 3 with 9 ahead, forward to 9 with 3 behind.
    view.jumpBackward();
    QCOMPARE(view.currentPage(), 3);
    QCOMPARE(pages.last(), (QList<QVariant>{3, false}));
    view.jumpForward();
    QCOMPARE(view.currentPage(), 9);
    QCOMPARE(pages.last(), (QList<QVariant>{9, false}));
    view.jumpBackward();
    QCOMPARE(view.currentPage(), 3);
    view.jumpBackward();
    QCOMPARE(view.currentPage(), 1);

    // A new tracked jump leaves the future alone: 3 and 9 are still ahead.
    view.jumpToPage(5);
    view.jumpForward();
    QCOMPARE(view.currentPage(), 3);
    view.jumpForward();
    QCOMPARE(view.currentPage(), 9);
    // With nothing ahead, a forward step stays put and emits nothing.
    const int emitted = int(pages.size());
    view.jumpForward();
    QCOMPARE(view.currentPage(), 9);
    QCOMPARE(pages.size(), emitted);

    // Going back retraces the tracked jumps and the forward steps: 3, 5, 1.
    view.jumpBackward();
    QCOMPARE(view.currentPage(), 3);
    view.jumpBackward();
    QCOMPARE(view.currentPage(), 5);
    view.jumpBackward();
    QCOMPARE(view.currentPage(), 1);

    // Untracked jumps do not enter the past, which is empty now.
    view.jumpToPage(7, false);
    view.jumpToPage(8, false);
    view.jumpBackward();
    QCOMPARE(view.currentPage(), 8);
}

void TestPresentationView::jumpGuards()
{
    Presentation presentation(4);
    PresentationView& view = *presentation.view;
    QSignalSpy pages(&view, &vellum::PresentationView::currentPageChanged);

    // Pages outside 1 to 4, and jumps or moves to the page already shown, emit nothing and leave
    // no history.
    view.jumpToPage(0);
    view.jumpToPage(5);
    view.jumpToPage(-1);
    view.jumpToPage(1);
    view.previousPage();
    view.firstPage();
    QCOMPARE(pages.size(), 0);
    view.jumpBackward();
    QCOMPARE(view.currentPage(), 1);

    view.lastPage();
    QCOMPARE(view.currentPage(), 4);
    // On the last page, `nextPage` and `lastPage` are no-ops, so only the single `lastPage` jump
    // from 1 emitted.
    view.nextPage();
    view.lastPage();
    QCOMPARE(pages.size(), 1);

    // A view without pages refuses everything.
    Presentation empty(0);
    QSignalSpy none(empty.view.get(), &vellum::PresentationView::currentPageChanged);
    QSignalSpy scales(empty.view.get(), &vellum::PresentationView::scaleFactorChanged);
    empty.view->lastPage();
    empty.view->nextPage();
    empty.view->zoomIn();
    empty.view->zoomOut();
    QCOMPARE(none.size(), 0);
    QCOMPARE(scales.size(), 0);
}

void TestPresentationView::linkClampsThePage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("expected");

    // A link page is clamped to the range 1 to 20 before the jump.
    QTest::newRow("page zero") << 0 << 1;
    QTest::newRow("negative") << -7 << 1;
    QTest::newRow("inside") << 13 << 13;
    QTest::newRow("last") << 20 << 20;
    QTest::newRow("beyond the end") << 500 << 20;
}

void TestPresentationView::linkClampsThePage()
{
    QFETCH(int, page);
    QFETCH(int, expected);

    Presentation presentation(20);
    PresentationView& view = *presentation.view;
    // Untracked, so the link jump is the only entry in the history.
    view.jumpToPage(10, false);

    // The page items' signal, as a click on a link of any page gives it.
    PageItem* item = presentation.item(10);
    // Emits the `linkClicked` signal of the item's events object directly, with the target page as
    // the second argument.
    QVERIFY(QMetaObject::invokeMethod(item->events(), "linkClicked", Q_ARG(bool, true), Q_ARG(int, page),
                                      Q_ARG(qreal, 0.5), Q_ARG(qreal, 0.5)));
    QCOMPARE(view.currentPage(), expected);

    // A tracked jump: going back returns to page 10.
    view.jumpBackward();
    QCOMPARE(view.currentPage(), 10);
}

void TestPresentationView::zoomFromAFitMode()
{
    // A page of 500 x 1000 points fits a 400 x 800 window at 0.8.
    Presentation presentation(2, leaftest::pageOfSize(QSizeF(500, 1000)));
    PresentationView& view = *presentation.view;
    QVERIFY(presentation.showAt(QSize(400, 800)));
    QCOMPARE(view.scaleMode(), vellum::FitToPageSizeMode);
    QCOMPARE(presentation.items().at(0)->renderParam().scaleFactor(), 0.8);

    QSignalSpy modes(&view, &vellum::PresentationView::scaleModeChanged);
    QSignalSpy scales(&view, &vellum::PresentationView::scaleFactorChanged);
    // Zooming from a fit mode starts from the fitted 0.8, giving 0.8 × 1.1 = 0.88, and switches to
    // the scale factor mode with one signal of each kind.
    view.zoomIn();
    QCOMPARE(view.scaleMode(), vellum::ScaleFactorMode);
    QCOMPARE(view.scaleFactor(), 0.88);
    QCOMPARE(presentation.items().at(0)->renderParam().scaleFactor(), 0.88);
    QCOMPARE(modes.size(), 1);
    QCOMPARE(scales.size(), 1);

    // Out again from the fitted scale of the width mode: 400 / 500 = 0.8.
    view.setScaleMode(vellum::FitToPageWidthMode);
    QCOMPARE(presentation.items().at(0)->renderParam().scaleFactor(), 0.8);
    view.zoomOut();
    QCOMPARE(view.scaleMode(), vellum::ScaleFactorMode);
    // 0.8 / 1.1 is not exactly representable, hence the fuzzy compare.
    QVERIFY(qFuzzyCompare(view.scaleFactor(), 0.8 / 1.1));

    // The bounds hold in both directions.
    viewerStore()->setValue(QStringLiteral("documentView/maximumScaleFactor"), 0.9);
    view.setScaleMode(vellum::FitToPageSizeMode);
    view.zoomIn();
    QCOMPARE(view.scaleFactor(), 0.88);
    view.zoomIn();
    QCOMPARE(view.scaleFactor(), 0.9);
}

void TestPresentationView::originalSizeInAFitMode()
{
    Presentation presentation(2, leaftest::pageOfSize(QSizeF(500, 1000)));
    PresentationView& view = *presentation.view;
    QVERIFY(presentation.showAt(QSize(400, 800)));

    QSignalSpy modes(&view, &vellum::PresentationView::scaleModeChanged);
    QSignalSpy scales(&view, &vellum::PresentationView::scaleFactorChanged);
    // Control+0 switches to the scale factor mode. The factor is already 1, so only the mode
    // signal fires.
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(scales.size(), 0);
    QCOMPARE(modes.size(), 1);
    QCOMPARE(view.scaleMode(), vellum::ScaleFactorMode);
    QCOMPARE(presentation.items().at(0)->renderParam().scaleFactor(), 1.0);

    // Control+8 in the page-size mode does nothing and says nothing.
    QTest::keyClick(&view, Qt::Key_8, Qt::ControlModifier);
    QCOMPARE(modes.size(), 2);
    QTest::keyClick(&view, Qt::Key_8, Qt::ControlModifier);
    QCOMPARE(modes.size(), 2);
    // Back in the page-size fit, the item is laid out at 0.8 again.
    QCOMPARE(presentation.items().at(0)->renderParam().scaleFactor(), 0.8);
}

void TestPresentationView::scaleFactorBounds_data()
{
    QTest::addColumn<qreal>("scaleFactor");
    QTest::addColumn<bool>("taken");

    // Bounds are inclusive at 0.1 and 50. Values outside them, NaN and infinity are refused
    // silently, and the factor stays at its default of 1.
    QTest::newRow("minimum") << 0.1 << true;
    QTest::newRow("maximum") << 50.0 << true;
    QTest::newRow("below") << 0.0999 << false;
    QTest::newRow("above") << 50.001 << false;
    QTest::newRow("zero") << 0.0 << false;
    QTest::newRow("negative") << -2.0 << false;
    QTest::newRow("NaN") << qQNaN() << false;
    QTest::newRow("infinity") << qInf() << false;
}

void TestPresentationView::scaleFactorBounds()
{
    QFETCH(qreal, scaleFactor);
    QFETCH(bool, taken);

    Presentation presentation(1);
    PresentationView& view = *presentation.view;
    QSignalSpy scales(&view, &vellum::PresentationView::scaleFactorChanged);

    view.setScaleFactor(scaleFactor);
    QCOMPARE(scales.size(), taken ? 1 : 0);
    QCOMPARE(view.scaleFactor(), taken ? scaleFactor : 1.0);
}

void TestPresentationView::fitModesFitEachPage()
{
    FakeDocumentSpec spec;
    spec.pages = {leaftest::pageOfSize(QSizeF(500, 1000)), leaftest::pageOfSize(QSizeF(1000, 250)),
                  leaftest::pageOfSize(QSizeF(200, 200))};
    Presentation presentation(new FakeDocument(spec));
    PresentationView& view = *presentation.view;
    QVERIFY(presentation.showAt(QSize(400, 800)));
    presentation.showEveryPage();

    const auto scales = [&presentation] {
        QList<qreal> result;
        for (const PageItem* item : presentation.items()) {
            result.append(item->renderParam().scaleFactor());
        }
        return result;
    };

    // Page-size fit in 400 × 800: 500 × 1000 gives min(0.8, 0.8) = 0.8, 1000 × 250 gives min(0.4,
    // 3.2) = 0.4, and 200 × 200 gives min(2, 4) = 2. Width binds every time, so the width mode
    // gives the same numbers.
    QCOMPARE(scales(), (QList<qreal>{0.8, 0.4, 2.0}));
    view.setScaleMode(vellum::FitToPageWidthMode);
    QCOMPARE(scales(), (QList<qreal>{0.8, 0.4, 2.0}));

    // A quarter turn swaps the page's sides: 1000 x 500 fits at 0.4 by width, 250 x 1000 at 1.6.
    view.setRotation(vellum::Rotation90);
    QCOMPARE(scales(), (QList<qreal>{0.4, 1.6, 2.0}));
    view.setScaleMode(vellum::FitToPageSizeMode);
    // Rotated, the page-size fit gives min(0.4, 1.6) = 0.4 for 1000 × 500 and min(1.6, 0.8) = 0.8
    // for 250 × 1000.
    QCOMPARE(scales(), (QList<qreal>{0.4, 0.8, 2.0}));

    // A new window size fits again.
    view.resize(200, 800);
    // QTRY because the resize reaches the view through events. In 200 × 800: min(0.2, 1.6) = 0.2,
    // min(0.8, 0.8) = 0.8, min(1, 4) = 1.
    QTRY_COMPARE(scales(), (QList<qreal>{0.2, 0.8, 1.0}));

    // In the scale factor mode every page takes the view's factor.
    view.setScaleMode(vellum::ScaleFactorMode);
    // The stored factor is still the default 1, since nothing has set it yet.
    QCOMPARE(scales(), (QList<qreal>{1.0, 1.0, 1.0}));
    view.setScaleFactor(1.5);
    QCOMPARE(scales(), (QList<qreal>{1.5, 1.5, 1.5}));
}

void TestPresentationView::fitKeepsAUsableScale()
{
    // A page without size, or a window without room, would give an infinite or zero scale.
    FakeDocumentSpec spec;
    spec.pages = {leaftest::pageOfSize(QSizeF(0, 0)), leaftest::pageOfSize(QSizeF(500, 1000))};
    Presentation presentation(new FakeDocument(spec));
    PresentationView& view = *presentation.view;
    QVERIFY(presentation.showAt(QSize(400, 800)));
    presentation.showEveryPage();
    // The empty first page is laid out at 0.1, the minimum factor, rather than at an infinite
    // scale.
    QCOMPARE(presentation.item(1)->renderParam().scaleFactor(), 0.1);
    QCOMPARE(presentation.item(2)->renderParam().scaleFactor(), 0.8);

    view.resize(0, 0);
    // A zero-size window would give factor 0; it is held at 0.1 as well.
    QTRY_COMPARE(presentation.item(2)->renderParam().scaleFactor(), 0.1);
}

void TestPresentationView::unchangedValuesEmitNothing()
{
    Presentation presentation(2);
    PresentationView& view = *presentation.view;
    QSignalSpy modes(&view, &vellum::PresentationView::scaleModeChanged);
    QSignalSpy scales(&view, &vellum::PresentationView::scaleFactorChanged);
    QSignalSpy rotations(&view, &vellum::PresentationView::rotationChanged);
    QSignalSpy flags(&view, &vellum::PresentationView::renderFlagsChanged);

    view.setScaleMode(vellum::FitToPageSizeMode);
    // Out-of-range mode values are ignored, and a factor differing from the current one by 1e-14
    // counts as unchanged.
    view.setScaleMode(vellum::ScaleMode(3));
    view.setScaleMode(vellum::ScaleMode(-1));
    view.setScaleFactor(1.0);
    view.setScaleFactor(1.0 + 1e-14);
    view.setRotation(vellum::Rotation0);
    view.setRenderFlags(vellum::RenderFlags());
    QCOMPARE(modes.size() + scales.size() + rotations.size() + flags.size(), 0);

    // Rotating always changes the value; four turns come back to the start.
    for (int turn = 0; turn < 4; ++turn) {
        view.rotateRight();
    }
    QCOMPARE(view.rotation(), vellum::Rotation0);
    QCOMPARE(rotations.size(), 4);
    // From rotation 0 a left turn wraps to 270, and a second one gives 180.
    view.rotateLeft();
    QCOMPARE(view.rotation(), vellum::Rotation270);
    view.rotateLeft();
    QCOMPARE(view.rotation(), vellum::Rotation180);

    // A new factor outside the scale factor mode is stored and announced but lays nothing out.
    const qreal fitted = presentation.items().at(0)->renderParam().scaleFactor();
    view.setScaleFactor(3.0);
    QCOMPARE(scales.size(), 1);
    QCOMPARE(presentation.items().at(0)->renderParam().scaleFactor(), fitted);
}

void TestPresentationView::onlyTheCurrentPageIsShown()
{
    FakeDocumentSpec spec;
    spec.pages = {leaftest::pageOfSize(QSizeF(300, 200)), leaftest::pageOfSize(QSizeF(100, 400)),
                  leaftest::pageOfSize(QSizeF(200, 200))};
    Presentation presentation(new FakeDocument(spec));
    PresentationView& view = *presentation.view;
    QVERIFY(presentation.showAt(QSize(600, 500)));
    view.setScaleMode(vellum::ScaleFactorMode);

    for (int page = 1; page <= 3; ++page) {
        view.jumpToPage(page);
        for (const PageItem* item : presentation.items()) {
            // Exactly one item is visible at a time: the one for the current page.
            QCOMPARE(item->isVisible(), item->index() == page - 1);
        }
        const PageItem* shown = presentation.item(page);
        // The scene rectangle is set to the shown item's bounds.
        QCOMPARE(view.scene()->sceneRect(), shown->boundingRect());

        // A page smaller than the window sits in its middle.
        const QRect onScreen = view.mapFromScene(shown->sceneBoundingRect()).boundingRect();
        // The middle of the 600 × 500 viewport is (300, 250); rounding in the mapping allows one
        // pixel either way.
        QVERIFY(qAbs(onScreen.center().x() - 300) <= 1);
        QVERIFY(qAbs(onScreen.center().y() - 250) <= 1);
    }

    // Turned by a quarter, the item reaches left of its position; the scene follows its bounds.
    view.setRotation(vellum::Rotation90);
    const PageItem* shown = presentation.item(3);
    // After a quarter turn the bounds reach to the left of the item's origin.
    QVERIFY(shown->boundingRect().left() < 0.0);
    QCOMPARE(view.scene()->sceneRect(), shown->boundingRect());
}

// A presentation of a long document starts as quickly as one of a short document: it makes items for
// the pages it shows and prefetches, when it first needs them, and keeps them.
void TestPresentationView::itemsOnlyForShownAndPrefetchedPages()
{
    // Synced before the view is made, because the prefetch distance is read from the synced
    // settings.
    viewerStore()->setValue(QStringLiteral("documentView/prefetchDistance"), 4);
    Settings::instance()->sync();

    Presentation presentation(500);
    PresentationView& view = *presentation.view;
    const auto madePages = [&presentation] {
        QList<int> pages;
        for (const PageItem* item : presentation.items()) {
            pages.append(item->index() + 1);
        }
        return pages;
    };
    // Only the first page has an item at the start, even for 500 pages.
    QCOMPARE(madePages(), QList<int>{1});

    view.jumpToPage(300);
    QCOMPARE(madePages(), (QList<int>{1, 300}));
    QVERIFY(presentation.item(300)->isVisible());
    QVERIFY(!presentation.item(1)->isVisible());

    // Calls the timer's slot directly instead of waiting for the timer to fire.
    QVERIFY(QMetaObject::invokeMethod(&view, "onPrefetchTimeout"));
    // Around page 300 the prefetch reaches 4 pages forward, to 304, and half that distance back,
    // to 298.
    QCOMPARE(madePages(), (QList<int>{1, 298, 299, 300, 301, 302, 303, 304}));
    // Waits for the prefetch renders, so that none is still running when the history and the link
    // are used.
    vellum::WorkerPools::waitForDone();

    // History and links work as before, on the items made meanwhile.
    view.jumpBackward();
    QCOMPARE(view.currentPage(), 1);
    // A link to page 450 makes its item at the moment of the jump.
    QVERIFY(QMetaObject::invokeMethod(presentation.item(1)->events(), "linkClicked", Q_ARG(bool, false),
                                      Q_ARG(int, 450), Q_ARG(qreal, 0.0), Q_ARG(qreal, 0.0)));
    QCOMPARE(view.currentPage(), 450);
    QCOMPARE(madePages(), (QList<int>{1, 298, 299, 300, 301, 302, 303, 304, 450}));
}

void TestPresentationView::prefetchRanges_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("currentPage");
    QTest::addColumn<bool>("tiled");
    QTest::addColumn<QList<int>>("expected");

    // One tile per page: page 10 of 100 at distance 4 covers 10 to 14 forward and 10 down to 8 back.
    QTest::newRow("page 10 of 100") << 100 << 4 << 10 << false << QList<int>{8, 9, 10, 11, 12, 13, 14};
    // Ranges stop at the document's ends. Distance 1 reaches no page back, since half of 1 is 0
    // pages.
    QTest::newRow("first page") << 100 << 4 << 1 << false << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("near the end") << 100 << 4 << 99 << false << QList<int>{97, 98, 99, 100};
    QTest::newRow("distance 1") << 100 << 1 << 10 << false << QList<int>{10, 11};
    QTest::newRow("single page") << 1 << 4 << 1 << false << QList<int>{1};
    // Four tiles per page: once more than 6 tiles were started the prefetch stops, after page 11.
    QTest::newRow("budget of tiles") << 100 << 4 << 10 << true << QList<int>{10, 11};
}

void TestPresentationView::prefetchRanges()
{
    QFETCH(int, pageCount);
    QFETCH(int, distance);
    QFETCH(int, currentPage);
    QFETCH(bool, tiled);
    QFETCH(QList<int>, expected);

    viewerStore()->setValue(QStringLiteral("documentView/prefetchDistance"), distance);
    viewerStore()->setValue(QStringLiteral("pageItem/useTiling"), tiled);
    // Tiles of 400 pixels; with tiling on, the current page gets four tiles, as the check below
    // confirms.
    viewerStore()->setValue(QStringLiteral("pageItem/tileSize"), 400);
    Settings::instance()->sync();

    // Never shown, so only the prefetch renders; the event loop does not run, so its timer cannot fire.
    Presentation presentation(pageCount);
    PresentationView& view = *presentation.view;
    view.setScaleMode(vellum::ScaleFactorMode);
    view.jumpToPage(currentPage, false);
    if (tiled) {
        // The current page was split into four tiles as soon as it was shown.
        QCOMPARE(vellum::ItemsTestAccess::tiles(*presentation.item(currentPage)).size(), 4);
    }

    // Held renders stay running, so the second ask for the current page starts nothing.
    presentation.document->renderGate().close();
    QVERIFY(QMetaObject::invokeMethod(&view, "onPrefetchTimeout"));
    presentation.document->renderGate().open();
    vellum::WorkerPools::waitForDone();

    // Only the pages the prefetch asked for were rendered, the current one included.
    QCOMPARE(presentation.renderedPages(), expected);
    // The current page was asked twice but rendered once.
    QCOMPARE(presentation.document->calls(FakeCall::Render), int(expected.size()) * (tiled ? 4 : 1));
}

void TestPresentationView::prefetchFollowsTheTimer()
{
    viewerStore()->setValue(QStringLiteral("documentView/prefetch"), true);
    viewerStore()->setValue(QStringLiteral("documentView/prefetchDistance"), 2);
    Settings::instance()->sync();

    // A raw pointer is kept so the gate can be reached before `Presentation` takes ownership of
    // the document.
    auto* document = new FakeDocument(20);
    leaftest::FakeRenderGate& gate = document->renderGate();
    // Held renders stay running, so the prefetch's second ask for the current page starts nothing.
    gate.close();
    Presentation presentation(document);
    PresentationView& view = *presentation.view;

    // Started by the constructor, and again by every change.
    QTRY_COMPARE(gate.held(), 3);
    gate.open();
    leaftest::finishRenders();
    // From page 1 at distance 2 the prefetch covers pages 1 to 3, with none behind.
    QCOMPARE(presentation.renderedPages(), (QList<int>{1, 2, 3}));

    gate.close();
    view.jumpToPage(10, false);
    // Around page 10 the prefetch covers 9 to 12: one page back, half of 2, and two pages forward.
    QTRY_COMPARE(gate.held(), 4);
    gate.open();
    leaftest::finishRenders();
    QCOMPARE(presentation.renderedPages(), (QList<int>{1, 2, 3, 9, 10, 11, 12}));

    // New parameters are new renders.
    view.rotateRight();
    // The second argument is a 0-based page, so this is page 12. Its first render came from the
    // earlier prefetch, and the rotation asks for a second one with the new parameters.
    QTRY_COMPARE(document->calls(FakeCall::Render, 11), 2);
}

void TestPresentationView::prefetchOffRendersOnlyShownPages()
{
    // The setting is read by the constructor only.
    Presentation presentation(20);
    // Prefetch is switched on only after the view exists, so this view keeps the setting it read
    // when it was made.
    viewerStore()->setValue(QStringLiteral("documentView/prefetch"), true);
    Settings::instance()->sync();
    PresentationView& view = *presentation.view;
    QVERIFY(presentation.showAt(QSize(400, 300)));

    for (int page : {1, 5, 6}) {
        view.jumpToPage(page);
        // Each shown page is rendered, which QTRY waits for.
        QTRY_VERIFY(presentation.document->calls(FakeCall::Render, page - 1) > 0);
    }
    view.setRotation(vellum::Rotation180);
    view.zoomIn();

    // Waits past the prefetch interval, which every change above restarted.
    QTimer settled;
    settled.setSingleShot(true);
    QSignalSpy done(&settled, &QTimer::timeout);
    // A single shot of 500 ms, waited on for at most 5 s.
    settled.start(500);
    QVERIFY(done.wait(5000));
    vellum::WorkerPools::waitForDone();

    // Only the three pages that were shown were rendered; neither the rotation nor the zoom caused
    // a prefetch.
    QCOMPARE(presentation.renderedPages(), (QList<int>{1, 5, 6}));
}

void TestPresentationView::background_data()
{
    QTest::addColumn<QVariant>("backgroundColor");
    QTest::addColumn<QVariant>("paperColor");
    QTest::addColumn<QColor>("expected");
    QTest::addColumn<QColor>("inverted");

    // The background falls back to the paper colour, white by default. Inverting takes each
    // channel from 255: (250, 240, 200) becomes (5, 15, 55).
    QTest::newRow("paper by default") << QVariant() << QVariant() << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("paper colour") << QVariant() << QVariant(QColor(250, 240, 200)) << QColor(250, 240, 200)
                                  << QColor(5, 15, 55);
    QTest::newRow("own colour") << QVariant(QColor(51, 102, 153)) << QVariant(QColor(250, 240, 200))
                                << QColor(51, 102, 153) << QColor(204, 153, 102);
    // The background keeps its alpha, but the inverted colour is opaque: (10, 20, 30) becomes
    // (245, 235, 225).
    QTest::newRow("translucent") << QVariant(QColor(10, 20, 30, 100)) << QVariant() << QColor(10, 20, 30, 100)
                                 << QColor(245, 235, 225);
    // A value that is not a colour falls back to the paper colour, red, whose inverse is cyan.
    QTest::newRow("invalid text") << QVariant(QStringLiteral("no colour")) << QVariant(QColor(Qt::red))
                                  << QColor(Qt::red) << QColor(Qt::cyan);
}

void TestPresentationView::background()
{
    QFETCH(QVariant, backgroundColor);
    QFETCH(QVariant, paperColor);
    QFETCH(QColor, expected);
    QFETCH(QColor, inverted);

    if (backgroundColor.isValid()) {
        viewerStore()->setValue(QStringLiteral("presentationView/backgroundColor"), backgroundColor);
    }
    if (paperColor.isValid()) {
        viewerStore()->setValue(QStringLiteral("pageItem/paperColor"), paperColor);
    }
    // Synced before the view is made, since these colours are expected at construction.
    Settings::instance()->sync();

    Presentation presentation(1);
    PresentationView& view = *presentation.view;
    QCOMPARE(view.scene()->backgroundBrush().style(), Qt::SolidPattern);
    QCOMPARE(view.scene()->backgroundBrush().color(), expected);

    // Inverting with or without trimmed margins gives the same background, and clearing the flags
    // restores the first colour.
    view.setRenderFlags(vellum::InvertColors | vellum::TrimMargins);
    QCOMPARE(view.scene()->backgroundBrush().color(), inverted);
    view.setRenderFlags(vellum::InvertColors);
    QCOMPARE(view.scene()->backgroundBrush().color(), inverted);
    view.setRenderFlags(vellum::RenderFlags());
    QCOMPARE(view.scene()->backgroundBrush().color(), expected);
}

void TestPresentationView::invertTurnsTheBackground()
{
    viewerStore()->setValue(QStringLiteral("presentationView/backgroundColor"), QColor(40, 40, 40));
    Settings::instance()->sync();

    Presentation presentation(2, leaftest::pageOfSize(QSizeF(200, 200), {QRectF(20, 20, 160, 40)}));
    PresentationView& view = *presentation.view;
    QVERIFY(presentation.showAt(QSize(400, 300)));
    QSignalSpy flags(&view, &vellum::PresentationView::renderFlagsChanged);

    // Fitted at 1.5, the page spans 50 to 350 across and the glyph box 30 to 90 down.
    const QPoint glyph(200, 60);
    const auto grab = [&view] {
        return view.viewport()->grab().toImage();
    };
    QImage image;
    // QTRY because the page is rendered asynchronously; the pixel turns black once the glyph has
    // been painted.
    QTRY_VERIFY((image = grab(), image.pixelColor(glyph) == QColor(Qt::black)));
    // The corner lies outside the page and shows the background. (200, 280) lies on the page below
    // the glyph box and shows white paper.
    QCOMPARE(image.pixelColor(5, 5), QColor(40, 40, 40));
    QCOMPARE(image.pixelColor(200, 280), QColor(Qt::white));

    // Control+I turns page and background together.
    QTest::keyClick(&view, Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(flags.size(), 1);
    // Inverting 40 in each channel gives 215.
    QCOMPARE(view.scene()->backgroundBrush().color(), QColor(215, 215, 215));
    QTRY_VERIFY((image = grab(), image.pixelColor(glyph) == QColor(Qt::white)));
    QCOMPARE(image.pixelColor(5, 5), QColor(215, 215, 215));
    QCOMPARE(image.pixelColor(200, 280), QColor(Qt::black));

    // Grayscale leaves the background as it is.
    QTest::keyClick(&view, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(view.scene()->backgroundBrush().color(), QColor(215, 215, 215));
    QTest::keyClick(&view, Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(view.scene()->backgroundBrush().color(), QColor(40, 40, 40));
    // Three flag changes: invert, grayscale, and invert off.
    QCOMPARE(flags.size(), 3);
}

void TestPresentationView::destructionWithRendersInFlight()
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(6, FakePageSpec());
    // Each render takes 30 ms, so renders are still running when the view closes.
    spec.renderDelayMs = 30;
    viewerStore()->setValue(QStringLiteral("documentView/prefetch"), true);
    // A distance of 6 makes the prefetch reach all six pages.
    viewerStore()->setValue(QStringLiteral("documentView/prefetchDistance"), 6);
    Settings::instance()->sync();

    auto* document = new FakeDocument(spec);
    {
        Presentation presentation(document);
        QVERIFY(presentation.showAt(QSize(400, 300)));
        // Waits until more than the shown page has been asked to render.
        QTRY_VERIFY(document->calls(FakeCall::Render) > 1);
        presentation.view->close();
    }

    // The renders in flight hold the pages, which go once the last has ended, before their document.
    QTRY_COMPARE(leaftest::FakePage::liveCount(), 0);
    QCOMPARE(FakeDocument::liveCount(), 0);
    QCOMPARE(FakeDocument::destroyedBeforeTheirPages(), 0);
}

int main(int argc, char** argv)
{
    // One point is one pixel at scale 1.
    qputenv("QT_FONT_DPI", "72");
    // Created after the environment variable is set, so the DPI of 72 is in force.
    QApplication app(argc, argv);
    TestPresentationView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_presentationview.moc"
