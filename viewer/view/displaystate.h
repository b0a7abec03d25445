#ifndef VELLUM_DISPLAYSTATE_H
#define VELLUM_DISPLAYSTATE_H

#include "global.h"
#include "items/renderparam.h"
#include "settings/settings.h"

#include <QFlags>
#include <QList>

#include <memory>
#include <utility>

namespace vellum {

class DocumentLayout;

namespace Model {
class Document;
}

// How a document view shows its pages: continuous or row by row, the layout of the rows and their
// direction, scale mode and factor, the rotation of all pages and of single ones, the render flags,
// search results on every page and the rubber-band mode. A value with its rules: which values are
// accepted, which changes one state makes into another, what each change asks of a view showing pages,
// and which ones the viewer settings keep for the next view. Copies share the layout, which keeps no
// state. GUI thread only.
class DisplayState
{
public:
    // A view reports the changes in the order of their bits.
    enum Change : uint
    {
        ContinuousModeChange = 0x001,
        LayoutModeChange = 0x002,
        RightToLeftModeChange = 0x004,
        ScaleModeChange = 0x008,
        ScaleFactorChange = 0x010,
        RotationChange = 0x020,
        InvertColorsChange = 0x040,
        ConvertToGrayscaleChange = 0x080,
        TrimMarginsChange = 0x100,
        CompositionModeChange = 0x200,
        // Any of the four above.
        RenderFlagsChange = 0x400,
        HighlightAllChange = 0x800,
        RubberBandModeChange = 0x1000,
    };
    Q_DECLARE_FLAGS(Changes, Change)

    // What a view showing pages redoes after a change, in this order; the position kept is that of the
    // viewport's top-left corner in the current page, else the view scrolls to the page's top-left corner.
    struct Preparation
    {
        bool scrollBarPolicy = false;
        bool scene = false;
        bool view = false;
        bool keepPosition = false;
        bool thumbnails = false;
        bool background = false;
    };

    // The single-page layout and the defaults.
    DisplayState();

    // The state the last view left behind; values another version or a hand-edited store may hold
    // outside their ranges read as the defaults. Views start unrotated.
    static DisplayState fromSettings(const Settings::DocumentView& settings);

    bool continuousMode() const { return m_continuousMode; }
    LayoutMode layoutMode() const;
    // Shared by the copies of this state.
    DocumentLayout& layout() const { return *m_layout; }
    bool rightToLeftMode() const { return m_rightToLeftMode; }
    ScaleMode scaleMode() const { return m_scaleMode; }
    qreal scaleFactor() const { return m_scaleFactor; }
    Rotation rotation() const { return m_rotation; }
    // The rotation plus the page's own quarter turns; indexes count from 0.
    Rotation rotationOfIndex(int index) const;
    RenderFlags renderFlags() const { return m_renderFlags; }
    // Darkening wins when both paper-colour flags are set.
    CompositionMode compositionMode() const;
    bool highlightAll() const { return m_highlightAll; }
    RubberBandMode rubberBandMode() const { return m_rubberBandMode; }

    // The fit modes hide the scroll bars the fit makes needless.
    Qt::ScrollBarPolicy horizontalScrollBarPolicy() const;
    Qt::ScrollBarPolicy verticalScrollBarPolicy() const;

    // Copies with one value changed; a value outside its range leaves the copy as this state is. A scale
    // factor is refused, never clamped, outside the settings' limits.
    DisplayState withContinuousMode(bool continuousMode) const;
    DisplayState withLayoutMode(LayoutMode layoutMode) const;
    DisplayState withRightToLeftMode(bool rightToLeftMode) const;
    DisplayState withScaleMode(ScaleMode scaleMode) const;
    DisplayState withScaleFactor(qreal scaleFactor, const Settings::DocumentView& settings) const;
    DisplayState withRotation(Rotation rotation) const;
    DisplayState withRenderFlags(RenderFlags renderFlags) const;
    DisplayState withCompositionMode(CompositionMode compositionMode) const;
    DisplayState withHighlightAll(bool highlightAll) const;
    DisplayState withRubberBandMode(RubberBandMode rubberBandMode) const;

    // Takes what the document asks for (continuous display, a layout, right to left), unwritten.
    void followDocument(const Model::Document& document);

    // No page turned on its own, for a document of count pages.
    void resetPageRotations(int count);
    // Turns a page (from 1) by quarter turns; false when there is no such page.
    bool rotatePage(int page, int delta);

    // What changed from this state to the other one.
    Changes changesTo(const DisplayState& other) const;
    // What the changes ask of a view showing pages that is now in the other state.
    static Preparation preparation(Changes changes, const DisplayState& other);
    // Writes the value of one change to the settings, when they keep it.
    void write(Change change, Settings::DocumentView& settings) const;

private:
    // A copy with the member set to the value when it is accepted.
    template <typename T> DisplayState with(T DisplayState::*member, T value, bool accepted = true) const
    {
        DisplayState state = *this;
        if (accepted) {
            state.*member = std::move(value);
        }
        return state;
    }

    bool m_continuousMode = false;
    std::shared_ptr<DocumentLayout> m_layout;
    bool m_rightToLeftMode = false;
    ScaleMode m_scaleMode = ScaleFactorMode;
    qreal m_scaleFactor = 1.0;
    Rotation m_rotation = Rotation0;
    QList<int> m_pageRotations;
    RenderFlags m_renderFlags;
    bool m_highlightAll = false;
    RubberBandMode m_rubberBandMode = ByModifiersMode;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DisplayState::Changes)

} // namespace vellum

#endif // VELLUM_DISPLAYSTATE_H
