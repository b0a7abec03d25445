#ifndef THUMBNAILVIEW_H
#define THUMBNAILVIEW_H

#include "items/thumbnailitem.h"

#include <QGraphicsView>
#include <QPointer>

// Thin scroll bars in the manner of a web browser, for the thumbnail strip.
extern const char kBrowserLikeScrollBarStyle[];

// Shows a document view's thumbnail strip and keeps one thumbnail highlighted as the current one. The
// scene and its items belong to the document view; a click on a thumbnail is handled by the item.
class ThumbnailView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ThumbnailView(QWidget* parent = nullptr);

    // Forgets the current thumbnail, with its highlight switched off, and shows the scene.
    void setThumbnailScene(QGraphicsScene* scene);

    // Highlights the thumbnail instead of the current one and scrolls it into view; null switches the
    // highlight off.
    void setCurrentThumbnail(vellum::ThumbnailItem* thumbnail);
    vellum::ThumbnailItem* currentThumbnail() const { return m_currentThumbnail; }

private:
    // Guarded: the document view deletes its thumbnails when it reloads or closes its document.
    QPointer<vellum::ThumbnailItem> m_currentThumbnail;
};

#endif // THUMBNAILVIEW_H
