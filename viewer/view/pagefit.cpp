/*
 * Free helpers the views share to build render parameters, pick fit scales and start prefetch
 * renders. fitToVisibleArea() measures the item's page with the given parameters and has
 * fitScaleFactor() derive a scale. It writes that scale back only when it differs.
 * fitScaleFactor() passes its result through usableScaleFactor(), so a fit never yields a scale
 * that is zero, negative or not finite. prefetchAround() only starts renders through the page
 * items and adds up the tiles they report.
 */
#include "pagefit.h"

#include "items/pageitem.h"
#include "settings/settings.h"

#include <QWidget>

#include <cmath>

namespace vellum {

RenderParam viewRenderParam(const QWidget* view, qreal scaleFactor, Rotation rotation, RenderFlags flags)
{
    const Settings::PageItem& settings = Settings::instance()->pageItem();
    RenderParam renderParam(view->logicalDpiX(), view->logicalDpiY(), 1.0, scaleFactor, rotation, flags,
                            settings.paperColor());

    if (settings.useDevicePixelRatio()) {
        renderParam.setDevicePixelRatio(view->devicePixelRatioF());
    }

    return renderParam;
}

qreal usableScaleFactor(qreal scaleFactor)
{
    if (scaleFactor > 0.0 && std::isfinite(scaleFactor)) {
        return scaleFactor;
    }
    return Settings::instance()->documentView().minimumScaleFactor();
}

qreal fitScaleFactor(ScaleMode scaleMode, const QSizeF& displayedSize, qreal visibleWidth,
                     qreal visibleHeight)
{
    // E.g. a page of 400 by 600 in an area of 800 by 900 gives 2.0 across; FitToPageSizeMode takes
    // the smaller 1.5 from the height. A page of width 0 gives an infinite ratio and 0/0 gives
    // NaN, and usableScaleFactor() replaces both with the minimum.
    qreal scaleFactor = visibleWidth / displayedSize.width();
    if (scaleMode == FitToPageSizeMode) {
        scaleFactor = qMin(scaleFactor, visibleHeight / displayedSize.height());
    }

    return usableScaleFactor(scaleFactor);
}

void prefetchAround(const QList<PageItem*>& pageItems, int current, int first, int last, int budget,
                    const std::function<void(int index)>& started)
{
    int count = 0;
    // Counts the tiles started so far. The page that pushes the count above budget still starts
    // its renders, and then the walk stops.
    const auto prefetch = [&](int page) {
        const int tiles = pageItems.at(page - 1)->startRender(true);
        if (tiles > 0 && started) {
            started(page - 1);
        }
        count += tiles;
        return count <= budget;
    };

    for (int page = current; page <= last; ++page) {
        if (!prefetch(page)) {
            return;
        }
    }
    for (int page = current; page >= first; --page) {
        if (!prefetch(page)) {
            return;
        }
    }
}

void fitToVisibleArea(ScaleMode scaleMode, const PageItem* pageItem, RenderParam& renderParam,
                      qreal visibleWidth, qreal visibleHeight)
{
    if (scaleMode != FitToPageWidthMode && scaleMode != FitToPageSizeMode) {
        return;
    }
    const qreal scaleFactor =
        fitScaleFactor(scaleMode, pageItem->displayedSize(renderParam), visibleWidth, visibleHeight);
    // Only a real change, so that items keep sharing one set of parameters.
    if (!qFuzzyCompare(scaleFactor, renderParam.scaleFactor())) {
        renderParam.setScaleFactor(scaleFactor);
    }
}

} // namespace vellum
