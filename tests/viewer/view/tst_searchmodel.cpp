/*
 * Tests the process-wide SearchModel, a two-level tree whose top rows are the searched views,
 * ordered by address, and whose child rows are their matches, ordered by page. Match texts are
 * fetched lazily by jobs on the background worker pool. Gate lets a test hold those jobs inside
 * StandInView's job, whose counters show how many ran and how many are still running. Views owns
 * each test's StandInView objects and, on destruction, clears their results, opens their gates and
 * waits for the pool. The model must therefore be empty again before the next test's init check.
 */
#include "view/searchmodel.h"
#include "workerpools.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using vellum::SearchableView;
using vellum::SearchModel;

// QTest data columns need a registered metatype, so FindDirection can only be a column of
// findResultWraps_data with this declaration.
Q_DECLARE_METATYPE(SearchModel::FindDirection)

namespace {

// Holds text jobs while closed. Standard primitives: the thread sanitizer misreads QWaitCondition with
// QMutex in an uninstrumented Qt.
class Gate
{
public:
    // Only jobs that reach pass after this call are held; a job already past pass runs on.
    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }

    // Wakes every job blocked in pass and every waitForHeld caller, since both wait on the same
    // condition variable.
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = false;
        m_changed.notify_all();
    }

    // Counts jobs held at this moment, not jobs ever held, because pass decrements on its way out;
    // returns false if fewer than count are held within 10 seconds.
    bool waitForHeld(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_held >= count; });
    }

    // Does nothing when the gate is open; otherwise it counts itself as held and notifies first,
    // so a waitForHeld caller can see it before it blocks.
    void pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_closed) {
            return;
        }
        ++m_held;
        m_changed.notify_all();
        // Bounded, so a test that forgets to open the gate fails instead of hanging.
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return !m_closed; });
        // Reached on opening or on the 30-second timeout, so the count drops either way.
        --m_held;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    // Jobs blocked in pass right now; read only under m_mutex.
    int m_held = 0;
};

// The few things the model reads from a document view, with counters for the text jobs.
class StandInView final : public SearchableView
{
public:
    // Plain fields the tests set directly; the model reads them through these getters.
    QString title() const override { return m_title; }
    int searchProgress() const override { return m_progress; }
    QString searchText() const override { return m_text; }
    bool searchMatchCase() const override { return m_matchCase; }
    bool searchWholeWords() const override { return m_wholeWords; }

    // The stand-in outlives its jobs: the tests wait for them.
    std::function<QPair<QString, QString>()> searchContextJob(int page, const QRectF& rect) const override
    {
        // Runs on a worker thread and captures this, so the view must live until the pool drains.
        // The text encodes page and rect x, e.g. page 3 with rect(20) gives "match 3/20" and
        // "around 3/20", which the tests read back through MatchedTextRole and
        // SurroundingTextRole.
        return [this, page, rect] {
            // m_calls counts every job that has run; m_inside counts those between entry and
            // return, so a test can see that jobs are still running.
            ++m_calls;
            ++m_inside;
            m_gate.pass();
            QPair<QString, QString> context(QStringLiteral("match %1/%2").arg(page).arg(rect.x()),
                                            QStringLiteral("around %1/%2").arg(page).arg(rect.x()));
            --m_inside;
            return context;
        };
    }

    QString m_title = QStringLiteral("Stand-in");
    int m_progress = 0;
    QString m_text = QStringLiteral("zebra");
    bool m_matchCase = false;
    bool m_wholeWords = false;

    // Mutable because searchContextJob is const but its job changes them; the counters are atomic
    // because worker threads write them while the test thread reads.
    mutable Gate m_gate;
    mutable std::atomic<int> m_calls{0};
    mutable std::atomic<int> m_inside{0};
};

// Views of one test, sorted by address; their results leave the process-wide model with them.
class Views
{
public:
    // std::sort on unique_ptr compares the held addresses, so views[0] has the lowest address.
    // This is the order the model uses for its top-level rows.
    explicit Views(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_views.push_back(std::make_unique<StandInView>());
        }
        std::sort(m_views.begin(), m_views.end());
    }

    // Clearing here keeps init's empty-model check true for the next test. Opening the gates lets
    // any held job finish before waitForDone.
    ~Views()
    {
        for (const auto& view : m_views) {
            SearchModel::instance()->clearResults(view.get());
            view->m_gate.open();
        }
        // Their jobs read the stand-ins.
        vellum::WorkerPools::waitForDone();
    }

    // In ascending address order.
    StandInView* operator[](int i) const { return m_views.at(i).get(); }

