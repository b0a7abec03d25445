// How a page reads. The document's own order comes first: the order in which the page's content stream
// draws its text (TextCharacter::drawn), which is the author's order for most producers (TeX, office
// suites, browsers printing a page) and which a reader of columns, lists, tables and boxes cannot rebuild
// from geometry alone: the geometric segmentation below, judged on real documents, read most pages whose
// order it changed worse than the stream. So characters are grouped into visual lines and fragments as
// below, a fragment is cut between words where the stream draws the two sides apart (two columns across a
// narrow gutter; a glyph of another size drawn apart, a drop capital, is a word of its own), and the
// pieces are read in the order in which their first characters are drawn (streamOrder). The geometry only
// repairs what that order gets plainly wrong, by signals that are counted: a running header drawn after
// all the text goes first, a footer drawn before all of it last, a title drawn after the block under it
// (a box's contents) before the block, a marker drawn right after its line on the line's left (a line
// number, a term set in the margin) before the line, a note in the margin drawn in the middle of a
// paragraph before the paragraph, and a line drawn in turns with other text word by word is read whole,
// unless what is drawn between its words lies in its band (a formula's raised and lowered parts, read
// where the stream draws them). Where the signals say the stream is unusable, the page is segmented as
// described next, and the text order log names the signal: too little of the text drawn with a known
// place (a page read without the drawing order), many pieces drawn inside others, words drawn right to
// left (not a line's first word drawn after the rest: a marker), several lines drawn in turns word by word
// (glosses, not formulas), lines drawn from the bottom
// up, two columns read line by line across (pieces far apart on one line, or a gutter inside one line, in
// runs of rows; not a table's rows, which a reader reads across too: cells apart on the left, page numbers
// or a code line's comment on the right, a label and its value, or values repeated down the right), a block
// drawn after a block on its right that shares most of its height, or a stream that goes back up over a
// blank band across the page (parallel columns).
//
// The segmentation. Characters are grouped into visual lines, and the lines cut into fragments at wide gaps;
// the words of the fragments are then placed by one recursive cut of blank space. A part of the page (at
// first the whole) is cut into strips at every blank band across it. Neighbouring strips join into runs while
// they share a column gap (blank space at least kMinGutter text heights wide with text on both sides, which
// one line of three or more may narrow to kMinClearance), or while the lower one has none, unless a strip in
// heading type (kHeadingType text heights), with text on both sides of a gap it shares with the strip below
// and of none it shares with the run above, starts a run (a row of headings over new columns); runs apart by
// a blank line join when both are columns sharing a gap, or when the lower one is one column's lines beside
// the other's blank space (a figure's), unless a lone line at the part's top or bottom, or a heading alone on
// the left under kNewBlockBand of blank space that the library's flow order reads after the right column
// above, starts something new. A part of several runs is read run after run, each cut again. In a part of one
// run, a gap with kMinColumnLines lines on either side is a column gap: a table (cell columns, one with
// figures or all of kMinTableRows lines, beside at most one other; narrow beside the text around the part;
// not an index's two lists) is read row by row across; else a table on one side of the widest gap is read
// apart from the other side; else the part is read column after column, each cut again. What remains is read
// line by line, left to right. The library lists its words in its own flow order (as pdftotext prints them by
// default), which fails on columns side by side and on tables; here it is only the evidence named above. The
// characters are placed once; the steps pass ranges of one list of their indexes, and the result copies the
// model's characters once, in order.
#include "items/textorder.h"

#include "items/textorderlog.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vellum {
namespace TextOrder {

namespace {

// Sorting merges runs of keys already in order when they are this long on average; shorter, it sorts.
constexpr std::size_t kMinMergedRun = 8;

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// Characters that carry their own rectangle, as opposed to one borrowed from a neighbour.
bool countsForGeometry(const PlacedCharacter& placed)
{
    return placed.hasRect && !placed.itemRect.isNull();
}

// As the text trimmed being empty, without building it: trimming drops the units that are spaces.
bool isWhitespace(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.isSpace(); });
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

QString Placement::text(int first, int last) const
{
    QString text;
    for (int p = first; p <= last; ++p) {
        text += source.at(at(p).sourceIndex).text;
    }
    return text;
}

Placement placeCharacters(const QList<Model::TextCharacter>& source, const QTransform& transform)
{
    Placement placement;
    placement.source = source;
    // Written in place and cut to the placed count at the end: cheaper than appending one by one.
    placement.characters.resize(source.size());
    PlacedCharacter* out = placement.characters.data();
    qsizetype count = 0;
    bool upright = true;
    bool rightToLeft = false;
    QRectF uprightBounds;
    const int viewTurns = turnsOf(transform);
    bool haveLast = false;
    QRectF last;
    int lastTurns = 0;
    for (int j = 0; j < source.size(); ++j) {
        const Model::TextCharacter& character = source.at(j);
        PlacedCharacter placed;
        placed.sourceIndex = j;
        placed.hasRect = character.hasRect;
        const bool usable = hasUsableRect(character);
        bool own = false;
        if (usable) {
            QRectF itemRect = transform.mapRect(character.rect);
            // normalized() changes only a negative size: most rectangles skip the call.
            if (itemRect.width() < 0.0 || itemRect.height() < 0.0) {
                itemRect = itemRect.normalized();
            }
            if (isFinite(itemRect)) {
                last = itemRect;
                haveLast = true;
                placed.itemRect = itemRect;
                own = true;
            }
        }
        if (!own) {
            if (!haveLast) {
                continue;
            }
            placed.itemRect = last;
        }
        // A usable rectangle that does not map to a finite one still tells the text's direction.
        if (usable) {
            lastTurns = (int(character.direction) + viewTurns) & 3;
        }
        placed.turns = quint8(lastTurns);
        placed.whitespace = isWhitespace(character.text);
        placed.digit = !character.text.isEmpty() && character.text.at(0).isDigit();
        // No character before the Hebrew block reads right to left; the look-up is spared the others.
        if (!character.text.isEmpty() && character.text.at(0).unicode() >= 0x0590) {
            const QChar::Direction d = character.text.at(0).direction();
            placed.rightToLeft = d == QChar::DirR || d == QChar::DirAL;
        }
        rightToLeft = rightToLeft || placed.rightToLeft;
        placed.drawn = own ? character.drawn : -1;
        out[count++] = placed;
        upright = upright && placed.turns == 0;
        if (upright && countsForGeometry(placed)) {
            unite(uprightBounds, placed.itemRect);
        }
    }
    placement.characters.resize(count);
    placement.rightToLeft = rightToLeft;
    if (upright) {
        placement.uprightBounds = uprightBounds;
    }
    return placement;
}

QList<DirectionGroup> groupByDirection(Placement& placement)
{
    QList<PlacedCharacter>& characters = placement.characters;
    std::array<int, 4> counts{};
    std::array<DirectionGroup, 4> byTurns;
    for (int t = 0; t < 4; ++t) {
        byTurns[std::size_t(t)].turns = t;
    }
    if (placement.uprightBounds) {
        // Known from placing them (most pages): upright text needs no turning.
        counts[0] = int(characters.size());
        byTurns[0].bounds = *placement.uprightBounds;
    } else {
        for (PlacedCharacter& c : characters) {
            ++counts[c.turns];
            if (c.turns != 0) {
                c.itemRect = toFrame(c.itemRect, c.turns);
            }
            if (countsForGeometry(c)) {
                unite(byTurns[c.turns].bounds, c.itemRect);
            }
        }
    }
    // The main direction first; a stable sort keeps equal counts in order of their turns.
    std::array<int, 4> groupOrder{0, 1, 2, 3};
    std::stable_sort(groupOrder.begin(), groupOrder.end(),
                     [&](int a, int b) { return counts[std::size_t(a)] > counts[std::size_t(b)]; });

    QList<DirectionGroup> groups;
    QList<int>& order = placement.order;
    order.clear();
    order.reserve(characters.size());
    for (int t : groupOrder) {
        if (counts[std::size_t(t)] == 0) {
            continue;
        }
        DirectionGroup group = byTurns[std::size_t(t)];
        group.first = int(order.size());
        if (counts[std::size_t(t)] == characters.size()) {
            // One direction (most pages): all of them, without reading them again.
            order.resize(characters.size());
            std::iota(order.begin(), order.end(), 0);
        } else {
            for (qsizetype i = 0; i < characters.size(); ++i) {
                if (characters.at(i).turns == t) {
                    order.append(int(i));
                }
            }
        }
        group.last = int(order.size()) - 1;
        groups.append(group);
    }
    return groups;
}

namespace {

// Sorts keys that the comparison orders fully. Ascending runs are merged, as the library lists most text
// in lines top to bottom and each left to right: a page in that order costs one pass. Keys in many short
// runs are sorted as usual.
template <typename Key, typename Less> void sortKeys(std::vector<Key>& keys, Less less)
{
    std::vector<std::size_t> bounds{0};
    for (std::size_t k = 1; k < keys.size(); ++k) {
        if (less(keys[k], keys[k - 1])) {
            bounds.push_back(k);
        }
    }
    bounds.push_back(keys.size());
    const std::size_t runs = bounds.size() - 1;
    if (runs <= 1) {
        return;
    }
    if (runs * kMinMergedRun > keys.size()) {
        std::sort(keys.begin(), keys.end(), less);
        return;
    }
    std::vector<Key> buffer(keys.size());
    while (bounds.size() > 2) {
        std::vector<std::size_t> merged{0};
        for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const auto begin = keys.begin() + std::ptrdiff_t(bounds[r]);
            const auto middle = keys.begin() + std::ptrdiff_t(bounds[r + 1]);
            const std::size_t end = r + 2 < bounds.size() ? bounds[r + 2] : bounds[r + 1];
            std::merge(begin, middle, middle, keys.begin() + std::ptrdiff_t(end),
                       buffer.begin() + std::ptrdiff_t(bounds[r]), less);
            merged.push_back(end);
        }
        keys.swap(buffer);
        bounds.swap(merged);
    }
}

// Whether positions first to last are in order already: most of a page is, and then the sort needs no keys.
template <typename Before> bool inOrder(int first, int last, Before before)
{
    for (int p = first + 1; p <= last; ++p) {
        if (before(p, p - 1)) {
            return false;
        }
    }
    return true;
}

// Sorts positions first to last of the order by a key computed once per character (a tuple, compared
// lexicographically). The keys end with the source index, which differs between characters, so any sort
// gives the same order; positions in order already need no keys.
template <typename KeyOf> void sortPositions(Placement& placement, int first, int last, KeyOf keyOf)
{
    const auto before = [&](int a, int b) {
        return keyOf(placement.at(a)) < keyOf(placement.at(b));
    };
    if (inOrder(first, last, before)) {
        return;
    }
    using Key = std::pair<decltype(keyOf(placement.at(first))), int>;
    std::vector<Key> keys;
    keys.reserve(std::size_t(qMax(0, last - first + 1)));
    for (int p = first; p <= last; ++p) {
        const int index = placement.order.at(p);
        keys.push_back({keyOf(placement.characters.at(index)), index});
    }
    sortKeys(keys, [](const Key& a, const Key& b) { return a.first < b.first; });
    int* order = placement.order.data();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        order[first + int(k)] = keys[k].second;
    }
}

} // namespace

namespace {

// preSort's key: vertical centre, then x, then source index.
inline std::tuple<qreal, qreal, int> preSortKey(const PlacedCharacter& c)
{
    return std::make_tuple(verticalCentre(c.itemRect), c.itemRect.x(), c.sourceIndex);
}

} // namespace

void preSort(Placement& placement, int first, int last)
{
    sortPositions(placement, first, last, preSortKey);
}

namespace {

// Centres apart by at most this share of the taller character's height are on one line: a superscript
// or a drop initial stays in it, the next line (about 1.2 heights below) does not.
constexpr qreal kLineCentreShare = 0.7;
// A gap wider than this share of the taller neighbour's height is a word space; kerning stays below it.
constexpr qreal kWordSpaceShare = 0.35;
// Gaps inside words below this (in item units) are kerning and rounding: they would drag a line's
// median gap to zero.
constexpr qreal kKerningGap = 0.5;
// A line is cut into fragments at gaps wider than this many of its median gaps, and than this many
// heights of its tallest character: a table's cells and text side by side part, word spaces do not.
constexpr qreal kFragmentGapFactor = 3.0;
constexpr qreal kFragmentHeightFactor = 1.2;

// A character joins the line of the anchor; inline, as it is asked for every character.
inline bool joinsLine(const QRectF& anchor, const QRectF& itemRect)
{
    return qAbs(verticalCentre(anchor) - verticalCentre(itemRect)) <=
           kLineCentreShare * qMax(anchor.height(), itemRect.height());
}

// The rule of isWordGap, inline for the loop over every character.
inline bool wordGap(const QRectF& previous, const QRectF& next)
{
    return next.x() - (previous.x() + previous.width()) >
           kWordSpaceShare * qMax(next.height(), previous.height());
}

} // namespace

