/*
 * Tests of the selection helpers over a reading order: the Range holder, hit testing with
 * textCharacterIndexAt in its exact pass (flag false) and its nearest pass (flag true), and
 * selectedText's joining of characters into words, lines and paragraphs. Most tests lay out
 * synthetic characters, run them through TextOrder::build with an identity transform and query the
 * result. Some build a TextOrder::Result by hand, to pin down how runs and columns alone steer the
 * outcome. The helpers below build a two-column page and find a run by the text it starts with.
 */
#include "fakedocument.h"
#include "items/textselection.h"

#include <QTest>

using namespace vellum::TextSelection;
using leaftest::makeCharacters;
using vellum::TextRun;
using vellum::Model::TextCharacter;
namespace TextOrder = vellum::TextOrder;

namespace {

// Builds a character from its text, its rectangle and a true flag; unpositioned passes an empty
// rectangle and false, and the tests below show selectedText leaving such characters out.
TextCharacter positioned(const QString& text, const QRectF& rect)
{
    return {text, rect, true};
}

// Defaults to a single space: the withSpace rows use it as the model's own break between touching
// words.
TextCharacter unpositioned(const QString& text = QStringLiteral(" "))
{
    return {text, QRectF(), false};
}

// Pads with 'x' to 45 characters, so at 6 per cell a full line is 270 wide: 20 to 290 on the left,
// 310 to 580 on the right.
QString columnLine(const QString& start)
{
    QString s = start;
    while (s.size() < 45) {
        s += QLatin1Char('x');
    }
    return s;
}

// Four lines per column, 6 x 10 cells, left text from 20 to 290, right text from 310 to 580. The left
// column's second line is short ("Short", 20 to 50) and a paragraph gap of 20 follows it in both
// columns. rightOffset moves the right column down.
QList<TextCharacter> twoColumnCharacters(qreal rightOffset = 0.0)
{
    const qreal leftY[] = {100, 115, 145, 160};
    QList<TextCharacter> characters;
    for (int i = 0; i < 4; ++i) {
        const QString left = i == 1 ? QStringLiteral("Short") : columnLine(QStringLiteral("Left %1 ").arg(i));
        characters += makeCharacters(left, QPointF(20, leftY[i]));
        // Left and right lines are appended in turn, so the input order mixes the columns and
        // their separation has to come from build.
        characters += makeCharacters(columnLine(QStringLiteral("Right %1 ").arg(i)),
                                     QPointF(310, leftY[i] + rightOffset));
    }
    return characters;
}

// Index of the first character of the run whose text starts with prefix.
int runStarting(const TextOrder::Result& order, const QString& prefix, bool last = false)
{
    // Joins each run's characters in order and tests the prefix, taking the first run that
    // matches.
    for (const TextRun& run : order.runs) {
        QString text;
        for (int i = run.first; i <= run.last; ++i) {
            text += order.characters.at(i).text;
        }
        if (text.startsWith(prefix)) {
            return last ? run.last : run.first;
        }
    }
    // -2 rather than -1, so a prefix that matches no run can never pass for the -1 that
    // textCharacterIndexAt returns for a miss.
    return -2;
}

} // namespace

class TestTextSelection : public QObject
{
    Q_OBJECT

private slots:
    void range()
    {
        Range range;
        QVERIFY(!range.hasSelection());
        QVERIFY(!range.clear());
        // set stores the pair sorted, 7 and 3 becoming 3 to 7, and returns true because the range
        // changed.
        QVERIFY(range.set(7, 3));
        QCOMPARE(range.first(), 3);
        QCOMPARE(range.last(), 7);
        QVERIFY(range.hasSelection());
        // Setting the same span again, in either order, reports no change.
        QVERIFY(!range.set(3, 7));
        QVERIFY(!range.set(7, 3));
        QVERIFY(range.set(3, 8));
        // clear returns true only when something was stored, and leaves both ends at -1.
        QVERIFY(range.clear());
        QCOMPARE(range.first(), -1);
        QCOMPARE(range.last(), -1);
        QVERIFY(!range.clear());
        // Stored as given; a negative first index is no selection, and clearing it changes nothing.
        QVERIFY(range.set(4, -1));
        QCOMPARE(range.first(), -1);
        QCOMPARE(range.last(), 4);
        QVERIFY(!range.hasSelection());
        QVERIFY(!range.clear());
        QCOMPARE(range.last(), 4);
        QVERIFY(range.set(5, 5));
        QVERIFY(range.hasSelection());
    }

