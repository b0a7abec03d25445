#include "documentview.h"

#include "items/pageitem.h"
#include "settings/settings.h"
#include "view/documentlayout.h"
#include "view/searchmodel.h"
#include "view/thumbnailstrip.h"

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

void DocumentView::setContinuousMode(bool continuousMode)
{
    if (m_continuousMode == continuousMode) {
        return;
    }

    if (hasPages()) {
        qreal left = 0.0;
        qreal top = 0.0;
        saveLeftAndTop(left, top);

        m_continuousMode = continuousMode;

        // Only which rows are shown changes, not the items' geometry.
        adjustScrollBarPolicy();
        prepareView(left, top, true, 0);

        emit continuousModeChanged(m_continuousMode);
    } else {
        m_continuousMode = continuousMode;
    }

    s_settings->documentView().setContinuousMode(m_continuousMode);
}

void DocumentView::setLayoutMode(LayoutMode layoutMode)
{
    if (uint(layoutMode) >= uint(NumberOfLayoutModes) || layoutMode == m_layout->layoutMode()) {
        return;
    }

    m_layout.reset(DocumentLayout::fromLayoutMode(layoutMode));

    if (hasPages()) {
        const int currentPage = m_layout->currentPage(m_currentPage);
        if (currentPage != m_currentPage) {
            m_currentPage = currentPage;
            emit currentPageChanged(m_currentPage, false);
        }

        prepareScene();
        prepareView(0.0, 0.0, true, 0);

        emit layoutModeChanged(layoutMode);
    }

    s_settings->documentView().setLayoutMode(layoutMode);
}

void DocumentView::setRightToLeftMode(bool rightToLeftMode)
{
    if (m_rightToLeftMode == rightToLeftMode) {
        return;
    }

    m_rightToLeftMode = rightToLeftMode;

    if (hasPages()) {
        prepareScene();
        prepareView(0.0, 0.0, true, 0);

        emit rightToLeftModeChanged(m_rightToLeftMode);
    }

    s_settings->documentView().setRightToLeftMode(m_rightToLeftMode);
}

void DocumentView::setScaleMode(ScaleMode scaleMode)
{
    if (uint(scaleMode) >= uint(NumberOfScaleModes) || m_scaleMode == scaleMode) {
        return;
    }

    if (hasPages()) {
        qreal left = 0.0;
        qreal top = 0.0;
        saveLeftAndTop(left, top);

        m_scaleMode = scaleMode;

        adjustScrollBarPolicy();
        prepareScene();
        prepareView(left, top, true, 0);

        emit scaleModeChanged(m_scaleMode);
    } else {
        m_scaleMode = scaleMode;
    }

    s_settings->documentView().setScaleMode(m_scaleMode);
}

void DocumentView::setScaleFactor(qreal scaleFactor)
{
    if (qFuzzyCompare(m_scaleFactor, scaleFactor)) {
        return;
    }

    // Refused, never clamped; a NaN fails both comparisons.
    const Settings::DocumentView& settings = s_settings->documentView();
    if (!(scaleFactor >= settings.minimumScaleFactor() && scaleFactor <= settings.maximumScaleFactor())) {
        return;
    }

    if (hasPages()) {
        if (m_scaleMode == ScaleFactorMode) {
            qreal left = 0.0;
            qreal top = 0.0;
            saveLeftAndTop(left, top);

            m_scaleFactor = scaleFactor;

            prepareScene();
            prepareView(left, top, true, 0);
        } else {
            // The fit modes keep their own factors; this one waits for the scale-factor mode.
            m_scaleFactor = scaleFactor;
        }

        emit scaleFactorChanged(m_scaleFactor);
    } else {
        m_scaleFactor = scaleFactor;
    }

    s_settings->documentView().setScaleFactor(m_scaleFactor);
}

void DocumentView::setRotation(Rotation rotation)
{
    if (uint(rotation) >= uint(NumberOfRotations) || m_rotation == rotation) {
        return;
    }

    m_rotation = rotation;

    if (hasPages()) {
        prepareScene();
        prepareView(0.0, 0.0, true, 0);

        emit rotationChanged(m_rotation);
    }
}