QList<VisualLine> buildVisualLines(const Placement& placement, int first, int last)
{
    QList<VisualLine> lines;
    for (int p = first; p <= last; ++p) {
        const QRectF& itemRect = placement.at(p).itemRect;
        if (!lines.isEmpty() && joinsLine(lines.last().anchor, itemRect)) {
            lines.last().last = p;
        } else {
            lines.append({p, p, itemRect});
        }
    }
    return lines;
}

void sortLineCharacters(Placement& placement, int first, int last)
{
    sortPositions(placement, first, last,
                  [](const PlacedCharacter& c) { return std::make_tuple(c.itemRect.x(), c.sourceIndex); });
}

bool isWordGap(const QRectF& previous, const QRectF& next)
{
    return wordGap(previous, next);
}

namespace {

// The words of wordsOf, each passed to visit as it ends, without a list; visit returns false to stop there.
template <typename Visit> void visitWords(const Placement& placement, int first, int last, Visit visit)
{
    bool open = false; // a word is begun: current
    Word current;
    bool breakPending = false;
    QRectF previous;
    for (int i = first; i <= last; ++i) {
        const PlacedCharacter& c = placement.at(i);
        // Spaces and borrowed positions join the word so far; a space ends it.
        if (c.whitespace || !countsForGeometry(c)) {
            if (!open) {
                current = {i, i, QRectF()};
                open = true;
            }
            current.last = i;
            breakPending = breakPending || c.whitespace;
            continue;
        }
        if (!open || (!current.rect.isNull() && (breakPending || wordGap(previous, c.itemRect)))) {
            if (open && !visit(std::as_const(current))) {
                return;
            }
            current = {i, i, c.itemRect};
            open = true;
        } else {
            current.last = i;
            unite(current.rect, c.itemRect);
        }
        previous = c.itemRect;
        breakPending = false;
    }
    if (open) {
        visit(std::as_const(current));
    }
}

// wordsOf, appended to a list the caller keeps: the order asks for the words of every fragment.
void appendWords(const Placement& placement, int first, int last, std::vector<Word>& words)
{
    visitWords(placement, first, last, [&words](const Word& word) {
        words.push_back(word);
        return true;
    });
}

} // namespace

QList<Word> wordsOf(const Placement& placement, int first, int last)
{
    std::vector<Word> words;
    appendWords(placement, first, last, words);
    return QList<Word>(words.cbegin(), words.cend());
}

qreal lineThreshold(const Placement& placement, int first, int last)
{
    QList<qreal> gaps;
    gaps.reserve(qMax(0, last - first));
    qreal maxHeight = 0.0;
    for (int i = first; i <= last; ++i) {
        const QRectF& itemRect = placement.at(i).itemRect;
        maxHeight = qMax(maxHeight, itemRect.height());
        if (i > first) {
            const qreal gap = horizontalDistance(placement.at(i - 1).itemRect, itemRect);
            if (gap > kKerningGap) {
                gaps.append(gap);
            }
        }
    }
    const qreal gapTerm = gaps.isEmpty() ? 0.0 : kFragmentGapFactor * upperMedian(std::move(gaps));
    return qMax(gapTerm, kFragmentHeightFactor * maxHeight);
}

QList<TextFragment> cutLine(const Placement& placement, int first, int last, int lineIndex, qreal threshold)
{
    QList<TextFragment> fragments;
    TextFragment current;
    current.first = first;
    for (int i = first; i <= last; ++i) {
        const QRectF& itemRect = placement.at(i).itemRect;
        if (i > current.first && horizontalDistance(current.rect, itemRect) > threshold) {
            fragments.append(current);
            current = TextFragment();
            current.first = i;
        }
        current.last = i;
        current.lineIndex = lineIndex;
        unite(current.rect, itemRect);
    }
    if (current.last >= current.first) {
        fragments.append(current);
    }
    return fragments;
}

QList<TextFragment> buildFragments(Placement& placement, const QList<VisualLine>& lines, TextOrderLog* log,
                                   int firstLineIndex, int turns)
{
    QList<TextFragment> fragments;
    for (int i = 0; i < lines.size(); ++i) {
        const int lineIndex = firstLineIndex + i;
        const VisualLine& line = lines.at(i);
        sortLineCharacters(placement, line.first, line.last);
        const qreal threshold = lineThreshold(placement, line.first, line.last);
        const QList<TextFragment> cut = cutLine(placement, line.first, line.last, lineIndex, threshold);
        for (int k = 0; k < cut.size(); ++k) {
            const TextFragment& f = cut.at(k);
            if (log) {
                log->addVisualLine(lineIndex, k, threshold, fromFrame(f.rect, turns),
                                   placement.text(f.first, f.last));
            }
            fragments.append(f);
        }
    }
    return fragments;
}

namespace {

// The upper median of heights given one by one, without a list where it is one of the first
// kHeightCandidates different heights given (a page is set in a few sizes): those are counted, and each
// other height against each of them.
class HeightMedian
{
public:
    void add(qreal h)
    {
        ++m_count;
        for (int k = 0; k < m_candidates; ++k) {
            if (h == m_values[k]) {
                ++m_equal[k];
                return;
            }
        }
        if (m_candidates < kHeightCandidates) {
            m_values[m_candidates] = h;
            m_equal[m_candidates] = 1;
            ++m_candidates;
            return;
        }
        for (int k = 0; k < kHeightCandidates; ++k) {
            m_below[k] += h < m_values[k] ? 1 : 0;
        }
    }

    // The element m_count / 2 of the sorted heights where a candidate is it; none else (or without heights).
    std::optional<qreal> median() const
    {
        const qsizetype middle = m_count / 2;
        for (int k = 0; k < m_candidates; ++k) {
            qsizetype below = m_below[k];
            for (int j = 0; j < m_candidates; ++j) {
                below += m_values[j] < m_values[k] ? m_equal[j] : 0;
            }
            if (below <= middle && middle < below + m_equal[k]) {
                return m_values[k];
            }
        }
        return std::nullopt;
    }

    qsizetype count() const { return m_count; }

private:
    static constexpr int kHeightCandidates = 8;
    std::array<qreal, kHeightCandidates> m_values{};
    std::array<qsizetype, kHeightCandidates> m_equal{};
    std::array<qsizetype, kHeightCandidates> m_below{}; // other heights below each candidate
    int m_candidates = 0;
    qsizetype m_count = 0;
};

} // namespace

qreal medianCharacterHeight(const Placement& placement, int first, int last)
{
    HeightMedian median;
    for (int p = first; p <= last; ++p) {
        const PlacedCharacter& c = placement.at(p);
        if (countsForGeometry(c)) {
            median.add(c.itemRect.height());
        }
    }
    if (median.count() == 0) {
        return 0.0;
    }
    if (const std::optional<qreal> height = median.median()) {
        return *height;
    }
    QList<qreal> heights;
    heights.reserve(qMax(0, last - first + 1));
    for (int p = first; p <= last; ++p) {
        const PlacedCharacter& c = placement.at(p);
        if (countsForGeometry(c)) {
            heights.append(c.itemRect.height());
        }
    }
    return heights.isEmpty() ? 0.0 : upperMedian(std::move(heights));
}

namespace {

// The segmentation's measures, in units of the text's own size h (the median character height).
// A column gap is at least this wide: a 10 pt gutter beside 10 pt text is about one h; a justified line's
// widest word space stays near half of one, and seldom lines up with the next line's.
constexpr qreal kMinGutter = 0.8;
// A gutter stays open where a line leaves this much of it (an overfull line's last word pokes into it);
// less, about a thin space, closes it.
constexpr qreal kMinClearance = 0.15;
// Blank space across a part at least this high holds a blank line: it ends a block (a heading's space, a
// section break), where the space between lines does not.
constexpr qreal kBlankLine = 1.0;
// How far apart a centred line's margins may be: half a text height, rounding and a trailing space.
constexpr qreal kRaggedEdge = 0.5;
// Blank space this high (two blank lines and more) above a heading on one side may start new columns;
// less is a section break within the same columns.
constexpr qreal kNewBlockBand = 2.5;
// Words this many text heights tall and more are set in heading type: a size step above the text's (1.2 in
// the common scales); a superscript or a formula does not lift a line's median word.
constexpr qreal kHeadingType = 1.2;
// Fewer lines than this are rows of a table or a form, not columns: two lines beside two lines read across.
constexpr int kMinColumnLines = 3;
// A lone line beyond a blank line at the top or the bottom of a part is a running header, a title or a
// footer, not a part of the columns below or above it, even where it leaves their gutter clear.
constexpr int kMinLinesAcrossBlankLine = 2;
// A table's cell column is narrower than this share of the text around it (its part, or the part it was cut
// from across: a table alone in a block is as wide as its block) and holds at most kMaxCellWords words a
// line (numbers, names, page numbers), most of its lines (kMinLevelShare) level with lines beside it.
constexpr qreal kMaxCellShare = 0.4;
constexpr qreal kMaxCellWords = 3.0;
constexpr qreal kMinLevelShare = 0.8;
// Tables hold figures: in one cell column of kMinColumnLines lines at least, most lines (kMinNumberShare)
// hold a digit; the names and places of author blocks side by side do not. In a column of numbers (page
// or equation numbers), most lines hold figures alone.
constexpr qreal kMinNumberShare = 0.5;
// Cell columns only, each of this many lines, are a table without figures too (commands and their
// output): author blocks side by side are shorter.
constexpr int kMinTableRows = 6;
// Two lists apart by a gap that holds this share of the page's text width (its middle), and together reaching
// across kIndexSpan of it, are an index's two columns: the page's own, apart by its gutter, and reaching
// across more than half of it however short their entries. A table's two columns in a block about the middle,
// or with a first column across the middle (code and its comments), are not.
constexpr qreal kPageMiddle = 0.5;
constexpr qreal kIndexSpan = 0.5;
// Column rectangles reach this far beyond their text (item units), so that a pointer just beside a
// column's ragged edge still finds that column.
constexpr qreal kColumnMargin = 6.0;

// A word of a fragment, the unit the segmentation places: parts are cut between words only.
struct Piece
{
    QRectF rect;
    int fragment = 0;
    int first = 0; // the fragment's characters first to last, inclusive
    int last = 0;
    int line = 0;
    int source = 0;      // the least source index of its characters: its place in the library's flow order
    bool figure = false; // holds a digit
};

struct Interval
{
    qreal left;
    qreal right;
};

using Pieces = std::vector<const Piece*>;

// The words of the fragments; a word without a rectangle of its own (spaces, borrowed positions) joins
// the word before it, or the next one at a fragment's start.
std::vector<Piece> piecesOf(const Placement& placement, const QList<TextFragment>& fragments)
{
    std::vector<Piece> pieces;
    // About one word in five characters (a word and its space) saves most of the regrowing.
    pieces.reserve(std::size_t(placement.order.size() / 5));
    for (int f = 0; f < fragments.size(); ++f) {
        const TextFragment& fragment = fragments.at(f);
        const std::size_t start = pieces.size();
        int pendingFirst = -1;
        // Pieces count the fragment's characters from 0, as positions from the fragment's first.
        for (const Word& word : wordsOf(placement, fragment.first, fragment.last)) {
            if (word.rect.isNull()) {
                if (pieces.size() > start) {
                    pieces.back().last = word.last - fragment.first;
                } else if (pendingFirst < 0) {
                    pendingFirst = word.first - fragment.first;
                }
                continue;
            }
            Piece piece;
            piece.rect = word.rect;
            piece.fragment = f;
            piece.first = pendingFirst >= 0 ? pendingFirst : word.first - fragment.first;
            piece.last = word.last - fragment.first;
            piece.line = fragment.lineIndex;
            pendingFirst = -1;
            pieces.push_back(piece);
        }
        if (pieces.size() == start && fragment.last >= fragment.first) {
            // Nothing but borrowed positions: the fragment as one word.
            Piece piece;
            piece.rect = fragment.rect;
            piece.fragment = f;
            piece.first = 0;
            piece.last = fragment.last - fragment.first;
            piece.line = fragment.lineIndex;
            pieces.push_back(piece);
        }
        for (std::size_t i = start; i < pieces.size(); ++i) {
            Piece& piece = pieces[i];
            piece.source = std::numeric_limits<int>::max();
            for (int c = piece.first; c <= piece.last; ++c) {
                const PlacedCharacter& character = placement.at(fragment.first + c);
                piece.source = qMin(piece.source, character.sourceIndex);
                piece.figure = piece.figure || character.digit;
            }
        }
    }
    return pieces;
}

qreal right(const QRectF& r)
{
    return r.x() + r.width();
}

qreal bottom(const QRectF& r)
{
    return r.y() + r.height();
}

int distinctLines(const Pieces& pieces)
{
    std::vector<int> lines;
    lines.reserve(pieces.size());
    for (const Piece* p : pieces) {
        lines.push_back(p->line);
    }
    std::sort(lines.begin(), lines.end());
    return int(std::unique(lines.begin(), lines.end()) - lines.begin());
}

int medianSource(const Pieces& pieces)
{
    std::vector<int> sources;
    sources.reserve(pieces.size());
    for (const Piece* p : pieces) {
        sources.push_back(p->source);
    }
    const auto middle = sources.begin() + std::ptrdiff_t(sources.size() / 2);
    std::nth_element(sources.begin(), middle, sources.end());
    return *middle;
}

// A stretch of a part between blank bands across its whole width, or a run of such stretches that share
// their column gaps: pieces begin to end (exclusive) of the part's pieces in order of their tops.
struct Band
{
    int begin = 0;
    int end = 0;
    qreal above = 0.0;      // blank space between it and the text above it
    QList<Interval> blanks; // across all of its pieces, at least a gutter wide, within the part's width
    qreal left = 0.0;       // its text's extent across
    qreal right = 0.0;
    int lines = 0;
};

// The blank intervals of the pieces (sorted by left edge) within from to to, at least minWidth wide.
QList<Interval> blankIntervals(const Pieces& byLeft, qreal from, qreal to, qreal minWidth)
{
    QList<Interval> blanks;
    qreal x = from;
    for (const Piece* p : byLeft) {
        if (p->rect.x() - x >= minWidth) {
            blanks.append({x, p->rect.x()});
        }
        x = qMax(x, right(p->rect));
    }
    if (to - x >= minWidth) {
        blanks.append({x, to});
    }
    return blanks;
}

// The blank space of both.
QList<Interval> intersect(const QList<Interval>& a, const QList<Interval>& b, qreal minWidth)
{
    QList<Interval> both;
    for (int i = 0, j = 0; i < a.size() && j < b.size();) {
        const Interval& x = a.at(i);
        const Interval& y = b.at(j);
        const qreal left = qMax(x.left, y.left);
        const qreal right = qMin(x.right, y.right);
        if (right - left >= minWidth) {
            both.append({left, right});
        }
        if (a.at(i).right < b.at(j).right) {
            ++i;
        } else {
            ++j;
        }
    }
    return both;
}

// Column gaps: blank intervals with text on both sides.
QList<Interval> interior(const QList<Interval>& blanks, qreal left, qreal right)
{
    QList<Interval> gaps;
    for (const Interval& blank : blanks) {
        if (blank.left > left && blank.right < right) {
            gaps.append(blank);
        }
    }
    return gaps;
}

class Segmenter
{
public:
    Segmenter(qreal medianHeight, const QRectF& page)
        : m_h(medianHeight), m_pageLeft(page.x()), m_pageWidth(page.width())
    {
    }

