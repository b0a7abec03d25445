#include "fakedocument.h"
#include "items/pageitem.h"
#include "items/pageitemevents.h"
#include "items/tilegrid.h"
#include "items/tileitem.h"
#include "itemstestaccess.h"
#include "settings/settings.h"
#include "sharedpages.h"
#include "workerpools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <thread>

using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakePageSpec;
using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::RenderParam;
using vellum::TileItem;

// Tiling is read once, when the settings object is made; this test stores it first (tile size 100).

namespace {

constexpr int kTileSize = 100;

using leaftest::pageOfSize;

// Paints the item with only the given rectangle (item coordinates) exposed.
void paintExposed(PageItem& item, const QRectF& exposed)
{
    QImage image(item.fullBoundingRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.translate(-item.fullBoundingRect().topLeft());
    QStyleOptionGraphicsItem option;
    option.exposedRect = exposed;
    item.paint(&painter, &option, nullptr);
}

bool idle(const QList<TileItem*>& tiles)
{
    return std::none_of(tiles.begin(), tiles.end(),
                        [](TileItem* tile) { return ItemsTestAccess::task(*tile).isRunning(); });
}

QList<QRect> sorted(QList<QRect> rects)
{
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
        return std::make_pair(a.left(), a.top()) < std::make_pair(b.left(), b.top());
    });
    return rects;
}

} // namespace

