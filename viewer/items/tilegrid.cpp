/*
 * Cuts a page of width x height pixels into a column-major grid of whole-pixel rectangles. The
 * tile edge grows with the page. Column and row counts come from a tile shaped like the page, and
 * the cells are then spread evenly, with the last column and row trimmed to the page edge.
 */
#include "tilegrid.h"

#include <QtMath>

namespace vellum {

TileGrid TileGrid::layout(qreal width, qreal height, int baseTileSize)
{
    // Negative sizes count as 0, which still gives one column, one row and one empty rectangle.
    const qreal w = qMax(width, 0.0);
    const qreal h = qMax(height, 0.0);

    int t = qMax(baseTileSize, 1);
    const qreal longer = qMax(w, h);
    // With base 256, a 5000 long side uses 1024 and a 3000 one uses 512.
    if (longer > 16.0 * t) {
        t *= 4;
    } else if (longer > 8.0 * t) {
        t *= 2;
    }

    // An aspect ratio beyond the tile size would truncate the shorter edge to nothing.
    const int tileWidth = h > w ? qMax(1, int(w * t / h)) : t;
    const int tileHeight = w > h ? qMax(1, int(h * t / w)) : t;

    TileGrid grid;
    grid.tileSize = t;
    grid.columns = qMax(1, qCeil(w / tileWidth));
    grid.rows = qMax(1, qCeil(h / tileHeight));

    const int W = int(w);
    const int H = int(h);
    const int cellWidth = qCeil(w / grid.columns);
    const int cellHeight = qCeil(h / grid.rows);

    grid.rects.reserve(grid.columns * grid.rows);
    for (int c = 0; c < grid.columns; ++c) {
        const int left = c * cellWidth;
        const int right = c == grid.columns - 1 ? W - 1 : (c + 1) * cellWidth - 1;
        for (int r = 0; r < grid.rows; ++r) {
            const int top = r * cellHeight;
            const int bottom = r == grid.rows - 1 ? H - 1 : (r + 1) * cellHeight - 1;
            grid.rects.append(QRect(QPoint(left, top), QPoint(right, bottom)));
        }
    }
    return grid;
}

} // namespace vellum
