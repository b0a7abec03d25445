#include "searchresultsmodel.h"
#include "searchresultstable.h"

#include "view/searchmodel.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>

using vellum::SearchModel;

namespace {

// A search model stand-in: one view's row at the top, its results below it, each with the search model's
// roles. A result's rectangle tells it from the others of its page.
class Results
{
public:
    Results() { m_model.appendRow(new QStandardItem(QStringLiteral("view"))); }

    QStandardItemModel& model() { return m_model; }
    QModelIndex root() const { return m_model.index(0, 0); }
    QStandardItem* rootItem() { return m_model.item(0); }

    // Files results at a row of the view's list, as the search model does when a page's matches come.
    void insert(int row, int count, int page, const QString& text = QString())
    {
        QList<QStandardItem*> items;
        for (int i = 0; i < count; ++i) {
            auto* item = new QStandardItem;
            item->setData(page, SearchModel::PageRole);
            item->setData(QRectF(10, 10 + 20 * (m_next++), 30, 10), SearchModel::RectRole);
            item->setData(QStringLiteral("zebra"), SearchModel::SearchTextRole);
            item->setData(text, SearchModel::SurroundingTextRole);
            items << item;
        }
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            rootItem()->insertRow(row, items.at(i));
        }
    }
    void append(int count, int page, const QString& text = QString())
    {
        insert(rootItem()->rowCount(), count, page, text);
    }
    QModelIndex at(int row) const { return m_model.index(row, 0, root()); }
    void setText(int row, const QString& text, int role = SearchModel::SurroundingTextRole)
    {
        m_model.setData(at(row), text, role);
    }
    // The view cleared its results: its row goes.
    void clear() { m_model.removeRow(0); }

private:
    QStandardItemModel m_model;
    int m_next = 0;
};

QString shownText(const QAbstractItemView& table, int row, int column = 1)
{
    return table.model()->index(row, column).data().toString();
}

QPersistentModelIndex resultOf(const QAbstractItemView& table, int row)
{
    return table.model()->index(row, 1).data(Qt::UserRole).value<QPersistentModelIndex>();
}

// What a tooltip shows: its text read as rich text when it looks like markup, as plain text otherwise.
QString renderedToolTip(const QString& toolTip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(toolTip)) {
        document.setHtml(toolTip);
    } else {
        document.setPlainText(toolTip);
    }
    return document.toPlainText();
}

} // namespace

class TestSearchResultsTable : public QObject
{
    Q_OBJECT

    // Follows the stand-in with these results of page 1 onwards, one a page.
    void follow(int count)
    {
        for (int page = 1; page <= count; ++page) {
            m_results->append(1, page);
        }
        m_table->setFollowing(true);
        QCOMPARE(m_table->rowCount(), count);
    }

    void clickRow(int row)
    {
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {},
                          m_table->visualRect(m_table->model()->index(row, 1)).center());
    }

    int rowsOnScreen() const
    {
        return m_table->viewport()->height() / m_table->verticalHeader()->defaultSectionSize() + 2;
    }

