/*
 * Drives a PageItem in a QGraphicsScene with synthesized scene mouse, hover and context-menu
 * events, and checks what it emits through its events object, which cursor and tooltip it shows,
 * and what it leaves on the clipboard. Each test builds a Scene over a FakeDocument made of copies
 * of one 1000 x 2000 point page with fixed links, one annotation, one form field and a line of
 * text. Most tests load the interactive elements first, then send events straight to the item and
 * read its private state through ItemsTestAccess. Menus are answered by a MenuAnswer created
 * before the event that opens them. init resets the modifier settings before every test, and
 * cleanup drains worker pools and deferred deletions so that cleanupTestCase can require that no
 * fake annotation, form field or page outlives the tests.
 */
#include "fakedocument.h"
#include "items/linktext.h"
#include "items/pageitem.h"
#include "items/pageitemevents.h"
#include "items/tileitem.h"
#include "itemstestaccess.h"
#include "menuanswer.h"
#include "model/link.h"
#include "settings/settings.h"
#include "sharedpages.h"
#include "threadcputime.h"
#include "workerpools.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using leaftest::FakeAnnotation;
using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using leaftest::MenuAnswer;
using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::RenderParam;
using vellum::TileItem;

// Pointer input on a page item: cursors and tooltips, links, rubber bands with their three endings, the
// source-editor click and the context menus.

namespace {

// Target of the URL links, and the text expected both in the "Open" tooltip and on the clipboard
// after the link address is copied.
const QString kUrl = QStringLiteral("https://example.com/leaf?q=1&x=2");
// Target of the file link, which leads to page 5 of it; the hover tooltip quotes this name.
const QString kFile = QStringLiteral("other.pdf");

// Link areas of the test page, normalized; on the 1000 x 2000 page at 72 dpi each is 100 x 40 pixels.
const QRectF kPageLinkArea(0.1, 0.05, 0.1, 0.02);
// On the same row as the page link, 0.2 apart in x so that no two areas touch: the centers of the
// file, URL and inert areas fall at x 350, 550 and 750 item pixels, all at y 120.
const QRectF kFileLinkArea(0.3, 0.05, 0.1, 0.02);
const QRectF kUrlLinkArea(0.5, 0.05, 0.1, 0.02);
// With no target and page -1 this link leads nowhere; the tests expect it to take no click and
// show neither cursor nor tooltip.
const QRectF kInertLinkArea(0.7, 0.05, 0.1, 0.02);
// A URL link lying over a page link.
const QRectF kStackedArea(0.1, 0.15, 0.1, 0.02);
// The annotation is 50 x 50 item pixels centered at (125, 625); the form field is 200 x 50
// centered at (400, 625).
const QRectF kAnnotationArea(0.1, 0.3, 0.05, 0.025);
const QRectF kFormFieldArea(0.3, 0.3, 0.2, 0.025);

// The boundary is the single normalized rectangle. left and top default to NaN, and the links test
// reads NaN back for a page link that has no destination position.
vellum::Model::Link makeLink(const QRectF& area, int page, const QString& target, qreal left = qQNaN(),
                             qreal top = qQNaN())
{
    vellum::Model::Link link;
    link.boundary.addRect(area);
    link.page = page;
    link.target = target;
    link.left = left;
    link.top = top;
    return link;
}

// 1000 x 2000 points: at 72 dpi and scale 1 item pixels are points, and normalized x is pixels / 1000.
FakePageSpec inputPage()
{
    // The order of the links matters for the stacked area, and the counts matter for the menus and
    // tooltips checked below.
    FakePageSpec spec;
    spec.size = QSizeF(1000, 2000);
    // Page link to page 3 with destination (0.25, 0.5); the links test expects exactly these two
    // values in the signal.
    spec.links.append(makeLink(kPageLinkArea, 3, QString(), 0.25, 0.5));
    spec.links.append(makeLink(kFileLinkArea, 5, kFile));
    // Links that only have a target carry page -1.
    spec.links.append(makeLink(kUrlLinkArea, -1, kUrl));
    spec.links.append(makeLink(kInertLinkArea, -1, QString()));
    // The URL link is appended before the page-7 link over the same area. The default mode acts on
    // the first of the two, and presentation mode passes over the URL to reach page 7.
    spec.links.append(makeLink(kStackedArea, -1, kUrl));
    spec.links.append(makeLink(kStackedArea, 7, QString()));
    // This annotation's contents are the expected hover tooltip, and it is the one loaded
    // annotation the add and remove tests count on.
    spec.annotations.append({kAnnotationArea, QStringLiteral("A note"), true});
    spec.formFields.append({kFormFieldArea, QStringLiteral("city"), true});
    // The text tests rely on (105, 1010) lying on this text, and on a band from (95, 995) to (152,
    // 1025) catching exactly "Hello".
    spec.characters =
        leaftest::makeCharacters(QStringLiteral("Hello world"), QPointF(100, 1000), QSizeF(10, 20));
    return spec;
}

// Maps a normalized rectangle's center to item pixels on the 1000 x 2000 page at 72 dpi and scale
// 1. For example, the center of kPageLinkArea, (0.15, 0.06), becomes (150, 120).
QPointF centerOf(const QRectF& normalized)
{
    return QPointF(normalized.center().x() * 1000, normalized.center().y() * 2000);
}

// The fixture owns a fake document, the shared page taken from it and a scene holding one PageItem
// for that page. shared is declared first because document and page are initialized from it. scene
// is declared after page, so it is destroyed first and deletes the item while the page and
// document still exist.
struct Scene
{
    // Builds index + 1 identical input pages and puts the last one in the item, so the item stands
    // at index. The signals report that page one-based: index 4 is emitted as 5 and index 2 as 3.
    explicit Scene(PageItem::PaintMode mode = PageItem::DefaultMode, bool canAddAnnotations = false,
                   int index = 0)
        : shared(std::make_shared<FakeDocument>(spec(canAddAnnotations, index))), document(*shared),
          page(leaftest::sharedPage(shared, index)), item(new PageItem(page, index, mode))
    {
        // From here on the scene owns the item.
        scene.addItem(item);
    }

    // One page of the given kind.
    explicit Scene(const FakePageSpec& pageSpec)
        : shared(std::make_shared<FakeDocument>(1, pageSpec)), document(*shared),
          page(leaftest::sharedPage(shared, 0)), item(new PageItem(page, 0, PageItem::DefaultMode))
    {
        scene.addItem(item);
    }

    // The loop runs index + 1 times, so index 0 gives a one-page document.
    static FakeDocumentSpec spec(bool canAddAnnotations, int index)
    {
        FakeDocumentSpec spec;
        for (int i = 0; i <= index; ++i) {
            spec.pages.append(inputPage());
        }
        spec.canAddAndRemoveAnnotations = canAddAnnotations;
        return spec;
    }

    // Starts loading the item's links, annotations and form fields in the background, then spins
    // the event loop until the item has adopted the result. It returns false if qWaitFor times out
    // first.
    bool load()
    {
        ItemsTestAccess::startLoadInteractiveElements(*item);
        return QTest::qWaitFor([this] { return ItemsTestAccess::loadAdopted(*item); });
    }

