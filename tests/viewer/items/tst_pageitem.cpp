/*
 * Tests PageItem on a FakeDocument whose single page is handed out through leaftest::sharedPage,
 * so the item shares ownership of the document. The tests cover how a RenderParam turns the page
 * size into the bounding rect, tile rect and transform. They also cover how a crop rect shrinks
 * the rect and what displayedSize gives for an asked param. Further tests check when
 * setRenderParam refreshes tiles, margin trimming, the count of started renders, thumbnail mode,
 * the meta-object signatures views connect by, and a grabbed scene. ItemsTestAccess reaches tiles
 * and the crop rect, while paintItem and allTilesIdle drive and await the asynchronous renders.
 */
#include "fakedocument.h"
#include "items/pageitem.h"
#include "items/pageitemevents.h"
#include "items/tileitem.h"
#include "itemstestaccess.h"
#include "itemtesting.h"
#include "settings/settings.h"
#include "sharedpages.h"

#include <QDir>
#include <QGraphicsScene>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <memory>

using leaftest::allTilesIdle;
using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakePageSpec;
using leaftest::paintItem;
using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::RenderParam;
using vellum::TileItem;

namespace {

using leaftest::pageOfSize;

} // namespace

class TestPageItem : public QObject
{
    Q_OBJECT

private slots:
    // Delivers events a test left posted now, before the next test starts.
    void cleanup() { QCoreApplication::sendPostedEvents(); }

    void geometry_data()
    {
        QTest::addColumn<QSizeF>("pageSize");
        QTest::addColumn<RenderParam>("renderParam");
        QTest::addColumn<QRectF>("boundingRect");
        QTest::addColumn<QRect>("tileRect");

        const QSizeF letter(612, 792);
        // At 72 dpi and scale 1 a page point is one pixel, so 612 x 792 points give 612 x 792.
        QTest::newRow("72 dpi") << letter << RenderParam() << QRectF(0, 0, 612, 792) << QRect(0, 0, 612, 792);
        // The transform keeps the page's top-left at the origin. Turned clockwise, page x runs
        // down and page y runs left, so the 792 x 612 rect spans x from -792 to 0. The tile rect
        // keeps the rotated size at the origin.
        QTest::newRow("quarter turn lies at negative x")
            << letter << RenderParam(72, 72, 1.0, 1.0, vellum::Rotation90) << QRectF(-792, 0, 792, 612)
            << QRect(0, 0, 792, 612);
        // Half a turn sends both axes negative: the rect spans -612..0 by -792..0.
        QTest::newRow("half turn") << letter << RenderParam(72, 72, 1.0, 1.0, vellum::Rotation180)
                                   << QRectF(-612, -792, 612, 792) << QRect(0, 0, 612, 792);
        // Three quarters of a turn puts page y to the right and page x upward, so y spans -612..0.
        QTest::newRow("three quarters") << letter << RenderParam(72, 72, 1.0, 1.0, vellum::Rotation270)
                                        << QRectF(0, -612, 792, 612) << QRect(0, 0, 792, 612);
        // 96 dpi at scale 1.5 is 2 pixels per point: 612 x 792 doubles to 1224 x 1584.
        QTest::newRow("resolution and scale")
            << letter << RenderParam(96, 96, 1.0, 1.5) << QRectF(0, 0, 1224, 1584) << QRect(0, 0, 1224, 1584);
        // A device pixel ratio of 2 leaves the rect at 612 x 792.
        QTest::newRow("the pixel ratio takes no part")
            << letter << RenderParam(72, 72, 2.0) << QRectF(0, 0, 612, 792) << QRect(0, 0, 612, 792);
        // The horizontal resolution stretches what ends up horizontal on screen.
        QTest::newRow("unequal resolutions after a quarter turn")
            << QSizeF(100, 50) << RenderParam(144, 72, 1.0, 1.0, vellum::Rotation90)
            << QRectF(-100, 0, 100, 100) << QRect(0, 0, 100, 100);
        // 201 points at scale 0.5 is 100.5 pixels, rounded up to 101; 100 points give exactly 50.
        QTest::newRow("100.5 rounds up") << QSizeF(201, 100) << RenderParam(72, 72, 1.0, 0.5)
                                         << QRectF(0, 0, 101, 50) << QRect(0, 0, 101, 50);
        // 200.8 x 0.5 = 100.4, rounded down to 100.
        QTest::newRow("100.4 rounds down") << QSizeF(200.8, 100) << RenderParam(72, 72, 1.0, 0.5)
                                           << QRectF(0, 0, 100, 50) << QRect(0, 0, 100, 50);
        // Turned, the rounded 101 x 50 becomes 50 wide and 101 high at x = -50, so the rect still
        // ends where the page's corner maps.
        QTest::newRow("rounding keeps the mapped corner")
            << QSizeF(201, 100) << RenderParam(72, 72, 1.0, 0.5, vellum::Rotation90)
            << QRectF(-50, 0, 50, 101) << QRect(0, 0, 50, 101);
    }