    // Appends the pieces in reading order, each with its column's key (-1 outside columns). A part cut
    // from a wider one across (a run) is judged for tables against the width of the text around it.
    void segment(Pieces part, int column, qreal around = 0.0)
    {
        if (part.empty()) {
            return;
        }
        std::sort(part.begin(), part.end(), [](const Piece* a, const Piece* b) {
            return a->rect.y() != b->rect.y() ? a->rect.y() < b->rect.y() : a->source < b->source;
        });
        qreal from = part.front()->rect.x();
        qreal to = right(part.front()->rect);
        for (const Piece* p : part) {
            from = qMin(from, p->rect.x());
            to = qMax(to, right(p->rect));
        }
        const QList<Band> runs =
            joinAtBlankLines(part, joinStrips(part, strips(part, from, to), from, to), from, to);
        if (runs.size() > 1) {
            for (const Band& run : runs) {
                segment(Pieces(part.begin() + run.begin, part.begin() + run.end), column,
                        qMax(around, to - from));
            }
            return;
        }
        // Column gaps have kMinColumnLines lines on either side: fewer beside a gap make a wide word
        // space's or a row's, not a column's.
        QList<Interval> gaps;
        for (const Interval& gap : interior(runs.first().blanks, from, to)) {
            if (sideLines(part, gap, true) >= kMinColumnLines &&
                sideLines(part, gap, false) >= kMinColumnLines) {
                gaps.append(gap);
            }
        }
        if (gaps.isEmpty()) {
            emitRows(part, column);
            return;
        }
        std::vector<Pieces> columns = cutAt(part, gaps);
        const qreal width = qMax(around, to - from);
        if (isTable(columns, width)) {
            emitTable(part, from, to);
            return;
        }
        // A table beside other columns (a contents block's numbers, titles and pages beside the next
        // block) is apart from them by the widest gap: each side is read on its own.
        int widest = 0;
        for (int k = 1; k < gaps.size(); ++k) {
            if (gaps.at(k).right - gaps.at(k).left > gaps.at(widest).right - gaps.at(widest).left) {
                widest = k;
            }
        }
        const std::vector<Pieces> sides = cutAt(part, {gaps.at(widest)});
        const auto sideIsTable = [&](int begin, int end) {
            return end - begin > 1 &&
                   isTable(std::vector<Pieces>(columns.begin() + begin, columns.begin() + end), width);
        };
        if (sideIsTable(0, widest + 1) || sideIsTable(widest + 1, int(columns.size()))) {
            for (const Pieces& side : sides) {
                segment(side, m_nextColumn++);
            }
            return;
        }
        for (Pieces& c : columns) {
            segment(std::move(c), m_nextColumn++);
        }
    }

    struct Placed
    {
        const Piece* piece;
        int column;
    };
    const std::vector<Placed>& order() const { return m_order; }
    bool hasColumns() const { return m_nextColumn > 0; }

private:
    // The part (sorted by top) cut at every blank band across its width.
    QList<Band> strips(const Pieces& part, qreal from, qreal to) const
    {
        QList<Band> strips;
        const qreal minGutter = kMinGutter * m_h;
        int begin = 0;
        qreal stripBottom = bottom(part.front()->rect);
        qreal above = 0.0;
        for (int i = 1; i <= int(part.size()); ++i) {
            if (i < int(part.size()) && part.at(std::size_t(i))->rect.y() <= stripBottom) {
                stripBottom = qMax(stripBottom, bottom(part.at(std::size_t(i))->rect));
                continue;
            }
            Band strip;
            strip.begin = begin;
            strip.end = i;
            strip.above = above;
            Pieces byLeft(part.begin() + begin, part.begin() + i);
            std::sort(byLeft.begin(), byLeft.end(),
                      [](const Piece* a, const Piece* b) { return a->rect.x() < b->rect.x(); });
            strip.left = byLeft.front()->rect.x();
            strip.right = strip.left;
            for (const Piece* p : byLeft) {
                strip.right = qMax(strip.right, right(p->rect));
            }
            strip.blanks = blankIntervals(byLeft, from, to, minGutter);
            strip.lines = distinctLines(byLeft);
            if (strip.lines >= kMinColumnLines) {
                strip.blanks = withNarrowedGutters(byLeft, strip, from, to);
            }
            strips.append(strip);
            if (i < int(part.size())) {
                above = part.at(std::size_t(i))->rect.y() - stripBottom;
                stripBottom = bottom(part.at(std::size_t(i))->rect);
                begin = i;
            }
        }
        return strips;
    }

    // The part's pieces between the gaps (left to right), left to right.
    static std::vector<Pieces> cutAt(const Pieces& part, const QList<Interval>& gaps)
    {
        std::vector<Pieces> columns(std::size_t(gaps.size()) + 1);
        for (const Piece* p : part) {
            int k = 0;
            while (k < gaps.size() && p->rect.x() >= gaps.at(k).right) {
                ++k;
            }
            columns[std::size_t(k)].push_back(p);
        }
        return columns;
    }

    // The strip's blanks, and the gutters that one of its lines narrows below kMinGutter (an overfull
    // line's last word pokes into it) but leaves kMinClearance of: the gutter of the other lines.
    QList<Interval> withNarrowedGutters(const Pieces& byLeft, const Band& strip, qreal from, qreal to) const
    {
        const qreal minGutter = kMinGutter * m_h;
        QList<Interval> blanks = strip.blanks;
        for (const Interval& clear :
             interior(blankIntervals(byLeft, from, to, kMinClearance * m_h), strip.left, strip.right)) {
            if (clear.right - clear.left >= minGutter) {
                continue;
            }
            // The lines of the words beside the narrow gap: one of them narrows it.
            std::vector<int> candidates;
            for (const Piece* p : byLeft) {
                // The interval's ends are these words' own edges, copied exactly.
                if (TextOrder::right(p->rect) == clear.left || p->rect.x() == clear.right) {
                    candidates.push_back(p->line);
                }
            }
            for (int line : candidates) {
                Pieces others;
                for (const Piece* p : byLeft) {
                    if (p->line != line) {
                        others.push_back(p);
                    }
                }
                bool found = false;
                for (const Interval& gap :
                     interior(blankIntervals(others, from, to, minGutter), strip.left, strip.right)) {
                    if (gap.left <= clear.left && clear.right <= gap.right) {
                        blanks.append(gap);
                        found = true;
                    }
                }
                if (found) {
                    break;
                }
            }
        }
        std::sort(blanks.begin(), blanks.end(),
                  [](const Interval& a, const Interval& b) { return a.left < b.left; });
        QList<Interval> merged;
        for (const Interval& b : std::as_const(blanks)) {
            if (!merged.isEmpty() && b.left <= merged.last().right) {
                merged.last().right = qMax(merged.last().right, b.right);
            } else {
                merged.append(b);
            }
        }
        return merged;
    }

    // Distinct lines of the part's pieces left (or right) of the gap.
    static int sideLines(const Pieces& part, const Interval& gap, bool leftSide)
    {
        Pieces side;
        for (const Piece* p : part) {
            if ((p->rect.x() < gap.right) == leftSide) {
                side.push_back(p);
            }
        }
        return distinctLines(side);
    }

    // The column gaps of a run; -1 for a single line, whose word spaces and number gaps (a numbered
    // heading's) may be wide but say nothing about columns yet.
    static qsizetype gapCount(const Band& run)
    {
        return run.lines < 2 ? -1 : interior(run.blanks, run.left, run.right).size();
    }

    static Band joined(const Band& a, const Band& b, const QList<Interval>& blanks)
    {
        Band run = a;
        run.end = b.end;
        run.blanks = blanks;
        run.left = qMin(a.left, b.left);
        run.right = qMax(a.right, b.right);
        run.lines = a.lines + b.lines;
        return run;
    }

    // A lone line in the middle of the part: a title or a caption, whatever gaps it leaves clear.
    bool isCentredLine(const Band& band, qreal from, qreal to) const
    {
        return band.lines == 1 && interior(band.blanks, band.left, band.right).isEmpty() &&
               band.left - from >= kMinGutter * m_h &&
               qAbs((band.left - from) - (to - band.right)) <= kRaggedEdge * m_h;
    }

    // Neighbouring strips, apart by less than a blank line, join while they share a column gap (lines of one
    // column only where the other has ended or holds a figure, a heading above columns), or while neither
    // has any (lines of a paragraph). A centred lone line (a title, a caption) shares none. A strip in
    // heading type with text on both sides of a gap it shares with the strip below, and on both sides of
    // none that it shares with the run above, heads the columns below (a row of headings): it starts a run.
    QList<Band> joinStrips(const Pieces& part, const QList<Band>& strips, qreal from, qreal to) const
    {
        const qreal minGutter = kMinGutter * m_h;
        QList<Band> runs;
        for (int k = 0; k < strips.size(); ++k) {
            const Band& strip = strips.at(k);
            if (runs.isEmpty() || strip.above >= kBlankLine * m_h) {
                runs.append(strip);
                continue;
            }
            Band& run = runs.last();
            const QList<Interval> blanks = intersect(run.blanks, strip.blanks, minGutter);
            const bool centred = isCentredLine(run, from, to) || isCentredLine(strip, from, to);
            const QList<Interval> shared =
                centred ? QList<Interval>()
                        : interior(blanks, qMin(run.left, strip.left), qMax(run.right, strip.right));
            const bool paragraph = shared.isEmpty() && gapCount(run) <= 0 &&
                                   interior(strip.blanks, strip.left, strip.right).isEmpty();
            const bool heads =
                !shared.isEmpty() && k + 1 < strips.size() && strips.at(k + 1).above < kBlankLine * m_h &&
                !spansAny(strip, shared) &&
                spansAny(strip, interior(intersect(strip.blanks, strips.at(k + 1).blanks, minGutter),
                                         strips.at(k + 1).left, strips.at(k + 1).right)) &&
                isHeadingType(part, strip);
            if ((!shared.isEmpty() && !heads) || paragraph) {
                run = joined(run, strip, blanks);
            } else {
                runs.append(strip);
            }
        }
        return runs;
    }

