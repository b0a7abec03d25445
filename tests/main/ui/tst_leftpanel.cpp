/*
 * Each test builds a fresh view over the twelve-page fixture and a shown 200-wide panel over that
 * view's thumbnail scene, and cleanup destroys the panel before the view. The state tests call the
 * panel's open, close and show methods in sequence, then read back its state number and the page
 * its stacked widget shows. The thumbnail tests move the highlight through the panel or its
 * thumbnail view and read it back from each item's highlight flag. The splitter's event filter and
 * the refresh scheduler are built on their own, without a panel.
 */
#include "leftpanel.h"
#include "nodragfilter.h"
#include "searchrefreshscheduler.h"
#include "thumbnailview.h"

#include "documentviewfixture.h"
#include "fixtures.h"
#include "items/thumbnailitem.h"
#include "view/documentview.h"
#include "view/searchmodel.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

using vellum::DocumentView;
using vellum::ThumbnailItem;

// The left panel of a document tab and the small pieces around it: the thumbnail view, the splitter
// whose border cannot be dragged, and the timer that coalesces search refreshes.

namespace {

// Collects the one-based page numbers of the highlighted thumbnails in list order, so the item at
// index 0 reads as page 1; an empty result means no item is highlighted.
QList<int> highlightedPages(const QList<ThumbnailItem*>& thumbnails)
{
    QList<int> pages;
    for (int index = 0; index < thumbnails.size(); ++index) {
        if (thumbnails.at(index)->isHighlighted()) {
            pages << index + 1;
        }
    }
    return pages;
}

} // namespace

