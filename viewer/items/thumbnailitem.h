#ifndef VELLUM_THUMBNAILITEM_H
#define VELLUM_THUMBNAILITEM_H

#include "pageitem.h"

#include <QStaticText>

namespace vellum {

// A page of the thumbnail strip: the page drawn slightly inset with its label below, its paper size as
// the tooltip, an optional highlight frame, and a click that asks to go to the page.
class ThumbnailItem : public PageItem
{
    Q_OBJECT

public:
    // page as for PageItem.
    ThumbnailItem(SharedPage page, const QString& text, int index, QGraphicsItem* parent = nullptr,
                  PageItemEvents* events = nullptr);

    // Room the label takes below the page, used to space the thumbnails.
    qreal textHeight() const;

    QString label() const { return m_label.text(); }
    // A view that numbers its pages anew relabels its thumbnails.
    void setLabel(const QString& label);

    // As the page item's, and the tooltip tells the new size.
    bool updatePageSize();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    // The page item's rubber band, selection, links and menus never act on a thumbnail.
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    Q_DISABLE_COPY(ThumbnailItem)

    void prepareToolTip();

    QStaticText m_label;
    bool m_highlighted = false;
};

} // namespace vellum

#endif // VELLUM_THUMBNAILITEM_H
