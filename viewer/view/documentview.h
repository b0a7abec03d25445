#ifndef VELLUM_DOCUMENTVIEW_H
#define VELLUM_DOCUMENTVIEW_H

#include "courier.h"
#include "global.h"
#include "items/renderparam.h"
#include "view/printoptions.h"
#include "view/searchableview.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QFuture>
#include <QGraphicsView>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QtNumeric>

#include <atomic>
#include <functional>
#include <memory>

class QAbstractItemModel;
class QFileSystemWatcher;
class QGraphicsRectItem;
class QGraphicsScene;
class QPrinter;
class QTimer;

namespace vellum {

namespace Model {
class Document;
class Page;
} // namespace Model

class DocumentLayout;
class DocumentSearch;
class DocumentSelection;
class PageItem;
class PresentationView;
class SearchModel;
class Settings;
class ShortcutHandler;
class ThumbnailItem;
struct DocumentViewTestAccess;

// A spot of the reading history: a page from 1 and the relative position of the viewport's top-left
// corner in it.
struct JumpPosition
{
    int page = 0;
    qreal left = 0.0;
    qreal top = 0.0;
};

// The paged view of one open document. Its scene holds one page item per page, arranged in rows by the
// layout; a second scene holds the thumbnails. The view owns all items, and the document and its pages
// together with the work under way on them. GUI thread only.
//
// The class spans several files: this one's .cpp holds construction, the scenes and the page-item
// wiring; documentview_document.cpp opening, refreshing, labels, saving and printing;
// documentview_display.cpp, documentview_navigation.cpp and documentview_search.cpp the display state,
// navigation and search; documentview_input.cpp keys, wheel, mouse and text selection;
// documentview_presentation.cpp the presentation start. The search's own state is a DocumentSearch,
// the text selection across pages a DocumentSelection.
class DocumentView : public QGraphicsView, public SearchableView
{
    Q_OBJECT

public:
    explicit DocumentView(QWidget* parent = nullptr);
    ~DocumentView() override;

    const QFileInfo& fileInfo() const { return m_fileInfo; }
    // The user's edits (form fields, notes) that the document holds and no copy does: set by each edit,
    // cleared when the document is loaded and when a copy with its changes is written. A change of the
    // file on disk is no edit.
    bool wasModified() const { return m_wasModified; }
    // wasModified(), or text typed into a field and still on its way into the document. Answers at once,
    // without waiting for a write under way, which can take seconds.
    bool hasUnsavedEdits() const;
    // Whether the document shown differs from its file: edited since it was loaded, or the file is no
    // longer the one loaded (gone, or replaced and not reloaded). Stays so after a copy is written.
    bool differsFromFile() const;
    // Whether a copy written since the document was loaded holds it as it is shown.
    bool hasCopy() const { return m_copied && !hasUnsavedEdits(); }
    // Writes into the document what form-field editors handed over and is not written yet: a text field
    // is written once typing pauses. Saving and printing do it first. The writes mark the document
    // modified.
    void finishWrites();

    // Shows a document that was loaded from filePath elsewhere, a worker thread for instance (see
    // PdfDocumentFactory::loadDocumentOnAnyThread); false when it is null or cannot be shown.
    bool openLoaded(const QString& filePath, std::unique_ptr<Model::Document> document);

    int currentPage() const { return m_currentPage; }
    int numberOfPages() const { return int(m_pages.size()); }

    LayoutMode layoutMode() const;
    bool continuousMode() const { return m_continuousMode; }
    bool rightToLeftMode() const { return m_rightToLeftMode; }
    ScaleMode scaleMode() const { return m_scaleMode; }
    qreal scaleFactor() const { return m_scaleFactor; }
    Rotation rotation() const { return m_rotation; }
    // The view's rotation plus the page's own quarter turns; pages count from 1.
    Rotation effectiveRotationForPage(int page) const;
    vellum::RenderFlags renderFlags() const { return m_renderFlags; }
    bool highlightAll() const { return m_highlightAll; }
    RubberBandMode rubberBandMode() const { return m_rubberBandMode; }

