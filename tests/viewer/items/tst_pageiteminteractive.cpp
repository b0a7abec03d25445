#include "fakedocument.h"
#include "items/pageitem.h"
#include "items/pageitemevents.h"
#include "items/tileitem.h"
#include "itemstestaccess.h"
#include "itemtesting.h"
#include "model/link.h"
#include "settings/settings.h"
#include "sharedpages.h"
#include "workerpools.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

using leaftest::allTilesIdle;
using leaftest::FakeAnnotation;
using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakeFormField;
using leaftest::FakePageSpec;
using leaftest::paintItem;
using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::RenderParam;
using vellum::TileItem;

// The page item's one background load of links, annotations and form fields, and the editors it opens over
// them.

namespace {

vellum::Model::Link pageLink(const QRectF& area, int page)
{
    vellum::Model::Link link;
    link.boundary.addRect(area);
    link.page = page;
    return link;
}

// A 400 x 300 page with a link, two editable notes and three editable fields, in normalized coordinates
// far enough apart to click each alone.
FakePageSpec richPage()
{
    FakePageSpec spec;
    spec.size = QSizeF(400, 300);
    spec.links.append(pageLink(QRectF(0.05, 0.05, 0.1, 0.05), 2));
    spec.annotations.append({QRectF(0.05, 0.2, 0.05, 0.05), QStringLiteral("first note"), true});
    spec.annotations.append({QRectF(0.05, 0.4, 0.05, 0.05), QStringLiteral("second note"), true});
    spec.formFields.append({QRectF(0.5, 0.1, 0.3, 0.1), QStringLiteral("one"), true});
    spec.formFields.append({QRectF(0.5, 0.3, 0.3, 0.1), QStringLiteral("two"), true});
    spec.formFields.append({QRectF(0.5, 0.5, 0.3, 0.1), QStringLiteral("three"), true});
    return spec;
}

QPointF centerOf(const QRectF& normalized, const QSizeF& itemSize)
{
    return QPointF(normalized.center().x() * itemSize.width(), normalized.center().y() * itemSize.height());
}

// Paints until the page image is in the cache, so that a later refresh shows as its removal.
bool renderIntoCache(PageItem& item)
{
    paintItem(item);
    if (!QTest::qWaitFor([&item] { return allTilesIdle(item); })) {
        return false;
    }
    QCoreApplication::sendPostedEvents();
    paintItem(item);
    return ItemsTestAccess::cacheEntries(&item) > 0;
}

// A left click without modifiers at an item position; true when the item accepted it.
bool click(QGraphicsScene& scene, PageItem& item, const QPointF& pos)
{
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
    event.setPos(pos);
    event.setScenePos(item.mapToScene(pos));
    event.setButton(Qt::LeftButton);
    event.setButtons(Qt::LeftButton);
    event.setAccepted(true);
    scene.sendEvent(&item, &event);
    return event.isAccepted();
}

struct Scene
{
    explicit Scene(const FakePageSpec& spec = richPage(), PageItem::PaintMode mode = PageItem::DefaultMode)
        : shared(std::make_shared<FakeDocument>(1, spec)), document(*shared),
          page(leaftest::sharedPage(shared, 0)), item(new PageItem(page, 0, mode))
    {
        scene.addItem(item);
    }

    bool load()
    {
        ItemsTestAccess::startLoadInteractiveElements(*item);
        return QTest::qWaitFor([this] { return ItemsTestAccess::loadAdopted(*item); });
    }

    std::shared_ptr<FakeDocument> shared;
    FakeDocument& document;
    vellum::SharedPage page;
    QGraphicsScene scene;
    PageItem* item; // owned by the scene
};

// Opens the document's gates when a test ends, also when it fails half-way.
struct OpenGates
{
    FakeDocument& document;
    ~OpenGates()
    {
        document.loadGate().open();
        document.renderGate().open();
    }
};

} // namespace

