/*
 * Tests a thumbnail item that shows one page of a fake document in a graphics scene. It checks the
 * item's type and index, its bounding rectangle (margins depend on whether the cropped page is
 * tall or wide), the page-size tooltip with its paper-name match, how mouse presses become
 * link-click signals, and how page, label and highlight frame are painted. The Thumbnail fixture
 * builds a one-page FakeDocument and adds a ThumbnailItem for its shared page to a scene; each
 * test drives the item through it. Paint checks go through grab, and only after the item's tiles
 * have finished rendering.
 */
#include "fakedocument.h"
#include "items/pageitemevents.h"
#include "items/thumbnailitem.h"
#include "items/tileitem.h"
#include "itemstestaccess.h"
#include "itemtesting.h"
#include "scenerepaint.h"
#include "sharedpages.h"

#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QSignalSpy>
#include <QStaticText>
#include <QTest>

#include <memory>

using leaftest::allTilesIdle;
using leaftest::FakeDocument;
using leaftest::FakePageSpec;
using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::ThumbnailItem;

namespace {

// Dark gray, so that white paper, black glyphs and the translucent highlight frame each differ
// from the empty scene around the item.
const QColor kBackground(Qt::darkGray);

using leaftest::pageOfSize;

// Points for a length in millimetres.
qreal points(qreal millimetres)
{
    // 72 points per inch over 25.4 mm per inch; for example, 210 mm gives 595.3 points.
    return millimetres * 72.0 / 25.4;
}

// Members are built in declaration order and destroyed in reverse. The document exists before the
// reference and page taken from it, and the scene, which deletes the item, goes before the page
// and the document.
struct Thumbnail
{
    // The document always has a single page, so the item is always built for page 0; index only
    // sets what the item reports, and label is the text drawn under the page.
    explicit Thumbnail(const FakePageSpec& spec, int index = 0, const QString& label = QStringLiteral("7"))
        : shared(std::make_shared<FakeDocument>(1, spec)), document(*shared),
          page(leaftest::sharedPage(shared, 0)), item(new ThumbnailItem(page, label, index))
    {
        // Fixed, so that the scene never grows and repaints all of itself; it holds the repaint sentinel.
        scene.setSceneRect(-2000, -2000, 4000, 4000);
        // The scene takes ownership here, so the fixture never deletes item itself.
        scene.addItem(item);
    }

    std::shared_ptr<FakeDocument> shared;
    FakeDocument& document;
    vellum::SharedPage page;
    QGraphicsScene scene;
    ThumbnailItem* item; // owned by the scene
};

using leaftest::itemRepainted;
using leaftest::Repaint;

// The scene from (-10, -10) to the item's bounding rectangle plus 10, 1:1; item pixel (x, y) is image pixel
// (x + 10, y + 10) for a page whose full rectangle starts at the origin.
QImage grab(QGraphicsScene& scene, const QGraphicsItem& item)
{
    // Extends the source 10 scene units beyond the item's top-left origin and beyond its bounding
    // rectangle's bottom right, so pixels just outside the item can be checked too.
    const QRectF source(QPointF(-10, -10), item.boundingRect().bottomRight() + QPointF(10, 10));
    QImage image(source.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    QPainter painter(&image);
    // Target and source have the same size, so the render is unscaled and one scene unit is one
    // image pixel.
    scene.render(&painter, QRectF(image.rect()), source);
    return image;
}

} // namespace

class TestThumbnailItem : public QObject
{
    Q_OBJECT

private slots:
    // Delivers events left posted by the finished test, so they do not reach the next test after
    // its objects are created.
    void cleanup() { QCoreApplication::sendPostedEvents(); }

    void identity()
    {
        Thumbnail t(pageOfSize(QSizeF(100, 200)), 4);
        // The meta-object name shows the item is a QObject subclass registered under the vellum
        // namespace, and the qobject_cast shows PageItem is one of its bases.
        QCOMPARE(QByteArray(t.item->metaObject()->className()), QByteArray("vellum::ThumbnailItem"));
        QCOMPARE(qobject_cast<PageItem*>(t.item), static_cast<PageItem*>(t.item));
        QCOMPARE(t.item->index(), 4);
        QVERIFY(!t.item->acceptHoverEvents());
        QVERIFY(!t.item->useTiling());
        // The label band is two lines of the label's height tall; the next check guards against an
        // empty label making both sides zero.
        QCOMPARE(t.item->textHeight(), 2.0 * QStaticText(QStringLiteral("7")).size().height());
        QVERIFY(t.item->textHeight() > 0.0);
    }

