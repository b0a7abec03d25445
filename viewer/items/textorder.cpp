#include "items/textorder.h"

#include "items/textorderlog.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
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

qreal upperMedian(QList<qreal> values)
{
    Q_ASSERT(!values.isEmpty());
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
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

QList<TextFragment> buildFragments(const QList<VisualLine>& lines, TextOrderLog* log)
{
    QList<TextFragment> fragments;
    for (int lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        QList<PlacedCharacter> sorted = lines.at(lineIndex).characters;
        sortLineCharacters(sorted);
        const qreal threshold = lineThreshold(sorted);
        const QList<TextFragment> cut = cutLine(sorted, lineIndex, threshold);
        for (int i = 0; i < cut.size(); ++i) {
            if (log) {
                log->addVisualLine(lineIndex, i, threshold, cut.at(i));
            }
            fragments.append(cut.at(i));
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
    ColumnSplit split;
    const qreal width = bounds.width();
    if (width <= 0.0 || medianHeight <= 0.0) {
        return split;
    }
    const qreal minGutter = qMax(0.025 * width, 1.2 * medianHeight);
    const qreal minSide = 0.3 * width;

    QList<qreal> centres;
    QList<QRectF> sides;
    for (int begin = 0; begin < fragments.size();) {
        int end = begin + 1;
        while (end < fragments.size() && fragments.at(end).lineIndex == fragments.at(begin).lineIndex) {
            ++end;
        }
        if (end - begin >= 2) {
            QList<QRectF> group;
            for (int i = begin; i < end; ++i) {
                group.append(fragments.at(i).rect);
            }
            std::stable_sort(group.begin(), group.end(),
                             [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); });
            for (int i = 1; i < group.size(); ++i) {
                const QRectF& p = group.at(i - 1);
                const QRectF& q = group.at(i);
                if (q.x() - (p.x() + p.width()) >= minGutter && p.width() >= minSide &&
                    q.width() >= minSide) {
                    centres.append((p.x() + p.width() + q.x()) * 0.5);
                    sides.append(p);
                    sides.append(q);
                }
            }
        }
        begin = end;
    }

    // Two lines side by side can be a table or a form; a column needs more evidence.
    if (centres.size() < 3) {
        return split;
    }
    split.found = true;
    split.splitX = upperMedian(centres);
    split.columnTop = sides.first().y();
    split.columnBottom = sides.first().y() + sides.first().height();
    for (const QRectF& r : sides) {
        split.columnTop = qMin(split.columnTop, r.y());
        split.columnBottom = qMax(split.columnBottom, r.y() + r.height());
    }
    return split;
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
            // A line of a column that merely reaches across the gutter (no gap wide enough to cut it).
            QList<TextFragment> pieces;
            bool pieceIsLeft = false;
            for (const PlacedCharacter& c : f.characters) {
                const bool left = horizontalCentre(c.itemRect) < split.splitX;
                if (pieces.isEmpty() || left != pieceIsLeft) {
                    TextFragment piece;
                    piece.lineIndex = f.lineIndex;
                    piece.column = left ? 0 : 1;
                    pieces.append(piece);
                    pieceIsLeft = left;
                }
                pieces.last().characters.append(c);
                if (countsForGeometry(c)) {
                    pieces.last().rect |= c.itemRect;
                }
            }
            if (pieces.size() >= 2) {
                assigned.append(pieces);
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

void appendRuns(const QList<TextFragment>& ordered, Result& result, TextOrderLog* log)
{
    for (const TextFragment& f : ordered) {
        const int first = result.characters.size();
        for (const PlacedCharacter& c : f.characters) {
            result.characters.append(c.character);
        }
        const int last = result.characters.size() - 1;
        if (last >= first) {
            const TextRun run{f.rect, first, last, f.column};
            result.runs.append(run);
            if (log) {
                log->addOrderLine(result.runs.size() - 1, run, f.characters);
            }
        }
    }
}

Result build(const QList<Model::TextCharacter>& source, const QTransform& transform, TextOrderLog* log)
{
    Result result;
    result.transform = transform;

    Placement placement = placeCharacters(source, transform);
    preSort(placement.characters);
    const QList<VisualLine> lines = buildVisualLines(placement.characters);
    const QList<TextFragment> fragments = buildFragments(lines, log);
    const qreal medianHeight = medianCharacterHeight(placement.characters);
    const ColumnSplit split = detectColumns(fragments, placement.bounds, medianHeight);
    const QList<TextFragment> assigned = assignColumns(fragments, split, medianHeight);
    result.columnRects = columnRects(assigned, split, placement.bounds);
    const QList<TextFragment> ordered = finalOrder(assigned, split);

    result.characters.reserve(placement.characters.size());
    appendRuns(ordered, result, log);

    if (log) {
        TextOrderLog::Summary summary;
        summary.sourceCharacters = source.size();
        summary.orderedCharacters = placement.characters.size();
        summary.visualLines = lines.size();
        summary.fragments = result.runs.size();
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