    // Null without a document; owned by the view.
    Model::Document* document() const { return m_document; }
    // One per page, in page order.
    const QList<PageItem*>& pageItems() const { return m_pageItems; }
    // Whether every page of a long document has been made and laid out with its size.
    bool allPagesArrived() const { return m_arrivedPages >= m_pages.size(); }

    // The reading history in reading order: the spots jumpBackward() returns to, the nearest last, and
    // those jumpForward() returns to, the nearest first.
    const QList<JumpPosition>& pastJumps() const { return m_past; }
    const QList<JumpPosition>& futureJumps() const { return m_future; }

    // The search result shown, a match row of the search model; invalid without one.
    const QPersistentModelIndex& currentSearchResult() const;
    // The box over the current result on its page; hidden without one.
    const QGraphicsRectItem* searchHighlight() const { return m_highlight; }

    bool hasTextSelection() const;
    // The selected text of every page in order, joined by line feeds.
    QString selectedText() const;
    // Whether a drag selecting text is under way.
    bool isSelectingText() const;

    QGraphicsScene* thumbnailsScene() const { return m_thumbnailsScene; }
    const QList<ThumbnailItem*>& thumbnailItems() const { return m_thumbnailItems; }

    void setThumbnailsViewportSize(QSize thumbnailsViewportSize);
    void setThumbnailsOrientation(Qt::Orientation thumbnailsOrientation);

    // Display state. A value equal to the current one or outside its range is ignored; most changes are
    // written to the viewer settings, so that the next view starts alike. Without a document a setter
    // only records the value.
    void setContinuousMode(bool continuousMode);
    void setLayoutMode(vellum::LayoutMode layoutMode);
    void setRightToLeftMode(bool rightToLeftMode);
    void setScaleMode(vellum::ScaleMode scaleMode);
    void setScaleFactor(qreal scaleFactor);
    void setRotation(vellum::Rotation rotation);
    void setRenderFlags(vellum::RenderFlags renderFlags);
    void setRenderFlag(vellum::RenderFlag renderFlag, bool enabled = true);
    vellum::CompositionMode compositionMode() const;
    void setCompositionMode(vellum::CompositionMode compositionMode);
    void setHighlightAll(bool highlightAll);
    void setRubberBandMode(vellum::RubberBandMode rubberBandMode);

    // Owned by the view and replaced with every document; null before the first one. The outline model
    // is built on the first request after the document was opened: reading a long outline is a large part
    // of opening, and nothing needs it before it is shown.
    QAbstractItemModel* outlineModel() const;
    QAbstractItemModel* propertiesModel() const { return m_propertiesModel; }
    // A new model of the document's fonts; the caller owns it.
    QAbstractItemModel* fontsModel() const;

    // Key paths of the expanded outline entries, recognised again by the chain of titles above them.
    QSet<QByteArray> saveExpandedPaths() const;
    void restoreExpandedPaths(const QSet<QByteArray>& expandedPaths);

    // Pages count from 1; below 2 the document's own labels apply.
    void setFirstPage(int firstPage);
    QString pageLabelFromNumber(int number) const;
    QString defaultPageLabelFromNumber(int number) const;
    int pageNumberFromLabel(const QString& label) const;

    QString title() const override;

    static QStringList openFilter();
    QStringList saveFilter() const;
    bool canSave() const;
    // Writes what the view shows to filePath, replacing the file there only once the copy is whole: the
    // file byte for byte while the document is as its file holds it, else the document with its changes
    // (differsFromFile()). False, with the reason for the log, when no copy was written.
    bool saveCopy(const QString& filePath, QString* reason = nullptr);

    // Whether some page has text, which tells a document without text from a search without matches.
    // Found off the GUI thread while the first search of a document runs, before searchFinished().
    bool hasSearchableText() const;
    bool hasSearchResults();
    bool searchWasCanceled() const;
    int searchProgress() const override;
    QString searchText() const override;
    bool searchMatchCase() const override;
    bool searchWholeWords() const override;
    std::function<QPair<QString, QString>()> searchContextJob(int page, const QRectF& rect) const override;
    // The same texts at once.
    QPair<QString, QString> searchContext(int page, const QRectF& rect) const;

