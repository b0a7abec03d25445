/*
 * Each test builds one DocumentTabWidget in init(), sized 900 by 700 from reset viewer settings,
 * and reaches its DocumentView, LeftPanel and SearchResultsTable by child lookup through the
 * helpers below. Documents come either from PDF fixtures through initDocumentView() or from
 * FakeDocument pages opened with DocumentViewTestAccess, whose search gate lets a test hold a
 * search part way. RefreshWork counts what the results list's model reports between refreshes, and
 * ReadsPerPaint counts the search model rows each paint reads; together they bound the work a long
 * search costs. Every test shares the SearchModel singleton, so cleanup() requires it to be empty
 * again. main() sets the font DPI before the application exists, so page heights in points equal
 * pixels at scale one.
 */
#include "documenttabwidget.h"
#include "leftpanel.h"
#include "mainwindowbench.h"
#include "nodragfilter.h"
#include "searchrefreshscheduler.h"
#include "searchresultsmodel.h"
#include "searchresultstable.h"
#include "thumbnailview.h"

#include "bookmarkmanager.h"
#include "documentviewfixture.h"
#include "documentviewtestaccess.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "items/pageitem.h"
#include "items/thumbnailitem.h"
#include "productconstants.h"
#include "screenshot.h"
#include "view/documentview.h"
#include "view/searchmodel.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QTest>
#include <QTimer>

using leaftest::fixture;
using leaftest::MessageLog;
using vellum::DocumentView;
using vellum::DocumentViewTestAccess;
using vellum::SearchModel;
using vellum::ThumbnailItem;

// The document tab over real documents: opening, the toolbar's commands, the thumbnail panel following
// the current page, and searching into the results table.

namespace {

// findChild searches all descendants and returns the first DocumentView, or null if there is none;
// callers dereference the result, so the tab must have built its view.
DocumentView* viewOf(DocumentTabWidget& tab)
{
    return tab.findChild<DocumentView*>();
}

LeftPanel* panelOf(DocumentTabWidget& tab)
{
    return tab.findChild<LeftPanel*>();
}

// panelOf() is not checked for null here, so this needs a tab that holds a LeftPanel.
SearchResultsTable* tableOf(DocumentTabWidget& tab)
{
    return panelOf(tab)->resultsTable();
}

// Thumbnail indices are zero-based and pages one-based, so a highlight on thumbnail 8 alone gives
// {9}; the list is in page order and empty when nothing is highlighted.
QList<int> highlightedPages(DocumentView& view)
{
    QList<int> pages;
    for (int index = 0; index < view.thumbnailItems().size(); ++index) {
        if (view.thumbnailItems().at(index)->isHighlighted()) {
            pages << index + 1;
        }
    }
    return pages;
}

// Column 1 holds a row's text and column 0 its page number, which is why tablePages() passes 0 and
// everything else keeps the default.
QString shownText(const QAbstractItemView& table, int row, int column = 1)
{
    return table.model()->index(row, column).data().toString();
}

// A page cell that is not a number converts to 0 through toInt().
QList<int> tablePages(const QAbstractItemView& table)
{
    QList<int> pages;
    for (int row = 0; row < table.model()->rowCount(); ++row) {
        pages << shownText(table, row, 0).toInt();
    }
    return pages;
}

QStringList tableTexts(const QAbstractItemView& table)
{
    QStringList texts;
    for (int row = 0; row < table.model()->rowCount(); ++row) {
        texts << shownText(table, row);
    }
    return texts;
}

// Column 1 carries, under Qt::UserRole, the persistent index of the row's result in the search
// model; tests compare it with the view's current search result to show that row and view agree.
QPersistentModelIndex resultOfRow(const QAbstractItemView& table, int row)
{
    return table.model()->index(row, 1).data(Qt::UserRole).value<QPersistentModelIndex>();
}

// Rows of the results list a refresh changes, counted from the list's model: the rows it reports changed
// between the end of one refresh and the end of the next, and the rows it inserts.
class RefreshWork
{
public:
    // Connections are kept so that the destructor can remove them, since every lambda captures
    // this.
    explicit RefreshWork(DocumentTabWidget& tab)
    {
        const QAbstractItemModel* model = tableOf(tab)->model();
        m_connections = {
            QObject::connect(model, &QAbstractItemModel::dataChanged,
                             [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                                 // dataChanged reports a block of rows; rows 10 to 14 add 5. The
                                 // sum waits in m_changed until the next refresh end folds it in.
                                 m_changed += bottomRight.row() - topLeft.row() + 1;
                             }),
            QObject::connect(
                model, &QAbstractItemModel::rowsInserted,
                [this](const QModelIndex&, int first, int last) { inserted += last - first + 1; }),
            QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; }),
            // After the tab's own connections: counted once its refresh is done, the one
            // at the search's end too.
            QObject::connect(tab.findChild<SearchRefreshScheduler*>(),
                             &SearchRefreshScheduler::refreshRequested,
                             [this] {
                                 // Only refreshRequested counts as a refresh; the end of the
                                 // search also folds the pending rows, so rows changed by its last
                                 // refresh are not left out of changed or mostChangedInARefresh.
                                 ++refreshes;
                                 refreshed();
                             }),
            QObject::connect(viewOf(tab), &DocumentView::searchFinished, [this] { refreshed(); })};
    }
    // Without this the model and scheduler would go on calling lambdas that write into a destroyed
    // object.
    ~RefreshWork()
    {
        for (const QMetaObject::Connection& connection : std::as_const(m_connections)) {
            QObject::disconnect(connection);
        }
    }
    // A copy or a move would leave the connections writing into the original object, not the new
    // one.
    Q_DISABLE_COPY_MOVE(RefreshWork)

    // Everything the list's model reported.
    int total() const { return refreshes + changed + m_changed + inserted + resets; }

    // Number of refreshRequested signals seen since construction.
    int refreshes = 0;
    // Rows reported changed, summed over every refresh end so far.
    int changed = 0;
    // The largest number of rows changed between two refresh ends, which tests bound by
    // rowsOnScreen().
    int mostChangedInARefresh = 0;
    // Inserted and reset counts are never folded; they go straight into total().
    int inserted = 0;
    int resets = 0;

private:
    // Folds the rows changed since the last refresh end: 3 rows then 4 rows reported before the
    // end gives 7, raises mostChangedInARefresh to 7 if it was lower, and starts the next count at
    // 0.
    void refreshed()
    {
        mostChangedInARefresh = qMax(mostChangedInARefresh, m_changed);
        changed += m_changed;
        m_changed = 0;
    }

    // Rows reported changed since the last fold; total() includes them even before a fold.
    int m_changed = 0;
    QList<QMetaObject::Connection> m_connections;
};

