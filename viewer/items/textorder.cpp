#include "items/textorder.h"

#include "items/textorderlog.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace vellum {
namespace TextOrder {

namespace {

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// Characters that carry their own rectangle, as opposed to one borrowed from a neighbour.
bool countsForGeometry(const PlacedCharacter& placed)
{
    return placed.character.hasRect && !placed.itemRect.isNull();
}

bool byLineThenX(const TextFragment& a, const TextFragment& b)
{
    if (a.lineIndex != b.lineIndex) {
        return a.lineIndex < b.lineIndex;
    }
    return a.rect.x() < b.rect.x();
}

void sortByLineThenX(QList<TextFragment>& fragments)
{
    std::stable_sort(fragments.begin(), fragments.end(), byLineThenX);
}

bool isWhitespace(const Model::TextCharacter& character)
{
    return character.text.trimmed().isEmpty();
}

// Where the words of one visual line lie across: sorted, overlapping ones merged.
struct GutterLine
{
    struct Span
    {
        qreal left;
        qreal right;
    };
    QList<Span> spans;
    qreal top = 0.0;
    qreal bottom = 0.0;
};

QList<GutterLine> gutterLines(const QList<TextFragment>& fragments)
{
    QList<GutterLine> lines;
    for (int begin = 0; begin < fragments.size();) {
        int end = begin + 1;
        while (end < fragments.size() && fragments.at(end).lineIndex == fragments.at(begin).lineIndex) {
            ++end;
        }
        GutterLine line;
        QRectF extent;
        for (int i = begin; i < end; ++i) {
            const TextFragment& fragment = fragments.at(i);
            extent |= fragment.rect;
            for (const Word& word : wordsOf(fragment.characters)) {
                if (!word.rect.isNull()) {
                    line.spans.append({word.rect.x(), word.rect.x() + word.rect.width()});
                }
            }
        }
        begin = end;
        if (line.spans.isEmpty()) {
            continue;
        }
        std::sort(line.spans.begin(), line.spans.end(),
                  [](const GutterLine::Span& a, const GutterLine::Span& b) { return a.left < b.left; });
        QList<GutterLine::Span> merged{line.spans.first()};
        for (const GutterLine::Span& span : std::as_const(line.spans)) {
            if (span.left < merged.last().right) {
                merged.last().right = qMax(merged.last().right, span.right);
            } else {
                merged.append(span);
            }
        }
        line.spans = merged;
        line.top = extent.y();
        line.bottom = extent.y() + extent.height();
        lines.append(line);
    }
    return lines;
}

// A place to try for a gutter: the middle of the widest stretch that the fewest lines cross.
struct GutterCandidate
{
    qreal x = 0.0;
    int crossing = 0;
    qreal width = 0.0;
};

// Looked at in order of preference; a page offers a few at most, a hostile one must not cost more.
constexpr int kMaxGutterCandidates = 8;

// Stretches across the page that at most half of the lines cross with a word widened by margin on both
// sides, so that only gaps wider than twice the margin stay open: letter and word gaps close.
QList<GutterCandidate> gutterCandidates(const QList<GutterLine>& lines, qreal margin, qreal from, qreal to)
{
    QList<std::pair<qreal, int>> edges;
    for (const GutterLine& line : lines) {
        // Widened spans of one line may overlap; the line crosses a place once.
        for (qsizetype i = 0; i < line.spans.size();) {
            const qreal left = line.spans.at(i).left - margin;
            qreal right = line.spans.at(i).right + margin;
            for (++i; i < line.spans.size() && line.spans.at(i).left - margin < right; ++i) {
                right = qMax(right, line.spans.at(i).right + margin);
            }
            edges.append({left, 1});
            edges.append({right, -1});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const std::pair<qreal, int>& a, const std::pair<qreal, int>& b) {
        return a.first < b.first;
    });

    // Stretches between neighbouring edges, each crossed by a fixed number of lines.
    struct Stretch
    {
        qreal left;
        qreal right;
        int crossing;
    };
    QList<Stretch> stretches;
    int crossing = 0;
    for (int i = 0; i < edges.size();) {
        const qreal x = edges.at(i).first;
        while (i < edges.size() && edges.at(i).first == x) {
            crossing += edges.at(i++).second;
        }
        if (i < edges.size()) {
            stretches.append({x, edges.at(i).first, crossing});
        }
    }

    // Within each run of stretches that at most half of the lines cross, the least crossed part.
    const int maxCrossing = int(lines.size()) / 2;
    QList<GutterCandidate> candidates;
    for (int i = 0; i < stretches.size();) {
        if (stretches.at(i).crossing > maxCrossing) {
            ++i;
            continue;
        }
        GutterCandidate best;
        best.crossing = std::numeric_limits<int>::max();
        while (i < stretches.size() && stretches.at(i).crossing <= maxCrossing) {
            const int count = stretches.at(i).crossing;
            const qreal left = stretches.at(i).left;
            while (i < stretches.size() && stretches.at(i).crossing == count) {
                ++i;
            }
            const qreal right = stretches.at(i - 1).right;
            if (count < best.crossing || (count == best.crossing && right - left > best.width)) {
                best = {(left + right) * 0.5, count, right - left};
            }
        }
        // Only where a split may lie.
        if (from <= best.x && best.x <= to) {
            candidates.append(best);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const GutterCandidate& a, const GutterCandidate& b) {
                         return a.crossing != b.crossing ? a.crossing < b.crossing : a.width > b.width;
                     });
    if (candidates.size() > kMaxGutterCandidates) {
        candidates.resize(kMaxGutterCandidates);
    }
    return candidates;
}

struct GutterMeasures
{
    qreal minGutter = 0.0;
    qreal minSide = 0.0;
    qreal medianHeight = 0.0;
};

// The column split through x, when the lines that leave x clear show a gutter there.
ColumnSplit splitAt(const QList<GutterLine>& lines, qreal x, const QRectF& bounds,
                    const GutterMeasures& measures)
{
    constexpr qreal kNone = std::numeric_limits<qreal>::infinity();
    struct Sides
    {
        qreal leftEnd = -kNone;   // right edge of the nearest word left of x
        qreal rightStart = kNone; // left edge of the nearest word right of x
        qreal top = 0.0;
        qreal bottom = 0.0;
    };
    QList<Sides> clear;
    QList<qreal> crossingCentres;
    qreal gutterLeft = -kNone;
    qreal gutterRight = kNone;
    for (const GutterLine& line : lines) {
        const auto next =
            std::lower_bound(line.spans.begin(), line.spans.end(), x,
                             [](const GutterLine::Span& span, qreal value) { return span.left < value; });
        Sides sides;
        if (next != line.spans.begin()) {
            if (std::prev(next)->right > x) {
                crossingCentres.append((line.top + line.bottom) * 0.5); // a word of this line crosses x
                continue;
            }
            sides.leftEnd = std::prev(next)->right;
            gutterLeft = qMax(gutterLeft, sides.leftEnd);
        }
        if (next != line.spans.end()) {
            sides.rightStart = next->left;
            gutterRight = qMin(gutterRight, sides.rightStart);
        }
        sides.top = line.top;
        sides.bottom = line.bottom;
        clear.append(sides);
    }

    ColumnSplit split;
    if (gutterLeft == -kNone || gutterRight == kNone) {
        return split;
    }
    const qreal splitX = (gutterLeft + gutterRight) * 0.5;
    // A gutter near an edge is a table's or a margin note's, not one between columns.
    if (splitX - bounds.x() < measures.minSide || bounds.x() + bounds.width() - splitX < measures.minSide) {
        return split;
    }

    // Lines with a word on one side and nothing within minGutter of it on the other side: a line with
    // words on both sides by its own gap (a heading's word space near x narrows the band, not that), one
    // with words on one side by the band.
    QList<Sides> evidence;
    for (const Sides& sides : std::as_const(clear)) {
        const bool hasLeft = sides.leftEnd != -kNone;
        const bool hasRight = sides.rightStart != kNone;
        const qreal gap =
            (hasRight ? sides.rightStart : gutterRight) - (hasLeft ? sides.leftEnd : gutterLeft);
        if (gap >= measures.minGutter) {
            evidence.append(sides);
        }
    }
    if (evidence.isEmpty()) {
        return split;
    }
    // A running header or footer split in two is no part of the columns: lines apart from the others by
    // more than three of their usual gaps (and more than a line) at the top or the bottom.
    std::stable_sort(evidence.begin(), evidence.end(),
                     [](const Sides& a, const Sides& b) { return a.top < b.top; });
    QList<qreal> gaps;
    for (int i = 1; i < evidence.size(); ++i) {
        gaps.append(qMax(0.0, evidence.at(i).top - evidence.at(i - 1).bottom));
    }
    const qreal apart = gaps.isEmpty() ? 0.0 : qMax(3.0 * upperMedian(gaps), measures.medianHeight);
    qsizetype first = 0;
    qsizetype last = evidence.size() - 1;
    while (first < last && evidence.at(first + 1).top - evidence.at(first).bottom > apart) {
        ++first;
    }
    while (last > first && evidence.at(last).top - evidence.at(last - 1).bottom > apart) {
        --last;
    }

    int leftLines = 0;
    int rightLines = 0;
    QRectF leftExtent;
    QRectF rightExtent;
    for (qsizetype i = first; i <= last; ++i) {
        const Sides& sides = evidence.at(i);
        const QRectF extent(0.0, sides.top, 1.0, sides.bottom - sides.top);
        if (sides.leftEnd != -kNone) {
            ++leftLines;
            leftExtent |= extent;
        }
        if (sides.rightStart != kNone) {
            ++rightLines;
            rightExtent |= extent;
        }
    }
    // Two lines side by side can be a table or a form; a column needs more evidence.
    if (leftLines < 3 || rightLines < 3) {
        return split;
    }
    // Side by side, not one block above the other.
    const qreal overlap =
        qMin(leftExtent.bottom(), rightExtent.bottom()) - qMax(leftExtent.top(), rightExtent.top());
    if (overlap <= 0.0 || overlap < 0.5 * qMin(leftExtent.height(), rightExtent.height())) {
        return split;
    }
    // A column is text line after line, not a comment here and there beside a listing.
    constexpr qreal kMinDensity = 0.3; // lines per line height of a side's extent
    if (leftLines < kMinDensity * leftExtent.height() / measures.medianHeight ||
        rightLines < kMinDensity * rightExtent.height() / measures.medianHeight) {
        return split;
    }
    // Between the columns' first and last lines hardly a line crosses the gutter (under a tenth): a
    // figure's caption may, the prose around a table and the long lines of a listing with comments
    // beside it do.
    const qreal columnTop = qMin(leftExtent.top(), rightExtent.top());
    const qreal columnBottom = qMax(leftExtent.bottom(), rightExtent.bottom());
    const auto inColumns = [columnTop, columnBottom](qreal centre) {
        return columnTop <= centre && centre <= columnBottom;
    };
    // A line clear of x only by a word space is no more clear of the gutter than one with a word there.
    const auto narrow = [&measures](const Sides& sides) {
        return sides.leftEnd != -kNone && sides.rightStart != kNone &&
               sides.rightStart - sides.leftEnd < measures.minGutter;
    };
    qsizetype crossingInside = std::count_if(crossingCentres.begin(), crossingCentres.end(), inColumns);
    qsizetype clearInside = 0;
    for (const Sides& sides : std::as_const(clear)) {
        if (inColumns((sides.top + sides.bottom) * 0.5)) {
            ++(narrow(sides) ? crossingInside : clearInside);
        }
    }
    if (crossingInside * 10 >= crossingInside + clearInside) {
        return split;
    }
    // Columns take up most of the page; a small table in the middle of prose is read row by row.
    if ((crossingInside + clearInside) * 2 < lines.size()) {
        return split;
    }

    split.found = true;
    split.splitX = splitX;
    split.columnTop = columnTop;
    split.columnBottom = columnBottom;
    split.gutterLeft = gutterLeft;
    split.gutterRight = gutterRight;
    split.minGutter = measures.minGutter;
    return split;
}

// The pieces of a line that reaches across the split, cut in the gap between two of its words that
// holds the split; none when a word crosses the split or the gap is a word space.
QList<TextFragment> cutAtGutter(const TextFragment& fragment, const ColumnSplit& split)
{
    const QList<Word> words = wordsOf(fragment.characters);
    int firstRight = -1;
    qreal leftEdge = -std::numeric_limits<qreal>::infinity();
    for (int i = 0; i < words.size(); ++i) {
        const QRectF& r = words.at(i).rect;
        if (r.isNull()) {
            continue;
        }
        const qreal right = r.x() + r.width();
        if (r.x() < split.splitX && split.splitX < right) {
            return {};
        }
        if (r.x() >= split.splitX) {
            firstRight = i;
            break;
        }
        leftEdge = qMax(leftEdge, right);
    }
    if (firstRight < 0 || leftEdge == -std::numeric_limits<qreal>::infinity() ||
        words.at(firstRight).rect.x() - leftEdge < split.minGutter) {
        return {};
    }

    QList<TextFragment> pieces(2);
    const int cut = words.at(firstRight).first;
    for (int i = 0; i < fragment.characters.size(); ++i) {
        TextFragment& piece = pieces[i < cut ? 0 : 1];
        const PlacedCharacter& c = fragment.characters.at(i);
        piece.characters.append(c);
        if (countsForGeometry(c)) {
            piece.rect |= c.itemRect;
        }
    }
    for (int column = 0; column < 2; ++column) {
        pieces[column].lineIndex = fragment.lineIndex;
        pieces[column].column = column;
    }
    return pieces;
}

} // namespace

QRectF Result::toCurrent(const QRectF& rect, const QTransform& current) const
{
    // Unchanged geometry keeps the build's exact numbers instead of a round trip through the inverse.
    if (current == transform) {
        return rect;
    }
    return (transform.inverted() * current).mapRect(rect).normalized();
}

qreal verticalCentre(const QRectF& r)
{
    return r.y() + r.height() * 0.5;
}

qreal horizontalCentre(const QRectF& r)
{
    return r.x() + r.width() * 0.5;
}

qreal horizontalDistance(const QRectF& a, const QRectF& b)
{
    if (b.x() > a.x() + a.width()) {
        return b.x() - (a.x() + a.width());
    }
    if (a.x() > b.x() + b.width()) {
        return a.x() - (b.x() + b.width());
    }
    return 0.0;
}

int turnsOf(const QTransform& transform)
{
    // Where the page's x axis points in item coordinates.
    const qreal x = transform.m11();
    const qreal y = transform.m12();
    if (qAbs(x) >= qAbs(y)) {
        return x >= 0.0 ? 0 : 2;
    }
    return y > 0.0 ? 1 : 3;
}

QRectF toFrame(const QRectF& r, int turns)
{
    // Turned back by the text's quarter turns: (x, y) becomes (y, -x), (-x, -y) or (-y, x).
    switch (turns & 3) {
    case 1:
        return QRectF(r.y(), -(r.x() + r.width()), r.height(), r.width());
    case 2:
        return QRectF(-(r.x() + r.width()), -(r.y() + r.height()), r.width(), r.height());
    case 3:
        return QRectF(-(r.y() + r.height()), r.x(), r.height(), r.width());
    default:
        return r;
    }
}

QPointF toFrame(const QPointF& p, int turns)
{
    switch (turns & 3) {
    case 1:
        return QPointF(p.y(), -p.x());
    case 2:
        return QPointF(-p.x(), -p.y());
    case 3:
        return QPointF(-p.y(), p.x());
    default:
        return p;
    }
}

QRectF fromFrame(const QRectF& r, int turns)
{
    return toFrame(r, (4 - (turns & 3)) & 3);
}

qreal upperMedian(QList<qreal> values)
{
    Q_ASSERT(!values.isEmpty());
    // The element a full sort would put there, found without sorting the rest.
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

bool hasUsableRect(const Model::TextCharacter& character)
{
    return character.hasRect && !character.rect.isNull();
}

Placement placeCharacters(const QList<Model::TextCharacter>& source, const QTransform& transform)
{
    Placement placement;
    placement.characters.reserve(source.size());
    bool haveLast = false;
    QRectF last;
    for (int j = 0; j < source.size(); ++j) {
        const Model::TextCharacter& character = source.at(j);
        if (hasUsableRect(character)) {
            const QRectF itemRect = transform.mapRect(character.rect).normalized();
            if (isFinite(itemRect)) {
                placement.bounds |= itemRect;
                last = itemRect;
                haveLast = true;
                placement.characters.append({character, itemRect, j});
                continue;
            }
        }
        if (haveLast) {
            placement.characters.append({character, last, j});
        }
    }
    return placement;
}

QList<DirectionGroup> groupByDirection(QList<PlacedCharacter> characters, int viewTurns)
{
    std::vector<quint8> turns(std::size_t(characters.size()));
    std::array<qsizetype, 4> counts{};
    int last = 0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const Model::TextCharacter& character = characters.at(i).character;
        if (hasUsableRect(character)) {
            last = (int(character.direction) + viewTurns) & 3;
        }
        turns[std::size_t(i)] = quint8(last);
        ++counts[std::size_t(last)];
    }

    std::array<DirectionGroup, 4> byTurns;
    const auto single = std::find(counts.begin(), counts.end(), characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        PlacedCharacter& c = characters[i];
        const int t = turns[std::size_t(i)];
        c.itemRect = toFrame(c.itemRect, t);
        if (countsForGeometry(c)) {
            byTurns[std::size_t(t)].bounds |= c.itemRect;
        }
    }
    if (single != counts.end()) {
        // Text of one direction, the usual page: the list as it is.
        byTurns[std::size_t(single - counts.begin())].characters = std::move(characters);
    } else {
        for (int t = 0; t < 4; ++t) {
            byTurns[std::size_t(t)].characters.reserve(counts[std::size_t(t)]);
        }
        for (qsizetype i = 0; i < characters.size(); ++i) {
            byTurns[turns[std::size_t(i)]].characters.append(std::move(characters[i]));
        }
    }

    QList<DirectionGroup> groups;
    for (int t = 0; t < 4; ++t) {
        if (!byTurns[std::size_t(t)].characters.isEmpty()) {
            byTurns[std::size_t(t)].turns = t;
            groups.append(std::move(byTurns[std::size_t(t)]));
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const DirectionGroup& a, const DirectionGroup& b) {
        return a.characters.size() > b.characters.size();
    });
    return groups;
}

void preSort(QList<PlacedCharacter>& characters)
{
    std::stable_sort(characters.begin(), characters.end(),
                     [](const PlacedCharacter& a, const PlacedCharacter& b) {
                         const qreal ca = verticalCentre(a.itemRect);
                         const qreal cb = verticalCentre(b.itemRect);
                         if (ca != cb) {
                             return ca < cb;
                         }
                         if (a.itemRect.x() != b.itemRect.x()) {
                             return a.itemRect.x() < b.itemRect.x();
                         }
                         return a.sourceIndex < b.sourceIndex;
                     });
}

bool joinsLine(const QRectF& anchor, const QRectF& itemRect)
{
    return qAbs(verticalCentre(anchor) - verticalCentre(itemRect)) <=
           0.7 * qMax(anchor.height(), itemRect.height());
}

QList<VisualLine> buildVisualLines(const QList<PlacedCharacter>& characters)
{
    QList<VisualLine> lines;
    for (const PlacedCharacter& c : characters) {
        if (!lines.isEmpty() && joinsLine(lines.last().anchor, c.itemRect)) {
            lines.last().characters.append(c);
        } else {
            lines.append({{c}, c.itemRect});
        }
    }
    return lines;
}

void sortLineCharacters(QList<PlacedCharacter>& characters)
{
    std::stable_sort(characters.begin(), characters.end(),
                     [](const PlacedCharacter& a, const PlacedCharacter& b) {
                         if (a.itemRect.x() != b.itemRect.x()) {
                             return a.itemRect.x() < b.itemRect.x();
                         }
                         return a.sourceIndex < b.sourceIndex;
                     });
}

bool isWordGap(const QRectF& previous, const QRectF& next)
{
    return next.x() - (previous.x() + previous.width()) > 0.35 * qMax(next.height(), previous.height());
}

QList<Word> wordsOf(const QList<PlacedCharacter>& characters)
{
    QList<Word> words;
    bool breakPending = false;
    QRectF previous;
    for (int i = 0; i < characters.size(); ++i) {
        const PlacedCharacter& c = characters.at(i);
        // Spaces and borrowed positions join the word so far; a space ends it.
        if (isWhitespace(c.character) || !countsForGeometry(c)) {
            if (words.isEmpty()) {
                words.append({i, i, QRectF()});
            }
            words.last().last = i;
            breakPending = breakPending || isWhitespace(c.character);
            continue;
        }
        if (words.isEmpty() ||
            (!words.last().rect.isNull() && (breakPending || isWordGap(previous, c.itemRect)))) {
            words.append({i, i, c.itemRect});
        } else {
            words.last().last = i;
            words.last().rect |= c.itemRect;
        }
        previous = c.itemRect;
        breakPending = false;
    }
    return words;
}

qreal lineThreshold(const QList<PlacedCharacter>& sortedCharacters)
{
    QList<qreal> gaps;
    qreal maxHeight = 0.0;
    for (int i = 0; i < sortedCharacters.size(); ++i) {
        maxHeight = qMax(maxHeight, sortedCharacters.at(i).itemRect.height());
        if (i > 0) {
            const qreal gap =
                horizontalDistance(sortedCharacters.at(i - 1).itemRect, sortedCharacters.at(i).itemRect);
            // Kerning and rounding leave tiny gaps inside words; they would drag the median to zero.
            if (gap > 0.5) {
                gaps.append(gap);
            }
        }
    }
    const qreal gapTerm = gaps.isEmpty() ? 0.0 : 3.0 * upperMedian(gaps);
    return qMax(gapTerm, 1.2 * maxHeight);
}

QList<TextFragment> cutLine(const QList<PlacedCharacter>& sortedCharacters, int lineIndex, qreal threshold)
{
    QList<TextFragment> fragments;
    TextFragment current;
    for (const PlacedCharacter& c : sortedCharacters) {
        if (!current.characters.isEmpty() && horizontalDistance(current.rect, c.itemRect) > threshold) {
            fragments.append(current);
            current = TextFragment();
        }
        current.characters.append(c);
        current.lineIndex = lineIndex;
        current.rect |= c.itemRect;
    }
    if (!current.characters.isEmpty()) {
        fragments.append(current);
    }
    return fragments;
}

QList<TextFragment> buildFragments(const QList<VisualLine>& lines, TextOrderLog* log, int firstLineIndex,
                                   int turns)
{
    QList<TextFragment> fragments;
    for (int i = 0; i < lines.size(); ++i) {
        const int lineIndex = firstLineIndex + i;
        QList<PlacedCharacter> sorted = lines.at(i).characters;
        sortLineCharacters(sorted);
        const qreal threshold = lineThreshold(sorted);
        const QList<TextFragment> cut = cutLine(sorted, lineIndex, threshold);
        for (int k = 0; k < cut.size(); ++k) {
            if (log) {
                TextFragment logged = cut.at(k);
                logged.rect = fromFrame(logged.rect, turns);
                log->addVisualLine(lineIndex, k, threshold, logged);
            }
            fragments.append(cut.at(k));
        }
    }
    return fragments;
}

qreal medianCharacterHeight(const QList<PlacedCharacter>& characters)
{
    QList<qreal> heights;
    heights.reserve(characters.size());
    for (const PlacedCharacter& c : characters) {
        if (countsForGeometry(c)) {
            heights.append(c.itemRect.height());
        }
    }
    return heights.isEmpty() ? 0.0 : upperMedian(heights);
}

ColumnSplit detectColumns(const QList<TextFragment>& fragments, const QRectF& bounds, qreal medianHeight)
{
    const qreal width = bounds.width();
    if (width <= 0.0 || medianHeight <= 0.0) {
        return ColumnSplit();
    }
    GutterMeasures measures;
    measures.minGutter = qMax(0.025 * width, 1.2 * medianHeight);
    measures.minSide = 0.3 * width;
    measures.medianHeight = medianHeight;
    const QList<GutterLine> lines = gutterLines(fragments);
    const QList<GutterCandidate> candidates =
        gutterCandidates(lines, 0.25 * measures.minGutter, bounds.x() + measures.minSide,
                         bounds.x() + width - measures.minSide);
    for (const GutterCandidate& candidate : candidates) {
        const ColumnSplit split = splitAt(lines, candidate.x, bounds, measures);
        if (split.found) {
            return split;
        }
    }
    return ColumnSplit();
}

QList<TextFragment> assignColumns(const QList<TextFragment>& fragments, const ColumnSplit& split,
                                  qreal medianHeight)
{
    QList<TextFragment> assigned;
    assigned.reserve(fragments.size());
    if (!split.found) {
        for (TextFragment f : fragments) {
            f.column = 0;
            assigned.append(f);
        }
        return assigned;
    }

    const qreal bandTop = split.columnTop - 2.0 * medianHeight;
    const qreal bandBottom = split.columnBottom + 2.0 * medianHeight;
    for (TextFragment f : fragments) {
        const bool straddles = f.rect.x() < split.splitX && split.splitX < f.rect.x() + f.rect.width();
        if (!straddles) {
            f.column = horizontalCentre(f.rect) >= split.splitX ? 1 : 0;
            assigned.append(f);
            continue;
        }
        const qreal cy = verticalCentre(f.rect);
        if (bandTop <= cy && cy <= bandBottom) {
            // Entries of both columns at one height, too close for the line's own gap threshold.
            const QList<TextFragment> pieces = cutAtGutter(f, split);
            if (!pieces.isEmpty()) {
                assigned.append(pieces);
                continue;
            }
            // A word too long for its column reaches into the gutter, not into the other column.
            const bool band = split.gutterLeft < split.gutterRight;
            if (band &&
                (f.rect.x() + f.rect.width() <= split.gutterRight || f.rect.x() >= split.gutterLeft)) {
                f.column = f.rect.x() + f.rect.width() <= split.gutterRight ? 0 : 1;
                assigned.append(f);
                continue;
            }
        }
        f.column = -1;
        f.spanning = true;
        assigned.append(f);
    }
    return assigned;
}

QList<QRectF> columnRects(const QList<TextFragment>& assigned, const ColumnSplit& split, const QRectF& bounds)
{
    if (!split.found) {
        return assigned.isEmpty() ? QList<QRectF>() : QList<QRectF>{bounds};
    }
    QList<QRectF> rects{QRectF(), QRectF()};
    for (const TextFragment& f : assigned) {
        if (f.column == 0 || f.column == 1) {
            rects[f.column] |= f.rect;
        }
    }
    // Lets a pointer just beside a column's ragged edge still find that column.
    for (QRectF& r : rects) {
        if (!r.isNull()) {
            r = QRectF(r.x() - 6.0, r.y(), r.width() + 12.0, r.height());
        }
    }
    return rects;
}

QList<TextFragment> finalOrder(const QList<TextFragment>& assigned, const ColumnSplit& split)
{
    if (!split.found) {
        QList<TextFragment> ordered = assigned;
        sortByLineThenX(ordered);
        return ordered;
    }
    QList<TextFragment> headers;
    QList<TextFragment> columns[2];
    QList<TextFragment> trailers;
    for (const TextFragment& f : assigned) {
        if (f.spanning) {
            (f.rect.y() + f.rect.height() < split.columnTop ? headers : trailers).append(f);
        } else {
            columns[f.column == 1 ? 1 : 0].append(f);
        }
    }
    sortByLineThenX(headers);
    sortByLineThenX(columns[0]);
    sortByLineThenX(columns[1]);
    sortByLineThenX(trailers);
    return headers + columns[0] + columns[1] + trailers;
}

GroupOrder orderGroup(DirectionGroup group, int firstLineIndex, TextOrderLog* log)
{
    GroupOrder order;
    order.turns = group.turns;
    preSort(group.characters);
    const QList<VisualLine> lines = buildVisualLines(group.characters);
    order.visualLines = int(lines.size());
    const QList<TextFragment> fragments = buildFragments(lines, log, firstLineIndex, group.turns);
    const qreal medianHeight = medianCharacterHeight(group.characters);
    const ColumnSplit split = detectColumns(fragments, group.bounds, medianHeight);
    const QList<TextFragment> assigned = assignColumns(fragments, split, medianHeight);
    for (const QRectF& r : columnRects(assigned, split, group.bounds)) {
        order.columnRects.append(fromFrame(r, group.turns));
    }
    order.fragments = finalOrder(assigned, split);
    return order;
}

QList<MergedFragment> mergeGroups(const QList<GroupOrder>& groups)
{
    if (groups.isEmpty()) {
        return {};
    }
    const GroupOrder& main = groups.first();
    // Fragments of the other groups to go before each fragment of the main one, and after the last.
    QList<QList<MergedFragment>> before(main.fragments.size() + 1);
    int columnOffset = int(main.columnRects.size());
    for (int g = 1; g < groups.size(); ++g) {
        const GroupOrder& group = groups.at(g);
        int position = 0;
        for (const TextFragment& f : group.fragments) {
            MergedFragment merged{f, group.turns};
            merged.fragment.rect = fromFrame(f.rect, group.turns);
            if (merged.fragment.column >= 0) {
                merged.fragment.column += columnOffset;
            }
            const QRectF m = toFrame(merged.fragment.rect, main.turns);
            // Never before the fragment before it in its own order.
            while (position < main.fragments.size()) {
                const QRectF& d = main.fragments.at(position).rect;
                if (verticalCentre(d) > m.y() + m.height() && d.x() < m.x() + m.width() &&
                    m.x() < d.x() + d.width()) {
                    break;
                }
                ++position;
            }
            before[position].append(merged);
        }
        columnOffset += int(group.columnRects.size());
    }

    QList<MergedFragment> ordered;
    for (int i = 0; i <= main.fragments.size(); ++i) {
        ordered += before.at(i);
        if (i < main.fragments.size()) {
            MergedFragment merged{main.fragments.at(i), main.turns};
            merged.fragment.rect = fromFrame(merged.fragment.rect, main.turns);
            ordered.append(merged);
        }
    }
    return ordered;
}

void appendRuns(const QList<MergedFragment>& ordered, Result& result, TextOrderLog* log)
{
    for (const MergedFragment& merged : ordered) {
        const TextFragment& f = merged.fragment;
        const int first = int(result.characters.size());
        for (const PlacedCharacter& c : f.characters) {
            result.characters.append(c.character);
        }
        const int last = int(result.characters.size()) - 1;
        if (last >= first) {
            const TextRun run{f.rect, first, last, f.column, merged.turns};
            result.runs.append(run);
            if (log) {
                log->addOrderLine(int(result.runs.size()) - 1, run, f.characters);
            }
        }
    }
}

Result build(const QList<Model::TextCharacter>& source, const QTransform& transform, TextOrderLog* log)
{
    Result result;
    result.transform = transform;

    Placement placement = placeCharacters(source, transform);
    const qsizetype placed = placement.characters.size();
    QList<GroupOrder> groups;
    int visualLines = 0;
    for (DirectionGroup& group : groupByDirection(std::move(placement.characters), turnsOf(transform))) {
        groups.append(orderGroup(std::move(group), visualLines, log));
        visualLines += groups.last().visualLines;
        result.columnRects += groups.last().columnRects;
    }
    result.characters.reserve(placed);
    appendRuns(mergeGroups(groups), result, log);

    if (log) {
        TextOrderLog::Summary summary;
        summary.sourceCharacters = int(source.size());
        summary.orderedCharacters = int(placed);
        summary.visualLines = visualLines;
        summary.fragments = int(result.runs.size());
        summary.columnRects = result.columnRects;
        log->write(summary);
    }
    return result;
}

Result build(const QList<Model::TextCharacter>& source, const QTransform& transform, int pageIndex)
{
    const std::unique_ptr<TextOrderLog> log = TextOrderLog::startIfEnabled(pageIndex);
    return build(source, transform, log.get());
}

} // namespace TextOrder
} // namespace vellum
