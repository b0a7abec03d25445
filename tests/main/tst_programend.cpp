#include "programend.h"

#include "dmstoresettings.h"
#include "fakedocument.h"
#include "view/searchtask.h"
#include "workerpools.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;

namespace {

// What the process would have ended with, and what the settings store on the disk held by then.
struct Ending
{
    int exitCode = 0;
    QVariant storedValue;
};

FakeDocumentSpec documentOf(int pages)
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(pages);
    spec.documentLock = true;
    return spec;
}

} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_folder.isValid());
        m_storePath = QDir(m_folder.path()).filePath(QStringLiteral("program.conf"));
        m_ending.reset();
        ProgramEnd::setEnder([this](int exitCode) {
            const QSettings onDisk(m_storePath, QSettings::NativeFormat);
            m_ending = Ending{exitCode, onDisk.value(QStringLiteral("window/lastFolder"))};
        });
    }

    void cleanup() { ProgramEnd::setEnder({}); }

    void endsAtTheDeadlineWithoutWorkThatNeverEnds_data()
    {
        QTest::addColumn<bool>("onTheSearchThread");
        // A document that never arrives: its reading (a damaged file's page tree, a load) holds a worker.
        QTest::newRow("reading on the pool") << false;
        // A search's own thread in a page whose library call never ends.
        QTest::newRow("search thread") << true;
    }

    // Closing the window while a document was still being read left the process running for as long as
    // the reading took (minutes for a damaged file of a gigabyte): the end waited for the pools without a
    // limit. It ends after the grace now, with the settings written first.
    void endsAtTheDeadlineWithoutWorkThatNeverEnds()
    {
        QFETCH(bool, onTheSearchThread);
        FakeDocument document(documentOf(3));
        std::unique_ptr<vellum::Model::Page> page(document.page(0));
        vellum::SearchTask search;
        auto store = std::make_unique<Drummel::DMStoreSettings>(m_storePath);
        store->setValue(QStringLiteral("window/lastFolder"), QStringLiteral("/documents"));

        document.holdDocumentLock(60000);
        if (onTheSearchThread) {
            search.start({page.get()}, QStringLiteral("zebra"), false, false);
        } else {
            vellum::WorkerPools::start(vellum::WorkerPools::background(),
                                       [&document] { delete document.page(1); });
        }

        const bool endedInTime = ProgramEnd::finish(7, QDeadlineTimer(100));
        document.releaseDocumentLock();
        search.wait();
        QVERIFY(vellum::WorkerPools::waitForDone());

        QVERIFY(!endedInTime);
        QVERIFY2(m_ending.has_value(), "the program's end waited for the work");
        QCOMPARE(m_ending->exitCode, 7);
        QCOMPARE(m_ending->storedValue, QVariant(QStringLiteral("/documents")));
    }

    // Work that ends within the grace is waited for, and the program ends as usual: the document lock is
    // let go only once the end has begun, so a finish() that does not wait returns before the work ends.
    void endsAsUsualOnceTheWorkHasEnded()
    {
        FakeDocument document(documentOf(3));
        std::unique_ptr<vellum::Model::Page> page(document.page(0));
        vellum::SearchTask search;
        std::atomic<int> pagesSearched{0};
        connect(
            &search, &vellum::SearchTask::resultsReady, this, [&pagesSearched] { ++pagesSearched; },
            Qt::DirectConnection);
        std::atomic<bool> poolWorkEnded{false};
        document.holdDocumentLock(60000);
        search.start({page.get()}, QStringLiteral("zebra"), false, false);
        vellum::WorkerPools::start(vellum::WorkerPools::background(), [&document, &poolWorkEnded] {
            delete document.page(1);
            poolWorkEnded = true;
        });

        std::mutex mutex;
        std::condition_variable changed;
        bool ending = false;
        std::thread releaser([&] {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&ending] { return ending; });
            lock.unlock();
            document.releaseDocumentLock();
        });
        QVERIFY(!poolWorkEnded && pagesSearched == 0);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ending = true;
        }
        changed.notify_all();

        const bool ended = ProgramEnd::finish(7, QDeadlineTimer(QDeadlineTimer::Forever));
        // Read before anything else waits for the work.
        const bool poolWorkEndedInTheWait = poolWorkEnded;
        const int pagesSearchedInTheWait = pagesSearched;
        releaser.join();
        search.wait();
        QVERIFY(vellum::WorkerPools::waitForDone());

        QVERIFY(ended);
        QVERIFY(!m_ending.has_value());
        QVERIFY2(poolWorkEndedInTheWait, "the end did not wait for the pools");
        QCOMPARE(pagesSearchedInTheWait, 1);
        QVERIFY(!document.documentLockHeldToItsLimit());
    }

    // One exit took 9.9 s after the work had ended in time: what follows finish() (the application object's
    // end, which joins the foundation thread and waits for the pools again) had no deadline. Held here as it
    // would hang there, the process ends at the same deadline, with the settings written.
    void restOfTheEndIsHeldToTheSameDeadline()
    {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<int> exitCode;
        QByteArray onDisk; // the file's bytes: a QSettings of this process would see the unwritten value too
        ProgramEnd::setEnder([&](int code) {
            QFile file(m_storePath);
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            const std::lock_guard<std::mutex> lock(mutex);
            exitCode = code;
            onDisk = bytes;
            ended.notify_all();
        });
        // Even when a check fails: no end comes from the watch once what the ender uses has gone.
        const auto noMoreEnds = qScopeGuard([] { ProgramEnd::setEnder({}); });
        auto store = std::make_unique<Drummel::DMStoreSettings>(m_storePath);
        store->setValue(QStringLiteral("window/lastFolder"), QStringLiteral("/documents"));

        QVERIFY(ProgramEnd::finish(7, QDeadlineTimer(100)));
        std::unique_lock<std::mutex> lock(mutex);
        QVERIFY2(ended.wait_for(lock, std::chrono::minutes(1), [&exitCode] { return exitCode.has_value(); }),
                 "the rest of the end had no deadline");
        QCOMPARE(*exitCode, 7);
        QVERIFY2(onDisk.contains("lastFolder=/documents"), onDisk.constData());
    }

private:
    QTemporaryDir m_folder;
    QString m_storePath;
    std::optional<Ending> m_ending;
};

QTEST_MAIN(TestProgramEnd)

#include "tst_programend.moc"