    // A mouse event at an item position through the scene's delivery to the item; true when accepted.
    bool mouse(QEvent::Type type, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButtons held = Qt::NoButton)
    {
        // pos is in item coordinates and is mapped to the scene. The screen position is a fixed
        // point, used only where a menu or tooltip needs one.
        QGraphicsSceneMouseEvent event(type);
        event.setPos(pos);
        event.setScenePos(item->mapToScene(pos));
        event.setScreenPos(QPoint(20, 30));
        event.setButton(button);
        // On a release only the buttons still held remain down; on a press or move the event's own
        // button is added to held. Moves pass NoButton, so they carry just held.
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? held : (held | button));
        event.setModifiers(modifiers);
        // Accepted is set before delivery, so the return value shows whether the item's handler
        // ignored the event.
        event.setAccepted(true);
        scene.sendEvent(item, &event);
        return event.isAccepted();
    }

    bool press(const QPointF& pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButtons held = Qt::NoButton)
    {
        return mouse(QEvent::GraphicsSceneMousePress, pos, button, modifiers, held);
    }
    bool move(const QPointF& pos) { return mouse(QEvent::GraphicsSceneMouseMove, pos, Qt::NoButton); }
    bool release(const QPointF& pos) { return mouse(QEvent::GraphicsSceneMouseRelease, pos); }

    // Presses with the zoom modifiers, drags and releases.
    void band(const QPointF& from, const QList<QPointF>& moves, const QPointF& to,
              Qt::KeyboardModifiers modifiers = Qt::ShiftModifier | Qt::ControlModifier)
    {
        // Only the press carries the modifiers; the moves and the release carry none. The band's
        // mode is therefore fixed by the press alone.
        press(from, Qt::LeftButton, modifiers);
        for (const QPointF& pos : moves) {
            move(pos);
        }
        release(to);
    }

    // Only hover moves are sent, never enter events. widget is the one the item may set the text
    // cursor on.
    void hover(const QPointF& pos, QWidget* widget = nullptr,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QGraphicsSceneHoverEvent event(QEvent::GraphicsSceneHoverMove);
        event.setPos(pos);
        event.setScenePos(item->mapToScene(pos));
        event.setScreenPos(QPoint(20, 30));
        event.setModifiers(modifiers);
        event.setWidget(widget);
        scene.sendEvent(item, &event);
    }

    // The reason matters: a band drawn with the right button suppresses the menu for a mouse
    // request but not for a keyboard one.
    bool contextMenu(const QPointF& pos,
                     QGraphicsSceneContextMenuEvent::Reason reason = QGraphicsSceneContextMenuEvent::Mouse)
    {
        QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
        event.setPos(pos);
        event.setScenePos(item->mapToScene(pos));
        event.setScreenPos(QPoint(20, 30));
        event.setReason(reason);
        event.setAccepted(true);
        scene.sendEvent(item, &event);
        return event.isAccepted();
    }

    // Keeps the document alive for as long as the page and item need it.
    std::shared_ptr<FakeDocument> shared;
    FakeDocument& document;
    vellum::SharedPage page;
    QGraphicsScene scene;
    // This pointer dangles once a test deletes the item itself, as the menu test does.
    PageItem* item; // owned by the scene
};

// Remembers whether the scene took the last press, which tells whether the view may act on it.
class View : public QGraphicsView
{
public:
    using QGraphicsView::QGraphicsView;
    // Set after every press, so it always describes the most recent press only.
    bool lastPressTaken = false;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base handler forwards the press to the scene and carries the scene's acceptance back
        // to the widget event, which is read here.
        QGraphicsView::mousePressEvent(event);
        lastPressTaken = event->isAccepted();
    }
};

// The label widgets Qt shows tooltips in, among the visible top-level widgets.
QList<QWidget*> toolTipLabels()
{
    // QTipLabel is not public API, so the labels are found by class name with inherits. Hidden
    // labels are skipped, so a tooltip that was shown before and then hidden does not count.
    QList<QWidget*> labels;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) {
            labels.append(widget);
        }
    }
    return labels;
}

// The select entry exists only on platforms with a selection clipboard. Without text the expected
// list is empty, because the menu then offers no action.
QStringList expectedSelectionAction(const QString& copyText, const QString& selectText, bool withText)
{
    if (!withText) {
        return {};
    }
    QStringList actions{copyText};
    if (QGuiApplication::clipboard()->supportsSelection()) {
        actions.append(selectText);
    }
    return actions;
}

} // namespace

class TestPageItemInput : public QObject
{
    Q_OBJECT

private slots:
    // Every test starts from these modifiers: Shift copies, Control adds and Shift+Control zooms.
    // arming and contextMenus override copy and add per row. Clearing the clipboard keeps an
    // earlier test's text from satisfying a clipboard comparison.
    void init()
    {
        vellum::Settings::PageItem& settings = vellum::Settings::instance()->pageItem();
        settings.setCopyToClipboardModifiers(Qt::ShiftModifier);
        settings.setAddAnnotationModifiers(Qt::ControlModifier);
        settings.setZoomToSelectionModifiers(Qt::ShiftModifier | Qt::ControlModifier);
        settings.setOpenInSourceEditorModifiers(Qt::NoModifier);
        settings.setAnnotationOverlay(false);
        settings.setFormFieldOverlay(true);
        settings.setAnnotationColor(Qt::yellow);
        QGuiApplication::clipboard()->clear();
    }