    // Whether most of the band's words are set in type of kHeadingType text heights or more.
    bool isHeadingType(const Pieces& part, const Band& band) const
    {
        QList<qreal> heights;
        for (int i = band.begin; i < band.end; ++i) {
            heights.append(part.at(std::size_t(i))->rect.height());
        }
        return upperMedian(heights) >= kHeadingType * m_h;
    }

    // Whether the band has text on both sides of one of the gaps.
    static bool spansAny(const Band& band, const QList<Interval>& gaps)
    {
        return std::any_of(gaps.begin(), gaps.end(), [&](const Interval& gap) {
            return band.left < gap.left && gap.right < band.right;
        });
    }

    // Runs apart by a blank line join when both are columns sharing a gap (and the run below keeps all of
    // its own): the columns go on under paragraph or section breaks that happen to meet. When the run
    // below starts with text on one side only (a heading) under kNewBlockBand or more, the library's flow
    // order decides whether it starts new columns: they go on when that order reads the left column below
    // before the right column above. A lone line at the part's top or bottom, or a centred one, never joins.
    QList<Band> joinAtBlankLines(const Pieces& part, const QList<Band>& runs, qreal from, qreal to) const
    {
        const qreal minGutter = kMinGutter * m_h;
        QList<Band> joinedRuns;
        for (int r = 0; r < runs.size(); ++r) {
            const Band& run = runs.at(r);
            if (joinedRuns.isEmpty() || run.above < kBlankLine * m_h) {
                joinedRuns.append(run);
                continue;
            }
            const bool aboveAtTop = joinedRuns.size() == 1 && joinedRuns.first().end == run.begin &&
                                    joinedRuns.first().begin == runs.first().begin &&
                                    joinedRuns.first().end == runs.first().end;
            const bool atBottom = r == runs.size() - 1;
            Band& above = joinedRuns.last();
            const QList<Interval> blanks = intersect(above.blanks, run.blanks, minGutter);
            const qreal left = qMin(above.left, run.left);
            const qreal right = qMax(above.right, run.right);
            const QList<Interval> gaps = interior(blanks, left, right);
            const bool columns = !isCentredLine(above, from, to) && !isCentredLine(run, from, to) &&
                                 (above.lines >= kMinLinesAcrossBlankLine || !aboveAtTop) &&
                                 (run.lines >= kMinLinesAcrossBlankLine || !atBottom) && !gaps.isEmpty() &&
                                 (gapCount(run) < 0 || gaps.size() == gapCount(run) || beside(run, gaps));
            if (columns && continuesBelow(part, above, run, gaps.first())) {
                above = joined(above, run, blanks);
            } else {
                joinedRuns.append(run);
            }
        }
        return joinedRuns;
    }

    // A run of text on one side of the gaps only: a column's lines beside the other column's blank space.
    static bool beside(const Band& run, const QList<Interval>& gaps)
    {
        return gapCount(run) == 0 && (run.left >= gaps.last().right || run.right <= gaps.first().left);
    }

    bool continuesBelow(const Pieces& part, const Band& above, const Band& below, const Interval& gap) const
    {
        int firstLine = std::numeric_limits<int>::max();
        for (int i = below.begin; i < below.end; ++i) {
            firstLine = qMin(firstLine, part.at(std::size_t(i))->line);
        }
        bool leftSide = false;
        bool rightSide = false;
        Pieces leftBelow;
        for (int i = below.begin; i < below.end; ++i) {
            const Piece* p = part.at(std::size_t(i));
            const bool isLeft = p->rect.x() < gap.left;
            if (p->line == firstLine) {
                (isLeft ? leftSide : rightSide) = true;
            }
            if (isLeft) {
                leftBelow.push_back(p);
            }
        }
        if ((leftSide && rightSide) || below.above < kNewBlockBand * m_h) {
            return true;
        }
        Pieces rightAbove;
        for (int i = above.begin; i < above.end; ++i) {
            if (part.at(std::size_t(i))->rect.x() >= gap.right) {
                rightAbove.push_back(part.at(std::size_t(i)));
            }
        }
        return leftBelow.empty() || rightAbove.empty() || medianSource(leftBelow) < medianSource(rightAbove);
    }

    // Rows of aligned cells: every column but one at most is a cell column, and at least one of them holds
    // figures. (The library's flow order lists a table column by column: no evidence here.)
    bool isTable(const std::vector<Pieces>& columns, qreal width) const
    {
        // Each column's distinct lines and extent across, and how many columns each line reaches.
        std::unordered_map<int, int> columnsOfLine;
        std::vector<std::vector<int>> linesOf(columns.size());
        std::vector<Interval> extents;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            std::vector<int>& lines = linesOf[k];
            Interval extent{columns[k].front()->rect.x(), columns[k].front()->rect.x()};
            for (const Piece* p : columns[k]) {
                lines.push_back(p->line);
                extent.left = qMin(extent.left, p->rect.x());
                extent.right = qMax(extent.right, TextOrder::right(p->rect));
            }
            std::sort(lines.begin(), lines.end());
            lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
            for (int line : lines) {
                ++columnsOfLine[line];
            }
            extents.push_back(extent);
        }
        int cells = 0;
        bool figures = false;
        int minCellLines = std::numeric_limits<int>::max();
        std::vector<bool> cell;
        std::vector<bool> numbers;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const Pieces& c = columns[k];
            const std::vector<int>& lines = linesOf[k];
            std::vector<int> figureLines;
            std::vector<int> wordLines;
            for (const Piece* p : c) {
                (p->figure ? figureLines : wordLines).push_back(p->line);
            }
            std::sort(figureLines.begin(), figureLines.end());
            const qreal lineCount = qreal(lines.size());
            const qsizetype figureCount =
                std::unique(figureLines.begin(), figureLines.end()) - figureLines.begin();
            const int level = int(
                std::count_if(lines.begin(), lines.end(), [&](int line) { return columnsOfLine[line] > 1; }));
            std::sort(wordLines.begin(), wordLines.end());
            const qsizetype numberOnlyLines =
                qsizetype(lines.size()) -
                (std::unique(wordLines.begin(), wordLines.end()) - wordLines.begin());
            numbers.push_back(qreal(numberOnlyLines) >= kMinNumberShare * lineCount);
            if (extents[k].right - extents[k].left < kMaxCellShare * width &&
                qreal(c.size()) <= kMaxCellWords * lineCount && level >= kMinLevelShare * lineCount) {
                cell.push_back(true);
                ++cells;
                minCellLines = qMin(minCellLines, int(lines.size()));
                figures = figures ||
                          (lineCount >= kMinColumnLines && qreal(figureCount) >= kMinNumberShare * lineCount);
            } else {
                cell.push_back(false);
            }
        }
        const bool longRows = cells == int(columns.size()) && minCellLines >= kMinTableRows;
        if (!(figures || longRows) || cells + 1 < int(columns.size())) {
            return false;
        }
        // Two lists side by side, apart at the page's middle and reaching across kIndexSpan of its text, are
        // an index's columns, unless only the second is a cell column of numbers alone: titles and their page
        // numbers, prices or equation numbers (an index's entries hold a word beside their numbers).
        if (columns.size() != 2) {
            return true;
        }
        const Interval& first = extents.front();
        const Interval& second = extents.back();
        const qreal middle = m_pageLeft + kPageMiddle * m_pageWidth;
        const bool index = first.right <= middle && middle <= second.left &&
                           second.right - first.left >= kIndexSpan * m_pageWidth;
        return !index || (!cell.front() && cell.back() && numbers.back());
    }

    // A table's rows top to bottom, each across.
    void emitTable(const Pieces& part, qreal from, qreal to)
    {
        for (const Band& strip : strips(part, from, to)) {
            emitRows(Pieces(part.begin() + strip.begin, part.begin() + strip.end), -1);
        }
    }

    // Lines top to bottom, each left to right.
    void emitRows(Pieces part, int column)
    {
        std::sort(part.begin(), part.end(), [](const Piece* a, const Piece* b) {
            if (a->line != b->line) {
                return a->line < b->line;
            }
            return a->rect.x() != b->rect.x() ? a->rect.x() < b->rect.x() : a->first < b->first;
        });
        for (const Piece* p : part) {
            m_order.push_back({p, column});
        }
    }

    qreal m_h;
    qreal m_pageLeft;
    qreal m_pageWidth;
    int m_nextColumn = 0;
    std::vector<Placed> m_order;
};

} // namespace

BlockOrder segmentPage(const Placement& placement, const QList<TextFragment>& fragments, qreal medianHeight,
                       const QRectF& bounds)
{
    BlockOrder order;
    if (fragments.isEmpty()) {
        return order;
    }
    const std::vector<Piece> pieces = piecesOf(placement, fragments);
    Pieces all;
    all.reserve(pieces.size());
    for (const Piece& p : pieces) {
        all.push_back(&p);
    }
    Segmenter segmenter(medianHeight > 0.0 ? medianHeight : 1.0, bounds);
    segmenter.segment(std::move(all), -1);

    // Neighbouring words of one fragment and one column make one fragment again, a range of the fragment's
    // positions; columns are numbered in order of their first words.
    QHash<int, int> numbers;
    const bool columns = segmenter.hasColumns();
    const std::vector<Segmenter::Placed>& placed = segmenter.order();
    order.fragments.reserve(qsizetype(placed.size()));
    for (std::size_t i = 0; i < placed.size();) {
        const Piece* first = placed.at(i).piece;
        const int key = placed.at(i).column;
        int last = first->last;
        std::size_t j = i + 1;
        while (j < placed.size() && placed.at(j).column == key &&
               placed.at(j).piece->fragment == first->fragment && placed.at(j).piece->first == last + 1) {
            last = placed.at(j++).piece->last;
        }
        const TextFragment& source = fragments.at(first->fragment);
        TextFragment f;
        f.lineIndex = source.lineIndex;
        f.first = source.first + first->first;
        f.last = source.first + last;
        if (f.first == source.first && f.last == source.last) {
            f.rect = source.rect;
        } else {
            for (int p = f.first; p <= f.last; ++p) {
                const PlacedCharacter& c = placement.at(p);
                if (countsForGeometry(c)) {
                    f.rect |= c.itemRect;
                }
            }
            for (std::size_t k = i; k < j; ++k) {
                if (f.rect.isNull()) {
                    f.rect = placed.at(k).piece->rect;
                }
            }
        }
        if (!columns) {
            f.column = 0;
        } else if (key < 0) {
            f.column = -1;
            f.spanning = true;
        } else {
            const auto number = numbers.constFind(key);
            f.column = number != numbers.constEnd() ? *number : int(numbers.size());
            if (number == numbers.constEnd()) {
                numbers.insert(key, f.column);
                order.columnRects.append(QRectF());
            }
            order.columnRects[f.column] |= f.rect;
        }
        order.fragments.append(f);
        i = j;
    }
    if (!columns) {
        order.columnRects.append(bounds);
    }
    for (QRectF& r : order.columnRects) {
        if (columns && !r.isNull()) {
            r = r.adjusted(-kColumnMargin, 0.0, kColumnMargin, 0.0);
        }
    }
    return order;
}