// Rows of the results list's model read by each paint of its rows. The filter delivers the paint itself,
// so that it sees where the paint ends.
class ReadsPerPaint : public QObject
{
public:
    // Holds the table by reference, so the table must outlive this filter.
    explicit ReadsPerPaint(SearchResultsTable& table) : m_table(table)
    {
        m_table.viewport()->installEventFilter(this);
    }
    // Removing the filter keeps the viewport from calling a destroyed object.
    ~ReadsPerPaint() override { m_table.viewport()->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(ReadsPerPaint)

    int paints = 0;
    // mostRead is the largest number of rows a single paint read; totalRead sums them over all
    // paints.
    qint64 mostRead = 0;
    qint64 totalRead = 0;

protected:
    // Delivering the paint itself brackets exactly the reads the paint causes: rowsRead 100 before
    // and 140 after gives 40.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // sendEvent passes the event through this filter again; the flag lets that second pass
        // reach the viewport instead of recursing.
        if (event->type() != QEvent::Paint || m_delivering) {
            return false;
        }
        m_delivering = true;
        const qint64 before = m_table.resultsModel()->rowsRead();
        QCoreApplication::sendEvent(watched, event);
        const qint64 read = m_table.resultsModel()->rowsRead() - before;
        m_delivering = false;
        ++paints;
        mostRead = qMax(mostRead, read);
        totalRead += read;
        // True stops the event here, since it was already delivered above; returning false would
        // paint a second time.
        return true;
    }

private:
    SearchResultsTable& m_table;
    // Set only while this filter delivers a paint.
    bool m_delivering = false;
};

// Rows the list shows at once, at most.
int rowsOnScreen(const QTableView& table)
{
    // A viewport 600 pixels high with rows of 30 gives 20 full rows, plus 2 for the rows cut off
    // at the top and bottom; qMax keeps a zero row height from dividing by zero.
    return table.viewport()->height() / qMax(1, table.verticalHeader()->defaultSectionSize()) + 2;
}

// Pixels of the rectangle darker than light grey: the small text of a thumbnail is grey.
int inkPixels(const QImage& image, const QRect& rect)
{
    // Both edges count, since QRect's bottom() and right() are the last row and column inside it;
    // the rectangle must lie within the image.
    int ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // qGray below 200 counts as ink, so paler grey and white are skipped.
            ink += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
        }
    }
    return ink;
}

// Every row shows more than the bare match: the text around it.
bool allShowContext(const QAbstractItemView& table, const QString& match)
{
    // An empty list fails. Each text must contain the match in any case and be more than 5
    // characters longer, so for "zebra" a row needs at least 11 characters, and a row still
    // showing bare "zebra" fails.
    const QStringList texts = tableTexts(table);
    return !texts.isEmpty() && std::all_of(texts.cbegin(), texts.cend(), [&](const QString& text) {
        return text.contains(match, Qt::CaseInsensitive) && text.size() > match.size() + 5;
    });
}

bool thumbnailShown(DocumentTabWidget& tab, int page)
{
    // The thumbnail of a one-based page is mapped from scene to viewport coordinates; only a
    // thumbnail fully inside the viewport counts, so one cut off at an edge is not shown.
    ThumbnailView* view = panelOf(tab)->thumbnailView();
    const QRect shown =
        view->mapFromScene(viewOf(tab)->thumbnailItems().at(page - 1)->sceneBoundingRect()).boundingRect();
    return view->viewport()->rect().contains(shown);
}

// Height on screen of the current page.
qreal currentPageHeight(DocumentView& view)
{
    // currentPage() is one-based, hence the minus one; the height is measured in viewport pixels,
    // so it reflects both zoom and rotation.
    const vellum::PageItem* item = view.pageItems().at(view.currentPage() - 1);
    return view.mapFromScene(item->sceneBoundingRect()).boundingRect().height();
}

// Pages of fake text, each with the line "a word and a word and a word" near its top.
leaftest::FakeDocument* wordPages(int count, unsigned long cachedTextDelayMs = 0)
{
    // The line holds "word" three times, so a search for "word" gives 3 results on every page:
    // 2000 pages give the 6000 rows the long tests expect.
    leaftest::FakeDocumentSpec spec;
    leaftest::FakePageSpec page;
    page.size = QSizeF(300, 400);
    page.characters =
        leaftest::makeCharacters(QStringLiteral("a word and a word and a word"), QPointF(20, 40));
    // All pages share the same size and characters; cachedTextDelayMs is passed on unchanged, 0 by
    // default.
    spec.pages = QList<leaftest::FakePageSpec>(count, page);
    spec.cachedTextDelayMs = cachedTextDelayMs;
    return new leaftest::FakeDocument(spec);
}

} // namespace

class TestDocumentTabWidget : public QObject
{
    Q_OBJECT

    static bool showTab(DocumentTabWidget& tab)
    {
        // Waits until the window system exposes the tab; false means it never did.
        tab.show();
        return QTest::qWaitForWindowExposed(&tab);
    }

    // The tab over a fake document, shown.
    bool showLongDocument(leaftest::FakeDocument* document)
    {
        // A failed open returns false before anything is prepared or shown.
        if (!DocumentViewTestAccess::open(*viewOf(*m_tab), QStringLiteral("/fake/long.pdf"), document)) {
            return false;
        }
        // Runs in order after the open: prepare the view, attach the thumbnail scene, then show.
        m_tab->prepareDocumentView();
        m_tab->attachThumbnailScene();
        m_tab->show();
        return QTest::qWaitForWindowExposed(m_tab.get());
    }

private slots:
    // Settings are reset before the tab is built, so each test starts from the defaults whatever
    // the previous one changed.
    void init()
    {
        leaftest::resetViewerSettings();
        m_tab = std::make_unique<DocumentTabWidget>();
        m_tab->resize(900, 700);
    }

    // Resetting destroys the tab first; the posted deferred deletes are then run so that objects
    // released with deleteLater are gone before the check.
    void cleanup()
    {
        m_tab.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The search model is a singleton shared by every tab and test, so results left behind
        // here would leak into the next test.
        QCOMPARE(SearchModel::instance()->rowCount(), 0);
    }

