/*
 * Tests for Courier, which carries callbacks from worker threads to the thread that owns the
 * courier, here the application's main thread. Work either calls post directly from a std::thread
 * or pool, or goes through run, which returns a PoolWork handle for joining and reading the
 * result. Staleness is checked against a Generation: a delivery whose stamp no longer matches the
 * generation's value is dropped. Most tests post a marker from the GUI thread and wait for it, so
 * that an earlier delivery has either run or been dropped before the checks.
 */
#include "courier.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

using vellum::Courier;
using vellum::Generation;
using vellum::PoolWork;

// Carrying results from workers to the GUI thread: where they arrive, which arrive, in which order.
class TestCourier : public QObject
{
    Q_OBJECT

private slots:
    // Flushes anything still queued so that a delivery left over from one test function cannot run
    // during the next one.
    void cleanup() { QCoreApplication::sendPostedEvents(); }

    void deliversOnItsOwnThreadAfterThePoster()
    {
        Courier courier;
        QThread* deliveredOn = nullptr;
        std::thread worker(
            [&] { courier.post(std::function<bool()>(), [&] { deliveredOn = QThread::currentThread(); }); });
        // Joining makes sure post has returned before the checks, so a null deliveredOn afterwards
        // means the callback was queued rather than run inline.
        worker.join();

        // Posted, never called from the worker.
        QCOMPARE(deliveredOn, nullptr);
        // QTRY_COMPARE spins the event loop until the queued callback has run or the default
        // timeout passes.
        QTRY_COMPARE(deliveredOn, QCoreApplication::instance()->thread());
    }

    // The stamp is the generation's value when the work started; anything that moves the generation on
    // before the delivery arrives makes it stale, even when the work was posted before the move.
    void dropsWhatWentStale_data()
    {
        QTest::addColumn<int>("advancesBeforePost");
        QTest::addColumn<int>("advancesAfterPost");
        QTest::addColumn<bool>("delivered");

        QTest::newRow("current") << 0 << 0 << true;
        QTest::newRow("moved on before the post") << 1 << 0 << false;
        QTest::newRow("moved on while queued") << 0 << 1 << false;
        QTest::newRow("moved on twice") << 1 << 1 << false;
    }

    void dropsWhatWentStale()
    {
        QFETCH(int, advancesBeforePost);
        QFETCH(int, advancesAfterPost);
        QFETCH(bool, delivered);

        Courier courier;
        Generation generation;
        generation.advance();
        // Row "moved on while queued": the stamp is taken here, the worker posts with it, then one
        // advance follows, so by delivery time value() no longer equals stamp and called stays
        // false.
        const quint64 stamp = generation.value();
        for (int i = 0; i < advancesBeforePost; ++i) {
            generation.advance();
        }
        bool called = false;
        std::thread worker([&] { courier.post(generation, stamp, [&] { called = true; }); });
        worker.join();
        for (int i = 0; i < advancesAfterPost; ++i) {
            generation.advance();
        }

        // A marker posted after the delivery arrives after it.
        bool marker = false;
        // Posted from the GUI thread after the worker was joined, at the same priority, so once
        // the marker has run the earlier delivery has been handled one way or the other.
        courier.post(std::function<bool()>(), [&] { marker = true; });
        QTRY_VERIFY(marker);
        QCOMPARE(called, delivered);
    }