private slots:
    void init()
    {
        m_results = std::make_unique<Results>();
        m_table = std::make_unique<SearchResultsTable>();
        m_table->setSource(&m_results->model(), [results = m_results.get()] { return results->root(); });
        m_table->resize(200, 400);
        m_table->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_table.get()));
    }

    void cleanup()
    {
        m_table.reset();
        m_results.reset();
    }

    void looksAsAResultsList()
    {
        QCOMPARE(m_table->model()->columnCount(), 2);
        QCOMPARE(m_table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Page"));
        QCOMPARE(m_table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Result"));
        QVERIFY(m_table->verticalHeader()->isHidden());
        QCOMPARE(m_table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        QCOMPARE(m_table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(m_table->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    void rowsCarryPageTextAndResult()
    {
        m_results->append(1, 12, QStringLiteral("a zebra watched"));
        m_table->setFollowing(true);
        QCOMPARE(m_table->rowCount(), 1);
        QCOMPARE(shownText(*m_table, 0, 0), QStringLiteral("12"));
        QCOMPARE(shownText(*m_table, 0), QStringLiteral("a zebra watched"));
        for (int column = 0; column < 2; ++column) {
            QCOMPARE(m_table->model()->index(0, column).data(Qt::UserRole).value<QPersistentModelIndex>(),
                     QPersistentModelIndex(m_results->at(0)));
        }
    }

    // The text around the match, else the matched text, else the search text while neither has come.
    void textFallsBack_data()
    {
        QTest::addColumn<QString>("surrounding");
        QTest::addColumn<QString>("matched");
        QTest::addColumn<QString>("shown");
        QTest::newRow("surrounding") << "a zebra watched"
                                     << "zebra"
                                     << "a zebra watched";
        QTest::newRow("matched only") << ""
                                      << "Zebra"
                                      << "Zebra";
        QTest::newRow("neither yet") << ""
                                     << ""
                                     << "zebra";
    }

    void textFallsBack()
    {
        QFETCH(QString, surrounding);
        QFETCH(QString, matched);
        QFETCH(QString, shown);
        m_results->append(1, 3, surrounding);
        m_results->setText(0, matched, SearchModel::MatchedTextRole);
        m_table->setFollowing(true);
        QCOMPARE(shownText(*m_table, 0), shown);
    }

    // Document text is shown as it stands, in the cell and in its tooltip.
    void textIsPlain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << QStringLiteral("<b>bold</b> & <i>x</i>");
        QTest::newRow("image tag") << QStringLiteral("<img src=\"file:///etc/passwd\">");
        QTest::newRow("entity") << QStringLiteral("&lt;not a tag&gt;");
        QTest::newRow("comparison") << QStringLiteral("a < b > c");
    }

    void textIsPlain()
    {
        QFETCH(QString, text);
        m_results->append(1, 1, text);
        m_table->setFollowing(true);
        QCOMPARE(shownText(*m_table, 0), text);
        QCOMPARE(renderedToolTip(m_table->model()->index(0, 1).data(Qt::ToolTipRole).toString()), text);
    }

    // A row keeps the longer text it showed for its result while only a part of it comes again.
    void heldText_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("shown");

        const QString line = QStringLiteral("A zebra and a gnu shared the watering hole");
        QTest::newRow("surrounding text evicted") << line << "" << line;
        QTest::newRow("search text before any text arrived") << "" << line << line;
        QTest::newRow("longer text replaces") << line << line + " at dusk" << line + " at dusk";
        QTest::newRow("text not part of the held one") << line << "Zebra crossing"
                                                       << "Zebra crossing";
    }

    void heldText()
    {
        QFETCH(QString, held);
        QFETCH(QString, update);
        QFETCH(QString, shown);
        m_results->append(1, 5, held);
        m_table->setFollowing(true);
        shownText(*m_table, 0);
        m_results->setText(0, update);
        m_table->refresh();
        QCOMPARE(shownText(*m_table, 0), shown);
        QCOMPARE(renderedToolTip(m_table->model()->index(0, 1).data(Qt::ToolTipRole).toString()), shown);
    }

    // Another result filed above takes the row: it shows its own text, not the one the row held.
    void heldTextBelongsToItsResult()
    {
        m_results->append(1, 5, QStringLiteral("A zebra and a gnu"));
        m_table->setFollowing(true);
        QCOMPARE(shownText(*m_table, 0), QStringLiteral("A zebra and a gnu"));
        m_results->insert(0, 1, 5);
        m_table->refresh();
        QCOMPARE(shownText(*m_table, 0), QStringLiteral("zebra"));
        QCOMPARE(shownText(*m_table, 1), QStringLiteral("A zebra and a gnu"));
    }

    // What the source files is listed at the next refresh, in one insertion for each run of rows; until
    // then each row still shows its result.
    void filedRowsAreListedAtTheRefresh()
    {
        follow(5);
        QSignalSpy inserted(m_table->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(m_table->model(), &QAbstractItemModel::modelReset);
        QSignalSpy wanted(m_table.get(), &SearchResultsTable::refreshWanted);
        m_results->insert(2, 3, 2);
        m_results->insert(0, 2, 1);
        m_results->append(4, 9);
        m_results->insert(2, 1, 1);
        QVERIFY(wanted.size() > 0);
        QCOMPARE(m_table->rowCount(), 5);
        QCOMPARE(inserted.size(), 0);
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(shownText(*m_table, row, 0), QString::number(row + 1));
        }

        m_table->refresh();
        QCOMPARE(m_table->rowCount(), 15);
        QCOMPARE(reset.size(), 0);
        // Above the first row, inside the list, at its end.
        QCOMPARE(inserted.size(), 3);
        for (int row = 0; row < 15; ++row) {
            QCOMPARE(resultOf(*m_table, row), QPersistentModelIndex(m_results->at(row)));
        }
    }

    void clickGoesToTheResult_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("page") << 0;
        QTest::newRow("text") << 1;
    }

    void clickGoesToTheResult()
    {
        QFETCH(int, column);
        follow(3);
        QSignalSpy activated(m_table.get(), &SearchResultsTable::resultActivated);
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {},
                          m_table->visualRect(m_table->model()->index(1, column)).center());
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).value<QPersistentModelIndex>(),
                 QPersistentModelIndex(m_results->at(1)));
    }

    // The current row acts like a click, whichever key made it current; Return and Enter go to it again.
    void keyboardGoesToTheResult_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<int>>("activatedRows");
        QTest::addColumn<int>("currentRow");
        QTest::newRow("down") << QList<int>{Qt::Key_Down} << QList<int>{2} << 2;
        QTest::newRow("up twice") << QList<int>{Qt::Key_Up, Qt::Key_Up} << QList<int>{0} << 0;
        QTest::newRow("page down") << QList<int>{Qt::Key_PageDown} << QList<int>{4} << 4;
        QTest::newRow("return") << QList<int>{Qt::Key_Return} << QList<int>{1} << 1;
        QTest::newRow("keypad enter after down")
            << QList<int>{Qt::Key_Down, Qt::Key_Enter} << QList<int>{2, 2} << 2;
        QTest::newRow("across the row changes nothing") << QList<int>{Qt::Key_Right} << QList<int>{} << 1;
    }

    void keyboardGoesToTheResult()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, activatedRows);
        QFETCH(int, currentRow);
        follow(5);
        m_table->setCurrentIndex(m_table->model()->index(1, 0));
        m_table->setFocus();
        QSignalSpy activated(m_table.get(), &SearchResultsTable::resultActivated);
        for (const int key : keys) {
            QTest::keyClick(m_table.get(), Qt::Key(key),
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
        QList<int> rows;
        for (const QList<QVariant>& arguments : std::as_const(activated)) {
            rows << arguments.at(0).value<QPersistentModelIndex>().row();
        }
        QCOMPARE(rows, activatedRows);
        QCOMPARE(m_table->currentIndex().row(), currentRow);
    }

    // A key pressed while rows filed above are not listed yet goes to the result after the one shown.
    void keyBeforeTheRefreshGoesToTheNextResult()
    {
        follow(5);
        clickRow(2);
        m_table->setFocus();
        m_results->insert(0, 40, 1);
        QSignalSpy activated(m_table.get(), &SearchResultsTable::resultActivated);
        QTest::keyClick(m_table.get(), Qt::Key_Down);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).value<QPersistentModelIndex>(),
                 QPersistentModelIndex(m_results->at(43)));
        m_table->refresh();
        QCOMPARE(m_table->currentIndex().row(), 43);
        QCOMPARE(m_table->currentResult(), QPersistentModelIndex(m_results->at(43)));
    }

    // A search that began on a later page files the earlier pages' results above the ones shown first.
    void selectionStaysOnItsResult_data()
    {
        QTest::addColumn<int>("above");
        QTest::addColumn<int>("below");
        QTest::newRow("rows filed above") << 3 << 0;
        QTest::newRow("rows filed below") << 0 << 4;
        QTest::newRow("both") << 300 << 300;
    }

    void selectionStaysOnItsResult()
    {
        QFETCH(int, above);
        QFETCH(int, below);
        follow(2);
        clickRow(0);
        const QPersistentModelIndex result(m_results->at(0));
        m_results->insert(0, above, 1);
        m_results->append(below, 9);
        m_table->refresh();
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().row(), above);
        QCOMPARE(m_table->currentIndex().row(), above);
        QCOMPARE(m_table->currentResult(), result);
    }

    // The view's results cleared: nothing is listed or selected, and a click on where a row was does nothing.
    void clearedResultsLeaveNothing()
    {
        follow(3);
        clickRow(1);
        const QRect wasAt = m_table->visualRect(m_table->model()->index(1, 1));
        m_results->clear();
        QCOMPARE(m_table->rowCount(), 0);
        QVERIFY(!m_table->currentIndex().isValid());
        QVERIFY(!m_table->currentResult().isValid());
        QSignalSpy activated(m_table.get(), &SearchResultsTable::resultActivated);
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, wasAt.center());
        m_table->onClicked(QModelIndex());
        QCOMPARE(activated.size(), 0);
    }

    // Hundreds of results filed above leave the selected row where it was on screen, or else the top row
    // of a list scrolled down; a list at its top shows the new rows.
    void rowsStayWhereTheyWereOnScreen_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<int>("scrolledTo");
        QTest::addColumn<int>("keptRow"); // -1: the list stays at its top
        QTest::newRow("selected row") << true << 0 << 2;
        QTest::newRow("selected row, scrolled down") << true << 100 << 102;
        QTest::newRow("top row of a list scrolled down") << false << 100 << 100;
        QTest::newRow("list at its top") << false << 0 << -1;
    }

    void rowsStayWhereTheyWereOnScreen()
    {
        QFETCH(bool, select);
        QFETCH(int, scrolledTo);
        QFETCH(int, keptRow);
        follow(200);
        m_table->scrollTo(m_table->model()->index(scrolledTo, 0), QAbstractItemView::PositionAtTop);
        if (select) {
            clickRow(keptRow);
        }
        const QPersistentModelIndex kept(keptRow >= 0 ? m_results->at(keptRow) : QModelIndex());
        const int top = keptRow >= 0 ? m_table->visualRect(m_table->model()->index(keptRow, 1)).top() : 0;

        m_results->insert(0, 400, 1);
        m_table->refresh();
        QCOMPARE(m_table->rowCount(), 600);
        if (keptRow < 0) {
            QCOMPARE(m_table->rowAt(0), 0);
            QCOMPARE(resultOf(*m_table, 0), QPersistentModelIndex(m_results->at(0)));
            return;
        }
        QCOMPARE(kept.row(), keptRow + 400);
        QCOMPARE(m_table->visualRect(m_table->model()->index(kept.row(), 1)).top(), top);
        QCOMPARE(m_table->currentIndex().row(), select ? kept.row() : -1);
    }

    // However many results the list holds, a refresh reads and changes no more rows than a few screens
    // hold.
    void refreshReadsWhatIsOnScreen()
    {
        for (int page = 1; page <= 20000; ++page) {
            m_results->append(1, page);
        }
        m_table->setFollowing(true);
        m_table->scrollTo(m_table->model()->index(10000, 0), QAbstractItemView::PositionAtTop);
        clickRow(m_table->rowAt(0) + 3);
        QCoreApplication::processEvents();
        SearchResultsModel* model = m_table->resultsModel();
        QSignalSpy changed(m_table->model(), &QAbstractItemModel::dataChanged);

        for (int step = 0; step < 5; ++step) {
            m_results->insert(0, 100, 1);
            m_results->setText(5, QStringLiteral("a zebra watched"));
            const qint64 read = model->rowsRead();
            changed.clear();
            m_table->refresh();
            // The rows on screen, and a screen (of 50 rows at least) below and above them.
            QVERIFY2(model->rowsRead() - read <= 3 * qMax(50, rowsOnScreen()),
                     qPrintable(QString::number(model->rowsRead() - read)));
            QCOMPARE(changed.size(), 1);
            const QModelIndex topLeft = changed.at(0).at(0).value<QModelIndex>();
            const QModelIndex bottomRight = changed.at(0).at(1).value<QModelIndex>();
            QVERIFY(bottomRight.row() - topLeft.row() + 1 <= rowsOnScreen());
        }
        QCOMPARE(m_table->rowCount(), 20500);
    }

    // A list not shown lets go of the search model: nothing it files reaches the list, and following again
    // lists every result with the given one current.
    void notFollowingDoesNothing()
    {
        follow(3);
        SearchResultsModel* model = m_table->resultsModel();
        m_table->setFollowing(false);
        QCOMPARE(m_table->rowCount(), 0);
        QSignalSpy wanted(m_table.get(), &SearchResultsTable::refreshWanted);
        QSignalSpy inserted(m_table->model(), &QAbstractItemModel::rowsInserted);
        const qint64 read = model->rowsRead();
        m_results->insert(0, 50, 1);
        m_results->setText(10, QStringLiteral("a zebra watched"));
        m_table->refresh();
        QCOMPARE(wanted.size() + inserted.size(), 0);
        QCOMPARE(model->rowsRead(), read);

        m_table->setFollowing(true, m_results->at(51));
        QCOMPARE(m_table->rowCount(), 53);
        QCOMPARE(m_table->currentIndex().row(), 51);
        QCOMPARE(m_table->selectionModel()->selectedRows().size(), 1);
        QVERIFY(m_table->viewport()->rect().intersects(m_table->visualRect(m_table->model()->index(51, 1))));
    }

private:
    std::unique_ptr<Results> m_results;
    std::unique_ptr<SearchResultsTable> m_table;
};

QTEST_MAIN(TestSearchResultsTable)
#include "tst_searchresultstable.moc"
