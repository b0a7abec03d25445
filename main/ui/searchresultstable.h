#ifndef SEARCHRESULTSTABLE_H
#define SEARCHRESULTSTABLE_H

#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QTableWidget>

// One line of the search results table.
struct SearchResultRow
{
    int page = 0; // from 1
    QString text;
    QPersistentModelIndex index; // the result in the search model
};

// The search results of a document tab: page and text of each result. Updated in place while a search
// runs; a mouse click on a row, a row made current from the keyboard, and Return or Enter ask to go to
// its result.
class SearchResultsTable : public QTableWidget
{
    Q_OBJECT

public:
    explicit SearchResultsTable(QWidget* parent = nullptr);

    void clearResults();
    // Reuses the rows and items it has and emits no item or selection signals meanwhile. A row keeps a
    // longer text it shows for the same result when the new text is part of it (an empty text always
    // is), so that it does not flicker back to the bare match while the surrounding text comes and goes.
    // The selection stays on its result wherever that result's row moves (a search that began on a later
    // page files the earlier pages' results above it), and a selected row on screen stays where it was
    // on screen; a selected result that is gone leaves nothing selected.
    void setResults(const QList<SearchResultRow>& rows);
    // The result of the current row; invalid when no row is current.
    QPersistentModelIndex currentResult() const;

signals:
    void resultActivated(QPersistentModelIndex index);

public slots:
    void onItemClicked(QTableWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

#endif // SEARCHRESULTSTABLE_H