    // Cells run from 100 to 106, 106 to 112 and 112 to 118, with y from 100 to 110; the rows show
    // the exact pass reaching 6 to either side and 8 above and below a cell, with the edges
    // included.
    void exactHit_data()
    {
        // "abc" at (100, 100), cells 6 x 10: a from 100 to 106.
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("expected");

        QTest::newRow("inside a") << QPointF(103, 105) << 0;
        QTest::newRow("5 left of a") << QPointF(95, 105) << 0;
        QTest::newRow("6 left of a: edge included") << QPointF(94, 105) << 0;
        QTest::newRow("7 left of a") << QPointF(93, 105) << -1;
        QTest::newRow("8 above") << QPointF(103, 92) << 0;
        QTest::newRow("9 above") << QPointF(103, 91) << -1;
        QTest::newRow("8 below") << QPointF(103, 118) << 0;
        QTest::newRow("just beyond 8 below") << QPointF(103, 118.001) << -1;
        // 124 is 6 past c's right edge at 118.
        QTest::newRow("6 right of c") << QPointF(124, 105) << 2;
        // Inside b, but a's grown rectangle reaches it and a comes first.
        QTest::newRow("earlier character wins") << QPointF(108, 105) << 0;
        // b's grown rectangle, 100 to 124, reaches 114 before c's does, so b at index 1 wins, not
        // c.
        QTest::newRow("inside c, beyond a's reach") << QPointF(114, 105) << 1;
    }

    void exactHit()
    {
        QFETCH(QPointF, pos);
        QFETCH(int, expected);
        const TextOrder::Result order =
            TextOrder::build(makeCharacters(QStringLiteral("abc"), QPointF(100, 100)), QTransform(), nullptr);
        // The exact pass, which the rows above probe cell by cell.
        QCOMPARE(textCharacterIndexAt(order, QTransform(), pos, false), expected);
    }

    void nearestHit_data()
    {
        QTest::addColumn<qreal>("rightOffset");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QString>("runPrefix"); // empty: -1
        QTest::addColumn<bool>("lastOfRun");

        // The left column rectangle runs from 14 to 296, the right one from 304 to 586.
        QTest::newRow("left of the left column")
            << 0.0 << QPointF(10, 105) << QStringLiteral("Left 0") << false;
        // 8 is 6 short of the left column's 14, the farthest the nearest pass reaches sideways.
        QTest::newRow("left edge of the tolerance")
            << 0.0 << QPointF(8, 105) << QStringLiteral("Left 0") << false;
        QTest::newRow("beyond the tolerance") << 0.0 << QPointF(7.99, 105) << QString() << false;
        // y 120 is the centre of "Short", 115 to 125; x 200 is far right of its end at 50 but
        // still in the left column, so the line's last character is given.
        QTest::newRow("right of a short line in its column")
            << 0.0 << QPointF(200, 120) << QStringLiteral("Short") << true;
        // From x 299 the left column's edge at 296 is 3 away and the right one's at 304 is 5, so
        // the left column wins; x 301 reverses this, and at 300 both are 4 away and the earlier
        // run wins.
        QTest::newRow("equal centres: left column nearer")
            << 0.0 << QPointF(299, 106) << QStringLiteral("Left 0") << true;
        QTest::newRow("equal centres: right column nearer")
            << 0.0 << QPointF(301, 106) << QStringLiteral("Right 0") << false;
        QTest::newRow("equal centres and distances: earlier run")
            << 0.0 << QPointF(300, 106) << QStringLiteral("Left 0") << true;
        // Right column 3 lower: the closer vertical centre wins even from the farther column.
        QTest::newRow("closer centre wins over nearer column")
            << 3.0 << QPointF(301, 106.4) << QStringLiteral("Left 0") << true;
        QTest::newRow("closer centre in the right column")
            << 3.0 << QPointF(299, 106.6) << QStringLiteral("Right 0") << false;
        // The first line's top is 100, so 91 is 9 above it, and 90.999 is just past that reach.
        QTest::newRow("9 above the first line")
            << 0.0 << QPointF(10, 91) << QStringLiteral("Left 0") << false;
        QTest::newRow("more than 9 above every line") << 0.0 << QPointF(10, 90.999) << QString() << false;
        QTest::newRow("far below every line") << 0.0 << QPointF(100, 400) << QString() << false;
    }

