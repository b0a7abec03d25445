#include "view/searchtask.h"
#include "workerpools.h"

#include "allocator.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "lockholder.h"
#include "model/document.h"
#include "model/pdfdocumentfactory.h"
#include "model/pdfformfield.h"
#include "model/pdfsearchhandle.h"
#include "model/searchhandle.h"
#include "threadstarthook.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using vellum::SearchTask;
using vellum::Model::Page;

namespace {

const QString kQuery = QStringLiteral("zebra");

// Lets page searches through while the page's index is below a threshold and holds the others until
// the threshold rises or the gate opens. Standard primitives: the thread sanitizer misreads
// QWaitCondition with QMutex in an uninstrumented Qt.
class SearchGate
{
public:
    void passBelow(int index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_passBelow = index;
        m_changed.notify_all();
    }

    void open() { passBelow(std::numeric_limits<int>::max()); }

    bool waitForHeld(int index, int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_held.count(index) != 0 && int(m_held.size()) >= count; });
    }

    // Searches that have begun and not yet returned.
    int inside() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inside;
    }

    void enter(int index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_inside;
        if (index >= m_passBelow) {
            m_held.insert(index);
            m_changed.notify_all();
            // Bounded, so a test that forgets to open the gate fails instead of hanging.
            m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return index < m_passBelow; });
            m_held.erase(index);
        }
    }

    void leave()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_inside;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_passBelow = std::numeric_limits<int>::max();
    std::set<int> m_held;
    int m_inside = 0;
};

struct Query
{
    QString text;
    bool matchCase = false;
    bool wholeWords = false;
};

// A fake page whose search passes the gate and remembers the query it was given.
class GatedPage : public Page
{
public:
    GatedPage(std::unique_ptr<Page> page, int index, SearchGate* gate)
        : m_page(std::move(page)), m_index(index), m_gate(gate)
    {
    }

    Query lastQuery() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastQuery;
    }

    QSizeF size() const override { return m_page->size(); }
    QImage render(qreal h, qreal v, vellum::Rotation rotation, QRect rect,
                  const std::function<bool()>& shouldAbort = {}) const override
    {
        return m_page->render(h, v, rotation, rect, shouldAbort);
    }
    QString label() const override { return m_page->label(); }
    QList<vellum::Model::Link*> links() const override { return m_page->links(); }
    QString text(const QRectF& rect) const override { return m_page->text(rect); }
    QString cachedText(const QRectF& rect) const override { return m_page->cachedText(rect); }
    QList<vellum::Model::TextCharacter> textCharacters() const override { return m_page->textCharacters(); }
    QList<QRectF> search(const QString& text, bool matchCase, bool wholeWords,
                         const std::function<bool()>& shouldAbort = {}) const override
    {
        m_gate->enter(m_index);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastQuery = {text, matchCase, wholeWords};
        }
        QList<QRectF> results = m_page->search(text, matchCase, wholeWords, shouldAbort);
        m_gate->leave();
        return results;
    }
    QList<vellum::Model::Annotation*> annotations() const override { return m_page->annotations(); }
    bool canAddAndRemoveAnnotations() const override { return false; }
    vellum::Model::Annotation* addTextAnnotation(const QRectF&, const QColor&) override { return nullptr; }
    vellum::Model::Annotation* addHighlightAnnotation(const QRectF&, const QColor&) override
    {
        return nullptr;
    }
    void removeAnnotation(vellum::Model::Annotation*) override {}
    QList<vellum::Model::FormField*> formFields() const override { return m_page->formFields(); }

private:
    std::unique_ptr<Page> m_page;
    int m_index;
    SearchGate* m_gate;
    mutable std::mutex m_mutex;
    mutable Query m_lastQuery;
};

// Distinct canned matches per page: page i has i % 3 matches whose x encodes the page.
FakeDocumentSpec documentSpec(int numberOfPages)
{
    FakeDocumentSpec spec;
    for (int i = 0; i < numberOfPages; ++i) {
        FakePageSpec page;
        QList<QRectF> matches;
        for (int k = 0; k < i % 3; ++k) {
            matches.append(QRectF(i, 10.0 * k, 20.0, 8.0));
        }
        page.searchResults.insert(kQuery, matches);
        spec.pages.append(page);
    }
    return spec;
}

QList<QRectF> expectedMatches(int index)
{
    return documentSpec(index + 1).pages.at(index).searchResults.value(kQuery);
}

// The pages of one fake document behind a gate, owned here as a view owns its pages.
class Pages
{
public:
    explicit Pages(int numberOfPages) : m_document(documentSpec(numberOfPages))
    {
        for (int i = 0; i < numberOfPages; ++i) {
            m_pages.emplace_back(
                std::make_unique<GatedPage>(std::unique_ptr<Page>(m_document.page(i)), i, &m_gate));
        }
    }

    QList<Page*> list() const
    {
        QList<Page*> list;
        for (const auto& page : m_pages) {
            list.append(page.get());
        }
        return list;
    }