    // Test hooks. Each setter returns the function it replaces; an empty function restores the real one.
    // The password prompt returns the text typed, empty when cancelled.
    using PasswordPrompt =
        std::function<QString(QWidget* parent, const QString& title, const QString& label)>;
    static PasswordPrompt setPasswordPrompt(PasswordPrompt prompt);
    // Opens a URL with the desktop's handler.
    using UrlHandler = std::function<bool(const QUrl& url)>;
    static UrlHandler setUrlHandler(UrlHandler handler);
    // Starts a program without a shell and without waiting for it.
    using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
    static ProcessStarter setProcessStarter(ProcessStarter starter);

    // A source position that the source editor is started with.
    struct SourceLink
    {
        QString fileName;
        int line = 0;
        int column = 0;
    };

signals:
    void documentChanged();
    void documentModified();

    void numberOfPagesChanged(int numberOfPages);
    void currentPageChanged(int currentPage, bool trackChange = false);

    void canJumpChanged(bool backward, bool forward);

    void continuousModeChanged(bool continuousMode);
    void layoutModeChanged(vellum::LayoutMode layoutMode);
    void rightToLeftModeChanged(bool rightToLeftMode);
    void scaleModeChanged(vellum::ScaleMode scaleMode);
    void scaleFactorChanged(qreal scaleFactor);
    void rotationChanged(vellum::Rotation rotation);

    void linkClicked(int page);
    void linkClicked(bool newTab, const QString& filePath, int page);

    void renderFlagsChanged(vellum::RenderFlags renderFlags);

    void invertColorsChanged(bool invertColors);
    void convertToGrayscaleChanged(bool convertToGrayscale);
    void trimMarginsChanged(bool trimMargins);
    void compositionModeChanged(vellum::CompositionMode compositionMode);

    void highlightAllChanged(bool highlightAll);
    void rubberBandModeChanged(vellum::RubberBandMode rubberBandMode);

    void searchFinished();
    void searchProgressChanged(int progress);

public slots:
    void show();

    bool open(const QString& filePath);
    bool refresh();
    bool save(const QString& filePath, bool withChanges);
    bool print(QPrinter* printer, const vellum::PrintOptions& printOptions = vellum::PrintOptions());

    void previousPage();
    void nextPage();
    void firstPage();
    void lastPage();

    void jumpToPage(int page, bool trackChange = true, qreal newLeft = qQNaN(), qreal newTop = qQNaN());

    bool canJumpBackward() const;
    void jumpBackward();
    bool canJumpForward() const;
    void jumpForward();

    void temporaryHighlight(int page, const QRectF& highlight);

    void zoomIn();
    void zoomOut();
    void originalSize();

    void rotateLeft();
    void rotateRight();
    void rotatePageLeft(int page);
    void rotatePageRight(int page);

    void startSearch(const QString& text, bool matchCase, bool wholeWords);
    void cancelSearch();
    void clearResults();
    void findPrevious();
    void findNext();
    void findResult(const QModelIndex& index);

    void copy();

    void startPresentation();

protected slots:
    void onVerticalScrollBarValueChanged();
    void onPrefetchTimeout();
    void onTextPrewarmTimeout();
    void onThumbnailsTimeout();
    void onTemporaryHighlightTimeout();

    void onPagesCropRectChanged();
    void onThumbnailsCropRectChanged();
    void onPagesRubberBandFinished();
    void onPagesZoomToSelection(int page, const QRectF& rect);

    void onSearchTaskProgressChanged(int progress);
    void onSearchTaskResultsReady(int index, const QList<QRectF>& results);

    void onAutoRefreshTimeout();

    void onPagesLinkClicked(bool newTab, int page, qreal left, qreal top);
    void onPagesLinkClicked(bool newTab, const QString& fileName, int page);
    void onPagesLinkClicked(const QString& url);

    void onPagesOpenInSourceEditor(int page, QPointF pos);

