#include "documentviewfixture.h"
#include "documentviewtestaccess.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "items/pageitem.h"
#include "items/thumbnailitem.h"
#include "itemstestaccess.h"
#include "model/document.h"
#include "model/filesnapshot.h"
#include "model/pdfloader.h"
#include "model/searchhandle.h"
#include "pdfbuilder.h"
#include "settings/settings.h"
#include "view/documentview.h"
#include "view/searchmodel.h"
#include "view/searchtask.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGraphicsRectItem>
#include <QImage>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using leaftest::fixture;
using leaftest::openShown;
using leaftest::viewerStore;
using vellum::DocumentView;
using vellum::DocumentViewTestAccess;
using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::SearchModel;
using vellum::Settings;

// The document view's side of searching: starting and replacing searches, taking in results page by page,
// stepping through them, showing one, highlighting all, the context of a match and whether there is text.

namespace {

// How long a search may take before the test calls it hung: the wait ends when the search does, so only
// a hang runs it out, however slow the build or busy the machine.
constexpr int kSearchHangMs = 120000;

SearchModel* model()
{
    return SearchModel::instance();
}

QModelIndex viewRow(DocumentView& view)
{
    return model()->findView(&view);
}

// Pages of the view's matches in model order.
QList<int> resultPages(DocumentView& view)
{
    QList<int> pages;
    const QModelIndex parent = viewRow(view);
    for (int row = 0; row < model()->rowCount(parent); ++row) {
        pages << model()->index(row, 0, parent).data(SearchModel::PageRole).toInt();
    }
    return pages;
}

int currentResultPage(const DocumentView& view)
{
    return view.currentSearchResult().data(SearchModel::PageRole).toInt();
}

QRectF currentResultRect(const DocumentView& view)
{
    return view.currentSearchResult().data(SearchModel::RectRole).toRectF();
}

// Ten small pages with canned matches for "word": two on page 3, one each on pages 6 and 9.
FakeDocumentSpec tenPagesWithMatches()
{
    FakeDocumentSpec spec;
    for (int page = 1; page <= 10; ++page) {
        FakePageSpec pageSpec;
        pageSpec.size = QSizeF(300, 400);
        if (page == 3) {
            pageSpec.searchResults.insert(QStringLiteral("word"),
                                          {QRectF(20, 30, 40, 10), QRectF(20, 200, 40, 10)});
        } else if (page == 6 || page == 9) {
            pageSpec.searchResults.insert(QStringLiteral("word"), {QRectF(50, 100 + page, 30, 10)});
        }
        spec.pages << pageSpec;
    }
    return spec;
}

// A real PDF of many text pages with word once on every page, long enough to search that a test can act
// while the search runs.
QByteArray longPdf(int numberOfPages, const QString& word)
{
    QList<leaftest::PdfTextPage> pages;
    for (int page = 1; page <= numberOfPages; ++page) {
        leaftest::PdfTextPage textPage;
        textPage.lines << leaftest::PdfTextLine{QPointF(72, 740), 12,
                                                QStringLiteral("Page %1 with a %2").arg(page).arg(word)};
        for (int line = 0; line < 30; ++line) {
            textPage.lines << leaftest::PdfTextLine{
                QPointF(72, 700 - 20 * line), 10,
                QStringLiteral("Line %1 of the filler text that fills the page").arg(line)};
        }
        pages << textPage;
    }
    return leaftest::textPdf(pages);
}

// Writes data beside path and renames it over path, as a program that saves the file would.
bool replaceFile(const QString& path, const QByteArray& data)
{
    const QString written = path + QStringLiteral(".new");
    return leaftest::writeFile(written, data) && (!QFile::exists(path) || QFile::remove(path)) &&
           QFile::rename(written, path);
}

// Four pages, each with one "alpha" and one "beta" at its own place.
FakeDocumentSpec alphaAndBetaOnFourPages()
{
    FakeDocumentSpec spec;
    for (int page = 1; page <= 4; ++page) {
        FakePageSpec pageSpec;
        pageSpec.searchResults.insert(QStringLiteral("alpha"), {QRectF(10, 10 * page, 30, 10)});
        pageSpec.searchResults.insert(QStringLiteral("beta"), {QRectF(20, 10 * page, 30, 10)});
        spec.pages << pageSpec;
    }
    return spec;
}

} // namespace

class TestDocumentViewSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void searchFromMiddlePage();
    void stepsWrapAround();
    void newSearchDropsQueuedNotificationsOfTheOldOne();
    void cancelledResultsNeverReachTheModel();
    void cancelAndRestartNeverWaitForTheSearch();
    void restartKeepsTheCopyOfARunEndingPromptly();
    void newSearchDoesNotWaitForTextsOfTheOldOne();

    void findResultRefusesInvalidIndexes_data();
    void findResultRefusesInvalidIndexes();

    void highlightAll_data();
    void highlightAll();
    void thumbnailsLimitedToResults();

    void searchContextBands_data();
    void searchContextBands();

    void hasSearchableText_data();
    void hasSearchableText();
    void searchableTextOfPagesStillToArrive_data();
    void searchableTextOfPagesStillToArrive();
    void searchableTextStopsAtFirstPageWithText();
    void searchableTextIsNeverScannedOnTheGuiThread();
    void searchableTextIsReadyWhenSearchFinishes();
    void searchableTextFollowsTheDocument();

    void refreshOrCloseDuringASearch_data();
    void refreshOrCloseDuringASearch();
    void fileReplacedWithoutRefreshSearchesWhatIsShown();
    void encryptedDocumentSearchedAfterUnlock();
    void theCopyTakingOverEndsNoSearchNorSelection();

private:
    QTemporaryDir m_dir;
};

void TestDocumentViewSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestDocumentViewSearch::init()
{
    leaftest::resetViewerSettings();
}

void TestDocumentViewSearch::cleanup()
{
    QCoreApplication::sendPostedEvents();
}

void TestDocumentViewSearch::searchFromMiddlePage()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);

    // Something else has the focus when the search starts.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* lineEdit = new QLineEdit(&window);
    auto* view = new DocumentView(&window);
    layout->addWidget(lineEdit);
    layout->addWidget(view);
    window.resize(600, 800);
    QVERIFY(view->open(fixture("text-12pages.pdf")));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    lineEdit->setFocus();
    QVERIFY(lineEdit->hasFocus());

    view->jumpToPage(7);
    QCOMPARE(view->currentPage(), 7);

    // The pages in the order their matches are filed.
    QList<int> filed;
    const QMetaObject::Connection connection =
        connect(model(), &QAbstractItemModel::rowsInserted, this,
                [view, &filed](const QModelIndex& parent, int first) {
                    if (parent.isValid() && model()->viewForIndex(parent) == view) {
                        filed << model()->index(first, 0, parent).data(SearchModel::PageRole).toInt();
                    }
                });

    QSignalSpy finished(view, &DocumentView::searchFinished);
    view->startSearch(QStringLiteral("zebra"), false, false);
    QVERIFY(finished.wait(kSearchHangMs));
    disconnect(connection);

    QCOMPARE(filed, (QList<int>{7, 9, 11, 2, 5}));
    QCOMPARE(resultPages(*view), (QList<int>{2, 5, 5, 7, 9, 11, 11}));
    QVERIFY(view->hasSearchResults());
    QCOMPARE(view->searchText(), QStringLiteral("zebra"));
    QCOMPARE(view->searchProgress(), 0);
    QVERIFY(!view->searchWasCanceled());

    // The first match at or after page 7 is shown and the view took the focus; later pages left it there.
    QCOMPARE(currentResultPage(*view), 7);
    QCOMPARE(view->currentPage(), 7);
    QVERIFY(view->hasFocus());
    const QGraphicsRectItem* highlight = view->searchHighlight();
    QVERIFY(highlight->isVisible());
    QCOMPARE(highlight->rect(), currentResultRect(*view));
    const PageItem* seventh = view->pageItems().at(6);
    QCOMPARE(highlight->pos(), seventh->pos());
    QCOMPARE(highlight->transform(), seventh->transform());
    // On screen.
    const QRect shown = view->mapFromScene(highlight->sceneBoundingRect()).boundingRect();
    QVERIFY(view->viewport()->rect().contains(shown));
}

void TestDocumentViewSearch::stepsWrapAround()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);

    DocumentView view;
    QVERIFY(openShown(view, QSize(400, 500), m_dir.filePath(QStringLiteral("ten.pdf")),
                      new FakeDocument(tenPagesWithMatches())));

    QSignalSpy finished(&view, &DocumentView::searchFinished);
    view.startSearch(QStringLiteral("word"), false, false);
    QVERIFY(finished.wait(kSearchHangMs));
    QCOMPARE(resultPages(view), (QList<int>{3, 3, 6, 9}));

    const auto shows = [&view](int page, const QRectF& rect) {
        return currentResultPage(view) == page && currentResultRect(view) == rect &&
               view.currentPage() == page && view.searchHighlight()->isVisible() &&
               view.searchHighlight()->rect() == rect;
    };

    // From page 1 the first match is the first of page 3.
    QVERIFY(shows(3, QRectF(20, 30, 40, 10)));
    view.findNext();
    QVERIFY(shows(3, QRectF(20, 200, 40, 10)));
    view.findNext();
    QVERIFY(shows(6, QRectF(50, 106, 30, 10)));
    view.findNext();
    QVERIFY(shows(9, QRectF(50, 109, 30, 10)));
    view.findNext();
    QVERIFY(shows(3, QRectF(20, 30, 40, 10)));
    view.findPrevious();
    QVERIFY(shows(9, QRectF(50, 109, 30, 10)));

    // After moving to a page without a match, the steps start from there.
    view.jumpToPage(7);
    view.findNext();
    QVERIFY(shows(9, QRectF(50, 109, 30, 10)));
    view.jumpToPage(7);
    view.findPrevious();
    QVERIFY(shows(6, QRectF(50, 106, 30, 10)));
    view.jumpToPage(10);
    view.findNext();
    QVERIFY(shows(3, QRectF(20, 30, 40, 10)));

    // Clearing forgets the current result and hides the marker; a step then finds nothing.
    view.clearResults();
    QVERIFY(!view.currentSearchResult().isValid());
    QVERIFY(!view.searchHighlight()->isVisible());
    view.findNext();
    QVERIFY(!view.searchHighlight()->isVisible());
}