    void nearestHit()
    {
        QFETCH(qreal, rightOffset);
        QFETCH(QPointF, pos);
        QFETCH(QString, runPrefix);
        QFETCH(bool, lastOfRun);
        const TextOrder::Result order =
            TextOrder::build(twoColumnCharacters(rightOffset), QTransform(), nullptr);
        QCOMPARE(order.columnRects.size(), 2);
        // Every row's point lies outside the exact reach, so the exact pass must miss before the
        // nearest pass is checked.
        QCOMPARE(textCharacterIndexAt(order, QTransform(), pos, false), -1);
        // Turns the row's prefix into the index of its run's first or last character; an empty
        // prefix expects a miss.
        const int expected = runPrefix.isEmpty() ? -1 : runStarting(order, runPrefix, lastOfRun);
        QCOMPARE(textCharacterIndexAt(order, QTransform(), pos, true), expected);
    }

    // With cells 4 wide and 5 high, "abc" covers x 100 to 112 and y 100 to 105, and the lower line
    // reaches x 140, so 130 lies past c's exact reach of 118 but inside the column.
    void nearestReachOfSmallText_data()
    {
        // "abc" 5 high from x 100 to 112 above a longer line that widens the page's one column to 140.
        // Right of "abc" the exact pass finds nothing; the nearest pass reaches 8 up and down (not 0.9 x 5)
        // and 6 beyond the column (not 0.5 x 5).
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("expected");
        QTest::newRow("8 above") << QPointF(130, 92) << 2;
        QTest::newRow("beyond 8 above") << QPointF(130, 91.99) << -1;
        QTest::newRow("8 below") << QPointF(130, 113) << 2;
        QTest::newRow("beyond 8 below") << QPointF(130, 113.01) << -1;
        QTest::newRow("6 right of the column") << QPointF(146, 102) << 2;
        QTest::newRow("beyond 6 right") << QPointF(146.01, 102) << -1;
    }

    void nearestReachOfSmallText()
    {
        QFETCH(QPointF, pos);
        QFETCH(int, expected);
        // Width 4, height 5, given to makeCharacters for both lines.
        const QSizeF small(4, 5);
        const TextOrder::Result order =
            TextOrder::build(makeCharacters(QStringLiteral("abc"), QPointF(100, 100), small) +
                                 makeCharacters(QStringLiteral("abcdefghij"), QPointF(100, 300), small),
                             QTransform(), nullptr);
        // The column rectangle is exactly the bounds of both lines: x 100 to 140 from the longer
        // line and y 100 to 305 from the top of "abc" to the foot of the lower line.
        QCOMPARE(order.columnRects, QList<QRectF>{QRectF(100, 100, 40, 205)});
        QCOMPARE(textCharacterIndexAt(order, QTransform(), pos, false), -1);
        QCOMPARE(textCharacterIndexAt(order, QTransform(), pos, true), expected);
    }

    void nearestInsideARunTakesTheClosestCentre()
    {
        const TextOrder::Result order = TextOrder::build(twoColumnCharacters(), QTransform(), nullptr);
        // Character i of a line starting at 20 has its centre at 20 + 6i + 3, so 95 for character
        // 12 and 101 for character 13.
        const int line0 = runStarting(order, QStringLiteral("Left 0"));
        // 9 above the line, between the centres 95 and 101 of characters 12 and 13.
        QCOMPARE(textCharacterIndexAt(order, QTransform(), QPointF(99, 91), true), line0 + 13);
        // 97.9 is 2.9 from 95 and 3.1 from 101, so character 12; 98 is 3 from each, and the tie
        // goes to the earlier character.
        QCOMPARE(textCharacterIndexAt(order, QTransform(), QPointF(97.9, 91), true), line0 + 12);
        QCOMPARE(textCharacterIndexAt(order, QTransform(), QPointF(98, 91), true),
                 line0 + 12); // tie: earlier
        // Right at the run's left edge: its first character, also past the exact pass's reach.
        QCOMPARE(textCharacterIndexAt(order, QTransform(), QPointF(20, 91), true), line0);
    }