    void onPagesWasModified();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    bool checkDocument(const QString& filePath, Model::Document* document, QList<Model::Page*>& pages);
    void prepareDocument(Model::Document* document, const QList<Model::Page*>& pages);
    void loadDocumentDefaults();

    bool printUsingQt(QPrinter* printer, const PrintOptions& printOptions, int fromPage, int toPage);

    void adjustScrollBarPolicy();

    void saveLeftAndTop(qreal& left, qreal& top) const;

    void prepareScene();
    void prepareView(qreal newLeft, qreal newTop, bool forceScroll, int scrollToPage);
    void prepareThumbnailsScene();
    void prepareBackground();

    void preparePages();
    // Makes the thumbnails of the first pages; those of a long document's other pages follow in slices
    // from the event loop (onThumbnailsTimeout), after the first page is shown.
    void prepareThumbnails();

    void prepareHighlight(int index, const QRectF& highlight);

    void rotatePage(int page, int delta);

    QString resolveFileName(QString fileName) const;

    SourceLink sourceLink(QPoint pos);
    void openInSourceEditor(const SourceLink& link);

    // Drops the current result when the view has moved to another row of pages since it was shown.
    void checkResult();
    // Shows the current result, or hides the highlight without one.
    void applyResult();

    // Page (from 1) and reading-order index of the character at a viewport position; false when the
    // first visible page item there has none.
    bool textCharacterAtViewportPos(const QPoint& viewportPos, int& page, int& index, bool nearest) const;
    PageItem* pageItemAtViewportPos(const QPoint& viewportPos) const;
    void clearTextSelection();
    void copySelectedText();

private:
    Q_DISABLE_COPY_MOVE(DocumentView)

    friend struct DocumentViewTestAccess;

    // The texts of a match on the page; any thread.
    static QPair<QString, QString> searchContext(const Model::Page* modelPage, const QRectF& rect);

    // Marks opening or printing in progress, whose event-loop slices must not see the pages change; an
    // automatic refresh that fell due meanwhile runs once the last scope ends.
    class BusyScope
    {
    public:
        explicit BusyScope(DocumentView* view);
        ~BusyScope();

    private:
        Q_DISABLE_COPY_MOVE(BusyScope)
        DocumentView* m_view;
    };

    // open() after loading; a null document fails.
    bool openDocument(const QString& filePath, std::unique_ptr<Model::Document> document);
    // The document has just been loaded from m_fileInfo: nothing edited, no copy, the file as it is now.
    void markLoaded();

    RenderParam baseRenderParam() const;
    // The rotation of a page item: the view's plus the page's own quarter turns.
    Rotation rotationOfIndex(int index) const;

    // Whether a document is shown; the display setters only record their values until then.
    bool hasPages() const { return m_currentPage >= 1 && m_currentPage <= m_pageItems.size(); }

    // Spins the event loop for at most a few milliseconds while a long document is prepared in a hidden
    // view; user input is held back.
    void processEventsWhilePreparing(int prepared, int count) const;
    // Makes the thumbnail item of the next page without one.
    void addThumbnail();
    // Deletes the items and pages of the current document, and first every open presentation of them.
    void deleteItemsAndPages();

    // Pages beyond the first few of a long document are made in the background (DeferredPage), so
    // that its first page shows before the whole page tree is read; the layout follows their sizes as
    // they arrive, keeping the current page in place.
    void startPageFetch();
    // Stops the fetch and waits for it (each step is short), before the pages it makes go.
    void stopPageFetch();
    void onPagesArrived(int from, int to);
    // Deletes open presentations at once, with their tiles canceled and waited for, so that none
    // outlives the pages it shows; asking them to close would delete them only later.
    void deletePresentationViews();

    QString promptForPassword(const QString& title, const QString& label);
    bool openUrl(const QUrl& url);
    bool startProcess(const QString& program, const QStringList& arguments);
    void showInformation(const QString& text);

    static Settings* s_settings;
    static ShortcutHandler* s_shortcutHandler;
    static SearchModel* s_searchModel;