class TestLeftPanel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before the view and panel are built, so every test starts from the same viewer
        // settings.
        leaftest::resetViewerSettings();
        m_view = std::make_unique<DocumentView>();
        QVERIFY(m_view->open(leaftest::fixture("text-12pages.pdf")));
        m_view->setThumbnailsViewportSize(QSize(180, 600));
        m_panel = std::make_unique<LeftPanel>();
        m_panel->resize(200, 300);
        m_panel->setThumbnailScene(m_view->thumbnailsScene());
        m_panel->show();
        // The panel must be exposed before any test reads geometry such as scroll bar ranges or
        // viewport rectangles.
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }

    void cleanup()
    {
        // The panel goes first because it shows the view's thumbnail scene; in the other order it
        // would briefly point at a scene whose owner is gone.
        m_panel.reset();
        m_view.reset();
    }

    // States read as 0 closed, 1 thumbnails and 2 search results. Closing keeps whichever page the
    // stack shows, and showThumbnails on a closed panel switches that page but leaves the panel
    // closed, as the "closed results show thumbnails" row expects.
    void states_data()
    {
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("showsResults");

        QTest::newRow("new") << QStringList{} << 0 << false;
        QTest::newRow("opened") << QStringList{"openThumbnails"} << 1 << false;
        QTest::newRow("results") << QStringList{"showSearchResults"} << 2 << true;
        QTest::newRow("results, then thumbnails")
            << QStringList{"showSearchResults", "showThumbnails"} << 1 << false;
        QTest::newRow("closed keeps what it shows")
            << QStringList{"showSearchResults", "closePanel"} << 0 << true;
        QTest::newRow("closed stays closed") << QStringList{"closePanel", "showThumbnails"} << 0 << false;
        QTest::newRow("closed results show thumbnails")
            << QStringList{"showSearchResults", "closePanel", "showThumbnails"} << 0 << false;
        QTest::newRow("opened from results")
            << QStringList{"showSearchResults", "openThumbnails"} << 1 << false;
    }

    void states()
    {
        QFETCH(QStringList, operations);
        QFETCH(int, state);
        QFETCH(bool, showsResults);
        // Operations run in the row's order, and the final state depends on that order.
        for (const QString& operation : operations) {
            if (operation == QLatin1String("openThumbnails")) {
                m_panel->openThumbnails();
            } else if (operation == QLatin1String("closePanel")) {
                m_panel->closePanel();
            } else if (operation == QLatin1String("showThumbnails")) {
                m_panel->showThumbnails();
            } else {
                // Any name that is not matched above counts as showSearchResults.
                m_panel->showSearchResults();
            }
        }
        QCOMPARE(m_panel->state(), state);
        auto* stack = m_panel->findChild<QStackedWidget*>();
        QCOMPARE(stack->currentWidget(),
                 showsResults ? static_cast<QWidget*>(m_panel->resultsTable()) : m_panel->thumbnailView());
        // No state change resizes the panel widget itself; it keeps the 200 pixels set in init.
        QCOMPARE(m_panel->width(), 200);
    }

    // Pages outside 1 to 12 are ignored, so the highlight that page 3 already had stays in place.
    void syncHighlightsOnlyPagesThatExist_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("highlighted");
        QTest::newRow("another page") << 7 << QList<int>{7};
        QTest::newRow("last page") << 12 << QList<int>{12};
        QTest::newRow("page 0") << 0 << QList<int>{3};
        QTest::newRow("negative page") << -1 << QList<int>{3};
        QTest::newRow("beyond the last page") << 13 << QList<int>{3};
    }

    void syncHighlightsOnlyPagesThatExist()
    {
        QFETCH(int, page);
        QFETCH(QList<int>, highlighted);
        // Page 3 is made current first, so an invalid page has an earlier highlight that it must
        // leave alone.
        m_panel->syncCurrentThumbnail(m_view->thumbnailItems(), 3);
        m_panel->syncCurrentThumbnail(m_view->thumbnailItems(), page);
        QCOMPARE(highlightedPages(m_view->thumbnailItems()), highlighted);
        // The expected page is turned back into a list index, so page 7 means the item at index 6.
        QCOMPARE(m_panel->thumbnailView()->currentThumbnail(),
                 m_view->thumbnailItems().at(highlighted.first() - 1));
    }

    // Visits pages 12, 1, 8 and 8. Scrolling back to the top before each visit to page 8 means the
    // second visit must scroll again, even though that thumbnail is already current.
    void currentThumbnailIsScrolledIntoView()
    {
        ThumbnailView* view = m_panel->thumbnailView();
        // Without a scroll range every thumbnail would be on screen anyway, and the containment
        // check would prove nothing.
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
        for (const int page : {12, 1, 8, 8}) {
            ThumbnailItem* thumbnail = m_view->thumbnailItems().at(page - 1);
            if (page == 8) {
                view->verticalScrollBar()->setValue(0);
            }
            view->setCurrentThumbnail(thumbnail);
            QVERIFY(thumbnail->isHighlighted());
            // The thumbnail's scene rectangle is mapped into viewport pixels so it can be compared
            // with the viewport's rectangle.
            const QRect shown = view->mapFromScene(thumbnail->sceneBoundingRect()).boundingRect();
            QVERIFY2(view->viewport()->rect().contains(shown),
                     qPrintable(QStringLiteral("page %1").arg(page)));
        }
        // Only the last thumbnail made current stays highlighted; each earlier one is switched
        // off.
        QCOMPARE(highlightedPages(m_view->thumbnailItems()), QList<int>{8});
    }

    void newSceneLeavesNothingHighlighted()
    {
        m_panel->syncCurrentThumbnail(m_view->thumbnailItems(), 4);
        DocumentView other;
        QVERIFY(other.open(leaftest::fixture("short-text.pdf")));
        // A new scene clears both the highlight on the old items and the view's current thumbnail.
        m_panel->setThumbnailScene(other.thumbnailsScene());
        QVERIFY(highlightedPages(m_view->thumbnailItems()).isEmpty());
        QCOMPARE(m_panel->thumbnailView()->currentThumbnail(), nullptr);
        QCOMPARE(m_panel->thumbnailView()->scene(), other.thumbnailsScene());
        // The scene is detached before the local view goes out of scope at the end of the test.
        m_panel->setThumbnailScene(nullptr);
    }

    void nullThumbnailSwitchesTheHighlightOff()
    {
        ThumbnailView* view = m_panel->thumbnailView();
        // Null is accepted even when nothing is current yet.
        view->setCurrentThumbnail(nullptr);
        QCOMPARE(view->currentThumbnail(), nullptr);
        view->setCurrentThumbnail(m_view->thumbnailItems().at(1));
        view->setCurrentThumbnail(nullptr);
        QVERIFY(highlightedPages(m_view->thumbnailItems()).isEmpty());
        QCOMPARE(view->currentThumbnail(), nullptr);
    }

    // The document view deletes its thumbnails when it opens another document.
    void thumbnailsDeletedByTheViewAreForgotten()
    {
        // Page 2's item is current when the reopen deletes it, and the sync that follows must work
        // with the new items alone.
        m_panel->syncCurrentThumbnail(m_view->thumbnailItems(), 2);
        QVERIFY(m_view->open(leaftest::fixture("short-text.pdf")));
        m_panel->setThumbnailScene(m_view->thumbnailsScene());
        m_panel->syncCurrentThumbnail(m_view->thumbnailItems(), 1);
        QCOMPARE(highlightedPages(m_view->thumbnailItems()), QList<int>{1});
    }

    void thumbnailViewLooksThin()
    {
        ThumbnailView* view = m_panel->thumbnailView();
        QCOMPARE(view->frameShape(), QFrame::NoFrame);
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view->alignment(), Qt::AlignHCenter | Qt::AlignTop);
        QCOMPARE(view->verticalScrollBar()->width(), 8);
    }

    void resultClicksReachThePanel()
    {
        // One top-level item holds three result rows whose PageRole values are pages 1 to 3; the
        // persistent index picks row 2, which is page 3.
        QStandardItemModel model;
        auto* view = new QStandardItem;
        model.appendRow(view);
        for (int page = 1; page <= 3; ++page) {
            auto* result = new QStandardItem;
            result->setData(page, vellum::SearchModel::PageRole);
            view->appendRow(result);
        }
        const QPersistentModelIndex result(model.index(2, 0, model.index(0, 0)));
        m_panel->showSearchResults();
        SearchResultsTable* table = m_panel->resultsTable();
        // The source function hands the table the top-level item as the parent of the rows it
        // lists.
        table->setSource(&model, [&model] { return model.index(0, 0); });
        table->setFollowing(true);
        QSignalSpy activated(m_panel.get(), &LeftPanel::searchResultActivated);
        // The click lands in column 1 of table row 2, and the signal must carry the source model's
        // index for that same result.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(2, 1)).center());
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).value<QPersistentModelIndex>(), result);

        // Clearing the results through the panel empties the table that it owns.
        m_panel->clearSearchResults();
        QCOMPARE(table->rowCount(), 0);
    }

    // Press, release and move are swallowed, so the border cannot be dragged; double clicks, enter
    // and paint events pass through the filter.
    void splitterSwallowsOnlyMouseDrags_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("swallowed");
        QTest::newRow("press") << int(QEvent::MouseButtonPress) << true;
        QTest::newRow("release") << int(QEvent::MouseButtonRelease) << true;
        QTest::newRow("move") << int(QEvent::MouseMove) << true;
        QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << false;
        QTest::newRow("enter") << int(QEvent::Enter) << false;
        QTest::newRow("paint") << int(QEvent::Paint) << false;
    }

    void splitterSwallowsOnlyMouseDrags()
    {
        QFETCH(int, type);
        QFETCH(bool, swallowed);
        NoDragFilter splitter(Qt::Horizontal);
        QObject anyObject;
        // Enter and paint are not mouse events, so they are sent as plain QEvent objects; the
        // other types are sent as mouse events with the left button down.
        if (type == QEvent::Paint || type == QEvent::Enter) {
            QEvent event{QEvent::Type(type)};
            QCOMPARE(splitter.eventFilter(&anyObject, &event), swallowed);
        } else {
            QMouseEvent event(QEvent::Type(type), QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCOMPARE(splitter.eventFilter(&anyObject, &event), swallowed);
        }
    }

    // Requests keep coming every few milliseconds: a timer that restarted on each would never run out.
    void schedulerCoalescesABurst()
    {
        // The interval is 50 ms, and requests arrive every 5 ms from the timer, after two
        // immediate ones, so a timer that restarted on each request would never fire.
        SearchRefreshScheduler scheduler(50, nullptr);
        QSignalSpy refreshed(&scheduler, &SearchRefreshScheduler::refreshRequested);
        QTimer requests;
        requests.setInterval(5);
        connect(&requests, &QTimer::timeout, &scheduler, &SearchRefreshScheduler::requestRefresh);

        QElapsedTimer clock;
        clock.start();
        scheduler.requestRefresh();
        scheduler.requestRefresh();
        requests.start();
        QVERIFY(refreshed.wait(2000));
        requests.stop();
        // Exactly one refresh comes out of the burst; the 45 ms floor leaves a little slack below
        // the 50 ms interval for timer precision.
        QCOMPARE(refreshed.size(), 1);
        QVERIFY2(clock.elapsed() >= 45, qPrintable(QString::number(clock.elapsed())));

        // A request after it starts the next interval.
        scheduler.requestRefresh();
        QVERIFY(refreshed.wait(2000));
        QCOMPARE(refreshed.size(), 2);
    }

private:
    std::unique_ptr<DocumentView> m_view;
    std::unique_ptr<LeftPanel> m_panel;
};

QTEST_MAIN(TestLeftPanel)
#include "tst_leftpanel.moc"
