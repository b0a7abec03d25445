/*
 * Tests TileGrid::layout, which splits a page of a given pixel size into a column-major grid of
 * integer tiles. The tile edge starts from a base size and grows when the page is large, and the
 * grid must cover trunc(width) x trunc(height) pixels exactly. coverageFault checks that property
 * for any grid and returns a short description of the first breach, or an empty string. It is used
 * by both the table-driven cases and a seeded random sweep; a worked example pins down exact tile
 * positions.
 */
#include "items/tilegrid.h"

#include <QRandomGenerator>
#include <QTest>

using vellum::TileGrid;

namespace {

// The grid covers exactly trunc(width) x trunc(height) pixels, column-major, each column sharing its left
// and right edges and each row its top and bottom edges, with no gap between neighbours.
QString coverageFault(const TileGrid& grid, qreal width, qreal height)
{
    // Truncation, as for the pixels a page rectangle of fractional size covers; for example, 99.7
    // counts as 99.
    const int W = int(width);
    const int H = int(height);
    // Caught first, so that the index arithmetic below never reads past the list.
    if (grid.rects.size() != grid.columns * grid.rows || grid.columns < 1 || grid.rows < 1) {
        return QStringLiteral("count");
    }
    for (int c = 0; c < grid.columns; ++c) {
        for (int r = 0; r < grid.rows; ++r) {
            // Column-major: tile c * rows + r is column c, row r; the two neighbours read below
            // set the edges this tile must share.
            const QRect rect = grid.rects.at(c * grid.rows + r);
            const QRect first = grid.rects.at(c * grid.rows); // top of this column
            const QRect leftmost = grid.rects.at(r);          // this row in column 0
            if (rect.left() != first.left() || rect.right() != first.right() ||
                rect.top() != leftmost.top() || rect.bottom() != leftmost.bottom()) {
                return QStringLiteral("tile %1 breaks the grid").arg(c * grid.rows + r);
            }
            // An empty tile is accepted only for a zero-width or zero-height page, where the
            // single tile cannot be anything else.
            if (rect.isEmpty() && W > 0 && H > 0) {
                return QStringLiteral("tile %1 is empty").arg(c * grid.rows + r);
            }
        }
        const QRect top = grid.rects.at(c * grid.rows);
        // A column's left edge must sit one pixel right of the previous column's right edge;
        // QRect's right() is inclusive, so this means no gap and no overlap.
        const int expectedLeft = c == 0 ? 0 : grid.rects.at((c - 1) * grid.rows).right() + 1;
        if (top.left() != expectedLeft) {
            return QStringLiteral("column %1 does not follow its neighbour").arg(c);
        }
    }
    for (int r = 0; r < grid.rows; ++r) {
        // Rows are checked in column 0 only, as the loop above already tied every column's rows to
        // it.
        const int expectedTop = r == 0 ? 0 : grid.rects.at(r - 1).bottom() + 1;
        if (grid.rects.at(r).top() != expectedTop) {
            return QStringLiteral("row %1 does not follow its neighbour").arg(r);
        }
    }
    // The last tile is the bottom-right corner, so it must end on the last pixel column W - 1 and
    // row H - 1.
    if (grid.rects.last().right() != W - 1 || grid.rects.last().bottom() != H - 1) {
        return QStringLiteral("last tile ends at (%1, %2)")
            .arg(grid.rects.last().right())
            .arg(grid.rects.last().bottom());
    }
    return QString();
}

} // namespace

class TestTileGrid : public QObject
{
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("baseTileSize");
        QTest::addColumn<int>("tileSize");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("firstTile");

