/*
 * Tests SearchLineEdit, which delays a search after typing with a child QTimer and then emits
 * searchInitiated with the text and a flag, or emits it at once on Return or Enter. timerOf finds
 * that timer so the tests can see whether a search is pending. Return and Enter also emit
 * returnPressed with the modifiers, and among the tested combinations the flag is true only when
 * Shift alone is held. startSearch defers its signal to the event loop, while startTimer and
 * stopTimer arm and cancel the pending search.
 */
#include "widgets/searchlineedit.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using vellum::SearchLineEdit;

class TestSearchLineEdit : public QObject
{
    Q_OBJECT

private:
    // Returns the first QTimer child, which in these tests is the search delay timer; Q_ASSERT
    // checks it only in debug builds.
    static QTimer* timerOf(SearchLineEdit& edit)
    {
        QTimer* timer = edit.findChild<QTimer*>();
        Q_ASSERT(timer != nullptr);
        return timer;
    }

private slots:
    void typingSearchesOnceAfterThePause()
    {
        SearchLineEdit edit;
        QSignalSpy spy(&edit, &vellum::SearchLineEdit::searchInitiated);

        QTest::keyClicks(&edit, QStringLiteral("pa"));
        QTimer* timer = timerOf(edit);
        QVERIFY(timer->isActive());
        // Typing by the user arms a 2000 ms delay.
        QCOMPARE(timer->interval(), 2000);
        QCOMPARE(spy.count(), 0);

        // A later edit postpones the search by the full delay from that edit.
        QTRY_VERIFY_WITH_TIMEOUT(timer->remainingTime() < 1500, 5000);
        QElapsedTimer sinceLastEdit;
        sinceLastEdit.start();
        QTest::keyClicks(&edit, QStringLiteral("ge"));
        QCOMPARE(spy.count(), 0);

        QVERIFY(spy.wait(5000));
        // Coarse timers may fire up to 5% early.
        QVERIFY2(sinceLastEdit.elapsed() >= 1900, qPrintable(QString::number(sinceLastEdit.elapsed())));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("page"));
        // A search started by the timer carries false as its second argument.
        QCOMPARE(spy.at(0).at(1).toBool(), false);
        QVERIFY(!timer->isActive());
    }

    void programmaticTextDoesNotStartTheTimer()
    {
        SearchLineEdit edit;
        edit.setText(QStringLiteral("set by the program"));
        // setText is not typing, so no search becomes pending.
        QVERIFY(!timerOf(edit)->isActive());
    }

    void returnSearchesAtOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("modified");

        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers() << false;
        // Shift alone sets the flag; Control+Shift and Alt alone do not.
        QTest::newRow("Shift+Return")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
        QTest::newRow("Shift+Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                     << true;
        QTest::newRow("Control+Shift+Return")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Alt+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    }

    void returnSearchesAtOnce()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, modified);

        SearchLineEdit edit;
        QSignalSpy search(&edit, &vellum::SearchLineEdit::searchInitiated);
        QSignalSpy returned(&edit, &vellum::SearchLineEdit::returnPressed);

        QTest::keyClicks(&edit, QStringLiteral("needle"));
        QVERIFY(timerOf(edit)->isActive());

        QTest::keyClick(&edit, Qt::Key(key), modifiers);

        QCOMPARE(returned.count(), 1);
        QCOMPARE(returned.at(0).at(0).value<Qt::KeyboardModifiers>(), modifiers);
        // Return searches at once, exactly one time, with the text typed so far.
        QCOMPARE(search.count(), 1);
        QCOMPARE(search.at(0).at(0).toString(), QStringLiteral("needle"));
        QCOMPARE(search.at(0).at(1).toBool(), modified);
        // The pending search is dropped, so no second one follows.
        QVERIFY(!timerOf(edit)->isActive());
    }

    void otherKeysDoNotSearch()
    {
        SearchLineEdit edit;
        QSignalSpy returned(&edit, &vellum::SearchLineEdit::returnPressed);
        QTest::keyClick(&edit, Qt::Key_Tab);
        QTest::keyClick(&edit, Qt::Key_Escape);
        // Shift+Left checks that a key held with a modifier still does not count as Return.
        QTest::keyClick(&edit, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(returned.count(), 0);
    }

    void startSearchWaitsForTheEventLoop()
    {
        SearchLineEdit edit;
        edit.setText(QStringLiteral("later"));
        QSignalSpy spy(&edit, &vellum::SearchLineEdit::searchInitiated);

        // startSearch emits nothing immediately; the signal arrives only once control is back in
        // the event loop, which spy.wait provides.
        edit.startSearch();
        QCOMPARE(spy.count(), 0);

        QVERIFY(spy.wait(1000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("later"));
        QCOMPARE(spy.at(0).at(1).toBool(), false);
    }

    void startAndStopTimer()
    {
        SearchLineEdit edit;
        edit.setText(QStringLiteral("t"));
        QSignalSpy spy(&edit, &vellum::SearchLineEdit::searchInitiated);

        edit.startTimer();
        QVERIFY(timerOf(edit)->isActive());
        // stopTimer cancels the pending search; a fresh startTimer arms it again, and it fires
        // with the current text.
        edit.stopTimer();
        QVERIFY(!timerOf(edit)->isActive());

        edit.startTimer();
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("t"));
    }
};

QTEST_MAIN(TestSearchLineEdit)
#include "tst_searchlineedit.moc"
