/*
 * Lets tests read and set private state of a page item, its interaction part and its tiles, and
 * inspect the static tile pixmap cache that all tiles of all items share. The getters return
 * copies of lists, sets and maps, so later changes to the item do not show in them. The setters
 * assign fields directly and call no item method, so nothing the item would do on such a change
 * runs. The cache helpers work on TileItem::s_cache, whose keys pair a host pointer with a byte
 * array; clearCache therefore affects every item, not just one.
 */
#ifndef LEAF_TEST_ITEMSTESTACCESS_H
#define LEAF_TEST_ITEMSTESTACCESS_H

#include "items/pageitem.h"
#include "items/pageiteminteraction.h"
#include "items/tileitem.h"

#include <QGraphicsProxyWidget>
#include <QList>
#include <QMap>
#include <QSet>

namespace vellum {

// What tests of the page and tile items look at beyond their public interface.
struct ItemsTestAccess
{
    static QList<TileItem*> tiles(const PageItem& item) { return item.m_tileItems; }
    static QSet<TileItem*> exposedTiles(const PageItem& item) { return item.m_exposedTileItems; }
    static QSet<TileItem*> retiredTiles(const PageItem& item) { return item.m_retiredTileItems; }
    static QRectF cropRect(const PageItem& item) { return item.m_cropRect; }
    static void setCropRect(PageItem& item, const QRectF& cropRect) { item.m_cropRect = cropRect; }
    static void updateCropRect(PageItem& item) { item.updateCropRect(); }

    // The item takes ownership of links and form fields, as it does of those it loads itself.
    static void setLinks(PageItem& item, const QList<Model::Link*>& links)
    {
        item.m_interaction->m_links = links;
    }
    static void setFormFields(PageItem& item, const QList<Model::FormField*>& formFields)
    {
        item.m_interaction->m_formFields = formFields;
    }
    static void setRubberBand(PageItem& item, const QRectF& rubberBand)
    {
        item.m_interaction->m_rubberBand = rubberBand;
    }
    static QRectF rubberBand(const PageItem& item) { return item.m_interaction->m_rubberBand; }
    static RubberBandMode rubberBandMode(const PageItem& item)
    {
        return item.m_interaction->m_rubberBandMode;
    }

    static void startLoadInteractiveElements(PageItem& item) { item.startLoadInteractiveElements(); }
    // True once a load watcher exists; this says nothing about whether the load has finished.
    static bool loadStarted(const PageItem& item) { return item.m_interaction->m_loadWatcher != nullptr; }
    // The item has taken over what its load found.
    static bool loadAdopted(const PageItem& item) { return item.m_interaction->m_adopted; }
    static QList<Model::Link*> links(const PageItem& item) { return item.m_interaction->m_links; }
    static QList<Model::Annotation*> annotations(const PageItem& item)
    {
        return item.m_interaction->m_annotations;
    }
    static QList<Model::FormField*> formFields(const PageItem& item)
    {
        return item.m_interaction->m_formFields;
    }

    static QMap<Model::Annotation*, QGraphicsProxyWidget*> annotationOverlay(const PageItem& item)
    {
        return item.m_interaction->m_annotationOverlay;
    }
    static QMap<Model::FormField*, QGraphicsProxyWidget*> formFieldOverlay(const PageItem& item)
    {
        return item.m_interaction->m_formFieldOverlay;
    }
    static void showAnnotationOverlay(PageItem& item, Model::Annotation* annotation)
    {
        item.m_interaction->showAnnotationOverlay(annotation);
    }
    static void hideAnnotationOverlay(PageItem& item, bool deleteLater)
    {
        item.m_interaction->hideAnnotationOverlay(deleteLater);
    }
    static void showFormFieldOverlay(PageItem& item, Model::FormField* formField)
    {
        item.m_interaction->showFormFieldOverlay(formField);
    }
    static void hideFormFieldOverlay(PageItem& item, bool deleteLater)
    {
        item.m_interaction->hideFormFieldOverlay(deleteLater);
    }
    static QList<QRectF> highlights(const PageItem& item) { return item.m_highlights; }
    static QList<QRectF> textSelectionRects(const PageItem& item) { return item.textSelectionRects(); }
    static bool textOrderBuilt(const PageItem& item) { return item.m_textOrderBuilt; }
    static QList<TextRun> textRuns(const PageItem& item) { return item.m_textOrder.runs; }
    static QList<QRectF> textColumnRects(const PageItem& item) { return item.m_textOrder.columnRects; }

    static const QPixmap& pixmap(const TileItem& tile) { return tile.m_pixmap; }
    static const QPixmap& obsoletePixmap(const TileItem& tile) { return tile.m_obsoletePixmap; }
    static void setPixmap(TileItem& tile, const QPixmap& pixmap) { tile.m_pixmap = pixmap; }
    static void setObsoletePixmap(TileItem& tile, const QPixmap& pixmap) { tile.m_obsoletePixmap = pixmap; }
    static bool pixmapInCache(const TileItem& tile) { return tile.m_pixmapInCache; }
    static bool pixmapError(const TileItem& tile) { return tile.m_pixmapError; }
    // The tile must have a render task, because the pointer is dereferenced without a check.
    static RenderTask& task(TileItem& tile) { return *tile.m_renderTask; }
    static void setTileCropRect(TileItem& tile, const QRectF& cropRect) { tile.m_cropRect = cropRect; }

    static QPair<PageItem*, QByteArray> cacheKey(const TileItem& tile)
    {
        // The first element of the key is a const host pointer; the const is cast away so that
        // tests can compare it with a plain PageItem pointer.
        const auto key = tile.cacheKey();
        // Every host is a page item.
        return {static_cast<PageItem*>(const_cast<TileHost*>(key.first)), key.second};
    }
    // Unlike cachedPixmap, contains leaves the entry's place in the cache's use order alone, so
    // probing with it does not change which entry is evicted next.
    static bool cacheContains(const TileItem& tile) { return TileItem::s_cache.contains(tile.cacheKey()); }
    // The cached pixmap under the tile's current key (which makes it the most recently used).
    static QPixmap cachedPixmap(const TileItem& tile)
    {
        const auto* object = TileItem::s_cache.object(tile.cacheKey());
        return object != nullptr ? object->pixmap : QPixmap();
    }
    // Compares pointers only and never dereferences them, so entries left by a deleted item still
    // count against its old address; for an item whose three tiles have cached pixmaps, the result
    // is 3.
    static int cacheEntries(const PageItem* item)
    {
        int count = 0;
        // keys() returns a copy, so the loop walks a snapshot of the cache's keys.
        const auto keys = TileItem::s_cache.keys();
        for (const auto& key : keys) {
            // The item may be gone: only the live hosts in the keys are converted.
            if (static_cast<const PageItem*>(key.first) == item) {
                ++count;
            }
        }
        return count;
    }
    static qsizetype cacheMaxCost() { return TileItem::s_cache.maxCost(); }
    // Compare this with cacheMaxCost to see how full the cache is; both are in the units the
    // tiles' inserts give as cost.
    static qsizetype cacheTotalCost() { return TileItem::s_cache.totalCost(); }
    // Drops every cached pixmap of every item, not only those of one item.
    static void clearCache() { TileItem::s_cache.clear(); }
};

} // namespace vellum

#endif // LEAF_TEST_ITEMSTESTACCESS_H