    void boundingRect_data()
    {
        QTest::addColumn<QSizeF>("pageSize");
        QTest::addColumn<QRectF>("cropRect");
        // The page sits at the origin; a tall or square shape gets 8 units left and right and 6
        // above and below, a wide one the reverse.
        QTest::addColumn<QRectF>("expected"); // without the text height

        QTest::newRow("portrait") << QSizeF(100, 200) << QRectF() << QRectF(-8, -6, 116, 212);
        QTest::newRow("landscape") << QSizeF(200, 100) << QRectF() << QRectF(-6, -8, 212, 116);
        // For 100 x 100, width is not greater than height, so it takes the tall margins: (-8, -6)
        // with 100 + 16 by 100 + 12.
        QTest::newRow("square counts as tall") << QSizeF(100, 100) << QRectF() << QRectF(-8, -6, 116, 112);
        // Cropped to (20, 10, 100, 80), which is wide although the page is tall.
        QTest::newRow("margins follow the crop")
            << QSizeF(200, 100) << QRectF(0.1, 0.1, 0.5, 0.8) << QRectF(14, 2, 112, 96);
        // The crop (0, 0, 0.25, 1) of 200 x 100 is (0, 0, 50, 100), which is tall, so it takes the
        // 8 and 6 margins: (-8, -6, 66, 112).
        QTest::newRow("tall crop of a wide page")
            << QSizeF(200, 100) << QRectF(0, 0, 0.25, 1) << QRectF(-8, -6, 66, 112);
    }

    void boundingRect()
    {
        QFETCH(QSizeF, pageSize);
        QFETCH(QRectF, cropRect);
        QFETCH(QRectF, expected);

        Thumbnail t(pageOfSize(pageSize));
        ItemsTestAccess::setCropRect(*t.item, cropRect);
        // The label band is added under the rectangle, so only its height grows by textHeight.
        QCOMPARE(t.item->boundingRect(), expected.adjusted(0, 0, 0, t.item->textHeight()));
    }

    void toolTip_data()
    {
        QTest::addColumn<QSizeF>("pageSize"); // points
        QTest::addColumn<QString>("toolTip");

        // 595 points is 209.9 mm and 842 points is 297.0 mm, each within 1 mm of the A4 sheet, so
        // the name is appended.
        QTest::newRow("A4") << QSizeF(595, 842) << QStringLiteral("209.9 mm x 297.0 mm (A4)");
        // The orientation does not matter to the match; the sizes are printed in the page's own
        // order.
        QTest::newRow("A4 landscape") << QSizeF(842, 595) << QStringLiteral("297.0 mm x 209.9 mm (A4)");
        QTest::newRow("Letter") << QSizeF(612, 792) << QStringLiteral("215.9 mm x 279.4 mm (Letter)");
        QTest::newRow("unnamed") << QSizeF(500, 500) << QStringLiteral("176.4 mm x 176.4 mm");
        QTest::newRow("A0") << QSizeF(points(841), points(1189))
                            << QStringLiteral("841.0 mm x 1189.0 mm (A0)");
        QTest::newRow("B5") << QSizeF(points(176.8), points(250))
                            << QStringLiteral("176.8 mm x 250.0 mm (B5)");
        QTest::newRow("A10") << QSizeF(points(26.3), points(37.2))
                             << QStringLiteral("26.3 mm x 37.2 mm (A10)");
        // Each side may differ from the named size by up to 1 mm, inclusive, and the match still
        // holds.
        QTest::newRow("1 mm larger still matches")
            << QSizeF(points(216.9), points(280.4)) << QStringLiteral("216.9 mm x 280.4 mm (Letter)");
        QTest::newRow("1 mm smaller still matches")
            << QSizeF(points(214.9), points(278.4)) << QStringLiteral("214.9 mm x 278.4 mm (Letter)");
        QTest::newRow("1 mm off on the long side of A0 only")
            << QSizeF(points(841), points(1190)) << QStringLiteral("841.0 mm x 1190.0 mm (A0)");
        // 216.91 is 1.01 mm over Letter's 215.9, so no name is appended although the other side
        // still matches; one failing side is enough.
        QTest::newRow("1.01 mm off does not")
            << QSizeF(points(216.91), points(280.41)) << QStringLiteral("216.9 mm x 280.4 mm");
        QTest::newRow("1.01 mm off on one side does not")
            << QSizeF(points(215.9), points(280.41)) << QStringLiteral("215.9 mm x 280.4 mm");
    }

    void toolTip()
    {
        QFETCH(QSizeF, pageSize);
        QFETCH(QString, toolTip);
        Thumbnail t(pageOfSize(pageSize));
        // The fixture's FakeDocument takes the spec, so the tooltip is derived from the page size
        // alone.
        QCOMPARE(t.item->toolTip(), toolTip);
    }

    void clicks_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("emits");
        QTest::addColumn<bool>("newTab");

