/*
 * Tests a coalescer that turns progress reports, made from any thread through its reporter
 * callable, into its progress signal carrying the value, the total and the text. One test floods
 * it from a worker thread and checks that the last report arrives with its text and that
 * deliveries stay within about one a frame; after a quiet spell, a fresh report comes through
 * again. The other test drops the coalescer between two reports and passes if nothing fails.
 */
#include "progresscoalescer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

class TestProgressCoalescer : public QObject
{
    Q_OBJECT

private slots:
    // Reports from another thread arrive latest first, at most one a frame.
    void reportsFromAThreadArriveLatestFirst()
    {
        constexpr int kReports = 200000;
        ProgressCoalescer coalescer;
        QSignalSpy delivered(&coalescer, &ProgressCoalescer::progress);
        const ProgressCoalescer::Reporter report = coalescer.reporter();
        QElapsedTimer clock;
        clock.start();
        // The thread captures report by reference, so report must outlive it; the wait below lets
        // the job finish before the QThread is destroyed.
        std::unique_ptr<QThread> job(QThread::create([&report] {
            for (int i = 1; i <= kReports; ++i) {
                report(i, kReports, QStringLiteral("step %1").arg(i));
            }
        }));
        job->start();
        QTRY_VERIFY_WITH_TIMEOUT(
            job->isFinished() && !delivered.isEmpty() && delivered.last().at(0).toInt() == kReports, 60000);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(delivered.last().at(2).toString(), QStringLiteral("step %1").arg(kReports));
        // Two deliveries of slack are allowed over one a frame: if a frame were 10 ms and 1000 ms
        // passed, up to 102 signals would pass.
        QVERIFY2(delivered.size() <= elapsed / ProgressCoalescer::kFrameMs + 2,
                 qPrintable(QStringLiteral("%1 deliveries in %2 ms").arg(delivered.size()).arg(elapsed)));

        // A quiet frame ends the round; the next report starts a new one at once.
        QTest::qWait(3 * ProgressCoalescer::kFrameMs);
        const qsizetype before = delivered.size();
        report(1, 2, QStringLiteral("again"));
        QTRY_COMPARE(delivered.size(), before + 1);
        QCOMPARE(delivered.last().at(2).toString(), QStringLiteral("again"));
    }

    // The job may report after the coalescer is gone.
    void reporterOutlivesTheCoalescer()
    {
        auto coalescer = std::make_unique<ProgressCoalescer>();
        const ProgressCoalescer::Reporter report = coalescer->reporter();
        report(1, 2, QString());
        coalescer.reset();
        report(2, 2, QString());
        // Runs any delivery still queued from the reports after the coalescer is gone.
        QCoreApplication::processEvents();
    }
};

QTEST_GUILESS_MAIN(TestProgressCoalescer)
#include "tst_progresscoalescer.moc"