    const GatedPage& page(int index) const { return *m_pages.at(index); }
    SearchGate& gate() { return m_gate; }
    int searchCalls(int index) const { return m_document.calls(leaftest::FakeCall::Search, index); }

private:
    FakeDocument m_document;
    SearchGate m_gate;
    std::vector<std::unique_ptr<GatedPage>> m_pages;
};

// Receives the task's signals queued on the GUI thread, as the document view does.
class Recorder : public QObject
{
    Q_OBJECT

public:
    explicit Recorder(SearchTask* task) : m_task(task)
    {
        connect(task, &SearchTask::resultsReady, this, &Recorder::onResultsReady, Qt::QueuedConnection);
        connect(task, &SearchTask::progressChanged, this, &Recorder::onProgressChanged, Qt::QueuedConnection);
        connect(task, &QThread::finished, this, &Recorder::onFinished, Qt::QueuedConnection);
    }

    QList<int> indexes;
    QList<QList<QRectF>> results;
    QList<int> progress;
    int finished = 0;

private slots:
    void onResultsReady(int index, const QList<QRectF>& pageResults)
    {
        m_task->signalReceived();
        indexes.append(index);
        results.append(pageResults);
    }
    void onProgressChanged(int value) { progress.append(value); }
    void onFinished() { ++finished; }

private:
    const SearchTask* const m_task;
};

// A PDF fixture with all its pages, made as the view makes them; the pages go before the document.
struct PdfFixture
{
    explicit PdfFixture(const QString& name, const QString& password = QString())
        : document(vellum::PdfDocumentFactory::instance()->loadDocument(leaftest::fixture(name)))
    {
        if (document && document->isLocked()) {
            document->unlock(password);
        }
        if (document && !document->isLocked()) {
            for (int i = 0; i < document->numberOfPages(); ++i) {
                pages.emplace_back(document->page(i));
            }
        }
    }

    QList<Page*> pageList() const
    {
        QList<Page*> list;
        for (const auto& page : pages) {
            list.append(page.get());
        }
        return list;
    }

    std::unique_ptr<vellum::Model::Document> document;
    std::vector<std::unique_ptr<Page>> pages;
};

// Everything one run reported, in order.
struct Run
{
    QList<int> indexes;
    QList<QList<QRectF>> results;
    QList<int> progress;
};

Run runToTheEnd(SearchTask& task, const std::function<void()>& start)
{
    Recorder recorder(&task);
    start();
    if (!QTest::qWaitFor([&] { return recorder.finished == 1; }, 30000)) {
        return Run();
    }
    task.wait();
    task.disconnect(&recorder);
    return Run{recorder.indexes, recorder.results, recorder.progress};
}

} // namespace

class TestSearchTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The cancel test holds two page searches at once on the pool.
        vellum::WorkerPools::background()->setMaxThreadCount(
            qMax(4, vellum::WorkerPools::background()->maxThreadCount()));
    }

    void reportsInOrderFromBeginPage_data()
    {
        QTest::addColumn<int>("numberOfPages");
        QTest::addColumn<int>("beginAtPage");
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QList<int>>("progress");

        for (const bool parallel : {false, true}) {
            const char* mode = parallel ? "parallel" : "sequential";
            QTest::addRow("%s, 5 pages from 4", mode)
                << 5 << 4 << QList<int>{3, 4, 0, 1, 2} << QList<int>{20, 40, 60, 80, 100};
            QTest::addRow("%s, 3 pages from 1", mode)
                << 3 << 1 << QList<int>{0, 1, 2} << QList<int>{33, 66, 100};
            QTest::addRow("%s, 3 pages from 3", mode)
                << 3 << 3 << QList<int>{2, 0, 1} << QList<int>{33, 66, 100};
            QTest::addRow("%s, 1 page", mode) << 1 << 1 << QList<int>{0} << QList<int>{100};
            QTest::addRow("%s, 7 pages from 7", mode)
                << 7 << 7 << QList<int>{6, 0, 1, 2, 3, 4, 5} << QList<int>{14, 28, 42, 57, 71, 85, 100};
            // A view without a current page yet passes 0 or less; that must not index outside the list.
            QTest::addRow("%s, 5 pages from 0", mode)
                << 5 << 0 << QList<int>{4, 0, 1, 2, 3} << QList<int>{20, 40, 60, 80, 100};
            QTest::addRow("%s, 5 pages from -1", mode)
                << 5 << -1 << QList<int>{3, 4, 0, 1, 2} << QList<int>{20, 40, 60, 80, 100};
            QTest::addRow("%s, 5 pages from 7", mode)
                << 5 << 7 << QList<int>{1, 2, 3, 4, 0} << QList<int>{20, 40, 60, 80, 100};
        }
    }

    void reportsInOrderFromBeginPage()
    {
        QFETCH(int, numberOfPages);
        QFETCH(int, beginAtPage);
        QFETCH(QList<int>, indexes);
        QFETCH(QList<int>, progress);
        const bool parallel = QByteArray(QTest::currentDataTag()).startsWith("parallel");

        Pages pages(numberOfPages);
        SearchTask task;
        Recorder recorder(&task);

        task.start(pages.list(), kQuery, true, false, beginAtPage, parallel);
        QCOMPARE(task.text(), kQuery);
        QVERIFY(task.matchCase());
        QVERIFY(!task.wholeWords());
        QTRY_COMPARE(recorder.finished, 1);
        QVERIFY(task.wait(5000));

        QCOMPARE(recorder.indexes, indexes);
        QCOMPARE(recorder.progress, progress);
        for (int k = 0; k < recorder.indexes.size(); ++k) {
            QCOMPARE(recorder.results.at(k), expectedMatches(recorder.indexes.at(k)));
        }
        for (int i = 0; i < numberOfPages; ++i) {
            QCOMPARE(pages.searchCalls(i), 1);
            QCOMPARE(pages.page(i).lastQuery().text, kQuery);
            QCOMPARE(pages.page(i).lastQuery().matchCase, true);
            QCOMPARE(pages.page(i).lastQuery().wholeWords, false);
        }
        QCOMPARE(task.progress(), 0);
        QVERIFY(!task.wasCanceled());
    }

    void emptyPageList_data()
    {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("sequential") << false;
        QTest::newRow("parallel") << true;
    }

    void emptyPageList()
    {
        QFETCH(bool, parallel);
        SearchTask task;
        Recorder recorder(&task);

        task.start({}, kQuery, false, false, 3, parallel);
        QTRY_COMPARE(recorder.finished, 1);
        QVERIFY(recorder.indexes.isEmpty());
        QVERIFY(recorder.progress.isEmpty());
        QCOMPARE(task.progress(), 0);
    }

    // Cancelling while the third of ten pages is searched stops after that page.
    void sequentialCancelStopsBeforeTheNextPage()
    {
        Pages pages(10);
        pages.gate().passBelow(2);
        SearchTask task;
        Recorder recorder(&task);

        task.start(pages.list(), kQuery, false, false, 1, false);
        QVERIFY(pages.gate().waitForHeld(2, 1));
        QCOMPARE(task.progress(), 20);
        task.cancel();
        QVERIFY(task.wasCanceled());
        pages.gate().open();
        QTRY_COMPARE(recorder.finished, 1);

        QVERIFY(recorder.indexes.size() <= 3);
        QCOMPARE(recorder.indexes, QList<int>({0, 1, 2}).first(recorder.indexes.size()));
        QVERIFY(!recorder.progress.isEmpty());
        QVERIFY(recorder.progress.last() <= 30);
        for (int i = 3; i < 10; ++i) {
            QCOMPARE(pages.searchCalls(i), 0);
        }
        QCOMPARE(task.progress(), 0);
        QVERIFY(task.wasCanceled()); // stays set until the next start
    }

    // After a cancelled parallel search, no page search may still run when the thread has finished:
    // the view deletes the pages right after waiting for the thread.
    void parallelCancelWaitsForRunningPageSearches()
    {
        Pages pages(10);
        pages.gate().passBelow(2);
        SearchTask task;
        Recorder recorder(&task);
        std::atomic<int> insideWhenFinished{-1};
        connect(
            &task, &QThread::finished, &task, [&] { insideWhenFinished = pages.gate().inside(); },
            Qt::DirectConnection);

        task.start(pages.list(), kQuery, false, false, 1, true);
        // Page 2 and at least one later page are held on the pool; the task waits for page 2.
        QVERIFY(pages.gate().waitForHeld(2, 2));
        QTRY_COMPARE(recorder.indexes.size(), 2);

        task.cancel();
        pages.gate().passBelow(3); // page 2 completes, the later ones stay held
        // The thread must not finish while page searches still run.
        QVERIFY(!QTest::qWaitFor([&] { return recorder.finished > 0; }, 300));
        pages.gate().open();
        QTRY_COMPARE(recorder.finished, 1);

        QCOMPARE(insideWhenFinished.load(), 0);
        QVERIFY(recorder.indexes.size() <= 3);
        QCOMPARE(recorder.indexes, QList<int>({0, 1, 2}).first(recorder.indexes.size()));
        QCOMPARE(task.progress(), 0);
    }

    void cancelledPageSearchesStopWaitingForTheDocument_data()
    {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("sequential") << false;
        QTest::newRow("parallel") << true;
    }

    // Page searches queued behind the document's lock give up when the run is cancelled: its holder (a
    // damaged file's page tree read again for every page) may keep it for minutes, and the program's
    // end waited for every search behind it.
    void cancelledPageSearchesStopWaitingForTheDocument()
    {
        QFETCH(bool, parallel);
        PdfFixture pdf(QStringLiteral("rich.pdf"));
        QVERIFY(pdf.pages.size() >= 3);
        QMutex* documentLock = nullptr;
        {
            const QList<vellum::Model::FormField*> fields = pdf.pages.at(1)->formFields();
            QVERIFY(!fields.isEmpty());
            documentLock = qobject_cast<vellum::Model::PdfFormField*>(fields.first())->documentLock();
            qDeleteAll(fields);
        }
        SearchGate gate; // open: it only counts the searches under way
        QList<Page*> pages;
        std::vector<std::unique_ptr<GatedPage>> gated;
        for (int i = 0; i < int(pdf.pages.size()); ++i) {
            gated.push_back(std::make_unique<GatedPage>(std::move(pdf.pages.at(size_t(i))), i, &gate));
            pages.append(gated.back().get());
        }
        SearchTask task;
        Recorder recorder(&task);
        {
            leaftest::LockHolder holder(documentLock);
            task.start(pages, QStringLiteral("Lovelace"), false, false, 1, parallel);
            const int waiting = parallel ? qMin(int(pages.size()), 2) : 1;
            QTRY_VERIFY(gate.inside() >= waiting);

            task.cancel();
            QTRY_COMPARE_WITH_TIMEOUT(recorder.finished, 1, 30000);
            QVERIFY2(holder.isHolding(), "the run ended only once the lock was let go");
            QCOMPARE(gate.inside(), 0);
        }
        QVERIFY(recorder.indexes.isEmpty());
    }

    void reusedAfterCancel_data() { emptyPageList_data(); }

    void reusedAfterCancel()
    {
        QFETCH(bool, parallel);
        Pages pages(4);
        SearchTask task;
        Recorder recorder(&task);

        pages.gate().passBelow(1);
        task.start(pages.list(), kQuery, false, false, 1, parallel);
        QVERIFY(pages.gate().waitForHeld(1, 1));
        task.cancel();
        pages.gate().open();
        QTRY_COMPARE(recorder.finished, 1);
        QVERIFY(task.wait(5000));

        recorder.indexes.clear();
        recorder.progress.clear();
        task.start(pages.list(), kQuery, false, true, 2, parallel);
        QVERIFY(!task.wasCanceled());
        QVERIFY(task.wholeWords());
        QTRY_COMPARE(recorder.finished, 2);
        QCOMPARE(recorder.indexes, QList<int>({1, 2, 3, 0}));
        QCOMPARE(recorder.progress, QList<int>({25, 50, 75, 100}));
    }

    void parallelMatchesSequential_data()
    {
        QTest::addColumn<int>("beginAtPage");
        for (const int page : {1, 2, 11, 17, 40}) {
            QTest::addRow("from %d", page) << page;
        }
    }

    void parallelMatchesSequential()
    {
        QFETCH(int, beginAtPage);
        Pages pages(40);
        SearchTask task;
        Recorder sequential(&task);

        task.start(pages.list(), kQuery, false, false, beginAtPage, false);
        QTRY_COMPARE(sequential.finished, 1);
        QVERIFY(task.wait(5000));

        task.disconnect(&sequential);
        Recorder parallel(&task);
        task.start(pages.list(), kQuery, false, false, beginAtPage, true);
        QTRY_COMPARE(parallel.finished, 1);

        QCOMPARE(parallel.indexes, sequential.indexes);
        QCOMPARE(parallel.results, sequential.results);
        QCOMPARE(parallel.progress, sequential.progress);
        QCOMPARE(sequential.indexes.size(), 40);
        QCOMPARE(sequential.indexes.first(), beginAtPage - 1);
    }

    // The owner may destroy a running task; that must cancel and wait instead of aborting.
    void destroyingARunningTaskWaits()
    {
        Pages pages(6);
        pages.gate().passBelow(1);
        auto task = std::make_unique<SearchTask>();
        task->start(pages.list(), kQuery, false, false, 1, true);
        QVERIFY(pages.gate().waitForHeld(1, 1));

        const SearchTask* running = task.get();
        std::thread opener([running, &pages] {
            // Opens once the destructor has cancelled, so that the held search can return; the task
            // is not destroyed before that.
            const QDeadlineTimer deadline(10000);
            while (!running->wasCanceled() && !deadline.hasExpired()) {
                std::this_thread::yield();
            }
            pages.gate().open();
        });
        task.reset();
        opener.join();
        QCOMPARE(pages.gate().inside(), 0);
    }

    void copiesFindWhatThePagesFind_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWords");
        QTest::addColumn<int>("beginAtPage");
        QTest::addColumn<int>("matches");

        const QString twelve = QStringLiteral("text-12pages.pdf");
        const QString zebra = QStringLiteral("zebra");
        // The four flag combinations give different counts on this file.
        QTest::newRow("zebra") << twelve << QString() << zebra << false << false << 1 << 7;
        QTest::newRow("zebra, case") << twelve << QString() << zebra << true << false << 1 << 6;
        QTest::newRow("zebra, whole words") << twelve << QString() << zebra << false << true << 6 << 6;
        QTest::newRow("zebra, case and whole words")
            << twelve << QString() << zebra << true << true << 12 << 5;
        QTest::newRow("capitalised, case")
            << twelve << QString() << QStringLiteral("Zebra") << true << false << 4 << 1;
        QTest::newRow("many a page") << twelve << QString() << QStringLiteral("the") << false << false << 5
                                     << -1;
        QTest::newRow("nowhere") << twelve << QString() << QStringLiteral("okapi") << false << false << 1
                                 << 0;
        QTest::newRow("empty text") << twelve << QString() << QString() << false << false << 1 << -1;
        QTest::newRow("two columns") << QStringLiteral("two-columns.pdf") << QString()
                                     << QStringLiteral("lanterns") << false << false << 1 << 2;
        // Text drawn by the appearance streams of form fields is searched too.
        QTest::newRow("form field appearance") << QStringLiteral("rich.pdf") << QString()
                                               << QStringLiteral("Lovelace") << false << false << 2 << 1;
        QTest::newRow("pages of many sizes") << QStringLiteral("mixed-sizes.pdf") << QString()
                                             << QStringLiteral("corner") << false << true << 3 << -1;
        QTest::newRow("images only") << QStringLiteral("image-only.pdf") << QString() << QStringLiteral("a")
                                     << false << false << 1 << 0;
        QTest::newRow("encrypted, unlocked")
            << QStringLiteral("encrypted-aes-256.pdf") << QStringLiteral("secret") << QStringLiteral("walrus")
            << false << false << 2 << 1;
        QTest::newRow("encrypted, non-ASCII password")
            << QStringLiteral("encrypted-aes-256-cafe.pdf") << QStringLiteral("caf\u00e9")
            << QStringLiteral("walrus") << false << false << 1 << 1;
        QTest::newRow("encrypted, owner password only")
            << QStringLiteral("encrypted-owner-only.pdf") << QString() << QStringLiteral("walrus") << false
            << false << 1 << 1;
    }

    // Every thread the search starts itself calls the viewer's start hook first: the program gives it a
    // signal stack there, so that a stack overflow in a search is reported.
    void threadsOfTheSearchCallTheStartHook()
    {
        static std::mutex s_mutex;
        static std::set<std::thread::id> s_threads;
        static std::set<QThread*> s_qthreads;
        vellum::setThreadStartHook([] {
            const std::lock_guard<std::mutex> lock(s_mutex);
            s_threads.insert(std::this_thread::get_id());
            s_qthreads.insert(QThread::currentThread());
        });
        const PdfFixture pdf(QStringLiteral("text-12pages.pdf"));
        QVERIFY(!pdf.pages.empty());
        SearchTask task;
        const Run run = runToTheEnd(task, [&] {
            task.start(pdf.document.get(), pdf.pageList(), QStringLiteral("the"), false, false, 1, true);
        });
        vellum::setThreadStartHook(nullptr);
        QCOMPARE(run.indexes.size(), qsizetype(pdf.pages.size()));

        const std::lock_guard<std::mutex> lock(s_mutex);
        QVERIFY(s_qthreads.count(&task) == 1);
        // The task's own thread and at least the first worker, which searches with the first copy.
        QVERIFY2(s_threads.size() >= 2, qPrintable(QString::number(s_threads.size())));
        QVERIFY(s_threads.count(std::this_thread::get_id()) == 0);
    }

    // The copies of a real document give what the search through the view's pages gave before they
    // existed, page by page, in the same order, sequentially and in parallel.
    void copiesFindWhatThePagesFind()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWords);
        QFETCH(int, beginAtPage);
        QFETCH(int, matches);

        const PdfFixture pdf(file, password);
        QVERIFY(!pdf.pages.empty());
        // Otherwise the task would quietly fall back to the pages.
        QVERIFY(pdf.document->openSearchHandle() != nullptr);
        // The copies go through the library as this test was built to show (tests/CMakeLists.txt).
        QCOMPARE(vellum::Model::pdfSearchPath(), vellum::Model::PdfSearchPath::LEAF_EXPECTED_PDF_SEARCH_PATH);

        SearchTask task;
        const Run previous = runToTheEnd(
            task, [&] { task.start(pdf.pageList(), text, matchCase, wholeWords, beginAtPage, false); });
        QCOMPARE(previous.indexes.size(), qsizetype(pdf.pages.size()));
        qsizetype found = 0;
        for (const QList<QRectF>& page : previous.results) {
            found += page.size();
        }
        if (matches >= 0) {
            QCOMPARE(found, qsizetype(matches));
        }

        for (const bool parallel : {false, true}) {
            const Run copies = runToTheEnd(task, [&] {
                task.start(pdf.document.get(), pdf.pageList(), text, matchCase, wholeWords, beginAtPage,
                           parallel);
            });
            QCOMPARE(copies.indexes, previous.indexes);
            QCOMPARE(copies.results, previous.results);
            QCOMPARE(copies.progress, previous.progress);
        }
    }

    void copiesAreSearchedNotThePages_data()
    {
        QTest::addColumn<bool>("parallel");
        QTest::addColumn<int>("beginAtPage");
        QTest::newRow("sequential") << false << 4;
        QTest::newRow("parallel") << true << 4;
        QTest::newRow("parallel, from the last page") << true << 30;
    }

    void copiesAreSearchedNotThePages()
    {
        QFETCH(bool, parallel);
        QFETCH(int, beginAtPage);

        FakeDocument document(documentSpec(30));
        Pages pages(30);
        SearchTask task;
        const Run run = runToTheEnd(
            task, [&] { task.start(&document, pages.list(), kQuery, false, false, beginAtPage, parallel); });

        QCOMPARE(run.indexes.size(), 30);
        QCOMPARE(run.indexes.first(), beginAtPage - 1);
        for (int k = 0; k < run.indexes.size(); ++k) {
            QCOMPARE(run.indexes.at(k), (beginAtPage - 1 + k) % 30);
            QCOMPARE(run.results.at(k), expectedMatches(run.indexes.at(k)));
        }
        for (int i = 0; i < 30; ++i) {
            QCOMPARE(document.calls(FakeCall::CopySearch, i), 1);
            QCOMPARE(pages.searchCalls(i), 0);
        }
        QVERIFY(document.calls(FakeCall::OpenSearchHandle) >= 1);
        task.forgetDocument();
        QTRY_COMPARE(document.liveSearchHandles(), 0);
    }

    void withoutACopyThePagesAreSearched_data()
    {
        QTest::addColumn<bool>("parallel");
        QTest::addColumn<int>("copyPages");
        QTest::newRow("no copy, sequential") << false << -1;
        QTest::newRow("no copy, parallel") << true << -1;
        // A copy with another number of pages is of another version of the file.
        QTest::newRow("copy of another version") << false << 9;
        QTest::newRow("copy of another version, parallel") << true << 11;
    }

    void withoutACopyThePagesAreSearched()
    {
        QFETCH(bool, parallel);
        QFETCH(int, copyPages);

        FakeDocumentSpec spec = documentSpec(copyPages < 0 ? 10 : copyPages);
        spec.searchCopies = copyPages >= 0;
        FakeDocument document(spec);
        Pages pages(10);
        SearchTask task;
        const Run run = runToTheEnd(
            task, [&] { task.start(&document, pages.list(), kQuery, false, false, 3, parallel); });

        QCOMPARE(run.indexes, QList<int>({2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
        for (int k = 0; k < run.indexes.size(); ++k) {
            QCOMPARE(run.results.at(k), expectedMatches(run.indexes.at(k)));
        }
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(pages.searchCalls(i), 1);
        }
        QCOMPARE(document.calls(FakeCall::CopySearch), 0);
        // A refused copy is closed on a worker, after the run.
        QTRY_COMPARE(document.liveSearchHandles(), 0);
    }

    void copiesOpenAtOnceStayWithinTheMemoryBound_data()
    {
        QTest::addColumn<qint64>("memoryPerCopy");
        QTest::addColumn<int>("mostCopies");
        // One core stays for the window, whatever the memory.
        const auto withCores = [](int copies) {
            return qMax(1, qMin(copies, QThread::idealThreadCount() - 1));
        };
        // Memory for many, but no more copies than the mode was measured with, whatever the allocator.
        QTest::newRow("room for many") << qint64(1) << withCores(SearchTask::kMostParallelCopies);
        QTest::newRow("room for two") << SearchTask::kCopiesMemoryBudget / 2 << withCores(2);
        QTest::newRow("room for one") << SearchTask::kCopiesMemoryBudget << 1;
        QTest::newRow("less than one fits") << SearchTask::kCopiesMemoryBudget * 3 << 1;
    }

    void copiesOpenAtOnceStayWithinTheMemoryBound()
    {
        QFETCH(qint64, memoryPerCopy);
        QFETCH(int, mostCopies);

        FakeDocumentSpec spec = documentSpec(40);
        spec.copyMemoryEstimate = memoryPerCopy;
        FakeDocument document(spec);
        Pages pages(40);
        SearchTask task;
        // The other workers start once the first page is reported; then every worker is held with its
        // copy open.
        document.copySearchGate().close();
        document.copySearchGate().release(1);
        Recorder recorder(&task);
        task.start(&document, pages.list(), kQuery, false, false, 1, true);
        QVERIFY(document.copySearchGate().waitForHeld(mostCopies));
        QCOMPARE(document.copySearchesInside(), mostCopies);
        document.copySearchGate().open();
        QTRY_COMPARE(recorder.finished, 1);

        QCOMPARE(recorder.indexes.size(), 40);
        QCOMPARE(document.mostCopySearchesInside(), mostCopies);
    }

    void nextSearchBeginsWithASpareCopy_data()
    {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("sequential") << false;
        QTest::newRow("parallel") << true;
    }

    // A copy is kept ready for the next search of the same document, and only of the same document.
    void nextSearchBeginsWithASpareCopy()
    {
        QFETCH(bool, parallel);
        FakeDocument document(documentSpec(40));
        Pages pages(40);
        SearchTask task;
        const auto search = [&](const vellum::Model::Document* searched) {
            return runToTheEnd(
                task, [&] { task.start(searched, pages.list(), kQuery, false, false, 3, parallel); });
        };

        QCOMPARE(search(&document).indexes.size(), 40);
        const int opened = document.calls(FakeCall::OpenSearchHandle);
        // Every page is searched once, none through the spare.
        QCOMPARE(document.calls(FakeCall::CopySearch), 40);
        QTRY_COMPARE(document.liveSearchHandles(), 1);

        // The second search begins with the spare, so it opens only what the first one opened beyond it.
        QCOMPARE(search(&document).indexes.size(), 40);
        QCOMPARE(document.calls(FakeCall::OpenSearchHandle), 2 * opened - 1);
        QTRY_COMPARE(document.liveSearchHandles(), 1);

        // Another document does not get this one's spare, which is closed.
        FakeDocument other(documentSpec(40));
        const Run run = search(&other);
        QCOMPARE(run.indexes.size(), 40);
        QCOMPARE(document.calls(FakeCall::OpenSearchHandle), 2 * opened - 1);
        QCOMPARE(document.calls(FakeCall::CopySearch), 80);
        QCOMPARE(other.calls(FakeCall::CopySearch), 40);
        QTRY_COMPARE(document.liveSearchHandles(), 0);

        task.forgetDocument();
        QTRY_COMPARE(other.liveSearchHandles(), 0);
    }

    void searchEndsBeforeTheSpareIsReady_data() { nextSearchBeginsWithASpareCopy_data(); }

    // Reading the spare's page tree took a quarter of a second of the manual's search after its last page:
    // the run ends without waiting for it, the next search stops it and begins with the spare as it is,
    // and forgetting the document stops it too.
    void searchEndsBeforeTheSpareIsReady()
    {
        QFETCH(bool, parallel);
        FakeDocumentSpec spec = documentSpec(40);
        spec.copyPrepareRunsUntilStopped = true;
        FakeDocument document(spec);
        Pages pages(40);
        SearchTask task;
        const auto search = [&] {
            return runToTheEnd(
                task, [&] { task.start(&document, pages.list(), kQuery, false, false, 3, parallel); });
        };

        QCOMPARE(search().indexes.size(), 40);
        const int opened = document.calls(FakeCall::OpenSearchHandle);
        QTRY_COMPARE(document.liveSearchHandles(), 1);
        QCOMPARE(search().indexes.size(), 40);
        QCOMPARE(document.calls(FakeCall::OpenSearchHandle), 2 * opened - 1);

        task.forgetDocument();
        QTRY_COMPARE(document.liveSearchHandles(), 0);
    }

    void completeSearchFreesItsCopiesBeforeTheSpare_data() { nextSearchBeginsWithASpareCopy_data(); }

    // A copy that has searched a long document holds tens of megabytes (its page tree, the pages'
    // annotations): a complete search frees its copies before it opens the spare for the next search, so
    // that they never take memory at once, however long closing them takes.
    void completeSearchFreesItsCopiesBeforeTheSpare()
    {
        QFETCH(bool, parallel);
        FakeDocumentSpec spec = documentSpec(40);
        spec.copyCloseDelayMs = 100;
        FakeDocument document(spec);
        Pages pages(40);
        SearchTask task;
        const Run run = runToTheEnd(
            task, [&] { task.start(&document, pages.list(), kQuery, false, false, 3, parallel); });
        QCOMPARE(run.indexes.size(), 40);

        // Only the spare is left, and it came after the others.
        QCOMPARE(document.liveSearchHandles(), 1);
        const int workers = parallel ? SearchTask::parallelCopies(40, spec.copyMemoryEstimate) : 1;
        QVERIFY2(document.mostLiveSearchHandles() <= workers,
                 qPrintable(QStringLiteral("%1 of %2").arg(document.mostLiveSearchHandles()).arg(workers)));
        task.forgetDocument();
        QTRY_COMPARE(document.liveSearchHandles(), 0);
    }

    void cancelledSearchKeepsItsCopy_data() { nextSearchBeginsWithASpareCopy_data(); }

    // A cancelled search after a few pages keeps its copy for the next one: typing a word starts and
    // cancels many searches.
    void cancelledSearchKeepsItsCopy()
    {
        QFETCH(bool, parallel);
        FakeDocument document(documentSpec(40));
        Pages pages(40);
        SearchTask task;
        document.copySearchGate().close();
        document.copySearchGate().release(2);
        Recorder recorder(&task);
        task.start(&document, pages.list(), kQuery, false, false, 1, parallel);
        // Two pages done, every worker inside the next one.
        QVERIFY(document.copySearchGate().waitForHeld(parallel ? SearchTask::parallelCopies(40, 1) : 1));
        task.cancel();
        document.copySearchGate().open();
        QTRY_COMPARE(recorder.finished, 1);
        const int opened = document.calls(FakeCall::OpenSearchHandle);
        QTRY_COMPARE(document.liveSearchHandles(), 1);

        // The next search begins with the kept copy: it opens only its other workers' copies, and after
        // the complete search a new spare.
        const Run run = runToTheEnd(
            task, [&] { task.start(&document, pages.list(), kQuery, false, false, 1, parallel); });
        QCOMPARE(run.indexes.size(), 40);
        QCOMPARE(document.calls(FakeCall::OpenSearchHandle), opened + (opened - 1) + 1);
    }

    // Cancelling while every worker is inside a page search, then starting anew with other words: the
    // run ends only once no worker and no copy is left, and the new run reports every page afresh.
    void cancelAndRestartWhileWorkersRun()
    {
        FakeDocumentSpec spec = documentSpec(24);
        for (int i = 0; i < spec.pages.size(); ++i) {
            spec.pages[i].searchResults.insert(QStringLiteral("other"), {QRectF(i, 1, 2, 3)});
        }
        FakeDocument document(spec);
        Pages pages(24);
        SearchTask task;
        // No worker may still search when the run has finished: the caller may delete the document then.
        std::atomic<int> insideWhenFinished{-1};
        connect(
            &task, &QThread::finished, &task, [&] { insideWhenFinished = document.copySearchesInside(); },
            Qt::DirectConnection);

        for (int round = 0; round < 3; ++round) {
            document.copySearchGate().close();
            document.copySearchGate().release(1);
            Recorder cancelled(&task);
            task.start(&document, pages.list(), kQuery, false, false, 5, true);
            // Every worker inside a page search when the cancel comes, the first page reported.
            QVERIFY(document.copySearchGate().waitForHeld(SearchTask::parallelCopies(24, 1)));
            task.cancel();
            QVERIFY(!QTest::qWaitFor([&] { return cancelled.finished > 0; }, 100));
            document.copySearchGate().open();
            QTRY_COMPARE(cancelled.finished, 1);
            QVERIFY(task.wait(5000));
            QCOMPARE(insideWhenFinished.load(), 0);
            // The task stopped waiting at the cancel, before the second page came back.
            QCOMPARE(cancelled.indexes, QList<int>({4}));
            task.disconnect(&cancelled);

            const Run restarted = runToTheEnd(task, [&] {
                task.start(&document, pages.list(), QStringLiteral("other"), false, false, 1, true);
            });
            QCOMPARE(restarted.indexes.size(), 24);
            for (int k = 0; k < 24; ++k) {
                QCOMPARE(restarted.indexes.at(k), k);
                QCOMPARE(restarted.results.at(k), QList<QRectF>({QRectF(k, 1, 2, 3)}));
            }
            QCOMPARE(restarted.progress.last(), 100);
            QCOMPARE(insideWhenFinished.load(), 0);
        }
        // The copies are closed on the pool once their runs are done with them.
        task.forgetDocument();
        QTRY_COMPARE(document.liveSearchHandles(), 0);
        QCOMPARE(pages.searchCalls(0), 0);
    }

    // The allocator set up as the program sets it: where glibc's malloc serves the process, limited to two
    // arenas, and more workers than arenas only wait for each other; where a sanitizer's allocator serves
    // it, as in the sanitizer builds, nothing is limited and the search runs the copies the program ships
    // with. Last, since a limit stays for the process.
    void copiesOpenAtOnceFollowTheAllocatorServingMalloc()
    {
        const int unlimited = SearchTask::parallelCopies(40, 1);
        Allocator::setUp();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QVERIFY2(Allocator::name().startsWith(QLatin1String("libasan")) ||
                     Allocator::name().startsWith(QLatin1String("libtsan")),
                 qPrintable(Allocator::name()));
        QCOMPARE(Allocator::arenas(), 0);
        if (QThread::idealThreadCount() > SearchTask::kMostParallelCopies) {
            QCOMPARE(SearchTask::parallelCopies(40, 1), SearchTask::kMostParallelCopies);
        }
#else
        if (Allocator::name() == QLatin1String("libc.so.6")) {
            QCOMPARE(Allocator::arenas(), 2);
        }
#endif
        const int expected = Allocator::arenas() > 0 ? qMin(unlimited, Allocator::arenas()) : unlimited;
        QCOMPARE(SearchTask::parallelCopies(40, 1), expected);

        FakeDocument document(documentSpec(40));
        Pages pages(40);
        SearchTask task;
        document.copySearchGate().close();
        document.copySearchGate().release(1);
        Recorder recorder(&task);
        task.start(&document, pages.list(), kQuery, false, false, 1, true);
        QVERIFY(document.copySearchGate().waitForHeld(expected));
        document.copySearchGate().open();
        QTRY_COMPARE(recorder.finished, 1);
        QCOMPARE(recorder.indexes.size(), 40);
        QCOMPARE(document.mostCopySearchesInside(), expected);
    }
};

QTEST_MAIN(TestSearchTask)

#include "tst_searchtask.moc"