        // Columns: the mouse button, the keyboard modifiers, whether a link click is expected, and
        // whether it should ask for a new tab.
        QTest::newRow("left") << int(Qt::LeftButton) << int(Qt::NoModifier) << true << false;
        QTest::newRow("middle opens a tab") << int(Qt::MiddleButton) << int(Qt::NoModifier) << true << true;
        QTest::newRow("left with Shift") << int(Qt::LeftButton) << int(Qt::ShiftModifier) << false << false;
        QTest::newRow("middle with Control")
            << int(Qt::MiddleButton) << int(Qt::ControlModifier) << false << false;
        // Only an unmodified left or middle press counts; any modifier or another button leaves
        // the press ignored.
        QTest::newRow("right") << int(Qt::RightButton) << int(Qt::NoModifier) << false << false;
    }

    void clicks()
    {
        QFETCH(int, button);
        QFETCH(int, modifiers);
        QFETCH(bool, emits);
        QFETCH(bool, newTab);

        Thumbnail t(pageOfSize(QSizeF(100, 200)), 4);
        // Signal and item are tied by the PageItemEvents object the item exposes; the overload is
        // picked by its argument list.
        QSignalSpy linkClicked(t.item->events(),
                               qOverload<bool, int, qreal, qreal>(&vellum::PageItemEvents::linkClicked));

        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setScenePos(QPointF(50, 100));
        press.setButton(Qt::MouseButton(button));
        press.setButtons(Qt::MouseButtons(button));
        press.setModifiers(Qt::KeyboardModifiers(modifiers));
        // Cleared before sending, so afterwards isAccepted shows only whether the item took the
        // press.
        press.setAccepted(false);
        QCoreApplication::sendEvent(&t.scene, &press);

        // An ignored press goes on to the view.
        QCOMPARE(press.isAccepted(), emits);
        QCOMPARE(linkClicked.size(), emits ? 1 : 0);
        if (emits) {
            const QList<QVariant> arguments = linkClicked.first();
            QCOMPARE(arguments.at(0).toBool(), newTab);
            // The item was built with index 4 and the signal carries 5, so the page number passed
            // on is the index plus one.
            QCOMPARE(arguments.at(1).toInt(), 5);
            // Both coordinates are NaN, as a thumbnail click names a page and no spot on it.
            QVERIFY(qIsNaN(arguments.at(2).toDouble()));
            QVERIFY(qIsNaN(arguments.at(3).toDouble()));
        }

        // A double click is no second press.
        QGraphicsSceneMouseEvent doubleClick(QEvent::GraphicsSceneMouseDoubleClick);
        doubleClick.setScenePos(QPointF(50, 100));
        doubleClick.setButton(Qt::MouseButton(button));
        doubleClick.setButtons(Qt::MouseButtons(button));
        doubleClick.setModifiers(Qt::KeyboardModifiers(modifiers));
        QCoreApplication::sendEvent(&t.scene, &doubleClick);
        // The count is unchanged, so a double click after a press does not send a second link
        // click.
        QCOMPARE(linkClicked.size(), emits ? 1 : 0);
    }

