#ifndef VELLUM_ITEMS_TEXTORDER_H
#define VELLUM_ITEMS_TEXTORDER_H

#include "model/textcharacter.h"

#include <QList>
#include <QRectF>
#include <QTransform>

#include <optional>
#include <utility>

namespace vellum {

class TextOrderLog;

// One fragment of a page's reading order: characters first to last (inclusive) of the ordered list.
struct TextRun
{
    QRectF rect; // item coordinates of the transform the order was built with
    int first = 0;
    int last = -1;
    // An index of Result::columnRects: 0 on a page without columns; with columns, numbered in reading
    // order, -1 for text outside them (a title, a row across, a table's rows). The columns of text
    // running in another direction than the page's main text follow the main ones.
    int column = 0;
    // Quarter turns clockwise by which the run's text is turned in item coordinates: 0 reads left to right
    int turns = 0;
};

// The reading order of a page's characters: visual lines cut at wide gaps into fragments, then the words
// of the fragments segmented by a recursive cut at blank space (see textorder.cpp). Text runs in up to four
// directions on a page (a turned page, labels drawn upwards); each direction is ordered on its own, in item
// coordinates turned so that its text reads left to right (its reading frame), so the order does not depend
// on how the page or the view is turned. The text of the page's main direction leads; lines of another
// direction join it before the first of its lines below them.
namespace TextOrder {

struct Result
{
    QList<Model::TextCharacter> characters; // reading order, copies of the model's characters
    QList<TextRun> runs;                    // cover characters without gaps or overlaps
    QList<QRectF> columnRects;              // none, one (no columns) or one a column, in reading order
    // The transform the rectangles above belong to. They stay valid after a change of scale: map them
    // with toCurrent() instead of rebuilding, so the order and its indexes do not change with the zoom.
    QTransform transform;

    // Maps a rectangle of runs or columnRects into item coordinates of the current transform.
    QRectF toCurrent(const QRectF& rect, const QTransform& current) const;
};

// A character of the model, placed once for the whole build. Every step after placing passes indexes of
// these through Placement::order instead of the characters themselves, so that no QString is copied until
// the result takes the model's characters, once, in reading order (or keeps the model's list when it is
// in that order already).
struct PlacedCharacter
{
    // Own rectangle in item coordinates, or the one borrowed from the last placed one; from the direction
    // groups on, in the reading frame of its direction (the same for upright text)
    QRectF itemRect;
    int sourceIndex = -1;
    // Quarter turns clockwise of its text in item coordinates: its own direction turned by the view when
    // its model rectangle is usable, else that of the last placed character whose rectangle is
    quint8 turns = 0;
    bool hasRect = false;     // the model's hasRect
    bool whitespace = false;  // white space only: it ends a word
    bool digit = false;       // its first unit is a digit
    bool rightToLeft = false; // its first unit reads right to left (Hebrew, Arabic)
    int drawn = -1;           // the model's drawn: its place in the content stream's drawing order
};

// The build's characters: the model's (shared, not copied), the placed ones, and order, indexes of the
// placed ones that the steps sort and cut; lines, fragments and groups are ranges of positions in order.
struct Placement
{
    QList<Model::TextCharacter> source;
    QList<PlacedCharacter> characters;
    QList<int> order;
    // Set by placeCharacters where every placed character is upright (turns 0): the union of the
    // rectangles of those that count for geometry, as groupByDirection would unite them, so that it need
    // not read the characters again.
    std::optional<QRectF> uprightBounds;
    // Whether any placed character reads right to left (Hebrew, Arabic).
    bool rightToLeft = false;

