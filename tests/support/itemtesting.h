#ifndef LEAF_TEST_ITEMTESTING_H
#define LEAF_TEST_ITEMTESTING_H

#include <QImage>

namespace vellum {
class PageItem;
} // namespace vellum

namespace leaftest {

// Whether no tile of the item has a render running; its results may still be queued for delivery.
bool allTilesIdle(vellum::PageItem& item);

// Paints the item with its overlays on a transparent image of its full bounding rectangle, as a view's
// paint would, which starts the renders of tiles without a pixmap.
QImage paintItem(vellum::PageItem& item);

} // namespace leaftest

#endif // LEAF_TEST_ITEMTESTING_H
