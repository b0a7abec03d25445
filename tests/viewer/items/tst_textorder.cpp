#include "fakedocument.h"
#include "items/textorder.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace vellum::TextOrder;
using leaftest::makeCharacters;
using vellum::TextRun;
using vellum::Model::TextCharacter;

Q_DECLARE_METATYPE(QList<qreal>)

namespace {

const qreal kNaN = std::numeric_limits<qreal>::quiet_NaN();
const qreal kInf = std::numeric_limits<qreal>::infinity();

TextCharacter positioned(const QString& text, const QRectF& rect)
{
    return {text, rect, true};
}

TextCharacter unpositioned(const QString& text = QStringLiteral(" "))
{
    return {text, QRectF(), false};
}

// A placed character as a step of the build sees it.
struct Placed
{
    QRectF itemRect;
    int sourceIndex;
    QString text = QStringLiteral("x");
    bool hasRect = true;
};

// The characters placed in the order listed, the order of positions the same; each model character sits
// at its source index, so that the placement's text reads it.
Placement placementOf(const QList<Placed>& characters)
{
    Placement placement;
    for (const Placed& c : characters) {
        if (placement.source.size() <= c.sourceIndex) {
            placement.source.resize(c.sourceIndex + 1);
        }
        placement.source[c.sourceIndex] = {c.text, c.hasRect ? c.itemRect : QRectF(), c.hasRect};
        PlacedCharacter placed;
        placed.itemRect = c.itemRect;
        placed.sourceIndex = c.sourceIndex;
        placed.hasRect = c.hasRect;
        placed.whitespace = c.text.trimmed().isEmpty();
        placed.digit = !c.text.isEmpty() && c.text.at(0).isDigit();
        placement.order.append(int(placement.characters.size()));
        placement.characters.append(placed);
    }
    return placement;
}

QString textOf(const Placement& placement)
{
    return placement.text(0, int(placement.order.size()) - 1);
}

QStringList fragmentTexts(const Placement& placement, const QList<TextFragment>& fragments)
{
    QStringList texts;
    for (const TextFragment& f : fragments) {
        texts.append(placement.text(f.first, f.last));
    }
    return texts;
}

QString runText(const Result& result, const TextRun& run)
{
    QString s;
    for (int i = run.first; i <= run.last; ++i) {
        s += result.characters.at(i).text;
    }
    return s;
}

// A page drawn by a content stream: lines of words (characters 6 wide, 10 high unless told, a word space 4
// wide), listed in the order given but drawn in the order of drawnRank (each line's characters in turn), or
// drawn in no known order when drawnRank is empty.
struct DrawnLine
{
    QString text;
    qreal x;
    qreal y;
    qreal height = 10;
};
QList<TextCharacter> drawnPage(const QList<DrawnLine>& lines, const QList<int>& drawnRank)
{
    QList<int> firstDrawn(lines.size(), 0);
    if (!drawnRank.isEmpty()) {
        QList<int> byRank(lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            byRank[drawnRank.at(i)] = i;
        }
        int next = 0;
        for (int line : byRank) {
            firstDrawn[line] = next;
            next += int(lines.at(line).text.size());
        }
    }
    QList<TextCharacter> characters;
    for (int i = 0; i < lines.size(); ++i) {
        qreal x = lines.at(i).x;
        int drawn = firstDrawn.at(i);
        for (const QChar ch : lines.at(i).text) {
            if (ch == QLatin1Char(' ')) {
                characters.append(unpositioned());
                x += 4;
                continue;
            }
            TextCharacter c = positioned(QString(ch), QRectF(x, lines.at(i).y, 6, lines.at(i).height));
            c.drawn = drawnRank.isEmpty() ? -1 : drawn++;
            characters.append(c);
            x += 6;
        }
        characters.append(unpositioned());
    }
    return characters;
}

QStringList runTexts(const Result& result)
{
    QStringList texts;
    for (const TextRun& run : result.runs) {
        texts.append(runText(result, run));
    }
    return texts;
}

QList<int> runColumns(const Result& result)
{
    QList<int> columns;
    for (const TextRun& run : result.runs) {
        columns.append(run.column);
    }
    return columns;
}

// Runs cover 0 to n - 1 in order, without gaps or overlaps, none empty.
bool isPartition(const Result& result)
{
    int next = 0;
    for (const TextRun& run : result.runs) {
        if (run.first != next || run.last < run.first) {
            return false;
        }
        next = run.last + 1;
    }
    return next == result.characters.size();
}

// Column text padded with letters to exactly 45 cells (270 units), so that both columns pass minSide.
QString columnLine(const QString& start)
{
    QString s = start;
    while (s.size() < 45) {
        s += QLatin1Char('x');
    }
    return s;
}

struct TwoColumnPage
{
    QList<TextCharacter> characters;
    QStringList left;
    QStringList right;
};

// Title, three left and three right lines (gutter 290 to 310), a page number; the model lists the right
// column before the left one, as some producers do.
TwoColumnPage twoColumnPage()
{
    TwoColumnPage page;
    for (int i = 0; i < 3; ++i) {
        page.left.append(columnLine(QStringLiteral("Left %1 ").arg(i)));
        page.right.append(columnLine(QStringLiteral("Right %1 ").arg(i)));
    }
    page.characters += makeCharacters(QStringLiteral("A Two Column Title"), QPointF(246, 40));
    for (int i = 0; i < 3; ++i) {
        page.characters += makeCharacters(page.right.at(i), QPointF(310, 100 + 15 * i));
    }
    for (int i = 0; i < 3; ++i) {
        page.characters += makeCharacters(page.left.at(i), QPointF(20, 100 + 15 * i));
    }
    page.characters += makeCharacters(QStringLiteral("- 1 -"), QPointF(285, 760));
    return page;
}

// A line of a made-up page: a label (a capital and digits) padded with x to cells cells of 6 x 10 at x, y.
struct PageLine
{
    QString label;
    qreal x;
    qreal y;
    int cells;
    bool prose = true; // words of five letters; else one long word, as a table's cell holds
    qreal scale = 1.0; // of the cells: a heading's type is larger
};

// The page's characters, in the order the lines are listed (the order the library gives them in).
QList<TextCharacter> pageOf(const QList<PageLine>& lines)
{
    QList<TextCharacter> source;
    for (const PageLine& line : lines) {
        QString text = line.label + QLatin1Char(' ');
        while (text.size() < line.cells) {
            text += line.prose && text.size() % 6 == 5 ? QLatin1Char(' ') : QLatin1Char('x');
        }
        source += makeCharacters(text.left(qMax(line.cells, int(line.label.size()))), QPointF(line.x, line.y),
                                 QSizeF(6.0, 10.0) * line.scale);
    }
    return source;
}

// The lines' labels in the order of the build's characters.
QStringList labelsInOrder(const Result& result)
{
    QString text;
    for (const TextCharacter& c : result.characters) {
        text += c.text;
    }
    QStringList labels;
    static const QRegularExpression label(QStringLiteral("[A-Z][0-9]+"));
    for (QRegularExpressionMatchIterator it = label.globalMatch(text); it.hasNext();) {
        labels.append(it.next().captured());
    }
    return labels;
}

// count lines from y at pitch, labelled prefix1, prefix2, ..., at x, cells wide.
QList<PageLine> columnOf(const QString& prefix, qreal x, qreal y, int count, int cells, bool prose = true,
                         qreal pitch = 15.0)
{
    QList<PageLine> lines;
    for (int i = 0; i < count; ++i) {
        lines.append({prefix + QString::number(i + 1), x, y + pitch * i, cells, prose});
    }
    return lines;
}

// Lines of the columns listed in turn: the first line of each, then the second of each, and so on, as the
// library lists text that it reads across.
QList<PageLine> interleaved(const QList<QList<PageLine>>& columns)
{
    QList<PageLine> lines;
    for (int i = 0;; ++i) {
        bool any = false;
        for (const QList<PageLine>& column : columns) {
            if (i < column.size()) {
                lines.append(column.at(i));
                any = true;
            }
        }
        if (!any) {
            return lines;
        }
    }
}

QStringList labelsOf(const QList<PageLine>& lines)
{
    QStringList labels;
    for (const PageLine& line : lines) {
        labels.append(line.label);
    }
    return labels;
}

} // namespace

Q_DECLARE_METATYPE(QList<PageLine>)
Q_DECLARE_METATYPE(QList<DrawnLine>)