    // Waits for the worker pools, then delivers posted events and deferred deletions. Otherwise
    // annotations released late would still count as live when cleanupTestCase checks.
    void cleanup()
    {
        vellum::WorkerPools::waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Which press arms which band. Bands need no loaded elements, except to show that a link under the
    // pointer changes nothing.
    void arming_data()
    {
        QTest::addColumn<int>("paintMode");
        QTest::addColumn<int>("presetMode"); // set by setRubberBandMode before the press; -1 none
        QTest::addColumn<int>("copySetting");
        QTest::addColumn<int>("addSetting");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("onLink");
        QTest::addColumn<int>("armed"); // the band mode after the press; 0 none
        QTest::addColumn<bool>("accepted");

        // The columns are ints, so the enum and flag values are stored as ints and cast back in
        // arming.
        const int d = PageItem::DefaultMode;
        const int p = PageItem::PresentationMode;
        const int shift = Qt::ShiftModifier;
        const int control = Qt::ControlModifier;
        const int left = Qt::LeftButton;
        // Rows with presetMode -1 arm by modifiers alone: copy gives mode 1, add 2 and zoom 3, and
        // only an exact match of the modifiers arms a band.
        QTest::newRow("Shift+left: copy")
            << d << -1 << shift << control << left << shift << 0 << false << 1 << true;
        QTest::newRow("Control+left: add")
            << d << -1 << shift << control << left << control << 0 << false << 2 << true;
        QTest::newRow("Control+Shift+left: zoom, not copy")
            << d << -1 << shift << control << left << (shift | control) << 0 << false << 3 << true;
        QTest::newRow("Alt+left: nothing")
            << d << -1 << shift << control << left << int(Qt::AltModifier) << 0 << false << 0 << false;
        QTest::newRow("Alt+left over a link: nothing")
            << d << -1 << shift << control << left << int(Qt::AltModifier) << 0 << true << 0 << false;
        QTest::newRow("Shift+middle: nothing")
            << d << -1 << shift << control << int(Qt::MiddleButton) << shift << 0 << false << 0 << false;
        QTest::newRow("presentation, Shift+left: nothing")
            << p << -1 << shift << control << left << shift << 0 << false << 0 << false;
        // A mode set by the view arms on a press with no modifiers. This holds in presentation
        // mode, with the right button, and over a link that would otherwise be followed.
        QTest::newRow("presentation, armed by the view: starts")
            << p << 3 << shift << control << left << 0 << 0 << false << 3 << true;
        QTest::newRow("armed by the view: any button starts")
            << d << 2 << shift << control << int(Qt::RightButton) << 0 << 0 << false << 2 << true;
        QTest::newRow("armed by the view, over a link: starts")
            << d << 1 << shift << control << left << 0 << 0 << true << 1 << true;
        // A mouse button stored as the copy setting counts only while that button is held during a
        // press of another button.
        QTest::newRow("right button as modifier, held during a left press")
            << d << -1 << int(Qt::RightButton) << control << left << 0 << int(Qt::RightButton) << false << 1
            << true;
        // When two settings equal the pressed modifiers, copy is checked before add, and add
        // before zoom.
        QTest::newRow("copy stored like add: copy wins")
            << d << -1 << control << control << left << control << 0 << false << 1 << true;
        QTest::newRow("copy stored like zoom: copy wins") << d << -1 << (shift | control) << control << left
                                                          << (shift | control) << 0 << false << 1 << true;
        QTest::newRow("add stored like zoom: add wins")
            << d << -1 << shift << (shift | control) << left << (shift | control) << 0 << false << 2 << true;
        QTest::newRow("right button as modifier, left press alone: no band")
            << d << -1 << int(Qt::RightButton) << control << left << 0 << 0 << false << 0 << false;
    }

    void arming()
    {
        QFETCH(int, paintMode);
        QFETCH(int, presetMode);
        QFETCH(int, copySetting);
        QFETCH(int, addSetting);
        QFETCH(int, button);
        QFETCH(int, modifiers);
        QFETCH(int, held);
        QFETCH(bool, onLink);
        QFETCH(int, armed);
        QFETCH(bool, accepted);

        // The settings are changed before the Scene is built and before the press that reads them.
        vellum::Settings::instance()->pageItem().setCopyToClipboardModifiers(
            Qt::KeyboardModifiers::fromInt(copySetting));
        vellum::Settings::instance()->pageItem().setAddAnnotationModifiers(
            Qt::KeyboardModifiers::fromInt(addSetting));
        Scene s{PageItem::PaintMode(paintMode)};
        QVERIFY(s.load());
        // Setting a mode by hand must show the cross cursor already, before any press.
        if (presetMode >= 0) {
            s.item->setRubberBandMode(vellum::RubberBandMode(presetMode));
            QCOMPARE(s.item->cursor().shape(), Qt::CrossCursor);
        }
        QSignalSpy started(s.item->events(), &vellum::PageItemEvents::rubberBandStarted);
        QSignalSpy pageLink(s.item->events(),
                            qOverload<bool, int, qreal, qreal>(&vellum::PageItemEvents::linkClicked));

        // (600, 600) lies on none of the page's areas.
        const QPointF pos = onLink ? centerOf(kPageLinkArea) : QPointF(600, 600);
        QCOMPARE(s.press(pos, Qt::MouseButton(button), Qt::KeyboardModifiers::fromInt(modifiers),
                         Qt::MouseButtons::fromInt(held)),
                 accepted);
        QCOMPARE(int(ItemsTestAccess::rubberBandMode(*s.item)), armed);
        // No row follows a link, even when onLink arms a band over the page link.
        QCOMPARE(pageLink.size(), 0);
        if (armed != 0) {
            QCOMPARE(started.size(), 1);
            // A new band is the press point with size -1 x -1, which is distinct from the null
            // band of an unarmed item.
            QCOMPARE(ItemsTestAccess::rubberBand(*s.item), QRectF(pos, QSizeF(-1, -1)));
            QVERIFY(s.item->hasCursor());
            QCOMPARE(s.item->cursor().shape(), Qt::CrossCursor);
        } else {
            QCOMPARE(started.size(), 0);
            QVERIFY(ItemsTestAccess::rubberBand(*s.item).isNull());
        }
    }

    void setRubberBandMode()
    {
        Scene s;
        s.item->setRubberBandMode(vellum::ZoomToSelectionMode);
        QCOMPARE(ItemsTestAccess::rubberBandMode(*s.item), vellum::ZoomToSelectionMode);
        QCOMPARE(s.item->cursor().shape(), Qt::CrossCursor);
        // 4 and -1 are outside the enum and are ignored, leaving the zoom mode in place.
        s.item->setRubberBandMode(vellum::RubberBandMode(4));
        s.item->setRubberBandMode(vellum::RubberBandMode(-1));
        QCOMPARE(ItemsTestAccess::rubberBandMode(*s.item), vellum::ZoomToSelectionMode);
        s.item->setRubberBandMode(vellum::ByModifiersMode);
        QCOMPARE(ItemsTestAccess::rubberBandMode(*s.item), vellum::ByModifiersMode);
        // Going back to ByModifiersMode also removes the cross cursor from the item.
        QVERIFY(!s.item->hasCursor());
    }

    // Which click on which link emits which signal.
    void links_data()
    {
        QTest::addColumn<int>("paintMode");
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("expected"); // "page", "file", "url" or empty
        QTest::addColumn<bool>("newTab");
        QTest::addColumn<int>("page");

        const int d = PageItem::DefaultMode;
        const int p = PageItem::PresentationMode;
        const int left = Qt::LeftButton;
        const int middle = Qt::MiddleButton;
        // The page and file signals carry a new-tab flag, set only by the middle button; the right
        // button follows nothing.
        QTest::newRow("page, left") << d << kPageLinkArea << left << "page" << false << 3;
        QTest::newRow("page, middle: new tab") << d << kPageLinkArea << middle << "page" << true << 3;
        QTest::newRow("page, right: nothing")
            << d << kPageLinkArea << int(Qt::RightButton) << "" << false << 0;
        QTest::newRow("file, left") << d << kFileLinkArea << left << "file" << false << 5;
        QTest::newRow("file, middle: new tab") << d << kFileLinkArea << middle << "file" << true << 5;
        QTest::newRow("url, left") << d << kUrlLinkArea << left << "url" << false << 0;
        // The URL signal has no new-tab argument, so the middle button opens a URL just like the
        // left one.
        QTest::newRow("url, middle: no new tab") << d << kUrlLinkArea << middle << "url" << false << 0;
        QTest::newRow("no target, no page: inert") << d << kInertLinkArea << left << "" << false << 0;
        // In the default mode the first link in the page's list wins, which here is the URL.
        QTest::newRow("first of two stacked links") << d << kStackedArea << left << "url" << false << 0;
        QTest::newRow("presentation, page") << p << kPageLinkArea << left << "page" << false << 3;
        // Presentation mode follows page links only; file and URL links there take no click.
        QTest::newRow("presentation, file: inert") << p << kFileLinkArea << left << "" << false << 0;
        QTest::newRow("presentation, url: inert") << p << kUrlLinkArea << left << "" << false << 0;
        QTest::newRow("presentation skips a URL for the page link below")
            << p << kStackedArea << left << "page" << false << 7;
    }

    void links()
    {
        QFETCH(int, paintMode);
        QFETCH(QRectF, area);
        QFETCH(int, button);
        QFETCH(QString, expected);
        QFETCH(bool, newTab);
        QFETCH(int, page);

        Scene s{PageItem::PaintMode(paintMode)};
        QVERIFY(s.load());
        // Connected by signature, as the views do.
        QSignalSpy pageLink(s.item->events(),
                            qOverload<bool, int, qreal, qreal>(&vellum::PageItemEvents::linkClicked));
        QSignalSpy fileLink(s.item->events(),
                            qOverload<bool, const QString&, int>(&vellum::PageItemEvents::linkClicked));
        QSignalSpy urlLink(s.item->events(), qOverload<const QString&>(&vellum::PageItemEvents::linkClicked));
        // A hand cursor is set first, so the check after an accepted click shows that following a
        // link unsets it.
        s.item->setCursor(Qt::PointingHandCursor);

        // A press is accepted exactly when one of the three signals fires.
        const bool accepted = s.press(centerOf(area), Qt::MouseButton(button));
        QCOMPARE(accepted, !expected.isEmpty());
        QCOMPARE(pageLink.size(), expected == QLatin1String("page") ? 1 : 0);
        QCOMPARE(fileLink.size(), expected == QLatin1String("file") ? 1 : 0);
        QCOMPARE(urlLink.size(), expected == QLatin1String("url") ? 1 : 0);
        if (expected == QLatin1String("page")) {
            QCOMPARE(pageLink.at(0).at(0).toBool(), newTab);
            QCOMPARE(pageLink.at(0).at(1).toInt(), page);
            // Only the page-3 link has a destination position; the page-7 link under the URL keeps
            // its NaN defaults.
            if (page == 3) {
                QCOMPARE(pageLink.at(0).at(2).toReal(), 0.25);
                QCOMPARE(pageLink.at(0).at(3).toReal(), 0.5);
            } else {
                QVERIFY(qIsNaN(pageLink.at(0).at(2).toReal()));
                QVERIFY(qIsNaN(pageLink.at(0).at(3).toReal()));
            }
        } else if (expected == QLatin1String("file")) {
            QCOMPARE(fileLink.at(0), (QList<QVariant>{newTab, kFile, page}));
        } else if (expected == QLatin1String("url")) {
            QCOMPARE(urlLink.at(0), (QList<QVariant>{kUrl}));
        }
        if (accepted) {
            QVERIFY(!s.item->hasCursor());
        }
    }

    // Through a real view: the viewport's coordinates reach the item, and what the item ignores reaches the
    // view.
    void linkClickThroughAView()
    {
        Scene s;
        QVERIFY(s.load());
        View view(&s.scene);
        // The scene rect and window size are set so that the link's point lands inside the
        // viewport, which is verified before each click.
        view.setSceneRect(QRectF(0, 0, 600, 400));
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy pageLink(s.item->events(),
                            qOverload<bool, int, qreal, qreal>(&vellum::PageItemEvents::linkClicked));

        const QPoint onLink = view.mapFromScene(s.item->mapToScene(centerOf(kPageLinkArea)));
        QVERIFY(view.viewport()->rect().contains(onLink));
        // A middle click, so the signal's first argument, the new-tab flag, must be true.
        QTest::mouseClick(view.viewport(), Qt::MiddleButton, Qt::NoModifier, onLink);
        QCOMPARE(pageLink.size(), 1);
        QCOMPARE(pageLink.at(0).at(0).toBool(), true);
        // The press was taken by the item, and no item is left grabbing the mouse after the click.
        QVERIFY(view.lastPressTaken);
        QCOMPARE(s.scene.mouseGrabberItem(), nullptr);

        // (500, 150) is just below the row of links (y 100 to 140) and on no element. The item
        // ignores that press, so the view sees it as not taken.
        const QPoint onNothing = view.mapFromScene(s.item->mapToScene(QPointF(500, 150)));
        QVERIFY(view.viewport()->rect().contains(onNothing));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onNothing);
        QVERIFY(!view.lastPressTaken);
        QCOMPARE(pageLink.size(), 1);
    }

