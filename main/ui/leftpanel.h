#ifndef LEFTPANEL_H
#define LEFTPANEL_H

#include "searchresultstable.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QWidget>

class QGraphicsScene;
class QStackedWidget;
class ThumbnailView;

namespace vellum {
class ThumbnailItem;
}

// The left side of a document tab, of fixed width: the document view's thumbnail strip or the tab's
// search results. Closing only changes the state; the tab hides the panel by giving it no room.
class LeftPanel : public QWidget
{
    Q_OBJECT

public:
    enum State : int
    {
        Closed = 0,
        Thumbnails = 1,
        SearchResults = 2
    };

    explicit LeftPanel(QWidget* parent = nullptr);

    int state() const { return m_state; }

    void openThumbnails();
    void closePanel();
    // Shows the thumbnails; a closed panel stays closed.
    void showThumbnails();
    void showSearchResults();

    void setThumbnailScene(QGraphicsScene* scene);
    // Highlights the thumbnail of the page (from 1); a page outside the list changes nothing.
    void syncCurrentThumbnail(const QList<vellum::ThumbnailItem*>& thumbnails, int page);

    void clearSearchResults();

    ThumbnailView* thumbnailView() const { return m_thumbnailView; }
    SearchResultsTable* resultsTable() const { return m_resultsTable; }

signals:
    void searchResultActivated(const QPersistentModelIndex& index);

private:
    int m_state = Closed;
    QStackedWidget* m_stack = nullptr;
    ThumbnailView* m_thumbnailView = nullptr;
    SearchResultsTable* m_resultsTable = nullptr;
};

#endif // LEFTPANEL_H