namespace {

// The stream's evidence is used only while it covers the page and reads it plainly (see the top):
// positioned characters the drawing places, at least.
constexpr double kMinDrawnShare = 0.9;
// Pieces drawn in the middle of another piece (one drawn in parts, the parts apart), at most.
constexpr double kMaxInterleavedShare = 0.2;
// A row read across: a piece, then one on its right starting at least kAcrossStart of the page's width
// further right, not a table's row (see isTableRow). From kMinAcrossRows such rows in a row, most of them
// with right sides of their own (a table's column of values repeats them), over kMinAcrossShare of the
// page's lines, the stream reads two columns line by line across.
constexpr qreal kAcrossStart = 0.45;
constexpr int kMinAcrossRows = 3;
constexpr double kMinAcrossShare = 0.3;
// Blocks side by side count from this many pieces each.
constexpr int kMinSideLines = 2;
// Cuts where the stream draws the words on the right before those on the left: at most this many, unless
// there are more cuts the other way.
constexpr int kMaxBackwardCuts = 2;
// Margin notes: the text's lines are those wider than this share of the page, kMinWideLines of them at
// least.
constexpr qreal kWideLine = 0.5;
constexpr int kMinWideLines = 3;
// A fragment the stream would cut into this many pieces or more is drawn in turns with other text, word by
// word: a formula's line when what is drawn between its pieces lies in its band, reaching at most
// kFormulaReach text heights above or below it; else it is read whole, and from kMinInterleavedLines such
// lines the page is segmented.
constexpr int kMaxPiecesOfFragment = 4;
constexpr int kMinInterleavedLines = 2;
constexpr qreal kFormulaReach = 2.0;
// A glyph this many times the height of its neighbour is of another size.
constexpr qreal kOtherSize = 2.0;
// A header or footer stands apart from the text by more than this many text heights.
constexpr qreal kBandGap = 1.0;
// A column beside a band across the page stays this many text heights blank above or below it where one
// side of parallel columns waits for the other.
constexpr qreal kPassageGap = 3.0;
// A piece continues the block of the piece before it in the stream from at most this many text heights
// below it, overlapping it across by half the narrower one.
constexpr qreal kBlockGap = 4.0;

struct StreamPiece
{
    int first = 0; // positions of Placement::order
    int last = -1;
    int key = -1; // the first drawn of its characters; -1 when none is drawn
    int lastDrawn = -1;
    int sequence = 0; // in visual order, lines top to bottom and each left to right
    int lineIndex = -1;
    int fragment = -1; // index of the fragment it was cut from
    QRectF rect;
};

// Whether b, drawn right after a, goes on with a's block: below it (or level), near, and across half the
// narrower of the two.
bool continuesBlock(const QRectF& a, const QRectF& b, qreal height)
{
    const qreal overlap = qMin(right(a), right(b)) - qMax(a.x(), b.x());
    return overlap >= 0.5 * qMin(a.width(), b.width()) && b.y() >= a.y() - 0.5 * height &&
           b.y() - bottom(a) <= kBlockGap * height;
}

// Adds to the piece's drawn places and rectangle a character of it.
inline void addCharacter(StreamPiece& piece, const PlacedCharacter& c)
{
    if (c.drawn >= 0) {
        piece.key = piece.key < 0 ? c.drawn : qMin(piece.key, c.drawn);
        piece.lastDrawn = qMax(piece.lastDrawn, c.drawn);
    }
    if (countsForGeometry(c)) {
        unite(piece.rect, c.itemRect);
    }
}

// Appends a piece of a fragment, measured already (by addCharacter) or, without measured, from its
// characters first to last.
void addPiece(const Placement& placement, const TextFragment& fragment, int fragmentIndex, int first,
              int last, std::vector<StreamPiece>& pieces, const StreamPiece* measured = nullptr)
{
    StreamPiece piece;
    if (measured != nullptr) {
        piece = *measured;
    } else {
        for (int p = first; p <= last; ++p) {
            addCharacter(piece, placement.at(p));
        }
    }
    piece.first = first;
    piece.last = last;
    piece.sequence = int(pieces.size());
    piece.lineIndex = fragment.lineIndex;
    piece.fragment = fragmentIndex;
    if (piece.rect.isNull()) {
        piece.rect = fragment.rect;
    }
    pieces.push_back(piece);
}

// Whether a piece's text reads right to left (Hebrew, Arabic): its first character's direction.
bool readsRightToLeft(const Placement& placement, const StreamPiece& piece)
{
    return placement.at(piece.first).rightToLeft;
}

// Whether a piece holds digits alone besides white space: a line's number.
bool digitsOnly(const Placement& placement, const StreamPiece& piece)
{
    for (int p = piece.first; p <= piece.last; ++p) {
        const PlacedCharacter& c = placement.at(p);
        if (!c.whitespace && !c.digit) {
            return false;
        }
    }
    return true;
}

// A line's marker drawn after the line (a line number, a term set in the margin): a piece drawn right
// after all the other pieces of its visual line, left of them all, narrower than they are together and
// level with them (its middle within their height, not a line beside subscripts), and followed by text on
// its right or reaching past the margin (not by more of the margin under it: a stack of notes, which the
// margin notes signal judges). It goes before the line, read as if drawn just before it. With numbersOnly,
// only markers of digits (line numbers) move: a term drawn beside a line inside its paragraph is a note in
// the margin, read before the paragraph (repairMarginNotes), and only the terms left after that move here.
void repairMarkers(const Placement& placement, std::vector<StreamPiece>& pieces, bool numbersOnly)
{
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        const StreamPiece& marker = pieces[k];
        const qreal edge = right(marker.rect);
        if (readsRightToLeft(placement, marker) || (numbersOnly && !digitsOnly(placement, marker))) {
            continue;
        }
        std::size_t line = k;
        while (line > 0 && pieces[line - 1].lineIndex == marker.lineIndex &&
               pieces[line - 1].rect.x() >= edge) {
            --line;
        }
        if (line == k || (line > 0 && pieces[line - 1].lineIndex == marker.lineIndex)) {
            continue;
        }
        QRectF rest;
        for (std::size_t j = line; j < k; ++j) {
            rest |= pieces[j].rect;
        }
        const qreal middle = marker.rect.y() + 0.5 * marker.rect.height();
        // Once the notes in the margin are read before their paragraphs, a note under the term is no stack.
        const bool stacked = numbersOnly && k + 1 < pieces.size() && pieces[k + 1].rect.x() < edge &&
                             right(pieces[k + 1].rect) <= rest.x();
        if (stacked || marker.rect.width() >= rest.width() || middle < rest.y() || middle > bottom(rest)) {
            continue;
        }
        pieces[k].key = pieces[line].key;
        pieces[k].lastDrawn = pieces[line].key;
        std::rotate(pieces.begin() + std::ptrdiff_t(line), pieces.begin() + std::ptrdiff_t(k),
                    pieces.begin() + std::ptrdiff_t(k) + 1);
    }
}

// The words of every fragment, as wordsOf gives them, found once for all the steps that look at words.
struct FragmentWords
{
    const QList<TextFragment>& fragments;
    std::vector<Word> words;
    std::vector<std::size_t> start; // fragment i's words: start[i] to start[i + 1] - 1 of words
};

// Whether what the stream draws between the first and the last drawn characters of a fragment, apart from
// the fragment's own, lies in the fragment's band, reaching at most kFormulaReach text heights beyond it: a
// formula's raised and lowered parts (a fraction's numerator and denominator) drawn in turns with its
// baseline. A gloss under each word lies wholly above or below the line, columns drawn whole reach far.
// drawnAt maps a drawn place to its position, -1 for none.
bool drawnInTurnsWithinBand(const Placement& placement, const TextFragment& fragment,
                            const std::vector<int>& drawnAt, qreal height)
{
    int firstDrawn = std::numeric_limits<int>::max();
    int lastDrawn = -1;
    for (int p = fragment.first; p <= fragment.last; ++p) {
        const int d = placement.at(p).drawn;
        if (d >= 0) {
            firstDrawn = qMin(firstDrawn, d);
            lastDrawn = qMax(lastDrawn, d);
        }
    }
    const qreal top = fragment.rect.y() - kFormulaReach * height;
    const qreal foot = bottom(fragment.rect) + kFormulaReach * height;
    QRectF between;
    for (int d = firstDrawn + 1; d < lastDrawn; ++d) {
        const int p = drawnAt[std::size_t(d)];
        if (p < 0 || (p >= fragment.first && p <= fragment.last)) {
            continue;
        }
        const PlacedCharacter& c = placement.at(p);
        if (countsForGeometry(c) && !c.whitespace) {
            // Out of reach ends the look at once: a line drawn in turns with a whole column is not read
            // through.
            if (c.itemRect.y() < top || bottom(c.itemRect) > foot) {
                return false;
            }
            between |= c.itemRect;
        }
    }
    return !between.isNull() && bottom(between) > fragment.rect.y() && between.y() < bottom(fragment.rect);
}

// Moves the pieces of the topmost line to the front when the stream draws them after everything else (a
// running header drawn last), and those of the bottom line to the end when it draws them before everything
// else (a footer drawn first); only a line standing apart from the text by kBandGap text heights.
void repairBands(std::vector<StreamPiece>& pieces, qreal height)
{
    if (pieces.size() < 3) {
        return;
    }
    int topLine = pieces.front().lineIndex;
    int bottomLine = topLine;
    for (const StreamPiece& piece : pieces) {
        topLine = qMin(topLine, piece.lineIndex);
        bottomLine = qMax(bottomLine, piece.lineIndex);
    }
    if (topLine == bottomLine) {
        return;
    }
    const auto standsApart = [&](int line, bool top) {
        qreal bandEdge = top ? -std::numeric_limits<qreal>::max() : std::numeric_limits<qreal>::max();
        qreal restEdge = top ? std::numeric_limits<qreal>::max() : -std::numeric_limits<qreal>::max();
        for (const StreamPiece& piece : pieces) {
            if (piece.lineIndex == line) {
                bandEdge = top ? qMax(bandEdge, bottom(piece.rect)) : qMin(bandEdge, piece.rect.y());
            } else {
                restEdge = top ? qMin(restEdge, piece.rect.y()) : qMax(restEdge, bottom(piece.rect));
            }
        }
        return top ? restEdge - bandEdge > kBandGap * height : bandEdge - restEdge > kBandGap * height;
    };
    const bool top = standsApart(topLine, true);
    const bool foot = standsApart(bottomLine, false);
    // The body: every line but the top and bottom ones, which the stream may draw in either order.
    const auto isBody = [&](const StreamPiece& p) {
        return p.lineIndex != topLine && p.lineIndex != bottomLine;
    };
    std::size_t firstBody = pieces.size();
    std::size_t lastBody = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (isBody(pieces[k])) {
            firstBody = qMin(firstBody, k);
            lastBody = k;
        }
    }
    if (firstBody == pieces.size()) {
        return;
    }
    // A header drawn after all the text goes before it, a footer drawn before all of it goes after it.
    const auto drawnAfterBody = [&](int line) {
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (pieces[k].lineIndex == line && k < lastBody) {
                return false;
            }
        }
        return true;
    };
    const auto drawnBeforeBody = [&](int line) {
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (pieces[k].lineIndex == line && k > firstBody) {
                return false;
            }
        }
        return true;
    };
    const bool moveHeader = top && drawnAfterBody(topLine);
    const bool moveFooter = foot && drawnBeforeBody(bottomLine);
    if (!moveHeader && !moveFooter) {
        return;
    }
    const auto rank = [&](const StreamPiece& p) {
        if (moveHeader && p.lineIndex == topLine) {
            return 0;
        }
        if (moveFooter && p.lineIndex == bottomLine) {
            return 2;
        }
        return 1;
    };
    std::stable_sort(pieces.begin(), pieces.end(),
                     [&](const StreamPiece& a, const StreamPiece& b) { return rank(a) < rank(b); });
}

// A piece cut at a gutter inside it: its part on the left (positions first to leftLast) and the first
// position of the part on the right.
struct GutterSplit
{
    QRectF left;
    int leftLast = -1;
    int rightFirst = -1;
};

// The part of a piece left of the first gap between its words at least kMinGutter text heights wide that
// starts kAcrossStart of the page's width or more right of the piece's start; none without such a gap.
std::optional<GutterSplit> leftOfGutter(const Placement& placement, const StreamPiece& piece, qreal height,
                                        const QRectF& bounds, const FragmentWords& known)
{
    if (piece.rect.width() < kAcrossStart * bounds.width()) {
        return std::nullopt;
    }
    GutterSplit split;
    bool found = false;
    const auto visit = [&](const Word& word) {
        if (word.rect.isNull()) {
            return true;
        }
        if (!split.left.isNull() && word.rect.x() - right(split.left) >= kMinGutter * height &&
            word.rect.x() - piece.rect.x() >= kAcrossStart * bounds.width()) {
            split.rightFirst = word.first;
            found = true;
            return false;
        }
        unite(split.left, word.rect);
        split.leftLast = word.last;
        return true;
    };
    // A piece that is its whole fragment has the fragment's words; a part of one is read again.
    const TextFragment& fragment = known.fragments.at(piece.fragment);
    if (piece.first == fragment.first && piece.last == fragment.last) {
        for (std::size_t k = known.start[std::size_t(piece.fragment)];
             k < known.start[std::size_t(piece.fragment) + 1] && visit(known.words[k]); ++k) {
        }
    } else {
        visitWords(placement, piece.first, piece.last, visit);
    }
    if (found) {
        return split;
    }
    return std::nullopt;
}

// The last position of positions first to last before the first gap between words of kMinGutter text
// heights (the next gutter, or a table's next cell): the column's line that starts at first.
int endOfStretch(const Placement& placement, int first, int last, qreal height)
{
    QRectF previous;
    int end = last;
    bool cut = false;
    visitWords(placement, first, last, [&](const Word& word) {
        if (word.rect.isNull()) {
            return true;
        }
        if (!previous.isNull() && word.rect.x() - right(previous) >= kMinGutter * height) {
            cut = true;
            return false;
        }
        previous = word.rect;
        end = word.last;
        return true;
    });
    return cut ? end : last;
}

