/*
 * Tests the tiles of a page item: how a tile's rendering reaches the screen and the shared pixmap
 * cache, and what it does with late, canceled, failed or stale results. Each test builds a
 * PageItem on a FakeDocument page, paints it with paintItem as a view would, and reads the tile's
 * state through ItemsTestAccess. A paint starts a render; the result arrives through
 * TileItem::onFinished; a later paint moves it into the cache. The document's render gate holds
 * renders to test the states in between. Cache size and the keep-obsolete setting live in the
 * Settings singleton, so init resets them for every test.
 */
#include "fakedocument.h"
#include "items/pageitem.h"
#include "items/tileitem.h"
#include "itemstestaccess.h"
#include "settings/settings.h"
#include "sharedpages.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <memory>

using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakePageSpec;
using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::RenderParam;
using vellum::TileItem;

namespace {

// Overrides the shared helper with a glyph box, so in a 1:1 paint pixel (15, 20) is black and (30,
// 40) stays white.
FakePageSpec pageOfSize(const QSizeF& size)
{
    // One glyph box at (10, 10) to (20, 30) points, so a rendering is told apart from plain paper.
    return leaftest::pageOfSize(size, {QRectF(10, 10, 10, 20)});
}

// Paints the item the way a view does, exposing its whole bounding rectangle; returns what came out.
QImage paintItem(PageItem& item, QColor background = Qt::transparent)
{
    // The image is as large as the bounding rectangle, and the painter is shifted so that its
    // top-left corner lands at image pixel (0, 0).
    const QRectF rect = item.boundingRect();
    QImage image(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.translate(-rect.topLeft());
    QStyleOptionGraphicsItem option;
    // The whole rectangle is exposed, so every tile is painted and may start its render.
    option.exposedRect = rect;
    item.paint(&painter, &option, nullptr);
    return image;
}

TileItem* onlyTile(const PageItem& item)
{
    const QList<TileItem*> tiles = ItemsTestAccess::tiles(item);
    // Every page here is small enough for one tile; any other count gives null, so a test fails on
    // it and does not pick a tile at random.
    return tiles.size() == 1 ? tiles.first() : nullptr;
}

// Paints until the tile's rendering is in the cache: one paint starts the render, the one after its
// arrival moves the image into the cache.
bool renderIntoCache(PageItem& item)
{
    // The wait accepts either state, because the first paint's result may be found already in the
    // tile or already in the cache.
    TileItem* tile = onlyTile(item);
    paintItem(item);
    if (!QTest::qWaitFor([&] {
            return !ItemsTestAccess::pixmap(*tile).isNull() || ItemsTestAccess::cacheContains(*tile);
        })) {
        return false;
    }
    paintItem(item);
    // True only once the image sits in the cache and the tile holds no copy of its own.
    return ItemsTestAccess::cacheContains(*tile) && ItemsTestAccess::pixmap(*tile).isNull();
}

QByteArray bigEndian32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndianDouble(double value)
{
    quint64 bits;
    // Copies the double's bits into an integer of the same size, so they can be byte-swapped like
    // any other integer.
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, '\0');
    qToBigEndian(bits, bytes.data());
    return bytes;
}

QImage solidImage(const QSize& size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestTileItem : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Settings is one instance for the whole run, so each test starts from the same cache size
        // and keep-obsolete setting, whatever the last one changed.
        vellum::Settings::instance()->pageItem().setCacheSize(131072);
        vellum::Settings::instance()->pageItem().setKeepObsoletePixmaps(false);
    }

    void cleanup() { QCoreApplication::sendPostedEvents(); }

