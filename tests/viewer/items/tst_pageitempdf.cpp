#include "fixtures.h"
#include "items/pageitem.h"
#include "items/tileitem.h"
#include "itemstestaccess.h"
#include "model/document.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"

#include <QDir>
#include <QGraphicsScene>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <memory>

using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::RenderParam;

// Page items over the real PDF backend: what a reader sees of the fixtures.

namespace {

std::unique_ptr<vellum::Model::Document> load(const QString& name)
{
    return std::unique_ptr<vellum::Model::Document>(
        vellum::PdfDocumentFactory::instance()->loadDocument(leaftest::fixture(name)));
}

bool allTilesIdle(PageItem& item)
{
    const QList<vellum::TileItem*> tiles = ItemsTestAccess::tiles(item);
    return std::none_of(tiles.begin(), tiles.end(),
                        [](vellum::TileItem* tile) { return ItemsTestAccess::task(*tile).isRunning(); });
}

QImage grab(QGraphicsScene& scene, const PageItem& item)
{
    const QRectF source = item.fullBoundingRect();
    QImage image(source.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), source);
    return image;
}

bool dark(const QColor& c)
{
    return c.red() < 80 && c.green() < 80 && c.blue() < 80;
}

bool yellow(const QColor& c)
{
    return c.red() > 240 && c.green() > 240 && c.blue() < 16;
}

} // namespace

class TestPageItemPdf : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QCoreApplication::sendPostedEvents(); }

    // Page 2 of the twelve pages, with its one "zebra" highlighted: dark text on white paper, and under
    // the highlight yellow paper with the letters still dark.
    void renderedPageWithAHighlight()
    {
        const std::unique_ptr<vellum::Model::Document> document = load(QStringLiteral("text-12pages.pdf"));
        QVERIFY(document);
        const std::unique_ptr<vellum::Model::Page> page(document->page(1));
        QVERIFY(page);
        const QList<QRectF> matches = page->search(QStringLiteral("zebra"), false, true);
        QCOMPARE(matches.size(), 1);

        QGraphicsScene scene;
        auto* item = new PageItem(page.get(), 1);
        item->setRenderParam(RenderParam(72, 72, 1.0, 1.5));
        item->setHighlights(matches);
        scene.addItem(item);

        grab(scene, *item);
        QTRY_VERIFY(allTilesIdle(*item));
        QCoreApplication::sendPostedEvents();
        const QImage image = grab(scene, *item);
        image.save(QDir::temp().filePath(QStringLiteral("pageitem-text-12pages-2.png")));
        QCOMPARE(image.size(), QSize(918, 1188));

        QCOMPARE(image.pixelColor(20, 20), QColor(Qt::white));
        // The header line "Page 2 of 12", 14 pt with its baseline 72 pt from the top.
        int headerInk = 0;
        for (int y = int(58 * 1.5); y < int(74 * 1.5); ++y) {
            for (int x = int(72 * 1.5); x < int(180 * 1.5); ++x) {
                headerInk += dark(image.pixelColor(x, y)) ? 1 : 0;
            }
        }
        QVERIFY2(headerInk > 200, qPrintable(QString::number(headerInk)));

        const QRect highlight =
            item->transform().mapRect(matches.first()).toAlignedRect().adjusted(1, 1, -1, -1);
        int yellowPixels = 0;
        int darkPixels = 0;
        for (int y = highlight.top(); y <= highlight.bottom(); ++y) {
            for (int x = highlight.left(); x <= highlight.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                yellowPixels += yellow(pixel) ? 1 : 0;
                darkPixels += dark(pixel) ? 1 : 0;
            }
        }
        QVERIFY2(yellowPixels > highlight.width() * highlight.height() / 3,
                 qPrintable(QString::number(yellowPixels)));
        QVERIFY2(darkPixels > 30, qPrintable(QString::number(darkPixels)));
    }

    // Copying the whole two-column page through the page item, after a zoom: title, left column, right
    // column, footer; a point in the gutter beside a right line finds that line.
    void copyOfATwoColumnPage()
    {
        const std::unique_ptr<vellum::Model::Document> document = load(QStringLiteral("two-columns.pdf"));
        QVERIFY(document);
        const std::unique_ptr<vellum::Model::Page> page(document->page(0));
        QVERIFY(page);
        PageItem item(page.get(), 0);
        const int count = item.textCharacterCount();
        QVERIFY(count > 500);
        QCOMPARE(ItemsTestAccess::textColumnRects(item).size(), 2);

        item.setRenderParam(RenderParam(96, 96, 2.0, 1.5));
        item.setTextSelection(0, count - 1);
        const QStringList lines = item.selectedText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 22);
        QCOMPARE(lines.first(), QStringLiteral("Two Column Layout Fixture Title"));
        for (int i = 1; i <= 10; ++i) {
            QVERIFY2(lines.at(i).startsWith(QStringLiteral("Left ")), qPrintable(lines.at(i)));
            QVERIFY2(lines.at(i + 10).startsWith(QStringLiteral("Right ")), qPrintable(lines.at(i + 10)));
        }
        QCOMPARE(lines.at(1), QStringLiteral("Left one: amber lanterns glow beside the canal."));
        QCOMPARE(lines.at(20), QStringLiteral("Right ten: tinkers mend kettles at the fair."));
        QCOMPARE(lines.last(), QStringLiteral("Footer line of the two column fixture"));

        // Two points left of x = 324, at the height of the first right line (baseline 680 pt, 112 pt from
        // the top), is inside the right column's widened rectangle: its first character.
        const int index = item.textCharacterIndexAt(item.transform().map(QPointF(318, 108)), true);
        QVERIFY(index >= 0);
        item.setTextSelection(index, index + 4);
        QCOMPARE(item.selectedText(), QStringLiteral("Right"));
    }
};

QTEST_MAIN(TestPageItemPdf)
#include "tst_pageitempdf.moc"