// Whether a row read across, its left side positions leftFirst to leftLast and its right side from
// rightFirst to rightLast, is a table's row, which a reader reads across as the stream does, rather than the
// lines of two columns: its left side holds cells apart by kMinGutter text heights (a gutter too wide for a
// line of text's word space), its right side holds no letter (page numbers, leaders, a rule drawn in
// glyphs), is a page number in roman numerals or a code line's comment, or its left side ends in a colon (a
// label, its value on the right).
bool isTableRow(const Placement& placement, int leftFirst, int leftLast, int rightFirst, int rightLast,
                qreal height)
{
    const QList<Word> left = wordsOf(placement, leftFirst, leftLast);
    QRectF previous;
    for (const Word& word : left) {
        if (word.rect.isNull()) {
            continue;
        }
        if (!previous.isNull() && word.rect.x() - right(previous) >= kMinGutter * height) {
            return true;
        }
        previous = word.rect;
    }
    const auto hasLetter = [&placement](int first, int last) {
        for (int p = first; p <= last; ++p) {
            const QString& text = placement.source.at(placement.at(p).sourceIndex).text;
            if (std::any_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.isLetter(); })) {
                return true;
            }
        }
        return false;
    };
    if (!hasLetter(rightFirst, rightLast)) {
        return true;
    }
    static const QRegularExpression pageNumber(QStringLiteral("^[ivxlcdm]+$"));
    static const QRegularExpression comment(QStringLiteral("^(%|#|//|--|;)"));
    const QString rightText = placement.text(rightFirst, rightLast).trimmed();
    const QString leftText = placement.text(leftFirst, leftLast).trimmed();
    return pageNumber.match(rightText).hasMatch() || comment.match(rightText).hasMatch() ||
           leftText.endsWith(QLatin1Char(':'));
}

// A heading drawn after the block under it (a box's title drawn after its contents) goes before the block:
// a piece right after a run of pieces that follow each other down, lying just above the run's first one and
// across it.
void repairHeadings(std::vector<StreamPiece>& pieces, qreal height)
{
    std::size_t start = 0;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        if (continuesBlock(pieces[k - 1].rect, pieces[k].rect, height)) {
            continue;
        }
        const QRectF& first = pieces[start].rect;
        const QRectF& heading = pieces[k].rect;
        const qreal overlap = qMin(right(first), right(heading)) - qMax(first.x(), heading.x());
        if (k - start >= 2 && bottom(heading) <= first.y() + 0.25 * height &&
            first.y() - bottom(heading) <= 2.0 * height &&
            overlap >= 0.5 * qMin(first.width(), heading.width())) {
            std::rotate(pieces.begin() + std::ptrdiff_t(start), pieces.begin() + std::ptrdiff_t(k),
                        pieces.begin() + std::ptrdiff_t(k) + 1);
            start = k + 1;
            ++k;
            continue;
        }
        start = k;
    }
}

// Whether the stream goes back up over a blank band across the whole page, reading text below the band
// before text above it (parallel columns, each drawn whole, that a reader takes passage by passage between
// the bands that run across both): two pieces at least read above the band, where one of the two columns,
// the one left below the band or the one gone back up to, leaves kPassageGap text heights blank beside the
// band (the shorter side of a passage waits for the longer one).
bool crossesBandUpwards(const std::vector<StreamPiece>& pieces, qreal height)
{
    std::vector<std::pair<qreal, qreal>> spans;
    spans.reserve(pieces.size());
    for (const StreamPiece& piece : pieces) {
        spans.emplace_back(piece.rect.y(), bottom(piece.rect));
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<qreal, qreal>> bands; // top and bottom of each blank band
    qreal reach = spans.empty() ? 0.0 : spans.front().second;
    for (std::size_t k = 1; k < spans.size(); ++k) {
        if (spans[k].first - reach >= kBlankLine * height) {
            bands.emplace_back(reach, spans[k].first);
        }
        reach = qMax(reach, spans[k].second);
    }
    // How far the text of the column of a piece (the pieces overlapping it across) stays from a band, on the
    // side where it stays farther.
    const auto blankBeside = [&pieces](const QRectF& of, const std::pair<qreal, qreal>& band) {
        qreal above = std::numeric_limits<qreal>::max();
        qreal under = std::numeric_limits<qreal>::max();
        for (const StreamPiece& piece : pieces) {
            if (qMin(right(of), right(piece.rect)) <= qMax(of.x(), piece.rect.x())) {
                continue;
            }
            if (bottom(piece.rect) <= band.first) {
                above = qMin(above, band.first - bottom(piece.rect));
            } else if (piece.rect.y() >= band.second) {
                under = qMin(under, piece.rect.y() - band.second);
            }
        }
        return qMax(above, under);
    };
    for (const auto& band : bands) {
        const StreamPiece* below = nullptr;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const StreamPiece& piece = pieces[k];
            if (piece.rect.y() >= band.second) {
                below = &piece;
                continue;
            }
            if (below == nullptr || bottom(piece.rect) > band.first) {
                continue;
            }
            // A lone piece the stream goes back up for (a page number in the margin drawn last) is no
            // passage; nor is a band that is only a blank line in both the column left below it and the
            // one gone back up to (columns of a list, or boxes, that happen to break level).
            if (k + 1 == pieces.size() || bottom(pieces[k + 1].rect) > band.first) {
                continue;
            }
            // The first time the stream goes back up over the band decides, so a page is scanned once a band.
            if (blankBeside(below->rect, band) > kPassageGap * height ||
                blankBeside(piece.rect, band) > kPassageGap * height) {
                return true;
            }
            break;
        }
    }
    return false;
}

// Whether the stream draws a block of left-to-right text after a block beside it on its right: runs of
// kMinSideLines pieces or more, each piece below the one before and overlapping it across, the two blocks
// sharing half the height of the taller one. A box beside only the foot of a taller one (a poster's grid of
// boxes, drawn box by box) is not a column beside it, nor is a block of digits alone (line numbers, drawn
// before or after the text they number), and on a page with any right-to-left text the right column is
// the first.
bool sideBySideRightFirst(const Placement& placement, const std::vector<StreamPiece>& pieces, qreal height,
                          const QRectF& bounds)
{
    // A page with right-to-left text (its running header, say, over an index of left-to-right commands)
    // sets its columns from the right: there the right one comes first.
    if (placement.rightToLeft) {
        return false;
    }
    struct Block
    {
        QRectF rect;
        std::size_t begin = 0; // its pieces, one after another from begin
        int pieces = 0;
    };
    std::vector<Block> blocks;
    const StreamPiece* previous = nullptr;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const StreamPiece& piece = pieces[k];
        // A line across the page (a running header, a title) belongs to no column.
        if (piece.rect.width() > 0.5 * bounds.width()) {
            previous = nullptr;
            continue;
        }
        const bool continues =
            previous != nullptr && piece.rect.y() >= previous->rect.y() &&
            piece.rect.y() - bottom(previous->rect) <= kBlockGap * height &&
            qMin(right(previous->rect), right(piece.rect)) - qMax(previous->rect.x(), piece.rect.x()) > 0.0;
        if (!continues) {
            blocks.push_back(Block());
            blocks.back().begin = k;
        }
        blocks.back().rect |= piece.rect;
        ++blocks.back().pieces;
        previous = &piece;
    }
    // Digits alone: a column of line numbers, drawn before or after the text they number, is no column.
    const auto numbers = [&](const Block& block) {
        for (std::size_t k = block.begin; k < block.begin + std::size_t(block.pieces); ++k) {
            if (!digitsOnly(placement, pieces[k])) {
                return false;
            }
        }
        return true;
    };
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& first = blocks[i];
        if (first.pieces < kMinSideLines) {
            continue;
        }
        for (std::size_t j = i + 1; j < blocks.size(); ++j) {
            const Block& later = blocks[j];
            const qreal shared =
                qMin(bottom(first.rect), bottom(later.rect)) - qMax(first.rect.y(), later.rect.y());
            if (later.pieces >= kMinSideLines && right(later.rect) <= first.rect.x() &&
                shared >= 0.5 * qMax(first.rect.height(), later.rect.height()) && !numbers(first) &&
                !numbers(later)) {
                return true;
            }
        }
    }
    return false;
}

