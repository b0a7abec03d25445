/*
 * Drives a SearchResultsModel from a table view. refresh() flushes the model's pending rows,
 * shifts the scroll bar by as many rows as were inserted above an anchor row so that row stays put
 * on screen, then reads ahead the texts near the screen. setFollowing() switches following and
 * keeps the scroll position across a pause. Clicks, keyboard moves and Return or Enter report the
 * current row's source result through resultActivated.
 */
#include "searchresultstable.h"

#include "searchresultsmodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include <utility>

namespace {

enum Column
{
    PageColumn = 0,
    TextColumn = 1
};

// Rows a screen counts at least, for the texts read ahead of scrolling.
constexpr int kMinimumRowsShown = 50;

} // namespace

SearchResultsTable::SearchResultsTable(QWidget* parent) : QTableView(parent)
{
    // The model is a child of the table and its only model; its change signal is passed on so an
    // owner can schedule refresh().
    m_model = new SearchResultsModel(this);
    setModel(m_model);
    connect(m_model, &SearchResultsModel::sourceChanged, this, &SearchResultsTable::refreshWanted);

    horizontalHeader()->setSectionResizeMode(PageColumn, QHeaderView::ResizeToContents);
    // Sized to the rows on screen (sizeHintForColumn): measuring more at every change held the window
    // while a search filled the list.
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
        "QTableView { background-color: white; alternate-background-color: #f4f5f5; border: none; "
        "outline: 0; gridline-color: #F0F0F0; }"
        "QTableView::item { padding: 5px; color: #333333; border: 1px solid transparent; }"
        "QTableView::item:selected { background-color: #2a65d9; color: white; border: 1px solid "
        "transparent; }"
        "QHeaderView::section { background-color: white; padding: 4px; border: none; border-bottom: 1px "
        "solid #DCDCDC; border-right: 1px solid #DCDCDC; font-size: 12px; font-weight: normal; color: "
        "black; }"));

    connect(this, &QAbstractItemView::clicked, this, &SearchResultsTable::onClicked);
}

void SearchResultsTable::setSource(QAbstractItemModel* source, std::function<QModelIndex()> root)
{
    m_model->setSource(source, std::move(root));
}

bool SearchResultsTable::isFollowing() const
{
    return m_model->isFollowing();
}

