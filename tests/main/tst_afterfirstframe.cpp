#include "afterfirstframe.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <memory>

class TestAfterFirstFrame : public QObject
{
    Q_OBJECT

private slots:
    void workWaitsForTheFirstPaintThenRunsInOrderOnePerTurn()
    {
        AfterFirstFrame later(nullptr, 60000);
        QStringList ran;
        int turnsSeen = 0;
        later.run([&] { ran << QStringLiteral("first"); });
        later.run([&] {
            // The second piece comes a turn later: input queued in between is served first.
            turnsSeen = ran.size();
            ran << QStringLiteral("second");
        });

        QWidget window;
        window.resize(200, 100);
        later.watch(&window);
        QCoreApplication::processEvents();
        QVERIFY(!later.hasPassed());
        QVERIFY(ran.isEmpty());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QVERIFY(later.hasPassed());
        QCOMPARE(turnsSeen, 1);

        // Once the frame has passed, new work runs at the next turn, not inside the call.
        later.run([&] { ran << QStringLiteral("third"); });
        QCOMPARE(ran.size(), 2);
        QTRY_COMPARE(ran.size(), 3);
    }

    void workQueuedByWorkRunsToo()
    {
        AfterFirstFrame later(nullptr, 60000);
        QStringList ran;
        later.run([&] {
            ran << QStringLiteral("outer");
            later.run([&] { ran << QStringLiteral("inner"); });
        });
        later.run([&] { ran << QStringLiteral("next"); });
        QWidget window;
        later.watch(&window);
        window.show();
        QTRY_COMPARE(ran,
                     (QStringList{QStringLiteral("outer"), QStringLiteral("next"), QStringLiteral("inner")}));
    }

    void aWindowThatNeverPaintsHoldsTheWorkNoLongerThanTheBound()
    {
        constexpr int kLatestMs = 300;
        AfterFirstFrame later(nullptr, kLatestMs);
        bool ran = false;
        later.run([&] { ran = true; });
        QWidget window; // never shown
        QElapsedTimer clock;
        clock.start();
        later.watch(&window);
        QTRY_VERIFY(ran);
        QVERIFY(clock.elapsed() >= kLatestMs);
        QVERIFY(later.hasPassed());
    }

    void workOutlivesAWindowClosedBeforeItPainted()
    {
        AfterFirstFrame later(nullptr, 200);
        bool ran = false;
        later.run([&] { ran = true; });
        {
            auto window = std::make_unique<QWidget>();
            later.watch(window.get());
        }
        QTRY_VERIFY(ran);
    }

    // A command that needs what the start left for later (the update check needs its product) has it done
    // at once, in order, however early the user gives it.
    void finishNowRunsTheHeldWorkAtOnceInOrder()
    {
        AfterFirstFrame later(nullptr, 60000);
        QStringList ran;
        later.run([&] { ran << QStringLiteral("first"); });
        later.run([&] { ran << QStringLiteral("second"); });
        QWidget window;
        later.watch(&window);

        later.finishNow();
        QCOMPARE(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QVERIFY(later.hasPassed());

        // Nothing runs twice once the frame comes, and later work still runs at the next turn.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        later.run([&] { ran << QStringLiteral("third"); });
        QTRY_COMPARE(ran.size(), 3);
        QCoreApplication::processEvents();
        QCOMPARE(ran.size(), 3);
    }
};

QTEST_MAIN(TestAfterFirstFrame)
#include "tst_afterfirstframe.moc"
