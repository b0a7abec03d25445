#ifndef SEARCHRESULTSTABLE_H
#define SEARCHRESULTSTABLE_H

#include <QModelIndex>
#include <QPair>
#include <QPersistentModelIndex>
#include <QTableView>

#include <functional>

class SearchResultsModel;

// The search results of a document tab: page and text of each result, read from the search model as
// they are shown (SearchResultsModel). A mouse click on a row, a row made current from the keyboard, and
// Return or Enter ask to go to its result.
//
// The list follows the search model only while it is shown; each refresh then lists what the search
// filed since the one before. The selection stays on its result wherever that result's row moves (a
// search that began on a later page files the earlier pages' results above it), and a selected row on
// screen, or else the top row of a list scrolled down, stays where it was on screen.
class SearchResultsTable : public QTableView
{
    Q_OBJECT

public:
    explicit SearchResultsTable(QWidget* parent = nullptr);

    // The search model and the function that finds the view's row in it.
    void setSource(QAbstractItemModel* source, std::function<QModelIndex()> root);
    // Starts (true) or stops following the search model. Starting lists every result anew and makes the
    // row of current, a result of the search model, current when it is listed.
    void setFollowing(bool on, const QModelIndex& current = QModelIndex());
    bool isFollowing() const;
    // Lists the results filed since the last refresh and has the rows on screen read texts that came.
    void refresh();
    // Lists nothing and stops following.
    void clearResults();

    int rowCount() const;
    // The result of the current row in the search model; invalid when no row is current.
    QPersistentModelIndex currentResult() const;
    SearchResultsModel* resultsModel() const { return m_model; }
    // Rows of the search model the last refresh read (SearchResultsModel::rowsRead()), for tests and
    // benchmarks: those on screen and a screen above and below them, however many results there are.
    qint64 rowsReadByLastRefresh() const { return m_rowsReadByLastRefresh; }

signals:
    void resultActivated(QPersistentModelIndex index);
    // The search model changed: a refresh has work.
    void refreshWanted();

public slots:
    void onClicked(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Sized by the rows on screen only, also while the list is hidden.
    int sizeHintForColumn(int column) const override;

private:
    // First and last row on screen; (0, -1) without rows.
    QPair<int, int> shownRows() const;

    SearchResultsModel* m_model = nullptr;
    int m_heldScroll = 0; // where the list was scrolled when it stopped following
    qint64 m_rowsReadByLastRefresh = 0;
};

#endif // SEARCHRESULTSTABLE_H