void SearchResultsTable::setFollowing(bool on, const QModelIndex& current)
{
    // An unchanged state does nothing, so a repeated call neither relists nor scrolls.
    if (on == m_model->isFollowing()) {
        return;
    }
    if (!on) {
        // The scroll value is taken before the model lets go, since the emptied list leaves the
        // bar no range.
        m_heldScroll = verticalScrollBar()->value();
        m_model->setFollowing(false);
        return;
    }
    m_model->setFollowing(true);
    // Back where it was, as far as the rows listed now reach.
    executeDelayedItemsLayout();
    // The delayed layout runs first so the bar's range already covers the relisted rows; the value
    // is clamped to it, and the held value goes back to 0.
    verticalScrollBar()->setValue(std::exchange(m_heldScroll, 0));
    // The current result is looked up only after relisting; a result that is not listed leaves the
    // selection as the reset left it.
    const int row = m_model->rowOf(current);
    if (row >= 0) {
        const QModelIndex index = m_model->index(row, PageColumn);
        selectionModel()->setCurrentIndex(index,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
}

void SearchResultsTable::clearResults()
{
    m_model->setFollowing(false);
    // The held scroll is dropped, so the next start begins at the top.
    m_heldScroll = 0;
}

QPair<int, int> SearchResultsTable::shownRows() const
{
    const int count = m_model->rowCount();
    if (count == 0) {
        return {0, -1};
    }
    // rowAt() gives -1 where no row is, so the top clamps to 0.
    const int first = qMax(0, rowAt(0));
    int last = rowAt(viewport()->height() - 1);
    if (last < 0) {
        // Below the last row, or no room laid out yet.
        const int rowHeight = qMax(1, verticalHeader()->defaultSectionSize());
        // Estimates the last row from the viewport and default row heights, with floors of one
        // against division by zero and an empty range. Example: 300 px at 30 px per row from row 0
        // gives min(count-1, 11).
        last = qMin(count - 1, first + qMax(1, viewport()->height() / rowHeight + 1));
    }
    return {first, last};
}

void SearchResultsTable::refresh()
{
    // Reset first, so a refresh while not following reports no rows read.
    m_rowsReadByLastRefresh = 0;
    if (!m_model->isFollowing()) {
        return;
    }
    const qint64 readBefore = m_model->rowsRead();
    QScrollBar* bar = verticalScrollBar();
    const auto [top, bottom] = shownRows();
    const int current = currentIndex().row();
    // What keeps its place on screen while rows come above it.
    int anchor = -1;
    // The current row anchors when on screen, else the top row once scrolled down; at the very top
    // nothing is anchored and new rows above simply appear.
    if (current >= 0 && current >= top && current <= bottom) {
        anchor = current;
    } else if (bar->value() > 0 && top <= bottom) {
        anchor = top;
    }
    // Taken before flush(), whose insertions may shift the bar.
    const int scrolled = bar->value();

    const QList<SearchResultsModel::Run> runs = m_model->flush();
    // Example: anchor 5 with runs {2,2},{7,3} becomes row 10, so moved is 5.
    const int moved = anchor >= 0 ? SearchResultsModel::rowAfter(anchor, runs) - anchor : 0;
    if (moved > 0) {
        // The bar's range follows the new row count only once the delayed layout has run.
        executeDelayedItemsLayout();
        // Per-item scrolling counts rows; per-pixel scrolling takes each row as the default
        // section height.
        const int step = verticalScrollMode() == ScrollPerItem ? 1 : verticalHeader()->defaultSectionSize();
        bar->setValue(scrolled + moved * step);
    }

    // The rows on screen are measured again after the scroll.
    const auto [first, last] = shownRows();
    // Rows on screen are told their texts may have changed only when the source reported such
    // changes.
    if (m_model->takeTextsChanged()) {
        m_model->textsChanged(first, last);
    }
    // The texts of the rows on screen, then of a screen below and above, so that scrolling finds them.
    const int screen = qMax(kMinimumRowsShown, last - first + 1);
    m_model->prefetchTexts(first, last + screen);
    m_model->prefetchTexts(first - screen, first - 1);
    m_rowsReadByLastRefresh = m_model->rowsRead() - readBefore;
}

int SearchResultsTable::rowCount() const
{
    return m_model->rowCount();
}

QPersistentModelIndex SearchResultsTable::currentResult() const
{
    const QModelIndex current = currentIndex();
    // Kept persistent, so it follows its result as the search model moves rows.
    return QPersistentModelIndex(current.isValid() ? m_model->sourceIndex(current.row()) : QModelIndex());
}

int SearchResultsTable::sizeHintForColumn(int column) const
{
    const auto [first, last] = shownRows();
    int hint = 0;
    // Only the rows shownRows() reports are measured; with no rows the loop is skipped and the
    // hint stays 0.
    for (int row = first; row <= last; ++row) {
        hint = qMax(hint, sizeHintForIndex(m_model->index(row, column)).width());
    }
    // One pixel more for the grid line when the grid is shown.
    return showGrid() ? hint + 1 : hint;
}

void SearchResultsTable::onClicked(const QModelIndex& index)
{
    if (!index.isValid()) {
        return;
    }
    // The row is mapped through the pending runs, so a row not yet refreshed still activates the
    // result it shows.
    const QModelIndex result = m_model->sourceIndex(index.row());
    if (result.isValid()) {
        emit resultActivated(QPersistentModelIndex(result));
    }
}

void SearchResultsTable::keyPressEvent(QKeyEvent* event)
{
    // The row before the key is compared with the one after, so moving the current row by keyboard
    // activates its result.
    const int before = currentIndex().row();
    QTableView::keyPressEvent(event);
    const bool confirmed = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (confirmed || currentIndex().row() != before) {
        onClicked(currentIndex());
    }
    // Return or Enter is accepted only when a row is current; otherwise it goes on to the parent
    // widget.
    if (confirmed && currentIndex().isValid()) {
        event->accept();
    }
}