// Notes in the margin beside one column of text, which the stream draws where they are anchored, between
// two lines of a paragraph or inside one (a described command's name beside the first line of its
// description, a side note beside the line that cites it): each is read before the paragraph it stands
// beside, which then reads whole. The text's stretch is that of its lines wider than kWideLine of the page
// (at least kMinWideLines of them), from their first quartile of left edges to their last of right edges;
// a note lies wholly outside it. A page has such notes when one is drawn level with the line drawn just
// before it, a line of the text (its pieces within the stretch as wide as the text's lines: a running
// header's page number stands beside no such line; level across half the lower of the two, as lines set
// close touch their neighbours), and the stream goes on with that line's paragraph after it; on the right,
// one line high, it ends that line's row (a contents' page number) and is none. There, words on the notes'
// side outside the stretch at an end of a piece, apart from the rest by more than its own word spaces (a
// note drawn with its line), become pieces of their own, and every run of pieces on one side outside the
// stretch drawn between two pieces of one paragraph (up to and with one followed by the rest of its own
// line) moves. A line goes on with the paragraph of the line above it when it lies just below it, no
// further right, and the line above had no room for its first word: a line ends short, justified or
// ragged, only where its paragraph does.
void repairMarginNotes(const Placement& placement, std::vector<StreamPiece>& pieces, qreal height,
                       const QRectF& bounds)
{
    QList<qreal> lefts;
    QList<qreal> rights;
    for (const StreamPiece& piece : pieces) {
        if (piece.rect.width() > kWideLine * bounds.width()) {
            lefts.append(piece.rect.x());
            rights.append(right(piece.rect));
        }
    }
    if (lefts.size() < kMinWideLines) {
        return;
    }
    // Quartiles, as a note set close to a line may join it and widen it.
    std::sort(lefts.begin(), lefts.end());
    std::sort(rights.begin(), rights.end());
    const qreal textLeft = lefts.at(lefts.size() / 4);
    const qreal textRight = rights.at(rights.size() - 1 - rights.size() / 4);
    const auto outsideRect = [&](const QRectF& r) {
        return right(r) < textLeft - 0.5 * height || r.x() > textRight + 0.5 * height;
    };
    const auto outside = [&](std::size_t k) {
        return outsideRect(pieces[k].rect);
    };
    QHash<int, QRectF> lineText; // each line's pieces within the stretch
    const auto measureLines = [&]() {
        lineText.clear();
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (!outside(k)) {
                lineText[pieces[k].lineIndex] |= pieces[k].rect;
            }
        }
    };
    measureLines();
    const auto restOfLineFollows = [&](std::size_t k) {
        return k + 1 < pieces.size() && pieces[k + 1].lineIndex == pieces[k].lineIndex;
    };
    // Whether the line whose first piece is b goes on with the paragraph of the line whose last piece is a.
    const auto sameParagraph = [&](std::size_t a, std::size_t b) {
        if (outside(a) || outside(b)) {
            return false;
        }
        const QRectF above = lineText.value(pieces[a].lineIndex);
        const QRectF here = lineText.value(pieces[b].lineIndex);
        if (!continuesBlock(above, here, height) || here.y() <= above.y() + 0.5 * height ||
            here.y() - bottom(above) >= 0.5 * height || here.x() > above.x() + 0.5 * height) {
            return false;
        }
        const QList<Word> words = wordsOf(placement, pieces[b].first, pieces[b].last);
        const qreal firstWord = words.isEmpty() ? 0.0 : words.first().rect.width();
        return textRight - right(above) < firstWord + height;
    };
    // The end of the notes drawn from k on (pieces outside the stretch on one side of it) between two pieces
    // of one paragraph; 0 when k starts none.
    const auto notesEnd = [&](std::size_t k) -> std::size_t {
        if (!outside(k) || outside(k - 1)) {
            return 0;
        }
        const bool left = right(pieces[k].rect) < textLeft;
        std::size_t end = k + 1;
        while (end < pieces.size() && outside(end) && (right(pieces[end].rect) < textLeft) == left &&
               !restOfLineFollows(end - 1)) {
            ++end;
        }
        // On the right, one line high and drawn right after the line it stands beside, it ends that line's
        // row (a contents' page number) and is read there.
        QRectF run;
        for (std::size_t n = k; n < end; ++n) {
            run |= pieces[n].rect;
        }
        const QRectF& line = pieces[k - 1].rect;
        if (!left && qMin(bottom(line), bottom(run)) - qMax(line.y(), run.y()) >= 0.5 * run.height()) {
            return 0;
        }
        return end < pieces.size() &&
                       (pieces[end].lineIndex == pieces[k - 1].lineIndex || sameParagraph(k - 1, end))
                   ? end
                   : 0;
    };
    // Whether the note at k stands level with the line drawn before it, a line of the text.
    const auto besideLine = [&](std::size_t k) {
        const QRectF& line = pieces[k - 1].rect;
        const QRectF& note = pieces[k].rect;
        return lineText.value(pieces[k - 1].lineIndex).width() > kWideLine * bounds.width() &&
               qMin(bottom(line), bottom(note)) - qMax(line.y(), note.y()) >=
                   0.5 * qMin(line.height(), note.height()) &&
               !restOfLineFollows(k) && notesEnd(k) > 0;
    };
    bool notesLeft = false;
    bool notesRight = false;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        if (besideLine(k)) {
            (right(pieces[k].rect) < textLeft ? notesLeft : notesRight) = true;
        }
    }
    if (!notesLeft && !notesRight) {
        return;
    }
    // A note set close to its line may be drawn with it in one piece: its words, on the notes' side, become a
    // piece of their own, placed where the stream draws them.
    const auto part = [&](const StreamPiece& whole, int first, int last) {
        StreamPiece piece = whole;
        piece.first = first;
        piece.last = last;
        piece.key = -1;
        piece.lastDrawn = -1;
        piece.rect = QRectF();
        for (int p = first; p <= last; ++p) {
            const PlacedCharacter& c = placement.at(p);
            if (c.drawn >= 0) {
                piece.key = piece.key < 0 ? c.drawn : qMin(piece.key, c.drawn);
                piece.lastDrawn = qMax(piece.lastDrawn, c.drawn);
            }
            if (countsForGeometry(c)) {
                piece.rect |= c.itemRect;
            }
        }
        piece.key = piece.key < 0 ? whole.key : piece.key;
        return piece;
    };
    std::vector<StreamPiece> split;
    split.reserve(pieces.size());
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const StreamPiece& piece = pieces[k];
        if (outside(k)) {
            split.push_back(piece);
            continue;
        }
        const QList<Word> words = wordsOf(placement, piece.first, piece.last);
        qsizetype from = 0;
        qsizetype to = words.size();
        while (notesLeft && from < to && !words.at(from).rect.isNull() &&
               right(words.at(from).rect) < textLeft - 0.5 * height) {
            ++from;
        }
        while (notesRight && to > from && !words.at(to - 1).rect.isNull() &&
               words.at(to - 1).rect.x() > textRight + 0.5 * height) {
            --to;
        }
        // Apart from the line by more than any space between the line's own words: a line running on into
        // the margin (a full-width block) keeps its words.
        qreal widest = 0.0;
        for (qsizetype w = from + 1; w < to; ++w) {
            widest = qMax(widest, words.at(w).rect.x() - right(words.at(w - 1).rect));
        }
        if (from >= to) {
            from = 0;
            to = words.size();
        }
        if (from > 0 && words.at(from).rect.x() - right(words.at(from - 1).rect) <= widest) {
            from = 0;
        }
        if (to < words.size() && words.at(to).rect.x() - right(words.at(to - 1).rect) <= widest) {
            to = words.size();
        }
        if (from == 0 && to == words.size()) {
            split.push_back(piece);
            continue;
        }
        if (from > 0) {
            split.push_back(part(piece, piece.first, words.at(from - 1).last));
        }
        if (from < to) {
            split.push_back(part(piece, words.at(from).first, words.at(to - 1).last));
        }
        if (to < words.size()) {
            split.push_back(part(piece, words.at(to).first, piece.last));
        }
    }
    if (split.size() > pieces.size()) {
        pieces = std::move(split);
        std::stable_sort(pieces.begin(), pieces.end(), [](const StreamPiece& a, const StreamPiece& b) {
            return std::tie(a.key, a.sequence) < std::tie(b.key, b.sequence);
        });
        measureLines();
    }
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        const std::size_t end = notesEnd(k);
        if (end == 0) {
            continue;
        }
        std::size_t start = k - 1;
        while (start > 0 && !outside(start - 1)) {
            if (pieces[start - 1].lineIndex != pieces[start].lineIndex && !sameParagraph(start - 1, start)) {
                break;
            }
            --start;
        }
        std::rotate(pieces.begin() + std::ptrdiff_t(start), pieces.begin() + std::ptrdiff_t(k),
                    pieces.begin() + std::ptrdiff_t(end));
        k = end - 1;
    }
}

} // namespace

std::optional<BlockOrder> streamOrder(const Placement& placement, const QList<TextFragment>& fragments,
                                      qreal medianHeight, const QRectF& bounds, const char** unusable)
{
    const auto fallBack = [unusable](const char* why) -> std::optional<BlockOrder> {
        if (unusable != nullptr) {
            *unusable = why;
        }
        return std::nullopt;
    };
    if (fragments.isEmpty()) {
        return fallBack("no text");
    }
    const qreal height = medianHeight > 0.0 ? medianHeight : 1.0;

    // Each word's first drawn character, and the words' ranks in drawing order.
    struct StreamWord
    {
        int first;
        int last;
        int key;
    };
    // One list for all fragments: fragment i's words are words[wordStart[i]] to words[wordStart[i + 1] - 1].
    std::vector<StreamWord> words;
    words.reserve(std::size_t(placement.order.size() / 4));
    std::vector<std::size_t> wordStart(std::size_t(fragments.size()) + 1, 0);
    FragmentWords known{fragments, {}, std::vector<std::size_t>(std::size_t(fragments.size()) + 1, 0)};
    known.words.reserve(words.capacity());
    // Each fragment measured as one piece: most are not cut.
    std::vector<StreamPiece> wholes(std::size_t(fragments.size()));
    int mostDrawn = -1;
    // A page holds more characters than the cache: each fragment's are read in one go, the counts of the
    // drawn share below with them.
    qsizetype positioned = 0;
    qsizetype drawn = 0;
    for (qsizetype i = 0; i < fragments.size(); ++i) {
        const TextFragment& f = fragments.at(i);
        for (int p = f.first; p <= f.last; ++p) {
            const PlacedCharacter& c = placement.at(p);
            if (countsForGeometry(c) && !c.whitespace) {
                ++positioned;
                drawn += c.drawn >= 0 ? 1 : 0;
            }
            addCharacter(wholes[std::size_t(i)], c);
        }
        wordStart[std::size_t(i)] = words.size();
        known.start[std::size_t(i)] = known.words.size();
        appendWords(placement, f.first, f.last, known.words);
        for (std::size_t k = known.start[std::size_t(i)]; k < known.words.size(); ++k) {
            const Word& w = known.words[k];
            // A glyph of another size drawn apart that touches a word (a drop capital beside the second
            // line of its paragraph) is a word of its own.
            int first = w.first;
            int key = -1;
            for (int p = w.first; p <= w.last; ++p) {
                const PlacedCharacter& c = placement.at(p);
                if (p > first) {
                    const PlacedCharacter& before = placement.at(p - 1);
                    const qreal low = qMin(before.itemRect.height(), c.itemRect.height());
                    const qreal high = qMax(before.itemRect.height(), c.itemRect.height());
                    if (before.drawn >= 0 && c.drawn >= 0 && c.drawn != before.drawn + 1 &&
                        high > kOtherSize * low) {
                        words.push_back({first, p - 1, key});
                        mostDrawn = qMax(mostDrawn, key);
                        first = p;
                        key = -1;
                    }
                }
                if (c.drawn >= 0 && (key < 0 || c.drawn < key)) {
                    key = c.drawn;
                }
            }
            words.push_back({first, w.last, key});
            mostDrawn = qMax(mostDrawn, key);
        }
    }
    wordStart.back() = words.size();
    known.start.back() = known.words.size();
    if (positioned == 0 || double(drawn) < kMinDrawnShare * double(positioned)) {
        return fallBack("drawn without a place");
    }
    // Ranks by counting: drawn places are below the number of characters, and a page may hold hundreds of
    // thousands of words.
    std::vector<int> ranks(std::size_t(mostDrawn + 1), 0);
    for (const StreamWord& w : words) {
        if (w.key >= 0) {
            ranks[std::size_t(w.key)] = 1;
        }
    }
    for (int d = 0, seen = 0; d <= mostDrawn; ++d) {
        const int here = ranks[std::size_t(d)];
        ranks[std::size_t(d)] = seen;
        seen += here;
    }
    const auto rankOf = [&ranks](int key) {
        return key < 0 ? -1 : ranks[std::size_t(key)];
    };

    // Pieces: each fragment cut between two words where the stream draws them apart and draws all the
    // words on one side of the cut before all those on the other.
    std::vector<StreamPiece> pieces;
    pieces.reserve(std::size_t(fragments.size()));
    int forwardCuts = 0;
    int backwardCuts = 0;
    int interleavedLines = 0;
    // Kept across fragments, so that a page of many fragments does not allocate for each.
    std::vector<int> wordRanks;
    std::vector<int> suffixMin;
    std::vector<int> suffixMax;
    std::vector<int> cuts;
    std::vector<int> drawnAt; // filled at the first line drawn in turns with another
    for (qsizetype i = 0; i < fragments.size(); ++i) {
        const StreamWord* const ws = words.data() + wordStart[std::size_t(i)];
        const int n = int(wordStart[std::size_t(i) + 1] - wordStart[std::size_t(i)]);
        wordRanks.resize(std::size_t(n));
        int previous = -1;
        for (int k = 0; k < n; ++k) {
            const int r = rankOf(ws[std::size_t(k)].key);
            wordRanks[std::size_t(k)] = r >= 0 ? r : previous;
            previous = wordRanks[std::size_t(k)];
        }
        suffixMin.assign(std::size_t(n) + 1, std::numeric_limits<int>::max());
        suffixMax.assign(std::size_t(n) + 1, -1);
        for (int k = n - 1; k >= 0; --k) {
            const int r = wordRanks[std::size_t(k)];
            suffixMin[std::size_t(k)] =
                r >= 0 ? qMin(suffixMin[std::size_t(k) + 1], r) : suffixMin[std::size_t(k) + 1];
            suffixMax[std::size_t(k)] = qMax(suffixMax[std::size_t(k) + 1], r);
        }
        cuts.clear();
        int prefixMin = std::numeric_limits<int>::max();
        int prefixMax = -1;
        int fragmentBackward = 0;
        bool markerFirst = false;
        for (int k = 0; k + 1 < n; ++k) {
            const int r = wordRanks[std::size_t(k)];
            if (r >= 0) {
                prefixMin = qMin(prefixMin, r);
                prefixMax = qMax(prefixMax, r);
            }
            const int next = rankOf(ws[std::size_t(k) + 1].key);
            if (r < 0 || next < 0 || next == r + 1) {
                continue;
            }
            const bool forward = prefixMax < suffixMin[std::size_t(k) + 1];
            const bool backward = prefixMin > suffixMax[std::size_t(k) + 1];
            if (!forward && !backward) {
                continue;
            }
            fragmentBackward += backward ? 1 : 0;
            // Drawn right after the rest of its line, as a line's number or margin term is; a first word
            // drawn long after (labels at a line's end drawn first, down the page) is no marker.
            markerFirst = markerFirst || (backward && k == 0 && r == suffixMax[1] + 1);
            cuts.push_back(k);
            prefixMin = std::numeric_limits<int>::max();
            prefixMax = -1;
        }
        // A line drawn word by word alternating with others. A formula's (a baseline between its raised
        // and lowered parts, or those parts between the pieces of the baseline) keeps the stream's order,
        // which reads each part after what it is attached to. Any other is read whole, and several (a gloss
        // under each word of lines, where shorter glosses escape this count) leave the page to the
        // segmentation.
        if (int(cuts.size()) + 1 >= kMaxPiecesOfFragment) {
            if (drawnAt.empty()) {
                for (const TextFragment& f : fragments) {
                    for (int p = f.first; p <= f.last; ++p) {
                        const int d = placement.at(p).drawn;
                        if (d >= int(drawnAt.size())) {
                            drawnAt.resize(std::size_t(d) + 1, -1);
                        }
                        if (d >= 0) {
                            drawnAt[std::size_t(d)] = p;
                        }
                    }
                }
            }
            if (!drawnInTurnsWithinBand(placement, fragments.at(i), drawnAt, height)) {
                if (++interleavedLines >= kMinInterleavedLines) {
                    return fallBack("lines interleaved word by word");
                }
                cuts.clear();
                fragmentBackward = 0;
                markerFirst = false;
            }
        }
        // A line's first word drawn after the rest of its line, the line's only backward cut (a line
        // number, a term set in the margin), is a marker of the line, not text drawn right to left.
        if (markerFirst && fragmentBackward == 1) {
            fragmentBackward = 0;
        } else {
            markerFirst = false;
        }
        backwardCuts += fragmentBackward;
        forwardCuts += int(cuts.size()) - fragmentBackward;
        int start = 0;
        for (const int k : cuts) {
            addPiece(placement, fragments.at(i), int(i), ws[std::size_t(start)].first,
                     ws[std::size_t(k)].last, pieces);
            start = k + 1;
        }
        // The words cover their fragment: uncut, it is the piece measured whole.
        if (cuts.empty()) {
            addPiece(placement, fragments.at(i), int(i), fragments.at(i).first, fragments.at(i).last, pieces,
                     &wholes[std::size_t(i)]);
        } else {
            addPiece(placement, fragments.at(i), int(i), ws[std::size_t(start)].first, ws[n - 1].last,
                     pieces);
        }
    }
    // Text drawn right to left, word by word, though it reads left to right.
    if (backwardCuts > kMaxBackwardCuts && backwardCuts > forwardCuts) {
        return fallBack("words drawn right to left");
    }

    // Undrawn pieces stay after the piece before them in visual order.
    int inherited = -1;
    for (StreamPiece& piece : pieces) {
        if (piece.key < 0) {
            piece.key = inherited;
        } else {
            inherited = piece.key;
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const StreamPiece& a, const StreamPiece& b) {
        return std::tie(a.key, a.sequence) < std::tie(b.key, b.sequence);
    });
    repairMarkers(placement, pieces, true);

    // A stream that draws piece after piece, each one whole: few pieces drawn in the middle of another.
    int interleaved = 0;
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
        interleaved += pieces[k].lastDrawn > pieces[k + 1].key && pieces[k + 1].key >= 0 ? 1 : 0;
    }
    if (double(interleaved) > kMaxInterleavedShare * double(pieces.size())) {
        return fallBack("pieces drawn inside others");
    }

    // A stream that draws the lines of its blocks from the bottom up: more steps to the line just above
    // than to the line just below.
    {
        int up = 0;
        int down = 0;
        for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
            const QRectF& a = pieces[k].rect;
            const QRectF& b = pieces[k + 1].rect;
            if (horizontalDistance(a, b) > 0.0) {
                continue;
            }
            if (bottom(b) <= a.y() && a.y() - bottom(b) <= kBlockGap * height) {
                ++up;
            } else if (b.y() >= bottom(a) && b.y() - bottom(a) <= kBlockGap * height) {
                ++down;
            }
        }
        if (up > down) {
            return fallBack("lines drawn bottom up");
        }
    }

    // A stream that reads two columns line by line across (a generated report drawing rows): a left and a
    // right piece of one line, then the same below, the left pieces under each other, without a break for
    // at least kMinAcrossRows lines, such runs holding kMinAcrossShare of all lines. Rows of a table break
    // off at every row (isTableRow) or repeat their values, code with comments breaks off where a line has
    // nothing on one side.
    {
        int inRuns = 0; // rows of runs of kMinAcrossRows or more
        // The run so far: the right sides' texts, which a table's column of values repeats (a mark, a
        // status) where the lines of a column of text differ.
        QStringList run;
        const auto endRun = [&run, &inRuns]() {
            const int rows = int(run.size());
            run.removeDuplicates();
            inRuns += rows >= kMinAcrossRows && 2 * int(run.size()) > rows ? rows : 0;
            run.clear();
        };
        QRectF previousLeft;
        int previousLine = -1;
        bool hasPreviousLeft = false;
        for (std::size_t k = 0; k < pieces.size();) {
            // A row: two pieces of one line far apart, or one piece whose words leave a gutter's width
            // of blank space between them far into the line (a gutter too narrow to cut the line at).
            QRectF left;
            std::size_t used = 0;
            int leftLast = -1;
            int rightFirst = -1;
            int rightLast = -1;
            const StreamPiece& a = pieces[k];
            if (k + 1 < pieces.size() && a.lineIndex == pieces[k + 1].lineIndex &&
                pieces[k + 1].rect.x() >= right(a.rect) &&
                pieces[k + 1].rect.x() - a.rect.x() >= kAcrossStart * bounds.width()) {
                const StreamPiece& b = pieces[k + 1];
                left = a.rect;
                used = 2;
                leftLast = a.last;
                rightFirst = b.first;
                rightLast = endOfStretch(placement, b.first, b.last, height);
            } else if (const std::optional<GutterSplit> split =
                           leftOfGutter(placement, a, height, bounds, known)) {
                left = split->left;
                used = 1;
                leftLast = split->leftLast;
                rightFirst = split->rightFirst;
                rightLast = endOfStretch(placement, split->rightFirst, a.last, height);
            }
            if (used == 0 || isTableRow(placement, a.first, leftLast, rightFirst, rightLast, height)) {
                endRun();
                hasPreviousLeft = false;
                k += qMax<std::size_t>(used, 1);
                continue;
            }
            const bool chained = hasPreviousLeft && a.lineIndex > previousLine &&
                                 horizontalDistance(previousLeft, left) == 0.0;
            if (!chained) {
                endRun();
            }
            run.append(placement.text(rightFirst, rightLast).simplified());
            previousLeft = left;
            previousLine = a.lineIndex;
            hasPreviousLeft = true;
            k += used;
        }
        endRun();
        QSet<int> lines;
        for (const StreamPiece& piece : pieces) {
            lines.insert(piece.lineIndex);
        }
        if (inRuns > 0 && double(inRuns) >= kMinAcrossShare * double(lines.size())) {
            return fallBack("columns read across");
        }
    }

    // Two blocks side by side, each of kMinSideLines pieces at least, the right one drawn before the left:
    // left-to-right text read right column first (a generator drawing columns from the right).
    if (sideBySideRightFirst(placement, pieces, height, bounds)) {
        return fallBack("right column drawn first");
    }

    repairMarginNotes(placement, pieces, height, bounds);
    repairMarkers(placement, pieces, false);
    repairBands(pieces, height);
    repairHeadings(pieces, height);
    if (crossesBandUpwards(pieces, height)) {
        return fallBack("back over a band across the page");
    }

    // Blocks: a piece continues the block of the piece before it when it lies below it, near, and across
    // the same stretch of the page.
    BlockOrder order;
    order.fragments.reserve(qsizetype(pieces.size()));
    QList<QRectF> blocks;
    int block = -1;
    const StreamPiece* previousPiece = nullptr;
    for (const StreamPiece& piece : pieces) {
        const bool continues =
            previousPiece != nullptr && continuesBlock(previousPiece->rect, piece.rect, height);
        if (!continues) {
            ++block;
            blocks.append(QRectF());
        }
        blocks[block] |= piece.rect;
        TextFragment f;
        f.first = piece.first;
        f.last = piece.last;
        f.rect = piece.rect;
        f.lineIndex = piece.lineIndex;
        f.column = block;
        order.fragments.append(f);
        previousPiece = &piece;
    }
    if (blocks.size() <= 1) {
        for (TextFragment& f : order.fragments) {
            f.column = 0;
        }
        order.columnRects.append(bounds);
    } else {
        for (const QRectF& r : std::as_const(blocks)) {
            order.columnRects.append(r.adjusted(-kColumnMargin, 0.0, kColumnMargin, 0.0));
        }
    }
    return order;
}

