/*
 * Turns a point in item coordinates into a reading-order character index, and an index range back
 * into text. textCharacterIndexAt first tries a padded hit test over every character; with nearest
 * set it falls back to the closest run, judged mostly by vertical distance, and then to that run's
 * character whose centre lies closest along it. Run, column and character rectangles are compared
 * in each run's reading frame, where its text reads left to right. selectedText clips each run to
 * the range, builds the run's words with composeRunText and joins runs with one or two line feeds.
 */
#include "items/textselection.h"

#include <limits>

namespace vellum {
namespace TextSelection {

namespace {

QRectF currentRect(const Model::TextCharacter& character, const QTransform& transform)
{
    // Normalised so that width and height are never negative, whatever the transform.
    return transform.mapRect(character.rect).normalized();
}

// A run's geometry in its reading frame, where its text reads left to right.
QRectF runFrameRect(const TextOrder::Result& order, const QTransform& transform, const QRectF& rect,
                    int turns)
{
    // The model rectangle is first brought into current item coordinates, then turned by turns
    // into the run's frame.
    return TextOrder::toFrame(order.toCurrent(rect, transform), turns);
}

} // namespace

bool Range::set(int a, int b)
{
    // Ordering the ends makes a drag in either direction give the same range: set(9, 4) stores
    // 4..9, and a later set(4, 9) returns false.
    const int first = qMin(a, b);
    const int last = qMax(a, b);
    if (first == m_first && last == m_last) {
        return false;
    }
    m_first = first;
    m_last = last;
    return true;
}

bool Range::clear()
{
    if (!hasSelection()) {
        return false;
    }
    m_first = -1;
    m_last = -1;
    return true;
}

int exactCharacterIndexAt(const TextOrder::Result& order, const QTransform& transform, const QPointF& pos)
{
    for (int i = 0; i < order.characters.size(); ++i) {
        const Model::TextCharacter& character = order.characters.at(i);
        if (!TextOrder::hasUsableRect(character)) {
            continue;
        }
        const QRectF r = transform.mapRect(character.rect);
        // The padding is in item units after the transform, so it does not grow with zoom. A 10 x
        // 12 character at (100, 50) accepts x from 94 to 116 and y from 42 to 70. The first match
        // in reading order wins where padded boxes overlap.
        const QRectF grown(r.x() - 6.0, r.y() - 8.0, r.width() + 12.0, r.height() + 16.0);
        if (grown.contains(pos)) {
            return i;
        }
    }
    return -1;
}

int nearestRunAt(const TextOrder::Result& order, const QTransform& transform, const QPointF& point)
{
    int best = -1;
    // Both start at the largest value so the first run within tolerance always becomes the best.
    qreal bestDy = std::numeric_limits<qreal>::max();
    qreal bestDx = std::numeric_limits<qreal>::max();
    for (int i = 0; i < order.runs.size(); ++i) {
        const TextRun& run = order.runs.at(i);
        const QRectF r = runFrameRect(order, transform, run.rect, run.turns);
        const QPointF pos = TextOrder::toFrame(point, run.turns);
        const qreal y = r.y();
        const qreal h = r.height();
        // The tolerance scales with line height but never drops below 8: a 20-high run accepts
        // points 18 above or below it, a 5-high run 8.
        const qreal tolY = qMax(0.9 * h, 8.0);
        if (pos.y() < y - tolY || pos.y() > y + h + tolY) {
            continue;
        }
        // A short line is still reached from anywhere across its column.
        qreal left = r.x();
        qreal extent = r.width();
        // A negative or out-of-range column, or a null column rectangle, leaves the run's own
        // horizontal extent.
        if (run.column >= 0 && run.column < order.columnRects.size()) {
            const QRectF column = runFrameRect(order, transform, order.columnRects.at(run.column), run.turns);
            if (!column.isNull()) {
                left = column.x();
                extent = column.width();
            }
        }
        // A 20-high run accepts points up to 10 beyond either side of its extent, a small one up
        // to 6.
        const qreal tolX = qMax(0.5 * h, 6.0);
        if (pos.x() < left - tolX || pos.x() > left + extent + tolX) {
            continue;
        }
        // dx is zero inside the extent, otherwise the distance to the nearer edge.
        qreal dx = 0.0;
        if (pos.x() < left) {
            dx = left - pos.x();
        } else if (pos.x() > left + extent) {
            dx = pos.x() - (left + extent);
        }
        const qreal dy = qAbs(pos.y() - (y + h * 0.5));
        // Runs are ranked by distance to their vertical centre; equal distances are settled by the
        // smaller dx, and a full tie keeps the earlier run.
        if (dy < bestDy || (qFuzzyCompare(dy, bestDy) && dx < bestDx)) {
            best = i;
            bestDy = dy;
            bestDx = dx;
        }
    }
    return best;
}

int characterOfRunAt(const TextOrder::Result& order, const QTransform& transform, int runIndex,
                     const QPointF& point)
{
    // runIndex must be a valid run, as nearestRunAt returns it.
    const TextRun& run = order.runs.at(runIndex);
    const QRectF r = runFrameRect(order, transform, run.rect, run.turns);
    const QPointF pos = TextOrder::toFrame(point, run.turns);
    // A point before or past the run selects through to its first or last character.
    if (pos.x() <= r.x()) {
        return run.first;
    }
    if (pos.x() >= r.x() + r.width()) {
        return run.last;
    }
    int found = -1;
    qreal bestDistance = std::numeric_limits<qreal>::max();
    // The strict comparison keeps the earlier character when two centres are equally close.
    for (int i = run.first; i <= run.last; ++i) {
        const Model::TextCharacter& character = order.characters.at(i);
        if (!TextOrder::hasUsableRect(character)) {
            continue;
        }
        const qreal distance = qAbs(
            TextOrder::horizontalCentre(TextOrder::toFrame(currentRect(character, transform), run.turns)) -
            pos.x());
        if (found < 0 || distance < bestDistance) {
            found = i;
            bestDistance = distance;
        }
    }
    // When no character of the run has a usable rectangle, the run's first character stands in.
    return found >= 0 ? found : run.first;
}

int textCharacterIndexAt(const TextOrder::Result& order, const QTransform& transform, const QPointF& pos,
                         bool nearest)
{
    if (order.characters.isEmpty()) {
        return -1;
    }
    const int exact = exactCharacterIndexAt(order, transform, pos);
    // Without nearest, a miss stays -1.
    if (exact >= 0 || !nearest) {
        return exact;
    }
    const int run = nearestRunAt(order, transform, pos);
    return run >= 0 ? characterOfRunAt(order, transform, run, pos) : -1;
}

QString composeRunText(const TextOrder::Result& order, const QTransform& transform, int lo, int hi, int turns)
{
    QString piece;
    // Whitespace characters are never copied; they only ask for one space before the next visible
    // character.
    bool pendingSpace = false;
    bool havePrevious = false;
    QRectF previous;
    for (int i = lo; i <= hi; ++i) {
        const Model::TextCharacter& character = order.characters.at(i);
        if (character.text.trimmed().isEmpty()) {
            pendingSpace = true;
            continue;
        }
        if (!TextOrder::hasUsableRect(character)) {
            continue;
        }
        const QRectF r = TextOrder::toFrame(currentRect(character, transform), turns);
        // No space goes before the first character or after one already there. One is added where
        // the model had whitespace or where isWordGap finds the gap between this rectangle and the
        // previous one wide enough.
        if (havePrevious && !piece.endsWith(QLatin1Char(' ')) &&
            (pendingSpace || TextOrder::isWordGap(previous, r))) {
            piece += QLatin1Char(' ');
        }
        piece += character.text;
        previous = r;
        havePrevious = true;
        pendingSpace = false;
    }
    // A character's own text may end in spaces; they are not kept at the end of the piece.
    while (piece.endsWith(QLatin1Char(' '))) {
        piece.chop(1);
    }
    return piece;
}

QString selectedText(const TextOrder::Result& order, const QTransform& transform, int first, int last)
{
    QString result;
    // Covers the empty Range, whose ends are both -1.
    if (first < 0 || last < first) {
        return result;
    }
    const TextRun* previousRun = nullptr;
    QRectF previousRect;
    for (const TextRun& run : order.runs) {
        // The range is clipped to each run: a range 5..20 and a run 12..30 give 12..20; runs
        // outside it are skipped.
        const int lo = qMax(first, run.first);
        const int hi = qMin(last, run.last);
        if (lo > hi) {
            continue;
        }
        const QString piece = composeRunText(order, transform, lo, hi, run.turns);
        // Whitespace-only pieces are skipped and do not become the previous run, so separators are
        // never doubled.
        if (piece.isEmpty()) {
            continue;
        }
        const QRectF r = runFrameRect(order, transform, run.rect, run.turns);
        if (previousRun) {
            // An empty line is used only within one column and one turning, when the gap from the
            // previous run's bottom to this run's top exceeds 1.8 times the taller line: with
            // heights 10 and 12 the gap must exceed 21.6.
            const bool paragraph = previousRun->column == run.column && previousRun->turns == run.turns &&
                                   r.y() - (previousRect.y() + previousRect.height()) >
                                       1.8 * qMax(r.height(), previousRect.height());
            result += paragraph ? QStringLiteral("\n\n") : QStringLiteral("\n");
        }
        result += piece;
        previousRun = &run;
        previousRect = r;
    }
    return result;
}

} // namespace TextSelection
} // namespace vellum