class TestTextOrder : public QObject
{
    Q_OBJECT

private slots:
    void placementBorrowsAndDrops()
    {
        QList<TextCharacter> source;
        source << unpositioned() << unpositioned(QStringLiteral("\n")) // before any position: dropped
               << positioned(QStringLiteral("a"), QRectF(10, 20, 6, 10))
               << positioned(QStringLiteral("b"), QRectF(16, 20, 6, 10)) << unpositioned() // borrows b
               << TextCharacter{QStringLiteral("z"), QRectF(50, 50, 0, 0), true}           // null: borrows b
               << positioned(QStringLiteral("c"), QRectF(30, 40, 6, 12));
        Placement placement = placeCharacters(source, QTransform());

        QCOMPARE(placement.characters.size(), 5);
        QList<int> sources;
        for (const PlacedCharacter& c : placement.characters) {
            sources.append(c.sourceIndex);
        }
        QCOMPARE(sources, QList<int>({2, 3, 4, 5, 6}));
        QCOMPARE(placement.characters.at(2).itemRect, QRectF(16, 20, 6, 10));
        QCOMPARE(placement.characters.at(2).hasRect, false);
        QCOMPARE(placement.characters.at(2).whitespace, true);
        QCOMPARE(placement.characters.at(1).whitespace, false);
        QCOMPARE(placement.characters.at(3).itemRect, QRectF(16, 20, 6, 10));
        QCOMPARE(placement.characters.at(3).hasRect, true);
        QVERIFY(placement.order.isEmpty());
        // Only positioned characters make the bounds; the null rectangle at (50, 50) does not.
        const QList<DirectionGroup> groups = groupByDirection(placement);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().bounds, QRectF(10, 20, 26, 32));
        QCOMPARE(placement.order, QList<int>({0, 1, 2, 3, 4}));
    }

    // A character without a usable rectangle takes the direction of the one before it, whose rectangle
    // it borrows; a null rectangle's own direction does not count.
    void placementBorrowsTheDirection()
    {
        const auto turned = [](TextCharacter c, vellum::Rotation direction) {
            c.direction = direction;
            return c;
        };
        const QList<TextCharacter> source{
            positioned(QStringLiteral("a"), QRectF(10, 20, 6, 10)),
            turned(positioned(QStringLiteral("b"), QRectF(16, 20, 6, 10)), vellum::Rotation90),
            unpositioned(),
            turned(TextCharacter{QStringLiteral("z"), QRectF(50, 50, 0, 0), true}, vellum::Rotation180),
            positioned(QStringLiteral("c"), QRectF(30, 40, 6, 12))};
        // The view turned by a quarter adds one to each.
        Placement placement = placeCharacters(source, QTransform().rotate(90));
        QList<int> turns;
        for (const PlacedCharacter& c : placement.characters) {
            turns.append(c.turns);
        }
        QCOMPARE(turns, QList<int>({1, 2, 2, 2, 1}));
        // Three characters read downwards in the view make the main group.
        const QList<DirectionGroup> groups = groupByDirection(placement);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).turns, 2);
        QCOMPARE(groups.at(1).turns, 1);
        QCOMPARE(placement.order, QList<int>({1, 2, 3, 0, 4}));
        QCOMPARE(groups.at(0).first, 0);
        QCOMPARE(groups.at(0).last, 2);
    }

    void placementMapsByTheTransform_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<int>("turns");

        const QRectF rect(10, 20, 6, 10);
        QTest::newRow("identity") << rect << QTransform() << QRectF(10, 20, 6, 10) << 0;
        QTest::newRow("scale 2") << rect << QTransform::fromScale(2, 2) << QRectF(20, 40, 12, 20) << 0;
        QTest::newRow("rotate 90") << rect << QTransform().rotate(90) << QRectF(-30, 10, 10, 6) << 1;
        QTest::newRow("scale 2, rotate 180")
            << rect << QTransform().scale(2, 2).rotate(180) << QRectF(-32, -60, 12, 20) << 2;
        QTest::newRow("negative size, translated")
            << QRectF(16, 30, -6, -10) << QTransform::fromTranslate(5, 5) << QRectF(15, 25, 6, 10) << 0;
    }

    void placementMapsByTheTransform()
    {
        QFETCH(QRectF, rect);
        QFETCH(QTransform, transform);
        QFETCH(QRectF, expected);
        QFETCH(int, turns);
        Placement placement = placeCharacters({positioned(QStringLiteral("a"), rect)}, transform);
        QCOMPARE(placement.characters.size(), 1);
        QCOMPARE(placement.characters.first().itemRect, expected);
        QCOMPARE(int(placement.characters.first().turns), turns);
        // Grouped, the rectangle is in the reading frame of its text.
        const QList<DirectionGroup> groups = groupByDirection(placement);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().turns, turns);
        QCOMPARE(groups.first().bounds, toFrame(expected, turns));
        QCOMPARE(placement.characters.first().itemRect, toFrame(expected, turns));
    }

    void placementTreatsNonFiniteRectanglesAsUnpositioned_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("NaN x") << QRectF(kNaN, 0, 6, 10);
        QTest::newRow("NaN height") << QRectF(0, 0, 6, kNaN);
        QTest::newRow("infinite width") << QRectF(0, 0, kInf, 10);
        QTest::newRow("infinite y") << QRectF(0, -kInf, 6, 10);
    }

    void placementTreatsNonFiniteRectanglesAsUnpositioned()
    {
        QFETCH(QRectF, rect);
        // First: dropped like any character before a position; later: borrows.
        const QList<TextCharacter> source{positioned(QStringLiteral("n"), rect),
                                          positioned(QStringLiteral("a"), QRectF(10, 20, 6, 10)),
                                          positioned(QStringLiteral("n"), rect)};
        Placement placement = placeCharacters(source, QTransform());
        QCOMPARE(placement.characters.size(), 2);
        QCOMPARE(placement.characters.at(1).sourceIndex, 2);
        QCOMPARE(placement.characters.at(1).itemRect, QRectF(10, 20, 6, 10));
        QCOMPARE(groupByDirection(placement).first().bounds, QRectF(10, 20, 6, 10));
    }

    void preSortByCentreThenXThenSource()
    {
        Placement placement = placementOf({
            {QRectF(50, 20, 6, 10), 0, QStringLiteral("d")},  // centre 25
            {QRectF(40, 2, 6, 6), 1, QStringLiteral("c")},    // centre 5, right of b
            {QRectF(10, 0, 6, 10), 2, QStringLiteral("b")},   // centre 5
            {QRectF(10, 0, 6, 10), 3, QStringLiteral("_")},   // borrows b's rectangle: after b
            {QRectF(90, 0, 6, 9.99), 4, QStringLiteral("a")}, // centre 4.995: before all
        });
        preSort(placement, 0, 4);
        QCOMPARE(textOf(placement), QStringLiteral("ab_cd"));
    }

    // The sorts merge runs already in order and sort many short runs as usual: either way the order is
    // the one a full stable sort by the same keys gives. A line listed twice (overprinted) ties in centre
    // and x with the first listing, and source indexes run against the listing, so the last key decides.
    void sortsMatchAFullSort_data()
    {
        QTest::addColumn<int>("listing");
        QTest::newRow("in order") << 0;
        QTest::newRow("lines bottom to top: runs to merge") << 1;
        QTest::newRow("an odd number of runs") << 2;
        QTest::newRow("shuffled: short runs") << 3;
    }

    void sortsMatchAFullSort()
    {
        QFETCH(int, listing);
        QList<Placed> characters;
        const int lines = listing == 2 ? 6 : 5;
        for (int line = 0; line < lines; ++line) {
            for (int k = 0; k < 40; ++k) {
                // The first character of a line a little higher, as a drop initial.
                characters.append({QRectF(6.0 * k, 20.0 * line - (k == 0 ? 2.0 : 0.0), 6, 10), 0});
            }
        }
        if (listing == 1 || listing == 2) {
            QList<Placed> reversed;
            for (int line = lines - 1; line >= 0; --line) {
                reversed += characters.mid(line * 40, 40);
            }
            characters = reversed + characters.mid(40, 40);
        } else if (listing == 3) {
            characters += characters.mid(40, 40);
            std::shuffle(characters.begin(), characters.end(), std::mt19937(7));
        }
        for (int i = 0; i < characters.size(); ++i) {
            characters[i].sourceIndex = int(characters.size()) - 1 - i;
            characters[i].text = QString(QChar(u'!' + i % 90));
        }
        const int last = int(characters.size()) - 1;

        Placement placement = placementOf(characters);
        preSort(placement, 0, last);
        QList<Placed> expected = characters;
        std::stable_sort(expected.begin(), expected.end(), [](const Placed& a, const Placed& b) {
            const qreal ca = a.itemRect.center().y();
            const qreal cb = b.itemRect.center().y();
            if (ca != cb) {
                return ca < cb;
            }
            return a.itemRect.x() != b.itemRect.x() ? a.itemRect.x() < b.itemRect.x()
                                                    : a.sourceIndex < b.sourceIndex;
        });
        QCOMPARE(textOf(placement), textOf(placementOf(expected)));

        placement = placementOf(characters);
        sortLineCharacters(placement, 0, last);
        expected = characters;
        std::stable_sort(expected.begin(), expected.end(), [](const Placed& a, const Placed& b) {
            return a.itemRect.x() != b.itemRect.x() ? a.itemRect.x() < b.itemRect.x()
                                                    : a.sourceIndex < b.sourceIndex;
        });
        QCOMPARE(textOf(placement), textOf(placementOf(expected)));
    }

    void visualLines_data()
    {
        QTest::addColumn<QList<QRectF>>("rects"); // already in pre-sorted order
        QTest::addColumn<QList<int>>("lineSizes");

        const qreal boundary = 0.7 * 10.0; // 7 exactly
        QTest::newRow("centre distance equal to 0.7 x height joins")
            << QList<QRectF>{QRectF(0, 0, 6, 10), QRectF(6, boundary, 6, 10)} << QList<int>{2};
        QTest::newRow("just above starts a new line")
            << QList<QRectF>{QRectF(0, 0, 6, 10), QRectF(6, boundary + 1e-9, 6, 10)} << QList<int>{1, 1};
        QTest::newRow("the larger height sets the tolerance")
            << QList<QRectF>{QRectF(0, 10, 6, 10), QRectF(6, 14, 6, 30)} << QList<int>{2}; // 14 <= 21
        QTest::newRow("small superscript within the initial's tolerance")
            << QList<QRectF>{QRectF(0, 0, 20, 30), QRectF(20, 5, 4, 5), QRectF(24, 20, 6, 10)}
            << QList<int>{3};
        // Each character is 5 from the one before, but the third is 10 from the line's first.
        QTest::newRow("anchor does not move")
            << QList<QRectF>{QRectF(0, 0, 6, 10), QRectF(6, 5, 6, 10), QRectF(12, 10, 6, 10)}
            << QList<int>{2, 1};
    }

    void visualLines()
    {
        QFETCH(QList<QRectF>, rects);
        QFETCH(QList<int>, lineSizes);
        QList<Placed> characters;
        for (int i = 0; i < rects.size(); ++i) {
            characters.append({rects.at(i), i});
        }
        const Placement placement = placementOf(characters);
        const QList<VisualLine> lines = buildVisualLines(placement, 0, int(rects.size()) - 1);
        QList<int> sizes;
        for (const VisualLine& line : lines) {
            sizes.append(line.last - line.first + 1);
            QCOMPARE(line.anchor, placement.at(line.first).itemRect);
        }
        QCOMPARE(sizes, lineSizes);
    }

    void lineThreshold_data()
    {
        QTest::addColumn<QList<qreal>>("gaps"); // between cells of width 6 and height 10
        QTest::addColumn<qreal>("tallest");
        QTest::addColumn<qreal>("expected");

        QTest::newRow("one character: height term") << QList<qreal>{} << 10.0 << 1.2 * 10.0;
        QTest::newRow("touching letters: height term") << QList<qreal>{0, 0, 0} << 10.0 << 1.2 * 10.0;
        QTest::newRow("gaps of 0.5 are ignored") << QList<qreal>{0.5, 0.5, 6} << 10.0 << 18.0;
        QTest::newRow("gaps just above 0.5 count")
            << QList<qreal>{0.6, 0.6, 6} << 10.0 << 12.0; // 3 x 0.6 < 12
        QTest::newRow("upper median of an even count") << QList<qreal>{2, 10} << 10.0 << 30.0;
        QTest::newRow("median of an odd count") << QList<qreal>{1, 7, 5} << 10.0 << 15.0;
        QTest::newRow("tallest character decides the height term") << QList<qreal>{1} << 20.0 << 24.0;
        QTest::newRow("overlapping characters count as 0") << QList<qreal>{-3, 5, 5} << 10.0 << 15.0;
    }

    void lineThreshold()
    {
        QFETCH(QList<qreal>, gaps);
        QFETCH(qreal, tallest);
        QFETCH(qreal, expected);
        QList<Placed> characters{{QRectF(0, 0, 6, tallest), 0}};
        for (int i = 0; i < gaps.size(); ++i) {
            const QRectF previous = characters.last().itemRect;
            characters.append({QRectF(previous.right() + gaps.at(i), 0, 6, 10), i + 1});
        }
        QCOMPARE(vellum::TextOrder::lineThreshold(placementOf(characters), 0, int(characters.size()) - 1),
                 expected);
    }

    void cutLine_data()
    {
        QTest::addColumn<qreal>("gap");
        QTest::addColumn<QStringList>("fragments");

        QTest::newRow("gap equal to the threshold") << 12.0 << QStringList{QStringLiteral("abc")};
        QTest::newRow("gap just above")
            << 12.0 + 1e-9 << QStringList{QStringLiteral("ab"), QStringLiteral("c")};
    }

    void cutLine()
    {
        QFETCH(qreal, gap);
        QFETCH(QStringList, fragments);
        const Placement placement = placementOf({{QRectF(0, 0, 6, 10), 0, QStringLiteral("a")},
                                                 {QRectF(6, 0, 6, 10), 1, QStringLiteral("b")},
                                                 {QRectF(12 + gap, 0, 6, 10), 2, QStringLiteral("c")}});
        const QList<TextFragment> cut = vellum::TextOrder::cutLine(placement, 0, 2, 4, 12.0);
        QCOMPARE(fragmentTexts(placement, cut), fragments);
        for (const TextFragment& f : cut) {
            QCOMPARE(f.lineIndex, 4);
            QCOMPARE(f.column, -1);
            QCOMPARE(f.spanning, false);
        }
        QCOMPARE(cut.first().rect, QRectF(0, 0, cut.size() == 1 ? 18 + gap : 12, 10));
    }

    void cutMeasuresFromTheFragmentRectangle()
    {
        // b sits inside a's width; c is 45 from b but only 10 from the fragment so far.
        const Placement placement = placementOf({{QRectF(0, 0, 50, 10), 0, QStringLiteral("a")},
                                                 {QRectF(10, 0, 5, 10), 1, QStringLiteral("b")},
                                                 {QRectF(60, 0, 6, 10), 2, QStringLiteral("c")}});
        QCOMPARE(fragmentTexts(placement, vellum::TextOrder::cutLine(placement, 0, 2, 0, 12.0)),
                 QStringList{QStringLiteral("abc")});
    }

    void fragmentsRunLeftToRightInLineOrder()
    {
        // Line 0 given right to left; b and c tie in x and keep their source order; gaps 2, 2 and 72 give
        // the threshold 12, so d is cut off.
        Placement placement = placementOf({{QRectF(100, 0, 6, 10), 0, QStringLiteral("d")},
                                           {QRectF(22, 0, 6, 10), 5, QStringLiteral("y")},
                                           {QRectF(6, 0, 6, 10), 3, QStringLiteral("c")},
                                           {QRectF(14, 0, 6, 10), 4, QStringLiteral("x")},
                                           {QRectF(0, 0, 6, 10), 2, QStringLiteral("a")},
                                           {QRectF(6, 0, 6, 10), 1, QStringLiteral("b")},
                                           {QRectF(0, 20, 6, 10), 6, QStringLiteral("e")}});
        const VisualLine line0{0, 5, placement.at(0).itemRect};
        const VisualLine line1{6, 6, placement.at(6).itemRect};

        const QList<TextFragment> fragments = buildFragments(placement, {line0, line1});
        QCOMPARE(fragmentTexts(placement, fragments),
                 (QStringList{QStringLiteral("abcxy"), QStringLiteral("d"), QStringLiteral("e")}));
        QCOMPARE(fragments.at(0).lineIndex, 0);
        QCOMPARE(fragments.at(1).lineIndex, 0);
        QCOMPARE(fragments.at(2).lineIndex, 1);
    }

    void medianCharacterHeight()
    {
        QCOMPARE(vellum::TextOrder::medianCharacterHeight(Placement(), 0, -1), 0.0);
        // Upper median of 4, 10, 12, 20 is 12; the borrowing space (height 30) does not count, nor do the
        // characters outside the range (heights 1 and 2).
        const Placement placement = placementOf({{QRectF(0, 0, 6, 1), 5},
                                                 {QRectF(0, 0, 6, 20), 0},
                                                 {QRectF(0, 0, 6, 4), 1},
                                                 {QRectF(0, 0, 6, 30), 2, QStringLiteral(" "), false},
                                                 {QRectF(0, 0, 6, 12), 3},
                                                 {QRectF(0, 0, 6, 10), 4},
                                                 {QRectF(0, 0, 6, 2), 6}});
        QCOMPARE(vellum::TextOrder::medianCharacterHeight(placement, 1, 5), 12.0);
        QCOMPARE(vellum::TextOrder::medianCharacterHeight(
                     placementOf({{QRectF(0, 0, 6, 9), 0, QStringLiteral(" "), false}}), 0, 0),
                 0.0);
    }

    // The upper median is the element n / 2 of the sorted heights however many sizes a page mixes and in
    // whichever order they come: a size held by most characters, one held by few, and more sizes than are
    // counted one by one.
    void medianCharacterHeight_sizes_data()
    {
        QTest::addColumn<QList<qreal>>("heights");
        QTest::addColumn<qreal>("median");
        QTest::newRow("one size") << QList<qreal>{10, 10, 10} << 10.0;
        QTest::newRow("most in one size, the others first")
            << QList<qreal>{30, 4, 12, 12, 8, 12, 12, 40, 12} << 12.0;
        QTest::newRow("even count, upper of the two") << QList<qreal>{7, 9, 8, 10} << 9.0;
        QTest::newRow("median among the sizes met first, others below and above")
            << QList<qreal>{10, 50, 51, 52, 53, 54, 55, 56, 1, 2, 3, 10, 10, 60, 61} << 51.0;
        QTest::newRow("median met after the first eight sizes")
            << QList<qreal>{20, 21, 22, 23, 24, 25, 26, 27, 5, 5, 5, 5, 5, 5, 5, 5, 6} << 6.0;
        QTest::newRow("every height different")
            << QList<qreal>{17, 3, 11, 19, 5, 13, 7, 15, 9, 1, 20, 2} << 11.0;
    }

    void medianCharacterHeight_sizes()
    {
        QFETCH(QList<qreal>, heights);
        QFETCH(qreal, median);
        QList<Placed> characters;
        for (qsizetype i = 0; i < heights.size(); ++i) {
            characters.append({QRectF(6.0 * qreal(i), 0, 6, heights.at(i)), int(i)});
        }
        const Placement placement = placementOf(characters);
        QCOMPARE(vellum::TextOrder::medianCharacterHeight(placement, 0, int(heights.size()) - 1), median);
    }

    // The page's words cut recursively at blank space: columns at gaps that run a part's whole height, at
    // least 0.8 of the text's height wide; blocks at blank lines; a table's rows across. Characters 6 x 10,
    // so the text's height is 10; source order as listed.
    void segmentation_data()
    {
        QTest::addColumn<QList<PageLine>>("lines");
        QTest::addColumn<QStringList>("expected");

        const auto add = [](const char* name, const QList<PageLine>& lines, const QStringList& expected) {
            QTest::newRow(name) << lines << expected;
        };
        const auto pair = [](qreal rightX, int count) {
            return QList<QList<PageLine>>{columnOf(QStringLiteral("A"), 20, 100, count, 45),
                                          columnOf(QStringLiteral("B"), rightX, 100, count, 45)};
        };
        // Left lines end at 290.
        add("gutter of 0.8 h", interleaved(pair(298, 4)), labelsOf(pair(298, 4).at(0) + pair(298, 4).at(1)));
        add("gutter just narrower than 0.8 h", interleaved(pair(297.9, 4)),
            labelsOf(interleaved(pair(297.9, 4))));
        add("two lines a side read across", interleaved(pair(310, 2)), labelsOf(interleaved(pair(310, 2))));
        add("three lines a side are columns", interleaved(pair(310, 3)),
            labelsOf(pair(310, 3).at(0) + pair(310, 3).at(1)));

        const QList<PageLine> upper[] = {columnOf(QStringLiteral("A"), 20, 100, 3, 45),
                                         columnOf(QStringLiteral("B"), 310, 100, 3, 45)};
        const QList<PageLine> lower[] = {columnOf(QStringLiteral("C"), 20, 160, 3, 45),
                                         columnOf(QStringLiteral("D"), 310, 160, 3, 45)};
        const PageLine across{QStringLiteral("M1"), 20, 145, 93};
        add("a line across the gutter ends the columns above it",
            interleaved({upper[0], upper[1]}) + QList<PageLine>{across} + interleaved({lower[0], lower[1]}),
            labelsOf(upper[0] + upper[1] + QList<PageLine>{across} + lower[0] + lower[1]));

        const QList<PageLine> longLeft = columnOf(QStringLiteral("A"), 20, 100, 6, 45);
        add("left column longer than the right", interleaved({longLeft, upper[1]}),
            labelsOf(longLeft + upper[1]));

        // An empty frame (a figure) above the left column's caption and text; the right column is full.
        const QList<PageLine> rightFull = columnOf(QStringLiteral("B"), 310, 100, 6, 45);
        const QList<PageLine> underFigure = columnOf(QStringLiteral("A"), 20, 145, 3, 45);
        add("a figure at the top of the left column", interleaved({rightFull, underFigure}),
            labelsOf(underFigure + rightFull));

        const QList<PageLine> header{{QStringLiteral("H1"), 20, 60, 10}, {QStringLiteral("P1"), 560, 60, 3}};
        add("a running header beyond a blank line", header + interleaved({upper[0], upper[1]}),
            labelsOf(header + upper[0] + upper[1]));

        QList<PageLine> ragged = columnOf(QStringLiteral("A"), 20, 100, 4, 45);
        const int raggedCells[] = {38, 26, 45, 33};
        for (int i = 0; i < 4; ++i) {
            ragged[i].cells = raggedCells[i];
        }
        const QList<PageLine> title{{QStringLiteral("T1"), 20, 60, 93}};
        const QList<PageLine> raggedRight = columnOf(QStringLiteral("B"), 310, 100, 4, 45);
        add("a ragged column under a title across the page", title + interleaved({ragged, raggedRight}),
            labelsOf(title + ragged + raggedRight));

        const QList<PageLine> own[] = {columnOf(QStringLiteral("A"), 20, 100, 3, 45, true, 30),
                                       columnOf(QStringLiteral("B"), 310, 115, 3, 45, true, 30)};
        add("lines of each column at heights of their own", interleaved({own[0], own[1]}),
            labelsOf(own[0] + own[1]));

        const QList<QList<PageLine>> three{columnOf(QStringLiteral("A"), 20, 100, 4, 23),
                                           columnOf(QStringLiteral("B"), 200, 100, 4, 23),
                                           columnOf(QStringLiteral("C"), 380, 100, 4, 23)};
        add("three columns", interleaved(three), labelsOf(three.at(0) + three.at(1) + three.at(2)));
        const QList<QList<PageLine>> four{
            columnOf(QStringLiteral("A"), 20, 100, 4, 18), columnOf(QStringLiteral("B"), 150, 100, 4, 18),
            columnOf(QStringLiteral("C"), 280, 100, 4, 18), columnOf(QStringLiteral("D"), 410, 100, 4, 18)};
        add("four columns", interleaved(four), labelsOf(four.at(0) + four.at(1) + four.at(2) + four.at(3)));

        // 288 and 180 wide: 1.6 to 1.
        const QList<PageLine> centred{{QStringLiteral("T1"), 200, 60, 30}};
        const QList<PageLine> unequal[] = {columnOf(QStringLiteral("A"), 20, 100, 4, 48),
                                           columnOf(QStringLiteral("B"), 330, 100, 4, 30)};
        add("columns of unequal width under a title", centred + interleaved({unequal[0], unequal[1]}),
            labelsOf(centred + unequal[0] + unequal[1]));

        // Notes 108 wide beside main text 380 wide: under 0.3 of the width.
        const QList<PageLine> main = columnOf(QStringLiteral("A"), 20, 100, 6, 63);
        const QList<PageLine> notes = columnOf(QStringLiteral("N"), 420, 100, 3, 18);
        add("side notes beside the main text", interleaved({main, notes}), labelsOf(main + notes));

        // Cells of one word with a figure, whatever order the library lists them in.
        const QList<QList<PageLine>> table{columnOf(QStringLiteral("A"), 20, 100, 5, 8, false),
                                           columnOf(QStringLiteral("B"), 150, 100, 5, 8, false),
                                           columnOf(QStringLiteral("C"), 280, 100, 5, 8, false),
                                           columnOf(QStringLiteral("D"), 410, 100, 5, 8, false)};
        add("a table reads across", table.at(0) + table.at(1) + table.at(2) + table.at(3),
            labelsOf(interleaved(table)));
        const QList<QList<PageLine>> contents{columnOf(QStringLiteral("E"), 20, 100, 5, 40),
                                              columnOf(QStringLiteral("P"), 560, 100, 5, 3, false)};
        add("contents: titles and page numbers", interleaved(contents), labelsOf(interleaved(contents)));
        // An index's two lists, one in each half of the text: the second narrow enough for a cell column, but
        // its entries are words with their numbers, not numbers alone.
        const QList<QList<PageLine>> index{columnOf(QStringLiteral("E"), 20, 100, 6, 26),
                                           columnOf(QStringLiteral("F"), 310, 100, 6, 12)};
        add("an index's two lists", interleaved(index), labelsOf(index.at(0) + index.at(1)));
        // Code and its comments under a paragraph across the page (20 to 590): the code runs past the page's
        // middle, so the gap before the comments is no index's gutter.
        const QList<PageLine> paragraph = columnOf(QStringLiteral("P"), 20, 100, 3, 95);
        const QList<QList<PageLine>> code{columnOf(QStringLiteral("A"), 40, 160, 4, 47),
                                          columnOf(QStringLiteral("B"), 340, 160, 4, 12)};
        add("code and its comments", paragraph + code.at(0) + code.at(1),
            labelsOf(paragraph + interleaved(code)));

        // A heading at the left margin alone under 3 h of blank space: new columns when the library reads
        // the right column above before it, the same columns going on when it reads on down the left
        // column. Under 2 h (a section break), the columns go on whatever the library's order.
        const QList<PageLine> heading{{QStringLiteral("H1"), 20, 170, 10}};
        const QList<PageLine> below[] = {columnOf(QStringLiteral("C"), 20, 185, 3, 45),
                                         columnOf(QStringLiteral("D"), 310, 185, 3, 45)};
        add("a heading under two blank lines, read after the columns above",
            interleaved({upper[0], upper[1]}) + heading + interleaved({below[0], below[1]}),
            labelsOf(upper[0] + upper[1] + heading + below[0] + below[1]));
        add("a heading under two blank lines, read on down the column",
            upper[0] + heading + below[0] + upper[1] + below[1],
            labelsOf(upper[0] + heading + below[0] + upper[1] + below[1]));
        const QList<PageLine> sectionHeading{{QStringLiteral("H1"), 20, 160, 10}};
        const QList<PageLine> section[] = {columnOf(QStringLiteral("C"), 20, 175, 3, 45),
                                           columnOf(QStringLiteral("D"), 310, 175, 3, 45)};
        add("a section heading under one blank line",
            interleaved({upper[0], upper[1]}) + sectionHeading + interleaved({section[0], section[1]}),
            labelsOf(upper[0] + sectionHeading + section[0] + upper[1] + section[1]));

        // A justified line's wide word space (10) over a narrow list: one line beside it is no column.
        QList<PageLine> list = columnOf(QStringLiteral("A"), 20, 100, 4, 15);
        list[0].cells = 20;
        const QList<PageLine> wideSpace = {list.at(0), {QStringLiteral("B1"), 150, 100, 10}};
        add("a wide word space over a list", wideSpace + list.mid(1), labelsOf(wideSpace + list.mid(1)));

        // Columns at heights of their own, so the lines beside the gutter make one blank band; the left
        // column's third line runs into the 26 wide gutter, leaving 2 of it.
        QList<PageLine> overfull[] = {columnOf(QStringLiteral("A"), 20, 100, 6, 45),
                                      columnOf(QStringLiteral("B"), 316, 107.5, 6, 45)};
        overfull[0][2].cells = 49;
        add("an overfull line in the left column", interleaved({overfull[0], overfull[1]}),
            labelsOf(overfull[0] + overfull[1]));

        // A figure atop the left column: its label beside the right column's first lines, then under a
        // blank line the right column alone beside the figure, then under another the caption and text
        // under it.
        const QList<PageLine> label{{QStringLiteral("L1"), 80, 115, 12}};
        const QList<PageLine> rightTop = columnOf(QStringLiteral("R"), 310, 100, 3, 45);
        const QList<PageLine> rightBeside = columnOf(QStringLiteral("S"), 310, 160, 2, 45);
        const QList<PageLine> leftBelow = columnOf(QStringLiteral("C"), 20, 220, 4, 45);
        const QList<PageLine> rightBelow = columnOf(QStringLiteral("T"), 310, 205, 5, 45);
        add("right column lines beside a figure's blank space",
            interleaved({label, rightTop}) + rightBeside + interleaved({leftBelow, rightBelow}),
            labelsOf(label + leftBelow + rightTop + rightBeside + rightBelow));

        // Two contents blocks side by side: numbers, titles and page numbers each, the widest gap between
        // the blocks.
        const QList<QList<PageLine>> toc{columnOf(QStringLiteral("N"), 20, 100, 4, 2, false),
                                         columnOf(QStringLiteral("T"), 50, 100, 4, 20),
                                         columnOf(QStringLiteral("P"), 200, 100, 4, 2, false),
                                         columnOf(QStringLiteral("M"), 300, 100, 4, 2, false),
                                         columnOf(QStringLiteral("U"), 330, 100, 4, 20),
                                         columnOf(QStringLiteral("Q"), 480, 100, 4, 2, false)};
        add("two contents blocks side by side", interleaved(toc),
            labelsOf(interleaved(toc.mid(0, 3)) + interleaved(toc.mid(3))));

        // Boxes of a poster: text 20 to 398 beside a narrow box 460 to 580; under them, closer than a blank
        // line, a row of headings in larger type, each over a column of its own (gutter 290 to 310).
        const QList<PageLine> wide = columnOf(QStringLiteral("A"), 20, 100, 4, 63);
        const QList<PageLine> box = columnOf(QStringLiteral("R"), 460, 100, 4, 20);
        const QList<PageLine> headings{{QStringLiteral("H1"), 20, 162, 10, true, 1.4},
                                       {QStringLiteral("H2"), 310, 162, 10, true, 1.4}};
        const QList<PageLine> under[] = {columnOf(QStringLiteral("C"), 20, 183, 4, 45),
                                         columnOf(QStringLiteral("D"), 310, 183, 4, 45)};
        add("a row of headings over new columns",
            interleaved({wide, box}) + headings + interleaved({under[0], under[1]}),
            labelsOf(wide + box + headings.mid(0, 1) + under[0] + headings.mid(1) + under[1]));
    }

    void segmentation()
    {
        QFETCH(QList<PageLine>, lines);
        QFETCH(QStringList, expected);
        const Result result = build(pageOf(lines), QTransform(), nullptr);
        QVERIFY(isPartition(result));
        QCOMPARE(labelsInOrder(result), expected);
    }

    // Lines of both columns close enough to make one fragment each are cut between their words at the
    // gutter; the model's space before the right column's text stays with the left piece, and a piece's
    // rectangle is that of its own positioned characters.
    void fragmentCutAtAGutter()
    {
        QList<TextCharacter> source;
        QStringList expected[2];
        for (int i = 0; i < 3; ++i) {
            expected[0].append(columnLine(QStringLiteral("Left %1 ").arg(i)) + QLatin1Char(' '));
            expected[1].append(columnLine(QStringLiteral("Right %1 ").arg(i)));
            // The space after the left line sits in the cell from 290 (borrowing x's rectangle); the right
            // line starts at 298, 0.8 of the text's height away.
            source += makeCharacters(expected[0].last(), QPointF(20, 100 + 15 * i));
            source += makeCharacters(expected[1].last(), QPointF(298, 100 + 15 * i));
        }
        const Result result = build(source, QTransform(), nullptr);
        QVERIFY(isPartition(result));
        QCOMPARE(runTexts(result), expected[0] + expected[1]);
        QCOMPARE(result.runs.at(0).rect, QRectF(20, 100, 270, 10));
        QCOMPARE(result.runs.at(3).rect, QRectF(298, 100, 270, 10));
        QCOMPARE(runColumns(result), (QList<int>{0, 0, 0, 1, 1, 1}));
    }

    // Blank space across the page between two groups of column lines: paragraph breaks that meet in both
    // columns keep the columns going; a heading on one side alone under the band starts new ones.
    void blankBandAcrossTwoColumns_data()
    {
        QTest::addColumn<bool>("heading");
        QTest::newRow("paragraph breaks level in both columns") << false;
        QTest::newRow("a heading at the left margin under the band") << true;
    }

    void blankBandAcrossTwoColumns()
    {
        QFETCH(bool, heading);
        QStringList left[2];
        QStringList right[2];
        QList<TextCharacter> source;
        for (int block = 0; block < 2; ++block) {
            const qreal top = 100 + 100 * block;
            if (heading && block == 1) {
                source += makeCharacters(QStringLiteral("Heading"), QPointF(20, top - 20));
            }
            for (int i = 0; i < 3; ++i) {
                left[block].append(columnLine(QStringLiteral("Left %1 %2 ").arg(block).arg(i)));
                right[block].append(columnLine(QStringLiteral("Right %1 %2 ").arg(block).arg(i)));
                source += makeCharacters(left[block].last(), QPointF(20, top + 15 * i));
                source += makeCharacters(right[block].last(), QPointF(310, top + 15 * i));
            }
        }
        const Result result = build(source, QTransform(), nullptr);
        QVERIFY(isPartition(result));
        const QStringList expected =
            heading ? left[0] + right[0] + QStringList{QStringLiteral("Heading")} + left[1] + right[1]
                    : left[0] + left[1] + right[0] + right[1];
        QCOMPARE(runTexts(result), expected);
    }

    // A block of a page cut into several reads as rows when its two sides are not columns of a page's
    // text: a listing with comments beside it (narrower than the page's text), a list of names and
    // descriptions (one side twice as wide as the other and no two columns in it).
    void blocksThatAreNotColumnsReadAsRows_data()
    {
        QTest::addColumn<qreal>("rightX");
        QTest::addColumn<int>("leftCells");
        QTest::addColumn<int>("rightCells");
        QTest::newRow("listing with comments") << 250.0 << 16 << 16;
        QTest::newRow("names and descriptions") << 230.0 << 30 << 60;
    }

    void blocksThatAreNotColumnsReadAsRows()
    {
        QFETCH(qreal, rightX);
        QFETCH(int, leftCells);
        QFETCH(int, rightCells);
        // A paragraph across the page's text (20 to 590), blank space, then four rows of two parts.
        QList<TextCharacter> source;
        QStringList expected;
        for (int i = 0; i < 3; ++i) {
            expected.append(QStringLiteral("Prose %1 ").arg(i).leftJustified(95, QLatin1Char('p')));
            source += makeCharacters(expected.last(), QPointF(20, 100 + 15 * i));
        }
        for (int i = 0; i < 4; ++i) {
            const QString left = QStringLiteral("code%1 ").arg(i).leftJustified(leftCells, QLatin1Char('c'));
            const QString right =
                QStringLiteral("note%1 ").arg(i).leftJustified(rightCells, QLatin1Char('n'));
            source += makeCharacters(left, QPointF(20, 200 + 15 * i));
            source += makeCharacters(right, QPointF(rightX, 200 + 15 * i));
            expected << left << right;
        }
        const Result result = build(source, QTransform(), nullptr);
        QCOMPARE(runTexts(result), expected);
    }

    // A table of words without figures (commands and their output) reads row by row across like one with
    // figures: six rows of three cells across the page; seven rows of two cells at the top of a page's
    // right column, where each cell column is wide beside the table's own width but narrow beside the
    // column's; a narrow block of two cells a row on either side of the page's middle.
    void tableWithoutFiguresReadsAcross_data()
    {
        QTest::addColumn<QList<TextCharacter>>("source");
        QTest::addColumn<QString>("expected");

        const auto cell = [](int column, int row, int width) {
            return (QString(QChar(u'a' + column)) + QString(row + 1, QLatin1Char('x')))
                .leftJustified(width, QLatin1Char('y'));
        };
        QList<TextCharacter> source;
        QString expected;
        // The library lists a table column by column.
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 6; ++row) {
                source += makeCharacters(cell(column, row, 0), QPointF(20 + 150 * column, 100 + 15 * row));
            }
        }
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 3; ++column) {
                expected += cell(column, row, 0);
            }
        }
        QTest::newRow("three cells across the page") << source << expected;

        // Left column 20 to 290; right column 310 to 580: the table's cells 330 to 384 and 400 to 478,
        // then its prose under a blank line.
        source.clear();
        QString left;
        QString table;
        QString right;
        for (int i = 0; i < 10; ++i) {
            const QString line = QStringLiteral("left line ") + QString(i + 1, QLatin1Char('l'));
            source += makeCharacters(line.leftJustified(45, QLatin1Char('l')), QPointF(20, 100 + 15 * i));
            left += line.leftJustified(45, QLatin1Char('l'));
        }
        for (int column = 0; column < 2; ++column) {
            for (int row = 0; row < 7; ++row) {
                source += makeCharacters(cell(column, row, 9 + 4 * column),
                                         QPointF(330 + 70 * column, 100 + 15 * row));
            }
        }
        for (int row = 0; row < 7; ++row) {
            table += cell(0, row, 9) + cell(1, row, 13);
        }
        for (int i = 0; i < 3; ++i) {
            const QString line = QStringLiteral("right line ") + QString(i + 1, QLatin1Char('r'));
            source += makeCharacters(line.leftJustified(45, QLatin1Char('r')), QPointF(310, 220 + 15 * i));
            right += line.leftJustified(45, QLatin1Char('r'));
        }
        QTest::newRow("two cells at the top of the right column") << source << left + table + right;

        // A paragraph across the page (20 to 590), then under a blank line names and values, 200 to 272 and
        // 320 to 356: on either side of the page's middle, but far narrower than an index's two columns.
        source.clear();
        QString prose;
        for (int i = 0; i < 3; ++i) {
            const QString line = QStringLiteral("prose line ").leftJustified(95, QLatin1Char('p'));
            source += makeCharacters(line, QPointF(20, 100 + 15 * i));
            prose += line;
        }
        table.clear();
        for (int row = 0; row < 8; ++row) {
            source += makeCharacters(cell(0, row, 12), QPointF(200, 160 + 15 * row));
            source += makeCharacters(cell(1, row, 6), QPointF(320, 160 + 15 * row));
            table += cell(0, row, 12) + cell(1, row, 6);
        }
        QTest::newRow("names and values across the page's middle") << source << prose + table;
    }

    void tableWithoutFiguresReadsAcross()
    {
        QFETCH(QList<TextCharacter>, source);
        QFETCH(QString, expected);
        const Result result = build(source, QTransform(), nullptr);
        QVERIFY(isPartition(result));
        QString text;
        for (const TextCharacter& c : result.characters) {
            if (!c.text.trimmed().isEmpty()) {
                text += c.text;
            }
        }
        QCOMPARE(text, expected.remove(QLatin1Char(' ')));
    }

    void emptyPages_data()
    {
        QTest::addColumn<QList<TextCharacter>>("source");
        QTest::newRow("no characters") << QList<TextCharacter>{};
        QTest::newRow("no positioned characters")
            << QList<TextCharacter>{unpositioned(), unpositioned(QStringLiteral("a")),
                                    TextCharacter{QStringLiteral("b"), QRectF(3, 3, 0, 0), true}};
    }

    void emptyPages()
    {
        QFETCH(QList<TextCharacter>, source);
        const Result result = build(source, QTransform(), nullptr);
        QVERIFY(result.characters.isEmpty());
        QVERIFY(result.runs.isEmpty());
        QVERIFY(result.columnRects.isEmpty());
    }

    void singleLine()
    {
        QList<TextCharacter> source = makeCharacters(QStringLiteral("one line of text "), QPointF(72, 100));
        source.prepend(unpositioned(QStringLiteral("\t")));
        const Result result = build(source, QTransform(), nullptr);
        QCOMPARE(runTexts(result), QStringList{QStringLiteral("one line of text ")});
        QCOMPARE(result.runs.first().column, 0);
        QCOMPARE(result.runs.first().rect, QRectF(72, 100, 96, 10));
        QCOMPARE(result.columnRects, QList<QRectF>{QRectF(72, 100, 96, 10)});
        QVERIFY(isPartition(result));
        // The model's space after "one" stays right after the e, keeping hasRect false and no rectangle.
        QCOMPARE(result.characters.at(3).text, QStringLiteral(" "));
        QCOMPARE(result.characters.at(3).hasRect, false);
        QCOMPARE(result.characters.at(3).rect, QRectF());
    }

    // A page whose model lists its characters in reading order keeps the model's list (no copy); any other
    // gets its characters copied in order, each once.
    void resultSharesTheModelsListInReadingOrder_data()
    {
        QTest::addColumn<QList<TextCharacter>>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shared");

        const QList<TextCharacter> line = makeCharacters(QStringLiteral("one line"), QPointF(72, 100));
        QTest::newRow("in reading order") << line << QStringLiteral("one line") << true;
        QTest::newRow("a leading space dropped")
            << QList<TextCharacter>{unpositioned()} + line << QStringLiteral("one line") << false;
        QTest::newRow("lines listed bottom first")
            << makeCharacters(QStringLiteral("two"), QPointF(72, 120)) + line << QStringLiteral("one linetwo")
            << false;
    }

    void resultSharesTheModelsListInReadingOrder()
    {
        QFETCH(QList<TextCharacter>, source);
        QFETCH(QString, text);
        QFETCH(bool, shared);
        const Result result = build(source, QTransform(), nullptr);
        QVERIFY(isPartition(result));
        QString ordered;
        for (const TextCharacter& c : result.characters) {
            ordered += c.text;
        }
        QCOMPARE(ordered, text);
        QCOMPARE(result.characters.constData() == source.constData(), shared);
    }

    // The content stream's order leads; the page is segmented where the stream is missing or plainly
    // wrong, and a running header or footer drawn out of place is put in its place.
    void streamOrder_data()
    {
        QTest::addColumn<QList<DrawnLine>>("lines");
        QTest::addColumn<QList<int>>("drawnRank");
        QTest::addColumn<QStringList>("expected");

        // Two columns of four lines 6 apart, listed row by row: too narrow a gutter to see.
        QList<DrawnLine> narrow;
        for (int row = 0; row < 4; ++row) {
            narrow.append({QStringLiteral("l%1 aa").arg(row), 0, 100.0 + 12 * row});
            narrow.append({QStringLiteral("r%1 bb").arg(row), 34, 100.0 + 12 * row});
        }
        const QStringList narrowColumns{"l0 aa", "l1 aa", "l2 aa", "l3 aa",
                                        "r0 bb", "r1 bb", "r2 bb", "r3 bb"};
        QTest::newRow("columns drawn one after the other across a narrow gutter")
            << narrow << QList<int>{0, 4, 1, 5, 2, 6, 3, 7} << narrowColumns;
        QTest::newRow("no drawing order: the segmentation reads rows")
            << narrow << QList<int>{}
            << QStringList{"l0 aa r0 bb", "l1 aa r1 bb", "l2 aa r2 bb", "l3 aa r3 bb"};

        // A list's term and its description: the stream reads each term before its description.
        const QList<DrawnLine> terms{
            {"x", 0, 100},  {"a vector of values to", 60, 100},  {"sum up", 60, 112},
            {"na", 0, 124}, {"whether missing values", 60, 124}, {"are dropped", 60, 136},
            {"w", 0, 148},  {"weights of the values", 60, 148},  {"in order", 60, 160}};
        QTest::newRow("terms before their descriptions")
            << terms << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}
            << QStringList{"x",  "a vector of values to",  "sum up",
                           "na", "whether missing values", "are dropped",
                           "w",  "weights of the values",  "in order"};

        // A header drawn last and a footer drawn first, apart from the text.
        const QList<DrawnLine> banded{{"Header", 0, 20},
                                      {"first line of text", 0, 100},
                                      {"second line of text", 0, 112},
                                      {"third line of text", 0, 124},
                                      {"7", 50, 300}};
        QTest::newRow("header drawn last, footer drawn first")
            << banded << QList<int>{4, 1, 2, 3, 0}
            << QStringList{"Header", "first line of text", "second line of text", "third line of text", "7"};

        // Two columns 150 apart, drawn right column first, or row by row across.
        QList<DrawnLine> wide;
        QList<int> rightFirst;
        QList<int> acrossRows;
        QStringList columns;
        const int rows = 10;
        for (int row = 0; row < rows; ++row) {
            wide.append({QStringLiteral("left %1 text").arg(row), 0, 100.0 + 12 * row});
            wide.append({QStringLiteral("right %1 text").arg(row), 150, 100.0 + 12 * row});
            rightFirst << rows + row << row;
            acrossRows << 2 * row << 2 * row + 1;
        }
        for (int row = 0; row < rows; ++row) {
            columns.append(QStringLiteral("left %1 text").arg(row));
        }
        for (int row = 0; row < rows; ++row) {
            columns.append(QStringLiteral("right %1 text").arg(row));
        }
        // A box's title drawn after the box's lines, and lines drawn from the bottom up.
        const QList<DrawnLine> box{{"Title", 0, 100},
                                   {"first line of the box", 0, 114},
                                   {"second line of the box", 0, 126},
                                   {"third line of the box", 0, 138}};
        const QStringList boxRead{"Title", "first line of the box", "second line of the box",
                                  "third line of the box"};
        QTest::newRow("a title drawn after its box") << box << QList<int>{3, 0, 1, 2} << boxRead;
        QTest::newRow("lines drawn from the bottom up") << box << QList<int>{3, 2, 1, 0} << boxRead;

        // Under the narrow columns, a formula's baseline drawn in turns with its subscripts, or a line drawn
        // in turns with the gloss under each of its words. The subscripts reach into the baseline's band,
        // their centres too low to join its line.
        const QList<DrawnLine> formula{{"x = a", 0, 160}, {"1", 26, 169, 8}, {"+ b", 36, 160},
                                       {"2", 52, 169, 8}, {"+ c", 62, 160},  {"3", 78, 169, 8},
                                       {"+ d", 88, 160},  {"4", 104, 169, 8}};
        const QList<DrawnLine> gloss{{"aa", 0, 160},  {"ww", 0, 174},  {"bb", 40, 160},  {"xx", 40, 174},
                                     {"cc", 80, 160}, {"yy", 80, 174}, {"dd", 120, 160}, {"zz", 120, 174}};
        const QList<int> underColumns{0, 4, 1, 5, 2, 6, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        QTest::newRow("a formula drawn in turns with its subscripts keeps the stream")
            << narrow + formula << underColumns
            << narrowColumns + QStringList{"x = a", "1", "+ b", "2", "+ c", "3", "+ d", "4"};
        QTest::newRow("lines drawn in turns with their glosses: the segmentation")
            << narrow + gloss << underColumns << QStringList{"l0 aa r0 bb", "l1 aa r1 bb", "l2 aa r2 bb",
                                                             "l3 aa r3 bb", "aa bb cc dd", "ww xx yy zz"};

        // Back up over a blank band across the page for a page number in the margin drawn last.
        const QList<DrawnLine> numbered{{"first line of text", 50, 100},
                                        {"second line of text", 50, 112},
                                        {"third line of text", 50, 140},
                                        {"fourth line of text", 50, 152},
                                        {"5", 0, 100}};
        QTest::newRow("a page number in the margin drawn last")
            << numbered << QList<int>{0, 1, 2, 3, 4}
            << QStringList{"first line of text", "second line of text", "third line of text",
                           "fourth line of text", "5"};

        QTest::newRow("left-to-right columns drawn right first") << wide << rightFirst << columns;
        QTest::newRow("columns drawn line by line across") << wide << acrossRows << columns;

        // The same columns on a page with right-to-left text (its running header): set from the right,
        // its right column drawn first is read first.
        QList<DrawnLine> rightToLeftPage{{QString(QChar(0x05d0)), 250, 60}};
        rightToLeftPage += wide;
        QList<int> headerDrawnFirst{0};
        QStringList rightColumnFirst{QString(QChar(0x05d0))};
        for (const int rank : rightFirst) {
            headerDrawnFirst << rank + 1;
        }
        rightColumnFirst += columns.mid(rows) + columns.mid(0, rows);
        QTest::newRow("a right-to-left page's columns drawn right first")
            << rightToLeftPage << headerDrawnFirst << rightColumnFirst;

        // Two columns with their lines numbered on either side, the right numbers drawn first and the left
        // ones last: no column of text is drawn after one on its right, and the stream's order stands.
        QList<DrawnLine> numberedColumns;
        QList<int> numbersApart;
        QStringList numbersRead;
        for (int row = 0; row < rows; ++row) {
            const qreal y = 100.0 + 12 * row;
            numberedColumns.append({QString::number(row + 1), -60, y});
            numberedColumns.append({QStringLiteral("left %1 text").arg(row), 0, y});
            numberedColumns.append({QStringLiteral("right %1 text").arg(row), 150, y});
            numberedColumns.append({QString::number(rows + row + 1), 300, y});
            numbersApart << 3 * rows + row << rows + row << 2 * rows + row << row;
        }
        for (int row = 0; row < rows; ++row) {
            numbersRead.append(QString::number(rows + row + 1));
        }
        numbersRead += columns;
        for (int row = 0; row < rows; ++row) {
            numbersRead.append(QString::number(row + 1));
        }
        QTest::newRow("line numbers drawn apart beside two columns")
            << numberedColumns << numbersApart << numbersRead;

        // Markers drawn after their lines: terms set in the margin beside the first line of their
        // descriptions (no words drawn right to left, nor notes beside the middle of a paragraph), and line
        // numbers, all but one close enough to join their lines. Each goes before its line.
        const QList<DrawnLine> marginTerms{
            {"alpha", 0, 100}, {"the first term's description", 40, 100},  {"goes on here", 40, 112},
            {"beta", 0, 124},  {"the second term's description", 40, 124}, {"goes on here too", 40, 136},
            {"gamma", 0, 148}, {"the third term's description", 40, 148}};
        QTest::newRow("terms in the margin drawn after their lines")
            << marginTerms << QList<int>{1, 0, 2, 4, 3, 5, 7, 6}
            << QStringList{"alpha", "the first term's description",  "goes on here",
                           "beta",  "the second term's description", "goes on here too",
                           "gamma", "the third term's description"};
        const QList<DrawnLine> numberedLines{
            {"1", 0, 100}, {"first line of text", 12, 100}, {"2", 0, 112}, {"second line of text", 12, 112},
            {"3", 0, 124}, {"third line of text", 40, 124}, {"4", 0, 136}, {"fourth line of text", 12, 136}};
        QTest::newRow("line numbers drawn after their lines")
            << numberedLines << QList<int>{1, 0, 3, 2, 5, 4, 7, 6}
            << QStringList{"1", "first line of text", "2", "second line of text",
                           "3", "third line of text", "4", "fourth line of text"};
        // Words drawn one by one from the right, though they read from the left: the segmentation reads them.
        QList<DrawnLine> backwards;
        QList<int> fromTheRight;
        QStringList readRows;
        for (int row = 0; row < 4; ++row) {
            const QStringList words{QStringLiteral("on%1").arg(row), QStringLiteral("tw%1").arg(row),
                                    QStringLiteral("th%1").arg(row)};
            for (int w = 0; w < 3; ++w) {
                backwards.append({words.at(w), 24.0 * w, 100.0 + 12 * row});
                fromTheRight << 3 * row + 2 - w;
            }
            readRows.append(words.join(QLatin1Char(' ')));
        }
        QTest::newRow("words drawn right to left") << backwards << fromTheRight << readRows;

        // A short box beside the foot of a taller column, drawn before it (a poster drawn box by box): no
        // column beside it, the stream's order stands.
        QList<DrawnLine> boxes;
        QList<int> boxFirst;
        for (int row = 0; row < rows; ++row) {
            boxes.append({QStringLiteral("tall %1 text").arg(row), 0, 100.0 + 12 * row});
            boxFirst << row + 2;
        }
        boxes.append({QStringLiteral("Box title"), 150, 100.0 + 12 * (rows - 2)});
        boxes.append({QStringLiteral("box text"), 150, 100.0 + 12 * (rows - 1)});
        boxFirst << 0 << 1;
        QStringList boxesRead{"Box title", "box text"};
        for (int row = 0; row < rows; ++row) {
            boxesRead.append(QStringLiteral("tall %1 text").arg(row));
        }
        QTest::newRow("a box beside the foot of a taller column drawn first")
            << boxes << boxFirst << boxesRead;

        // Notes in the left margin drawn inside paragraphs: one after the line it stands beside, one set
        // close to its line and drawn with it. Each is read before its paragraph, which reads whole.
        const auto full = [](int paragraph, int line) {
            return QStringLiteral("p%1 line%2 runs on and on").arg(paragraph).arg(line);
        };
        const QList<DrawnLine> noted{{full(1, 1), 100, 100},
                                     {QStringLiteral("\\near"), 64, 112},
                                     {full(1, 2), 100, 112},
                                     {QStringLiteral("p1 ends."), 100, 124},
                                     {full(2, 1), 100, 136},
                                     {full(2, 2), 100, 148},
                                     {QStringLiteral("\\far"), 0, 148},
                                     {QStringLiteral("p2 ends."), 100, 160}};
        QTest::newRow("notes in the margin drawn inside paragraphs")
            << noted << QList<int>{0, 1, 2, 3, 4, 5, 6, 7}
            << QStringList{"\\near", full(1, 1), full(1, 2), "p1 ends.",
                           "\\far",  full(2, 1), full(2, 2), "p2 ends."};

        // An index's entries and the sections they lead to, drawn row by row: two lists apart like columns,
        // but each row a label and its value, read across.
        const QStringList entries{"old numerals:",   "one-column output:", "open a file:",   "opening quote:",
                                  "options, class:", "options, global:",   "oslash letter:", "outer mode:"};
        const QStringList targets{"Font styles",   "Document class options", "Opening files",
                                  "Text symbols",  "Class options",          "Additional packages",
                                  "Latin letters", "Paragraph modes"};
        QList<DrawnLine> index;
        QList<int> indexDrawn;
        QStringList indexRows;
        for (int row = 0; row < int(entries.size()); ++row) {
            index.append({entries.at(row), 0, 100.0 + 12 * row});
            index.append({targets.at(row), 150, 100.0 + 12 * row});
            indexDrawn << 2 * row << 2 * row + 1;
            indexRows << entries.at(row) << targets.at(row);
        }
        QTest::newRow("an index's entries and targets drawn row by row") << index << indexDrawn << indexRows;

        // A table of criteria and their status, drawn row by row: the status repeats down the right, which
        // the lines of a column of text do not.
        const QStringList criteria{"5.1 Closed use",   "5.2 Assistive",   "5.3 Audio out",
                                   "5.4 Delivery",     "5.5 Correlation", "5.6 User control",
                                   "5.7 Masked entry", "5.8 Private data"};
        QList<DrawnLine> status;
        QList<int> statusDrawn;
        QStringList statusRows;
        for (int row = 0; row < int(criteria.size()); ++row) {
            const QString value =
                row == 3 ? QStringLiteral("Partially Supports") : QStringLiteral("Not Applicable");
            status.append({criteria.at(row), 0, 100.0 + 12 * row});
            status.append({value, 120, 100.0 + 12 * row});
            statusDrawn << 2 * row << 2 * row + 1;
            statusRows << criteria.at(row) << value;
        }
        QTest::newRow("criteria and a repeated status drawn row by row")
            << status << statusDrawn << statusRows;
    }

    void streamOrder()
    {
        QFETCH(QList<DrawnLine>, lines);
        QFETCH(QList<int>, drawnRank);
        QFETCH(QStringList, expected);

        const Result result = build(drawnPage(lines, drawnRank), QTransform(), nullptr);
        QVERIFY(isPartition(result));
        QStringList copy;
        for (const QString& run : runTexts(result)) {
            copy.append(run.simplified());
        }
        QCOMPARE(copy, expected);
    }

    void twoColumnPage()
    {
        const TwoColumnPage page = ::twoColumnPage();
        const Result result = build(page.characters, QTransform(), nullptr);
        QVERIFY(isPartition(result));
        QCOMPARE(runTexts(result), QStringList{QStringLiteral("A Two Column Title")} + page.left +
                                       page.right + QStringList{QStringLiteral("- 1 -")});
        QCOMPARE(runColumns(result), (QList<int>{-1, 0, 0, 0, 1, 1, 1, -1}));
        QCOMPARE(result.columnRects, (QList<QRectF>{QRectF(14, 100, 282, 40), QRectF(304, 100, 282, 40)}));
        QCOMPARE(result.characters.size(), page.characters.size());
    }

    void onlyTwoGutterLinesAreNoSplit()
    {
        QList<TextCharacter> source;
        for (int i = 0; i < 2; ++i) {
            source +=
                makeCharacters(columnLine(QStringLiteral("Left %1 ").arg(i)), QPointF(20, 100 + 15 * i));
            source +=
                makeCharacters(columnLine(QStringLiteral("Right %1 ").arg(i)), QPointF(310, 100 + 15 * i));
        }
        const Result result = build(source, QTransform(), nullptr);
        QCOMPARE(runColumns(result), (QList<int>{0, 0, 0, 0}));
        // Line by line, left to right.
        QVERIFY(runText(result, result.runs.at(0)).startsWith(QLatin1String("Left 0")));
        QVERIFY(runText(result, result.runs.at(1)).startsWith(QLatin1String("Right 0")));
        QCOMPARE(result.columnRects, QList<QRectF>{QRectF(20, 100, 560, 25)});
    }

    void straddlingTitleInsideTheBandStaysWhole_data()
    {
        QTest::addColumn<QString>("heading");
        // From x = 258, 6 a letter: across the split within a word, or with its word space (an empty cell
        // from 300) narrower than a gutter.
        QTest::newRow("a word across the split") << QStringLiteral("abcdefghijklmn");
        QTest::newRow("a word space at the split") << QStringLiteral("abcdefg hijklmn");
    }

    void straddlingTitleInsideTheBandStaysWhole()
    {
        QFETCH(QString, heading);
        TwoColumnPage page = ::twoColumnPage();
        // Just above the columns (centre 87 >= bandTop 80), across the gutter.
        page.characters += makeCharacters(heading, QPointF(258, 82));
        const Result result = build(page.characters, QTransform(), nullptr);
        QVERIFY(isPartition(result));
        QCOMPARE(runTexts(result), (QStringList{QStringLiteral("A Two Column Title"), heading} + page.left +
                                    page.right + QStringList{QStringLiteral("- 1 -")}));
        QCOMPARE(result.runs.at(1).column, -1);
    }

    void spanningLineBetweenColumnsComesAfterBoth()
    {
        TwoColumnPage page = ::twoColumnPage();
        // Far below the columns (not in the band) but above the page number.
        page.characters += makeCharacters(QStringLiteral("A line across both columns"), QPointF(222, 400));
        const Result result = build(page.characters, QTransform(), nullptr);
        const QStringList texts = runTexts(result);
        QCOMPARE(texts.at(7), QStringLiteral("A line across both columns"));
        QCOMPARE(texts.at(8), QStringLiteral("- 1 -"));
    }

    void workedExample()
    {
        // 600 wide, characters 10 high, left text ends at 290 and right text starts at 310.
        QList<TextCharacter> source;
        source += makeCharacters(QStringLiteral("Title"), QPointF(285, 20), QSizeF(6, 10));
        for (int i = 0; i < 4; ++i) {
            // Letters 6 wide with gaps of 3 (median 3): threshold max(9, 12) = 12.
            for (int k = 0; k < 30; ++k) {
                source.append(positioned(QStringLiteral("l"), QRectF(2 + 9.6 * k, 100 + 15 * i, 6, 10)));
                source.append(positioned(QStringLiteral("r"), QRectF(310 + 9.6 * k, 100 + 15 * i, 6, 10)));
            }
        }
        source.append(positioned(QStringLiteral("|"), QRectF(0, 700, 600, 10))); // page bounds 0 to 600
        const Result result = build(source, QTransform(), nullptr);
        QVERIFY(isPartition(result));
        QCOMPARE(runColumns(result), (QList<int>{-1, 0, 0, 0, 0, 1, 1, 1, 1, -1}));
        QCOMPARE(runText(result, result.runs.first()), QStringLiteral("Title"));
    }

    void initialAndSuperscriptJoinTheLine()
    {
        QList<TextCharacter> source{positioned(QStringLiteral("a"), QRectF(30, 100, 6, 10)),
                                    positioned(QStringLiteral("2"), QRectF(36, 97, 4, 5)), // centre 99.5
                                    positioned(QStringLiteral("W"), QRectF(0, 90, 30, 24))};
        const Result result = build(source, QTransform(), nullptr);
        QCOMPARE(runTexts(result), QStringList{QStringLiteral("Wa2")});
    }

    void orderFollowsTheTextNotTheView_data()
    {
        QTest::addColumn<int>("direction"); // of the text on the page, quarter turns clockwise
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<int>("turns"); // of the text in item coordinates

        for (int direction = 0; direction < 4; ++direction) {
            for (int view = 0; view < 4; ++view) {
                QTest::addRow("text %d, view %d", 90 * direction, 90 * view)
                    << direction << QTransform().scale(1.5, 1.5).rotate(90.0 * view)
                    << (direction + view) % 4;
            }
        }
    }

    void orderFollowsTheTextNotTheView()
    {
        QFETCH(int, direction);
        QFETCH(QTransform, transform);
        QFETCH(int, turns);
        // Two lines "ab" over "cd" in 6 x 10 cells, 20 apart, turned on the page as the direction says.
        QList<TextCharacter> source = makeCharacters(QStringLiteral("ab"), QPointF(0, 0)) +
                                      makeCharacters(QStringLiteral("cd"), QPointF(0, 20));
        for (TextCharacter& c : source) {
            c.rect = fromFrame(c.rect, direction);
            c.direction = vellum::Rotation(direction);
        }
        const Result result = build(source, transform, nullptr);
        QCOMPARE(runTexts(result), (QStringList{QStringLiteral("ab"), QStringLiteral("cd")}));
        QCOMPARE(result.runs.first().turns, turns);
        QCOMPARE(result.runs.first().rect, transform.mapRect(fromFrame(QRectF(0, 0, 12, 10), direction)));
        QCOMPARE(result.transform, transform);
        // The ordered characters keep the model's page-point rectangles, not the mapped ones.
        for (int i = 0; i < source.size(); ++i) {
            QCOMPARE(result.characters.at(i).rect, source.at(i).rect);
        }
    }

    void textOfOtherDirectionsJoinsBelowIt()
    {
        // Upright: a title, then a caption at y 200; labels reading upwards (270) between them, side by side.
        // Their own order puts the left label first (its next line lies to the right); both come before
        // the caption, the first upright line below and beside them.
        QList<TextCharacter> source = makeCharacters(QStringLiteral("A title line"), QPointF(0, 0)) +
                                      makeCharacters(QStringLiteral("The caption below"), QPointF(0, 200));
        const QRectF upright[] = {QRectF(0, 0, 6, 10), QRectF(6, 0, 6, 10)};
        for (qreal x : {60.0, 20.0}) {
            for (int i = 0; i < 2; ++i) {
                // Upwards from y 150: letters on top of each other, x across the label's height.
                TextCharacter c =
                    positioned(x == 20.0 ? QStringLiteral("LR").mid(i, 1) : QStringLiteral("rl").mid(i, 1),
                               QRectF(x, 150 - upright[i].right(), 10, 6));
                c.direction = vellum::Rotation270;
                source.append(c);
            }
        }
        const Result result = build(source, QTransform(), nullptr);
        QCOMPARE(runTexts(result), (QStringList{QStringLiteral("A title line"), QStringLiteral("LR"),
                                                QStringLiteral("rl"), QStringLiteral("The caption below")}));
        QCOMPARE(runColumns(result), (QList<int>{0, 1, 1, 0}));
        QCOMPARE(result.columnRects.size(), 2);
        QCOMPARE(result.runs.at(1).turns, 3);
        QVERIFY(isPartition(result));
    }

    void toCurrentFollowsAZoom()
    {
        const Result result = build(makeCharacters(QStringLiteral("ab"), QPointF(10, 20)),
                                    QTransform().scale(1.5, 1.5).rotate(90), nullptr);
        // The view turns the line upright; its run is 10 x 12 points scaled by 1.5.
        const QRectF built = result.runs.first().rect;
        QCOMPARE(built, QRectF(-45, 15, 15, 18));
        QCOMPARE(result.toCurrent(built, result.transform), built);
        QCOMPARE(result.toCurrent(built, QTransform().scale(3, 3).rotate(90)), QRectF(-90, 30, 30, 36));
    }

    void randomPagesKeepTheInvariants()
    {
        // Arbitrary model content, including NaN, infinite, huge and unpositioned characters.
        QRandomGenerator random(20240611);
        for (int round = 0; round < 200; ++round) {
            QList<TextCharacter> source;
            const int count = random.bounded(0, 300);
            for (int i = 0; i < count; ++i) {
                const int kind = random.bounded(20);
                const QRectF rect(random.bounded(600.0), random.bounded(800.0), random.bounded(12.0),
                                  random.bounded(14.0));
                if (kind == 0) {
                    source.append(unpositioned());
                } else if (kind == 1) {
                    source.append(positioned(QStringLiteral("n"), QRectF(kNaN, rect.y(), 6, 10)));
                } else if (kind == 3) {
                    // Finite, but edges and centres overflow to infinity.
                    source.append(positioned(QStringLiteral("h"), QRectF(1e308, -1e308, 1.7e308, 1.7e308)));
                } else if (kind == 2) {
                    source.append(positioned(QStringLiteral("i"), QRectF(rect.x(), rect.y(), kInf, 10)));
                } else {
                    source.append(positioned(QString(QChar(u'a' + kind)), rect));
                }
            }
            const QTransform transform = QTransform().scale(1.25, 1.25).rotate(90 * random.bounded(4));
            const Result result = build(source, transform, nullptr);
            QVERIFY2(isPartition(result), qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY(result.characters.size() <= source.size());
            for (const TextRun& run : result.runs) {
                QVERIFY(run.column >= -1 && run.column < result.columnRects.size());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestTextOrder)
#include "tst_textorder.moc"