namespace {

// The steps from preSort to medianCharacterHeight in one pass over the characters, for a group in preSort's
// order already (as the library lists most pages): each line is cut into fragments as soon as it ends,
// while its characters are still in the cache. False, and nothing built, where the group is out of order.
bool linesInOnePass(Placement& placement, const DirectionGroup& group, int firstLineIndex,
                    QList<VisualLine>& lines, QList<TextFragment>& fragments, qreal& medianHeight)
{
    HeightMedian heights;
    const auto cutLast = [&]() {
        const VisualLine& line = lines.last();
        sortLineCharacters(placement, line.first, line.last);
        const qreal threshold = lineThreshold(placement, line.first, line.last);
        fragments +=
            cutLine(placement, line.first, line.last, firstLineIndex + int(lines.size()) - 1, threshold);
    };
    for (int p = group.first; p <= group.last; ++p) {
        const PlacedCharacter& c = placement.at(p);
        // Checked before the line of p - 1 is sorted (when the next line begins).
        if (p > group.first && preSortKey(c) < preSortKey(placement.at(p - 1))) {
            lines.clear();
            fragments.clear();
            return false;
        }
        if (countsForGeometry(c)) {
            heights.add(c.itemRect.height());
        }
        if (!lines.isEmpty() && joinsLine(lines.last().anchor, c.itemRect)) {
            lines.last().last = p;
        } else {
            if (!lines.isEmpty()) {
                cutLast();
            }
            lines.append({p, p, c.itemRect});
        }
    }
    if (!lines.isEmpty()) {
        cutLast();
    }
    const std::optional<qreal> median = heights.median();
    medianHeight = heights.count() == 0 ? 0.0
                   : median             ? *median
                                        : medianCharacterHeight(placement, group.first, group.last);
    return true;
}

} // namespace

GroupOrder orderGroup(Placement& placement, const DirectionGroup& group, int firstLineIndex,
                      TextOrderLog* log)
{
    GroupOrder order;
    order.turns = group.turns;
    QList<VisualLine> lines;
    QList<TextFragment> fragments;
    qreal medianHeight = 0.0;
    // With the log, the steps go one by one: buildFragments writes each line to it.
    if (log != nullptr || !linesInOnePass(placement, group, firstLineIndex, lines, fragments, medianHeight)) {
        preSort(placement, group.first, group.last);
        lines = buildVisualLines(placement, group.first, group.last);
        fragments = buildFragments(placement, lines, log, firstLineIndex, group.turns);
        medianHeight = medianCharacterHeight(placement, group.first, group.last);
    }
    order.visualLines = int(lines.size());
    const char* unusable = nullptr;
    std::optional<BlockOrder> stream =
        streamOrder(placement, fragments, medianHeight, group.bounds, &unusable);
    order.source =
        stream ? QStringLiteral("stream") : QStringLiteral("segmented: %1").arg(QLatin1String(unusable));
    BlockOrder segmented =
        stream ? std::move(*stream) : segmentPage(placement, fragments, medianHeight, group.bounds);
    for (const QRectF& r : std::as_const(segmented.columnRects)) {
        order.columnRects.append(fromFrame(r, group.turns));
    }
    order.fragments = std::move(segmented.fragments);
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
    ordered.reserve(main.fragments.size());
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

void appendRuns(const Placement& placement, const QList<MergedFragment>& ordered, Result& result,
                TextOrderLog* log)
{
    // The model's characters in reading order: the model's list itself when it is in that order already
    // (most single-column pages), else each copied once.
    qsizetype count = 0;
    bool sourceOrder = result.characters.isEmpty();
    for (const MergedFragment& merged : ordered) {
        for (int p = merged.fragment.first; p <= merged.fragment.last && sourceOrder; ++p) {
            sourceOrder = placement.at(p).sourceIndex == count++;
        }
    }
    const bool shared = sourceOrder && count == placement.source.size();
    int next = int(result.characters.size());
    if (shared) {
        result.characters = placement.source;
    } else {
        result.characters.reserve(result.characters.size() + placement.order.size());
    }
    result.runs.reserve(result.runs.size() + ordered.size());
    for (const MergedFragment& merged : ordered) {
        const TextFragment& f = merged.fragment;
        const int first = next;
        if (!shared) {
            for (int p = f.first; p <= f.last; ++p) {
                result.characters.append(placement.source.at(placement.at(p).sourceIndex));
            }
        }
        next += f.last - f.first + 1;
        const int last = next - 1;
        if (last >= first) {
            const TextRun run{f.rect, first, last, f.column, merged.turns};
            result.runs.append(run);
            if (log) {
                log->addOrderLine(int(result.runs.size()) - 1, run, placement.text(f.first, f.last));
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
    QStringList orderSources;
    int visualLines = 0;
    for (const DirectionGroup& group : groupByDirection(placement)) {
        groups.append(orderGroup(placement, group, visualLines, log));
        visualLines += groups.last().visualLines;
        result.columnRects += groups.last().columnRects;
        orderSources.append(groups.last().source);
    }
    appendRuns(placement, mergeGroups(groups), result, log);

    if (log) {
        TextOrderLog::Summary summary;
        summary.sourceCharacters = int(source.size());
        summary.orderedCharacters = int(placed);
        summary.visualLines = visualLines;
        summary.fragments = int(result.runs.size());
        summary.columnRects = result.columnRects;
        summary.orderSources = orderSources;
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
