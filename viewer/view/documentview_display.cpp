/*
 * Applies display settings such as continuous and layout mode, scale, rotation, render flags,
 * composition, highlighting and rubber-band mode. Every setter builds a changed copy of m_display
 * and hands it to changeDisplay, the only place where the state is replaced. changeDisplay
 * compares the old and new state and rebuilds only what the changes need: scroll bars, scene,
 * view, thumbnails and background. It then emits one signal per change and writes each change to
 * the document view settings. Without pages, the new state is still stored and written, but
 * nothing is rebuilt and no signal is sent.
 */
#include "documentview.h"

#include "items/pageitem.h"
#include "settings/settings.h"
#include "view/documentlayout.h"
#include "view/searchmodel.h"
#include "view/thumbnailstrip.h"

namespace vellum {

void DocumentView::adjustScrollBarPolicy()
{
    setHorizontalScrollBarPolicy(m_display.horizontalScrollBarPolicy());
    setVerticalScrollBarPolicy(m_display.verticalScrollBarPolicy());
}

void DocumentView::changeDisplay(const DisplayState& display)
{
    // An empty set of changes returns at once, so setting a value the view already has sends no
    // signal and writes no setting.
    const DisplayState::Changes changes = m_display.changesTo(display);
    if (!changes) {
        return;
    }

    // Without a document the state is only recorded.
    const bool shown = hasPages();
    const DisplayState::Preparation preparation = DisplayState::preparation(changes, display);

    qreal left = 0.0;
    qreal top = 0.0;
    // The position is taken before the new state is assigned and before the scene is rebuilt, so
    // prepareView can put the view back at the same spot; when keepPosition is false, the view
    // goes to 0,0.
    if (shown && preparation.keepPosition) {
        saveLeftAndTop(left, top);
    }

    m_display = display;

    if (shown) {
        // A new layout can group pages into rows differently, so the current page is moved to the
        // page that stands for its row.
        const int currentPage = m_display.layout().currentPage(m_currentPage);
        if (changes.testFlag(DisplayState::LayoutModeChange) && currentPage != m_currentPage) {
            m_currentPage = currentPage;
            emit currentPageChanged(m_currentPage, false);
        }

        if (preparation.scrollBarPolicy) {
            adjustScrollBarPolicy();
        }
        // prepareView runs after prepareScene, because it positions the viewport on the rebuilt
        // scene with the left and top saved above.
        if (preparation.scene) {
            prepareScene();
        }
        if (preparation.view) {
            prepareView(left, top, true, 0);
        }
        if (preparation.thumbnails) {
            m_thumbnails->layOut();
        }
        if (preparation.background) {
            prepareBackground();
        }

        // Page numbers passed to the search model start at 1, hence index + 1. Turning
        // highlighting off sends an empty list, which clears both the page item and its thumbnail.
        if (changes.testFlag(DisplayState::HighlightAllChange)) {
            for (int index = 0; index < m_pageItems.size(); ++index) {
                const QList<QRectF> highlights = m_display.highlightAll()
                                                     ? s_searchModel->resultsOnPage(this, index + 1)
                                                     : QList<QRectF>();
                m_pageItems.at(index)->setHighlights(highlights);
                m_thumbnails->setHighlights(index, highlights);
            }
        }
    }

    // This part runs even without pages, where the loop simply visits no items.
    if (changes.testFlag(DisplayState::RubberBandModeChange)) {
        for (PageItem* pageItem : std::as_const(m_pageItems)) {
            pageItem->setRubberBandMode(m_display.rubberBandMode());
        }
    }

    // Walks each single-bit flag from 1 up to RubberBandModeChange. Signals are sent only after
    // all rebuilding is done, so listeners see the finished view, while settings are written
    // whether or not pages are shown.
    for (uint bit = 1; bit <= DisplayState::RubberBandModeChange; bit <<= 1) {
        const auto change = DisplayState::Change(bit);
        if (changes.testFlag(change)) {
            if (shown) {
                emitDisplayChange(change);
            }
            m_display.write(change, s_settings->documentView());
        }
    }
}

// Maps one change flag to its signal; the three single render-flag changes report only their own
// bit.
void DocumentView::emitDisplayChange(DisplayState::Change change)
{
    switch (change) {
    case DisplayState::ContinuousModeChange:
        emit continuousModeChanged(m_display.continuousMode());
        break;
    case DisplayState::LayoutModeChange:
        emit layoutModeChanged(m_display.layoutMode());
        break;
    case DisplayState::RightToLeftModeChange:
        emit rightToLeftModeChanged(m_display.rightToLeftMode());
        break;
    case DisplayState::ScaleModeChange:
        emit scaleModeChanged(m_display.scaleMode());
        break;
    case DisplayState::ScaleFactorChange:
        emit scaleFactorChanged(m_display.scaleFactor());
        break;
    case DisplayState::RotationChange:
        emit rotationChanged(m_display.rotation());
        break;
    case DisplayState::InvertColorsChange:
        emit invertColorsChanged(m_display.renderFlags().testFlag(InvertColors));
        break;
    case DisplayState::ConvertToGrayscaleChange:
        emit convertToGrayscaleChanged(m_display.renderFlags().testFlag(ConvertToGrayscale));
        break;
    case DisplayState::TrimMarginsChange:
        emit trimMarginsChanged(m_display.renderFlags().testFlag(TrimMargins));
        break;
    case DisplayState::CompositionModeChange:
        emit compositionModeChanged(m_display.compositionMode());
        break;
    case DisplayState::RenderFlagsChange:
        emit renderFlagsChanged(m_display.renderFlags());
        break;
    case DisplayState::HighlightAllChange:
        emit highlightAllChanged(m_display.highlightAll());
        break;
    case DisplayState::RubberBandModeChange:
        emit rubberBandModeChanged(m_display.rubberBandMode());
        break;
    }
}

void DocumentView::setContinuousMode(bool continuousMode)
{
    // Every setter below goes through changeDisplay, so an unchanged value is a no-op.
    changeDisplay(m_display.withContinuousMode(continuousMode));
}

void DocumentView::setLayoutMode(LayoutMode layoutMode)
{
    changeDisplay(m_display.withLayoutMode(layoutMode));
}

void DocumentView::setRightToLeftMode(bool rightToLeftMode)
{
    changeDisplay(m_display.withRightToLeftMode(rightToLeftMode));
}

void DocumentView::setScaleMode(ScaleMode scaleMode)
{
    changeDisplay(m_display.withScaleMode(scaleMode));
}

void DocumentView::setScaleFactor(qreal scaleFactor)
{
    changeDisplay(m_display.withScaleFactor(scaleFactor, s_settings->documentView()));
}

void DocumentView::setRotation(Rotation rotation)
{
    changeDisplay(m_display.withRotation(rotation));
}

void DocumentView::setRenderFlags(vellum::RenderFlags renderFlags)
{
    changeDisplay(m_display.withRenderFlags(renderFlags));
}

void DocumentView::setRenderFlag(vellum::RenderFlag renderFlag, bool enabled)
{
    // Works on a copy of the current flags. setFlag returns that copy with one bit changed, and
    // the result goes through setRenderFlags so that it is compared like any other change.
    vellum::RenderFlags renderFlags = m_display.renderFlags();
    setRenderFlags(renderFlags.setFlag(renderFlag, enabled));
}

void DocumentView::setCompositionMode(CompositionMode compositionMode)
{
    changeDisplay(m_display.withCompositionMode(compositionMode));
}

void DocumentView::setHighlightAll(bool highlightAll)
{
    changeDisplay(m_display.withHighlightAll(highlightAll));
}

void DocumentView::setRubberBandMode(RubberBandMode rubberBandMode)
{
    changeDisplay(m_display.withRubberBandMode(rubberBandMode));
}

} // namespace vellum