// A search started while the previous one has its results and its end still queued sees none of them.
void TestDocumentViewSearch::newSearchDropsQueuedNotificationsOfTheOldOne()
{
    FakeDocumentSpec spec;
    for (int page = 1; page <= 6; ++page) {
        FakePageSpec pageSpec;
        pageSpec.searchResults.insert(page <= 3 ? QStringLiteral("alpha") : QStringLiteral("beta"),
                                      {QRectF(10, 10 * page, 30, 10)});
        spec.pages << pageSpec;
    }

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("six.pdf")),
                                         new FakeDocument(spec)));

    QSignalSpy finished(&view, &DocumentView::searchFinished);
    QSignalSpy progress(&view, &DocumentView::searchProgressChanged);

    view.startSearch(QStringLiteral("alpha"), false, false);
    // The whole first run is done and queued, nothing of it delivered yet.
    QVERIFY(DocumentViewTestAccess::searchTask(view)->wait(10000));
    view.startSearch(QStringLiteral("beta"), false, false);

    QVERIFY(finished.wait(kSearchHangMs));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(view.searchText(), QStringLiteral("beta"));
    QCOMPARE(resultPages(view), (QList<int>{4, 5, 6}));
    QCOMPARE(currentResultPage(view), 4);

    // Only the new run's progress, from page 1 of 6 to the end.
    QList<int> values;
    for (const QList<QVariant>& arguments : std::as_const(progress)) {
        values << arguments.at(0).toInt();
    }
    QCOMPARE(values, (QList<int>{16, 33, 50, 66, 83, 100}));
}

void TestDocumentViewSearch::cancelledResultsNeverReachTheModel()
{
    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("ten.pdf")),
                                         new FakeDocument(tenPagesWithMatches())));
    QSignalSpy finished(&view, &DocumentView::searchFinished);

    view.startSearch(QStringLiteral("word"), false, false);
    QVERIFY(DocumentViewTestAccess::searchTask(view)->wait(10000));
    view.cancelSearch();

    QVERIFY(finished.wait(kSearchHangMs));
    QVERIFY(view.searchWasCanceled());
    QVERIFY(!view.hasSearchResults());
    QVERIFY(!viewRow(view).isValid());
    QVERIFY(!view.currentSearchResult().isValid());
}

// A search of a page that takes seconds (a damaged file's page of 200 inches) holds up neither its cancel
// nor the start of the next search: the old one ends in the background, and nothing of it reaches the
// model.
void TestDocumentViewSearch::cancelAndRestartNeverWaitForTheSearch()
{
    auto* document = new FakeDocument(alphaAndBetaOnFourPages());
    leaftest::FakeRenderGate& gate = document->copySearchGate();
    gate.close();

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("four.pdf")), document));
    QSignalSpy finished(&view, &DocumentView::searchFinished);

    // Should a step wait for the page held after all, the gate opens at last and the test fails.
    std::promise<void> done;
    std::atomic<bool> openedForAStep{false};
    std::thread opener([&gate, &openedForAStep, finishedSteps = done.get_future()] {
        if (finishedSteps.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
            openedForAStep = true;
            gate.open();
        }
    });
    auto joinOpener = qScopeGuard([&done, &opener] {
        done.set_value();
        opener.join();
    });

    view.startSearch(QStringLiteral("alpha"), false, false);
    QVERIFY(gate.waitForHeld(1));
    view.cancelSearch();
    view.startSearch(QStringLiteral("beta"), false, false);
    QVERIFY(gate.waitForHeld(2));
    view.cancelSearch();
    view.startSearch(QStringLiteral("beta"), false, false);

    joinOpener.dismiss();
    done.set_value();
    opener.join();
    QVERIFY2(!openedForAStep, "cancelling or starting a search waited for the page held");
    gate.open();
    QTRY_VERIFY(finished.size() >= 1 && !view.searchWasCanceled());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(view.searchText(), QStringLiteral("beta"));
    const QList<QRectF> results = model()->resultsOnPage(&view, 1);
    QCOMPARE(results, (QList<QRectF>{QRectF(20, 10, 30, 10)}));
    QCOMPARE(resultPages(view), (QList<int>{1, 2, 3, 4}));
}

