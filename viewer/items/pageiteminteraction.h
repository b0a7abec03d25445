#ifndef VELLUM_PAGEITEMINTERACTION_H
#define VELLUM_PAGEITEMINTERACTION_H

#include "pageitem.h"

#include <QFutureWatcher>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

class QGraphicsProxyWidget;
class QGraphicsSceneContextMenuEvent;
class QGraphicsSceneHoverEvent;
class QGraphicsSceneMouseEvent;
class QPainter;
class QThread;

namespace vellum {

namespace Model {
class Annotation;
class FormField;
class Page;
struct Link;
} // namespace Model

class Settings;
struct ItemsTestAccess;

// The interactive half of a page item: loads the page's links, annotations and form fields once in the
// background, opens their editors over the page, draws and ends rubber bands, shows the context menus, and
// turns pointer input into the item's signals. Owned by its page item and GUI thread only.
class PageItemInteraction : public QObject
{
    Q_OBJECT

public:
    // The item owns this object, which keeps only a reference to it.
    PageItemInteraction(PageItem& item, PageItem::PaintMode paintMode);
    // Deletes the elements, with shutDown() first.
    ~PageItemInteraction() override;

    // For an item that is going: waits for a load under way and takes its elements, then closes the
    // editors without rendering their edits, since there is nothing left to render them into.
    void shutDown();

    // The item's page points scaled to its normalized page (page point = 1), and the page's size in points;
    // open editors follow.
    void setGeometry(const QTransform& normalizedTransform, const QSizeF& pageSize);

    // Starts the one background load of links, annotations and form fields and returns the watcher of the
    // load it started; later calls do nothing and return null.
    QFutureWatcherBase* startLoad();
    // Takes over a finished load's elements, once.
    void adoptLoadedElements();

    void paintElements(QPainter* painter) const;
    void paintRubberBand(QPainter* painter) const;

    bool hasInteractiveElementAt(QPointF pos) const;
    bool hasOpenEditors() const { return !m_annotationOverlay.isEmpty() || !m_formFieldOverlay.isEmpty(); }
    void finishWrites();
    bool hasUnwrittenEdits() const;
    void setRubberBandMode(RubberBandMode mode);

    // True when the move was dealt with here (an element, a band, a presentation); the item then leaves
    // the text under the pointer alone.
    bool hoverMoveEvent(QGraphicsSceneHoverEvent* event);
    void mousePressEvent(QGraphicsSceneMouseEvent* event);
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event);
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event);
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event);

    void showAnnotationOverlay(Model::Annotation* selectedAnnotation);
    void hideAnnotationOverlay(bool deleteLater);
    void updateAnnotationOverlay();

    void showFormFieldOverlay(Model::FormField* selectedFormField);
    void hideFormFieldOverlay(bool deleteLater);
    void updateFormFieldOverlay();

private:
    Q_DISABLE_COPY(PageItemInteraction)

    friend struct ItemsTestAccess;

    // What one background load finds. The lists own their elements until they are adopted.
    struct Elements
    {
        QList<Model::Link*> links;
        QList<Model::Annotation*> annotations;
        QList<Model::FormField*> formFields;
    };

    // Runs on a worker thread and touches no item: the annotations and form fields it makes are handed to
    // the item's thread before they are returned.
    static Elements load(Model::Page* page, PageItem::PaintMode paintMode, QThread* itemThread);

    Model::Link* linkAt(QPointF pos) const;
    Model::Annotation* annotationAt(QPointF pos) const;
    Model::FormField* formFieldAt(QPointF pos) const;
    bool linkContains(const Model::Link* link, QPointF pos) const;

    void copyToClipboard(QPoint screenPos);
    void addAnnotation(QPoint screenPos);
    void showLinkContextMenu(Model::Link* link, QPoint screenPos);
    void showAnnotationContextMenu(Model::Annotation* annotation, QPoint screenPos);

    // Editors closed, without refreshing; true when any was open.
    bool closeAnnotationOverlay(bool deleteLater);
    bool closeFormFieldOverlay(bool deleteLater);
    void addAnnotationProxy(Model::Annotation* annotation);
    void addFormFieldProxy(Model::FormField* formField);
    void setProxyGeometry(Model::Annotation* annotation, QGraphicsProxyWidget* proxy) const;
    void setProxyGeometry(Model::FormField* formField, QGraphicsProxyWidget* proxy) const;

    static Settings* s_settings;

    PageItem& m_item; // owner
    const PageItem::PaintMode m_paintMode;
    QTransform m_normalizedTransform;
    QSizeF m_pageSize;

    // Null until the load starts. A QObject child, watching the load, which holds the loaded elements
    // until adopted.
    QFutureWatcher<void>* m_loadWatcher = nullptr;
    PoolWork<Elements> m_load;
    bool m_adopted = false;

    // Empty until the load has finished; the GUI thread alone reads and writes them.
    QList<Model::Link*> m_links;             // owned
    QList<Model::Annotation*> m_annotations; // owned
    QList<Model::FormField*> m_formFields;   // owned

    RubberBandMode m_rubberBandMode = ByModifiersMode;
    QRectF m_rubberBand; // item coordinates; null while no band is drawn

    // Open editors; the keys are elements of m_annotations and m_formFields, the proxies children of the
    // item.
    QMap<Model::Annotation*, QGraphicsProxyWidget*> m_annotationOverlay;
    QMap<Model::FormField*, QGraphicsProxyWidget*> m_formFieldOverlay;
};

} // namespace vellum

#endif // VELLUM_PAGEITEMINTERACTION_H