    void cacheCost_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("depth");
        QTest::addColumn<qint64>("cost");
        // The cost is size times depth in bits over 8192: 1024 * 1024 * 32 / 8192 = 4096.
        QTest::newRow("1024 x 1024 x 32") << QSize(1024, 1024) << 32 << qint64(4096);
        // 10 * 10 * 32 / 8192 is under 1, which rounds down to 0 and is raised to the minimum of
        // 1.
        QTest::newRow("rounds down, at least 1") << QSize(10, 10) << 32 << qint64(1);
        QTest::newRow("empty still costs 1") << QSize(0, 0) << 32 << qint64(1);
        // 9000 * 9000 * 32 = 2592000000 bits, beyond a signed 32-bit int; 2592000000 / 8192 =
        // 316406.25, kept as 316406.
        QTest::newRow("9000 x 9000 x 32 overflows 32 bits") << QSize(9000, 9000) << 32 << qint64(316406);
        // At 8 bits per pixel, 1024 * 1024 * 8 / 8192 = 1024.
        QTest::newRow("depth counts") << QSize(1024, 1024) << 8 << qint64(1024);
    }

    void cacheCost()
    {
        QFETCH(QSize, size);
        QFETCH(int, depth);
        QFETCH(qint64, cost);
        QCOMPARE(TileItem::cacheCost(size, depth), cost);
    }

    void cacheSizeFromSettingsBoundsTheCache()
    {
        vellum::Settings::instance()->pageItem().setCacheSize(5000);
        const auto shared = std::make_shared<FakeDocument>(1);
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        // The cache is read without naming an item, so it is shared by all page items; building
        // one item applies the current setting to it.
        QCOMPARE(ItemsTestAccess::cacheMaxCost(), qsizetype(5000));
    }

    void cacheKeyBytes()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(100, 100)));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        item.setRenderParam(
            RenderParam(96, 120, 2.0, 1.5, vellum::Rotation90, vellum::InvertColors | vellum::TrimMargins));
        TileItem* tile = onlyTile(item);
        QVERIFY(tile);
        // A 100-point page at these parameters yields a single tile of 200 x 250 pixels.
        QCOMPARE(tile->rect(), QRect(0, 0, 200, 250));

        // The key bytes follow the parameters in order, then the tile's inclusive corners (0, 0)
        // and (199, 249). In bytes that is 4 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 4 + 4 + 4 = 52.
        const QByteArray expected = bigEndian32(96) + bigEndian32(120) + bigEndianDouble(2.0) +
                                    bigEndianDouble(1.5) + bigEndian32(1) + bigEndian32(0x05) +
                                    bigEndian32(0xffffffff) + bigEndian32(0) + bigEndian32(0) +
                                    bigEndian32(199) + bigEndian32(249);
        const auto key = ItemsTestAccess::cacheKey(*tile);
        // The first half of the key is the item, which keeps one item's entries apart from
        // another's.
        QCOMPARE(key.first, &item);
        QCOMPARE(key.second.size(), 52);
        QCOMPARE(key.second.toHex(), expected.toHex());
    }

    void entriesBelongToTheirItem()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(50, 50)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem first(page, 0);
        auto second = std::make_unique<PageItem>(page, 0);

        QVERIFY(renderIntoCache(first));
        QVERIFY(renderIntoCache(*second));
        // Two items of one page do not share renderings.
        QCOMPARE(document.calls(FakeCall::Render), 2);
        QCOMPARE(ItemsTestAccess::cacheEntries(&first), 1);
        QCOMPARE(ItemsTestAccess::cacheEntries(second.get()), 1);

        // Drops only the entries keyed by the first item; the second item's entry stays.
        TileItem::dropCachedPixmaps(&first);
        QCOMPARE(ItemsTestAccess::cacheEntries(&first), 0);
        QCOMPARE(ItemsTestAccess::cacheEntries(second.get()), 1);

        const PageItem* gone = second.get();
        second.reset();
        // Destroying the item removes its entries as well, so the cache keeps nothing keyed by a
        // dead pointer.
        QCOMPARE(ItemsTestAccess::cacheEntries(gone), 0);
    }

    void paintShowsTheRendering()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(50, 50)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);

        const QImage busy = paintItem(item);
        // The first paint only starts the render, so plain paper shows where the glyph will be.
        QCOMPARE(busy.pixelColor(15, 20), QColor(Qt::white)); // paper, no rendering yet
        QTRY_VERIFY(!ItemsTestAccess::pixmap(*onlyTile(item)).isNull());

        const QImage shown = paintItem(item);
        QCOMPARE(shown.pixelColor(15, 20), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(30, 40), QColor(Qt::white));
        // The fresh image moved into the cache and the tile let go of its own copy.
        QVERIFY(ItemsTestAccess::pixmap(*onlyTile(item)).isNull());
        QVERIFY(ItemsTestAccess::cacheContains(*onlyTile(item)));
        // The third paint comes from the cache and matches, with still a single render call.
        QCOMPARE(paintItem(item), shown);
        QCOMPARE(document.calls(FakeCall::Render), 1);
    }

    void busyTileRepaintsItself()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(50, 50)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        QGraphicsScene scene;
        auto* item = new PageItem(page, 0);
        scene.addItem(item);
        QSignalSpy changed(&scene, &QGraphicsScene::changed);

        // While the gate is closed, the started render stays held inside the document.
        document.renderGate().close();
        paintItem(*item);
        QVERIFY(document.renderGate().waitForHeld(1));
        // Delivers the updates the paint itself scheduled, so they are not counted by the wait
        // below.
        QCoreApplication::processEvents();
        changed.clear();
        // Nothing but the tile's own timer can update the scene while the render is held.
        QVERIFY(changed.wait(2000));
        document.renderGate().open();
        // The held render is let through and waited for, so it finishes before the item and
        // document are destroyed at the end of the scope.
        ItemsTestAccess::task(*onlyTile(*item)).wait();
    }

    void onFinished_data()
    {
        QTest::addColumn<bool>("currentParam");
        QTest::addColumn<bool>("currentRect");
        QTest::addColumn<bool>("prefetch");
        QTest::addColumn<int>("cancel"); // 0 none, 1 normal, 2 forced
        // The remaining columns say whether the result is passed as a null image, and the expected
        // outcome: a fresh tile pixmap, a cache entry, the tile marked failed, and the green
        // obsolete pixmap still held.
        QTest::addColumn<bool>("nullImage");
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("obsoleteKept");

        // A current, uncanceled, visible result becomes the tile's pixmap and replaces the
        // obsolete one.
        QTest::newRow("visible result")
            << true << true << false << 0 << false << true << false << false << false;
        // What the tile showed stays until a rendering arrives that it takes.
        QTest::newRow("visible result of a canceled run is discarded")
            << true << true << false << 1 << false << false << false << false << true;
        // A prefetch result goes to the cache and not to the tile, and still clears the obsolete
        // image.
        QTest::newRow("prefetch result goes to the cache")
            << true << true << true << 0 << false << false << true << false << false;
        QTest::newRow("prefetch survives a normal cancel")
            << true << true << true << 1 << false << false << true << false << false;
        QTest::newRow("forcibly canceled prefetch is discarded")
            << true << true << true << 2 << false << false << false << false << true;
        // A null image marks the tile failed and drops the obsolete image.
        QTest::newRow("null image fails the tile")
            << true << true << false << 0 << true << false << false << true << false;
        QTest::newRow("stale parameters are ignored")
            << false << true << false << 0 << false << false << false << false << true;
        QTest::newRow("stale rectangle is ignored")
            << true << false << false << 0 << false << false << false << false << true;
        // With stale parameters, a null image does not mark the tile failed either.
        QTest::newRow("stale failure is ignored")
            << false << true << false << 0 << true << false << false << false << true;
    }

    void onFinished()
    {
        QFETCH(bool, currentParam);
        QFETCH(bool, currentRect);
        QFETCH(bool, prefetch);
        QFETCH(int, cancel);
        QFETCH(bool, nullImage);
        QFETCH(bool, fresh);
        QFETCH(bool, cached);
        QFETCH(bool, failed);
        QFETCH(bool, obsoleteKept);

        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(40, 30)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        // It differs from the current parameters only in the last value, 0.5 against 1.0, which is
        // enough to make a result stale.
        const RenderParam previousZoom(72, 72, 1.0, 0.5);
        item.setRenderParam(RenderParam(72, 72, 1.0, 1.0, vellum::Rotation0));
        TileItem* tile = onlyTile(item);
        ItemsTestAccess::setObsoletePixmap(*tile, QPixmap::fromImage(solidImage(QSize(40, 30), Qt::green)));
        if (cancel != 0) {
            // 1 cancels normally; 2 forces the cancel, which also discards a prefetch.
            ItemsTestAccess::task(*tile).cancel(cancel == 2);
        }

        const QImage image = nullImage ? QImage() : solidImage(QSize(40, 30), Qt::red);
        // onFinished is called directly, with no render started, so each row tests only how the
        // result is handled.
        tile->onFinished(currentParam ? item.renderParam() : previousZoom,
                         currentRect ? tile->rect() : QRect(0, 0, 20, 30), prefetch, image, QRectF());

        QCOMPARE(!ItemsTestAccess::pixmap(*tile).isNull(), fresh);
        QCOMPARE(ItemsTestAccess::cacheContains(*tile), cached);
        QCOMPARE(ItemsTestAccess::pixmapError(*tile), failed);
        QCOMPARE(!ItemsTestAccess::obsoletePixmap(*tile).isNull(), obsoleteKept);
        // Set for no row, so no result leaves the tile marked as drawing from the cache.
        QCOMPARE(ItemsTestAccess::pixmapInCache(*tile), false);
        QCOMPARE(document.calls(FakeCall::Render), 0);
    }

    void cachedPrefetchIsSkipped()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(50, 50)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        QVERIFY(renderIntoCache(item));
        QCOMPARE(document.calls(FakeCall::Render), 1);

        // With the only tile already cached, a prefetch start starts nothing and does not call the
        // document.
        QCOMPARE(item.startRender(true), 0);
        QCOMPARE(document.calls(FakeCall::Render), 1);

        // A visible start renders again although the tile is cached, and returns 1 where the
        // prefetch returned 0.
        QCOMPARE(item.startRender(false), 1);
        ItemsTestAccess::task(*onlyTile(item)).wait();
        QCOMPARE(document.calls(FakeCall::Render), 2);
    }

    void prefetchResultReplacesTheCachedEntry()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(50, 50)));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        QVERIFY(renderIntoCache(item));
        TileItem* tile = onlyTile(item);

        tile->onFinished(item.renderParam(), tile->rect(), true, solidImage(QSize(50, 50), Qt::red),
                         QRectF());
        // The red result overwrites the cached rendering, and the item keeps one entry, not two.
        QCOMPARE(ItemsTestAccess::cachedPixmap(*tile).toImage().pixelColor(15, 20), QColor(Qt::red));
        QCOMPARE(ItemsTestAccess::cacheEntries(&item), 1);
    }

    void failedRenderStaysFailedUntilRefresh()
    {
        FakePageSpec spec = pageOfSize(QSizeF(50, 50));
        spec.renderFails = true;
        const auto shared = std::make_shared<FakeDocument>(1, spec);
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        TileItem* tile = onlyTile(item);

        paintItem(item);
        QTRY_VERIFY(ItemsTestAccess::pixmapError(*tile));
        // Failure ends the run, so no task is left going.
        QVERIFY(!ItemsTestAccess::task(*tile).isRunning());

        for (int i = 0; i < 3; ++i) {
            paintItem(item);
        }
        // A failed tile starts no new render, whether visible or prefetch, and repeated paints add
        // none; the count stays at 1.
        QCOMPARE(item.startRender(false), 0);
        QCOMPARE(item.startRender(true), 0);
        QCOMPARE(document.calls(FakeCall::Render), 1);

        // refresh clears the failure, so the next paint renders once more and the fake fails
        // again.
        item.refresh();
        QVERIFY(!ItemsTestAccess::pixmapError(*tile));
        paintItem(item);
        QTRY_COMPARE(document.calls(FakeCall::Render), 2);
        QTRY_VERIFY(ItemsTestAccess::pixmapError(*tile));
    }

    void aTileTooLargeForTheCacheKeepsItsOwnImage()
    {
        vellum::Settings::instance()->pageItem().setCacheSize(1000);
        // 512 * 512 * 32 / 8192 = 1024, over the cache size of 1000 set above.
        const auto shared =
            std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(512, 512))); // 512 x 512 x 32 bits cost 1024
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        TileItem* tile = onlyTile(item);

        paintItem(item);
        QTRY_VERIFY(!ItemsTestAccess::pixmap(*tile).isNull());
        // Each paint shows the tile's own image and never moves it to the cache, and no second
        // render is needed.
        for (int i = 0; i < 3; ++i) {
            const QImage shown = paintItem(item);
            QCOMPARE(shown.pixelColor(15, 20), QColor(Qt::black));
            QVERIFY(!ItemsTestAccess::pixmapInCache(*tile));
            QVERIFY(!ItemsTestAccess::pixmap(*tile).isNull());
            QVERIFY(!ItemsTestAccess::cacheContains(*tile));
        }
        QCOMPARE(document.calls(FakeCall::Render), 1);
    }

    void refreshKeepsTheObsoleteImage_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("zoomOnly");
        QTest::addColumn<bool>("kept");
        // A zoom change keeps the old rendering when the setting is on; a rotation change never
        // keeps it.
        QTest::newRow("zoom, setting on") << true << true << true;
        QTest::newRow("zoom, setting off") << false << true << false;
        QTest::newRow("rotation, setting on") << true << false << false;
    }

    void refreshKeepsTheObsoleteImage()
    {
        QFETCH(bool, setting);
        QFETCH(bool, zoomOnly);
        QFETCH(bool, kept);

        vellum::Settings::instance()->pageItem().setKeepObsoletePixmaps(setting);
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(50, 50)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        QVERIFY(renderIntoCache(item));
        TileItem* tile = onlyTile(item);

        // Closed first, so that the new rendering cannot arrive before the obsolete image is
        // checked.
        document.renderGate().close();
        item.setRenderParam(zoomOnly ? RenderParam(72, 72, 1.0, 2.0)
                                     : RenderParam(72, 72, 1.0, 1.0, vellum::Rotation90));
        QCOMPARE(!ItemsTestAccess::obsoletePixmap(*tile).isNull(), kept);

        const QImage shown = paintItem(item, Qt::transparent);
        if (kept) {
            // The old rendering, stretched to the new size, while the new one is on its way.
            QCOMPARE(shown.size(), QSize(100, 100));
            QCOMPARE(shown.pixelColor(30, 40), QColor(Qt::black));
        }
        document.renderGate().open();
        QTRY_COMPARE(document.calls(FakeCall::Render), 2);
        QTRY_VERIFY(!ItemsTestAccess::pixmap(*tile).isNull());
        // Once the new rendering is in the tile, the kept obsolete image is dropped.
        QVERIFY(ItemsTestAccess::obsoletePixmap(*tile).isNull());
    }

    // After a change of the document under the page (a form field written), the page renders again and
    // shows what it showed until the new rendering arrives, also when a render under way is dropped for
    // the change: no busy placeholder blinks over the page for each pause in typing.
    void renderAgainShowsTheImageUntilTheNewOne_data()
    {
        // Whether a render is already held at the gate when the document change arrives.
        QTest::addColumn<bool>("renderUnderWay");
        QTest::newRow("no render under way") << false;
        QTest::newRow("a render under way") << true;
    }

    void renderAgainShowsTheImageUntilTheNewOne()
    {
        QFETCH(bool, renderUnderWay);
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(50, 50)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        QVERIFY(renderIntoCache(item));
        TileItem* tile = onlyTile(item);
        const QImage shown = paintItem(item);
        // Counts the expected renders: one already done by renderIntoCache.
        int renders = 1;

        document.renderGate().close();
        if (renderUnderWay) {
            // Starts a render that the closed gate holds; the paint still shows the cached image.
            item.renderAgain();
            QCOMPARE(paintItem(item), shown);
            QVERIFY(document.renderGate().waitForHeld(1));
            ++renders;
        }
        item.renderAgain();
        // renderAgain removes the cache entry, yet the paint after it still shows the old image.
        QVERIFY(!ItemsTestAccess::cacheContains(*tile));
        QCOMPARE(paintItem(item), shown);

        // A dropped render is followed by a new one; the image stays meanwhile.
        document.renderGate().open();
        // One pass delivers the dropped run's result and the other the new one's; neither may
        // change what is shown.
        for (int paint = 0; paint < 2; ++paint) {
            ItemsTestAccess::task(*tile).wait();
            QCoreApplication::sendPostedEvents();
            QCOMPARE(paintItem(item), shown);
        }
        // Only one more render than those started above, so the dropped run is replaced once and
        // not repeated.
        QCOMPARE(document.calls(FakeCall::Render), renders + 1);
        QVERIFY(ItemsTestAccess::obsoletePixmap(*tile).isNull());
        QVERIFY(ItemsTestAccess::cacheContains(*tile));
    }

    void cancelRenderDropsTheImages()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(50, 50)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        TileItem* tile = onlyTile(item);

        document.renderGate().close();
        paintItem(item);
        QVERIFY(document.renderGate().waitForHeld(1));
        // Set while the render is held, to show that cancelRender clears it.
        ItemsTestAccess::setObsoletePixmap(*tile, QPixmap::fromImage(solidImage(QSize(50, 50), Qt::green)));
        item.cancelRender();
        QVERIFY(ItemsTestAccess::obsoletePixmap(*tile).isNull());
        document.renderGate().open();
        ItemsTestAccess::task(*tile).wait();
        QCoreApplication::sendPostedEvents();
        // The visible run was canceled, so its result is not taken.
        QVERIFY(ItemsTestAccess::pixmap(*tile).isNull());
        QVERIFY(!ItemsTestAccess::cacheContains(*tile));
    }
};

QTEST_MAIN(TestTileItem)
#include "tst_tileitem.moc"