// A search restarted while the one before is under way (typing in the search field) waits the moment
// that run takes to stop within its page, and searches with the copy of the document it kept, instead of
// opening and reading the document anew. The grace is made long here: how soon a cancelled run ends is the
// scheduler's, and a busy machine may take longer than the shipped grace, which then opens a second copy.
void TestDocumentViewSearch::restartKeepsTheCopyOfARunEndingPromptly()
{
    const int grace = vellum::DocumentSearch::setCancelGrace(60000);
    const auto restoreGrace = qScopeGuard([grace] { vellum::DocumentSearch::setCancelGrace(grace); });
    auto* document = new FakeDocument(alphaAndBetaOnFourPages());
    leaftest::FakeRenderGate& gate = document->copySearchGate();
    gate.close();

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("four.pdf")), document));
    QSignalSpy finished(&view, &DocumentView::searchFinished);
    view.startSearch(QStringLiteral("alpha"), false, false);
    QVERIFY(gate.waitForHeld(1));
    QCOMPARE(document->calls(FakeCall::OpenSearchHandle), 1);

    // The page held returns as soon as the run is cancelled, as a page does that stops inside.
    const vellum::SearchTask* task = DocumentViewTestAccess::searchTask(view);
    std::atomic<bool> opened{false};
    std::thread opener([task, &gate, &opened] {
        const QDeadlineTimer hang(5000);
        while (!task->wasCanceled() && !hang.hasExpired()) {
            std::this_thread::yield();
        }
        gate.open();
        opened = true;
    });
    view.startSearch(QStringLiteral("beta"), false, false);
    opener.join();
    QVERIFY(opened);

    QTRY_VERIFY(finished.size() >= 1 && !view.searchWasCanceled());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(resultPages(view), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(model()->resultsOnPage(&view, 1), (QList<QRectF>{QRectF(20, 10, 30, 10)}));
    QCOMPARE(document->calls(FakeCall::OpenSearchHandle), 1);
}

// The texts shown beside the results are read in the background; one that waits for the document (a
// render holds it) does not hold up a new search, which drops it. The view waits for it only before its
// pages go.
void TestDocumentViewSearch::newSearchDoesNotWaitForTextsOfTheOldOne()
{
    FakeDocumentSpec spec = tenPagesWithMatches();
    spec.documentLock = true;
    auto* document = new FakeDocument(spec);

    auto view = std::make_unique<DocumentView>();
    QVERIFY(DocumentViewTestAccess::open(*view, m_dir.filePath(QStringLiteral("ten.pdf")), document));
    QSignalSpy finished(view.get(), &DocumentView::searchFinished);
    view->startSearch(QStringLiteral("word"), false, false);
    QVERIFY(finished.wait(kSearchHangMs));

    // Held until released, or a minute: a search that waits for it fails instead of hanging.
    document->holdDocumentLock(60000);
    const int asked = document->documentLockAsksOnGuiThread();
    const int texts = document->calls(FakeCall::CachedText);
    const QModelIndex firstResult = model()->index(0, 0, viewRow(*view));
    QCOMPARE(firstResult.data(SearchModel::SurroundingTextRole).toString(), QString());
    QTRY_VERIFY(document->calls(FakeCall::CachedText) > texts);

    view->startSearch(QStringLiteral("word"), false, false);
    QVERIFY2(!document->documentLockHeldToItsLimit(), "the new search waited for a text of the old one");
    QCOMPARE(document->documentLockAsksOnGuiThread(), asked);

    document->releaseDocumentLock();
    QVERIFY(finished.wait(kSearchHangMs));
    QCOMPARE(resultPages(*view), (QList<int>{3, 3, 6, 9}));
    view.reset();
}

void TestDocumentViewSearch::findResultRefusesInvalidIndexes_data()
{
    QTest::addColumn<QVariant>("page");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<bool>("applied");

    QTest::newRow("valid") << QVariant(4) << QRectF(10, 20, 30, 10) << true;
    QTest::newRow("page 0") << QVariant(0) << QRectF(10, 20, 30, 10) << false;
    QTest::newRow("beyond the last page") << QVariant(11) << QRectF(10, 20, 30, 10) << false;
    QTest::newRow("no page") << QVariant() << QRectF(10, 20, 30, 10) << false;
    QTest::newRow("zero width") << QVariant(4) << QRectF(10, 20, 0, 10) << false;
    QTest::newRow("zero height") << QVariant(4) << QRectF(10, 20, 30, 0) << false;
    QTest::newRow("negative width") << QVariant(4) << QRectF(40, 20, -30, 10) << false;
    QTest::newRow("empty rectangle") << QVariant(4) << QRectF() << false;
}

