#include "fakedocument.h"
#include "items/pageitem.h"
#include "items/pageitemevents.h"
#include "items/tileitem.h"
#include "itemstestaccess.h"
#include "itemtesting.h"
#include "model/link.h"
#include "settings/settings.h"
#include "sharedpages.h"

#include <QDir>
#include <QGraphicsScene>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using leaftest::allTilesIdle;
using leaftest::FakeDocument;
using leaftest::FakePageSpec;
using leaftest::makeCharacters;
using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::RenderFlags;
using vellum::RenderParam;
using vellum::TileItem;

// Pixels of an untiled page item painted in a real scene: the decoration, the rendered tile and the layers
// above it, in every paint mode.

namespace {

const QColor kBackground(Qt::darkGray);
constexpr int kMargin = 10; // scene pixels around the item

// A 200 x 100 page with one black glyph box at (120, 40, 40, 20).
FakePageSpec glyphPage()
{
    FakePageSpec spec;
    spec.size = QSizeF(200, 100);
    spec.characters.append({QStringLiteral("x"), QRectF(120, 40, 40, 20), true});
    return spec;
}

// The scene around the item, 1:1; item pixel (x, y) is image pixel (x + kMargin, y + kMargin) for an
// item whose full bounding rectangle starts at the origin.
QImage grab(QGraphicsScene& scene)
{
    QImage image(scene.sceneRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    QPainter painter(&image);
    scene.render(&painter);
    return image;
}

QColor at(const QImage& image, int itemX, int itemY)
{
    return image.pixelColor(itemX + kMargin, itemY + kMargin);
}

// What the painter makes of one colour drawn over another, to compare with the scene exactly.
QColor composed(const QColor& below, const QColor& above, QPainter::CompositionMode mode)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(below);
    QPainter painter(&image);
    painter.setCompositionMode(mode);
    painter.fillRect(image.rect(), above);
    painter.end();
    return image.pixelColor(0, 0);
}

// Whether a pixel of this colour lies within radius of the item point; aliased outlines may sit on either
// side of a mathematical edge.
bool colorNear(const QImage& image, int itemX, int itemY, const QColor& color, int radius = 1)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (at(image, itemX + dx, itemY + dy) == color) {
                return true;
            }
        }
    }
    return false;
}

int countColor(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == color) {
                ++count;
            }
        }
    }
    return count;
}

// Grabs until the tiles have rendered and their results have arrived.
QImage grabRendered(QGraphicsScene& scene, PageItem& item)
{
    grab(scene);
    if (!QTest::qWaitFor([&item] { return allTilesIdle(item); })) {
        return QImage();
    }
    QCoreApplication::sendPostedEvents();
    return grab(scene);
}

struct Scene
{
    explicit Scene(PageItem::PaintMode mode, const FakePageSpec& spec = glyphPage(),
                   const RenderParam& renderParam = RenderParam())
        : shared(std::make_shared<FakeDocument>(1, spec)), document(*shared),
          page(leaftest::sharedPage(shared, 0)), item(new PageItem(page, 0, mode))
    {
        item->setRenderParam(renderParam);
        scene.addItem(item);
        scene.setSceneRect(item->fullBoundingRect().adjusted(-kMargin, -kMargin, kMargin, kMargin));
    }

    std::shared_ptr<FakeDocument> shared;
    FakeDocument& document;
    vellum::SharedPage page;
    QGraphicsScene scene;
    PageItem* item; // owned by the scene
};

} // namespace

