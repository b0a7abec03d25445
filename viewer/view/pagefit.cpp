#include "pagefit.h"

#include "settings/settings.h"

#include <QWidget>

#include <cmath>

namespace vellum {

RenderParam viewRenderParam(const QWidget* view, qreal scaleFactor, Rotation rotation, RenderFlags flags)
{
    RenderParam renderParam(view->logicalDpiX(), view->logicalDpiY(), 1.0, scaleFactor, rotation, flags);

    if (Settings::instance()->pageItem().useDevicePixelRatio()) {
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
    qreal scaleFactor = visibleWidth / displayedSize.width();
    if (scaleMode == FitToPageSizeMode) {
        scaleFactor = qMin(scaleFactor, visibleHeight / displayedSize.height());
    }

    return usableScaleFactor(scaleFactor);
}

} // namespace vellum