void TestDocumentViewSearch::findResultRefusesInvalidIndexes()
{
    QFETCH(QVariant, page);
    QFETCH(QRectF, rect);
    QFETCH(bool, applied);

    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    DocumentView view;
    QVERIFY(openShown(view, QSize(400, 500), m_dir.filePath(QStringLiteral("ten.pdf")),
                      new FakeDocument(tenPagesWithMatches())));

    // The results list of the document tab, as far as the view reads it.
    QStandardItemModel results;
    auto* item = new QStandardItem();
    item->setData(page, SearchModel::PageRole);
    item->setData(rect, SearchModel::RectRole);
    results.appendRow(item);

    view.findResult(results.index(0, 0));

    QCOMPARE(view.currentSearchResult().isValid(), applied);
    QCOMPARE(view.searchHighlight()->isVisible(), applied);
    QCOMPARE(view.currentPage(), applied ? 4 : 1);
    if (applied) {
        QCOMPARE(view.searchHighlight()->rect(), rect);
    }

    // An index of no model does nothing either, also with a current result.
    view.findResult(QModelIndex());
    QCOMPARE(view.currentSearchResult().isValid(), applied);
    QCOMPARE(view.currentPage(), applied ? 4 : 1);
}

void TestDocumentViewSearch::highlightAll_data()
{
    QTest::addColumn<bool>("highlightAll");

    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestDocumentViewSearch::highlightAll()
{
    QFETCH(bool, highlightAll);

    viewerStore()->setValue(QStringLiteral("documentView/highlightAll"), highlightAll);
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    Settings::instance()->sync();

    DocumentView view;
    QVERIFY(openShown(view, QSize(700, 900), fixture("text-12pages.pdf")));

    QSignalSpy finished(&view, &DocumentView::searchFinished);
    view.startSearch(QStringLiteral("zebra"), false, false);
    QVERIFY(finished.wait(kSearchHangMs));

    for (int page = 1; page <= view.numberOfPages(); ++page) {
        const QList<QRectF> expected = highlightAll ? model()->resultsOnPage(&view, page) : QList<QRectF>();
        QCOMPARE(ItemsTestAccess::highlights(*view.pageItems().at(page - 1)), expected);
        QCOMPARE(ItemsTestAccess::highlights(*view.thumbnailItems().at(page - 1)), expected);
    }
    QCOMPARE(ItemsTestAccess::highlights(*view.pageItems().at(4)).size(), highlightAll ? 2 : 0);

    if (!highlightAll) {
        return;
    }

    // Page 2 with its match painted over the word, and the current result's marker.
    view.jumpToPage(2);
    const PageItem* second = view.pageItems().at(1);
    const QRectF match = second->transform().mapRect(model()->resultsOnPage(&view, 2).at(0));
    const QRect onScreen = view.mapFromScene(second->mapToScene(match)).boundingRect();
    QImage image;
    QTRY_VERIFY_WITH_TIMEOUT(
        (image = view.viewport()->grab().toImage(),
         image.pixelColor(onScreen.center().x(), onScreen.top() + 1) != QColor(Qt::white)),
        20000);
    QVERIFY(leaftest::saveScreenshot(image, QStringLiteral("documentview-highlight-all.png")));
}

void TestDocumentViewSearch::thumbnailsLimitedToResults()
{
    viewerStore()->setValue(QStringLiteral("documentView/limitThumbnailsToResults"), true);
    Settings::instance()->sync();

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("ten.pdf")),
                                         new FakeDocument(tenPagesWithMatches())));
    QSignalSpy finished(&view, &DocumentView::searchFinished);
    view.startSearch(QStringLiteral("word"), false, false);
    QVERIFY(finished.wait(kSearchHangMs));

    QList<int> shown;
    for (const vellum::ThumbnailItem* thumbnail : view.thumbnailItems()) {
        if (thumbnail->isVisible()) {
            shown << thumbnail->index() + 1;
        }
    }
    QCOMPARE(shown, (QList<int>{3, 6, 9}));

    view.clearResults();
    for (const vellum::ThumbnailItem* thumbnail : view.thumbnailItems()) {
        QVERIFY(thumbnail->isVisible());
    }
}

void TestDocumentViewSearch::searchContextBands_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("matchedFirst");
    QTest::addColumn<int>("matchedLast");
    QTest::addColumn<int>("bandFirst");
    QTest::addColumn<int>("bandLast");

    // One line of 100 characters, 6 points each, across the whole 600-point page.
    QTest::newRow("centred on the match") << 1 << QRectF(290, 20, 20, 10) << 48 << 51 << 25 << 74;
    QTest::newRow("near the left edge") << 1 << QRectF(10, 20, 20, 10) << 1 << 4 << 0 << 49;
    QTest::newRow("near the right edge") << 1 << QRectF(570, 20, 20, 10) << 95 << 98 << 50 << 99;
    QTest::newRow("wider than half the page") << 1 << QRectF(100, 20, 400, 10) << 16 << 83 << 16 << 83;
    QTest::newRow("page 0") << 0 << QRectF(290, 20, 20, 10) << -1 << -1 << -1 << -1;
    QTest::newRow("beyond the last page") << 2 << QRectF(290, 20, 20, 10) << -1 << -1 << -1 << -1;
    QTest::newRow("zero width") << 1 << QRectF(290, 20, 0, 10) << -1 << -1 << -1 << -1;
    QTest::newRow("zero height") << 1 << QRectF(290, 20, 20, 0) << -1 << -1 << -1 << -1;
}