    // Through a real view, as the thumbnail strip receives it.
    void clickInAView()
    {
        // Index 2, so the click below must report page 3.
        Thumbnail t(pageOfSize(QSizeF(100, 200)), 2);
        // The scene rectangle is cut to the item, so the view shows the item and mapFromScene
        // finds the page centre in the viewport.
        t.scene.setSceneRect(t.item->boundingRect());
        QGraphicsView view(&t.scene);
        view.resize(200, 300);
        view.show();
        // Mouse events to the viewport only reach the scene once the window is shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy linkClicked(t.item->events(),
                               qOverload<bool, int, qreal, qreal>(&vellum::PageItemEvents::linkClicked));

        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          view.mapFromScene(QPointF(50, 100)));
        QCOMPARE(linkClicked.size(), 1);
        QCOMPARE(linkClicked.first().at(1).toInt(), 3);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view.mapFromScene(QPointF(50, 100)));
        // Still one signal: a Shift click through the view is ignored, as it was when sent
        // straight to the scene.
        QCOMPARE(linkClicked.size(), 1);
    }

    void setHighlightedRepaintsOnce()
    {
        Thumbnail t(pageOfSize(QSizeF(100, 200)));
        QSignalSpy changed(&t.scene, &QGraphicsScene::changed);
        // The first paint of a newly shown item is awaited and its outcome ignored, so each later
        // check sees only the repaint its own change causes.
        QVERIFY(itemRepainted(t.scene, changed, *t.item) != Repaint::TimedOut); // the item's first paint

        t.item->setHighlighted(true);
        QCOMPARE(itemRepainted(t.scene, changed, *t.item), Repaint::Yes);
        t.item->setHighlighted(true);
        // Setting the value it already has must not schedule a repaint.
        QCOMPARE(itemRepainted(t.scene, changed, *t.item), Repaint::No);
        t.item->setHighlighted(false);
        QCOMPARE(itemRepainted(t.scene, changed, *t.item), Repaint::Yes);
        t.item->setHighlighted(false);
        QCOMPARE(itemRepainted(t.scene, changed, *t.item), Repaint::No);
    }

    // The page shrunk 5 pixels into its rectangle, the label under it and the highlight frame around it.
    void paintsInsetPageLabelAndFrame()
    {
        // The glyph box (50, 100, 20, 20) in page points is drawn black on white paper.
        FakePageSpec spec = pageOfSize(QSizeF(100, 200));
        spec.characters.append({QStringLiteral("x"), QRectF(50, 100, 20, 20), true});
        Thumbnail t(spec, 0, QStringLiteral("iv"));
        // Reads item pixel (x, y) from grab's image, which starts 10 pixels before the item's
        // origin.
        const auto at = [](const QImage& image, qreal x, qreal y) {
            return image.pixelColor(int(x) + 10, int(y) + 10);
        };

        // The first grab only starts the tile renders; the second, after the tiles are idle and
        // their results delivered, shows the finished page.
        grab(t.scene, *t.item);
        QTRY_VERIFY(allTilesIdle(*t.item));
        QCoreApplication::sendPostedEvents();
        const QImage plain = grab(t.scene, *t.item);

        // Target (5, 5, 90, 190): the page is scaled by 0.9 and 0.95, so the glyph box lands at
        // (50, 100) to (68, 119).
        QCOMPARE(at(plain, 2, 100), kBackground);
        // (10, 10) is inside the target and away from the glyph, so it must be paper.
        QCOMPARE(at(plain, 10, 10), QColor(Qt::white));
        QCOMPARE(at(plain, 59, 110), QColor(Qt::black));
        QCOMPARE(at(plain, 72, 110), QColor(Qt::white));
        // 96 is past the target's right edge at 95, so nothing is painted there without the
        // highlight.
        QCOMPARE(at(plain, 96, 100), kBackground);

        // The label, centred half a line below the target.
        const QSizeF label = QStaticText(QStringLiteral("iv")).size();
        // Centred horizontally in the 90-wide target, whose left edge is at 5; the top is half a
        // label height under the target's bottom at 195.
        const QRectF labelRect(5 + (90 - label.width()) / 2, 195 + label.height() / 2, label.width(),
                               label.height());
        int inked = 0;
        for (int y = int(labelRect.top()); y < int(labelRect.bottom()); ++y) {
            for (int x = int(labelRect.left()); x < int(labelRect.right()); ++x) {
                inked += at(plain, x, y) != kBackground ? 1 : 0;
            }
        }
        // Only some ink is required in the label rectangle, since glyph shapes and antialiasing
        // vary with the font.
        QVERIFY(inked > 0);
        for (int x = 0; x < 100; ++x) {
            // The row 2 pixels above the label's top lies in the gap between page and label, so it
            // stays empty across the whole width.
            QCOMPARE(at(plain, x, 195 + label.height() / 2 - 2), kBackground);
        }

        t.item->setHighlighted(true);
        const QImage highlighted = grab(t.scene, *t.item);
        highlighted.save(QDir::temp().filePath(QStringLiteral("thumbnailitem-highlighted.png")));
        // The expected frame colour is made by blending the same translucent gray over the
        // background in a one-pixel image, so the comparison matches the scene's own compositing.
        QImage frameColour(1, 1, QImage::Format_ARGB32_Premultiplied);
        frameColour.fill(kBackground);
        {
            QPainter painter(&frameColour);
            painter.fillRect(frameColour.rect(), QColor(200, 200, 200, 100));
        }
        // The tall target gets 8 pixels left and right and 6 above and below; the page stays as it was.
        QCOMPARE(at(highlighted, 0, 100), frameColour.pixelColor(0, 0));
        // 98 and -3 mark the frame's horizontal reach around the 5 to 95 target, which is why -4
        // below is background.
        QCOMPARE(at(highlighted, 98, 100), frameColour.pixelColor(0, 0));
        QCOMPARE(at(highlighted, 50, 0), frameColour.pixelColor(0, 0));
        QCOMPARE(at(highlighted, 50, 198), frameColour.pixelColor(0, 0));
        // One pixel past the frame's left edge, so the frame stops at 8 pixels.
        QCOMPARE(at(highlighted, -4, 100), kBackground);
        QCOMPARE(at(highlighted, 50, -2), kBackground);
        // The glyph and the paper keep their colours, so the highlight leaves the page untinted.
        QCOMPARE(at(highlighted, 59, 110), QColor(Qt::black));
        QCOMPARE(at(highlighted, 10, 10), QColor(Qt::white));
    }
};

QTEST_MAIN(TestThumbnailItem)
#include "tst_thumbnailitem.moc"
