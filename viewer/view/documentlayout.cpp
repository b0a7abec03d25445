/*
 * Places a document's page items in a scene and answers paging questions for four arrangements:
 * one page per row, two per row, two per row with the first page alone, or a set number per row
 * taken from the settings. fromLayoutMode creates the layout, and prepareLayout positions each
 * item row by row while widening the left and right bounds and the height it is passed by
 * reference. Pages are numbered from 1 in currentPage, previousPage, nextPage and prefetchRange,
 * while leftIndex and rightIndex take indices from 0. Every setting is read through a static
 * pointer that the first constructed layout fills.
 */
#include "documentlayout.h"

#include "items/pageitem.h"
#include "settings/settings.h"

#include <algorithm>
#include <limits>

namespace vellum {

namespace {

// Settings may hold very large values; the sums are formed in 64 bits and brought back into range.
int clamped(qint64 value)
{
    // For example, atMost(qint64(page) + 1, count) with page at the int maximum yields count
    // rather than a wrapped negative number.
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int atLeast(qint64 value, qint64 minimum)
{
    return clamped(qMax(value, minimum));
}

int atMost(qint64 value, qint64 maximum)
{
    return clamped(qMin(value, maximum));
}

// Places an item by the top-left corner of its (cropped) bounding rectangle.
void placeAt(PageItem* pageItem, const QRectF& boundingRect, qreal x, qreal y)
{
    // The bounding rectangle of a cropped page need not start at (0, 0), so its top-left corner is
    // subtracted to put the visible corner at (x, y).
    pageItem->setPos(x - boundingRect.left(), y - boundingRect.top());
}

// The constant margin every layout keeps free beside the page spacing.
constexpr qreal kViewportMargin = 6.0;

} // namespace

// Shared by all layouts; the static members below dereference it, so a layout must have been
// constructed before they are called.
Settings* DocumentLayout::s_settings = nullptr;

DocumentLayout::DocumentLayout()
{
    if (s_settings == nullptr) {
        s_settings = Settings::instance();
    }
}

DocumentLayout* DocumentLayout::fromLayoutMode(LayoutMode layoutMode)
{
    switch (layoutMode) {
    case TwoPagesMode:
        return new TwoPagesLayout();
    case TwoPagesWithCoverPageMode:
        return new TwoPagesWithCoverPageLayout();
    case MultiplePagesMode:
        return new MultiplePagesLayout();
    default:
        return new SinglePageLayout();
    }
}

bool DocumentLayout::isCurrentPage(const QRectF& visibleRect, const QRectF& pageRect)
{
    const QRectF intersection = pageRect & visibleRect;
    const qreal pageHeight = pageRect.height();

    // A view more than twice as tall as the page, e.g. a 1000-unit view and 300-unit pages, holds
    // several pages, so no single page can fill half of the view.
    if (visibleRect.height() > 2.0 * pageHeight) {
        // Several small pages in view: the current one is at least half visible and its top lies
        // within half a page of the view's top.
        const qreal offset = pageRect.top() - visibleRect.top();
        return intersection.height() >= 0.5 * pageHeight && offset >= -0.5 * pageHeight &&
               offset < 0.5 * pageHeight;
    }
    return intersection.height() >= 0.5 * visibleRect.height();
}

qreal DocumentLayout::visibleHeight(int viewportHeight)
{
    // Leaves the page spacing free above and below.
    return viewportHeight - 2.0 * pageSpacing();
}

qreal DocumentLayout::pageSpacing()
{
    return s_settings->documentView().pageSpacing();
}

int DocumentLayout::pagesPerRow()
{
    // Kept at least 1, because leftIndex, rightIndex and currentPage divide by it.
    return qMax(1, s_settings->documentView().pagesPerRow());
}

int DocumentLayout::prefetchDistance()
{
    return s_settings->documentView().prefetchDistance();
}

int SinglePageLayout::currentPage(int page) const
{
    return page;
}

int SinglePageLayout::previousPage(int page) const
{
    return atLeast(qint64(page) - 1, 1);
}

int SinglePageLayout::nextPage(int page, int count) const
{
    return atMost(qint64(page) + 1, count);
}

QPair<int, int> SinglePageLayout::prefetchRange(int page, int count) const
{
    const qint64 distance = prefetchDistance();
    // Looks half the distance back and the full distance ahead: page 10 with distance 4 prefetches
    // pages 8 to 14, cut to the document.
    return qMakePair(atLeast(page - distance / 2, 1), atMost(page + distance, count));
}

int SinglePageLayout::leftIndex(int index) const
{
    return index;
}

int SinglePageLayout::rightIndex(int index, int) const
{
    return index;
}

qreal SinglePageLayout::visibleWidth(int viewportWidth) const
{
    return viewportWidth - kViewportMargin - 2.0 * pageSpacing();
}

void SinglePageLayout::prepareLayout(const QList<PageItem*>& pageItems, bool, qreal& left, qreal& right,
                                     qreal& height)
{
    const qreal spacing = pageSpacing();
    for (PageItem* pageItem : pageItems) {
        const QRectF boundingRect = pageItem->boundingRect();
        const qreal halfWidth = 0.5 * boundingRect.width();

        // Pages are centred on x = 0 and stacked downward from the running height.
        placeAt(pageItem, boundingRect, -halfWidth, height);

        left = qMin(left, -halfWidth - spacing);
        right = qMax(right, halfWidth + spacing);
        height += boundingRect.height() + spacing;
    }
}

int TwoPagesLayout::currentPage(int page) const
{
    // The current page may be the right page of its row.
    return page;
}

int TwoPagesLayout::previousPage(int page) const
{
    // Steps to the left page of the previous row: page 5 is index 4, whose row starts at 4, giving
    // page 3; page 2 gives 1, the first page.
    return qMax(leftIndex(page - 1), 2) - 1;
}

int TwoPagesLayout::nextPage(int page, int count) const
{
    // From the right index of the page's row, two further is the next row's left page: page 3 of
    // 10 has right index 3, giving page 5.
    return atMost(qint64(rightIndex(page - 1, count)) + 2, count);
}

QPair<int, int> TwoPagesLayout::prefetchRange(int page, int count) const
{
    const qint64 distance = prefetchDistance();
    return qMakePair(atLeast(page - distance, 1), atMost(page + 2 * distance + 1, count));
}

int TwoPagesLayout::leftIndex(int index) const
{
    // Even indices start a row, so indices 4 and 5 share one.
    return index & ~1;
}

int TwoPagesLayout::rightIndex(int index, int count) const
{
    // An odd count leaves the last page alone: index 4 of 5 gives 4, itself.
    return atMost(index | 1, qint64(count) - 1);
}

qreal TwoPagesLayout::visibleWidth(int viewportWidth) const
{
    return (viewportWidth - kViewportMargin - 3.0 * pageSpacing()) / 2.0;
}

void TwoPagesLayout::prepareLayout(const QList<PageItem*>& pageItems, bool rightToLeft, qreal& left,
                                   qreal& right, qreal& height)
{
    const qreal spacing = pageSpacing();
    const int count = int(pageItems.size());
    qreal rowHeight = 0.0;

    for (int index = 0; index < count; ++index) {
        PageItem* pageItem = pageItems.at(index);
        const QRectF boundingRect = pageItem->boundingRect();
        const qreal width = boundingRect.width();

        // A left page sits left of x = 0, half a spacing away; right to left, it is mirrored to
        // the right side.
        if (index == leftIndex(index)) {
            if (rightToLeft) {
                placeAt(pageItem, boundingRect, 0.5 * spacing, height);
                right = qMax(right, width + 1.5 * spacing);
            } else {
                placeAt(pageItem, boundingRect, -0.5 * spacing - width, height);
                left = qMin(left, -width - 1.5 * spacing);
            }
            rowHeight = boundingRect.height();

            // A lone last page closes its row here, since no right page will follow to advance the
            // height.
            if (index == rightIndex(index, count)) {
                right = qMax(right, 0.5 * spacing);
                height += rowHeight + spacing;
            }
        } else {
            if (rightToLeft) {
                placeAt(pageItem, boundingRect, -0.5 * spacing - width, height);
            } else {
                placeAt(pageItem, boundingRect, 0.5 * spacing, height);
            }
            // The row is as tall as its taller page.
            rowHeight = qMax(boundingRect.height(), rowHeight);

            if (rightToLeft) {
                left = qMin(left, -width - 1.5 * spacing);
            } else {
                right = qMax(right, width + 1.5 * spacing);
            }
            height += rowHeight + spacing;
        }
    }
}

int TwoPagesWithCoverPageLayout::currentPage(int page) const
{
    return page;
}

int TwoPagesWithCoverPageLayout::leftIndex(int index) const
{
    if (index == 0) {
        return 0;
    }
    // Index 0 stands alone; after it, odd indices start a row and even ones close it, so indices 1
    // and 2 share a row.
    return index % 2 != 0 ? index : index - 1;
}

int TwoPagesWithCoverPageLayout::rightIndex(int index, int count) const
{
    // Index 0 gives 0, so the first page has no partner; an odd index gives the next even one, cut
    // to the last page.
    return atMost(qint64(index) + index % 2, qint64(count) - 1);
}

int MultiplePagesLayout::currentPage(int page) const
{
    // Rounds down to the first page of its row: with 3 per row, page 5 gives 4, since the row
    // holds pages 4 to 6.
    return page - (page - 1) % pagesPerRow();
}

int MultiplePagesLayout::previousPage(int page) const
{
    return atLeast(qint64(page) - pagesPerRow(), 1);
}

int MultiplePagesLayout::nextPage(int page, int count) const
{
    return atMost(qint64(page) + pagesPerRow(), count);
}

QPair<int, int> MultiplePagesLayout::prefetchRange(int page, int count) const
{
    const qint64 distance = prefetchDistance();
    const qint64 perRow = pagesPerRow();
    // Rows rather than pages set the reach: page 10, distance 4, 3 per row gives pages 4 to 24.
    return qMakePair(atLeast(page - (distance / 2) * perRow, 1),
                     atMost(page + (distance + 1) * perRow - 1, count));
}

int MultiplePagesLayout::leftIndex(int index) const
{
    return index - index % pagesPerRow();
}

int MultiplePagesLayout::rightIndex(int index, int count) const
{
    const qint64 perRow = pagesPerRow();
    // The row's last index, cut to the last page so that a short final row still closes.
    return atMost(index - index % perRow + perRow - 1, qint64(count) - 1);
}

qreal MultiplePagesLayout::visibleWidth(int viewportWidth) const
{
    const int perRow = pagesPerRow();
    // Per row there is one spacing more than there are pages, counting both outer edges.
    return (viewportWidth - kViewportMargin - (qreal(perRow) + 1.0) * pageSpacing()) / perRow;
}

void MultiplePagesLayout::prepareLayout(const QList<PageItem*>& pageItems, bool rightToLeft, qreal& left,
                                        qreal& right, qreal& height)
{
    const qreal spacing = pageSpacing();
    const int count = int(pageItems.size());
    qreal rowHeight = 0.0;

    // Left (or, right to left, right) is the cursor along the current row.
    for (int index = 0; index < count; ++index) {
        PageItem* pageItem = pageItems.at(index);
        const QRectF boundingRect = pageItem->boundingRect();
        const qreal width = boundingRect.width();

        if (rightToLeft) {
            placeAt(pageItem, boundingRect, right - spacing - width, height);
            right -= width + spacing;
        } else {
            placeAt(pageItem, boundingRect, left + spacing, height);
            left += width + spacing;
        }
        // Tracks the tallest page so far, since pages of one row may differ in height.
        rowHeight = qMax(boundingRect.height(), rowHeight);

        if (index == rightIndex(index, count)) {
            height += rowHeight + spacing;
            if (rightToLeft) {
                // Records the row's extent, including a trailing spacing, then puts the cursor
                // back at x = 0 so that the next row starts there.
                left = qMin(left, right - spacing);
                right = 0.0;
            } else {
                right = qMax(right, left + spacing);
                left = 0.0;
            }
            rowHeight = 0.0;
        }
    }
}

} // namespace vellum