class TestPageItemInteractive : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        vellum::Settings::PageItem& settings = vellum::Settings::instance()->pageItem();
        settings.setAnnotationOverlay(false);
        settings.setFormFieldOverlay(true);
        ItemsTestAccess::clearCache();
    }

    void cleanup()
    {
        vellum::WorkerPools::waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What each paint mode loads, and that it loads it once however often the page is painted, rendered
    // and refreshed.
    void loadTable_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("loads");
        QTest::addColumn<int>("links");
        QTest::addColumn<int>("annotations");
        QTest::addColumn<int>("formFields");

        QTest::newRow("default: everything") << int(PageItem::DefaultMode) << 1 << 1 << 2 << 3;
        QTest::newRow("presentation: links only") << int(PageItem::PresentationMode) << 1 << 1 << 0 << 0;
        QTest::newRow("thumbnail: nothing") << int(PageItem::ThumbnailMode) << 0 << 0 << 0 << 0;
    }

    void loadTable()
    {
        QFETCH(int, mode);
        QFETCH(int, loads);
        QFETCH(int, links);
        QFETCH(int, annotations);
        QFETCH(int, formFields);

        Scene s(richPage(), PageItem::PaintMode(mode));
        for (int round = 0; round < 3; ++round) {
            paintItem(*s.item);
            s.item->startRender(true);
            s.item->startRender(false);
            QVERIFY(QTest::qWaitFor([&s] { return allTilesIdle(*s.item); }));
            QCoreApplication::sendPostedEvents();
            paintItem(*s.item);
            s.item->refresh(false, true);
            s.item->setRenderParam(RenderParam(72 + 24 * round, 72 + 24 * round));
        }
        // Whatever load was started has ended once the pool is idle.
        vellum::WorkerPools::waitForDone();
        QCoreApplication::sendPostedEvents();

        QCOMPARE(ItemsTestAccess::loadStarted(*s.item), loads > 0);
        QCOMPARE(ItemsTestAccess::loadAdopted(*s.item), loads > 0);
        QCOMPARE(s.document.calls(FakeCall::Links), loads);
        QCOMPARE(s.document.calls(FakeCall::Annotations), annotations > 0 ? 1 : 0);
        QCOMPARE(s.document.calls(FakeCall::FormFields), formFields > 0 ? 1 : 0);
        QCOMPARE(ItemsTestAccess::links(*s.item).size(), links);
        QCOMPARE(ItemsTestAccess::annotations(*s.item).size(), annotations);
        QCOMPARE(ItemsTestAccess::formFields(*s.item).size(), formFields);
    }

    // The load waits for the page's first render, whichever way it starts, so that an item laid out but
    // never shown or fetched ahead reads nothing.
    void loadStartsWithTheFirstRender_data()
    {
        QTest::addColumn<int>("start"); // 0 painted, 1 rendered, 2 fetched ahead

        QTest::newRow("painted") << 0;
        QTest::newRow("rendered") << 1;
        QTest::newRow("fetched ahead") << 2;
    }

    void loadStartsWithTheFirstRender()
    {
        QFETCH(int, start);

        Scene s;
        s.item->setRenderParam(RenderParam(96, 96));
        s.item->setHighlights({QRectF(10, 10, 20, 20)});
        s.item->refresh(false, true);
        QCoreApplication::processEvents();
        QVERIFY(!ItemsTestAccess::loadStarted(*s.item));

        if (start == 0) {
            paintItem(*s.item);
        } else {
            QVERIFY(s.item->startRender(start == 2) > 0);
        }
        QVERIFY(ItemsTestAccess::loadStarted(*s.item));
        QVERIFY(QTest::qWaitFor([&s] { return ItemsTestAccess::loadAdopted(*s.item); }));
        QCOMPARE(ItemsTestAccess::links(*s.item).size(), 1);
        QVERIFY(QTest::qWaitFor([&s] { return allTilesIdle(*s.item); }));
    }

    // Until the worker is done the item has no elements: a click on a link goes to the view. Once they
    // arrive the item asks to be repainted, so their outlines show.
    void elementsArriveOnlyWhenTheLoadEnds()
    {
        Scene s;
        const OpenGates openGates{s.document};
        QSignalSpy linkClicked(s.item->events(),
                               qOverload<bool, int, qreal, qreal>(&vellum::PageItemEvents::linkClicked));
        QSignalSpy changed(&s.scene, &QGraphicsScene::changed);
        const QPointF onLink = centerOf(QRectF(0.05, 0.05, 0.1, 0.05), QSizeF(400, 300));

        s.document.loadGate().close();
        s.document.renderGate().close(); // no render result repaints the item meanwhile
        QCOMPARE(s.item->startRender(), 1);
        QVERIFY(s.document.loadGate().waitForHeld(1));
        QVERIFY(s.document.renderGate().waitForHeld(1));
        QCoreApplication::processEvents();
        changed.clear();

        QVERIFY(!click(s.scene, *s.item, onLink));
        QCOMPARE(linkClicked.size(), 0);
        QVERIFY(ItemsTestAccess::links(*s.item).isEmpty());

        s.document.loadGate().open();
        QVERIFY(QTest::qWaitFor([&s] { return ItemsTestAccess::loadAdopted(*s.item); }));
        const QRectF itemRect = s.item->mapRectToScene(s.item->boundingRect());
        QVERIFY(QTest::qWaitFor([&] {
            for (const QList<QVariant>& arguments : std::as_const(changed)) {
                const QList<QRectF> region = arguments.constFirst().value<QList<QRectF>>();
                for (const QRectF& rect : region) {
                    if (rect.contains(itemRect)) {
                        return true;
                    }
                }
            }
            return false;
        }));

        QVERIFY(click(s.scene, *s.item, onLink));
        QCOMPARE(linkClicked.size(), 1);
    }

    // The destructor leaves a load held inside the model to end on its own (the load holds the page);
    // everything it made goes once it ends.
    void destroyingDuringABlockedLoadLeavesItToEnd()
    {
        {
            Scene s;
            const OpenGates openGates{s.document};
            s.document.loadGate().close();
            ItemsTestAccess::startLoadInteractiveElements(*s.item);
            QVERIFY(s.document.loadGate().waitForHeld(1));

            delete s.item;
            // Had the destructor waited, it would never have returned with the gate shut.
            QCOMPARE(s.document.calls(FakeCall::FormFields), 0);
            s.document.loadGate().open();
            QTRY_COMPARE(s.document.calls(FakeCall::FormFields), 1);
        }
        QTRY_COMPARE(FakeAnnotation::liveCount(), 0);
        QTRY_COMPARE(FakeFormField::liveCount(), 0);
    }

    // A load still queued when its item goes is left to the pool, which other work occupies: the item goes
    // without waiting for it, and the load (which holds the page) runs once the pool is free; what it made
    // goes when it ends.
    void destroyingWithAQueuedLoadDoesNotDeadlock()
    {
        QThreadPool* pool = vellum::WorkerPools::foreground();
        const int maxThreads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        std::promise<void> release;
        std::atomic<bool> timedOut{false};
        pool->start([&timedOut, released = release.get_future().share()] {
            // Bounded, so that a deadlock fails the test instead of hanging it.
            timedOut = released.wait_for(std::chrono::seconds(30)) == std::future_status::timeout;
        });
        std::shared_ptr<FakeDocument> document;
        {
            Scene s;
            document = s.shared;
            ItemsTestAccess::startLoadInteractiveElements(*s.item);
            QCOMPARE(s.document.calls(FakeCall::Links), 0);

            delete s.item;
        }
        release.set_value();
        pool->waitForDone();
        pool->setMaxThreadCount(maxThreads);
        QVERIFY(!timedOut);
        QCOMPARE(document->calls(FakeCall::FormFields), 1);
        QTRY_COMPARE(FakeAnnotation::liveCount(), 0);
        QTRY_COMPARE(FakeFormField::liveCount(), 0);
    }

    // Elements come from a worker thread but must live where the item does, or their signals and deferred
    // deletions would go to a thread without an event loop.
    void elementsLiveOnTheItemsThreadAndRelayEdits()
    {
        Scene s;
        QVERIFY(s.load());
        const auto annotations = ItemsTestAccess::annotations(*s.item);
        const auto formFields = ItemsTestAccess::formFields(*s.item);
        for (const QObject* object : annotations) {
            QCOMPARE(object->thread(), s.item->thread());
        }
        for (const QObject* object : formFields) {
            QCOMPARE(object->thread(), s.item->thread());
        }

        QSignalSpy wasModified(s.item->events(), &vellum::PageItemEvents::wasModified);
        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.5, 0.3, 0.3, 0.1), QSizeF(400, 300))));
        auto* editor = qobject_cast<QLineEdit*>(
            ItemsTestAccess::formFieldOverlay(*s.item).value(formFields.at(1))->widget());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("ab"));
        QCOMPARE(wasModified.size(), 2);

        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.05, 0.2, 0.05, 0.05), QSizeF(400, 300))));
        auto* note = qobject_cast<QLineEdit*>(
            ItemsTestAccess::annotationOverlay(*s.item).value(annotations.at(0))->widget());
        QVERIFY(note);
        QTest::keyClicks(note, QStringLiteral("!"));
        QCOMPARE(wasModified.size(), 3);
        QCOMPARE(annotations.at(0)->contents(), QStringLiteral("first note!"));
    }

    // With the form-field overlay on, one click opens an editor for every field and focuses the clicked
    // one; a click on another field keeps them and moves the focus.
    void formFieldOverlayOpensAllFields()
    {
        Scene s;
        QVERIFY(s.load());
        const auto fields = ItemsTestAccess::formFields(*s.item);

        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.5, 0.3, 0.3, 0.1), QSizeF(400, 300))));
        const auto overlay = ItemsTestAccess::formFieldOverlay(*s.item);
        QCOMPARE(overlay.size(), 3);
        for (QGraphicsProxyWidget* proxy : overlay) {
            QCOMPARE(proxy->parentItem(), s.item);
            QVERIFY(proxy->autoFillBackground());
        }
        QCOMPARE(s.scene.focusItem(), overlay.value(fields.at(1)));

        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.5, 0.5, 0.3, 0.1), QSizeF(400, 300))));
        QCOMPARE(ItemsTestAccess::formFieldOverlay(*s.item), overlay);
        QCOMPARE(s.scene.focusItem(), overlay.value(fields.at(2)));

        // With the overlay off, only the clicked field has an editor.
        ItemsTestAccess::hideFormFieldOverlay(*s.item, false);
        vellum::Settings::instance()->pageItem().setFormFieldOverlay(false);
        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.5, 0.1, 0.3, 0.1), QSizeF(400, 300))));
        QCOMPARE(ItemsTestAccess::formFieldOverlay(*s.item).keys(), QList{fields.at(0)});
    }

    // With the annotation overlay off, a second note replaces the first editor at once and refreshes the
    // page; the first editor opened on a quiet page refreshes nothing.
    void annotationOverlayKeepsOneEditor()
    {
        Scene s;
        QVERIFY(s.load());
        const auto annotations = ItemsTestAccess::annotations(*s.item);
        QVERIFY(renderIntoCache(*s.item));

        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.05, 0.2, 0.05, 0.05), QSizeF(400, 300))));
        QCOMPARE(ItemsTestAccess::annotationOverlay(*s.item).keys(), QList{annotations.at(0)});
        QVERIFY(ItemsTestAccess::cacheEntries(s.item) > 0);
        QPointer<QGraphicsProxyWidget> first =
            ItemsTestAccess::annotationOverlay(*s.item).value(annotations.at(0));
        QCOMPARE(s.scene.focusItem(), first.data());

        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.05, 0.4, 0.05, 0.05), QSizeF(400, 300))));
        QVERIFY(!first); // deleted at once, not later
        QCOMPARE(ItemsTestAccess::annotationOverlay(*s.item).keys(), QList{annotations.at(1)});
        QCOMPARE(ItemsTestAccess::cacheEntries(s.item), 0);

        // With the overlay on, every note gets an editor.
        vellum::Settings::instance()->pageItem().setAnnotationOverlay(true);
        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.05, 0.2, 0.05, 0.05), QSizeF(400, 300))));
        QCOMPARE(ItemsTestAccess::annotationOverlay(*s.item).size(), 2);
        QCOMPARE(s.scene.focusItem(), ItemsTestAccess::annotationOverlay(*s.item).value(annotations.at(0)));
    }

    // A left click on nothing closes both overlays, later (the click may come from inside an editor).
    void clickElsewhereClosesTheEditors()
    {
        Scene s;
        QVERIFY(s.load());
        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.05, 0.2, 0.05, 0.05), QSizeF(400, 300))));
        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.5, 0.1, 0.3, 0.1), QSizeF(400, 300))));
        QCOMPARE(ItemsTestAccess::formFieldOverlay(*s.item).size(), 3);
        // The form-field click closed the note's editor on its way.
        QVERIFY(ItemsTestAccess::annotationOverlay(*s.item).isEmpty());
        QVERIFY(renderIntoCache(*s.item));

        QList<QPointer<QGraphicsProxyWidget>> proxies;
        for (QGraphicsProxyWidget* proxy : ItemsTestAccess::formFieldOverlay(*s.item)) {
            proxies.append(proxy);
        }
        QVERIFY(!click(s.scene, *s.item, QPointF(390, 290)));
        QVERIFY(ItemsTestAccess::formFieldOverlay(*s.item).isEmpty());
        QCOMPARE(ItemsTestAccess::cacheEntries(s.item), 0);
        QVERIFY(proxies.constFirst());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& proxy : std::as_const(proxies)) {
            QVERIFY(!proxy);
        }
    }

    // Escape in one editor hides it, which closes every editor of its overlay and renders the page again
    // without its cached images.
    void escapeClosesTheWholeOverlay()
    {
        Scene s;
        QVERIFY(s.load());
        const auto fields = ItemsTestAccess::formFields(*s.item);
        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.5, 0.1, 0.3, 0.1), QSizeF(400, 300))));
        QVERIFY(renderIntoCache(*s.item));
        const auto overlay = ItemsTestAccess::formFieldOverlay(*s.item);
        QCOMPARE(overlay.size(), 3);
        QList<QPointer<QWidget>> editors;
        for (QGraphicsProxyWidget* proxy : overlay) {
            editors.append(proxy->widget());
        }

        QTest::keyClick(overlay.value(fields.at(0))->widget(), Qt::Key_Escape);
        QVERIFY(ItemsTestAccess::formFieldOverlay(*s.item).isEmpty());
        QCOMPARE(ItemsTestAccess::cacheEntries(s.item), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& editor : std::as_const(editors)) {
            QVERIFY(!editor);
        }

        // A proxy waiting for its deletion closes nothing opened after it.
        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.5, 0.1, 0.3, 0.1), QSizeF(400, 300))));
        QPointer<QGraphicsProxyWidget> old = ItemsTestAccess::formFieldOverlay(*s.item).first();
        ItemsTestAccess::hideFormFieldOverlay(*s.item, true);
        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.5, 0.1, 0.3, 0.1), QSizeF(400, 300))));
        QVERIFY(old);
        old->hide();
        QCOMPARE(ItemsTestAccess::formFieldOverlay(*s.item).size(), 3);
    }

    // An element without an editor gets no proxy; nothing breaks when it is clicked.
    void elementsWithoutEditorsAreSkipped()
    {
        FakePageSpec spec = richPage();
        spec.formFields[1].editable = false;
        spec.annotations[0].editable = false;
        Scene s(spec);
        QVERIFY(s.load());
        const auto fields = ItemsTestAccess::formFields(*s.item);

        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.5, 0.3, 0.3, 0.1), QSizeF(400, 300))));
        // The overlay is keyed by address, whose order differs from one allocator and build to another.
        const QList<vellum::Model::FormField*> keys = ItemsTestAccess::formFieldOverlay(*s.item).keys();
        QCOMPARE(QSet(keys.begin(), keys.end()), (QSet{fields.at(0), fields.at(2)}));
        QVERIFY(click(s.scene, *s.item, centerOf(QRectF(0.05, 0.2, 0.05, 0.05), QSizeF(400, 300))));
        QVERIFY(ItemsTestAccess::annotationOverlay(*s.item).isEmpty());
    }

    // Destroying an item with open editors deletes them with it, and leaks nothing it loaded.
    void destroyingClosesTheEditors()
    {
        QPointer<QWidget> noteEditor;
        QPointer<QWidget> fieldEditor;
        {
            Scene s;
            QVERIFY(s.load());
            vellum::Settings::instance()->pageItem().setAnnotationOverlay(true);
            ItemsTestAccess::showAnnotationOverlay(*s.item, ItemsTestAccess::annotations(*s.item).at(0));
            ItemsTestAccess::showFormFieldOverlay(*s.item, ItemsTestAccess::formFields(*s.item).at(0));
            noteEditor = ItemsTestAccess::annotationOverlay(*s.item).first()->widget();
            fieldEditor = ItemsTestAccess::formFieldOverlay(*s.item).first()->widget();
            QVERIFY(noteEditor && fieldEditor);
        }
        QVERIFY(!noteEditor);
        QVERIFY(!fieldEditor);
        QCOMPARE(FakeAnnotation::liveCount(), 0);
        QCOMPARE(FakeFormField::liveCount(), 0);
    }

    // A field editor lies over its field, turned and zoomed with the page, at every rotation, and follows
    // a change of the render parameters while it is open.
    void formFieldProxyGeometry_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QRectF>("geometry");

        // The field (0.25, 0.5, 0.5 x 0.125) of a 400 x 300 page at 144 dpi and scale 2, four item pixels a
        // point, maps to 800 x 150 pixels; the editor's unscaled size is half that plus 2.
        QTest::newRow("0") << int(vellum::Rotation0) << QRectF(398, 598, 402, 77);
        QTest::newRow("90") << int(vellum::Rotation90) << QRectF(-602, 398, 402, 77);
        QTest::newRow("180") << int(vellum::Rotation180) << QRectF(-402, -602, 402, 77);
        QTest::newRow("270") << int(vellum::Rotation270) << QRectF(598, -402, 402, 77);
    }

    void formFieldProxyGeometry()
    {
        QFETCH(int, rotation);
        QFETCH(QRectF, geometry);

        FakePageSpec spec;
        spec.size = QSizeF(400, 300);
        spec.formFields.append({QRectF(0.25, 0.5, 0.5, 0.125), QStringLiteral("field"), true});
        Scene s(spec);
        QVERIFY(s.load());
        ItemsTestAccess::showFormFieldOverlay(*s.item, ItemsTestAccess::formFields(*s.item).at(0));
        QGraphicsProxyWidget* proxy = ItemsTestAccess::formFieldOverlay(*s.item).first();
        QCOMPARE(proxy->geometry(), QRectF(98, 148, 202, 39.5));

        s.item->setRenderParam(RenderParam(144, 144, 1.0, 2.0, vellum::Rotation(rotation)));
        QCOMPARE(proxy->geometry(), geometry);
        QCOMPARE(proxy->rotation(), 90.0 * rotation);
        QCOMPARE(proxy->scale(), 2.0);

        // On screen the editor has the field's size plus 2 unscaled units, whatever the turn.
        const QRectF field = s.item->transform().mapRect(QRectF(100, 150, 200, 37.5));
        const QRectF covered = proxy->mapRectToParent(proxy->rect());
        QCOMPARE(covered.size(), field.size() + QSizeF(4, 4));
        if (rotation == vellum::Rotation0) {
            QVERIFY(covered.contains(field));
        }
    }

    // A note's editor is centred on the note at its preferred size and kept 2 pixels inside the page.
    void annotationProxyGeometry_data()
    {
        QTest::addColumn<QRectF>("boundary");
        QTest::addColumn<int>("where");

        QTest::newRow("centred") << QRectF(0.45, 0.45, 0.1, 0.1) << 0;
        QTest::newRow("near the right edge") << QRectF(0.96, 0.45, 0.02, 0.1) << 1;
        QTest::newRow("near the top-left corner") << QRectF(0.0, 0.0, 0.02, 0.02) << 2;
    }

    void annotationProxyGeometry()
    {
        QFETCH(QRectF, boundary);
        QFETCH(int, where);

        FakePageSpec spec;
        spec.size = QSizeF(400, 300);
        spec.annotations.append({boundary, QStringLiteral("note"), true});
        Scene s(spec);
        s.item->setRenderParam(RenderParam(72, 72, 1.0, 1.5));
        QVERIFY(s.load());
        ItemsTestAccess::showAnnotationOverlay(*s.item, ItemsTestAccess::annotations(*s.item).at(0));
        QGraphicsProxyWidget* proxy = ItemsTestAccess::annotationOverlay(*s.item).first();
        const QSizeF preferred = proxy->effectiveSizeHint(Qt::PreferredSize);
        QVERIFY(preferred.width() > 40 && preferred.width() < 500);
        const QRectF geometry = proxy->geometry();
        QCOMPARE(proxy->rotation(), 0.0);
        QCOMPARE(proxy->scale(), 1.0);

        const QPointF center(boundary.center().x() * 600, boundary.center().y() * 450);
        switch (where) {
        case 0:
            QCOMPARE(geometry.size(), preferred);
            QCOMPARE(geometry.center(), center);
            break;
        case 1:
            QCOMPARE(geometry.right(), 600.0 - 2.0);
            QVERIFY(geometry.width() < preferred.width());
            QCOMPARE(geometry.left(), center.x() - preferred.width() / 2.0);
            break;
        default:
            QCOMPARE(geometry.topLeft(), QPointF(2, 2));
            QCOMPARE(geometry.size(), preferred);
            break;
        }
    }

    void cleanupTestCase()
    {
        QCOMPARE(FakeAnnotation::liveCount(), 0);
        QCOMPARE(FakeFormField::liveCount(), 0);
        QCOMPARE(leaftest::FakePage::liveCount(), 0);
    }
};

QTEST_MAIN(TestPageItemInteractive)
#include "tst_pageiteminteractive.moc"
