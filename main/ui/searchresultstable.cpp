#include "searchresultstable.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextDocument>

namespace {

enum Column
{
    PageColumn = 0,
    TextColumn = 1
};

QTableWidgetItem* itemOrNew(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    return item;
}

QPersistentModelIndex indexOf(const QTableWidgetItem* item)
{
    return item->data(Qt::UserRole).value<QPersistentModelIndex>();
}

} // namespace

SearchResultsTable::SearchResultsTable(QWidget* parent) : QTableWidget(0, 2, parent)
{
    setHorizontalHeaderLabels({tr("Page"), tr("Result")});
    horizontalHeader()->setSectionResizeMode(PageColumn, QHeaderView::ResizeToContents);
    // Sized to the rows on screen: measuring a thousand more at every change held the window while a
    // search filled the list.
    horizontalHeader()->setResizeContentsPrecision(0);
    horizontalHeader()->setSectionResizeMode(TextColumn, QHeaderView::Stretch);
    horizontalHeader()->setSectionsClickable(false);
    verticalHeader()->hide();

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);

    setStyleSheet(QStringLiteral(
        "QTableWidget { background-color: white; alternate-background-color: #f4f5f5; border: none; "
        "outline: 0; gridline-color: #F0F0F0; }"
        "QTableWidget::item { padding: 5px; color: #333333; border: 1px solid transparent; }"
        "QTableWidget::item:selected { background-color: #2a65d9; color: white; border: 1px solid "
        "transparent; }"
        "QHeaderView::section { background-color: white; padding: 4px; border: none; border-bottom: 1px "
        "solid #DCDCDC; border-right: 1px solid #DCDCDC; font-size: 12px; font-weight: normal; color: "
        "black; }"));

    connect(this, &QTableWidget::itemClicked, this, &SearchResultsTable::onItemClicked);
}

void SearchResultsTable::clearResults()
{
    setRowCount(0);
}

void SearchResultsTable::setResults(const QList<SearchResultRow>& rows)
{
    const bool wasBlocked = blockSignals(true);
    const int current = currentRow();
    const QTableWidgetItem* currentPageItem = current >= 0 ? item(current, PageColumn) : nullptr;
    const QPersistentModelIndex result = currentResult();
    const bool currentShown =
        currentPageItem != nullptr && viewport()->rect().intersects(visualItemRect(currentPageItem));
    int currentAfter = -1;

    setRowCount(int(rows.size()));

    for (int i = 0; i < rows.size(); ++i) {
        const SearchResultRow& row = rows.at(i);
        if (currentAfter < 0 && result.isValid() && row.index == result) {
            currentAfter = i;
        }

        // A row that already shows this result is left alone unless its text changes: the list is set
        // whole many times while a search runs.
        QTableWidgetItem* pageItem = itemOrNew(this, i, PageColumn);
        QTableWidgetItem* textItem = itemOrNew(this, i, TextColumn);
        // The two items of a row are always set together, so the text item's result is the row's.
        if (indexOf(textItem) == row.index && textItem->text().contains(row.text, Qt::CaseSensitive)) {
            continue;
        }

        const QVariant index = QVariant::fromValue(row.index);
        pageItem->setData(Qt::DisplayRole, QString::number(row.page));
        pageItem->setData(Qt::UserRole, index);

        const QString& text = row.text;
        textItem->setData(Qt::DisplayRole, text);
        // Document text is never read as markup: the tooltip gets it escaped.
        textItem->setData(Qt::ToolTipRole,
                          text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
        textItem->setData(Qt::UserRole, index);
    }

    if (currentAfter >= 0) {
        // Selected where it is now without scrolling to it: the list moves only to keep it in its place.
        const bool autoScrolls = hasAutoScroll();
        setAutoScroll(false);
        selectRow(currentAfter);
        setAutoScroll(autoScrolls);
        if (currentShown && currentAfter != current) {
            // The bar's range follows the new row count only once the delayed layout has run.
            executeDelayedItemsLayout();
            QScrollBar* bar = verticalScrollBar();
            const int step = verticalScrollMode() == ScrollPerItem ? 1 : rowHeight(currentAfter);
            bar->setValue(bar->value() + (currentAfter - current) * step);
        }
    } else if (current >= 0) {
        clearSelection();
        selectionModel()->clearCurrentIndex();
    }
    blockSignals(wasBlocked);
}

QPersistentModelIndex SearchResultsTable::currentResult() const
{
    const int current = currentRow();
    const QTableWidgetItem* pageItem = current >= 0 ? item(current, PageColumn) : nullptr;
    return pageItem != nullptr ? indexOf(pageItem) : QPersistentModelIndex();
}

void SearchResultsTable::onItemClicked(QTableWidgetItem* item)
{
    if (item == nullptr) {
        return;
    }
    const QPersistentModelIndex index = indexOf(item);
    if (index.isValid()) {
        emit resultActivated(index);
    }
}

void SearchResultsTable::keyPressEvent(QKeyEvent* event)
{
    const int before = currentRow();
    QTableWidget::keyPressEvent(event);
    const bool confirmed = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (confirmed || currentRow() != before) {
        onItemClicked(currentItem());
    }
    if (confirmed && currentItem() != nullptr) {
        event->accept();
    }
}