void TestDocumentViewSearch::searchContextBands()
{
    QFETCH(int, page);
    QFETCH(QRectF, rect);
    QFETCH(int, matchedFirst);
    QFETCH(int, matchedLast);
    QFETCH(int, bandFirst);
    QFETCH(int, bandLast);

    QString line;
    for (int i = 0; i < 100; ++i) {
        line += QChar(QLatin1Char('0' + i % 10));
    }
    FakeDocumentSpec spec;
    FakePageSpec pageSpec;
    pageSpec.size = QSizeF(600, 800);
    pageSpec.characters = leaftest::makeCharacters(line, QPointF(0, 20));
    // A second line below, which the band of the first must not reach.
    pageSpec.characters += leaftest::makeCharacters(QStringLiteral("below"), QPointF(0, 40));
    spec.pages << pageSpec;

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("line.pdf")),
                                         new FakeDocument(spec)));

    const QPair<QString, QString> context = view.searchContext(page, rect);
    if (matchedFirst < 0) {
        QVERIFY(context.first.isNull());
        QVERIFY(context.second.isNull());
        return;
    }
    QCOMPARE(context.first, line.mid(matchedFirst, matchedLast - matchedFirst + 1));
    QCOMPARE(context.second, line.mid(bandFirst, bandLast - bandFirst + 1));
}

void TestDocumentViewSearch::hasSearchableText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("searchFirst");
    QTest::addColumn<bool>("expected");

    QTest::newRow("image-only, after a search") << fixture("image-only.pdf") << true << false;
    QTest::newRow("image-only, without a search") << fixture("image-only.pdf") << false << false;
    QTest::newRow("text, after a search") << fixture("text-12pages.pdf") << true << true;
    QTest::newRow("text, without a search") << fixture("text-12pages.pdf") << false << true;
}

void TestDocumentViewSearch::hasSearchableText()
{
    QFETCH(QString, file);
    QFETCH(bool, searchFirst);
    QFETCH(bool, expected);

    DocumentView view;
    QVERIFY(view.open(file));

    if (searchFirst) {
        QSignalSpy finished(&view, &DocumentView::searchFinished);
        view.startSearch(QStringLiteral("nowhere to be found"), false, false);
        QVERIFY(finished.wait(kSearchHangMs));
        QVERIFY(!view.hasSearchResults());
    }

    QCOMPARE(view.hasSearchableText(), expected);
}

void TestDocumentViewSearch::searchableTextOfPagesStillToArrive_data()
{
    QTest::addColumn<bool>("searchFirst");
    QTest::newRow("asked before any search") << false;
    QTest::newRow("scanned by a search") << true;
}

// A long document opens with its first pages; the others stand in with the size of the last of these until
// they are made. Their text is read over their own size, not the provisional one: here the only text is
// low on a far page twice as tall as the first ones.
void TestDocumentViewSearch::searchableTextOfPagesStillToArrive()
{
    QFETCH(bool, searchFirst);

    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(8, leaftest::pageOfSize(QSizeF(300, 400)));
    spec.pages += QList<FakePageSpec>(12, leaftest::pageOfSize(QSizeF(300, 800)));
    spec.pages[15].characters = leaftest::makeCharacters(QStringLiteral("low"), QPointF(20, 600));
    auto* document = new FakeDocument(spec);

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("tall.pdf")), document));
    QVERIFY(!view.allPagesArrived());
    QCOMPARE(view.thumbnailItems().at(15)->page()->size(), QSizeF(300, 400));

    if (searchFirst) {
        QSignalSpy finished(&view, &DocumentView::searchFinished);
        view.startSearch(QStringLiteral("absent"), false, false);
        QVERIFY(finished.wait(kSearchHangMs));
        QVERIFY(!view.hasSearchResults());
    }

    QVERIFY(view.hasSearchableText());
}

void TestDocumentViewSearch::searchableTextStopsAtFirstPageWithText()
{
    FakeDocumentSpec spec;
    for (int page = 1; page <= 6; ++page) {
        FakePageSpec pageSpec;
        if (page == 3) {
            pageSpec.characters = leaftest::makeCharacters(QStringLiteral("text"), QPointF(10, 10));
        }
        spec.pages << pageSpec;
    }
    auto* document = new FakeDocument(spec);

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("third.pdf")), document));

    QSignalSpy finished(&view, &DocumentView::searchFinished);
    view.startSearch(QStringLiteral("absent"), false, false);
    QVERIFY(finished.wait(kSearchHangMs));

    QVERIFY(view.hasSearchableText());
    QCOMPARE(document->calls(FakeCall::CachedText, 2), 1);
    QCOMPARE(document->calls(FakeCall::CachedText, 3), 0);
    QCOMPARE(document->calls(FakeCall::CachedText), 3);

    // A second search does not scan again.
    view.startSearch(QStringLiteral("absent"), false, false);
    QVERIFY(finished.wait(kSearchHangMs));
    QVERIFY(view.hasSearchableText());
    QCOMPARE(document->calls(FakeCall::CachedText), 3);
}

