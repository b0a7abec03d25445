#include "threadstarthook.h"
#include "workerpools.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>

using vellum::WorkerPools;

namespace {

thread_local bool t_hookRan = false;

// Every thread of the viewer's pools waits, as they do behind a document's lock, until the hold goes, or
// at most a minute.
class BusyPools
{
public:
    BusyPools()
    {
        for (QThreadPool* pool : {WorkerPools::foreground(), WorkerPools::background()}) {
            for (int i = 0; i < pool->maxThreadCount(); ++i) {
                WorkerPools::start(pool, [this] {
                    m_started.release();
                    m_release.tryAcquire(1, 60000);
                    ++m_ended;
                });
                ++m_tasks;
            }
        }
        m_busy = m_started.tryAcquire(m_tasks, 10000);
    }
    ~BusyPools()
    {
        m_release.release(m_tasks);
        WorkerPools::waitForDone();
    }

    bool busy() const { return m_busy; }
    // How many threads of the pools have left their hold so far.
    int ended() const { return m_ended.load(); }

private:
    QSemaphore m_started;
    QSemaphore m_release;
    std::atomic<int> m_ended{0};
    int m_tasks = 0;
    bool m_busy = false;
};

// A few large antialiased fills, which Qt's raster engine splits over its global pool and waits for.
void paint()
{
    QImage image(2400, 1800, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 3; ++i) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(image.rect(), QColor(200, 100, 50, 128));
        painter.drawImage(QRectF(0.5, 0.5, 2000, 1500), image, QRectF(0, 0, 1200, 900));
        painter.end();
    }
}

} // namespace

class TestWorkerPools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Before the pools exist, as the program sets it at start-up.
        vellum::setThreadStartHook([] { t_hookRan = true; });
    }

    // The program's hook (a signal stack for crash reports) runs on every thread of both pools before
    // any work does.
    void everyPoolThreadRanTheStartHook()
    {
        for (QThreadPool* pool : {WorkerPools::foreground(), WorkerPools::background()}) {
            QSemaphore started;
            QSemaphore release;
            std::atomic<int> without{0};
            for (int i = 0; i < pool->maxThreadCount(); ++i) {
                WorkerPools::start(pool, [&] {
                    if (!t_hookRan) {
                        ++without;
                    }
                    started.release();
                    release.tryAcquire(1, 10000);
                });
            }
            // All at once, so each ran on a thread of its own.
            QVERIFY(started.tryAcquire(pool->maxThreadCount(), 10000));
            release.release(pool->maxThreadCount());
            QVERIFY(WorkerPools::waitForDone(pool, 10000));
            QCOMPARE(without.load(), 0);
        }
    }

    // A paint waited for every task on Qt's global pool, where document work sat behind a document's
    // lock: it took seconds. The viewer's pools, however busy, leave it alone: the paint ends while every
    // thread of theirs is still held (a paint that needed one would wait for its hold to end).
    void paintsDoNotWaitForBusyPools()
    {
        QVERIFY(WorkerPools::foreground() != QThreadPool::globalInstance());
        QVERIFY(WorkerPools::background() != QThreadPool::globalInstance());

        const BusyPools busy;
        QVERIFY(busy.busy());
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        paint();
        QCOMPARE(busy.ended(), 0);
    }

    // Work nobody waits for drops its result on the GUI thread once it ends.
    void abandonedWorkDropsItsResult()
    {
        QSemaphore release;
        const auto work = WorkerPools::run(WorkerPools::background(), [&release] {
            release.tryAcquire(1, 10000);
            return 42;
        });
        std::atomic<int> dropped{0};
        QThread* dropThread = nullptr;
        WorkerPools::abandon<int>(work, [&](const int& result) {
            dropped = result;
            dropThread = QThread::currentThread();
        });
        QCoreApplication::processEvents();
        QCOMPARE(dropped.load(), 0);

        release.release();
        QTRY_COMPARE(dropped.load(), 42);
        QCOMPARE(dropThread, QThread::currentThread());
    }

    // Work on one pool that starts work on the other is waited for too.
    void waitForDoneCoversWorkStartedByWork()
    {
        std::atomic<bool> second{false};
        WorkerPools::start(WorkerPools::foreground(), [&second] {
            QThread::msleep(20);
            WorkerPools::start(WorkerPools::background(), [&second] {
                QThread::msleep(20);
                second = true;
            });
        });
        QVERIFY(WorkerPools::waitForDone(10000));
        QVERIFY(second);
    }
};

QTEST_MAIN(TestWorkerPools)
#include "tst_workerpools.moc"