private:
    std::vector<std::unique_ptr<StandInView>> m_views;
};

// Only x differs between results, so each test can tell matches apart by x, e.g. rect(4) has x 4.
QRectF rect(qreal x)
{
    return QRectF(x, 100.0, 30.0, 10.0);
}

// Matches on pages 2 (row 0), 5 (rows 1 and 2) and 9 (row 3).
void insertSpreadResults(SearchModel* model, SearchableView* view)
{
    // Pages are inserted out of order (9, 2, 5) so the model has to sort them.
    model->insertResults(view, 9, {rect(4)});
    model->insertResults(view, 2, {rect(1)});
    model->insertResults(view, 5, {rect(2), rect(3)});
}

// Reads PageRole of column 0 of each child row of the view's top-level row, in row order.
QList<int> pagesOf(SearchModel* model, SearchableView* view)
{
    QList<int> pages;
    const QModelIndex row = model->findView(view);
    for (int i = 0; i < model->rowCount(row); ++i) {
        pages.append(model->index(i, 0, row).data(SearchModel::PageRole).toInt());
    }
    return pages;
}

// The three arguments of rowsInserted: parent, first row and last row.
struct Insertion
{
    QModelIndex parent;
    int first;
    int last;
};

QList<Insertion> insertions(const QSignalSpy& spy)
{
    QList<Insertion> list;
    for (const QList<QVariant>& arguments : spy) {
        list.append({arguments.at(0).value<QModelIndex>(), arguments.at(1).toInt(), arguments.at(2).toInt()});
    }
    return list;
}

} // namespace