    void geometry()
    {
        QFETCH(QSizeF, pageSize);
        QFETCH(RenderParam, renderParam);
        QFETCH(QRectF, boundingRect);
        QFETCH(QRect, tileRect);

        // One page of the given size; the SharedPage holds the document alive as long as the item
        // uses it.
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(pageSize));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        item.setRenderParam(renderParam);

        QCOMPARE(item.boundingRect(), boundingRect);
        QCOMPARE(item.fullBoundingRect(), boundingRect);
        // At these sizes the whole page fits one tile, whose rect is in rotated pixels starting at
        // the origin.
        QCOMPARE(ItemsTestAccess::tiles(item).size(), 1);
        QCOMPARE(ItemsTestAccess::tiles(item).first()->rect(), tileRect);
        // The top-left corner of the unrotated page is the item's origin.
        QCOMPARE(item.transform().map(QPointF(0, 0)), QPointF(0, 0));
    }

    void transformMapsPagePoints()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(612, 792)));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        // The item keeps the index it is given as it stands, here 3 on a document of one page.
        PageItem item(page, 3);
        QCOMPARE(item.index(), 3);
        QCOMPARE(item.page(), page.get());
        item.setRenderParam(RenderParam(144, 144, 1.0, 1.0, vellum::Rotation90));
        // A quarter turn clockwise: the top-right corner of the page comes down to the bottom of the item.
        QCOMPARE(item.transform().map(QPointF(612, 0)), QPointF(0, 1224));
        // At 144 dpi, 2 pixels per point: page x = 612 goes down to y = 1224, and page y = 792
        // goes left to x = -1584.
        QCOMPARE(item.transform().map(QPointF(0, 792)), QPointF(-1584, 0));
    }

    void cropRectShrinksTheBoundingRect()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(1000, 2000)));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        // The crop rect is in fractions of the page: 0.1 x 1000 = 100, 0.2 x 2000 = 400, 0.5 x
        // 1000 = 500 wide, 0.5 x 2000 = 1000 high.
        ItemsTestAccess::setCropRect(item, QRectF(0.1, 0.2, 0.5, 0.5));
        QCOMPARE(item.boundingRect(), QRectF(100, 400, 500, 1000));
        // fullBoundingRect ignores the crop.
        QCOMPARE(item.fullBoundingRect(), QRectF(0, 0, 1000, 2000));
    }

    void displayedSize_data()
    {
        QTest::addColumn<RenderParam>("itemParam");
        QTest::addColumn<QRectF>("cropRect");
        QTest::addColumn<RenderParam>("asked");
        QTest::addColumn<QSizeF>("expected");

        const RenderParam turned(144, 144, 1.0, 1.0, vellum::Rotation90);
        // displayedSize works from the asked param, not the item's: 144 dpi doubles 612 x 792, and
        // the quarter turn swaps it to 1584 x 1224.
        QTest::newRow("quarter turn at 144 dpi") << RenderParam() << QRectF() << turned << QSizeF(1584, 1224);
        // The fractions go on the displayed axes: 0.5 x 1584 = 792 and 0.8 x 1224 = 979.2, hence
        // the fuzzy comparison below.
        QTest::newRow("crop applies to the displayed axes")
            << turned << QRectF(0, 0, 0.5, 0.8) << turned << QSizeF(792, 979.2);
        // The crop applies only when the asked param has the item's rotation and flags. Here the
        // rotation differs, so the full unturned 1224 x 1584 comes back.
        QTest::newRow("other rotation ignores the crop")
            << turned << QRectF(0, 0, 0.5, 0.8) << RenderParam(144, 144) << QSizeF(1224, 1584);
        QTest::newRow("other flags ignore the crop")
            << turned << QRectF(0, 0, 0.5, 0.8)
            << RenderParam(144, 144, 1.0, 1.0, vellum::Rotation90, vellum::InvertColors)
            << QSizeF(1584, 1224);
        // Here the pixel ratio 2 and scale 3 leave the size at 612 x 792.
        QTest::newRow("scale and ratio are not applied")
            << RenderParam() << QRectF() << RenderParam(72, 72, 2.0, 3.0) << QSizeF(612, 792);
    }

    void displayedSize()
    {
        QFETCH(RenderParam, itemParam);
        QFETCH(QRectF, cropRect);
        QFETCH(RenderParam, asked);
        QFETCH(QSizeF, expected);

        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(612, 792)));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        item.setRenderParam(itemParam);
        ItemsTestAccess::setCropRect(item, cropRect);
        const QSizeF size = item.displayedSize(asked);
        QVERIFY2(qFuzzyCompare(size.width(), expected.width()) &&
                     qFuzzyCompare(size.height(), expected.height()),
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }

    // A failed tile stays failed until the item refreshes it, which makes every refresh visible.
    void setRenderParamRefreshesOnlyOnChange_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("a shared copy") << 0 << false;
        QTest::newRow("equal values") << 1 << false;
        QTest::newRow("pixel ratio") << 2 << true;
        QTest::newRow("flags") << 3 << true;
    }

    void setRenderParamRefreshesOnlyOnChange()
    {
        QFETCH(int, change);
        QFETCH(bool, refreshes);

        // Renders fail, so after a paint the tile reports a pixmap error until a refresh clears
        // it; a cleared error shows a refresh happened.
        FakePageSpec spec = pageOfSize(QSizeF(50, 50));
        spec.renderFails = true;
        const auto shared = std::make_shared<FakeDocument>(1, spec);
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        const RenderParam current(96, 96, 1.0, 1.25);
        item.setRenderParam(current);
        TileItem* tile = ItemsTestAccess::tiles(item).first();
        paintItem(item);
        QTRY_VERIFY(ItemsTestAccess::pixmapError(*tile));
        const QRectF before = item.fullBoundingRect();

        // Case 0 passes the same object and case 1 an equal copy. Case 2 changes only the pixel
        // ratio, and case 3 only adds grayscale. Scale and resolution stay the same in every case,
        // so the bounding rect must not move.
        switch (change) {
        case 0:
            item.setRenderParam(current);
            break;
        case 1:
            item.setRenderParam(RenderParam(96, 96, 1.0, 1.25));
            break;
        case 2:
            item.setRenderParam(RenderParam(96, 96, 2.0, 1.25));
            break;
        default:
            item.setRenderParam(
                RenderParam(96, 96, 1.0, 1.25, vellum::Rotation0, vellum::ConvertToGrayscale));
            break;
        }
        QCOMPARE(!ItemsTestAccess::pixmapError(*tile), refreshes);
        QCOMPARE(item.fullBoundingRect(), before);
    }

    void trimmingCropsTheItemOnce()
    {
        // Content from (20, 30) to (59, 279) of 300 x 300: the left and top edges move in, the right edge
        // stops at two thirds, everything grows by 3 pixels.
        const auto shared =
            std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(300, 300), {QRectF(20, 30, 40, 250)}));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        QSignalSpy cropRectChanged(item.events(), &vellum::PageItemEvents::cropRectChanged);

        // Only a trimming item clips to its shape; the flag follows TrimMargins on and off.
        QVERIFY(!(item.flags() & QGraphicsItem::ItemClipsToShape));
        item.setRenderParam(RenderParam(72, 72, 1.0, 1.0, vellum::Rotation0, vellum::TrimMargins));
        QVERIFY(item.flags() & QGraphicsItem::ItemClipsToShape);

        paintItem(item);
        QTRY_COMPARE(cropRectChanged.size(), 1);
        // The 17 and 27 are the content's 20 and 30 less 3. The right edge is 200 + 3 = 203 and
        // the bottom 279 + 3 = 282, giving 186 x 255.
        QCOMPARE(item.boundingRect(), QRectF(17, 27, 186, 255));
        QCOMPARE(item.fullBoundingRect(), QRectF(0, 0, 300, 300));
        QTRY_VERIFY(allTilesIdle(item));
        // The crop is computed once per image: repeated paints must leave the signal count at 1.
        for (int i = 0; i < 3; ++i) {
            paintItem(item); // from the fresh image, then from the cache
        }
        QCOMPARE(cropRectChanged.size(), 1);

        // With obsolete images kept (a zoom), the crop stays; with new flags it goes and comes back.
        item.setRenderParam(RenderParam(72, 72, 1.0, 2.0, vellum::Rotation0, vellum::TrimMargins));
        // The kept 1x crop is scaled by 2: 17, 27, 186, 255 become 34, 54, 372, 510 without a new
        // trim.
        QCOMPARE(item.boundingRect(), QRectF(34, 54, 372, 510));
        item.setRenderParam(
            RenderParam(72, 72, 1.0, 2.0, vellum::Rotation0, vellum::TrimMargins | vellum::InvertColors));
        // The new flags drop the crop until the next paint trims again, so the item shows the full
        // 600 x 600 at scale 2.
        QCOMPARE(item.boundingRect(), QRectF(0, 0, 600, 600));
        paintItem(item);
        QTRY_COMPARE(cropRectChanged.size(), 2);
        // Computed again at 600 x 600: content reaches row 559, so the bottom edge grows to 565.
        QCOMPARE(item.boundingRect(), QRectF(34, 54, 372, 511));

        // Without TrimMargins both the clipping and the crop go.
        item.setRenderParam(RenderParam(72, 72, 1.0, 2.0));
        QVERIFY(!(item.flags() & QGraphicsItem::ItemClipsToShape));
        QCOMPARE(item.boundingRect(), QRectF(0, 0, 600, 600));
    }

    void startRenderCountsStartedRenders()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(40, 40)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);

        // With the gate closed the render cannot finish, so the second call finds it running and
        // starts nothing.
        document.renderGate().close();
        QCOMPARE(item.startRender(true), 1);
        QCOMPARE(item.startRender(true), 0); // still running
        document.renderGate().open();
        QTRY_VERIFY(allTilesIdle(item));
        // Delivers the finished render's posted results, so the third call finds the image cached.
        QCoreApplication::sendPostedEvents();
        // The prefetched image is cached, so a second prefetch has nothing to do.
        QCOMPARE(item.startRender(true), 0);
        // Over the three calls only one render reached the document.
        QCOMPARE(document.calls(FakeCall::Render), 1);
    }

    void thumbnailsAndTilingFlags()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(40, 40)));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem thumbnail(page, 0, PageItem::ThumbnailMode);
        QVERIFY(!thumbnail.useTiling());
        QVERIFY(!(thumbnail.flags() & QGraphicsItem::ItemUsesExtendedStyleOption));
        QVERIFY(thumbnail.acceptHoverEvents());
        // A thumbnail is the same class in another mode: its meta-object class name stays
        // vellum::PageItem.
        QCOMPARE(QByteArray(thumbnail.metaObject()->className()), QByteArray("vellum::PageItem"));
    }

    // Views connect by signature strings, so these must exist exactly so: the signals on the object every
    // item of a scene reports through, the slots on the item.
    void metaObjectSignatures_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<bool>("isSignal");
        QTest::newRow("cropRectChanged()") << QByteArray("cropRectChanged()") << true;
        QTest::newRow("linkClicked(bool,int,qreal,qreal)")
            << QByteArray("linkClicked(bool,int,qreal,qreal)") << true;
        QTest::newRow("linkClicked(bool,int,qreal)") << QByteArray("linkClicked(bool,int,qreal)") << true;
        QTest::newRow("linkClicked(bool,int)") << QByteArray("linkClicked(bool,int)") << true;
        QTest::newRow("linkClicked(bool,QString,int)") << QByteArray("linkClicked(bool,QString,int)") << true;
        QTest::newRow("linkClicked(QString)") << QByteArray("linkClicked(QString)") << true;
        QTest::newRow("rubberBandStarted()") << QByteArray("rubberBandStarted()") << true;
        QTest::newRow("rubberBandFinished()") << QByteArray("rubberBandFinished()") << true;
        QTest::newRow("zoomToSelection(int,QRectF)") << QByteArray("zoomToSelection(int,QRectF)") << true;
        QTest::newRow("openInSourceEditor(int,QPointF)")
            << QByteArray("openInSourceEditor(int,QPointF)") << true;
        QTest::newRow("wasModified()") << QByteArray("wasModified()") << true;
        // Four slot signatures per overlay kind, built from its name, e.g.
        // showAnnotationOverlay(Model::Annotation*).
        for (const char* kind : {"Annotation", "FormField"}) {
            const QByteArray name(kind);
            const QByteArray signatures[] = {"show" + name + "Overlay(Model::" + name + "*)",
                                             "hide" + name + "Overlay(bool)", "hide" + name + "Overlay()",
                                             "update" + name + "Overlay()"};
            for (const QByteArray& signature : signatures) {
                QTest::newRow(signature.constData()) << signature << false;
            }
        }
        QTest::newRow("onLoadInteractiveElementsFinished()")
            << QByteArray("onLoadInteractiveElementsFinished()") << false;
        QTest::newRow("refresh(bool,bool)") << QByteArray("refresh(bool,bool)") << false;
        QTest::newRow("refresh(bool)") << QByteArray("refresh(bool)") << false;
        QTest::newRow("refresh()") << QByteArray("refresh()") << false;
        QTest::newRow("startRender(bool)") << QByteArray("startRender(bool)") << false;
        QTest::newRow("startRender()") << QByteArray("startRender()") << false;
        QTest::newRow("cancelRender()") << QByteArray("cancelRender()") << false;
    }

    void metaObjectSignatures()
    {
        QFETCH(QByteArray, signature);
        QFETCH(bool, isSignal);
        const QMetaObject& meta =
            isSignal ? vellum::PageItemEvents::staticMetaObject : PageItem::staticMetaObject;
        // Signals are looked up on PageItemEvents and slots on PageItem. A signature missing or
        // spelled otherwise gives -1.
        const int index = isSignal ? meta.indexOfSignal(signature) : meta.indexOfSlot(signature);
        QVERIFY(index >= 0);
        // Both startRender slots must return int, the count of renders started, as
        // startRenderCountsStartedRenders relies on.
        if (signature.startsWith("startRender")) {
            QCOMPARE(meta.method(index).returnType(), int(QMetaType::Int));
        }
    }

    // What a view shows: paper, the rendered page and its border, grabbed from a real scene.
    void sceneShowsTheRenderedPage()
    {
        // Four content rects on a 200 x 120 page; at scale 2 the item is 400 x 240.
        const auto shared = std::make_shared<FakeDocument>(
            1, pageOfSize(QSizeF(200, 120), {QRectF(20, 20, 60, 10), QRectF(20, 40, 100, 10),
                                             QRectF(20, 60, 80, 10), QRectF(120, 80, 60, 30)}));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        QGraphicsScene scene;
        auto* item = new PageItem(page, 0);
        item->setRenderParam(RenderParam(72, 72, 1.0, 2.0));
        scene.addItem(item);
        // A 10-pixel margin on each side puts the page's top-left at image pixel (10, 10).
        scene.setSceneRect(item->boundingRect().adjusted(-10, -10, 10, 10));

        const auto grab = [&scene] {
            QImage image(scene.sceneRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::darkGray);
            QPainter painter(&image);
            scene.render(&painter);
            return image;
        };
        // The first grab only starts the renders. The real grab comes once the tiles are idle and
        // posted results are delivered.
        grab();
        QTRY_VERIFY(allTilesIdle(*item));
        QCoreApplication::sendPostedEvents();
        const QImage image = grab();
        // Saved to the temp folder for inspection; nothing reads it back.
        image.save(QDir::temp().filePath(QStringLiteral("pageitem-scene.png")));

        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::darkGray));          // outside the page
        // (10, 10) is the page's corner, where the border is drawn, and (5, 5) lies in the margin.
        QCOMPARE(image.pixelColor(10, 10), QColor(Qt::lightGray));       // the border
        QCOMPARE(image.pixelColor(15, 15), QColor(Qt::white));           // paper
        // Image pixel (60, 60) is item pixel (50, 50), or page point (25, 25), inside the content
        // rect from (20, 20) to (80, 30).
        QCOMPARE(image.pixelColor(10 + 50, 10 + 50), QColor(Qt::black)); // a rendered glyph box
        // Item pixel (300, 200) is page point (150, 100), inside the content rect from (120, 80)
        // to (180, 110).
        QCOMPARE(image.pixelColor(10 + 300, 10 + 200), QColor(Qt::black));
    }
};

// QTEST_MAIN, unlike the GUI-less main of the LinkText test, because the scene and painting need a
// GUI application.
QTEST_MAIN(TestPageItem)
#include "tst_pageitem.moc"