void DocumentView::setRenderFlags(vellum::RenderFlags renderFlags)
{
    const vellum::RenderFlags changed = m_renderFlags ^ renderFlags;
    if (!changed) {
        return;
    }

    const bool shown = hasPages();

    if (shown) {
        qreal left = 0.0;
        qreal top = 0.0;
        saveLeftAndTop(left, top);

        m_renderFlags = renderFlags;

        prepareScene();
        prepareView(left, top, true, 0);
        m_thumbnails->layOut();
    } else {
        m_renderFlags = renderFlags;
    }

    Settings::DocumentView& settings = s_settings->documentView();

    if (changed.testFlag(InvertColors)) {
        const bool invertColors = m_renderFlags.testFlag(InvertColors);
        if (shown) {
            prepareBackground();
            emit invertColorsChanged(invertColors);
        }
        settings.setInvertColors(invertColors);
    }

    if (changed.testFlag(ConvertToGrayscale)) {
        const bool convertToGrayscale = m_renderFlags.testFlag(ConvertToGrayscale);
        if (shown) {
            emit convertToGrayscaleChanged(convertToGrayscale);
        }
        settings.setConvertToGrayscale(convertToGrayscale);
    }

    if (changed.testFlag(TrimMargins)) {
        const bool trimMargins = m_renderFlags.testFlag(TrimMargins);
        if (shown) {
            emit trimMarginsChanged(trimMargins);
        }
        settings.setTrimMargins(trimMargins);
    }

    if (changed.testAnyFlags(DarkenWithPaperColor | LightenWithPaperColor)) {
        const CompositionMode compositionMode = this->compositionMode();
        if (shown) {
            emit compositionModeChanged(compositionMode);
        }
        settings.setCompositionMode(compositionMode);
    }

    if (shown) {
        emit renderFlagsChanged(m_renderFlags);
    }
}

void DocumentView::setRenderFlag(vellum::RenderFlag renderFlag, bool enabled)
{
    vellum::RenderFlags renderFlags = m_renderFlags;
    renderFlags.setFlag(renderFlag, enabled);

    setRenderFlags(renderFlags);
}

CompositionMode DocumentView::compositionMode() const
{
    // Darkening wins when both flags are set.
    if (m_renderFlags.testFlag(DarkenWithPaperColor)) {
        return DarkenWithPaperColorMode;
    }
    if (m_renderFlags.testFlag(LightenWithPaperColor)) {
        return LightenWithPaperColorMode;
    }
    return DefaultCompositionMode;
}

void DocumentView::setCompositionMode(CompositionMode compositionMode)
{
    vellum::RenderFlags renderFlags = m_renderFlags;
    renderFlags &= ~vellum::RenderFlags(DarkenWithPaperColor | LightenWithPaperColor);

    switch (compositionMode) {
    case DarkenWithPaperColorMode:
        renderFlags |= DarkenWithPaperColor;
        break;
    case LightenWithPaperColorMode:
        renderFlags |= LightenWithPaperColor;
        break;
    default:
        break;
    }

    setRenderFlags(renderFlags);
}

void DocumentView::setHighlightAll(bool highlightAll)
{
    if (m_highlightAll == highlightAll) {
        return;
    }

    m_highlightAll = highlightAll;

    if (hasPages()) {
        for (int index = 0; index < m_pageItems.size(); ++index) {
            const QList<QRectF> highlights =
                m_highlightAll ? s_searchModel->resultsOnPage(this, index + 1) : QList<QRectF>();

            m_pageItems.at(index)->setHighlights(highlights);
            m_thumbnails->setHighlights(index, highlights);
        }

        emit highlightAllChanged(m_highlightAll);
    }

    s_settings->documentView().setHighlightAll(m_highlightAll);
}

void DocumentView::setRubberBandMode(RubberBandMode rubberBandMode)
{
    if (uint(rubberBandMode) >= uint(NumberOfRubberBandModes) || m_rubberBandMode == rubberBandMode) {
        return;
    }

    m_rubberBandMode = rubberBandMode;

    for (PageItem* pageItem : std::as_const(m_pageItems)) {
        pageItem->setRubberBandMode(m_rubberBandMode);
    }

    if (hasPages()) {
        emit rubberBandModeChanged(m_rubberBandMode);
    }
}

} // namespace vellum
