#include "documentview.h"

#include "view/documentlayout.h"

#include <QScrollBar>

namespace vellum {

void DocumentView::adjustScrollBarPolicy()
{
    switch (m_scaleMode) {
    case FitToPageWidthMode:
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        break;
    case FitToPageSizeMode:
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(m_continuousMode ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        break;
    default:
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        break;
    }
}

LayoutMode DocumentView::layoutMode() const
{
    return m_layout->layoutMode();
}

void DocumentView::setThumbnailsViewportSize(QSize thumbnailsViewportSize)
{
    if (m_thumbnailsViewportSize == thumbnailsViewportSize) {
        return;
    }

    m_thumbnailsViewportSize = thumbnailsViewportSize;

    prepareThumbnailsScene();
}

void DocumentView::setThumbnailsOrientation(Qt::Orientation thumbnailsOrientation)
{
    if (m_thumbnailsOrientation == thumbnailsOrientation) {
        return;
    }

    m_thumbnailsOrientation = thumbnailsOrientation;

    prepareThumbnailsScene();
}

} // namespace vellum
