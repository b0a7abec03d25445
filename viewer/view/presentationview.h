#ifndef VELLUM_PRESENTATIONVIEW_H
#define VELLUM_PRESENTATIONVIEW_H

#include "global.h"
#include "items/renderparam.h"
#include "items/sharedpage.h"

#include <QGraphicsView>
#include <QList>

class QTimer;

namespace vellum {

namespace Model {
class Page;
} // namespace Model

class PageItem;
class PageItemEvents;
class Settings;

// A frameless full-screen window that shows the pages of an open document one at a time, with its own
// page items, current page and jump history, scale, rotation and render flags. It makes page items only
// for the pages it shows or prefetches, when it first needs them, so that starting it costs the same for
// any length of document. It only borrows the pages: whoever owns them deletes this view before them.
// GUI thread only.
class PresentationView : public QGraphicsView
{
    Q_OBJECT

public:
    // Pages that keep themselves alive let the view go without waiting for its items' work (PageItem).
    explicit PresentationView(const QList<SharedPage>& pages, QWidget* parent = nullptr);
    ~PresentationView() override;

    int numberOfPages() const { return int(m_pages.size()); }
    int currentPage() const { return m_currentPage; }

    ScaleMode scaleMode() const { return m_scaleMode; }
    void setScaleMode(vellum::ScaleMode scaleMode);

    qreal scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(qreal scaleFactor);

    Rotation rotation() const { return m_rotation; }
    void setRotation(vellum::Rotation rotation);

    vellum::RenderFlags renderFlags() const { return m_renderFlags; }
    void setRenderFlags(vellum::RenderFlags renderFlags);

    // Reads the sizes of the pages again, as the document view does when pages made in the background
    // arrive, and fits the pages that changed.
    void updatePageSizes();

signals:
    void currentPageChanged(int currentPage, bool trackChange = false);

    void scaleModeChanged(vellum::ScaleMode scaleMode);
    void scaleFactorChanged(qreal scaleFactor);
    void rotationChanged(vellum::Rotation rotation);

    void renderFlagsChanged(vellum::RenderFlags renderFlags);

public slots:
    void show();

    void previousPage();
    void nextPage();
    void firstPage();
    void lastPage();

    void jumpToPage(int page, bool trackChange = true);

    void jumpBackward();
    void jumpForward();

    void zoomIn();
    void zoomOut();
    void originalSize();

    void rotateLeft();
    void rotateRight();

protected slots:
    void onPrefetchTimeout();

    void onPagesCropRectChanged();

    void onPagesLinkClicked(bool newTab, int page, qreal left, qreal top);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    Q_DISABLE_COPY_MOVE(PresentationView)

    // The item of the page at index, made and prepared on first need.
    PageItem* pageItem(int index);
    // Render parameters of the view, for prepareItem.
    RenderParam baseRenderParam() const;
    // Gives the item its render parameters, fitted on its own in the fit modes.
    void prepareItem(PageItem* pageItem, const RenderParam& base);
    void prepareBackground();

    void prepareScene();
    void prepareView();

    // Switches to the scale factor mode, which zooming and the original size imply.
    void leaveFitMode();
    // The scale the current page is shown at; pages must not be empty.
    qreal shownScaleFactor() const;
    // Zooms from the scale the current page is shown at.
    void zoomTo(qreal scaleFactor);

    static Settings* s_settings;

    QTimer* m_prefetchTimer;

    const QList<SharedPage> m_pages;

    int m_currentPage = 1;

    QList<int> m_past;
    QList<int> m_future;

    ScaleMode m_scaleMode = FitToPageSizeMode;
    qreal m_scaleFactor = 1.0;
    Rotation m_rotation = Rotation0;
    vellum::RenderFlags m_renderFlags;

    // One entry per page, null until the page is first shown or prefetched; owned.
    QList<PageItem*> m_pageItems;
    // What every page item reports.
    PageItemEvents* m_pageEvents = nullptr;
};

} // namespace vellum

#endif // VELLUM_PRESENTATIONVIEW_H
