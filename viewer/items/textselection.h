#ifndef VELLUM_ITEMS_TEXTSELECTION_H
#define VELLUM_ITEMS_TEXTSELECTION_H

#include "items/textorder.h"

#include <QPointF>
#include <QString>
#include <QTransform>

namespace vellum {

// Hit testing and copying over a page's reading order. Points and character rectangles are in item
// coordinates of the current transform; the order's run and column rectangles are mapped into them, so
// that after a zoom the same point on the page finds the same character. Along and across a run mean
// along and across its text, in its reading frame.
namespace TextSelection {

// A selected range of reading-order indexes, inclusive; both -1 when nothing is selected.
class Range
{
public:
    int first() const { return m_first; }
    int last() const { return m_last; }
    bool hasSelection() const { return m_first >= 0 && m_last >= m_first; }

    // Stores the pair in ascending order; true when either end changed (the caller repaints).
    bool set(int a, int b);
    // Forgets a selection; true when there was one (the caller repaints).
    bool clear();

private:
    int m_first = -1;
    int m_last = -1;
};

// Index of the character under pos, or with nearest of the character nearest to it along the runs;
// -1 when there is none.
int textCharacterIndexAt(const TextOrder::Result& order, const QTransform& transform, const QPointF& pos,
                         bool nearest);
// First character in reading order whose rectangle, grown by 6 across and 8 up and down, holds pos.
int exactCharacterIndexAt(const TextOrder::Result& order, const QTransform& transform, const QPointF& pos);
// Index of the run nearest to pos within its tolerances, or -1.
int nearestRunAt(const TextOrder::Result& order, const QTransform& transform, const QPointF& pos);
// Character of a run at pos.x: the run's ends beyond its rectangle, else the closest horizontal centre.
int characterOfRunAt(const TextOrder::Result& order, const QTransform& transform, int runIndex,
                     const QPointF& pos);

// Text of the characters first to last with word spaces, a line feed between runs and an empty line
// between paragraphs of one column; empty without a selection.
QString selectedText(const TextOrder::Result& order, const QTransform& transform, int first, int last);
// Characters lo to hi of one run whose text is turned by turns, with one space wherever the model gives
// one or the gap is wide.
QString composeRunText(const TextOrder::Result& order, const QTransform& transform, int lo, int hi,
                       int turns);

} // namespace TextSelection
} // namespace vellum

#endif // VELLUM_ITEMS_TEXTSELECTION_H