// Asked before any search, the answer comes from the scan on another thread: the GUI thread, which
// waits for it, reads no page and never takes the document's lock.
void TestDocumentViewSearch::searchableTextIsNeverScannedOnTheGuiThread()
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(6, FakePageSpec());
    spec.pages[4].characters = leaftest::makeCharacters(QStringLiteral("text"), QPointF(10, 10));
    spec.documentLock = true;
    auto* document = new FakeDocument(spec);

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("fifth.pdf")), document));
    const int asked = document->documentLockAsksOnGuiThread();

    QVERIFY(view.hasSearchableText());
    QCOMPARE(document->calls(FakeCall::CachedText), 5);
    QCOMPARE(document->documentLockAsksOnGuiThread(), asked);

    // The scan's answer stays: a search does not scan again.
    QSignalSpy finished(&view, &DocumentView::searchFinished);
    view.startSearch(QStringLiteral("absent"), false, false);
    QVERIFY(finished.wait(kSearchHangMs));
    QVERIFY(view.hasSearchableText());
    QCOMPARE(document->calls(FakeCall::CachedText), 5);
}

// The end of a search is announced only once the answer about text is known, so the document tab's
// question then costs the GUI thread nothing, however long the document.
void TestDocumentViewSearch::searchableTextIsReadyWhenSearchFinishes()
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(40, FakePageSpec());
    spec.cachedTextDelayMs = 5;
    auto* document = new FakeDocument(spec);

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("scanned.pdf")), document));

    int before = -1;
    int after = -1;
    bool answer = true;
    connect(&view, &DocumentView::searchFinished, this, [&] {
        before = document->calls(FakeCall::CachedText);
        answer = view.hasSearchableText();
        after = document->calls(FakeCall::CachedText);
    });

    QSignalSpy finished(&view, &DocumentView::searchFinished);
    view.startSearch(QStringLiteral("absent"), false, false);
    QVERIFY(finished.wait(20000));

    QVERIFY(!answer);
    QCOMPARE(before, 40);
    QCOMPARE(after, before);
}

void TestDocumentViewSearch::searchableTextFollowsTheDocument()
{
    DocumentView view;
    QVERIFY(view.open(fixture("image-only.pdf")));
    QSignalSpy finished(&view, &DocumentView::searchFinished);
    view.startSearch(QStringLiteral("absent"), false, false);
    QVERIFY(finished.wait(kSearchHangMs));
    QVERIFY(!view.hasSearchableText());

    QVERIFY(view.open(fixture("text-12pages.pdf")));
    QVERIFY(view.hasSearchableText());
    view.startSearch(QStringLiteral("absent"), false, false);
    QVERIFY(finished.wait(kSearchHangMs));
    QVERIFY(view.hasSearchableText());
}

void TestDocumentViewSearch::refreshOrCloseDuringASearch_data()
{
    QTest::addColumn<bool>("parallel");
    QTest::addColumn<bool>("close");
    QTest::newRow("refresh") << false << false;
    QTest::newRow("refresh, parallel") << true << false;
    QTest::newRow("close") << false << true;
    QTest::newRow("close, parallel") << true << true;
}