// All slots share the one SearchModel instance, so each test must leave it empty.
class TestSearchModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The job tests hold several text jobs on the pool at once.
        vellum::WorkerPools::background()->setMaxThreadCount(
            qMax(4, vellum::WorkerPools::background()->maxThreadCount()));
    }

    // Fails if an earlier test left rows behind, e.g. a Views object whose destructor did not run.
    void init() { QCOMPARE(SearchModel::instance()->rowCount(), 0); }

    void instanceBelongsToTheApplication()
    {
        SearchModel* model = SearchModel::instance();
        // The singleton is a child of the application object that QTEST_MAIN creates.
        QCOMPARE(model->QObject::parent(), QCoreApplication::instance());
        QCOMPARE(SearchModel::instance(), model);
        QCOMPARE(model->columnCount(), 2);
    }

    void insertKeepsPagesSortedAndAnnouncesRows()
    {
        Views views(1);
        SearchModel* model = SearchModel::instance();
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

        // A view's first results insert two batches: its top-level row, then its match rows 0 to
        // 1.
        model->insertResults(views[0], 5, {rect(1), rect(2)});
        QList<Insertion> list = insertions(inserted);
        QCOMPARE(list.size(), 2);
        // The view's row is announced at the top level before its matches.
        QCOMPARE(list.at(0).parent, QModelIndex());
        QCOMPARE(list.at(0).first, 0);
        QCOMPARE(list.at(0).last, 0);
        const QModelIndex row = model->findView(views[0]);
        QVERIFY(row.isValid());
        QCOMPARE(list.at(1).parent, row);
        QCOMPARE(list.at(1).first, 0);
        QCOMPARE(list.at(1).last, 1);

        inserted.clear();
        model->insertResults(views[0], 2, {rect(3)});
        model->insertResults(views[0], 9, {rect(4)});
        // New matches of a page stand before the ones that page already has, in their given order.
        model->insertResults(views[0], 5, {rect(5), rect(6)});
        list = insertions(inserted);
        // Traced: page 2 goes first (row 0), then page 9 goes after 2, 5, 5 (row 3), then the two
        // new page 5 matches go at rows 1 to 2, ahead of the older ones.
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).first, 0);
        QCOMPARE(list.at(0).last, 0);
        QCOMPARE(list.at(1).first, 3);
        QCOMPARE(list.at(1).last, 3);
        QCOMPARE(list.at(2).first, 1);
        QCOMPARE(list.at(2).last, 2);
        for (const Insertion& insertion : list) {
            QCOMPARE(insertion.parent, row);
        }

        QCOMPARE(pagesOf(model, views[0]), QList<int>({2, 5, 5, 5, 5, 9}));
        QList<qreal> xs;
        for (int i = 0; i < model->rowCount(row); ++i) {
            xs.append(model->index(i, 0, row).data(SearchModel::RectRole).toRectF().x());
        }
        // New page 5 matches x 5 and 6 precede the older x 1 and 2, between page 2 (x 3) and page
        // 9 (x 4).
        QCOMPARE(xs, QList<qreal>({3, 5, 6, 1, 2, 4}));
    }

    void emptyResultsCreateNoRow()
    {
        Views views(1);
        SearchModel* model = SearchModel::instance();
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

        // An empty match list adds neither a top-level row nor match rows.
        model->insertResults(views[0], 3, {});
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->findView(views[0]).isValid());
        QVERIFY(!model->hasResults(views[0]));
    }

    void viewRowsFollowAddresses()
    {
        Views views(3);
        SearchModel* model = SearchModel::instance();
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

        // Searches in the order 2, 0, 1 of the addresses.
        model->insertResults(views[2], 1, {rect(1)});
        model->insertResults(views[0], 1, {rect(1)});
        model->insertResults(views[1], 1, {rect(1)});

        QList<int> topLevelRows;
        for (const Insertion& insertion : insertions(inserted)) {
            if (!insertion.parent.isValid()) {
                topLevelRows.append(insertion.first);
            }
        }
        // views[2] goes in at row 0; views[0] has a lower address, so it also goes in at row 0;
        // views[1] falls between them at row 1.
        QCOMPARE(topLevelRows, QList<int>({0, 0, 1}));
        QCOMPARE(model->rowCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(model->viewForIndex(model->index(i, 0)), views[i]);
            QCOMPARE(model->findView(views[i]).row(), i);
        }
    }

    void treeShape()
    {
        Views views(2);
        SearchModel* model = SearchModel::instance();
        // On an empty model, row 0 does not exist and the invalid root maps to no view.
        QVERIFY(!model->index(0, 0).isValid());
        QCOMPARE(model->viewForIndex(QModelIndex()), nullptr);

        insertSpreadResults(model, views[1]);
        const QModelIndex row = model->findView(views[1]);
        QCOMPARE(model->rowCount(row), 4);
        // Column 1 of a top-level row has no children; only column 0 is a parent.
        QCOMPARE(model->rowCount(model->index(0, 1)), 0);
        QVERIFY(!model->index(4, 0, row).isValid());
        QVERIFY(!model->index(0, 2, row).isValid());

        const QModelIndex match = model->index(3, 1, row);
        QVERIFY(match.isValid());
        // Match indexes carry their view as the SearchableView pointer the model was given, which
        // is how parent() finds the view's row.
        QCOMPARE(match.internalPointer(), static_cast<void*>(static_cast<SearchableView*>(views[1])));
        QCOMPARE(model->parent(match), row);
        QVERIFY(!model->parent(row).isValid());
        QCOMPARE(model->rowCount(match), 0);
        QCOMPARE(model->viewForIndex(match), views[1]);
        QCOMPARE(model->viewForIndex(row), views[1]);
        QVERIFY(!model->index(0, 0, match).isValid());
        QVERIFY(!model->findView(views[0]).isValid());
    }

    // insertSpreadResults gives rows 0 (page 2), 1 and 2 (page 5) and 3 (page 9). Without a
    // current row, Next takes the first match on a page at or after currentPage, and Previous the
    // last match at or before it, wrapping at the ends. With a current row, the search steps one
    // row and currentPage is ignored (row 1 with page 20 gives row 2).
    void findResultWraps_data()
    {
        QTest::addColumn<int>("currentRow"); // -1: no current result
        QTest::addColumn<int>("currentPage");
        QTest::addColumn<SearchModel::FindDirection>("direction");
        QTest::addColumn<int>("expectedRow");

        const auto next = SearchModel::FindNext;
        const auto previous = SearchModel::FindPrevious;
        QTest::newRow("from page 6, next: on 9") << -1 << 6 << next << 3;
        QTest::newRow("from page 6, previous: last on 5") << -1 << 6 << previous << 2;
        QTest::newRow("from page 10, next wraps to 2") << -1 << 10 << next << 0;
        QTest::newRow("from page 10, previous: on 9") << -1 << 10 << previous << 3;
        QTest::newRow("from page 1, previous wraps to 9") << -1 << 1 << previous << 3;
        QTest::newRow("from page 1, next: on 2") << -1 << 1 << next << 0;
        QTest::newRow("from page 5, next: first on 5") << -1 << 5 << next << 1;
        QTest::newRow("from page 5, previous: last on 5") << -1 << 5 << previous << 2;
        QTest::newRow("from page 9, next: on 9") << -1 << 9 << next << 3;
        QTest::newRow("last row, next wraps") << 3 << 1 << next << 0;
        QTest::newRow("first row, previous wraps") << 0 << 9 << previous << 3;
        QTest::newRow("row 1, next") << 1 << 20 << next << 2;
        QTest::newRow("row 2, previous") << 2 << 1 << previous << 1;
    }

    void findResultWraps()
    {
        QFETCH(int, currentRow);
        QFETCH(int, currentPage);
        QFETCH(SearchModel::FindDirection, direction);
        QFETCH(int, expectedRow);

        Views views(2);
        SearchModel* model = SearchModel::instance();
        insertSpreadResults(model, views[0]);
        // Another view's match on page 4 must not be returned; the result's parent is checked
        // against views[0]'s row.
        model->insertResults(views[1], 4, {rect(9)});
        const QModelIndex row = model->findView(views[0]);

        // An invalid persistent index means there is no current result, so currentPage decides.
        const QPersistentModelIndex current = currentRow >= 0
                                                  ? QPersistentModelIndex(model->index(currentRow, 0, row))
                                                  : QPersistentModelIndex();
        const QPersistentModelIndex result = model->findResult(views[0], current, currentPage, direction);
        QVERIFY(result.isValid());
        QCOMPARE(result.row(), expectedRow);
        QCOMPARE(result.column(), 0);
        QCOMPARE(result.parent(), row);
        QCOMPARE(model->viewForIndex(result), views[0]);
    }

    void findResultWithoutResults()
    {
        Views views(1);
        SearchModel* model = SearchModel::instance();
        QVERIFY(!model->findResult(views[0], QPersistentModelIndex(), 1, SearchModel::FindNext).isValid());
        // Inserts a top-level row with zero matches, which findResult must also treat as empty.
        model->findOrInsertView(views[0]); // a row without matches
        QVERIFY(
            !model->findResult(views[0], QPersistentModelIndex(), 1, SearchModel::FindPrevious).isValid());
    }

    void resultsByPage()
    {
        Views views(2);
        SearchModel* model = SearchModel::instance();
        insertSpreadResults(model, views[0]);

        QVERIFY(model->hasResults(views[0]));
        QVERIFY(!model->hasResults(views[1]));
        const QList<int> pages{1, 2, 3, 5, 8, 9, 10};
        // From insertSpreadResults: one match on page 2, two on page 5, one on page 9, none
        // elsewhere.
        const QList<int> counts{0, 1, 0, 2, 0, 1, 0};
        for (int i = 0; i < pages.size(); ++i) {
            QCOMPARE(model->numberOfResultsOnPage(views[0], pages.at(i)), counts.at(i));
            QCOMPARE(model->hasResultsOnPage(views[0], pages.at(i)), counts.at(i) > 0);
            QCOMPARE(model->resultsOnPage(views[0], pages.at(i)).size(), counts.at(i));
            QVERIFY(!model->hasResultsOnPage(views[1], pages.at(i)));
        }
        QCOMPARE(model->resultsOnPage(views[0], 5), QList<QRectF>({rect(2), rect(3)}));
        QCOMPARE(model->resultsOnPage(views[1], 5), QList<QRectF>());
    }

    void dataAndTooltips()
    {
        Views views(1);
        StandInView* view = views[0];
        view->m_title = QStringLiteral("Annual report");
        view->m_progress = 40;
        view->m_text = QStringLiteral("zebra");
        view->m_matchCase = true;
        view->m_wholeWords = false;
        SearchModel* model = SearchModel::instance();
        model->insertResults(view, 4, {rect(1), rect(2)});
        model->insertResults(view, 7, {rect(3)});

        const QModelIndex row = model->findView(view);
        QCOMPARE(row.data(), QVariant(QStringLiteral("Annual report")));
        // Column 1 of the view's row holds its match count as a qlonglong: 2 on page 4 plus 1 on
        // page 7 gives 3.
        const QVariant count = model->index(0, 1).data();
        QCOMPARE(count.typeId(), QMetaType::LongLong);
        QCOMPARE(count.toLongLong(), 3);
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), QStringLiteral("<b>3</b> occurrences"));
        QCOMPARE(row.data(SearchModel::ResultCountRole).typeId(), QMetaType::LongLong);
        QCOMPARE(row.data(SearchModel::ResultCountRole).toLongLong(), 3);
        QCOMPARE(row.data(SearchModel::SearchProgressRole), QVariant(40));
        // PageRole belongs to match rows; the view row returns an invalid variant for it.
        QVERIFY(!row.data(SearchModel::PageRole).isValid());
        QVERIFY(!row.data(Qt::DecorationRole).isValid());

        const QModelIndex first = model->index(0, 0, row);
        const QModelIndex firstPage = model->index(0, 1, row);
        // Match rows show nothing in column 0 and show their page as an int in column 1.
        QVERIFY(!first.data().isValid());
        QCOMPARE(firstPage.data().typeId(), QMetaType::Int);
        QCOMPARE(firstPage.data().toInt(), 4);
        // The tooltip counts all matches on the row's page, so row 0 (page 4) reports 2, not 1.
        QCOMPARE(first.data(Qt::ToolTipRole).toString(),
                 QStringLiteral("<b>2</b> occurrences on page <b>4</b>"));
        QCOMPARE(model->index(2, 0, row).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("<b>1</b> occurrences on page <b>7</b>"));
        QCOMPARE(first.data(SearchModel::PageRole), QVariant(4));
        QCOMPARE(first.data(SearchModel::RectRole).toRectF(), rect(1));
        QCOMPARE(first.data(SearchModel::SearchTextRole).toString(), QStringLiteral("zebra"));
        QCOMPARE(first.data(SearchModel::MatchCaseRole), QVariant(true));
        QCOMPARE(first.data(SearchModel::WholeWordsRole), QVariant(false));
        QVERIFY(!first.data(SearchModel::ResultCountRole).isValid());
        QVERIFY(!first.data(SearchModel::SearchProgressRole).isValid());
        QVERIFY(!first.data(Qt::DecorationRole).isValid());

        // Progress is read from the view when asked; updateProgress only announces it.
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        view->m_progress = 70;
        model->updateProgress(view);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), row);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), row);
        // An empty role list in dataChanged means every role of the row may have changed.
        QVERIFY(changed.at(0).at(2).value<QList<int>>().isEmpty());
        QCOMPARE(row.data(SearchModel::SearchProgressRole), QVariant(70));

        // Indexes kept from before a clear read as nothing.
        model->clearResults(view);
        // The indexes still point at removed rows, and data returns invalid variants rather than
        // old values.
        QVERIFY(!first.data(SearchModel::PageRole).isValid());
        QVERIFY(!firstPage.data().isValid());
        QVERIFY(!row.data().isValid());
        changed.clear();
        model->updateProgress(view);
        // With no row left for the view, updateProgress emits nothing.
        QCOMPARE(changed.count(), 0);
    }

    void textsArriveLazily()
    {
        Views views(1);
        StandInView* view = views[0];
        SearchModel* model = SearchModel::instance();
        model->insertResults(view, 3, {rect(10), rect(20)});
        model->insertResults(view, 6, {rect(30)});
        const QModelIndex row = model->findView(view);
        const QModelIndex match = model->index(1, 0, row);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

        // The first read starts a job and returns an empty QString, not an invalid variant.
        const QVariant first = match.data(SearchModel::SurroundingTextRole);
        QCOMPARE(first.typeId(), QMetaType::QString);
        QVERIFY(first.toString().isEmpty());
        // The second role of the same match finds the job pending.
        QVERIFY(match.data(SearchModel::MatchedTextRole).toString().isEmpty());

        // The job's result is announced once, for rows 0 to 2, which here is every match row of
        // the view, not only the one that was read.
        QVERIFY(changed.wait());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model->index(0, 0, row));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model->index(2, 0, row));
        QVERIFY(changed.at(0).at(2).value<QList<int>>().isEmpty());

        QCOMPARE(match.data(SearchModel::SurroundingTextRole).toString(), QStringLiteral("around 3/20"));
        QCOMPARE(match.data(SearchModel::MatchedTextRole).toString(), QStringLiteral("match 3/20"));
        QCOMPARE(model->fetchSurroundingText(view, vellum::SearchMatch{3, rect(20)}),
                 QStringLiteral("around 3/20"));
        // A single job served both roles, and fetchSurroundingText answered from the cache without
        // starting another.
        QCOMPARE(view->m_calls.load(), 1);
    }

    void atMostTwentyJobs()
    {
        Views views(1);
        StandInView* view = views[0];
        SearchModel* model = SearchModel::instance();
        // Row i holds page i + 1 with rect(i + 1), so row 19 reads "match 20/20" and row 20 reads
        // "around 21/21".
        for (int page = 1; page <= 25; ++page) {
            model->insertResults(view, page, {rect(page)});
        }
        const QModelIndex row = model->findView(view);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

        view->m_gate.close();
        for (int i = 0; i < 20; ++i) {
            QVERIFY(model->index(i, 0, row).data(SearchModel::SurroundingTextRole).toString().isEmpty());
            QVERIFY(model->index(i, 0, row).data(SearchModel::MatchedTextRole).toString().isEmpty());
        }
        // At least one job is blocked, so the twenty jobs started above stay pending while row 20
        // is read.
        QVERIFY(view->m_gate.waitForHeld(1));
        // The 21st distinct match starts nothing while 20 jobs are pending.
        QVERIFY(model->index(20, 0, row).data(SearchModel::SurroundingTextRole).toString().isEmpty());
        view->m_gate.open();

        QTRY_COMPARE(changed.count(), 20);
        // After the pool drains and posted events are delivered, the count is still 20: the read
        // of row 20 while twenty jobs were pending started no job.
        QVERIFY(vellum::WorkerPools::waitForDone(10000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(changed.count(), 20);
        QCOMPARE(view->m_calls.load(), 20);
        QCOMPARE(model->index(19, 0, row).data(SearchModel::MatchedTextRole).toString(),
                 QStringLiteral("match 20/20"));

        // Once jobs are free again, the next read starts one.
        QVERIFY(model->index(20, 0, row).data(SearchModel::SurroundingTextRole).toString().isEmpty());
        QTRY_COMPARE(model->index(20, 0, row).data(SearchModel::SurroundingTextRole).toString(),
                     QStringLiteral("around 21/21"));
        QCOMPARE(view->m_calls.load(), 21);
    }

    // A text job may wait for a page's text behind a long render: clearing a view's results (as it goes)
    // leaves its jobs to end by themselves, holding what they read, and drops their results.
    void clearResultsDropsJobsWithoutWaiting()
    {
        Views views(2);
        StandInView* view = views[0];
        SearchModel* model = SearchModel::instance();
        model->insertResults(view, 1, {rect(1), rect(2), rect(3)});
        model->insertResults(views[1], 1, {rect(1)});
        const QModelIndex row = model->findView(view);

        view->m_gate.close();
        for (int i = 0; i < 3; ++i) {
            // Each read starts one job for a distinct match; the gate then holds all three.
            model->index(i, 0, row).data(SearchModel::SurroundingTextRole);
        }
        QVERIFY(view->m_gate.waitForHeld(3));

        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        model->clearResults(view);
        // clearResults returned while all three jobs were still inside the gate, so it does not
        // wait for them.
        QCOMPARE(view->m_inside.load(), 3);
        QVERIFY(!model->findView(view).isValid());

        view->m_gate.open();
        QVERIFY(vellum::WorkerPools::waitForDone(10000));
        QCOMPARE(view->m_calls.load(), 3);
        QCoreApplication::sendPostedEvents();
        // The jobs finished after the clear, but their results produced no dataChanged.
        QCOMPARE(changed.count(), 0);

        // Its cached texts went too: a new search reads them again.
        model->insertResults(view, 1, {rect(1)});
        const QModelIndex again = model->index(0, 0, model->findView(view));
        QVERIFY(again.data(SearchModel::SurroundingTextRole).toString().isEmpty());
        QTRY_COMPARE(again.data(SearchModel::SurroundingTextRole).toString(), QStringLiteral("around 1/1"));
        // A fourth call shows the old text for page 1, rect(1) was not served from the cache.
        QCOMPARE(view->m_calls.load(), 4);
        // The other view kept its row.
        QVERIFY(model->findView(views[1]).isValid());
    }

    void cachedTextsOfOtherViewsSurviveAClear()
    {
        Views views(2);
        SearchModel* model = SearchModel::instance();
        for (int i = 0; i < 2; ++i) {
            model->insertResults(views[i], 2, {rect(5)});
            const QModelIndex match = model->index(0, 0, model->findView(views[i]));
            // Starts the job; QTRY then waits until its text is cached.
            match.data(SearchModel::MatchedTextRole);
            QTRY_COMPARE(match.data(SearchModel::MatchedTextRole).toString(), QStringLiteral("match 2/5"));
        }
        model->clearResults(views[0]);
        const QModelIndex match = model->index(0, 0, model->findView(views[1]));
        QCOMPARE(match.data(SearchModel::MatchedTextRole).toString(), QStringLiteral("match 2/5"));
        // Still one call for views[1]: its cached text was read again without a new job.
        QCOMPARE(views[1]->m_calls.load(), 1);
    }

    // A job still running as the model goes ends by itself, and its result reaches nothing.
    void destructionLeavesJobsToEndByThemselves()
    {
        Views views(1);
        StandInView* view = views[0];
        SearchModel* model = SearchModel::instance();
        model->insertResults(view, 1, {rect(1)});
        view->m_gate.close();
        model->index(0, 0, model->findView(view)).data(SearchModel::SurroundingTextRole);
        QVERIFY(view->m_gate.waitForHeld(1));

        // Deletes the singleton while one job is held inside the gate; the count of running jobs
        // shows the deletion did not wait.
        delete model;
        QCOMPARE(view->m_inside.load(), 1);
        view->m_gate.open();
        QVERIFY(vellum::WorkerPools::waitForDone(10000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(view->m_calls.load(), 1);

        // instance() builds a new model after the old one was deleted, and Views clears against
        // this new one at the end.
        SearchModel* fresh = SearchModel::instance();
        QVERIFY(fresh != nullptr);
        QCOMPARE(fresh->rowCount(), 0);
    }

    void passesTheModelTester()
    {
        Views views(3);
        SearchModel* model = SearchModel::instance();
        // The tester checks every signal and index the model gives for consistency during the
        // operations below.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        insertSpreadResults(model, views[1]);
        model->insertResults(views[2], 3, {rect(1)});
        model->insertResults(views[0], 7, {rect(1), rect(2)});
        model->insertResults(views[0], 1, {rect(3)});
        // The view already has a row, so this must not insert another.
        model->findOrInsertView(views[2]);
        model->updateProgress(views[1]);

        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        model->index(0, 0, model->findView(views[1])).data(SearchModel::SurroundingTextRole);
        // Waits for the text job's result, so the tester also sees a dataChanged for match rows.
        QVERIFY(changed.wait());

        model->clearResults(views[1]);
        // Rebuilds the row of a view just cleared; the clears below then empty the model.
        model->insertResults(views[1], 4, {rect(8)});
        model->clearResults(views[0]);
        model->clearResults(views[2]);
        model->clearResults(views[1]);
        QCOMPARE(model->rowCount(), 0);
    }
};

// QTEST_MAIN creates the application object that SearchModel::instance() takes as parent.
QTEST_MAIN(TestSearchModel)

#include "tst_searchmodel.moc"