    // A hand-built run over two characters without rectangles: the exact pass has nothing to hit,
    // and the nearest pass gives character 0 inside the run and character 1 at x 25, past its
    // right edge at 20.
    void nearestRunWithoutPositionsGivesItsFirst()
    {
        TextOrder::Result order;
        order.characters = {unpositioned(QStringLiteral("a")), unpositioned(QStringLiteral("b"))};
        order.runs = {TextRun{QRectF(0, 0, 20, 10), 0, 1, 0}};
        QCOMPARE(textCharacterIndexAt(order, QTransform(), QPointF(10, 5), false), -1);
        QCOMPARE(textCharacterIndexAt(order, QTransform(), QPointF(10, 5), true), 0);
        QCOMPARE(textCharacterIndexAt(order, QTransform(), QPointF(25, 5), true), 1);
        // An order with no runs gives -1 even for the nearest pass.
        QCOMPARE(textCharacterIndexAt(TextOrder::Result(), QTransform(), QPointF(10, 5), true), -1);

        // On the run's left edge its first character counts, even one without a position.
        order.characters = {unpositioned(QStringLiteral("q")),
                            positioned(QStringLiteral("a"), QRectF(0, 0, 6, 10))};
        order.runs = {TextRun{QRectF(0, 0, 6, 10), 0, 1, 0}};
        // y 18.5 is 8.5 below the run's foot at 10; x 0 is the run's left edge and gives the
        // unpositioned q, while x 0.1 already lands on the positioned a.
        QCOMPARE(textCharacterIndexAt(order, QTransform(), QPointF(0, 18.5), true), 0);
        QCOMPARE(textCharacterIndexAt(order, QTransform(), QPointF(0.1, 18.5), true), 1);
    }

    void hitTestingFollowsAZoom_data()
    {
        QTest::addColumn<QPointF>("pos"); // item coordinates at the build's scale
        QTest::newRow("on a character") << QPointF(103, 105);
        QTest::newRow("beside the right column") << QPointF(584, 151);
        QTest::newRow("left of the left column") << QPointF(12, 105);
        QTest::newRow("right of a short line") << QPointF(200, 120);
        QTest::newRow("in the gutter") << QPointF(301, 106);
        QTest::newRow("above the first line") << QPointF(100, 93);
    }

    void hitTestingFollowsAZoom()
    {
        QFETCH(QPointF, pos);
        // The order is built at a scale of 96/72; each query maps the same point through the
        // transform it is made with.
        const QTransform built = QTransform::fromScale(96.0 / 72.0, 96.0 / 72.0);
        const TextOrder::Result order = TextOrder::build(twoColumnCharacters(), built, nullptr);
        const int before = textCharacterIndexAt(order, built, built.map(pos), true);
        // Every row must hit some character at the build's own scale, so a miss at that scale
        // cannot pass for a zoom that changes nothing.
        QVERIFY(before >= 0);
        // Zoomed in: the same spot of the page finds the same character, order unchanged. (Zoomed out far
        // enough, the exact pass's fixed reach of 6 pixels would cover the whole preceding glyph.)
        for (qreal scale : {1.5, 2.0, 3.5}) {
            const QTransform zoomed = QTransform::fromScale(scale, scale);
            QCOMPARE(textCharacterIndexAt(order, zoomed, zoomed.map(pos), true), before);
        }
    }