class TestPageItemTiling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QSettings store(QStringLiteral("vellum"), QStringLiteral("vellum"));
        store.setValue(QStringLiteral("pageItem/useTiling"), true);
        store.setValue(QStringLiteral("pageItem/tileSize"), kTileSize);
        store.sync();
        QVERIFY(vellum::Settings::instance()->pageItem().useTiling());
        QCOMPARE(vellum::Settings::instance()->pageItem().tileSize(), kTileSize);
        m_maxThreadCount = vellum::WorkerPools::foreground()->maxThreadCount();
    }

    void cleanup()
    {
        vellum::WorkerPools::foreground()->setMaxThreadCount(m_maxThreadCount);
        vellum::Settings::instance()->pageItem().setKeepObsoletePixmaps(false);
        QCoreApplication::sendPostedEvents();
    }

    void tilesFollowTheGrid()
    {
        // 400 x 250: tiles 100 wide, trunc(250 * 100 / 400) = 62 high, so 4 columns and 5 rows of 50.
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(400, 250)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        QVERIFY(item.useTiling());
        QVERIFY(item.flags() & QGraphicsItem::ItemUsesExtendedStyleOption);

        const vellum::TileGrid grid = vellum::TileGrid::layout(400, 250, kTileSize);
        QCOMPARE(grid.columns * grid.rows, 20);
        const QList<TileItem*> tiles = ItemsTestAccess::tiles(item);
        QCOMPARE(tiles.size(), 20);
        for (int i = 0; i < tiles.size(); ++i) {
            QCOMPARE(tiles.at(i)->rect(), grid.rects.at(i));
        }
        QCOMPARE(tiles.at(6)->rect(), QRect(100, 50, 100, 50)); // column 1, row 1

        // Every tile renders, prefetch or not, and the renderer is asked for exactly these rectangles.
        QCOMPARE(item.startRender(true), 20);
        QTRY_VERIFY(idle(tiles));
        QList<QRect> rendered;
        const QList<leaftest::FakeRenderCall> log = document.renderLog();
        for (const leaftest::FakeRenderCall& call : log) {
            rendered.append(call.boundingRect);
        }
        QCOMPARE(sorted(rendered), sorted(grid.rects));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(item.startRender(true), 0);
    }

    void thumbnailsNeverTile()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(400, 400)));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem thumbnail(page, 0, PageItem::ThumbnailMode);
        QVERIFY(!thumbnail.useTiling());
        QVERIFY(!(thumbnail.flags() & QGraphicsItem::ItemUsesExtendedStyleOption));
        QCOMPARE(ItemsTestAccess::tiles(thumbnail).size(), 1);
        QCOMPARE(ItemsTestAccess::tiles(thumbnail).first()->rect(), QRect(0, 0, 400, 400));
    }

    void tilesLeavingTheExposedAreaStopRendering()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(400, 400)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        const QList<TileItem*> tiles = ItemsTestAccess::tiles(item);
        const QList<TileItem*> firstColumn = tiles.mid(0, 4);
        const QList<TileItem*> lastColumn = tiles.mid(12, 4);

        document.renderGate().close();
        paintExposed(item, QRectF(0, 0, 100, 400));
        QCOMPARE(ItemsTestAccess::exposedTiles(item),
                 QSet<TileItem*>(firstColumn.begin(), firstColumn.end()));
        QVERIFY(document.renderGate().waitForHeld(1));

        paintExposed(item, QRectF(300, 0, 100, 400));
        QCOMPARE(ItemsTestAccess::exposedTiles(item), QSet<TileItem*>(lastColumn.begin(), lastColumn.end()));
        for (TileItem* tile : firstColumn) {
            QCOMPARE(ItemsTestAccess::task(*tile).cancelState(), vellum::RenderTask::CanceledNormally);
        }
        document.renderGate().open();
        QTRY_VERIFY(idle(tiles));
        QCoreApplication::sendPostedEvents();
        for (TileItem* tile : firstColumn) {
            QVERIFY(ItemsTestAccess::pixmap(*tile).isNull());
        }
        for (TileItem* tile : lastColumn) {
            QVERIFY(!ItemsTestAccess::pixmap(*tile).isNull());
        }
        paintExposed(item, QRectF(300, 0, 100, 400)); // into the cache
        QCOMPARE(item.startRender(true), 12);         // only the last column has nothing to do
        QTRY_VERIFY(idle(tiles));
        QCoreApplication::sendPostedEvents();

        // Scrolled back in, the first column renders again on the next paint.
        ItemsTestAccess::clearCache();
        document.renderGate().close();
        paintExposed(item, QRectF(0, 0, 100, 400));
        for (TileItem* tile : firstColumn) {
            QVERIFY(ItemsTestAccess::task(*tile).isRunning());
        }

        item.cancelRender();
        QVERIFY(ItemsTestAccess::exposedTiles(item).isEmpty());
        document.renderGate().open();
        QTRY_VERIFY(idle(tiles));
    }

    void noTileDropsItsImageWhileAnotherIsStillRendering()
    {
        const auto shared =
            std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(200, 100))); // 2 x 2 tiles of 100 x 50
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        const QList<TileItem*> tiles = ItemsTestAccess::tiles(item);
        QCOMPARE(tiles.size(), 4);

        paintExposed(item, QRectF(0, 0, 100, 50));
        QTRY_VERIFY(!ItemsTestAccess::pixmap(*tiles.at(0)).isNull());
        document.renderGate().close();
        paintExposed(item, QRectF(0, 0, 200, 100)); // the first moves into the cache, the others start
        QVERIFY(ItemsTestAccess::pixmapInCache(*tiles.at(0)));
        QVERIFY(!ItemsTestAccess::pixmap(*tiles.at(0)).isNull());
        document.renderGate().open();
        QTRY_VERIFY(std::all_of(tiles.begin(), tiles.end(),
                                [](TileItem* tile) { return !ItemsTestAccess::pixmap(*tile).isNull(); }));
        paintExposed(item, QRectF(0, 0, 200, 100));
        for (TileItem* tile : tiles) {
            QVERIFY(ItemsTestAccess::pixmap(*tile).isNull());
            QVERIFY(ItemsTestAccess::cacheContains(*tile));
        }
    }

    void cropRectIsTheUnionOfAllTiles()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(200, 200)));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        item.setRenderParam(RenderParam(72, 72, 1.0, 1.0, vellum::Rotation0, vellum::TrimMargins));
        const QList<TileItem*> tiles = ItemsTestAccess::tiles(item);
        QCOMPARE(tiles.size(), 4);
        QSignalSpy cropRectChanged(item.events(), &vellum::PageItemEvents::cropRectChanged);

        for (int i = 0; i < 3; ++i) {
            ItemsTestAccess::setTileCropRect(*tiles.at(i), QRectF(0.25, 0.25, 0.5, 0.5));
        }
        ItemsTestAccess::updateCropRect(item);
        QCOMPARE(cropRectChanged.size(), 0);
        QCOMPARE(item.boundingRect(), QRectF(0, 0, 200, 200));

        // Tile 3 is the bottom-right one: (0.25, 0.25) of it is (125, 125) on the page.
        tiles.at(3)->setCropRect(QRectF(0.25, 0.25, 0.5, 0.5));
        QCOMPARE(cropRectChanged.size(), 1);
        QCOMPARE(ItemsTestAccess::cropRect(item), QRectF(0.125, 0.125, 0.75, 0.75));
        QCOMPARE(item.boundingRect(), QRectF(25, 25, 150, 150));

        ItemsTestAccess::setTileCropRect(*tiles.at(0), QRectF(0, 0, 1, 1));
        ItemsTestAccess::updateCropRect(item);
        QCOMPARE(cropRectChanged.size(), 1);
        QCOMPARE(ItemsTestAccess::cropRect(item), QRectF(0.125, 0.125, 0.75, 0.75));
    }

    // An oblong 2 x 2 grid (tiles of 100 x 75 on 200 x 150), so that a crop mapped with the wrong axis shows.
    void cropRectOfAnOblongGrid()
    {
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(200, 150)));
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        item.setRenderParam(RenderParam(72, 72, 1.0, 1.0, vellum::Rotation0, vellum::TrimMargins));
        const QList<TileItem*> tiles = ItemsTestAccess::tiles(item);
        QCOMPARE(tiles.size(), 4);
        QCOMPARE(tiles.at(1)->rect(), QRect(0, 75, 100, 75));
        QCOMPARE(tiles.at(2)->rect(), QRect(100, 0, 100, 75));
        QSignalSpy cropRectChanged(item.events(), &vellum::PageItemEvents::cropRectChanged);

        // In crop coordinates: (0.25, 0.1, 0.25, 0.4), (0.3, 0.5, 0.2, 0.25), (0.5, 0.2, 0.15, 0.3) and,
        // last, (0.5, 0.5, 0.2, 0.3).
        ItemsTestAccess::setTileCropRect(*tiles.at(0), QRectF(0.5, 0.2, 0.5, 0.8));
        ItemsTestAccess::setTileCropRect(*tiles.at(1), QRectF(0.6, 0, 0.4, 0.5));
        ItemsTestAccess::setTileCropRect(*tiles.at(2), QRectF(0, 0.4, 0.3, 0.6));
        ItemsTestAccess::updateCropRect(item);
        QCOMPARE(cropRectChanged.size(), 0);
        tiles.at(3)->setCropRect(QRectF(0, 0, 0.4, 0.6));
        QCOMPARE(cropRectChanged.size(), 1);
        QCOMPARE(ItemsTestAccess::cropRect(item), QRectF(0.25, 0.1, 0.45, 0.7));
        QCOMPARE(item.boundingRect(), QRectF(50, 15, 90, 105));
    }

    // A listener that re-tiles the item directly when the crop is found while a tile paints: the paint
    // stops walking the tiles it copied, so no retired tile is painted or starts a render.
    void retilingFromTheCropSignalInsidePaint()
    {
        FakePageSpec spec = pageOfSize(QSizeF(400, 400)); // 16 tiles
        spec.characters.append({QStringLiteral("x"), QRectF(50, 50, 300, 300), true});
        const auto shared = std::make_shared<FakeDocument>(1, spec);
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        item.setRenderParam(RenderParam(72, 72, 1.0, 1.0, vellum::Rotation0, vellum::TrimMargins));
        const QList<TileItem*> tiles = ItemsTestAccess::tiles(item);
        QCOMPARE(tiles.size(), 16);
        QSignalSpy cropRectChanged(item.events(), &vellum::PageItemEvents::cropRectChanged);

        paintExposed(item, item.fullBoundingRect());
        QTRY_VERIFY(idle(tiles));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(cropRectChanged.size(), 1);
        paintExposed(item, item.fullBoundingRect()); // every image into the cache, with its crop

        // The crops are forgotten but the cached images keep theirs; all tiles but the one painted first
        // get theirs back at once, so that one finds the page's crop in the middle of the next paint.
        item.refresh();
        QVERIFY(ItemsTestAccess::cropRect(item).isNull());
        TileItem* paintedFirst = *ItemsTestAccess::exposedTiles(item).cbegin();
        for (TileItem* tile : tiles) {
            if (tile != paintedFirst) {
                ItemsTestAccess::setTileCropRect(*tile, QRectF(0, 0, 1, 1));
            }
        }
        connect(item.events(), &vellum::PageItemEvents::cropRectChanged, &item, [&item] {
            item.setRenderParam(RenderParam(72, 72, 1.0, 0.25, vellum::Rotation0, vellum::TrimMargins));
        });

        paintExposed(item, QRectF(0, 0, 400, 400));
        QCOMPARE(cropRectChanged.size(), 2);
        QCOMPARE(ItemsTestAccess::tiles(item).size(), 1);
        const QSet<TileItem*> retired = ItemsTestAccess::retiredTiles(item);
        QCOMPARE(retired.size(), 15);
        for (TileItem* tile : retired) {
            QVERIFY(!ItemsTestAccess::task(*tile).isRunning());
        }
        QTRY_VERIFY(ItemsTestAccess::retiredTiles(item).isEmpty());
    }

    void retilingFrom16To9_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("idle tiles") << false;
        QTest::newRow("tiles still rendering") << true;
    }

    void retilingFrom16To9()
    {
        QFETCH(bool, busy);

        vellum::Settings::instance()->pageItem().setKeepObsoletePixmaps(true);
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(400, 400)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        PageItem item(page, 0);
        const QList<TileItem*> before = ItemsTestAccess::tiles(item);
        QCOMPARE(before.size(), 16);

        // Everything cached, so that a zoom gives every tile an obsolete image to show meanwhile.
        paintExposed(item, item.fullBoundingRect());
        QTRY_VERIFY(idle(before));
        QCoreApplication::sendPostedEvents();
        paintExposed(item, item.fullBoundingRect());
        item.setRenderParam(RenderParam(72, 72, 1.0, 0.9)); // 360 pixels: still 4 x 4
        QCOMPARE(ItemsTestAccess::tiles(item), before);
        QVERIFY(!ItemsTestAccess::obsoletePixmap(*before.first()).isNull());

        if (busy) {
            // Every render in progress, none merely queued.
            vellum::WorkerPools::foreground()->setMaxThreadCount(16);
            document.renderGate().close();
            QCOMPARE(item.startRender(false), 16);
            QVERIFY(document.renderGate().waitForHeld(16));
        }
        item.setRenderParam(RenderParam(72, 72, 1.0, 0.75)); // 300 pixels: 3 x 3

        const QList<TileItem*> after = ItemsTestAccess::tiles(item);
        QCOMPARE(after, before.mid(0, 9));
        for (TileItem* tile : after) {
            QVERIFY(ItemsTestAccess::obsoletePixmap(*tile).isNull());
        }
        QCOMPARE(ItemsTestAccess::retiredTiles(item).size(), 7);
        QVERIFY(ItemsTestAccess::exposedTiles(item).isEmpty());

        QCoreApplication::sendPostedEvents();
        // Idle tiles go with the events already queued; busy ones only once their renders have stopped.
        QCOMPARE(ItemsTestAccess::retiredTiles(item).size(), busy ? 7 : 0);
        document.renderGate().open();
        QTRY_VERIFY(ItemsTestAccess::retiredTiles(item).isEmpty());

        QTRY_VERIFY(idle(after));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(item.startRender(false), 9);
        QTRY_VERIFY(idle(after));
    }

    // The retired tiles' renders are still in progress when the item goes: its destructor cancels them and
    // leaves them to end on their own (they hold the page), and their late results reach nobody.
    void destroyingTheItemWhileRetiredTilesRender()
    {
        leaftest::FakeDocumentSpec spec;
        spec.pages.append(pageOfSize(QSizeF(400, 400)));
        spec.renderDelayMs = 50; // so the released renders are still in progress when the item goes
        const auto shared = std::make_shared<FakeDocument>(spec);
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        auto item = std::make_unique<PageItem>(page, 0);

        vellum::WorkerPools::foreground()->setMaxThreadCount(16);
        document.renderGate().close();
        QCOMPARE(item->startRender(false), 16);
        QVERIFY(document.renderGate().waitForHeld(16));
        item->setRenderParam(RenderParam(72, 72, 1.0, 0.75));
        QCOMPARE(ItemsTestAccess::retiredTiles(*item).size(), 7);

        document.renderGate().open();
        item.reset();
        QCOMPARE(document.calls(FakeCall::Render), 16);
        // Every render has ended once the test holds the page alone; their results are queued by then.
        QTRY_COMPARE(page.use_count(), 1L);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(document.renderGate().held(), 0);
    }

    // Closing during heavy rendering: every render is cancelled before any is waited for, and queued ones
    // are taken off the pool, so nothing renders beyond what was already running.
    void destroyingTheItemRendersNothingMore()
    {
        vellum::WorkerPools::foreground()->setMaxThreadCount(2);
        const auto shared = std::make_shared<FakeDocument>(1, pageOfSize(QSizeF(400, 400)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        auto item = std::make_unique<PageItem>(page, 0);
        const QList<TileItem*> tiles = ItemsTestAccess::tiles(*item);

        document.renderGate().close();
        QCOMPARE(item->startRender(false), 16);
        QVERIFY(document.renderGate().waitForHeld(2));

        // The two tiles whose renders are held cannot go before those renders end; their tasks stay until
        // then.
        QList<vellum::RenderTask*> held;
        const QList<leaftest::FakeRenderCall> log = document.renderLog();
        for (TileItem* tile : tiles) {
            if (std::any_of(log.begin(), log.end(), [tile](const leaftest::FakeRenderCall& call) {
                    return call.boundingRect == tile->rect();
                })) {
                held.append(&ItemsTestAccess::task(*tile));
            }
        }
        QCOMPARE(held.size(), 2);

        // Lets them go once both are cancelled: a destructor that cancelled only its own tile before waiting
        // would leave the other running, and the gate shut.
        std::thread opener([&document, held] {
            const auto bothCanceled = [&held] {
                return std::all_of(held.begin(), held.end(), [](const vellum::RenderTask* task) {
                    return task->cancelState() == vellum::RenderTask::CanceledForcibly;
                });
            };
            while (!bothCanceled()) {
                std::this_thread::yield();
            }
            document.renderGate().open();
        });
        QElapsedTimer timer;
        timer.start();
        item.reset();
        opener.join();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(document.calls(FakeCall::Render), 2);
        qDebug("item with 14 queued renders deleted in %lld ms", timer.elapsed());
    }

    void sceneShowsAllTiles()
    {
        FakePageSpec spec = pageOfSize(QSizeF(250, 180));
        // 3 x 3 tiles of 84 x 60; one box across the tile edges at x = 84 and 168, y = 60 and 120.
        spec.characters.append({QStringLiteral("x"), QRectF(50, 50, 180, 100), true});
        const auto shared = std::make_shared<FakeDocument>(1, spec);
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        QGraphicsScene scene;
        auto* item = new PageItem(page, 0);
        scene.addItem(item);
        scene.setSceneRect(item->boundingRect());
        QCOMPARE(ItemsTestAccess::tiles(*item).size(), 9);

        const auto grab = [&scene] {
            QImage image(scene.sceneRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::darkGray);
            QPainter painter(&image);
            scene.render(&painter);
            return image;
        };
        grab();
        QTRY_VERIFY(idle(ItemsTestAccess::tiles(*item)));
        QCoreApplication::sendPostedEvents();
        const QImage image = grab();
        image.save(QDir::temp().filePath(QStringLiteral("pageitem-tiled-scene.png")));

        for (const QPoint& inside :
             {QPoint(50, 50), QPoint(83, 59), QPoint(84, 60), QPoint(168, 120), QPoint(229, 149)}) {
            QCOMPARE(image.pixelColor(inside), QColor(Qt::black));
        }
        for (const QPoint& outside : {QPoint(49, 49), QPoint(230, 100), QPoint(120, 150), QPoint(248, 178)}) {
            QCOMPARE(image.pixelColor(outside), QColor(Qt::white));
        }
    }

private:
    int m_maxThreadCount = 0;
};

QTEST_MAIN(TestPageItemTiling)
#include "tst_pageitemtiling.moc"
