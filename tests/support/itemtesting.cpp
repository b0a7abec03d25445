/*
 * Helps page item tests by checking through ItemsTestAccess whether every tile's render task is
 * idle, and by painting an item off screen.
 */
#include "itemtesting.h"

#include "items/pageitem.h"
#include "items/tileitem.h"
#include "itemstestaccess.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace leaftest {

bool allTilesIdle(vellum::PageItem& item)
{
    const QList<vellum::TileItem*> tiles = vellum::ItemsTestAccess::tiles(item);
    return std::none_of(tiles.begin(), tiles.end(), [](vellum::TileItem* tile) {
        return vellum::ItemsTestAccess::task(*tile).isRunning();
    });
}

QImage paintItem(vellum::PageItem& item)
{
    const QRectF rect = item.fullBoundingRect();
    QImage image(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Maps the rectangle's top left to the image origin; for a rectangle (-5, -5, 100, 50), the
    // image is 100 by 50 and drawing shifts by (5, 5).
    painter.translate(-rect.topLeft());
    QStyleOptionGraphicsItem option;
    option.exposedRect = rect;
    item.paint(&painter, &option, nullptr);
    return image;
}

} // namespace leaftest