    QFileSystemWatcher* m_autoRefreshWatcher;
    QTimer* m_autoRefreshTimer;
    QTimer* m_prefetchTimer;
    QTimer* m_textPrewarmTimer;
    QTimer* m_thumbnailsTimer;

    // Both owned through m_pageOwner: the view shares their ownership with its work on them (renders,
    // loads, the page fetch, searches, the texts of results), so that it lets go of them without waiting
    // for that work. The last share deletes the pages, then the document, on whichever thread it ends.
    Model::Document* m_document = nullptr;
    QList<Model::Page*> m_pages;
    std::shared_ptr<const void> m_pageOwner;

    QFileInfo m_fileInfo;
    // The file's size and time of change as the document was loaded from it.
    qint64 m_loadedFileSize = -1;
    QDateTime m_loadedFileModified;
    bool m_wasModified = false;
    bool m_editedSinceLoaded = false;
    bool m_copied = false; // a copy written since the last edit or load holds the document
    int m_currentPage = -1;
    int m_firstPage = -1;

    QList<JumpPosition> m_past;
    QList<JumpPosition> m_future;

    std::unique_ptr<DocumentLayout> m_layout;
    bool m_continuousMode = false;
    bool m_rightToLeftMode = false;
    ScaleMode m_scaleMode = ScaleFactorMode;
    qreal m_scaleFactor = 1.0;
    Rotation m_rotation = Rotation0;
    QList<int> m_pageRotations;
    vellum::RenderFlags m_renderFlags;
    // The colour the document fills its pages with; it follows the settings when the scene is prepared.
    QColor m_paperColor;
    qreal m_devicePixelRatio = 1.0;
    bool m_highlightAll = false;
    RubberBandMode m_rubberBandMode = ByModifiersMode;

    QList<PageItem*> m_pageItems;
    QList<ThumbnailItem*> m_thumbnailItems;

    QGraphicsRectItem* m_highlight = nullptr;
    // Hides a temporary highlight; every new highlight stops it, so that an older one's never hides a newer.
    QTimer* m_highlightTimer = nullptr;
    // Set while the view centres on the highlight, whose scrolling must not move the current page.
    bool m_centeringOnHighlight = false;
    // Indexes of the page items that the last scroll tracking saw on screen or that prefetching started,
    // the only ones whose renders it may have to cancel.
    QList<int> m_renderingIndexes;

    QSize m_thumbnailsViewportSize{-1, -1};
    Qt::Orientation m_thumbnailsOrientation = Qt::Vertical;
    QGraphicsScene* m_thumbnailsScene = nullptr;

    // Built on first request; until then the expanded entries a refresh kept wait to be restored.
    mutable QAbstractItemModel* m_outlineModel = nullptr;
    mutable QSet<QByteArray> m_pendingExpandedPaths;
    QAbstractItemModel* m_propertiesModel = nullptr;

    // Carries what work on other threads reports back to the view.
    Courier* m_courier = nullptr;

    // Pages from index 0 up to this one have been made and laid out with their own sizes.
    int m_arrivedPages = 0;
    // Starts the fetch a moment after opening: the first page renders under the document's lock, which
    // the fetch would otherwise take from it page by page.
    QTimer* m_pageFetchTimer = nullptr;
    // Shared with the fetch under way, which it stops.
    std::shared_ptr<std::atomic<bool>> m_pageFetchCanceled;
    // Moves on with every fetch started or stopped, so that a report still queued from the previous
    // document's fetch is dropped.
    Generation m_pageFetchGeneration;

    // Top-level windows showing this view's pages; they are deleted before the pages.
    QList<QPointer<PresentationView>> m_presentationViews;

    DocumentSearch* m_search = nullptr;
    // Reads m_pageItems, declared before it.
    std::unique_ptr<DocumentSelection> m_selection;

    // Depth of opening or printing in progress; an automatic refresh that falls due meanwhile waits.
    int m_busy = 0;
    bool m_refreshPending = false;
};

} // namespace vellum

#endif // VELLUM_DOCUMENTVIEW_H
