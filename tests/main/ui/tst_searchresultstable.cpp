#include "searchresultstable.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>

namespace {

// Results of a search model stand-in: one row per result.
struct Results
{
    QStandardItemModel model{20, 1};

    QPersistentModelIndex at(int row) { return QPersistentModelIndex(model.index(row, 0)); }

    QList<SearchResultRow> rows(const QList<int>& modelRows, const QString& text)
    {
        QList<SearchResultRow> rows;
        for (const int row : modelRows) {
            rows.append({row + 1, text, at(row)});
        }
        return rows;
    }
};

QString shownText(const QTableWidget& table, int row)
{
    return table.item(row, 1)->text();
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

private slots:
    void init()
    {
        m_results = std::make_unique<Results>();
        m_table = std::make_unique<SearchResultsTable>();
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
        QCOMPARE(m_table->columnCount(), 2);
        QCOMPARE(m_table->horizontalHeaderItem(0)->text(), QStringLiteral("Page"));
        QCOMPARE(m_table->horizontalHeaderItem(1)->text(), QStringLiteral("Result"));
        QVERIFY(m_table->verticalHeader()->isHidden());
        QCOMPARE(m_table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        QCOMPARE(m_table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(m_table->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    void rowsCarryPageTextAndIndex()
    {
        m_table->setResults({{12, QStringLiteral("a zebra watched"), m_results->at(3)}});
        QCOMPARE(m_table->rowCount(), 1);
        QCOMPARE(m_table->item(0, 0)->text(), QStringLiteral("12"));
        QCOMPARE(shownText(*m_table, 0), QStringLiteral("a zebra watched"));
        for (int column = 0; column < 2; ++column) {
            QCOMPARE(m_table->item(0, column)->data(Qt::UserRole).value<QPersistentModelIndex>(),
                     m_results->at(3));
        }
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
        m_table->setResults({{1, text, m_results->at(0)}});
        QCOMPARE(shownText(*m_table, 0), text);
        QCOMPARE(renderedToolTip(m_table->item(0, 1)->toolTip()), text);
    }

    void updatesInPlaceWithoutSignals()
    {
        m_table->setResults(m_results->rows({0, 1, 2, 3, 4}, QStringLiteral("zebra")));
        const QList<QTableWidgetItem*> before = {m_table->item(0, 0), m_table->item(0, 1),
                                                 m_table->item(2, 1)};
        m_table->selectRow(2);

        QSignalSpy itemChanged(m_table.get(), &QTableWidget::itemChanged);
        QSignalSpy selectionChanged(m_table.get(), &QTableWidget::itemSelectionChanged);
        QSignalSpy currentChanged(m_table.get(), &QTableWidget::currentItemChanged);
        QSignalSpy reset(m_table->model(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(m_table->model(), &QAbstractItemModel::rowsRemoved);

        // More rows, then the text of one arrives.
        m_table->setResults(m_results->rows({0, 1, 2, 3, 4, 5, 6}, QStringLiteral("zebra")));
        QList<SearchResultRow> rows = m_results->rows({0, 1, 2, 3, 4, 5, 6}, QStringLiteral("zebra"));
        rows[2].text = QStringLiteral("Three zebras stood still");
        m_table->setResults(rows);

        QCOMPARE(m_table->rowCount(), 7);
        QCOMPARE((QList<QTableWidgetItem*>{m_table->item(0, 0), m_table->item(0, 1), m_table->item(2, 1)}),
                 before);
        QCOMPARE(shownText(*m_table, 2), QStringLiteral("Three zebras stood still"));
        QCOMPARE(m_table->currentRow(), 2);
        QCOMPARE(itemChanged.size() + selectionChanged.size() + currentChanged.size(), 0);
        QCOMPARE(reset.size() + removed.size(), 0);
        QVERIFY(!m_table->signalsBlocked());
    }

    void fewerRowsDropTheRestAndKeepTheSelection_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("selectedAfter"); // -1: none
        QTest::newRow("selected row stays") << 1 << 1;
        QTest::newRow("selected row gone") << 4 << -1;
    }

    void fewerRowsDropTheRestAndKeepTheSelection()
    {
        QFETCH(int, selected);
        QFETCH(int, selectedAfter);
        m_table->setResults(m_results->rows({0, 1, 2, 3, 4}, QStringLiteral("zebra")));
        m_table->selectRow(selected);

        m_table->setResults(m_results->rows({0, 1, 2}, QStringLiteral("zebra")));
        QCOMPARE(m_table->rowCount(), 3);
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        if (selectedAfter < 0) {
            QVERIFY(rows.isEmpty());
        } else {
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().row(), selectedAfter);
        }
    }

    // A row keeps the longer text it shows for the same result while only a part of it comes again.
    void heldText_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("sameResult");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("shown");

        const QString line = QStringLiteral("A zebra and a gnu shared the watering hole");
        QTest::newRow("matched text after the surrounding one") << line << true << "zebra" << line;
        QTest::newRow("search text before any text arrived") << "zebra" << true << line << line;
        QTest::newRow("longer text replaces") << line << true << line + " at dusk" << line + " at dusk";
        QTest::newRow("text not part of the held one") << line << true << "Zebra"
                                                       << "Zebra";
        QTest::newRow("another result in the row") << line << false << "zebra"
                                                   << "zebra";
    }

    void heldText()
    {
        QFETCH(QString, held);
        QFETCH(bool, sameResult);
        QFETCH(QString, update);
        QFETCH(QString, shown);
        m_table->setResults({{5, held, m_results->at(4)}});
        m_table->setResults({{5, update, m_results->at(sameResult ? 4 : 5)}});
        QCOMPARE(shownText(*m_table, 0), shown);
        QCOMPARE(renderedToolTip(m_table->item(0, 1)->toolTip()), shown);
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
        m_table->setResults(m_results->rows({0, 1, 2}, QStringLiteral("zebra")));
        QSignalSpy activated(m_table.get(), &SearchResultsTable::resultActivated);
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {},
                          m_table->visualItemRect(m_table->item(1, column)).center());
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).value<QPersistentModelIndex>(), m_results->at(1));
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
        m_table->setResults(m_results->rows({0, 1, 2, 3, 4}, QStringLiteral("zebra")));
        m_table->setCurrentCell(1, 0);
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
        QCOMPARE(m_table->currentRow(), currentRow);
    }

    // A search that began on a later page files the earlier pages' results above the ones shown first.
    void selectionStaysOnItsResult_data()
    {
        QTest::addColumn<QList<int>>("after");  // model rows; the selected result is model row 3
        QTest::addColumn<int>("selectedAfter"); // -1: none
        QTest::newRow("rows filed above") << QList<int>{0, 1, 2, 3, 4, 5} << 3;
        QTest::newRow("rows filed below") << QList<int>{3, 4, 5, 6} << 0;
        QTest::newRow("result gone") << QList<int>{0, 1, 2, 4} << -1;
    }

    void selectionStaysOnItsResult()
    {
        QFETCH(QList<int>, after);
        QFETCH(int, selectedAfter);
        m_table->setResults(m_results->rows({3, 4}, QStringLiteral("zebra")));
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {},
                          m_table->visualItemRect(m_table->item(0, 1)).center());

        m_table->setResults(m_results->rows(after, QStringLiteral("zebra")));
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        if (selectedAfter < 0) {
            QVERIFY(rows.isEmpty());
            QCOMPARE(m_table->currentRow(), -1);
        } else {
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().row(), selectedAfter);
            QCOMPARE(m_table->currentRow(), selectedAfter);
            QCOMPARE(m_table->item(selectedAfter, 1)->data(Qt::UserRole).value<QPersistentModelIndex>(),
                     m_results->at(3));
        }
    }

    // Hundreds of results filed above the selected one leave it where it was on screen.
    void selectedRowStaysWhereItWasOnScreen()
    {
        m_results->model.setRowCount(600);
        QList<int> later;
        QList<int> all;
        for (int row = 0; row < 600; ++row) {
            all << row;
            if (row >= 400) {
                later << row;
            }
        }
        m_table->setResults(m_results->rows(later, QStringLiteral("zebra")));
        QTableWidgetItem* clicked = m_table->item(2, 1);
        const QRect before = m_table->visualItemRect(clicked);
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, before.center());

        m_table->setResults(m_results->rows(all, QStringLiteral("zebra")));
        QCOMPARE(m_table->currentRow(), 402);
        QCOMPARE(m_table->visualItemRect(m_table->item(402, 1)).top(), before.top());
    }

    void clickOnAClearedResultDoesNothing()
    {
        m_table->setResults(m_results->rows({0, 1, 2}, QStringLiteral("zebra")));
        m_results->model.removeRows(0, 3);
        QSignalSpy activated(m_table.get(), &SearchResultsTable::resultActivated);
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {},
                          m_table->visualItemRect(m_table->item(1, 1)).center());
        m_table->onItemClicked(nullptr);
        QCOMPARE(activated.size(), 0);
    }

private:
    std::unique_ptr<Results> m_results;
    std::unique_ptr<SearchResultsTable> m_table;
};

QTEST_MAIN(TestSearchResultsTable)
#include "tst_searchresultstable.moc"
