#ifndef VELLUM_ITEMS_TEXTORDER_H
#define VELLUM_ITEMS_TEXTORDER_H

#include "model/textcharacter.h"

#include <QList>
#include <QRectF>
#include <QTransform>

namespace vellum {

class TextOrderLog;

// One fragment of a page's reading order: characters first to last (inclusive) of the ordered list.
struct TextRun
{
    QRectF rect; // item coordinates of the transform the order was built with
    int first = 0;
    int last = -1;
    int column = 0; // 0 left (or the only column), 1 right, -1 across both columns
};

// The reading order of a page's characters as displayed: visual lines cut at wide gaps into fragments,
// ordered as headers, left column, right column, trailers. All geometry is in item coordinates of the
// transform passed in, so a rotated page is ordered as the reader sees it.
namespace TextOrder {

struct Result
{
    QList<Model::TextCharacter> characters; // reading order, copies of the model's characters
    QList<TextRun> runs;                    // cover characters without gaps or overlaps
    QList<QRectF> columnRects;              // none, one (no split) or two (left, right)
    // The transform the rectangles above belong to. They stay valid after a change of scale: map them
    // with toCurrent() instead of rebuilding, so the order and its indexes do not change with the zoom.
    QTransform transform;

    // Maps a rectangle of runs or columnRects into item coordinates of the current transform.
    QRectF toCurrent(const QRectF& rect, const QTransform& current) const;
};

struct PlacedCharacter
{
    Model::TextCharacter character;
    QRectF itemRect; // own rectangle in item coordinates, or the one borrowed from the last placed one
    int sourceIndex = -1;
};

struct VisualLine
{
    QList<PlacedCharacter> characters;
    QRectF anchor; // itemRect of the first character, fixed at creation
};

struct TextFragment
{
    QList<PlacedCharacter> characters;
    QRectF rect;
    int lineIndex = -1;
    int column = -1;
    bool spanning = false;
};

struct Placement
{
    QList<PlacedCharacter> characters;
    QRectF bounds; // union of the rectangles of positioned characters
};

struct ColumnSplit
{
    bool found = false;
    qreal splitX = 0.0;
    qreal columnTop = 0.0;
    qreal columnBottom = 0.0;
};

// The whole build. With a log, the log collects the fragments and runs and writes its block at the end.
Result build(const QList<Model::TextCharacter>& source, const QTransform& transform, TextOrderLog* log);
// As above, with the text order log when it is switched on; pageIndex names the page in the log.
Result build(const QList<Model::TextCharacter>& source, const QTransform& transform, int pageIndex);

// The steps of the build, in order.

// hasRect and a rectangle that is not null (both width and height exactly 0).
bool hasUsableRect(const Model::TextCharacter& character);

// Maps positioned characters by the transform; a character without a position borrows the last
// rectangle, or is dropped before the first one. A rectangle with a coordinate that is not finite counts
// as no position, so that no comparison below meets a NaN.
Placement placeCharacters(const QList<Model::TextCharacter>& source, const QTransform& transform);

// Stable: vertical centre, then x, then source index.
void preSort(QList<PlacedCharacter>& characters);

// Groups pre-sorted characters into lines, each compared only with the newest line's fixed anchor.
QList<VisualLine> buildVisualLines(const QList<PlacedCharacter>& characters);
bool joinsLine(const QRectF& anchor, const QRectF& itemRect);

// Stable: x, then source index.
void sortLineCharacters(QList<PlacedCharacter>& characters);
// Gap threshold of a line whose characters are in x order.
qreal lineThreshold(const QList<PlacedCharacter>& sortedCharacters);
// Cuts one line (characters in x order) into fragments at gaps wider than the threshold.
QList<TextFragment> cutLine(const QList<PlacedCharacter>& sortedCharacters, int lineIndex, qreal threshold);
// Fragments of all lines, in line order and left to right; the log gets one VISUAL line per fragment.
QList<TextFragment> buildFragments(const QList<VisualLine>& lines, TextOrderLog* log = nullptr);

// Upper median of the heights of positioned characters; 0 when there are none.
qreal medianCharacterHeight(const QList<PlacedCharacter>& characters);
ColumnSplit detectColumns(const QList<TextFragment>& fragments, const QRectF& bounds, qreal medianHeight);

// Column numbers for every fragment; straddling fragments inside the column band are cut at the split.
QList<TextFragment> assignColumns(const QList<TextFragment>& fragments, const ColumnSplit& split,
                                  qreal medianHeight);
QList<QRectF> columnRects(const QList<TextFragment>& assigned, const ColumnSplit& split,
                          const QRectF& bounds);
QList<TextFragment> finalOrder(const QList<TextFragment>& assigned, const ColumnSplit& split);

// Appends the fragments' characters and one run per fragment; the log gets one ORDER line per run.
void appendRuns(const QList<TextFragment>& ordered, Result& result, TextOrderLog* log = nullptr);

// Geometry shared by the steps.
qreal verticalCentre(const QRectF& r);
qreal horizontalCentre(const QRectF& r);
// Distance between a (met first) and b; 0 when they overlap horizontally.
qreal horizontalDistance(const QRectF& a, const QRectF& b);
// Element n / 2 of the ascending list; the list must not be empty.
qreal upperMedian(QList<qreal> values);

} // namespace TextOrder
} // namespace vellum

#endif // VELLUM_ITEMS_TEXTORDER_H