        // 2480 / 4 = 620 and 3508 / 4 = 877 exactly, so the four columns and four rows are equal.
        QTest::newRow("A4 at 300 dpi") << QSizeF(2480, 3508) << 1024 << 1024 << 4 << 4 << QSize(620, 877);
        QTest::newRow("8192 is not above 8 tiles")
            << QSizeF(8192, 8192) << 1024 << 1024 << 8 << 8 << QSize(1024, 1024);
        // 9000 / 1024 would need 9 tiles a side, so the edge doubles to 2048: ceil(9000 / 2048) =
        // 5 tiles of 1800.
        QTest::newRow("9000 doubles the tile")
            << QSizeF(9000, 9000) << 1024 << 2048 << 5 << 5 << QSize(1800, 1800);
        // 20000 / 2048 still needs 10 tiles, so the edge is 4096: ceil(20000 / 4096) = 5 tiles of
        // 4000.
        QTest::newRow("20000 quadruples the tile")
            << QSizeF(20000, 20000) << 1024 << 4096 << 5 << 5 << QSize(4000, 4000);
        // Wide: tw = 2048, th = trunc(100 * 2048 / 8193) = 24, rows = ceil(100 / 24) = 5 of 20.
        QTest::newRow("elongated keeps the edge along the longer side")
            << QSizeF(8193, 100) << 1024 << 2048 << 5 << 5 << QSize(1639, 20);
        QTest::newRow("smaller than one tile")
            << QSizeF(300, 200) << 1024 << 1024 << 1 << 1 << QSize(300, 200);
        // ceil(100000 / 4096) = 25 columns of 4000, and the 1-pixel height still gets one row.
        QTest::newRow("a ratio beyond the tile size still gets rows")
            << QSizeF(100000, 1) << 1024 << 4096 << 25 << 1 << QSize(4000, 1);
        // A zero page still yields one zero-sized tile, so callers always have at least one tile.
        QTest::newRow("empty page") << QSizeF(0, 0) << 1024 << 1024 << 1 << 1 << QSize(0, 0);
        // A base of 0 is treated as 1, so a 5 x 5 page becomes 25 single-pixel tiles.
        QTest::newRow("tile size below 1 counts as 1") << QSizeF(5, 5) << 0 << 1 << 5 << 5 << QSize(1, 1);
    }

    void layout()
    {
        QFETCH(QSizeF, size);
        QFETCH(int, baseTileSize);
        QFETCH(int, tileSize);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QSize, firstTile);

        // layout takes the size as reals and the base edge in pixels; the resulting grid reports
        // the edge it settled on.
        const TileGrid grid = TileGrid::layout(size.width(), size.height(), baseTileSize);
        QCOMPARE(grid.tileSize, tileSize);
        QCOMPARE(grid.columns, columns);
        QCOMPARE(grid.rows, rows);
        QCOMPARE(grid.rects.first().size(), firstTile);
        const QString fault = coverageFault(grid, size.width(), size.height());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void workedExample()
    {
        const TileGrid grid = TileGrid::layout(2480, 3508, 1024);
        // Tile 5 is column 1, row 1.
        QCOMPARE(grid.rects.at(5), QRect(QPoint(620, 877), QPoint(1239, 1753)));
        // Tile 3 closes column 0, so it ends on the page's last row, 3508 - 1.
        QCOMPARE(grid.rects.at(3).bottom(), 3507);
        QCOMPARE(grid.rects.last(), QRect(QPoint(1860, 2631), QPoint(2479, 3507)));
    }

    void coversThePageExactly()
    {
        // A fixed seed, so that any failing size recurs on every run.
        QRandomGenerator random(20260);
        const int baseSizes[] = {64, 100, 256, 512, 1024};
        for (int i = 0; i < 400; ++i) {
            // Whole numbers, as the page item's bounding rectangle has.
            const qreal width = 1 + random.bounded(20000);
            // One draw in four is square, as square pages take the same branch as tall ones.
            const qreal height = random.bounded(4) == 0 ? width : 1 + random.bounded(20000);
            const int base = baseSizes[random.bounded(5)];
            const TileGrid grid = TileGrid::layout(width, height, base);
            const QString fault = coverageFault(grid, width, height);
            // The message names the size and base size that failed, so the case can be rerun by
            // hand.
            QVERIFY2(fault.isEmpty(),
                     qPrintable(
                         QStringLiteral("%1 x %2, tile %3: %4").arg(width).arg(height).arg(base).arg(fault)));
        }
    }
};

QTEST_GUILESS_MAIN(TestTileGrid)
#include "tst_tilegrid.moc"