    void selectedText_data()
    {
        QTest::addColumn<QList<TextCharacter>>("characters");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("expected");

        // Cells 6 wide at y 100, 10 high unless given; consecutive x values 6 apart touch.
        const auto cell = [](const QString& text, qreal x, qreal height = 10) {
            return positioned(text, QRectF(x, 100, 6, height));
        };
        const QList<TextCharacter> withSpace{cell("a", 0), cell("b", 6), unpositioned(), cell("c", 12),
                                             cell("d", 18)};
        QTest::newRow("model space between touching words") << withSpace << 0 << 4 << QStringLiteral("ab cd");
        QTest::newRow("no space character, no gap")
            << QList<TextCharacter>{cell("a", 0), cell("b", 6), cell("c", 12)} << 0 << 2
            << QStringLiteral("abc");
        // The gap is 3.5, exactly 0.35 x 10, and adds no space; the next row adds 1e-9 and gets
        // one.
        QTest::newRow("gap of 0.35 x height")
            << QList<TextCharacter>{cell("a", 0), cell("b", 6 + 0.35 * 10)} << 0 << 1 << QStringLiteral("ab");
        QTest::newRow("gap just above") << QList<TextCharacter>{cell("a", 0), cell("b", 6 + 0.35 * 10 + 1e-9)}
                                        << 0 << 1 << QStringLiteral("a b");
        QTest::newRow("taller character sets the gap")
            << QList<TextCharacter>{cell("A", 0, 20), cell("b", 11)} << 0 << 1
            << QStringLiteral("Ab"); // 5 <= 7
        QTest::newRow("pending space at the start is dropped") << withSpace << 2 << 4 << QStringLiteral("cd");
        QTest::newRow("trailing space removed") << withSpace << 0 << 2 << QStringLiteral("ab");
        QTest::newRow("whitespace only") << withSpace << 2 << 2 << QString();
        QTest::newRow("character without a rectangle is left out")
            << QList<TextCharacter>{cell("a", 0), unpositioned(QStringLiteral("q")), cell("b", 6)} << 0 << 2
            << QStringLiteral("ab");
        // The tab overlaps b's cell, so no gap makes the space here: a whitespace character with a
        // rectangle is written as a space.
        QTest::newRow("whitespace with a rectangle is a space")
            << QList<TextCharacter>{cell("a", 0), cell("\t", 6), cell("b", 6)} << 0 << 2
            << QStringLiteral("a b");
        // The gap of 14 between "a " and b would add a space, but the text already ends in one.
        QTest::newRow("no second space after text ending in one")
            << QList<TextCharacter>{cell("a ", 0), cell("b", 20)} << 0 << 1 << QStringLiteral("a b");
        QTest::newRow("partial selection") << withSpace << 1 << 3 << QStringLiteral("b c");
        // last is clamped to the final character, while a first past the end, a negative first or
        // a last before first gives empty text.
        QTest::newRow("last beyond the characters") << withSpace << 3 << 100 << QStringLiteral("cd");
        QTest::newRow("first beyond the characters") << withSpace << 5 << 100 << QString();
        QTest::newRow("negative first") << withSpace << -1 << 4 << QString();
        QTest::newRow("last before first") << withSpace << 3 << 2 << QString();
    }