    void startsWithACollapsedPanelAndAFixedBorder()
    {
        // The splitter is found by its NoDragFilter type; a handle width of 0 and an arrow cursor
        // show a border that cannot be dragged.
        auto* splitter = m_tab->findChild<NoDragFilter*>();
        QVERIFY(splitter);
        QCOMPARE(splitter->handleWidth(), 0);
        QCOMPARE(splitter->widget(0), panelOf(*m_tab));
        QCOMPARE(splitter->widget(1), viewOf(*m_tab));
        QCOMPARE(splitter->handle(1)->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(m_tab->leftPanelState(), 0);

        // The first path is the source shown to the user, the second the PDF actually read; here
        // they are the same fixture.
        QVERIFY(m_tab->initDocumentView(fixture("text-12pages.pdf"), fixture("text-12pages.pdf")));
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        QCOMPARE(splitter->sizes().first(), 0);

        m_tab->openThumbnailPanel();
        const QList<int> open = splitter->sizes();
        QCOMPARE(open.first(), 200);
        QSplitterHandle* handle = splitter->handle(1);
        // A press at x 0 and release at x 150 on the handle would widen the panel by 150 on a
        // normal splitter; equal sizes afterwards show the drag was ignored.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(0, 100));
        QTest::mouseMove(handle, QPoint(150, 100));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(150, 100));
        QCOMPARE(splitter->sizes(), open);

        // After closing, leftPanelState is back at 0, the same as a fresh tab.
        m_tab->closeThumbnailPanel();
        QCOMPARE(splitter->sizes().first(), 0);
        QCOMPARE(m_tab->leftPanelState(), 0);
    }

    void opensForReading()
    {
        // The source path is only recorded and need not exist: the pages come from the PDF path.
        QVERIFY(
            m_tab->initDocumentView(QStringLiteral("/documents/report.wpd"), fixture("text-12pages.pdf")));
        DocumentView* view = viewOf(*m_tab);
        QCOMPARE(m_tab->sourcePath(), QStringLiteral("/documents/report.wpd"));
        QCOMPARE(m_tab->pdfPath(), fixture("text-12pages.pdf"));
        QCOMPARE(view->numberOfPages(), 12);
        QCOMPARE(m_tab->getDocumentPageNumber(), 1);
        QVERIFY(view->continuousMode());
        QCOMPARE(view->layoutMode(), vellum::SinglePageMode);
        QCOMPARE(view->scaleMode(), vellum::FitToPageSizeMode);
        QCOMPARE(view->dragMode(), QGraphicsView::NoDrag);
        QCOMPARE(view->rubberBandMode(), vellum::ByModifiersMode);
        // The panel's thumbnail view shows the view's own thumbnail scene.
        QCOMPARE(panelOf(*m_tab)->thumbnailView()->scene(), view->thumbnailsScene());
        // The first page change highlighted thumbnail 1 before the scene came; the scene cleared it.
        QVERIFY(highlightedPages(*view).isEmpty());
    }

    void openFailureIsReported()
    {
        MessageLog messages;
        // A damaged PDF fails the open, reports one message, still records both paths, and leaves
        // the view with 0 pages.
        QVERIFY(!m_tab->initDocumentView(QStringLiteral("/documents/broken.pdf"),
                                         fixture("damaged-truncated-50.pdf")));
        QCOMPARE(messages.take(), QStringList{"Open Failed / Unable to open the document."});
        QCOMPARE(m_tab->sourcePath(), QStringLiteral("/documents/broken.pdf"));
        QCOMPARE(m_tab->pdfPath(), fixture("damaged-truncated-50.pdf"));
        QCOMPARE(viewOf(*m_tab)->numberOfPages(), 0);
    }

    // Each row lists commands, each an optional integer argument after a space, and the state
    // expected after running them in order.
    void commands_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("scaleMode");
        QTest::addColumn<QString>("height"); // of the current page, against the fitted page after opening
        QTest::addColumn<int>("layoutMode");
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("pageRotation"); // of the current page, beyond the view's rotation