    // The character at a position of order.
    const PlacedCharacter& at(int position) const { return characters.at(order.at(position)); }
    // The model's text of positions first to last (inclusive) of order.
    QString text(int first, int last) const;
};

// Positions first to last (inclusive) of Placement::order, the first's rectangle fixed at creation.
struct VisualLine
{
    int first = 0;
    int last = -1;
    QRectF anchor;
};

// Positions first to last (inclusive) of Placement::order.
struct TextFragment
{
    int first = 0;
    int last = -1;
    QRectF rect;
    int lineIndex = -1;
    int column = -1;
    bool spanning = false;
};

// The characters of one direction: positions first to last of Placement::order, their rectangles in its
// reading frame.
struct DirectionGroup
{
    int turns = 0; // quarter turns clockwise of the text in item coordinates
    int first = 0;
    int last = -1;
    QRectF bounds; // union of the rectangles of positioned characters
};

// A word of a fragment: positions first to last (inclusive) of Placement::order, and the union of its
// positioned characters' rectangles (null when it has none).
struct Word
{
    int first = 0;
    int last = -1;
    QRectF rect;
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
// as no position, so that no comparison below meets a NaN. The order is left empty.
Placement placeCharacters(const QList<Model::TextCharacter>& source, const QTransform& transform);

// Quarter turns clockwise by which the transform turns the page.
int turnsOf(const QTransform& transform);
// A rectangle or point of item coordinates in the reading frame of text turned by turns, and back. Exact:
// quarter turns only swap and negate coordinates.
QRectF toFrame(const QRectF& r, int turns);
QPointF toFrame(const QPointF& p, int turns);
QRectF fromFrame(const QRectF& r, int turns);

// Turns the placed characters into the reading frames of their directions and fills the order with them
// by direction, the main direction (most characters) first, each in placing order.
QList<DirectionGroup> groupByDirection(Placement& placement);

// Sorts positions first to last of the order: vertical centre, then x, then source index.
void preSort(Placement& placement, int first, int last);

// Groups pre-sorted positions first to last into lines, each compared only with the newest line's fixed
// anchor.
QList<VisualLine> buildVisualLines(const Placement& placement, int first, int last);

// Sorts positions first to last of the order: x, then source index.
void sortLineCharacters(Placement& placement, int first, int last);
// Gap threshold of a line whose positions first to last are in x order.
qreal lineThreshold(const Placement& placement, int first, int last);
// Cuts one line (positions first to last, in x order) into fragments at gaps wider than the threshold.
QList<TextFragment> cutLine(const Placement& placement, int first, int last, int lineIndex, qreal threshold);
// Fragments of all lines, in line order and left to right (each line sorted in the order), the lines
// numbered from firstLineIndex; the log gets one VISUAL line per fragment, its rectangle turned back into
// item coordinates.
QList<TextFragment> buildFragments(Placement& placement, const QList<VisualLine>& lines,
                                   TextOrderLog* log = nullptr, int firstLineIndex = 0, int turns = 0);

// Words of positions first to last in x order: a whitespace character ends one, and so does a gap wide
// enough for copying to put a word space there. A character without a position stays with the word
// before it.
QList<Word> wordsOf(const Placement& placement, int first, int last);
// The gap between neighbouring characters that copying turns into a word space.
bool isWordGap(const QRectF& previous, const QRectF& next);

// Upper median of the heights of positioned characters at positions first to last; 0 when there are none.
qreal medianCharacterHeight(const Placement& placement, int first, int last);

// The fragments of one direction in reading order, cut into parts by the segmentation described in
// textorder.cpp; columns numbered from 0 in order of first appearance, indexes of columnRects (each the
// union of its fragments, widened by 6 on both sides); fragments outside columns get -1. Without columns
// anywhere, every fragment has column 0 and the only column rectangle is bounds.
struct BlockOrder
{
    QList<TextFragment> fragments;
    QList<QRectF> columnRects;
};
BlockOrder segmentPage(const Placement& placement, const QList<TextFragment>& fragments, qreal medianHeight,
                       const QRectF& bounds);

// The fragments of one direction in the order in which the page's content stream draws them, as
// textorder.cpp describes; none (nullopt) where the drawing order is missing or plainly unusable, and the
// page is then segmented. A fragment is cut only between words, where the stream draws the words on either
// side apart (text side by side across a narrow gutter). Columns are the stream's blocks: pieces that
// follow each other down one column of text.
// unusable, when given, gets the signal that found the stream unusable.
std::optional<BlockOrder> streamOrder(const Placement& placement, const QList<TextFragment>& fragments,
                                      qreal medianHeight, const QRectF& bounds,
                                      const char** unusable = nullptr);

// The order of one direction group: its fragments in order, rectangles in its frame, columns numbered
// from 0 within the group; its column rectangles in item coordinates.
struct GroupOrder
{
    int turns = 0;
    QList<TextFragment> fragments;
    QList<QRectF> columnRects;
    int visualLines = 0;
    QString source; // "stream", or "segmented: " and why the stream was not used
};
GroupOrder orderGroup(Placement& placement, const DirectionGroup& group, int firstLineIndex,
                      TextOrderLog* log);

// The groups' fragments in one order, columns numbered across the groups: the first group's order, each
// later group's fragments, in their own order, before the first fragment of it that lies below and beside
// them (in its frame).
struct MergedFragment
{
    TextFragment fragment; // its rect in item coordinates
    int turns = 0;
};
QList<MergedFragment> mergeGroups(const QList<GroupOrder>& groups);

// Appends the model's characters of the fragments and one run per fragment; the log gets one ORDER line
// per run.
void appendRuns(const Placement& placement, const QList<MergedFragment>& ordered, Result& result,
                TextOrderLog* log = nullptr);

// Geometry shared by the steps; inline, as the steps call them for every character.
inline qreal verticalCentre(const QRectF& r)
{
    return r.y() + r.height() * 0.5;
}
inline qreal horizontalCentre(const QRectF& r)
{
    return r.x() + r.width() * 0.5;
}
// Distance between a (met first) and b; 0 when they overlap horizontally.
inline qreal horizontalDistance(const QRectF& a, const QRectF& b)
{
    if (b.x() > a.x() + a.width()) {
        return b.x() - (a.x() + a.width());
    }
    if (a.x() > b.x() + b.width()) {
        return a.x() - (b.x() + b.width());
    }
    return 0.0;
}
// a | b into a, with the very arithmetic of QRectF::operator| (so every rectangle comes out the same to the
// last bit), inline: the steps unite rectangles for every character, and Qt's operator is a library call.
Q_ALWAYS_INLINE void unite(QRectF& a, const QRectF& b)
{
    if (a.isNull()) {
        a = b;
        return;
    }
    if (b.isNull()) {
        return;
    }
    // Each axis as Qt spans it: from start to start + extent, whichever way the extent points.
    const auto span = [](qreal start, qreal extent) {
        return extent < 0 ? std::pair<qreal, qreal>(start + extent, start)
                          : std::pair<qreal, qreal>(start, start + extent);
    };
    const auto [aLeft, aRight] = span(a.x(), a.width());
    const auto [bLeft, bRight] = span(b.x(), b.width());
    const auto [aTop, aBottom] = span(a.y(), a.height());
    const auto [bTop, bBottom] = span(b.y(), b.height());
    const qreal left = qMin(aLeft, bLeft);
    const qreal right = qMax(aRight, bRight);
    const qreal top = qMin(aTop, bTop);
    const qreal bottom = qMax(aBottom, bBottom);
    a = QRectF(left, top, right - left, bottom - top);
}
// Element n / 2 of the ascending list; the list must not be empty.
qreal upperMedian(QList<qreal> values);

} // namespace TextOrder
} // namespace vellum

#endif // VELLUM_ITEMS_TEXTORDER_H
