#include "view/jumphistory.h"

#include <QTest>

using vellum::JumpHistory;
using vellum::JumpPosition;

namespace {

QList<int> pages(const QList<JumpPosition>& positions)
{
    QList<int> result;
    for (const JumpPosition& position : positions) {
        result << position.page;
    }
    return result;
}

} // namespace

// The rules of the reading history, without a view: what a tracked jump, a jump backward and a jump
// forward do to the two lists.
class TestJumpHistory : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void jumpWithoutSpotsStaysPut();
    void positionsKeepTheirPlaceUnclamped();
    void historyHasNoLimit();
};

// Each step: "t N" a tracked jump away from page N, "b N" and "f N" a jump backward or forward from page N;
// the pages reached by the jumps in order, then the lists at the end.
void TestJumpHistory::steps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("reached");
    QTest::addColumn<QList<int>>("past");
    QTest::addColumn<QList<int>>("future");

    QTest::newRow("tracked jumps pile up")
        << QStringList{"t 1", "t 5", "t 9"} << QList<int>{} << QList<int>{1, 5, 9} << QList<int>{};
    QTest::newRow("back returns to the nearest spot first")
        << QStringList{"t 1", "t 5", "b 9", "b 5"} << QList<int>{5, 1} << QList<int>{} << QList<int>{5, 9};
    QTest::newRow("forward retraces the way back")
        << QStringList{"t 1", "t 5", "b 9", "b 5", "f 1", "f 5"} << QList<int>{5, 1, 5, 9} << QList<int>{1, 5}
        << QList<int>{};
    QTest::newRow("a tracked jump empties the forward list")
        << QStringList{"t 1", "t 5", "b 9", "t 5"} << QList<int>{5} << QList<int>{1, 5} << QList<int>{};
    QTest::newRow("back from elsewhere keeps that spot for forward")
        << QStringList{"t 1", "b 7"} << QList<int>{1} << QList<int>{} << QList<int>{7};
}

void TestJumpHistory::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, reached);
    QFETCH(QList<int>, past);
    QFETCH(QList<int>, future);

    JumpHistory history;
    QList<int> reachedPages;
    for (const QString& step : std::as_const(steps)) {
        const QStringList parts = step.split(QLatin1Char(' '));
        const JumpPosition left{parts.at(1).toInt(), 0.0, 0.0};
        if (parts.at(0) == QLatin1String("t")) {
            history.push(left);
        } else {
            const auto direction =
                parts.at(0) == QLatin1String("b") ? JumpHistory::Backward : JumpHistory::Forward;
            QVERIFY(history.canJump(direction));
            reachedPages << history.jump(direction, left).page;
        }
    }

    QCOMPARE(reachedPages, reached);
    QCOMPARE(pages(history.past()), past);
    QCOMPARE(pages(history.future()), future);
    QCOMPARE(history.canJumpBackward(), !past.isEmpty());
    QCOMPARE(history.canJumpForward(), !future.isEmpty());

    history.clear();
    QVERIFY(history.past().isEmpty());
    QVERIFY(history.future().isEmpty());
}

void TestJumpHistory::jumpWithoutSpotsStaysPut()
{
    JumpHistory history;
    const JumpPosition here{4, 0.25, 0.5};
    for (const auto direction : {JumpHistory::Backward, JumpHistory::Forward}) {
        QVERIFY(!history.canJump(direction));
        const JumpPosition reached = history.jump(direction, here);
        QCOMPARE(reached.page, 4);
        QCOMPARE(reached.left, 0.25);
        QVERIFY(history.past().isEmpty());
        QVERIFY(history.future().isEmpty());
    }
}

// A page narrower than the viewport has its spot outside 0..1; the history returns it as it was.
void TestJumpHistory::positionsKeepTheirPlaceUnclamped()
{
    JumpHistory history;
    history.push(JumpPosition{2, -0.5, 1.75});
    const JumpPosition back = history.jump(JumpHistory::Backward, JumpPosition{3, 0.1, 0.2});
    QCOMPARE(back.page, 2);
    QCOMPARE(back.left, -0.5);
    QCOMPARE(back.top, 1.75);
    const JumpPosition forward = history.jump(JumpHistory::Forward, back);
    QCOMPARE(forward.page, 3);
    QCOMPARE(forward.left, 0.1);
    QCOMPARE(forward.top, 0.2);
}

void TestJumpHistory::historyHasNoLimit()
{
    JumpHistory history;
    for (int page = 1; page <= 1000; ++page) {
        history.push(JumpPosition{page, 0.0, 0.0});
    }
    QCOMPARE(history.past().size(), 1000);
    QCOMPARE(history.past().constFirst().page, 1);
}

QTEST_APPLESS_MAIN(TestJumpHistory)

#include "tst_jumphistory.moc"