    // The zoom band reports its rectangle normalized to the page, however it was drawn.
    void zoomToSelection_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QRectF>("expected");

        // On 1000 x 2000 item pixels.
        QTest::newRow("down and right")
            << QPointF(100, 100) << QPointF(300, 200) << 0 << QRectF(0.1, 0.05, 0.2, 0.05);
        QTest::newRow("up and left") << QPointF(300, 200) << QPointF(100, 100) << 0
                                     << QRectF(0.1, 0.05, 0.2, 0.05);
        // A quarter turn puts the page at negative x: item (-200, 100) is page point (100, 200).
        QTest::newRow("quarter turn")
            << QPointF(-200, 100) << QPointF(-100, 300) << 1 << QRectF(0.1, 0.05, 0.2, 0.05);
    }

    void zoomToSelection()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(int, rotation);
        QFETCH(QRectF, expected);

        // Index 4, so the zoom signal must report page 5.
        Scene s(PageItem::DefaultMode, false, 4);
        s.item->setRenderParam(RenderParam(72, 72, 1.0, 1.0, vellum::Rotation(rotation)));
        QSignalSpy zoom(s.item->events(), &vellum::PageItemEvents::zoomToSelection);
        QSignalSpy finished(s.item->events(), &vellum::PageItemEvents::rubberBandFinished);

        s.band(from, {to}, to);
        QCOMPARE(zoom.size(), 1);
        QCOMPARE(zoom.at(0).at(0).toInt(), 5);
        const QRectF rect = zoom.at(0).at(1).toRectF();
        // Compared with a tolerance, because the normalized values come from divisions and
        // rotation.
        QVERIFY2(qAbs(rect.x() - expected.x()) < 1e-9 && qAbs(rect.y() - expected.y()) < 1e-9 &&
                     qAbs(rect.width() - expected.width()) < 1e-9 &&
                     qAbs(rect.height() - expected.height()) < 1e-9,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(rect.x())
                                .arg(rect.y())
                                .arg(rect.width())
                                .arg(rect.height())));
        QCOMPARE(finished.size(), 1);
        // Once the band ends, the item is back to arming by modifiers, its band is null and the
        // cross cursor is gone.
        QCOMPARE(ItemsTestAccess::rubberBandMode(*s.item), vellum::ByModifiersMode);
        QVERIFY(ItemsTestAccess::rubberBand(*s.item).isNull());
        QVERIFY(!s.item->hasCursor());
    }

    // Outside the page the band keeps the size it had at the last position inside; a release out there
    // still ends it with that band. Back on the press position the band keeps its size too.
    void bandFreezesOutsideThePage()
    {
        Scene s;
        QSignalSpy zoom(s.item->events(), &vellum::PageItemEvents::zoomToSelection);
        // No load is needed here: bands work without loaded elements.
        QVERIFY(s.press(QPointF(100, 100), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier));
        QVERIFY(s.move(QPointF(300, 200)));
        QCOMPARE(ItemsTestAccess::rubberBand(*s.item), QRectF(100, 100, 200, 100));
        // Moves outside the page are ignored and leave the band as it was.
        QVERIFY(!s.move(QPointF(1200, 2500)));
        QVERIFY(!s.move(QPointF(-5, 150)));
        QCOMPARE(ItemsTestAccess::rubberBand(*s.item), QRectF(100, 100, 200, 100));
        // The move back onto the press point is accepted, but a band of zero size does not replace
        // the one already drawn.
        QVERIFY(s.move(QPointF(100, 100)));
        QCOMPARE(ItemsTestAccess::rubberBand(*s.item), QRectF(100, 100, 200, 100));
        // A release outside the page is still taken and zooms to the frozen band, (100, 100) to
        // (300, 200).
        QVERIFY(s.release(QPointF(1200, 2500)));
        QCOMPARE(zoom.size(), 1);
        QCOMPARE(zoom.at(0).at(1).toRectF(), QRectF(0.1, 0.05, 0.2, 0.05));

        // Moves and releases without a band are the view's.
        QVERIFY(!s.move(QPointF(300, 300)));
        QVERIFY(!s.release(QPointF(300, 300)));
    }

    void openInSourceEditor_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("paintMode");
        QTest::addColumn<bool>("fires");

        // With Alt stored, an Alt+left press opens the source editor. With no modifiers stored,
        // the same Alt press matches nothing. Presentation mode never fires.
        QTest::newRow("Alt stored") << int(Qt::AltModifier) << int(PageItem::DefaultMode) << true;
        QTest::newRow("nothing stored") << 0 << int(PageItem::DefaultMode) << false;
        QTest::newRow("presentation") << int(Qt::AltModifier) << int(PageItem::PresentationMode) << false;
    }

    // Alt+left on page 3 at item point (144, 72), 144 dpi and scale 1, asks for page point (72, 36).
    void openInSourceEditor()
    {
        QFETCH(int, setting);
        QFETCH(int, paintMode);
        QFETCH(bool, fires);

        vellum::Settings::instance()->pageItem().setOpenInSourceEditorModifiers(
            Qt::KeyboardModifiers::fromInt(setting));
        // Index 2, so the signal reports page 3; nothing is loaded, since this click needs no
        // loaded elements.
        Scene s(PageItem::PaintMode(paintMode), false, 2);
        // At 144 dpi there are two item pixels per point, so item (144, 72) is page point (72,
        // 36).
        s.item->setRenderParam(RenderParam(144, 144));
        QSignalSpy sourceEditor(s.item->events(), &vellum::PageItemEvents::openInSourceEditor);

        // The press is accepted exactly when the signal fires.
        QCOMPARE(s.press(QPointF(144, 72), Qt::LeftButton, Qt::AltModifier), fires);
        QCOMPARE(sourceEditor.size(), fires ? 1 : 0);
        if (fires) {
            QCOMPARE(sourceEditor.at(0), (QList<QVariant>{3, QPointF(72, 36)}));
        }
    }

    // Hovering shows what a click would do.
    void hover_data()
    {
        QTest::addColumn<int>("paintMode");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("cursor");      // -1: no cursor set on the item
        QTest::addColumn<QString>("toolTip"); // empty: hidden

        const int d = PageItem::DefaultMode;
        const int p = PageItem::PresentationMode;
        const int hand = Qt::PointingHandCursor;
        // Links, the annotation and the form field get a hand cursor and a tooltip that says what
        // a click does.
        QTest::newRow("page link") << d << centerOf(kPageLinkArea) << hand << "Go to page 3.";
        QTest::newRow("file link") << d << centerOf(kFileLinkArea) << hand
                                   << "Go to page 5 of file 'other.pdf'.";
        QTest::newRow("url link") << d << centerOf(kUrlLinkArea) << hand
                                  << QStringLiteral("Open '%1'.").arg(kUrl);
        // The inert link, text and empty space show no tooltip; text gets the I-beam cursor
        // instead.
        QTest::newRow("inert link") << d << centerOf(kInertLinkArea) << -1 << "";
        QTest::newRow("annotation") << d << centerOf(kAnnotationArea) << hand << "A note";
        QTest::newRow("form field") << d << centerOf(kFormFieldArea) << hand << "Edit form field 'city'.";
        QTest::newRow("text") << d << QPointF(105, 1010) << int(Qt::IBeamCursor) << "";
        QTest::newRow("nothing") << d << QPointF(900, 1900) << -1 << "";
        QTest::newRow("presentation, page link") << p << centerOf(kPageLinkArea) << hand << "Go to page 3.";
        // Presentation mode offers only page links, so a URL link, and text, show nothing there.
        QTest::newRow("presentation, url link") << p << centerOf(kUrlLinkArea) << -1 << "";
        QTest::newRow("presentation, stacked links")
            << p << centerOf(kStackedArea) << hand << "Go to page 7.";
        QTest::newRow("presentation, text") << p << QPointF(105, 1010) << -1 << "";
    }

    void hover()
    {
        QFETCH(int, paintMode);
        QFETCH(QPointF, pos);
        QFETCH(int, cursor);
        QFETCH(QString, toolTip);

        Scene s{PageItem::PaintMode(paintMode)};
        QVERIFY(s.load());
        QWidget window;
        auto* viewport = new QWidget(&window); // a window keeps its cursor attribute when unset
        s.item->setCursor(Qt::WaitCursor);     // so that unsetting shows
        s.hover(QPointF(900, 1900));           // away from everything first, so a stale tooltip cannot pass
        // The first hover fetches the page's text in the background.
        if (paintMode == PageItem::DefaultMode) {
            // The polling waits until the item has finished building the text order, so the next
            // hover sees the text.
            QTRY_VERIFY(ItemsTestAccess::textOrderBuilt(*s.item));
        }
        s.hover(pos, viewport);

        // With cursor -1 the WaitCursor set earlier must be gone, not just left as it was.
        QCOMPARE(s.item->hasCursor(), cursor >= 0);
        if (cursor >= 0) {
            QCOMPARE(int(s.item->cursor().shape()), cursor);
        }
        if (toolTip.isEmpty()) {
            // Polled, because a tooltip that is being hidden may take a moment to disappear.
            QTRY_VERIFY(!QToolTip::isVisible());
        } else {
            QVERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), toolTip);
        }
        // The viewport gets the I-beam over text, and loses it elsewhere; presentation pages leave it be.
        if (paintMode == PageItem::DefaultMode && cursor == Qt::IBeamCursor) {
            QCOMPARE(viewport->cursor().shape(), Qt::IBeamCursor);
            // A leave event carrying the viewport: the item removes the viewport's cursor
            // attribute but keeps its own I-beam for the next time.
            QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
            leave.setWidget(viewport);
            s.scene.sendEvent(s.item, &leave);
            QVERIFY(!viewport->testAttribute(Qt::WA_SetCursor));
            QCOMPARE(s.item->cursor().shape(), Qt::IBeamCursor);
        }
        // Hidden at the end, so the next row starts without a visible tooltip.
        QToolTip::hideText();
    }

    // What a document puts into a tooltip is bounded and read as plain text: the whole address of a huge
    // link took seconds per MiB on every hover, and markup could make the tooltip larger than any screen.
    void hostileToolTipsStayBounded_data()
    {
        QTest::addColumn<int>("page");       // of the link; 0: an annotation instead
        QTest::addColumn<QString>("text");   // the link's target or the annotation's contents
        QTest::addColumn<QString>("format"); // the tooltip, %1 the text as shown; empty: not compared

        // More than four million characters between the host and the tail, so building the full
        // tooltip would be very slow.
        const QString huge = QStringLiteral("https://example.com/") + QString(4 << 20, QLatin1Char('a')) +
                             QStringLiteral("/end.html");
        // An image tag asking for 30000 x 30000 pixels, which would take effect only if the
        // tooltip text were read as rich text.
        const QString markup = QStringLiteral("<img src=\"x\" width=\"30000\" height=\"30000\">");
        QTest::newRow("address of 4 MiB") << -1 << huge << QStringLiteral("Open '%1'.");
        QTest::newRow("file name of 4 MiB") << 5 << huge << QStringLiteral("Go to page 5 of file '%1'.");
        QTest::newRow("markup in an address") << -1 << markup << QString();
        QTest::newRow("markup in a file name") << 5 << markup << QString();
        QTest::newRow("markup in an annotation") << 0 << markup << QString();
    }

    void hostileToolTipsStayBounded()
    {
        QFETCH(int, page);
        QFETCH(QString, text);
        QFETCH(QString, format);

        const QRectF area(0.1, 0.1, 0.2, 0.05);
        FakePageSpec spec;
        spec.size = QSizeF(1000, 2000);
        // An ordinary URL link away from the hostile area; hovering onto it gives the baseline
        // time for a normal tooltip.
        spec.links.append(makeLink(QRectF(0.5, 0.5, 0.1, 0.02), -1, kUrl));
        if (page == 0) {
            // page 0 stands for an annotation, whose contents are the hostile text.
            spec.annotations.append({area, text, false});
        } else {
            spec.links.append(makeLink(area, page, text));
        }
        Scene s(spec);
        QVERIFY(s.load());

        // On this thread's CPU clock, which the machine's other work does not advance.
        const auto timedHover = [&s](QPointF pos) {
            leaftest::ThreadCpuTimer timer;
            s.hover(pos);
            return timer.nsecsElapsed() / 1000000;
        };
        // The bound follows the machine: hovers onto the ordinary link, from a spot without one, timed
        // the same way. The fault took seconds.
        const QPointF ordinary = centerOf(QRectF(0.5, 0.5, 0.1, 0.02));
        qint64 ordinaryMs = 0;
        for (int i = 0; i < 3; ++i) {
            // Each round first hovers a spot without a link, so the timed hover is a move onto the
            // link that builds a fresh tooltip.
            s.hover(centerOf(QRectF(0.8, 0.9, 0.05, 0.05)));
            // The slowest of three rounds is kept, so a single fast run does not make the bound
            // too tight.
            ordinaryMs = qMax(ordinaryMs, timedHover(ordinary));
        }
        // The tooltip exists after the first hover; what follows is the cost of the hostile one.
        QVERIFY(QToolTip::isVisible());
        const qint64 elapsed = timedHover(centerOf(area));

        // The bound is 20 times the slowest ordinary hover, but never less than 250 ms.
        QVERIFY2(elapsed < qMax<qint64>(250, 20 * ordinaryMs),
                 qPrintable(QStringLiteral("%1 ms, an ordinary link %2 ms").arg(elapsed).arg(ordinaryMs)));
        QVERIFY(QToolTip::isVisible());
        if (!format.isEmpty()) {
            // The hostile text must appear in the tooltip in the shortened form produced by
            // LinkText::elided.
            QCOMPARE(QToolTip::text(), format.arg(vellum::LinkText::elided(text)));
        }
        const QList<QWidget*> tips = toolTipLabels();
        // Exactly one tooltip label is visible, and its size stays within 800 x 200 pixels
        // whatever the markup asks for.
        QCOMPARE(tips.size(), 1);
        QVERIFY2(
            tips.constFirst()->width() < 800 && tips.constFirst()->height() < 200,
            qPrintable(
                QStringLiteral("%1 x %2").arg(tips.constFirst()->width()).arg(tips.constFirst()->height())));
        QToolTip::hideText();
    }

    // Moving the pointer over a page whose text has not been read never waits for it (a render or a
    // search may hold the document for seconds): the text is fetched in the background, and the pointer
    // shows the text cursor once it is there.
    void hoverNeverWaitsForTheText()
    {
        Scene s;
        // With the text gate closed, any read of the page's text blocks until the gate is opened.
        s.document.textGate().close();
        // Should the item wait after all, the gate opens at last, and the test fails instead of hanging.
        std::promise<void> done;
        std::atomic<bool> openedForTheHover{false};
        // The opener waits up to 60 seconds for the hover to return. If the hover is still blocked
        // by then, the opener opens the gate and records that, so the test fails instead of
        // hanging.
        std::thread opener([&s, &openedForTheHover, finished = done.get_future()] {
            if (finished.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
                openedForTheHover = true;
                s.document.textGate().open();
            }
        });
        // The guard releases and joins the opener on any early exit, so the std::thread is never
        // destroyed while still joinable.
        auto joinOpener = qScopeGuard([&done, &opener] {
            done.set_value();
            opener.join();
        });

        s.hover(QPointF(105, 1010));
        // On the normal path the guard is dismissed and the same release and join are done by
        // hand, which is what stops the opener's wait.
        joinOpener.dismiss();
        done.set_value();
        opener.join();
        QVERIFY2(!openedForTheHover, "the hover waited for the page's text");
        // The text is not there yet, so the first hover sets no cursor.
        QVERIFY(!s.item->hasCursor());
        // The fetch has reached the closed gate, which shows it was started in the background
        // rather than skipped.
        QVERIFY(s.document.textGate().waitForHeld(1));

        s.document.textGate().open();
        QTRY_VERIFY(ItemsTestAccess::textOrderBuilt(*s.item));
        s.hover(QPointF(105, 1010));
        // Once the text has arrived, the same point gets the I-beam.
        QCOMPARE(s.item->cursor().shape(), Qt::IBeamCursor);
    }

    // With keys held or a band armed, hovering changes nothing.
    void hoverIsQuietWhileModifiersOrBandsRule()
    {
        Scene s;
        QVERIFY(s.load());
        // Shift is held, so hovering over the page link sets no hand cursor.
        s.hover(centerOf(kPageLinkArea), nullptr, Qt::ShiftModifier);
        QVERIFY(!s.item->hasCursor());
        // With a band armed, the cross cursor stays over the link.
        s.item->setRubberBandMode(vellum::CopyToClipboardMode);
        s.hover(centerOf(kPageLinkArea));
        QCOMPARE(s.item->cursor().shape(), Qt::CrossCursor);
    }

    // A copy band offers the text under it; an empty band offers nothing.
    void copyBand_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QString>("text");

        QTest::newRow("over the first word") << QPointF(95, 995) << QPointF(152, 1025) << "Hello";
        QTest::newRow("over nothing") << QPointF(500, 500) << QPointF(600, 600) << "";
    }

    void copyBand()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QString, text);

        Scene s;
        QSignalSpy finished(s.item->events(), &vellum::PageItemEvents::rubberBandFinished);
        // The menu answer picks "Copy &text" when it is offered; the band is drawn with Shift,
        // which init set as the copy modifier.
        MenuAnswer answer(QStringLiteral("Copy &text"));
        s.band(from, {to}, to, Qt::ShiftModifier);

        QVERIFY(answer.shown);
        QCOMPARE(answer.visibleActions,
                 expectedSelectionAction(QStringLiteral("Copy &text"), QStringLiteral("&Select text"),
                                         !text.isEmpty()));
        // The clipboard was cleared in init, so an empty band must leave it empty.
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(finished.size(), 1);
        QVERIFY(ItemsTestAccess::rubberBand(*s.item).isNull());
    }

    // An add band makes a note (a 24 point square at its corner) or a highlight (the band) and reports the
    // change; a page that refuses annotations shows no menu.
    void addBand_data()
    {
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QRectF>("boundary");
        QTest::addColumn<bool>("editorOpens");

        const QRectF band(0.1, 0.05, 0.2, 0.05); // (100, 100) to (300, 200)
        // The note is a 24 x 24 point square at the band's corner (100, 100): normalized that is x
        // 0.1, y 0.05, width 24 / 1000 and height 24 / 2000.
        QTest::newRow("note") << true << "Add &text" << QRectF(0.1, 0.05, 24.0 / 1000, 24.0 / 2000) << true;
        QTest::newRow("highlight") << true << "Add &highlight" << band << false;
        // An empty choice closes the menu without adding anything.
        QTest::newRow("menu closed") << true << "" << QRectF() << false;
        // A page that cannot add annotations shows no menu at all.
        QTest::newRow("page refuses") << false << "Add &text" << QRectF() << false;
    }

    void addBand()
    {
        QFETCH(bool, canAdd);
        QFETCH(QString, choice);
        QFETCH(QRectF, boundary);
        QFETCH(bool, editorOpens);

        Scene s(PageItem::DefaultMode, canAdd);
        QVERIFY(s.load());
        QSignalSpy wasModified(s.item->events(), &vellum::PageItemEvents::wasModified);
        // The count of already loaded annotations, so only the new one is checked.
        const int before = ItemsTestAccess::annotations(*s.item).size();

        MenuAnswer answer(choice);
        s.band(QPointF(100, 100), {QPointF(300, 200)}, QPointF(300, 200), Qt::ControlModifier);
        QCOMPARE(answer.shown, canAdd);
        if (canAdd) {
            QCOMPARE(answer.visibleActions, (QStringList{"Add &text", "Add &highlight"}));
        }

        const auto annotations = ItemsTestAccess::annotations(*s.item);
        // A null boundary means nothing may be added and no change reported.
        if (boundary.isNull()) {
            QCOMPARE(annotations.size(), before);
            QCOMPARE(wasModified.size(), 0);
            return;
        }
        QCOMPARE(annotations.size(), before + 1);
        const vellum::Model::Annotation* added = annotations.constLast();
        QVERIFY(qAbs(added->boundary().x() - boundary.x()) < 1e-9);
        QVERIFY(qAbs(added->boundary().y() - boundary.y()) < 1e-9);
        QVERIFY(qAbs(added->boundary().width() - boundary.width()) < 1e-9);
        QVERIFY(qAbs(added->boundary().height() - boundary.height()) < 1e-9);
        QCOMPARE(wasModified.size(), 1);
        // Only a new note gets its editor opened in the overlay; a highlight does not.
        QCOMPARE(ItemsTestAccess::annotationOverlay(*s.item).contains(annotations.constLast()), editorOpens);

        // The new annotation relays its edits like the loaded ones.
        if (editorOpens) {
            // Typing into the new note's editor must report a second change, just as an edit to a
            // loaded annotation would.
            QTest::keyClicks(
                ItemsTestAccess::annotationOverlay(*s.item).value(annotations.constLast())->widget(),
                QStringLiteral("x"));
            QCOMPARE(wasModified.size(), 2);
        }
    }

    // A note added with a band before the load has ended stays the item's, with its editor, when the loaded
    // elements arrive; nothing leaks.
    void annotationAddedBeforeTheLoadEndsIsKept()
    {
        Scene s(PageItem::DefaultMode, true);
        // With the load gate closed, the background load stays held until the gate opens.
        s.document.loadGate().close();
        ItemsTestAccess::startLoadInteractiveElements(*s.item);
        // The load is now held, so the band below runs before any loaded element arrives.
        QVERIFY(s.document.loadGate().waitForHeld(1));

        MenuAnswer answer(QStringLiteral("Add &text"));
        s.band(QPointF(100, 100), {QPointF(300, 200)}, QPointF(300, 200), Qt::ControlModifier);
        s.document.loadGate().open();
        QVERIFY(answer.shown);
        // So far the item holds only the new note.
        QCOMPARE(ItemsTestAccess::annotations(*s.item).size(), 1);
        vellum::Model::Annotation* added = ItemsTestAccess::annotations(*s.item).constFirst();
        QVERIFY(ItemsTestAccess::annotationOverlay(*s.item).contains(added));

        QVERIFY(QTest::qWaitFor([&s] { return ItemsTestAccess::loadAdopted(*s.item); }));
        const auto annotations = ItemsTestAccess::annotations(*s.item);
        QVERIFY(annotations.contains(added));
        // After adoption, the loaded annotation is listed before the note added during the load.
        QCOMPARE(annotations.constFirst()->contents(), QStringLiteral("A note")); // loaded ones come first
        QVERIFY(ItemsTestAccess::annotationOverlay(*s.item).contains(added));
    }

    // The view may delete the item while a menu runs its event loop (an automatic refresh, say); whatever
    // the user chose then touches nothing of the item.
    void itemDeletedWhileAMenuIsOpen_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::newRow("add band") << "Add &text";
        QTest::newRow("copy band") << "Copy &text";
        QTest::newRow("link") << "&Copy link address";
        QTest::newRow("annotation") << "&Remove annotation";
    }

    void itemDeletedWhileAMenuIsOpen()
    {
        QFETCH(QString, menu);

        Scene s(PageItem::DefaultMode, true);
        QVERIFY(s.load());
        // A QPointer shows whether the item was deleted.
        QPointer<PageItem> item = s.item;
        // The callback deletes the item while the menu is shown, after which the chosen action
        // runs. Deleting a QGraphicsItem also removes it from its scene.
        MenuAnswer answer(menu, [&s] { delete s.item; });
        if (menu == QLatin1String("Add &text")) {
            s.band(QPointF(95, 995), {QPointF(152, 1025)}, QPointF(152, 1025), Qt::ControlModifier);
        } else if (menu == QLatin1String("Copy &text")) {
            s.band(QPointF(95, 995), {QPointF(152, 1025)}, QPointF(152, 1025), Qt::ShiftModifier);
            // The text is copied to the clipboard even though the item is gone by then.
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Hello"));
        } else if (menu == QLatin1String("&Copy link address")) {
            s.contextMenu(centerOf(kUrlLinkArea));
            QCOMPARE(QGuiApplication::clipboard()->text(), kUrl);
        } else {
            s.contextMenu(centerOf(kAnnotationArea));
        }
        QVERIFY(answer.shown);
        QVERIFY(!item);
        // No annotation was added or removed on the document, although the menu's choice asked for
        // it.
        QCOMPARE(s.document.calls(FakeCall::AddAnnotation), 0);
        QCOMPARE(s.document.calls(FakeCall::RemoveAnnotation), 0);
    }

    // Which context menu appears where.
    void contextMenus_data()
    {
        QTest::addColumn<int>("paintMode");
        QTest::addColumn<bool>("canRemove");
        QTest::addColumn<int>("copySetting");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("menu"); // visible actions; empty: no menu

        const int d = PageItem::DefaultMode;
        const int shift = Qt::ShiftModifier;
        const int mouse = QGraphicsSceneContextMenuEvent::Mouse;
        const int keyboard = QGraphicsSceneContextMenuEvent::Keyboard;
        // As in expectedSelectionAction, the select entry is expected only where a selection
        // clipboard exists.
        QStringList linkMenu{QStringLiteral("&Copy link address")};
        if (QGuiApplication::clipboard()->supportsSelection()) {
            linkMenu.append(QStringLiteral("&Select link address"));
        }
        const QStringList removeMenu{QStringLiteral("&Remove annotation")};

        QTest::newRow("url link") << d << false << shift << mouse << centerOf(kUrlLinkArea) << true
                                  << linkMenu;
        // A page link, or an annotation on a page that cannot remove it, takes the request but
        // shows no menu.
        QTest::newRow("page link: accepted, no menu")
            << d << false << shift << mouse << centerOf(kPageLinkArea) << true << QStringList();
        QTest::newRow("annotation") << d << true << shift << mouse << centerOf(kAnnotationArea) << true
                                    << removeMenu;
        QTest::newRow("annotation, page refuses: accepted, no menu")
            << d << false << shift << mouse << centerOf(kAnnotationArea) << true << QStringList();
        // A form field, empty space and presentation mode leave the request to the view.
        QTest::newRow("form field: ignored")
            << d << true << shift << mouse << centerOf(kFormFieldArea) << false << QStringList();
        QTest::newRow("nothing: ignored")
            << d << true << shift << mouse << QPointF(900, 1900) << false << QStringList();
        QTest::newRow("presentation: ignored") << int(PageItem::PresentationMode) << true << shift << mouse
                                               << centerOf(kUrlLinkArea) << false << QStringList();
        // With the right button as the copy modifier, a mouse request is taken silently, while a
        // keyboard request still shows the link menu.
        QTest::newRow("right button draws bands: accepted, no menu")
            << d << true << int(Qt::RightButton) << mouse << centerOf(kUrlLinkArea) << true << QStringList();
        QTest::newRow("right button draws bands, keyboard: menu")
            << d << true << int(Qt::RightButton) << keyboard << centerOf(kUrlLinkArea) << true << linkMenu;
    }

    void contextMenus()
    {
        QFETCH(int, paintMode);
        QFETCH(bool, canRemove);
        QFETCH(int, copySetting);
        QFETCH(int, reason);
        QFETCH(QPointF, pos);
        QFETCH(bool, accepted);
        QFETCH(QStringList, menu);

        vellum::Settings::instance()->pageItem().setCopyToClipboardModifiers(
            Qt::KeyboardModifiers::fromInt(copySetting));
        Scene s(PageItem::PaintMode(paintMode), canRemove);
        QVERIFY(s.load());
        // An empty answer picks nothing and closes the menu, but still records whether it was
        // shown and what it offered.
        MenuAnswer answer{QString()};
        QCOMPARE(s.contextMenu(pos, QGraphicsSceneContextMenuEvent::Reason(reason)), accepted);
        QCOMPARE(answer.shown, !menu.isEmpty());
        QCOMPARE(answer.visibleActions, menu);
    }

    void copyLinkAddress()
    {
        Scene s;
        QVERIFY(s.load());
        MenuAnswer answer(QStringLiteral("&Copy link address"));
        QVERIFY(s.contextMenu(centerOf(kUrlLinkArea)));
        QVERIFY(answer.shown);
        QCOMPARE(QGuiApplication::clipboard()->text(), kUrl);
    }

    // Removing an annotation takes it out of the item and the page, closes its open editor first, renders
    // the page again and reports the change.
    void removeAnnotation()
    {
        Scene s(PageItem::DefaultMode, true);
        QVERIFY(s.load());
        // A press on the annotation opens its editor, which the removal must close.
        QVERIFY(s.press(centerOf(kAnnotationArea)));
        QCOMPARE(ItemsTestAccess::annotationOverlay(*s.item).size(), 1);
        // QPointers detect the deletion of the editor and of the annotation.
        QPointer<QGraphicsProxyWidget> editor = ItemsTestAccess::annotationOverlay(*s.item).first();
        QPointer<vellum::Model::Annotation> annotation = ItemsTestAccess::annotations(*s.item).at(0);
        QSignalSpy wasModified(s.item->events(), &vellum::PageItemEvents::wasModified);

        MenuAnswer answer(QStringLiteral("&Remove annotation"));
        QVERIFY(s.contextMenu(centerOf(kAnnotationArea)));
        QVERIFY(answer.shown);
        QVERIFY(!editor);
        QVERIFY(ItemsTestAccess::annotationOverlay(*s.item).isEmpty());
        QVERIFY(ItemsTestAccess::annotations(*s.item).isEmpty());
        // The document receives exactly one removal, and the change is reported once.
        QCOMPARE(s.document.calls(FakeCall::RemoveAnnotation), 1);
        QCOMPARE(wasModified.size(), 1);
        QVERIFY(annotation); // deleted later
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!annotation);
        QVERIFY(!s.contextMenu(centerOf(kAnnotationArea))); // nothing there any more
    }

    void cleanupTestCase()
    {
        // Every fake annotation, form field and page created by the tests must have been destroyed
        // by now.
        QCOMPARE(FakeAnnotation::liveCount(), 0);
        QCOMPARE(leaftest::FakeFormField::liveCount(), 0);
        QCOMPARE(leaftest::FakePage::liveCount(), 0);
    }
};

// The tests create widgets, tooltips and menus, and use the clipboard, so they run under a full
// QApplication.
QTEST_MAIN(TestPageItemInput)
#include "tst_pageiteminput.moc"
