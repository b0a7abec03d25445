#ifndef VELLUM_PAGEFIT_H
#define VELLUM_PAGEFIT_H

#include "global.h"
#include "items/renderparam.h"

#include <QList>
#include <QSizeF>

#include <functional>

class QWidget;

namespace vellum {

class PageItem;

// Render parameters for pages shown in view: its logical resolution, the paper colour of the page-item
// settings, and its device pixel ratio when they ask for it.
RenderParam viewRenderParam(const QWidget* view, qreal scaleFactor, Rotation rotation, RenderFlags flags);

// A scale that would not give a visible, upright page (zero, negative, not finite) becomes the smallest
// scale allowed.
qreal usableScaleFactor(qreal scaleFactor);

// The scale at which a page of displayedSize (at scale 1) fills the visible width, or in FitToPageSizeMode
// fits the visible area; usable even for an area smaller than the margins or a page without size.
qreal fitScaleFactor(ScaleMode scaleMode, const QSizeF& displayedSize, qreal visibleWidth,
                     qreal visibleHeight);

// In the two fit modes, gives renderParam the scale at which the item's page fits the visible area;
// in ScaleFactorMode leaves it as it is.
void fitToVisibleArea(ScaleMode scaleMode, const PageItem* pageItem, RenderParam& renderParam,
                      qreal visibleWidth, qreal visibleHeight);

// Starts prefetch renders of the pages from current up to last, then from current down to first (pages
// count from 1 and index items), and stops as soon as more tile renders than budget have started.
// started(index) is told of every item that started some.
void prefetchAround(const QList<PageItem*>& pageItems, int current, int first, int last, int budget,
                    const std::function<void(int index)>& started = {});

} // namespace vellum

#endif // VELLUM_PAGEFIT_H
