/*
 * Builds and compares display states for a document view. Each with*() method copies the state and
 * changes one value only when it passes its check, so a refused value yields a copy equal to the
 * original. changesTo() turns two states into change bits, preparation() turns those bits into the
 * work a view redoes, and write() stores one change back into the settings. The composition mode
 * has no field of its own: it lives as two paper-colour bits in the render flags, of which
 * withCompositionFlags() leaves at most one set.
 */
#include "displaystate.h"

#include "model/document.h"
#include "view/documentlayout.h"

namespace vellum {

namespace {

// Both paper-colour bits, cleared together so that a new composition mode replaces the old one
// rather than adding to it.
constexpr RenderFlags kPaperColorFlags = RenderFlags(DarkenWithPaperColor | LightenWithPaperColor);

RenderFlags withCompositionFlags(RenderFlags renderFlags, CompositionMode compositionMode)
{
    // Example: switching from darken to lighten first clears DarkenWithPaperColor, then the switch
    // sets LightenWithPaperColor; the default mode or any other value leaves both clear.
    renderFlags &= ~kPaperColorFlags;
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
    return renderFlags;
}

bool inRange(qreal scaleFactor, const Settings::DocumentView& settings)
{
    // A NaN fails both comparisons.
    return scaleFactor >= settings.minimumScaleFactor() && scaleFactor <= settings.maximumScaleFactor();
}

} // namespace

// Starts with a layout so that layoutMode() and layout() have one to dereference.
DisplayState::DisplayState() : m_layout(DocumentLayout::fromLayoutMode(SinglePageMode)) {}

DisplayState DisplayState::fromSettings(const Settings::DocumentView& settings)
{
    DisplayState state;
    state.m_continuousMode = settings.continuousMode();
    state.m_layout.reset(DocumentLayout::fromLayoutMode(settings.layoutMode()));
    state.m_rightToLeftMode = settings.rightToLeftMode();

    const ScaleMode scaleMode = settings.scaleMode();
    // The unsigned cast also turns a negative stored value into a large one, so values past either
    // end fall back to ScaleFactorMode.
    state.m_scaleMode = uint(scaleMode) < uint(NumberOfScaleModes) ? scaleMode : ScaleFactorMode;
    // A factor outside the settings' limits, NaN included, falls back to 1.0 instead of being
    // clamped.
    state.m_scaleFactor = inRange(settings.scaleFactor(), settings) ? settings.scaleFactor() : 1.0;

    state.m_renderFlags.setFlag(InvertColors, settings.invertColors());
    state.m_renderFlags.setFlag(ConvertToGrayscale, settings.convertToGrayscale());
    state.m_renderFlags.setFlag(TrimMargins, settings.trimMargins());
    // m_renderFlags starts empty, so only the three flags set above and at most one paper-colour
    // bit end up set.
    state.m_renderFlags = withCompositionFlags(state.m_renderFlags, settings.compositionMode());

    state.m_highlightAll = settings.highlightAll();
    return state;
}

LayoutMode DisplayState::layoutMode() const
{
    return m_layout->layoutMode();
}

Rotation DisplayState::rotationOfIndex(int index) const
{
    // An index outside the per-page list, such as a negative one or any before
    // resetPageRotations(), gets only the view's rotation.
    if (index >= 0 && index < m_pageRotations.size()) {
        // The page's own turns and the view's rotation are added and wrap around
        // NumberOfRotations.
        return Rotation((m_pageRotations.at(index) + int(m_rotation)) % NumberOfRotations);
    }
    return m_rotation;
}

CompositionMode DisplayState::compositionMode() const
{
    if (m_renderFlags.testFlag(DarkenWithPaperColor)) {
        return DarkenWithPaperColorMode;
    }
    if (m_renderFlags.testFlag(LightenWithPaperColor)) {
        return LightenWithPaperColorMode;
    }
    return DefaultCompositionMode;
}

Qt::ScrollBarPolicy DisplayState::horizontalScrollBarPolicy() const
{
    // Only a fixed scale factor can make pages wider than the viewport; both fit modes hide the
    // horizontal bar.
    return m_scaleMode == ScaleFactorMode ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
}

Qt::ScrollBarPolicy DisplayState::verticalScrollBarPolicy() const
{
    // Fitting to page size shows one row at a time only outside continuous mode; continuous pages
    // still scroll vertically.
    return m_scaleMode == FitToPageSizeMode && !m_continuousMode ? Qt::ScrollBarAlwaysOff
                                                                 : Qt::ScrollBarAsNeeded;
}

DisplayState DisplayState::withContinuousMode(bool continuousMode) const
{
    return with(&DisplayState::m_continuousMode, continuousMode);
}

DisplayState DisplayState::withLayoutMode(LayoutMode layoutMode) const
{
    DisplayState state = *this;
    // The same mode keeps the shared layout instead of making a new one, and an out-of-range mode
    // is refused like the other setters' values.
    if (uint(layoutMode) < uint(NumberOfLayoutModes) && layoutMode != this->layoutMode()) {
        state.m_layout.reset(DocumentLayout::fromLayoutMode(layoutMode));
    }
    return state;
}

DisplayState DisplayState::withRightToLeftMode(bool rightToLeftMode) const
{
    return with(&DisplayState::m_rightToLeftMode, rightToLeftMode);
}

DisplayState DisplayState::withScaleMode(ScaleMode scaleMode) const
{
    return with(&DisplayState::m_scaleMode, scaleMode, uint(scaleMode) < uint(NumberOfScaleModes));
}

DisplayState DisplayState::withScaleFactor(qreal scaleFactor, const Settings::DocumentView& settings) const
{
    // A factor fuzzily equal to the current one is also refused, which leaves the copy equal and
    // so reports no ScaleFactorChange.
    return with(&DisplayState::m_scaleFactor, scaleFactor,
                !qFuzzyCompare(m_scaleFactor, scaleFactor) && inRange(scaleFactor, settings));
}

DisplayState DisplayState::withRotation(Rotation rotation) const
{
    return with(&DisplayState::m_rotation, rotation, uint(rotation) < uint(NumberOfRotations));
}

DisplayState DisplayState::withRenderFlags(RenderFlags renderFlags) const
{
    return with(&DisplayState::m_renderFlags, renderFlags);
}

DisplayState DisplayState::withCompositionMode(CompositionMode compositionMode) const
{
    // Only the paper-colour bits change; the other render flags carry over.
    return withRenderFlags(withCompositionFlags(m_renderFlags, compositionMode));
}

DisplayState DisplayState::withHighlightAll(bool highlightAll) const
{
    return with(&DisplayState::m_highlightAll, highlightAll);
}

DisplayState DisplayState::withRubberBandMode(RubberBandMode rubberBandMode) const
{
    return with(&DisplayState::m_rubberBandMode, rubberBandMode,
                uint(rubberBandMode) < uint(NumberOfRubberBandModes));
}

void DisplayState::followDocument(const Model::Document& document)
{
    // Document wishes only switch modes on; they never turn off a continuous or right-to-left mode
    // that is already set.
    if (document.wantsContinuousMode()) {
        m_continuousMode = true;
    }

    // The first wish in this order wins; a document asking for none keeps the current layout.
    if (document.wantsSinglePageMode()) {
        m_layout.reset(DocumentLayout::fromLayoutMode(SinglePageMode));
    } else if (document.wantsTwoPagesMode()) {
        m_layout.reset(DocumentLayout::fromLayoutMode(TwoPagesMode));
    } else if (document.wantsTwoPagesWithCoverPageMode()) {
        m_layout.reset(DocumentLayout::fromLayoutMode(TwoPagesWithCoverPageMode));
    }

    if (document.wantsRightToLeftMode()) {
        m_rightToLeftMode = true;
    }
}

void DisplayState::resetPageRotations(int count)
{
    // Every page starts with zero quarter turns; rotationOfIndex() reads this list by index.
    m_pageRotations = QList<int>(count, 0);
}

bool DisplayState::rotatePage(int page, int delta)
{
    if (page < 1 || page > m_pageRotations.size()) {
        return false;
    }

    int& rotation = m_pageRotations[page - 1];
    // The inner % is negative for a negative sum, so adding NumberOfRotations and taking % again
    // keeps the result in range; with four rotations, 0 turned by -1 gives -1, then 3, then 3.
    rotation = ((rotation + delta) % NumberOfRotations + NumberOfRotations) % NumberOfRotations;
    return true;
}

DisplayState::Changes DisplayState::changesTo(const DisplayState& other) const
{
    Changes changes;
    changes.setFlag(ContinuousModeChange, m_continuousMode != other.m_continuousMode);
    changes.setFlag(LayoutModeChange, layoutMode() != other.layoutMode());
    changes.setFlag(RightToLeftModeChange, m_rightToLeftMode != other.m_rightToLeftMode);
    changes.setFlag(ScaleModeChange, m_scaleMode != other.m_scaleMode);
    changes.setFlag(ScaleFactorChange, !qFuzzyCompare(m_scaleFactor, other.m_scaleFactor));
    changes.setFlag(RotationChange, m_rotation != other.m_rotation);

    // XOR leaves set exactly the render-flag bits that differ between the two states.
    const RenderFlags flags = m_renderFlags ^ other.m_renderFlags;
    changes.setFlag(InvertColorsChange, flags.testFlag(InvertColors));
    changes.setFlag(ConvertToGrayscaleChange, flags.testFlag(ConvertToGrayscale));
    changes.setFlag(TrimMarginsChange, flags.testFlag(TrimMargins));
    // A difference in either paper-colour bit counts as one composition-mode change.
    changes.setFlag(CompositionModeChange, flags.testAnyFlags(kPaperColorFlags));
    changes.setFlag(RenderFlagsChange, flags != RenderFlags());

    changes.setFlag(HighlightAllChange, m_highlightAll != other.m_highlightAll);
    changes.setFlag(RubberBandModeChange, m_rubberBandMode != other.m_rubberBandMode);
    return changes;
}

DisplayState::Preparation DisplayState::preparation(Changes changes, const DisplayState& other)
{
    Preparation preparation;

    // Only which rows are shown changes, not the items' geometry.
    if (changes.testFlag(ContinuousModeChange)) {
        preparation.scrollBarPolicy = true;
        preparation.view = true;
        preparation.keepPosition = true;
    }
    // A new scale factor matters only to a view that uses it; the fit modes work out their own
    // scale.
    if (changes.testFlag(ScaleModeChange) || changes.testFlag(RenderFlagsChange) ||
        (changes.testFlag(ScaleFactorChange) && other.m_scaleMode == ScaleFactorMode)) {
        // |= keeps a scroll-bar update already asked for by a continuous-mode change.
        preparation.scrollBarPolicy |= changes.testFlag(ScaleModeChange);
        preparation.scene = true;
        preparation.view = true;
        preparation.keepPosition = true;
    }
    // The rows move as a whole: the view starts again at the current page's corner.
    if (changes.testAnyFlags(LayoutModeChange | RightToLeftModeChange | RotationChange)) {
        // This block comes last so that its keepPosition = false overrides the true set above when
        // changes combine.
        preparation.scene = true;
        preparation.view = true;
        preparation.keepPosition = false;
    }
    preparation.thumbnails = changes.testFlag(RenderFlagsChange);
    // The view's background is redone only for inverted colours.
    preparation.background = changes.testFlag(InvertColorsChange);
    return preparation;
}

void DisplayState::write(Change change, Settings::DocumentView& settings) const
{
    switch (change) {
    case ContinuousModeChange:
        settings.setContinuousMode(m_continuousMode);
        break;
    case LayoutModeChange:
        settings.setLayoutMode(layoutMode());
        break;
    case RightToLeftModeChange:
        settings.setRightToLeftMode(m_rightToLeftMode);
        break;
    case ScaleModeChange:
        settings.setScaleMode(m_scaleMode);
        break;
    case ScaleFactorChange:
        settings.setScaleFactor(m_scaleFactor);
        break;
    case InvertColorsChange:
        settings.setInvertColors(m_renderFlags.testFlag(InvertColors));
        break;
    case ConvertToGrayscaleChange:
        settings.setConvertToGrayscale(m_renderFlags.testFlag(ConvertToGrayscale));
        break;
    case TrimMarginsChange:
        settings.setTrimMargins(m_renderFlags.testFlag(TrimMargins));
        break;
    case CompositionModeChange:
        settings.setCompositionMode(compositionMode());
        break;
    case HighlightAllChange:
        settings.setHighlightAll(m_highlightAll);
        break;
    // Every view starts unrotated and with the rubber band by modifiers.
    case RotationChange:
    case RenderFlagsChange:
    case RubberBandModeChange:
        break;
    }
}

} // namespace vellum