    void selectedText()
    {
        QFETCH(QList<TextCharacter>, characters);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, expected);
        const TextOrder::Result order = TextOrder::build(characters, QTransform(), nullptr);
        // Every data set builds into a single run, so the rows exercise word spacing only, never
        // line breaks.
        QCOMPARE(order.runs.size(), 1);
        QCOMPARE(vellum::TextSelection::selectedText(order, QTransform(), first, last), expected);
    }

    // The expected text reads the title, the whole left column, then the right column, then the
    // two halves of the foot on lines of their own, with a blank line for each column's paragraph
    // gap of 20.
    void selectedTextOfTwoColumns()
    {
        // Title, two columns with a paragraph gap of 20 in each, and a line at the foot whose two halves
        // stay clear of the split: far below the columns, a row of its own after both of them.
        QList<TextCharacter> characters = makeCharacters(QStringLiteral("Title"), QPointF(285, 40));
        characters += twoColumnCharacters();
        characters += makeCharacters(QStringLiteral("a foot"), QPointF(20, 760));
        characters += makeCharacters(QStringLiteral("page 1"), QPointF(544, 760));
        const TextOrder::Result order = TextOrder::build(characters, QTransform(), nullptr);
        const QString expected = QStringLiteral("Title\n") + columnLine(QStringLiteral("Left 0 ")) +
                                 QStringLiteral("\nShort\n\n") + columnLine(QStringLiteral("Left 2 ")) +
                                 QLatin1Char('\n') + columnLine(QStringLiteral("Left 3 ")) +
                                 QLatin1Char('\n') + columnLine(QStringLiteral("Right 0 ")) +
                                 QLatin1Char('\n') + columnLine(QStringLiteral("Right 1 ")) +
                                 QStringLiteral("\n\n") + columnLine(QStringLiteral("Right 2 ")) +
                                 QLatin1Char('\n') + columnLine(QStringLiteral("Right 3 ")) +
                                 QStringLiteral("\na foot\npage 1");
        QCOMPARE(vellum::TextSelection::selectedText(order, QTransform(), 0, order.characters.size() - 1),
                 expected);
        // From the middle of "Short" to the middle of the next line.
        const int s = runStarting(order, QStringLiteral("Short"));
        // "Short" is characters s to s + 4 and the next line starts at s + 5, so s + 2 to s + 7
        // gives "ort", the paragraph break and "Lef".
        QCOMPARE(vellum::TextSelection::selectedText(order, QTransform(), s + 2, s + 5 + 2),
                 QStringLiteral("ort\n\nLef"));
    }

    void fragmentsOfOneLineAreSeparateLines()
    {
        // "a b" ends at 18 and "c d" starts at 200 on the same row; the gap between them splits
        // them into two runs, joined by a single newline.
        const TextOrder::Result order =
            TextOrder::build(makeCharacters(QStringLiteral("a b"), QPointF(0, 0)) +
                                 makeCharacters(QStringLiteral("c d"), QPointF(200, 0)),
                             QTransform(), nullptr);
        QCOMPARE(order.runs.size(), 2);
        QCOMPARE(vellum::TextSelection::selectedText(order, QTransform(), 0, 5), QStringLiteral("a b\nc d"));
    }

    void paragraphBreakBoundary_data()
    {
        QTest::addColumn<qreal>("gap");
        QTest::addColumn<QString>("expected");
        // The second line's top is 10 + gap, so the gap between the lines is gap itself; 18 = 1.8
        // x 10 is still a plain line break.
        QTest::newRow("1.8 x height") << 1.8 * 10 << QStringLiteral("ab\ncd");
        QTest::newRow("just above") << 1.8 * 10 + 1e-9 << QStringLiteral("ab\n\ncd");
    }

    void paragraphBreakBoundary()
    {
        QFETCH(qreal, gap);
        QFETCH(QString, expected);
        const TextOrder::Result order =
            TextOrder::build(makeCharacters(QStringLiteral("ab"), QPointF(0, 0)) +
                                 makeCharacters(QStringLiteral("cd"), QPointF(0, 10 + gap)),
                             QTransform(), nullptr);
        QCOMPARE(vellum::TextSelection::selectedText(order, QTransform(), 0, 3), expected);
    }

    // The middle run holds only whitespace; selectedText skips it when measuring the gap, so cd, 5
    // below ab, gets a single newline.
    void emptyRunsDoNotCountAsPrevious()
    {
        // ab, a whitespace-only run far below, then cd: cd follows ab as if the blank run were not there.
        TextOrder::Result order;
        order.characters = {positioned("a", QRectF(0, 0, 6, 10)), positioned("b", QRectF(6, 0, 6, 10)),
                            positioned(" ", QRectF(0, 500, 6, 10)), positioned("c", QRectF(0, 15, 6, 10)),
                            positioned("d", QRectF(6, 15, 6, 10))};
        order.runs = {TextRun{QRectF(0, 0, 12, 10), 0, 1, 0}, TextRun{QRectF(0, 500, 6, 10), 2, 2, 0},
                      TextRun{QRectF(0, 15, 12, 10), 3, 4, 0}};
        QCOMPARE(vellum::TextSelection::selectedText(order, QTransform(), 0, 4), QStringLiteral("ab\ncd"));
        // A change of column never makes a paragraph, however far apart the runs are.
        order.runs[2].rect = QRectF(0, 300, 12, 10);
        QCOMPARE(vellum::TextSelection::selectedText(order, QTransform(), 0, 4), QStringLiteral("ab\n\ncd"));
        order.runs[2].column = 1;
        QCOMPARE(vellum::TextSelection::selectedText(order, QTransform(), 0, 4), QStringLiteral("ab\ncd"));
        // With both runs in column -1 the paragraph comes back: equal columns, -1 included, count
        // as no change of column.
        order.runs[0].column = -1;
        order.runs[2].column = -1;
        QCOMPARE(vellum::TextSelection::selectedText(order, QTransform(), 0, 4), QStringLiteral("ab\n\ncd"));
    }
};

QTEST_GUILESS_MAIN(TestTextSelection)
#include "tst_textselection.moc"
