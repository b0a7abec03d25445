#ifndef VELLUM_TILEGRID_H
#define VELLUM_TILEGRID_H

#include <QList>
#include <QRect>

namespace vellum {

// How a page item of a given size is cut into tiles.
struct TileGrid
{
    int tileSize = 0; // the edge used along the longer side, after growing for very large pages
    int columns = 0;
    int rows = 0;
    // Column-major (the tile at column c and row r is entry c * rows + r), relative to the top-left corner
    // of the item, covering exactly trunc(width) x trunc(height) pixels; the last column and row absorb
    // the remainder.
    QList<QRect> rects;

    // width and height are whole numbers, as the page item's bounding rectangle has. The edge grows to twice
    // the base size for pages whose longer side exceeds 8 base tiles and to four times beyond 16; elongated
    // pages keep it along their longer side. Degenerate sizes and base sizes below 1 still give at least one
    // column and one row.
    static TileGrid layout(qreal width, qreal height, int baseTileSize);
};

} // namespace vellum

#endif // VELLUM_TILEGRID_H
