#ifndef VELLUM_PAGEITEM_H
#define VELLUM_PAGEITEM_H

#include "renderparam.h"
#include "textorder.h"
#include "textselection.h"
#include "tilehost.h"
#include "workerpools.h"

#include <QFutureWatcher>
#include <QGraphicsObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QTransform>
#include <QtNumeric>

#include <memory>

namespace vellum {

namespace Model {
class Annotation;
class FormField;
class Page;
} // namespace Model

class PageItemEvents;
class PageItemInteraction;
class Settings;
class TileItem;
struct ItemsTestAccess;

// The graphics item that shows one page. Converts page points into item coordinates for its render
// parameters, cuts the page into tiles that render on worker threads, and keeps the page's text in reading
// order. Its interactive half (PageItemInteraction) loads the links, annotations and form fields and turns
// pointer input on them into the item's signals. GUI thread only.
class PageItem : public QGraphicsObject, public TileHost
{
    Q_OBJECT

public:
    enum PaintMode
    {
        DefaultMode = 0,
        PresentationMode = 1,
        ThumbnailMode = 2
    };

    // The page is shared with the item's work on worker threads (renders, the loads of elements and text),
    // so that the item goes at once, without waiting for that work.
    // The item reports through events (PageItemEvents), which must outlive it; without, through an object
    // of its own, made when first asked for.
    PageItem(SharedPage page, int index, PaintMode paintMode = DefaultMode, QGraphicsItem* parent = nullptr,
             PageItemEvents* events = nullptr);
    ~PageItem() override;

    int index() const { return m_index; }
    // Where the item's signals go: its crop, link clicks, rubber bands, edits.
    PageItemEvents* events() const;
    Model::Page* page() const { return m_page.get(); }
    const SharedPage& sharedPage() const { return m_page; }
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

    // Reads the page's size again; true when it changed. A page that stood in with a provisional size
    // until the document had read it (DeferredPage) has its real one now.
    bool updatePageSize();

    // Search matches in page points, drawn multiplied with the page; an empty list removes them.
    void setHighlights(const QList<QRectF>& highlights);

    bool useTiling() const;

    // The page's characters in reading order, built on first use and kept until the rotation changes.
    const QList<Model::TextCharacter>& textCharacters() const;
    // Fetches the page's characters on the foreground pool and builds the reading order once they arrive, so
    // that neither the first selection nor the GUI thread waits for the document. Nothing happens when
    // the order is built or a fetch is under way.
    void prepareTextOrder();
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

    // Whether a plain left press at pos (item coordinates) is the item's own: a link, an annotation, a
    // form field or an open editor lies there.
    bool hasInteractiveElementAt(QPointF pos) const;
    // Whether an annotation or form-field editor is open; it then takes the keys.
    bool hasOpenEditors() const;
    // Writes into the document what the form-field editors handed over and is not written yet, before
    // something reads the document (Model::FormField::finishWrites).
    void finishWrites();
    // Whether a form field holds text handed over and not written into the document yet; does not wait.
    bool hasUnwrittenEdits() const;

    // A band armed this way starts at the next press of any button; ByModifiersMode disarms.
    void setRubberBandMode(RubberBandMode mode);

    // Force-cancels every render of the item, prefetches included, without waiting. A view that deletes
    // many items calls it on all of them first, so that no queued render of a later item starts while an
    // earlier one is being waited for.
    void abortRender();

public slots:
    void refresh(bool keepObsoletePixmaps = false, bool dropCachedPixmaps = false);
    // Renders the page again after its document changed (a form field was written), showing the current
    // images until the new ones arrive, so that nothing blinks.
    void renderAgain();
    // The number of renders started.
    int startRender(bool prefetch = false);
    // Starts the renders a paint of rect (item coordinates) would start, for a page about to be shown.
    void startRenderFor(const QRectF& rect);
    void cancelRender();

protected slots:
    void showAnnotationOverlay(Model::Annotation* selectedAnnotation);
    void hideAnnotationOverlay(bool deleteLater = true);
    void updateAnnotationOverlay();

    void showFormFieldOverlay(Model::FormField* selectedFormField);
    void hideFormFieldOverlay(bool deleteLater = true);
    void updateFormFieldOverlay();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private slots:
    void onLoadInteractiveElementsFinished();

private:
    Q_DISABLE_COPY(PageItem)

    friend struct ItemsTestAccess;

    const SharedPage& tilePage() const override { return m_page; }
    const RenderParam& tileRenderParam() const override { return m_renderParam; }
    void tileRenderStarting() override;
    void tileRenderEnded(TileItem* tile) override;
    void tileBusy() override;
    void tileCropRectFound() override { updateCropRect(); }
    void retiredTileDeleted(TileItem* tile) override { m_retiredTileItems.remove(tile); }

    void prepareGeometry();
    void prepareTiling();
    void paintPage(QPainter* painter, const QRectF& exposedRect);
    // Counts the tiles that a paint of exposedRect (item coordinates) shows, and cancels the renders of those
    // it no longer shows.
    void exposeTiles(const QRectF& exposedRect);
    void paintHighlights(QPainter* painter) const;
    void paintTextSelection(QPainter* painter) const;
    // One rectangle per text run meeting the selection: the union of its selected characters, grown by 1.
    QList<QRectF> textSelectionRects() const;

    // Merges the tiles' crop rectangles into the page's once every tile has one.
    void updateCropRect();
    // Has the interactive half start its one load, and takes over what it finds when it ends.
    void startLoadInteractiveElements();

    static Settings* s_settings;

    // Declared before the members that use the page, so that it goes after them.
    const SharedPage m_page;
    QSizeF m_size;
    QRectF m_cropRect;
    int m_index;
    PaintMode m_paintMode;

    QList<QRectF> m_highlights; // page points

    // The reading order and its runs and column rectangles; a cache built by the const textCharacters().
    mutable TextOrder::Result m_textOrder;
    mutable bool m_textOrderBuilt = false;
    // Null unless prepareTextOrder() has a fetch under way or unused; a QObject child.
    mutable QFutureWatcher<void>* m_textCharactersWatcher = nullptr;
    mutable PoolWork<QList<Model::TextCharacter>> m_textCharacters;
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

    // Shared by the items of a scene, or else a child of the item's own; made by events() then.
    mutable PageItemEvents* m_events;

    // Links, annotations, form fields, their editors, rubber bands and menus. Made by the constructor.
    std::unique_ptr<PageItemInteraction> m_interaction;
};

} // namespace vellum

#endif // VELLUM_PAGEITEM_H