    // The render dispatcher relies on it: results overtake ordinary work, deletions follow every result.
    void higherPrioritiesOvertakeQueuedLowerOnes()
    {
        Courier courier;
        QStringList order;
        const auto record = [&order](const QString& name) {
            return [&order, name] {
                order << name;
            };
        };
        // All three are queued before the GUI thread handles any, in the order low, normal, high;
        // the expected order high, normal, low can only come from priority.
        std::thread worker([&] {
            courier.post(std::function<bool()>(), record(QStringLiteral("low")), Qt::LowEventPriority);
            courier.post(std::function<bool()>(), record(QStringLiteral("normal")));
            courier.post(std::function<bool()>(), record(QStringLiteral("high")), Qt::HighEventPriority);
        });
        worker.join();

        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order,
                 (QStringList{QStringLiteral("high"), QStringLiteral("normal"), QStringLiteral("low")}));
    }

    void deletingTheCourierDropsWhatIsQueued()
    {
        auto courier = std::make_unique<Courier>();
        int calls = 0;
        std::thread worker([&] { courier->post(std::function<bool()>(), [&calls] { ++calls; }); });
        worker.join();
        // The courier dies with its delivery still queued.
        courier.reset();

        Courier other;
        bool marker = false;
        other.post(std::function<bool()>(), [&] { marker = true; });
        // A second courier's marker shows that the event loop did process posted events after the
        // reset, so calls staying 0 means the queued delivery was discarded.
        QTRY_VERIFY(marker);
        QCOMPARE(calls, 0);
    }

    void runHandsTheResultOverUnlessStale_data()
    {
        QTest::addColumn<bool>("advance");
        QTest::newRow("current") << false;
        QTest::newRow("stale") << true;
    }

    void runHandsTheResultOverUnlessStale()
    {
        QFETCH(bool, advance);

        Courier courier;
        Generation generation;
        QSemaphore started;
        QSemaphore release;
        QThread* workedOn = nullptr;
        QList<int> delivered;
        // The worker blocks on release until the test has decided whether to advance, so the
        // advance always falls while the work is running, after run took its stamp.
        PoolWork<int> work = courier.run(
            generation,
            [&] {
                workedOn = QThread::currentThread();
                started.release();
                release.acquire();
                return 42;
            },
            [&delivered](int result) { delivered << result; });

        // Waits up to 10 seconds for the work to start; without this the advance could come before
        // the work began and test something else.
        QVERIFY(started.tryAcquire(1, 10000));
        if (advance) {
            generation.advance();
        }
        release.release();
        work.join();
        // The result is kept in the PoolWork handle even when the delivery is stale; only the
        // callback is skipped.
        QCOMPARE(work.result(), 42);
        QVERIFY(workedOn != QThread::currentThread());

        bool marker = false;
        courier.post(std::function<bool()>(), [&] { marker = true; });
        QTRY_VERIFY(marker);
        // Only the "stale" row advanced, so only it ends with nothing delivered.
        QCOMPARE(delivered, advance ? QList<int>() : QList<int>{42});
    }

    // Every event filter of the whole application reads a delivery's type before its courier opens it: no
    // race, also in the thread sanitizer's view, however the delivery came from the worker.
    void applicationFiltersReadADeliverysTypeFirst()
    {
        class TypeReader : public QObject
        {
        public:
            int seen = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                // Counts only events whose type is at least QEvent::User, so Qt's own event types
                // are not counted; the check below needs at least one.
                seen += event->type() >= QEvent::User ? 1 : 0;
                return false;
            }
        } reader;
        QCoreApplication::instance()->installEventFilter(&reader);
        Courier courier;
        bool delivered = false;
        // Posts from a thread of the background pool rather than a std::thread.
        PoolWork<void> work =
            vellum::WorkerPools::run(vellum::WorkerPools::background(), [&courier, &delivered] {
                courier.post(std::function<bool()>(), [&delivered] { delivered = true; });
            });
        QTRY_VERIFY(delivered);
        // Removed before reader goes out of scope, so the application keeps no pointer to a
        // destroyed filter.
        QCoreApplication::instance()->removeEventFilter(&reader);
        work.join();
        QVERIFY(reader.seen >= 1);
    }

    void runWithoutResult()
    {
        Courier courier;
        Generation generation;
        // Atomic because it is written on the worker and read in the delivery on the GUI thread.
        std::atomic<bool> worked{false};
        bool delivered = false;
        PoolWork<void> work = courier.run(
            generation, [&] { worked = true; }, [&] { delivered = worked.load(); });
        work.join();
        QTRY_VERIFY(delivered);
    }
};

QTEST_GUILESS_MAIN(TestCourier)
#include "tst_courier.moc"
