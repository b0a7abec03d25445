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

// The visual lines of fragments in line order: fragments begin to end (exclusive) and their extent.
struct Row
{
    int begin = 0;
    int end = 0;
    qreal top = 0.0;
    qreal bottom = 0.0;
};

QList<Row> rowsOf(const QList<TextFragment>& fragments)
{
    QList<Row> rows;
    for (int begin = 0; begin < fragments.size();) {
        int end = begin + 1;
        QRectF extent = fragments.at(begin).rect;
        while (end < fragments.size() && fragments.at(end).lineIndex == fragments.at(begin).lineIndex) {
            extent |= fragments.at(end++).rect;
        }
        rows.append({begin, end, extent.y(), extent.y() + extent.height()});
        begin = end;
    }
    return rows;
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
    for (const Row& row : rowsOf(fragments)) {
        GutterLine line;
        for (int i = row.begin; i < row.end; ++i) {
            for (const Word& word : wordsOf(fragments.at(i).characters)) {
                if (!word.rect.isNull()) {
                    line.spans.append({word.rect.x(), word.rect.x() + word.rect.width()});
                }
            }
        }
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
        line.top = row.top;
        line.bottom = row.bottom;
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

ColumnSegments segmentColumns(const QList<TextFragment>& assigned, const ColumnSplit& split)
{
    ColumnSegments segments;
    QList<TextFragment> sides[2];
    QList<TextFragment> middle;
    for (const TextFragment& f : assigned) {
        // Rows above or below the columns' lines (a heading, a paragraph, a running header apart from
        // them) are read across, whichever side they lie on.
        const bool outside = f.rect.y() > split.columnBottom;
        if (!f.spanning && !outside && f.rect.y() + f.rect.height() >= split.columnTop) {
            sides[f.column == 1 ? 1 : 0].append(f);
        } else if (f.rect.y() + f.rect.height() < split.columnTop) {
            segments.headers.append(f);
        } else if (split.columnTop < verticalCentre(f.rect) && verticalCentre(f.rect) < split.columnBottom) {
            middle.append(f);
        } else {
            segments.trailers.append(f);
        }
    }
    sortByLineThenX(segments.headers);
    sortByLineThenX(middle);
    sortByLineThenX(sides[0]);
    sortByLineThenX(sides[1]);
    sortByLineThenX(segments.trailers);

    // A line across the gutter between the columns' first and last lines (a figure's caption, a wide
    // equation) ends the columns above it; the columns go on below it.
    qsizetype next[2] = {0, 0};
    for (qsizetype m = 0; m <= middle.size();) {
        ColumnSegment segment;
        const bool last = m == middle.size();
        const int line = last ? std::numeric_limits<int>::max() : middle.at(m).lineIndex;
        for (int side = 0; side < 2; ++side) {
            while (next[side] < sides[side].size() && sides[side].at(next[side]).lineIndex <= line) {
                segment.columns[side].append(sides[side].at(next[side]++));
            }
        }
        while (m < middle.size() && middle.at(m).lineIndex == line) {
            segment.across.append(middle.at(m++));
        }
        segments.segments.append(segment);
        if (last) {
            break;
        }
    }
    return segments;
}

QList<TextFragment> finalOrder(const QList<TextFragment>& assigned, const ColumnSplit& split)
{
    if (!split.found) {
        QList<TextFragment> ordered = assigned;
        sortByLineThenX(ordered);
        return ordered;
    }
    const ColumnSegments segments = segmentColumns(assigned, split);
    QList<TextFragment> ordered = segments.headers;
    for (const ColumnSegment& segment : segments.segments) {
        ordered += segment.columns[0] + segment.columns[1] + segment.across;
    }
    return ordered + segments.trailers;
}

QList<QList<TextFragment>> cutAtBlankBands(const QList<TextFragment>& fragments, qreal medianHeight)
{
    const QList<Row> rows = rowsOf(fragments);
    if (rows.isEmpty()) {
        return {};
    }
    // The blank space between one row and the rows above it, the usual one being the space between lines.
    QList<qreal> gaps;
    gaps.reserve(rows.size());
    qreal bottom = rows.first().bottom;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        gaps.append(rows.at(i).top - bottom);
        bottom = qMax(bottom, rows.at(i).bottom);
    }
    QList<qreal> positive;
    for (qreal gap : std::as_const(gaps)) {
        if (gap > 0.0) {
            positive.append(gap);
        }
    }
    const qreal band = qMax(medianHeight, positive.isEmpty() ? 0.0 : 2.0 * upperMedian(positive));

    QList<QList<TextFragment>> blocks;
    int begin = 0;
    for (qsizetype i = 1; i <= rows.size(); ++i) {
        if (i == rows.size() || (band > 0.0 && gaps.at(i - 1) >= band)) {
            const int end = i == rows.size() ? int(fragments.size()) : rows.at(i).begin;
            blocks.append(fragments.mid(begin, end - begin));
            begin = end;
        }
    }
    return blocks;
}

bool continuesColumns(const ColumnBlock& above, const ColumnBlock& below, qreal medianHeight)
{
    if (above.split.found && below.split.found) {
        const auto inBand = [](const ColumnSplit& a, const ColumnSplit& b) {
            return b.gutterLeft <= a.splitX && a.splitX <= b.gutterRight;
        };
        if (!inBand(above.split, below.split) || !inBand(below.split, above.split)) {
            return false;
        }
    }
    const ColumnSplit& split = above.split.found ? above.split : below.split;
    if (!split.found || above.fragments.isEmpty() || below.fragments.isEmpty()) {
        return false;
    }
    // The last rows above: no word across the split (a caption, a title or a footer ends the columns).
    const QList<Row> upper = rowsOf(above.fragments);
    const qreal lastBottom = upper.last().bottom;
    for (qsizetype i = upper.size(); i-- > 0 && upper.at(i).bottom > lastBottom - medianHeight;) {
        const Row& row = upper.at(i);
        for (const GutterLine& line : gutterLines(above.fragments.mid(row.begin, row.end - row.begin))) {
            for (const GutterLine::Span& span : line.spans) {
                if (span.left < split.splitX && split.splitX < span.right) {
                    return false;
                }
            }
        }
    }
    // The first rows below: words on both sides of the gutter, as in column text that goes on. A heading
    // on one side alone starts new columns.
    const QList<Row> lower = rowsOf(below.fragments);
    const qreal firstTop = lower.first().top;
    int end = lower.first().end;
    for (const Row& row : lower) {
        if (row.top < firstTop + medianHeight) {
            end = row.end;
        }
    }
    qreal leftEnd = -std::numeric_limits<qreal>::infinity();
    qreal rightStart = std::numeric_limits<qreal>::infinity();
    for (const GutterLine& line : gutterLines(below.fragments.mid(0, end))) {
        for (const GutterLine::Span& span : line.spans) {
            if (span.left < split.splitX && split.splitX < span.right) {
                return false;
            }
            if (span.right <= split.splitX) {
                leftEnd = qMax(leftEnd, span.right);
            } else {
                rightStart = qMin(rightStart, span.left);
            }
        }
    }
    return std::isfinite(leftEnd) && std::isfinite(rightStart) && rightStart - leftEnd >= split.minGutter;
}

namespace {

// The text of the rows of a split's columns on either side of the split.
struct Sides
{
    QList<TextFragment> left;
    QList<TextFragment> right;
    QRectF leftBounds;
    QRectF rightBounds;
};

Sides sidesOf(const QList<TextFragment>& fragments, const ColumnSplit& split)
{
    Sides sides;
    for (const TextFragment& f : fragments) {
        const qreal centre = verticalCentre(f.rect);
        if (centre < split.columnTop || split.columnBottom < centre) {
            continue;
        }
        if (f.rect.x() + f.rect.width() <= split.splitX) {
            sides.left.append(f);
            sides.leftBounds |= f.rect;
        } else if (f.rect.x() >= split.splitX) {
            sides.right.append(f);
            sides.rightBounds |= f.rect;
        }
    }
    return sides;
}

// How many times wider the wider side's text is than the other's: over 1.5, the sides are unequal.
qreal sideRatio(const Sides& sides)
{
    const qreal left = sides.leftBounds.width();
    const qreal right = sides.rightBounds.width();
    if (left <= 0.0 || right <= 0.0) {
        return std::numeric_limits<qreal>::infinity();
    }
    return qMax(left, right) / qMin(left, right);
}

constexpr qreal kEqualSides = 1.5;

QRectF boundsOf(const QList<TextFragment>& fragments)
{
    QRectF bounds;
    for (const TextFragment& f : fragments) {
        bounds |= f.rect;
    }
    return bounds;
}

// The split of one side of a block's split into two columns of equal width, when that side is wide enough
// to hold two of three columns.
ColumnSplit sideSplit(const QList<TextFragment>& side, const QRectF& blockBounds, qreal medianHeight)
{
    const QRectF bounds = boundsOf(side);
    if (bounds.width() <= 0.6 * blockBounds.width()) {
        return ColumnSplit();
    }
    ColumnSplit split = detectColumns(side, bounds, medianHeight);
    split.found = split.found && sideRatio(sidesOf(side, split)) <= kEqualSides;
    return split;
}

} // namespace

bool columnsFitBlock(const QList<TextFragment>& fragments, const QRectF& bounds, const ColumnSplit& split,
                     qreal medianHeight, qreal pageWidth)
{
    // A part of a page is less evidence than a whole one: its columns fill the width of the page's text,
    // and are of equal width, or one of them is as wide as two equal ones beside it. Listings with
    // comments, tables and argument lists are not.
    if (!split.found) {
        return false;
    }
    const Sides sides = sidesOf(fragments, split);
    if ((sides.leftBounds | sides.rightBounds).width() < 0.8 * pageWidth) {
        return false;
    }
    const qreal ratio = sideRatio(sides);
    if (ratio <= kEqualSides) {
        return true;
    }
    const QList<TextFragment>& wide =
        sides.leftBounds.width() > sides.rightBounds.width() ? sides.left : sides.right;
    return ratio <= 2.6 && sideSplit(wide, bounds, medianHeight).found;
}

QList<ColumnBlock> columnBlocks(const QList<TextFragment>& fragments, qreal medianHeight, qreal pageWidth)
{
    QList<ColumnBlock> blocks;
    for (QList<TextFragment>& cut : cutAtBlankBands(fragments, medianHeight)) {
        ColumnBlock block;
        block.fragments = std::move(cut);
        block.bounds = boundsOf(block.fragments);
        block.split = detectColumns(block.fragments, block.bounds, medianHeight);
        if (blocks.isEmpty()) {
            blocks.append(std::move(block));
            continue;
        }
        // Paragraph breaks that meet in both columns leave a blank band across the page; the columns
        // go on under it, though too few lines on either side of it may show them.
        ColumnBlock& above = blocks.last();
        ColumnBlock joined;
        joined.fragments = above.fragments + block.fragments;
        joined.bounds = above.bounds | block.bounds;
        bool continues = continuesColumns(above, block, medianHeight);
        if (!continues && !above.split.found && !block.split.found &&
            rowsOf(block.fragments).first().end > 1) {
            joined.split = detectColumns(joined.fragments, joined.bounds, medianHeight);
            ColumnBlock probe = above;
            probe.split = joined.split;
            continues = joined.split.found && continuesColumns(probe, block, medianHeight);
        } else if (continues) {
            joined.split = detectColumns(joined.fragments, joined.bounds, medianHeight);
        }
        if (continues) {
            above = std::move(joined);
        } else {
            blocks.append(std::move(block));
        }
    }
    // A page in one block keeps the measures of a whole page.
    if (blocks.size() > 1) {
        for (ColumnBlock& block : blocks) {
            block.split.found =
                columnsFitBlock(block.fragments, block.bounds, block.split, medianHeight, pageWidth);
        }
    }
    return blocks;
}

namespace {

void appendAcross(BlockOrder& order, const QList<TextFragment>& fragments)
{
    for (TextFragment f : fragments) {
        f.column = -1;
        f.spanning = true;
        order.fragments.append(f);
    }
}

void appendColumn(BlockOrder& order, const QList<TextFragment>& fragments)
{
    if (fragments.isEmpty()) {
        return;
    }
    const int column = int(order.columnRects.size());
    QRectF rect;
    for (TextFragment f : fragments) {
        if (!f.rect.isNull()) {
            rect |= f.rect;
        }
        f.column = column;
        f.spanning = false;
        order.fragments.append(f);
    }
    // Lets a pointer just beside a column's ragged edge still find that column.
    order.columnRects.append(
        rect.isNull() ? rect : QRectF(rect.x() - 6.0, rect.y(), rect.width() + 12.0, rect.height()));
}

void appendColumns(BlockOrder& order, const QList<TextFragment>& fragments, const ColumnSplit& split,
                   const QRectF& bounds, qreal medianHeight, bool mayNest)
{
    const ColumnSegments segments = segmentColumns(assignColumns(fragments, split, medianHeight), split);
    appendAcross(order, segments.headers);
    for (const ColumnSegment& segment : segments.segments) {
        for (const QList<TextFragment>& side : segment.columns) {
            // One side of three columns holds two of them; a side of two columns is too narrow to split.
            const ColumnSplit inner = mayNest ? sideSplit(side, bounds, medianHeight) : ColumnSplit();
            if (inner.found) {
                appendColumns(order, side, inner, boundsOf(side), medianHeight, false);
            } else {
                appendColumn(order, side);
            }
        }
        appendAcross(order, segment.across);
    }
    appendAcross(order, segments.trailers);
}

} // namespace

BlockOrder orderBlocks(const QList<ColumnBlock>& blocks, qreal medianHeight, const QRectF& bounds)
{
    BlockOrder order;
    const bool columns =
        std::any_of(blocks.begin(), blocks.end(), [](const ColumnBlock& block) { return block.split.found; });
    for (const ColumnBlock& block : blocks) {
        if (!columns) {
            for (TextFragment f : block.fragments) {
                f.column = 0;
                order.fragments.append(f);
            }
        } else if (block.split.found) {
            appendColumns(order, block.fragments, block.split, block.bounds, medianHeight, true);
        } else {
            // Rows of a block without columns, between or around the blocks that have them.
            appendAcross(order, block.fragments);
        }
    }
    if (!columns && !order.fragments.isEmpty()) {
        order.columnRects.append(bounds);
    }
    return order;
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
    BlockOrder blocks =
        orderBlocks(columnBlocks(fragments, medianHeight, group.bounds.width()), medianHeight, group.bounds);
    for (const QRectF& r : std::as_const(blocks.columnRects)) {
        order.columnRects.append(fromFrame(r, group.turns));
    }
    order.fragments = std::move(blocks.fragments);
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