class TestPageItemPaint : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        vellum::Settings::PageItem& settings = vellum::Settings::instance()->pageItem();
        settings.setDecoratePages(true);
        settings.setDecorateLinks(true);
        settings.setDecorateFormFields(true);
        settings.setPaperColor(Qt::white);
        settings.setHighlightColor(Qt::yellow);
        ItemsTestAccess::clearCache();
    }

    void cleanup() { QCoreApplication::sendPostedEvents(); }

    void paintModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<RenderFlags>("flags");
        QTest::addColumn<QColor>("paper");   // shown while the tile renders; invalid: no paper drawn
        QTest::addColumn<bool>("decorated"); // border and outlines
        QTest::addColumn<QColor>("page");    // the rendered page
        QTest::addColumn<QColor>("glyph");   // the rendered glyph box

        const QColor white(Qt::white);
        const QColor black(Qt::black);
        QTest::newRow("default") << int(PageItem::DefaultMode) << RenderFlags() << white << true << white
                                 << black;
        QTest::newRow("inverted paper") << int(PageItem::DefaultMode) << RenderFlags(vellum::InvertColors)
                                        << black << true << black << white;
        QTest::newRow("presentation")
            << int(PageItem::PresentationMode) << RenderFlags() << QColor() << false << white << black;
        QTest::newRow("thumbnail") << int(PageItem::ThumbnailMode) << RenderFlags() << white << true << white
                                   << black;
    }

    void paintModes()
    {
        QFETCH(int, mode);
        QFETCH(RenderFlags, flags);
        QFETCH(QColor, paper);
        QFETCH(bool, decorated);
        QFETCH(QColor, page);
        QFETCH(QColor, glyph);

        Scene s(PageItem::PaintMode(mode), glyphPage(),
                RenderParam(72, 72, 1.0, 1.0, vellum::Rotation0, flags));
        auto* link = new vellum::Model::Link;
        link->boundary.addRect(QRectF(0.05, 0.1, 0.2, 0.3)); // item (10, 10, 40, 30)
        ItemsTestAccess::setLinks(*s.item, {link});
        ItemsTestAccess::setFormFields(*s.item,
                                       {new leaftest::FakeFormField({QRectF(0.05, 0.6, 0.2, 0.2), {}})});
        s.item->setHighlights({QRectF(100, 30, 80, 40)}); // over paper and the glyph box

        // While the tile renders, what lies under it shows.
        s.document.renderGate().close();
        const QImage pending = grab(s.scene);
        QCOMPARE(at(pending, 3, 3), paper.isValid() ? paper : kBackground);
        QCOMPARE(at(pending, 0, 0), decorated ? QColor(Qt::lightGray) : kBackground);
        s.document.renderGate().open();

        const QImage image = grabRendered(s.scene, *s.item);
        QVERIFY(!image.isNull());
        image.save(
            QDir::temp().filePath(QStringLiteral("pageitempaint-%1.png").arg(QTest::currentDataTag())));

        QCOMPARE(at(image, 0, 0), decorated ? QColor(Qt::lightGray) : page);
        // A one-pixel pen draws the right and bottom edges just outside the page.
        QCOMPARE(at(image, 200, 100), decorated ? QColor(Qt::lightGray) : kBackground);
        QCOMPARE(at(image, 199, 99), page);
        QCOMPARE(at(image, 60, 80), page);

        // Outlines at the edges of the link (10, 10, 40, 30) and the field (10, 60, 40, 20).
        QCOMPARE(colorNear(image, 30, 10, Qt::red), decorated);
        QCOMPARE(colorNear(image, 30, 60, Qt::blue), decorated);
        QCOMPARE(countColor(image, Qt::red) > 0, decorated);
        QCOMPARE(countColor(image, Qt::blue) > 0, decorated);

        // The highlight (100, 30, 80, 40) multiplies in every mode: yellow over white, black stays black.
        const QColor yellow(Qt::yellow);
        QCOMPARE(at(image, 110, 50), composed(page, yellow, QPainter::CompositionMode_Multiply));
        QCOMPARE(at(image, 140, 50), composed(glyph, yellow, QPainter::CompositionMode_Multiply));
        QCOMPARE(at(image, 190, 50), page);
    }

    void decorationSwitches_data()
    {
        QTest::addColumn<bool>("pages");
        QTest::addColumn<bool>("links");
        QTest::addColumn<bool>("formFields");
        QTest::newRow("pages off") << false << true << true;
        QTest::newRow("links off") << true << false << true;
        QTest::newRow("form fields off") << true << true << false;
    }

    void decorationSwitches()
    {
        QFETCH(bool, pages);
        QFETCH(bool, links);
        QFETCH(bool, formFields);
        vellum::Settings::PageItem& settings = vellum::Settings::instance()->pageItem();
        settings.setDecoratePages(pages);
        settings.setDecorateLinks(links);
        settings.setDecorateFormFields(formFields);
        settings.setPaperColor(Qt::green);

        Scene s(PageItem::DefaultMode);
        auto* link = new vellum::Model::Link;
        link->boundary.addRect(QRectF(0.05, 0.1, 0.2, 0.3));
        ItemsTestAccess::setLinks(*s.item, {link});
        ItemsTestAccess::setFormFields(*s.item,
                                       {new leaftest::FakeFormField({QRectF(0.05, 0.6, 0.2, 0.2), {}})});

        s.document.renderGate().close();
        const QImage pending = grab(s.scene);
        QCOMPARE(at(pending, 3, 3), pages ? QColor(Qt::green) : kBackground);
        QCOMPARE(at(pending, 0, 0), pages ? QColor(Qt::lightGray) : kBackground);
        QCOMPARE(countColor(pending, Qt::red) > 0, links);
        QCOMPARE(countColor(pending, Qt::blue) > 0, formFields);
        s.document.renderGate().open();
        QTRY_VERIFY(allTilesIdle(*s.item));
    }

    // The border surrounds the cropped page and shows although the item clips its painting to that shape.
    void borderAroundTheCroppedPage()
    {
        FakePageSpec spec;
        spec.size = QSizeF(300, 300);
        spec.characters.append({QStringLiteral("x"), QRectF(20, 30, 40, 250), true});
        Scene s(PageItem::DefaultMode, spec,
                RenderParam(72, 72, 1.0, 1.0, vellum::Rotation0, vellum::TrimMargins));
        QSignalSpy cropRectChanged(s.item->events(), &vellum::PageItemEvents::cropRectChanged);

        QVERIFY(!grabRendered(s.scene, *s.item).isNull());
        QCOMPARE(cropRectChanged.size(), 1);
        QCOMPARE(s.item->boundingRect(), QRectF(17, 27, 186, 255));
        const QImage cropped = grab(s.scene);
        cropped.save(QDir::temp().filePath(QStringLiteral("pageitempaint-cropped.png")));

        // The right and bottom edges lie just outside the clip.
        QCOMPARE(at(cropped, 17, 100), QColor(Qt::lightGray));
        QCOMPARE(at(cropped, 17 + 186, 100), QColor(Qt::lightGray));
        QCOMPARE(at(cropped, 100, 27 + 255), QColor(Qt::lightGray));
        QCOMPARE(at(cropped, 100, 27), QColor(Qt::lightGray));
        // Outside the crop nothing else is painted: neither paper nor the page's old border.
        QCOMPARE(at(cropped, 5, 5), kBackground);
        QCOMPARE(at(cropped, 0, 0), kBackground);
        QCOMPARE(at(cropped, 250, 100), kBackground);
        // Inside, the page and its glyph.
        QCOMPARE(at(cropped, 30, 100), QColor(Qt::black));
        QCOMPARE(at(cropped, 100, 100), QColor(Qt::white));
    }

    void setHighlightsRepaintsTheWholeItem()
    {
        Scene s(PageItem::DefaultMode);
        const QImage plain = grabRendered(s.scene, *s.item);
        QCOMPARE(at(plain, 110, 50), QColor(Qt::white));

        QSignalSpy changed(&s.scene, &QGraphicsScene::changed);
        const auto repaintedWhole = [&] {
            if (!changed.wait()) {
                return false;
            }
            QRectF united;
            for (const QList<QVariant>& arguments : std::as_const(changed)) {
                for (const QRectF& rect : arguments.at(0).value<QList<QRectF>>()) {
                    united |= rect;
                }
            }
            changed.clear();
            return united.contains(s.item->fullBoundingRect());
        };

        // A negative size is drawn normalized.
        s.item->setHighlights({QRectF(180, 70, -80, -40)});
        QVERIFY(repaintedWhole());
        QCOMPARE(at(grab(s.scene), 110, 50), QColor(Qt::yellow));
        QCOMPARE(ItemsTestAccess::highlights(*s.item), QList<QRectF>{QRectF(180, 70, -80, -40)});

        s.item->setHighlights({});
        QVERIFY(repaintedWhole());
        QCOMPARE(at(grab(s.scene), 110, 50), QColor(Qt::white));

        // Highlights live in page points, so they follow a zoom.
        s.item->setHighlights({QRectF(100, 30, 80, 40)});
        s.item->setRenderParam(RenderParam(72, 72, 1.0, 2.0));
        s.scene.setSceneRect(s.item->fullBoundingRect().adjusted(-kMargin, -kMargin, kMargin, kMargin));
        const QImage zoomed = grabRendered(s.scene, *s.item);
        QCOMPARE(at(zoomed, 220, 100), QColor(Qt::yellow));
        QCOMPARE(at(zoomed, 190, 100), QColor(Qt::white));
    }

    void selectionIsOneRectanglePerRun_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QList<QRectF>>("rects"); // item coordinates at scale 2

        // Run 0 is "abcdefghij" (0 to 9) at (10, 10), run 1 "klmnopqrstu" (10 to 20) at (10, 40), 6 x 10
        // cells; run 2 is the word pair "vw xy" (21 to 25) at (10, 70) whose space has no rectangle.
        QTest::newRow("across two runs")
            << 5 << 12 << QList<QRectF>{QRectF(79, 19, 62, 22), QRectF(19, 79, 38, 22)};
        QTest::newRow("inside one run") << 2 << 3 << QList<QRectF>{QRectF(43, 19, 26, 22)};
        QTest::newRow("reversed") << 12 << 5 << QList<QRectF>{QRectF(79, 19, 62, 22), QRectF(19, 79, 38, 22)};
        QTest::newRow("characters without rectangles draw nothing") << 23 << 23 << QList<QRectF>{};
        QTest::newRow("beyond the last character") << 24 << 99 << QList<QRectF>{QRectF(55, 139, 26, 22)};
        QTest::newRow("none") << -1 << -1 << QList<QRectF>{};
    }

    void selectionIsOneRectanglePerRun()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QList<QRectF>, rects);

        FakePageSpec spec;
        spec.size = QSizeF(200, 100);
        spec.characters = makeCharacters(QStringLiteral("abcdefghij"), QPointF(10, 10)) +
                          makeCharacters(QStringLiteral("klmnopqrstu"), QPointF(10, 40)) +
                          makeCharacters(QStringLiteral("vw xy"), QPointF(10, 70));
        Scene s(PageItem::DefaultMode, spec, RenderParam(72, 72, 1.0, 2.0));
        s.item->setTextSelection(first, last);

        QCOMPARE(s.item->textCharacterCount(), 26);
        QCOMPARE(ItemsTestAccess::textRuns(*s.item).size(), 3);
        QCOMPARE(s.item->hasTextSelection(), first >= 0);
        QCOMPARE(ItemsTestAccess::textSelectionRects(*s.item), rects);

        // Exactly the rectangles are filled, over the glyph boxes and over the paper around them.
        const QImage image = grabRendered(s.scene, *s.item);
        const QColor selectionColor(50, 110, 220, 95);
        const QColor overGlyph = composed(Qt::black, selectionColor, QPainter::CompositionMode_SourceOver);
        const QColor overPaper = composed(Qt::white, selectionColor, QPainter::CompositionMode_SourceOver);
        int area = 0;
        for (const QRectF& rect : std::as_const(rects)) {
            QCOMPARE(at(image, int(rect.center().x()), int(rect.center().y())), overGlyph);
            QCOMPARE(at(image, int(rect.left()), int(rect.top())), overPaper);
            area += int(rect.width() * rect.height());
        }
        int filled = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 400; ++x) {
                const QColor pixel = at(image, x, y);
                if (pixel == overGlyph || pixel == overPaper) {
                    ++filled;
                }
            }
        }
        QCOMPARE(filled, area);
    }

    void rubberBandInDifferenceMode()
    {
        Scene s(PageItem::PresentationMode);
        ItemsTestAccess::setRubberBand(*s.item, QRectF(100, 50, 90, 40));
        const QImage image = grabRendered(s.scene, *s.item);
        image.save(QDir::temp().filePath(QStringLiteral("pageitempaint-rubberband.png")));

        // Along the top edge: dashes turn white paper black and the black glyph (120 to 160) white.
        int overPaper = 0;
        int overGlyph = 0;
        for (int x = 101; x < 190; ++x) {
            const QColor pixel = at(image, x, 50);
            const bool onGlyph = x >= 120 && x < 160;
            if (pixel == QColor(onGlyph ? Qt::white : Qt::black)) {
                ++(onGlyph ? overGlyph : overPaper);
            } else {
                QCOMPARE(pixel, QColor(onGlyph ? Qt::black : Qt::white)); // a gap of the dash line
            }
        }
        QVERIFY(overPaper > 10);
        QVERIFY(overGlyph > 10);
        QCOMPARE(at(image, 140, 55), QColor(Qt::black)); // inside the band the page is untouched
    }
};

QTEST_MAIN(TestPageItemPaint)
#include "tst_pageitempaint.moc"
