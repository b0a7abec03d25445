#ifndef VELLUM_PAGEITEM_H
#define VELLUM_PAGEITEM_H

#include "renderparam.h"
#include "textorder.h"
#include "textselection.h"

#include <QGraphicsObject>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QTransform>
#include <QtNumeric>

namespace vellum {

namespace Model {
class FormField;
class Page;
struct Link;
} // namespace Model

class Settings;
class TileItem;
struct ItemsTestAccess;

// The graphics item that shows one page. Converts page points into item coordinates for its render
// parameters and cuts the page into tiles that render on worker threads. GUI thread only.
class PageItem : public QGraphicsObject
{
    Q_OBJECT

public:
    enum PaintMode
    {
        DefaultMode = 0,
        PresentationMode = 1,
        ThumbnailMode = 2
    };

    // page is not owned and must outlive the item.
    PageItem(Model::Page* page, int index, PaintMode paintMode = DefaultMode,
             QGraphicsItem* parent = nullptr);
    ~PageItem() override;

    int index() const { return m_index; }
    Model::Page* page() const { return m_page; }
    const RenderParam& renderParam() const { return m_renderParam; }
    // Page points to item coordinates.
    const QTransform& transform() const { return m_transform; }
    // The whole page in item coordinates, never cropped.
    const QRectF& fullBoundingRect() const { return m_boundingRect; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Page size at scale 1.0 for the given parameters, cropped when they keep this item's crop.
    QSizeF displayedSize(const RenderParam& renderParam) const;

    void setRenderParam(const RenderParam& renderParam);

    // Search matches in page points, drawn multiplied with the page; an empty list removes them.
    void setHighlights(const QList<QRectF>& highlights);

    bool useTiling() const;

    // The page's characters in reading order, built on first use and kept until the rotation changes.
    const QList<Model::TextCharacter>& textCharacters() const;
    int textCharacterCount() const { return textCharacters().size(); }
    // Index into textCharacters() of the character at pos (item coordinates), or with nearest of the one
    // nearest to it; -1 when there is none.
    int textCharacterIndexAt(QPointF pos, bool nearest) const;

    // Selects the reading-order indexes between a and b, both included.
    void setTextSelection(int a, int b);
    bool hasTextSelection() const { return m_textSelection.hasSelection(); }
    void clearTextSelection();
    // The selection with word spaces, line feeds between fragments and empty lines between paragraphs.
    QString selectedText() const;

    // Force-cancels every render of the item, prefetches included, without waiting. A view that deletes
    // many items calls it on all of them first, so that no queued render of a later item starts while an
    // earlier one is being waited for.
    void abortRender();

signals:
    // The crop rectangle was first set. Tiles may find a crop while they paint, so this can be emitted
    // from inside paint(): a listener must not delete the item and must queue any re-layout of its scene
    // (Qt::QueuedConnection) rather than run it inside the paint. The item survives a re-tile done
    // directly in the handler: that paint then skips its remaining tiles and the item is painted again.
    void cropRectChanged();
    // A link to a page of this document; NaN keeps the current position.
    void linkClicked(bool newTab, int page, qreal left = qQNaN(), qreal top = qQNaN());

public slots:
    void refresh(bool keepObsoletePixmaps = false, bool dropCachedPixmaps = false);
    // The number of renders started.
    int startRender(bool prefetch = false);
    void cancelRender();

private:
    Q_DISABLE_COPY(PageItem)

    friend class TileItem;
    friend struct ItemsTestAccess;

    void prepareGeometry();
    void prepareTiling();
    void paintPage(QPainter* painter, const QRectF& exposedRect);
    void paintLinks(QPainter* painter) const;
    void paintFormFields(QPainter* painter) const;
    void paintHighlights(QPainter* painter) const;
    void paintTextSelection(QPainter* painter) const;
    void paintRubberBand(QPainter* painter) const;
    // One rectangle per text run meeting the selection: the union of its selected characters, grown by 1.
    QList<QRectF> textSelectionRects() const;

    // Merges the tiles' crop rectangles into the page's once every tile has one.
    void updateCropRect();
    // Begins loading the page's interactive elements; they are not part of the item yet, so tiles calling
    // this at the moments a load must begin is all there is.
    void startLoadInteractiveElements() {}

    static Settings* s_settings;

    Model::Page* m_page;
    QSizeF m_size;
    QRectF m_cropRect;
    int m_index;
    PaintMode m_paintMode;

    QList<QRectF> m_highlights; // page points

    QList<Model::Link*> m_links;           // owned
    QList<Model::FormField*> m_formFields; // owned

    QRectF m_rubberBand; // item coordinates; null while no band is drawn

    // The reading order and its runs and column rectangles; a cache built by the const textCharacters().
    mutable TextOrder::Result m_textOrder;
    mutable bool m_textOrderBuilt = false;
    TextSelection::Range m_textSelection;

    RenderParam m_renderParam;
    QTransform m_transform;
    QTransform m_normalizedTransform;
    QRectF m_boundingRect;

    QList<TileItem*> m_tileItems; // owned, column-major
    QSet<TileItem*> m_exposedTileItems;
    // Counts re-tilings, so that a paint notices when the tiles it is walking were replaced under it.
    quint64 m_tilingGeneration = 0;
    // Owned: dropped by re-tiling and waiting for their renders to end. Each removes itself when the
    // dispatcher deletes it; the rest go with the item.
    QSet<TileItem*> m_retiredTileItems;
};

} // namespace vellum

#endif // VELLUM_PAGEITEM_H