// The search's own copies of the document go with the search; nothing of them, nor of its results,
// reaches the refreshed document or outlives a closed view (checked by the address sanitizer).
void TestDocumentViewSearch::refreshOrCloseDuringASearch()
{
    QFETCH(bool, parallel);
    QFETCH(bool, close);
    Settings::instance()->documentView().setParallelSearchExecution(parallel);

    const QString path = m_dir.filePath(QStringLiteral("long-%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(replaceFile(path, longPdf(800, QStringLiteral("needle"))));
    auto view = std::make_unique<DocumentView>();
    QVERIFY(view->open(path));
    QCOMPARE(view->numberOfPages(), 800);

    QSignalSpy progress(view.get(), &DocumentView::searchProgressChanged);
    view->startSearch(QStringLiteral("needle"), false, false);
    QVERIFY(progress.wait(10000));
    QVERIFY(view->searchProgress() < 100);

    if (close) {
        view.reset();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model()->rowCount(), 0);
        return;
    }

    QVERIFY(replaceFile(path, longPdf(30, QStringLiteral("thimble"))));
    QVERIFY(view->refresh());
    QCOMPARE(view->numberOfPages(), 30);
    QCoreApplication::sendPostedEvents();
    QVERIFY(!view->hasSearchResults());

    QSignalSpy finished(view.get(), &DocumentView::searchFinished);
    view->startSearch(QStringLiteral("thimble"), false, false);
    QVERIFY(finished.wait(10000));
    QCOMPARE(resultPages(*view).size(), 30);
    view->startSearch(QStringLiteral("needle"), false, false);
    QVERIFY(finished.wait(10000));
    QVERIFY(!view->hasSearchResults());
}

// Until the view refreshes, a search finds what the view shows, not what the file now holds.
void TestDocumentViewSearch::fileReplacedWithoutRefreshSearchesWhatIsShown()
{
    const QString path = m_dir.filePath(QStringLiteral("replaced.pdf"));
    QVERIFY(replaceFile(path, longPdf(6, QStringLiteral("needle"))));
    DocumentView view;
    QVERIFY(view.open(path));
    // As many pages as before, so only the file's size and time tell the versions apart.
    QVERIFY(replaceFile(path, longPdf(6, QStringLiteral("thimble"))));

    QSignalSpy finished(&view, &DocumentView::searchFinished);
    view.startSearch(QStringLiteral("needle"), false, false);
    QVERIFY(finished.wait(10000));
    QCOMPARE(resultPages(view), (QList<int>{1, 2, 3, 4, 5, 6}));
}

void TestDocumentViewSearch::encryptedDocumentSearchedAfterUnlock()
{
    DocumentView::setPasswordPrompt(
        [](QWidget*, const QString&, const QString&) { return QStringLiteral("secret"); });
    DocumentView view;
    const bool opened = view.open(fixture("encrypted-aes-256.pdf"));
    DocumentView::setPasswordPrompt({});
    QVERIFY(opened);
    // The search has a copy of its own, opened with the password.
    QVERIFY(view.document()->openSearchHandle() != nullptr);

    QSignalSpy finished(&view, &DocumentView::searchFinished);
    view.startSearch(QStringLiteral("walrus"), false, false);
    QVERIFY(finished.wait(10000));
    QCOMPARE(resultPages(view), (QList<int>{1}));
}

// The private copy of a document read from its file takes over while a search runs and text is selected:
// the search goes on and lists exactly what it lists without a take-over, each match once, and the
// selection stays.
void TestDocumentViewSearch::theCopyTakingOverEndsNoSearchNorSelection()
{
    const QString file = m_dir.filePath(QStringLiteral("taken-over.pdf"));
    QFile::remove(file);
    QVERIFY(QFile::copy(fixture("text-12pages.pdf"), file));
    const auto search = [](DocumentView& view) {
        QSignalSpy finished(&view, &DocumentView::searchFinished);
        view.startSearch(QStringLiteral("zebra"), false, false);
        return finished.wait(kSearchHangMs);
    };
    QList<int> without;
    {
        DocumentView view;
        QVERIFY(openShown(view, QSize(400, 500), file));
        QVERIFY(!view.takingSnapshot());
        QVERIFY(search(view));
        without = resultPages(view);
    }
    QCOMPARE(without, (QList<int>{2, 5, 5, 7, 9, 11, 11}));

    const qint64 bound = vellum::Model::setCopiedAtOnce(0);
    const auto restoreBound = qScopeGuard([bound] { vellum::Model::setCopiedAtOnce(bound); });
    QSemaphore go;
    vellum::Model::FileSnapshot::setCopyObserver([&go] {
        // Bounded only against a hang.
        go.tryAcquire(1, kSearchHangMs);
    });
    const auto restore = qScopeGuard([&go] {
        go.release();
        vellum::Model::FileSnapshot::setCopyObserver({});
    });
    DocumentView view;
    QVERIFY(openShown(view, QSize(400, 500), file));
    if (!view.takingSnapshot()) {
        QSKIP("the private copy was a reflink, taken at once");
    }
    // Text selected on the first page, by a drag from its first character to its tenth.
    const PageItem* first = view.pageItems().at(0);
    QVERIFY(first->textCharacters().size() > 10);
    const auto characterPos = [&](int index) {
        const QPointF centre = first->textCharacters().at(index).rect.center();
        return view.mapFromScene(first->mapToScene(first->transform().map(centre)));
    };
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(0));
    QTest::mouseMove(view.viewport(), characterPos(10));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(10));
    QVERIFY(view.hasTextSelection());
    const QString selected = view.selectedText();
    QVERIFY(!selected.isEmpty());
    QSignalSpy taken(&view, &DocumentView::snapshotTaken);
    QSignalSpy finished(&view, &DocumentView::searchFinished);
    // The copy is let go with the first match filed, while the search runs.
    const QMetaObject::Connection connection =
        connect(model(), &QAbstractItemModel::rowsInserted, this, [&go] { go.release(); });
    view.startSearch(QStringLiteral("zebra"), false, false);
    QVERIFY(taken.wait(kSearchHangMs));
    disconnect(connection);
    QCOMPARE(taken.constFirst().constFirst().toBool(), true);
    QVERIFY(finished.size() == 1 || finished.wait(kSearchHangMs));

    QCOMPARE(resultPages(view), without);
    QVERIFY(!view.searchWasCanceled());
    QVERIFY(view.hasTextSelection());
    QCOMPARE(view.selectedText(), selected);
    QVERIFY(view.snapshot() != nullptr);
}

int main(int argc, char** argv)
{
    // One point is one pixel at scale 1.
    qputenv("QT_FONT_DPI", "72");
    QApplication app(argc, argv);
    TestDocumentViewSearch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentviewsearch.moc"