        // scaleMode 0 after zooming and 1 after fitting width are compared as plain integers
        // against vellum's scale modes.
        const int fit = vellum::FitToPageSizeMode;
        QTest::newRow("zoom in") << QStringList{"zoomIn"} << 1 << 0 << "larger" << 0 << true << 0 << 0;
        QTest::newRow("zoom out") << QStringList{"zoomOut"} << 1 << 0 << "smaller" << 0 << true << 0 << 0;
        // At scale one and 72 DPI, set in main(), the page stands 792 pixels high; zooming in
        // first shows zoomToOne resets the zoom rather than just leaving it.
        QTest::newRow("original size")
            << QStringList{"zoomIn", "zoomToOne"} << 1 << 0 << "792" << 0 << true << 0 << 0;
        QTest::newRow("fit width") << QStringList{"zoomToFitWidth"} << 1 << 1 << "larger" << 0 << true << 0
                                   << 0;
        QTest::newRow("two up") << QStringList{"setTwoUpMode"} << 1 << fit << "smaller" << 1 << true << 0
                                << 0;
        QTest::newRow("single page again")
            << QStringList{"setTwoUpMode", "setSinglePageMode"} << 1 << fit << "same" << 0 << true << 0 << 0;
        QTest::newRow("not continuous")
            << QStringList{"setContinuous 0"} << 1 << fit << "same" << 0 << false << 0 << 0;
        QTest::newRow("next") << QStringList{"goToNextPage"} << 2 << fit << "same" << 0 << true << 0 << 0;
        QTest::newRow("next in two up")
            << QStringList{"setTwoUpMode", "goToNextPage"} << 3 << fit << "smaller" << 1 << true << 0 << 0;
        QTest::newRow("previous") << QStringList{"goToNextPage", "goToNextPage", "goToPreviousPage"} << 2
                                  << fit << "same" << 0 << true << 0 << 0;
        QTest::newRow("previous on the first page")
            << QStringList{"goToPreviousPage"} << 1 << fit << "same" << 0 << true << 0 << 0;
        QTest::newRow("last") << QStringList{"goToLastPage"} << 12 << fit << "same" << 0 << true << 0 << 0;
        QTest::newRow("first") << QStringList{"goToLastPage", "goToFirstPage"} << 1 << fit << "same" << 0
                               << true << 0 << 0;
        QTest::newRow("page 7") << QStringList{"goToPage 7"} << 7 << fit << "same" << 0 << true << 0 << 0;
        // Page 0 is out of range and leaves the view on page 3; page 13 of 12 leaves it on page 1.
        QTest::newRow("page 0") << QStringList{"goToPage 3", "goToPage 0"} << 3 << fit << "same" << 0 << true
                                << 0 << 0;
        QTest::newRow("page 13") << QStringList{"goToPage 13"} << 1 << fit << "same" << 0 << true << 0 << 0;
        // Rotation is counted in quarter turns: one clockwise turn gives 1, one anticlockwise turn
        // 3.
        QTest::newRow("rotate all clockwise")
            << QStringList{"rotateAllPages 1"} << 1 << fit << "any" << 0 << true << 1 << 0;
        QTest::newRow("rotate all anticlockwise")
            << QStringList{"rotateAllPages 0"} << 1 << fit << "any" << 0 << true << 3 << 0;
        QTest::newRow("rotate the current page clockwise")
            << QStringList{"goToPage 4", "rotateCurrentPage 1"} << 4 << fit << "any" << 0 << true << 0 << 1;
        QTest::newRow("rotate the current page anticlockwise twice")
            << QStringList{"goToPage 4", "rotateCurrentPage 0", "rotateCurrentPage 0"} << 4 << fit << "same"
            << 0 << true << 0 << 2;
    }

    // Every row starts from the fitted first page, whose height is the reference for the height
    // column.
    void commands()
    {
        QFETCH(QStringList, commands);
        QFETCH(int, page);
        QFETCH(int, scaleMode);
        QFETCH(QString, height);
        QFETCH(int, layoutMode);
        QFETCH(bool, continuous);
        QFETCH(int, rotation);
        QFETCH(int, pageRotation);

        QVERIFY(m_tab->initDocumentView(fixture("text-12pages.pdf"), fixture("text-12pages.pdf")));
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        DocumentView* view = viewOf(*m_tab);
        const qreal fitted = currentPageHeight(*view);

        for (const QString& command : commands) {
            // "goToPage 7" gives name goToPage and argument 7; "zoomIn" has no second section, and
            // toInt() of the empty string gives 0.
            const QString name = command.section(QLatin1Char(' '), 0, 0);
            const int argument = command.section(QLatin1Char(' '), 1, 1).toInt();
            if (name == QLatin1String("zoomIn")) {
                m_tab->zoomIn();
            } else if (name == QLatin1String("zoomOut")) {
                m_tab->zoomOut();
            } else if (name == QLatin1String("zoomToOne")) {
                m_tab->zoomToOne();
            } else if (name == QLatin1String("zoomToFitWidth")) {
                m_tab->zoomToFitWidth();
            } else if (name == QLatin1String("setTwoUpMode")) {
                m_tab->setTwoUpMode();
            } else if (name == QLatin1String("setSinglePageMode")) {
                m_tab->setSinglePageMode();
            } else if (name == QLatin1String("setContinuous")) {
                m_tab->setContinuous(argument != 0);
            } else if (name == QLatin1String("goToNextPage")) {
                m_tab->goToNextPage();
            } else if (name == QLatin1String("goToPreviousPage")) {
                m_tab->goToPreviousPage();
            } else if (name == QLatin1String("goToFirstPage")) {
                m_tab->goToFirstPage();
            } else if (name == QLatin1String("goToLastPage")) {
                m_tab->goToLastPage();
            } else if (name == QLatin1String("goToPage")) {
                m_tab->goToPage(argument);
            } else if (name == QLatin1String("rotateAllPages")) {
                m_tab->rotateAllPages(argument != 0);
            } else if (name == QLatin1String("rotateCurrentPage")) {
                m_tab->rotateCurrentPage(argument != 0);
            } else {
                // An unknown command fails the row, so a misspelt command cannot pass silently.
                QFAIL(qPrintable(command));
            }
        }

        QCOMPARE(m_tab->getDocumentPageNumber(), page);
        QCOMPARE(view->currentPage(), page);
        QCOMPARE(int(view->scaleMode()), scaleMode);
        QCOMPARE(int(view->layoutMode()), layoutMode);
        QCOMPARE(view->continuousMode(), continuous);
        QCOMPARE(int(view->rotation()), rotation);
        // The page's own rotation beyond the view's: two anticlockwise turns of page 4 give (2 - 0
        // + 4) % 4 = 2, while rotating all pages anticlockwise gives (3 - 3 + 4) % 4 = 0; the +4
        // keeps the left side of % non-negative.
        QCOMPARE((int(view->effectiveRotationForPage(page)) - rotation + 4) % 4, pageRotation);

        const qreal now = currentPageHeight(*view);
        const QByteArray heights = QByteArray::number(now) + " against " + QByteArray::number(fitted);
        // Larger and smaller need a 5% change; same allows 2 pixels; any other word except "any"
        // is an exact height in pixels, also within 2.
        if (height == QLatin1String("larger")) {
            QVERIFY2(now > fitted * 1.05, heights);
        } else if (height == QLatin1String("smaller")) {
            QVERIFY2(now < fitted * 0.95, heights);
        } else if (height == QLatin1String("same")) {
            QVERIFY2(qAbs(now - fitted) <= 2.0, heights);
        } else if (height != QLatin1String("any")) {
            QVERIFY2(qAbs(now - height.toDouble()) <= 2.0, heights);
        }
    }

    // The jump from page 1 to page 6 is recorded, so jumping back lands on page 1 again.
    void goToPageEntersTheHistory()
    {
        QVERIFY(m_tab->initDocumentView(fixture("text-12pages.pdf"), fixture("text-12pages.pdf")));
        DocumentView* view = viewOf(*m_tab);
        m_tab->goToPage(6);
        QVERIFY(view->canJumpBackward());
        view->jumpBackward();
        QCOMPARE(m_tab->getDocumentPageNumber(), 1);
    }

    void thumbnailOfTheCurrentPageIsHighlightedAndShown()
    {
        QVERIFY(m_tab->initDocumentView(fixture("text-12pages.pdf"), fixture("text-12pages.pdf")));
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        DocumentView* view = viewOf(*m_tab);

        m_tab->openThumbnailPanel();
        // leftPanelState 1 is the thumbnail panel; searching switches it to 2.
        QCOMPARE(m_tab->leftPanelState(), 1);
        QCOMPARE(highlightedPages(*view), QList<int>{1});

        // The pages go down, to the end and back up, so the panel must scroll both ways to keep
        // the thumbnail in view.
        for (const int page : {9, 12, 2}) {
            m_tab->goToPage(page);
            QCOMPARE(highlightedPages(*view), QList<int>{page});
            QVERIFY2(thumbnailShown(*m_tab, page), qPrintable(QString::number(page)));
        }

        // Zooming lays the view out again and must not take the highlight away.
        m_tab->zoomIn();
        QCOMPARE(highlightedPages(*view), QList<int>{2});

        // While the panel is closed the highlight still follows, so it is right when the panel opens.
        m_tab->closeThumbnailPanel();
        m_tab->goToNextPage();
        QCOMPARE(highlightedPages(*view), QList<int>{3});
        m_tab->goToPage(11);
        m_tab->openThumbnailPanel();
        QCOMPARE(highlightedPages(*view), QList<int>{11});
        QVERIFY(thumbnailShown(*m_tab, 11));
    }

    void clickOnAThumbnailGoesToItsPage()
    {
        QVERIFY(m_tab->initDocumentView(fixture("text-12pages.pdf"), fixture("text-12pages.pdf")));
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        m_tab->openThumbnailPanel();
        ThumbnailView* thumbnails = panelOf(*m_tab)->thumbnailView();
        ThumbnailItem* second = viewOf(*m_tab)->thumbnailItems().at(1);
        // The click lands on the centre of thumbnail 2, checked first to be inside the viewport.
        const QPoint at = thumbnails->mapFromScene(second->sceneBoundingRect().center());
        QVERIFY(thumbnails->viewport()->rect().contains(at));

        QTest::mouseClick(thumbnails->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(m_tab->getDocumentPageNumber(), 2);
        QCOMPARE(highlightedPages(*viewOf(*m_tab)), QList<int>{2});
    }

    void searchFillsTheTableAndAClickOrAKeyGoesToTheResult()
    {
        QVERIFY(m_tab->initDocumentView(fixture("text-12pages.pdf"), fixture("text-12pages.pdf")));
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        DocumentView* view = viewOf(*m_tab);
        SearchResultsTable* table = tableOf(*m_tab);

        m_tab->searchText(QStringLiteral("zebra"));
        QCOMPARE(m_tab->leftPanelState(), 2);
        // Pages 5 and 11 each hold two matches, so they appear twice, in page order.
        QTRY_COMPARE(tablePages(*table), (QList<int>{2, 5, 5, 7, 9, 11, 11}));
        // The surrounding texts replace the search text as the model fetches them.
        QTRY_VERIFY2(allShowContext(*table, QStringLiteral("zebra")),
                     qPrintable(tableTexts(*table).join('|')));
        QVERIFY2(tableTexts(*table).at(3).contains(QStringLiteral("Zebra crossings")),
                 qPrintable(tableTexts(*table).join("|")));

        // Row 4 is the fifth result, the one on page 9.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(4, 1)).center());
        QCOMPARE(m_tab->getDocumentPageNumber(), 9);
        QCOMPARE(view->currentSearchResult(), resultOfRow(*table, 4));
        QVERIFY(view->searchHighlight()->isVisible());

        // The arrow and page keys and Return go to the result as a click does.
        const auto resultOf = [table](int row) {
            return resultOfRow(*table, row);
        };
        table->setFocus();
        // From row 4 of 7, PageDown stops at the last row, 6; PageUp stops at the first, 0; each
        // step must also move the view to that row's result and page.
        const QList<QPair<Qt::Key, int>> steps = {
            {Qt::Key_PageDown, 6}, {Qt::Key_Up, 5}, {Qt::Key_Up, 4}, {Qt::Key_PageUp, 0}, {Qt::Key_Down, 1}};
        for (const auto& [key, row] : steps) {
            QTest::keyClick(table, key);
            QCOMPARE(table->currentIndex().row(), row);
            QCOMPARE(view->currentSearchResult(), resultOf(row));
            QCOMPARE(m_tab->getDocumentPageNumber(), tablePages(*table).at(row));
        }
        // Return while row 1 is already selected still applies the result, taking the view back
        // from page 12 to page 5.
        m_tab->goToPage(12);
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(m_tab->getDocumentPageNumber(), 5);
        QCOMPARE(view->currentSearchResult(), resultOf(1));

        // A new search replaces the rows.
        m_tab->searchText(QStringLiteral("quokka"));
        QTRY_COMPARE(tablePages(*table), QList<int>{12});
        QTRY_VERIFY(tableTexts(*table).constFirst().contains(QStringLiteral("The quokka smiled")));
    }

    // A search begins on the current page and files the earlier pages' results above the rows shown first,
    // thousands of them: the row the user clicked stays selected, in its place on screen, and the view on
    // its result; keys move the selection from it while results arrive; a tab whose list is not on screen
    // does no work for the search, and lists every result once shown. A refresh changes no more rows than
    // the list shows, however many results there are.
    void resultsListKeepsUpWithALongSearch_data()
    {
        // All three scenarios share the same long search, differing only in what happens while it
        // runs.
        QTest::addColumn<QString>("scenario");
        QTest::newRow("selected result kept in place") << QStringLiteral("kept");
        QTest::newRow("keys move the selection while results arrive") << QStringLiteral("keys");
        QTest::newRow("tabs not shown do no refresh work") << QStringLiteral("hidden");
    }

    void resultsListKeepsUpWithALongSearch()
    {
        QFETCH(QString, scenario);
        // Searching starts on page 1900, 100 pages before the end, so most results are filed above
        // the rows shown first.
        constexpr int kPages = 2000;
        constexpr int kStartPage = 1900;
        constexpr int kRows = 3 * kPages;
        constexpr int kClickedRow = 4;
        DocumentView* view = viewOf(*m_tab);
        leaftest::FakeDocument* document = wordPages(kPages);
        QVERIFY(showLongDocument(document));
        m_tab->goToPage(kStartPage);

        // Another tab with results of its own, first shown, then hidden as a tab strip hides it.
        DocumentTabWidget other;
        // Created only after the other tab is hidden, so it counts just the work done while
        // hidden.
        std::unique_ptr<RefreshWork> otherWork;
        if (scenario == QLatin1String("hidden")) {
            QVERIFY(other.initDocumentView(fixture("short-text.pdf"), fixture("short-text.pdf")));
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
            other.searchText(QStringLiteral("walrus"));
            QTRY_COMPARE(tablePages(*tableOf(other)), QList<int>{1});
            other.hide();
            otherWork = std::make_unique<RefreshWork>(other);
        }

        // The first three pages searched, from the current one on, then the search waits.
        document->copySearchGate().close();
        // The gate is closed before the search starts, so nothing is searched until pages are
        // released: 3 pages give 9 rows.
        QSignalSpy finished(view, &DocumentView::searchFinished);
        m_tab->searchText(QStringLiteral("word"));
        document->copySearchGate().release(3);
        SearchResultsTable* table = tableOf(*m_tab);
        QTRY_COMPARE(table->model()->rowCount(), 9);
        // The first row belongs to the start page, not page 1.
        QCOMPARE(tablePages(*table).first(), kStartPage);
        // Counts only from here on, after the first 9 rows are listed.
        RefreshWork work(*m_tab);

        const QRect shownAt = table->visualRect(table->model()->index(kClickedRow, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, shownAt.center());
        const QPersistentModelIndex result = view->currentSearchResult();
        QVERIFY(result.isValid());
        QCOMPARE(resultOfRow(*table, kClickedRow), result);

        const auto filed = [&] {
            return SearchModel::instance()->rowCount(m_tab->searchRootIndex());
        };
        // Once everything is filed, pages 1 to 1899 add 3 × 1899 = 5697 rows above the clicked
        // one, so row 4 moves to row 5701.
        int expectedRow = 3 * (kStartPage - 1) + kClickedRow;
        if (scenario == QLatin1String("keys")) {
            // The pages after the start, then earlier pages a slice at a time: each Down goes to the result
            // after the one shown, whether the rows filed above it are listed yet or not.
            table->setFocus();
            QPersistentModelIndex shown = result;
            // Pages 1900 to 1902 are done; releasing 2000 - 1900 - 2 = 98 more searches the rest
            // of the pages after the start, up to 2000.
            document->copySearchGate().release(kPages - kStartPage - 2);
            for (int step = 0; step < 12; ++step) {
                // Each step lets 40 earlier pages through and waits until at least their 120 rows
                // are filed under the tab's search root.
                const int before = filed();
                document->copySearchGate().release(40);
                QTRY_VERIFY(filed() >= before + 3 * 40);
                // Down moves within the rows listed; the pages after the start come below at a refresh.
                QTRY_VERIFY(table->currentIndex().row() + 1 < table->model()->rowCount());
                QTest::keyClick(table, Qt::Key_Down);
                QCOMPARE(view->currentSearchResult().row(), shown.row() + 1);
                QCOMPARE(table->currentResult(), view->currentSearchResult());
                QCOMPARE(resultOfRow(*table, table->currentIndex().row()), view->currentSearchResult());
                shown = view->currentSearchResult();
            }
            // Twelve Down keys moved the selection twelve results on.
            expectedRow += 12;
        }
        std::unique_ptr<RefreshWork> whileHidden;
        if (scenario == QLatin1String("hidden")) {
            m_tab->hide();
            // Counts from the moment the tab is hidden; nothing may be reported to its list until
            // it is shown.
            whileHidden = std::make_unique<RefreshWork>(*m_tab);
        }

        document->copySearchGate().open();
        // Waits for the search to end and for all 6000 results to be filed, listed or not.
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() > 0 && filed() == kRows, 60000);
        if (whileHidden) {
            // Nothing while hidden; everything once shown, the selection on the result the view shows.
            QCoreApplication::processEvents();
            // After the pending events run, the hidden tab's list has reported nothing at all.
            QCOMPARE(whileHidden->total(), 0);
            m_tab->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
            // The other tab stayed hidden, so its list must not have been touched by this tab's
            // search.
            QCOMPARE(otherWork->total(), 0);
        }
        // Once shown, the list catches up to all 6000 rows.
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), kRows, 60000);

        const int row = table->currentIndex().row();
        QCOMPARE(row, expectedRow);
        QCOMPARE(resultOfRow(*table, row), view->currentSearchResult());
        QCOMPARE(table->selectionModel()->selectedRows(), QModelIndexList{table->model()->index(row, 0)});
        const QRect rowShown = table->visualRect(table->model()->index(row, 1));
        QVERIFY(table->viewport()->rect().contains(rowShown));
        if (scenario == QLatin1String("kept")) {
            // Row 4 was the second result on page 1901 (rows 0 to 2 are page 1900), so the view
            // stays on page kStartPage + 1, and the row keeps its pixel position although 5697
            // rows were filed above it.
            QCOMPARE(rowShown.top(), shownAt.top());
            QCOMPARE(view->currentSearchResult(), result);
            QCOMPARE(m_tab->getDocumentPageNumber(), kStartPage + 1);
            // The rows that came into view with it get their texts.
            QTRY_COMPARE(shownText(*table, row + 5), QStringLiteral("a word and a word and"));
            leaftest::screenshot(m_tab.get(), QStringLiteral("document-tab-results-selection-kept"));
        }

        // A tab shown again lists its results at once.
        QVERIFY(work.refreshes > 0 || whileHidden);
        // However many rows were filed, no single refresh reported more changed rows than the list
        // can show.
        QVERIFY2(work.mostChangedInARefresh <= rowsOnScreen(*table),
                 qPrintable(QStringLiteral("%1 rows changed in one refresh, %2 on screen")
                                .arg(work.mostChangedInARefresh)
                                .arg(rowsOnScreen(*table))));
    }

    // The model fetches texts in the background; a row shows the search text until they come.
    void rowsShowTheSearchTextUntilTheirTextArrives()
    {
        // Each page's text comes 1000 ms late, so the nine rows of three pages show the bare
        // search word first.
        DocumentView* view = viewOf(*m_tab);
        QVERIFY(DocumentViewTestAccess::open(*view, QStringLiteral("/fake/slow.pdf"), wordPages(3, 1000)));
        m_tab->prepareDocumentView();
        m_tab->attachThumbnailScene();
        QVERIFY(showTab(*m_tab));
        m_tab->searchText(QStringLiteral("word"));
        SearchResultsTable* table = tableOf(*m_tab);
        QTRY_COMPARE(table->rowCount(), 9);
        QCOMPARE(tableTexts(*table), QStringList(9, QStringLiteral("word")));
        QTRY_COMPARE_WITH_TIMEOUT(tableTexts(*table).constFirst(), QStringLiteral("a word and a word and"),
                                  20000);
    }

    // With the panel open a blank search returns it to thumbnails (state 1); closed, it stays
    // closed (state 0).
    void searchedAsGivenAndClearedWhenBlank_data()
    {
        QTest::addColumn<bool>("panelOpen");
        QTest::addColumn<QString>("blank");
        QTest::addColumn<int>("stateAfter");
        QTest::newRow("open panel, spaces") << true << "   " << 1;
        QTest::newRow("open panel, empty") << true << "" << 1;
        QTest::newRow("closed panel, tab and line feed") << false << "\t\n" << 0;
    }

    // Text is passed on with its spaces, and the blank search that follows clears the table and
    // the view's results.
    void searchedAsGivenAndClearedWhenBlank()
    {
        QFETCH(bool, panelOpen);
        QFETCH(QString, blank);
        QFETCH(int, stateAfter);
        QVERIFY(m_tab->initDocumentView(fixture("text-12pages.pdf"), fixture("text-12pages.pdf")));
        QVERIFY(showTab(*m_tab));
        DocumentView* view = viewOf(*m_tab);

        QSignalSpy finished(view, &DocumentView::searchFinished);
        m_tab->searchText(QStringLiteral(" zebra "));
        QCOMPARE(view->searchText(), QStringLiteral(" zebra "));
        QVERIFY(finished.wait(10000));
        QTRY_VERIFY(tableOf(*m_tab)->rowCount() > 0);
        if (!panelOpen) {
            m_tab->closeThumbnailPanel();
        }

        m_tab->searchText(blank);
        QCOMPARE(m_tab->leftPanelState(), stateAfter);
        QCOMPARE(tableOf(*m_tab)->rowCount(), 0);
        QVERIFY(!view->hasSearchResults());
        // The blank text never reached the view.
        QCOMPARE(view->searchText(), QStringLiteral(" zebra "));
    }

    // Clearing the view's results invalidates the tab's search root, and the table follows by
    // emptying.
    void tableEmptiesWhenTheViewsResultsGo()
    {
        QVERIFY(m_tab->initDocumentView(fixture("text-12pages.pdf"), fixture("text-12pages.pdf")));
        QVERIFY(showTab(*m_tab));
        m_tab->searchText(QStringLiteral("zebra"));
        QTRY_COMPARE(tableOf(*m_tab)->rowCount(), 7);
        QVERIFY(m_tab->searchRootIndex().isValid());
        viewOf(*m_tab)->clearResults();
        QVERIFY(!m_tab->searchRootIndex().isValid());
        QTRY_COMPARE(tableOf(*m_tab)->rowCount(), 0);
    }

    // A search in one tab refreshes only that tab's table; the other keeps its own results.
    void tabsKeepTheirOwnResults()
    {
        // Both tabs share the search model singleton, yet each table lists only its own tab's
        // results.
        DocumentTabWidget other;
        QVERIFY(m_tab->initDocumentView(fixture("text-12pages.pdf"), fixture("text-12pages.pdf")));
        QVERIFY(other.initDocumentView(fixture("short-text.pdf"), fixture("short-text.pdf")));
        QVERIFY(showTab(*m_tab));
        QVERIFY(showTab(other));
        m_tab->searchText(QStringLiteral("zebra"));
        other.searchText(QStringLiteral("walrus"));
        QTRY_COMPARE(tablePages(*tableOf(*m_tab)).size(), 7);
        QTRY_COMPARE(tablePages(*tableOf(other)), QList<int>{1});
        m_tab->searchText(QStringLiteral("quokka"));
        QTRY_COMPARE(tablePages(*tableOf(*m_tab)), QList<int>{12});
        QCOMPARE(tablePages(*tableOf(other)), QList<int>{1});
    }

    // The message count is how many times the no-text message must have been shown.
    void noTextMessage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("searches"); // "again" repeats the last searchFinished
        QTest::addColumn<int>("messages");

        QTest::newRow("document without text") << "image-only.pdf" << QStringList{"zebra"} << 1;
        QTest::newRow("second end of the same search")
            << "image-only.pdf" << QStringList{"zebra", "again"} << 1;
        QTest::newRow("same text searched again") << "image-only.pdf" << QStringList{"zebra", "zebra"} << 2;
        QTest::newRow("same text with blanks") << "image-only.pdf" << QStringList{"zebra", " zebra "} << 2;
        QTest::newRow("document with text, no match") << "text-12pages.pdf" << QStringList{"walrus"} << 0;
    }

    // Each new search clears the spy and waits for its end; "again" emits the end signal once more
    // without a new search, which must not repeat the message.
    void noTextMessage()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, searches);
        QFETCH(int, messages);
        MessageLog log;
        QVERIFY(m_tab->initDocumentView(fixture(file), fixture(file)));
        DocumentView* view = viewOf(*m_tab);
        QSignalSpy finished(view, &DocumentView::searchFinished);
        for (const QString& search : searches) {
            if (search == QLatin1String("again")) {
                emit view->searchFinished();
                continue;
            }
            finished.clear();
            m_tab->searchText(search);
            QVERIFY(finished.wait(10000));
        }
        QCOMPARE(log.take(),
                 QStringList(messages,
                             QStringLiteral("Search / This document does not contain searchable text.")));
    }

    void bookmarkTakesTheFileNameAndTheCurrentPage()
    {
        // Creates the product's config directory under home before the bookmark is saved.
        QDir(QDir::homePath() + ProductConstants::ProductConfigDir).mkpath(QStringLiteral("."));
        QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/annual report.wpd"),
                                        fixture("text-12pages.pdf")));
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        m_tab->goToPage(4);

        m_tab->addBookmark();
        auto* name = m_tab->findChild<QLineEdit*>();
        QVERIFY(name && name->isVisible());
        // The default name is the source file's name without its extension, an underscore and the
        // current page.
        QCOMPARE(name->text(), QStringLiteral("annual report_4"));
        // Markup in the title is stored as typed.
        name->setText(QStringLiteral("Results <b>4</b>"));
        QPushButton* add = nullptr;
        for (QPushButton* button : m_tab->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("Add")) {
                add = button;
            }
        }
        QVERIFY(add);
        // Accepts the debug line the dialog's destructor prints, which would otherwise show in the
        // test log.
        QTest::ignoreMessage(QtDebugMsg, "~BookmarkDialog");
        QTest::mouseClick(add, Qt::LeftButton);
        // The dialog has gone once its line edit has left the tab.
        QTRY_VERIFY(m_tab->findChild<QLineEdit*>() == nullptr);

        const QJsonArray files = BookmarkManager::instance()->loadData().value("bookmarks").toArray();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.at(0).toObject().value("fileName").toString(), QStringLiteral("annual report.wpd"));
        const QJsonArray children = files.at(0).toObject().value("children").toArray();
        QCOMPARE(children.size(), 1);
        QCOMPARE(children.at(0).toObject().value("page").toInt(), 4);
        QCOMPARE(children.at(0).toObject().value("title").toString(), QStringLiteral("Results <b>4</b>"));
    }

    // A long document with thousands of results: the list grows in place, only rows near the screen read
    // their texts, and no refresh reads or changes more rows than a few screens hold, however many results
    // the list has: the window keeps answering while the search and the texts fill it.
    void longSearchKeepsTheWindowResponsive()
    {
        // Three results a page give 6000 rows for 2000 pages.
        constexpr int kPages = 2000;
        constexpr int kRows = 3 * kPages;
        DocumentView* view = viewOf(*m_tab);
        leaftest::FakeDocument* document = wordPages(kPages);
        QVERIFY(showLongDocument(document));

        SearchResultsTable* table = tableOf(*m_tab);
        QSignalSpy finished(view, &DocumentView::searchFinished);
        m_tab->searchText(QStringLiteral("word"));
        QTRY_VERIFY_WITH_TIMEOUT(table->rowCount() > 0, 20000);
        QSignalSpy reset(table->model(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(table->model(), &QAbstractItemModel::rowsRemoved);
        RefreshWork work(*m_tab);
        // Rows of the search model read: by each refresh, by each paint, and in all. However late the
        // refreshes come, each reads only around the screen, and so does each paint between them.
        ReadsPerPaint painted(*table);
        // Rows read before the counting started, subtracted from the final total.
        const qint64 readAtStart = table->resultsModel()->rowsRead();
        qint64 mostReadInARefresh = 0;
        qint64 readInRefreshes = 0;
        // Connected after RefreshWork's own connections, so it reads what the refresh just
        // finished read.
        const auto refreshed = [&] {
            mostReadInARefresh = qMax(mostReadInARefresh, table->rowsReadByLastRefresh());
            readInRefreshes += table->rowsReadByLastRefresh();
        };
        connect(m_tab->findChild<SearchRefreshScheduler*>(), &SearchRefreshScheduler::refreshRequested, this,
                refreshed);
        connect(view, &DocumentView::searchFinished, this, refreshed);

        QTRY_VERIFY_WITH_TIMEOUT(finished.size() > 0 && table->rowCount() == kRows, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(shownText(*table, 0), QStringLiteral("a word and a word and"), 20000);
        // The list grew only by inserts: no reset and no removed rows.
        QCOMPARE(reset.size() + removed.size(), 0);

        // Rows far from the screen have not asked for their texts.
        QVERIFY2(document->calls(leaftest::FakeCall::CachedText) < kRows / 4,
                 qPrintable(QString::number(document->calls(leaftest::FakeCall::CachedText))));

        // Once the refreshes the first texts caused are over, scrolling alone brings the texts of the rows
        // it shows.
        QSignalSpy changes(vellum::SearchModel::instance(), &QAbstractItemModel::dataChanged);
        // Waits until 200 ms pass without a data change, so the scroll is the only thing left
        // bringing texts.
        while (changes.wait(200)) {
        }
        table->scrollToBottom();
        QTRY_COMPARE_WITH_TIMEOUT(shownText(*table, kRows - 1), QStringLiteral("word and a word"), 20000);

        // Measured after the scroll, with the list at its full 6000 rows.
        const int screen = rowsOnScreen(*table);
        const qint64 readInAll = table->resultsModel()->rowsRead() - readAtStart;
        qInfo("%d refreshes; at most %d rows changed and %lld read in one; %d paints, at most %lld rows read "
              "in one; %lld read in refreshes, %lld in paints, %lld in all; %d rows on screen",
              work.refreshes, work.mostChangedInARefresh, mostReadInARefresh, painted.paints,
              painted.mostRead, readInRefreshes, painted.totalRead, readInAll, screen);
        QVERIFY(work.refreshes > 0);
        QVERIFY2(work.mostChangedInARefresh <= screen,
                 qPrintable(QString::number(work.mostChangedInARefresh)));
        // A paint reads the page and the text of each row on screen; a refresh reads the rows on screen for
        // the page column's width and the texts of three screens (of 50 rows at least); the page column is
        // sized again to the rows on screen after each refresh and after the scroll.
        const int textScreen = qMax(50, screen);
        // Two reads per row on screen per paint: its page and its text.
        QVERIFY2(painted.mostRead <= 2 * screen, qPrintable(QString::number(painted.mostRead)));
        // A refresh may read one screen for the page column's width plus three text screens of at
        // least 50 rows each.
        QVERIFY2(mostReadInARefresh <= screen + 3 * textScreen,
                 qPrintable(QString::number(mostReadInARefresh)));
        // Reads neither by refreshes nor by paints: the page column resized after each refresh and
        // after the scroll, allowing one screen for each plus two more.
        const qint64 readElsewhere = readInAll - readInRefreshes - painted.totalRead;
        QVERIFY2(readElsewhere <= (work.refreshes + 2) * screen, qPrintable(QString::number(readElsewhere)));
    }

    // The view's own destruction cancels its search and clears its results, after the tab's part of the
    // object is gone; none of that may reach the tab.
    void closedWhileSearching()
    {
        DocumentView* view = viewOf(*m_tab);
        // Texts come 1 ms late per call over 2000 pages, so the search is still running when the
        // tab is destroyed.
        QVERIFY(DocumentViewTestAccess::open(*view, QStringLiteral("/fake/long.pdf"), wordPages(2000, 1)));
        m_tab->prepareDocumentView();
        m_tab->attachThumbnailScene();
        QVERIFY(showTab(*m_tab));
        DocumentTabWidget other;
        QVERIFY(other.initDocumentView(fixture("short-text.pdf"), fixture("short-text.pdf")));
        QVERIFY(showTab(other));
        other.searchText(QStringLiteral("walrus"));
        m_tab->searchText(QStringLiteral("word"));
        QTRY_VERIFY(view->hasSearchResults());
        // Destroys the tab mid-search; the other tab's list must keep its own result.
        m_tab.reset();
        QTRY_COMPARE(tablePages(*tableOf(other)), QList<int>{1});
    }

    void screenshot()
    {
        QVERIFY(m_tab->initDocumentView(fixture("text-12pages.pdf"), fixture("text-12pages.pdf")));
        m_tab->resize(1000, 720);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        m_tab->openThumbnailPanel();
        m_tab->goToPage(2);

        // A render's result can queue events that start further renders, so renders are finished
        // both before and after those events run.
        const auto settled = [&] {
            leaftest::finishRenders();
            QCoreApplication::processEvents();
            leaftest::finishRenders();
        };
        settled();
        const QImage thumbnails =
            leaftest::screenshot(m_tab.get(), QStringLiteral("document-tab-thumbnails"));
        // Text on the page in the view, and on the thumbnails in the panel.
        QVERIFY(leaftest::darkPixels(thumbnails, QRect(420, 40, 400, 300)) > 200);
        ThumbnailView* strip = panelOf(*m_tab)->thumbnailView();
        const QRect first = strip->mapFromScene(viewOf(*m_tab)->thumbnailItems().at(0)->sceneBoundingRect())
                                .boundingRect()
                                .translated(strip->mapTo(m_tab.get(), QPoint()));
        // The inset keeps only the inner part of the first thumbnail, so its frame does not count
        // as ink.
        QVERIFY(inkPixels(thumbnails, first.adjusted(15, 15, -15, -30)) > 100);

        m_tab->searchText(QStringLiteral("zebra"));
        SearchResultsTable* table = tableOf(*m_tab);
        QTRY_COMPARE(table->rowCount(), 7);
        // No row still shows the bare search word, so every row has its text before the
        // screenshot.
        QTRY_VERIFY(!tableTexts(*table).contains(QStringLiteral("zebra")));
        settled();
        const QImage results = leaftest::screenshot(m_tab.get(), QStringLiteral("document-tab-results"));
        // visualRect is in viewport coordinates; the viewport's position turns it into table
        // coordinates, which are then mapped into the tab for the screenshot.
        const QRect firstRow =
            table->visualRect(table->model()->index(0, 1)).translated(table->viewport()->pos());
        QVERIFY(leaftest::darkPixels(
                    results, QRect(table->mapTo(m_tab.get(), firstRow.topLeft()), firstRow.size())) > 20);
    }

private:
    std::unique_ptr<DocumentTabWidget> m_tab;
};

int main(int argc, char** argv)
{
    // One point is one pixel at scale 1.
    qputenv("QT_FONT_DPI", "72");
    // The font DPI must be set before the application is created, which is why this has its own
    // main rather than the usual test macro.
    QApplication app(argc, argv);
    TestDocumentTabWidget test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documenttabwidget.moc"
