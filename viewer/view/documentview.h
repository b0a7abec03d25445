#ifndef VELLUM_DOCUMENTVIEW_H
#define VELLUM_DOCUMENTVIEW_H

#include "courier.h"
#include "global.h"
#include "items/renderparam.h"
#include "view/displaystate.h"
#include "view/documentcontroller.h"
#include "view/documentmodels.h"
#include "view/documentsearch.h"
#include "view/documentselection.h"
#include "view/jumphistory.h"
#include "view/linkhandler.h"
#include "view/outlinemodel.h"
#include "view/pagehighlight.h"
#include "view/pageitems.h"
#include "view/presentationwindows.h"
#include "view/printoptions.h"
#include "view/searchableview.h"
#include "view/searchresults.h"
#include "view/thumbnailstrip.h"
#include "view/viewinput.h"

#include <QByteArray>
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

#include <functional>
#include <memory>

class QAbstractItemModel;
class QGraphicsRectItem;
class QGraphicsScene;
class QPrinter;
class QTimer;

namespace vellum {

class PageItem;
class PageItemEvents;
class SearchModel;
class Settings;
class ShortcutHandler;
class ThumbnailItem;
struct DocumentViewTestAccess;

// The paged view of one open document, which its DocumentController owns, opens, refreshes, saves and
// prints. Its scene holds one page item per page, arranged in rows by the layout; a second scene holds the
// thumbnails. The view owns all items and follows the controller's document. GUI thread only.
//
// The class spans several files: this one's .cpp holds construction, the scenes and the page-item
// wiring; documentview_document.cpp following the controller's document, labels and the outline;
// documentview_display.cpp and documentview_navigation.cpp the display state and navigation;
// documentview_input.cpp hands keys, wheel and mouse to the view's ViewInput;
// documentview_presentation.cpp the presentation start. The search's own state is a DocumentSearch, the
// results it shows SearchResults, the reading history a JumpHistory, what links lead to a LinkHandler,
// the text selection across pages a DocumentSelection, the display modes a DisplayState, the outline and
// properties models DocumentModels, the open presentations PresentationWindows.
class DocumentView : public QGraphicsView,
                     public SearchableView,
                     private SearchResults::Host,
                     private ThumbnailStrip::Host,
                     private ViewInput::Host,
                     private OutlinePages
{
    Q_OBJECT

public:
    explicit DocumentView(QWidget* parent = nullptr);
    ~DocumentView() override;

    // Owns the document shown; owned by the view.
    DocumentController* controller() const { return m_controller.get(); }

    const QFileInfo& fileInfo() const { return m_controller->fileInfo(); }
    // The user's edits (form fields, notes) that the document holds and no copy does: set by each edit,
    // cleared when the document is loaded and when a copy with its changes is written. A change of the
    // file on disk is no edit.
    bool wasModified() const { return m_controller->wasModified(); }
    // wasModified(), or text typed into a field and still on its way into the document. Answers at once,
    // without waiting for a write under way, which can take seconds.
    bool hasUnsavedEdits() const { return m_controller->hasUnsavedEdits(); }
    // Whether the document shown differs from its file: edited since it was loaded, or the file no longer
    // holds the bytes loaded (gone, or other bytes written or renamed over it, and not reloaded; a file only
    // touched, or with the same bytes written back, still does). Stays so after a copy is written.
    bool differsFromFile() const { return m_controller->differsFromFile(); }
    // Whether the file now holds other bytes than the document shown was opened from: another file was
    // renamed over it, or other content written into it (in part too), and the document was not loaded
    // from it again. A file only touched, or copied back as it was, is not replaced; a file gone is not
    // either. Reads the whole file when it was written to since it was last compared.
    bool fileReplaced() const { return m_controller->fileReplaced(); }
    // As fileReplaced(), telling a file gone, one written in place and another put at its path apart.
    FileChange fileChange() const { return m_controller->fileChange(); }
    // Whether a copy written since the document was loaded holds it as it is shown.
    bool hasCopy() const { return m_controller->hasCopy(); }
    // The private copy of the bytes the document was loaded from (DocumentController::snapshot()).
    std::shared_ptr<const Model::FileSnapshot> snapshot() const { return m_controller->snapshot(); }
    // The bytes the document reads (DocumentController::source()).
    std::shared_ptr<Model::DocumentSource> source() const { return m_controller->source(); }
    bool takingSnapshot() const { return m_controller->takingSnapshot(); }
    // Writes into the document what form-field editors handed over and is not written yet: a text field
    // is written once typing pauses. Saving and printing do it first. The writes mark the document
    // modified.
    void finishWrites();

    // Shows a document that was loaded from filePath elsewhere, a worker thread for instance (see
    // PdfDocumentFactory::loadDocumentOnAnyThread); false when it is null or cannot be shown.
    bool openLoaded(const QString& filePath, std::unique_ptr<Model::Document> document);

    int currentPage() const override { return m_currentPage; }
    int numberOfPages() const override { return m_controller->numberOfPages(); }
    // Shown, and not painted since its document came: the work of the first frame comes before the rest.
    bool awaitsFirstFrame() const override { return isVisible() && !m_framePainted; }

    LayoutMode layoutMode() const { return m_display.layoutMode(); }
    bool continuousMode() const { return m_display.continuousMode(); }
    bool rightToLeftMode() const { return m_display.rightToLeftMode(); }
    ScaleMode scaleMode() const { return m_display.scaleMode(); }
    qreal scaleFactor() const { return m_display.scaleFactor(); }
    Rotation rotation() const { return m_display.rotation(); }
    // The view's rotation plus the page's own quarter turns; pages count from 1.
    Rotation effectiveRotationForPage(int page) const;
    vellum::RenderFlags renderFlags() const { return m_display.renderFlags(); }
    bool highlightAll() const override { return m_display.highlightAll(); }
    RubberBandMode rubberBandMode() const { return m_display.rubberBandMode(); }

    // Null without a document; owned by the controller.
    Model::Document* document() const { return m_controller->document(); }
    // One per page, in page order.
    const QList<PageItem*>& pageItems() const { return m_pageItems.list(); }
    // Whether every page of a long document has been made and laid out with its size.
    bool allPagesArrived() const { return m_controller->allPagesArrived(); }

    // The reading history in reading order: the spots jumpBackward() returns to, the nearest last, and
    // those jumpForward() returns to, the nearest first.
    const QList<JumpPosition>& pastJumps() const { return m_history.past(); }
    const QList<JumpPosition>& futureJumps() const { return m_history.future(); }

    // The search result shown, a match row of the search model; invalid without one.
    const QPersistentModelIndex& currentSearchResult() const { return m_results->current(); }
    // The box over the current result on its page; hidden without one.
    const QGraphicsRectItem* searchHighlight() const { return m_highlight->item(); }

    bool hasTextSelection() const { return m_selection->hasSelection(); }
    // The selected text of every page in order, joined by line feeds.
    QString selectedText() const { return m_selection->selectedText(); }
    // Whether a drag selecting text is under way.
    bool isSelectingText() const { return m_selection->isSelecting(); }

    QGraphicsScene* thumbnailsScene() const { return m_thumbnails->scene(); }
    const QList<ThumbnailItem*>& thumbnailItems() const { return m_thumbnails->items(); }

    void setThumbnailsViewportSize(QSize size) { m_thumbnails->setViewportSize(size); }
    void setThumbnailsOrientation(Qt::Orientation orientation) { m_thumbnails->setOrientation(orientation); }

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
    vellum::CompositionMode compositionMode() const { return m_display.compositionMode(); }
    void setCompositionMode(vellum::CompositionMode compositionMode);
    void setHighlightAll(bool highlightAll);
    void setRubberBandMode(vellum::RubberBandMode rubberBandMode);

    // Owned by the view and replaced with every document; null before the first one. The outline model
    // is built on the first request after the document was opened: reading a long outline is a large part
    // of opening, and nothing needs it before it is shown.
    QAbstractItemModel* outlineModel() const { return m_models->outline(); }
    QAbstractItemModel* propertiesModel() const { return m_models->properties(); }
    // A new model of the document's fonts; the caller owns it.
    QAbstractItemModel* fontsModel() const;

    // Key paths of the expanded outline entries, recognised again by the chain of titles above them.
    QSet<QByteArray> saveExpandedPaths() const { return m_models->expandedPaths(); }
    void restoreExpandedPaths(const QSet<QByteArray>& expandedPaths)
    {
        m_models->restoreExpandedPaths(expandedPaths);
    }

    // Pages count from 1; below 2 the document's own labels apply.
    void setFirstPage(int firstPage);
    QString pageLabelFromNumber(int number) const override;
    QString defaultPageLabelFromNumber(int number) const;
    int pageNumberFromLabel(const QString& label) const;

    QString title() const override;

    static QStringList openFilter();
    QStringList saveFilter() const { return m_controller->saveFilter(); }
    bool canSave() const { return m_controller->canSave(); }
    // Writes what the view shows to filePath, replacing the file there only once the copy is whole: the
    // document as it was opened, byte for byte, while it holds no edits, else the document with its
    // changes. False, with the reason for the log and its kind for the user, when no copy was written.
    bool saveCopy(const QString& filePath, QString* reason = nullptr, SaveError* error = nullptr)
    {
        return m_controller->saveCopy(filePath, reason, error);
    }
    // As saveCopy(), on a worker (DocumentController::startSaveCopy()).
    SaveCopyJob* startSaveCopy(const QString& filePath) { return m_controller->startSaveCopy(filePath); }

    // Whether some page has text, which tells a document without text from a search without matches.
    // Found off the GUI thread while the first search of a document runs, before searchFinished().
    bool hasSearchableText() const { return m_results->hasSearchableText(); }
    bool hasSearchResults() { return m_results->hasResults(); }
    bool searchWasCanceled() const { return m_search->wasCanceled(); }
    int searchProgress() const override { return m_search->progress(); }
    QString searchText() const override { return m_search->text(); }
    bool searchMatchCase() const override { return m_search->matchCase(); }
    bool searchWholeWords() const override { return m_search->wholeWords(); }
    std::function<QPair<QString, QString>()> searchContextJob(int page, const QRectF& rect) const override
    {
        return m_results->contextJob(page, rect);
    }
    // The same texts at once.
    QPair<QString, QString> searchContext(int page, const QRectF& rect) const
    {
        return searchContextJob(page, rect)();
    }

    // Test hooks. Each setter returns the function it replaces; an empty function restores the real one.
    // The password prompt returns the text typed, empty when cancelled.
    using PasswordPrompt =
        std::function<QString(QWidget* parent, const QString& title, const QString& label)>;
    static PasswordPrompt setPasswordPrompt(PasswordPrompt prompt);
    // The desktop's opener of links and the starter of the source editor, as LinkHandler's.
    static LinkHandler::UrlHandler setUrlHandler(LinkHandler::UrlHandler handler)
    {
        return LinkHandler::setUrlHandler(std::move(handler));
    }
    static LinkHandler::ProcessStarter setProcessStarter(LinkHandler::ProcessStarter starter)
    {
        return LinkHandler::setProcessStarter(std::move(starter));
    }

signals:
    void documentChanged();
    void documentModified();
    // DocumentController::snapshotTaken().
    void snapshotTaken(bool switched);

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
    bool save(const QString& filePath, bool withChanges) { return m_controller->save(filePath, withChanges); }
    bool print(QPrinter* printer, const vellum::PrintOptions& printOptions = vellum::PrintOptions());

    void previousPage() override;
    void nextPage() override;
    void firstPage();
    void lastPage();

    void jumpToPage(int page, bool trackChange = true, qreal newLeft = qQNaN(), qreal newTop = qQNaN());

    bool canJumpBackward() const { return m_history.canJumpBackward(); }
    void jumpBackward() override { jumpThroughHistory(JumpHistory::Backward); }
    bool canJumpForward() const { return m_history.canJumpForward(); }
    void jumpForward() override { jumpThroughHistory(JumpHistory::Forward); }

    void temporaryHighlight(int page, const QRectF& highlight);

    void zoomIn() override;
    void zoomOut() override;
    void originalSize();

    void rotateLeft() override;
    void rotateRight() override;
    void rotatePageLeft(int page);
    void rotatePageRight(int page);

    void startSearch(const QString& text, bool matchCase, bool wholeWords)
    {
        m_results->start(text, matchCase, wholeWords);
    }
    void cancelSearch() { m_search->cancel(); }
    void clearResults() { m_results->clear(); }
    void findPrevious() { m_results->find(SearchModel::FindPrevious); }
    void findNext() { m_results->find(SearchModel::FindNext); }
    void findResult(const QModelIndex& index) { m_results->show(index); }

    void copy() { m_selection->copy(); }

    void startPresentation();

protected slots:
    void onVerticalScrollBarValueChanged();
    void onPrefetchTimeout();
    void onTextPrewarmTimeout();
    void onTemporaryHighlightTimeout() { m_highlight->hide(); }

    void onPagesCropRectChanged();
    void onPagesRubberBandFinished();
    void onPagesZoomToSelection(int page, const QRectF& rect);

    void onSearchTaskProgressChanged(int progress)
    {
        m_results->updateProgress();
        emit searchProgressChanged(progress);
    }
    void onSearchTaskResultsReady(int index, const QList<QRectF>& results) { m_results->add(index, results); }

    void onPagesLinkClicked(bool newTab, int page, qreal left, qreal top)
    {
        m_links->openPageLink(newTab, page, left, top);
    }
    void onPagesLinkClicked(bool newTab, const QString& fileName, int page)
    {
        m_links->openFileLink(newTab, fileName, page);
    }
    void onPagesLinkClicked(const QString& url) { m_links->openUrlLink(url); }

    void onPagesOpenInSourceEditor(int page, QPointF pos) { m_links->openSourcePosition(page, pos); }

    void onPagesWasModified();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    void adjustScrollBarPolicy();

    void saveLeftAndTop(qreal& left, qreal& top) const;

    void prepareScene();
    void prepareView(qreal newLeft, qreal newTop, bool forceScroll, int scrollToPage);
    void prepareBackground();
    // Starts the renders of the pages on screen, which their paint would otherwise start.
    void startRendersOnScreen();

    // Makes the object every page item reports through, and connects it.
    void connectPageEvents();
    void preparePages();

    void prepareHighlight(int index, const QRectF& highlight);

    void rotatePage(int page, int delta);
    void jumpThroughHistory(JumpHistory::Direction direction);

private:
    Q_DISABLE_COPY_MOVE(DocumentView)

    friend struct DocumentViewTestAccess;

    // What the search results ask of the view.
    int rowPage(int page) const override;
    void showResult(int page, const QRectF& rect) override;
    void hideResult() override { m_highlight->hide(); }
    void takeFocus() override { setFocus(Qt::OtherFocusReason); }

    // The page items' form-field editors, whose edits the controller has written before it reads the
    // document.
    class PendingWrites : public DocumentController::PendingWrites
    {
    public:
        explicit PendingWrites(const DocumentView* view) : m_view(view) {}
        void finishWrites() override;
        bool hasUnwrittenEdits() const override;

    private:
        const DocumentView* m_view;
    };

    // Let go of the old pages before they go, and show the new ones.
    void onDocumentAboutToChange(bool refreshed, int numberOfPages);
    void onDocumentChanged(bool refreshed);
    // Lays out pages of a long document as they arrive, keeping the current page in place.
    void onPagesArrived(int from, int to);
    // The progress dialog of a print job.
    DocumentController::PrintProgress printProgress();

    // Also what the thumbnails ask of the view.
    RenderParam baseRenderParam() const override;
    // Takes the display state and redoes, reports and writes back what its changes ask for.
    void changeDisplay(const DisplayState& display);
    void emitDisplayChange(DisplayState::Change change);

    // Whether a document is shown; the display setters only record their values until then.
    bool hasPages() const { return m_currentPage >= 1 && m_currentPage <= m_pageItems.size(); }

    // Spins the event loop for at most a few milliseconds while a long document is prepared in a hidden
    // view; user input is held back.
    void processEventsWhilePreparing(int prepared, int count) const;
    // Deletes the items of the current document, and first every open presentation of them.
    void deleteItems();

    QString promptForPassword(const QString& title, const QString& label);

    static Settings* s_settings;
    static ShortcutHandler* s_shortcutHandler;
    static SearchModel* s_searchModel;

    QTimer* m_prefetchTimer;
    QTimer* m_textPrewarmTimer;

    // Declared first, so that it lets go of the document after everything that shows its pages.
    std::unique_ptr<DocumentController> m_controller;
    PendingWrites m_pendingWrites{this};
    // What a refresh keeps of the old document until the new one shows.
    qreal m_refreshLeft = 0.0;
    qreal m_refreshTop = 0.0;

    int m_currentPage = -1;
    int m_firstPage = -1;

    JumpHistory m_history;

    DisplayState m_display;
    // The colour the document fills its pages with; it follows the settings when the scene is prepared.
    QColor m_paperColor;
    qreal m_devicePixelRatio = 1.0;

    PageItems m_pageItems;
    // Whether the viewport was painted since the document came.
    bool m_framePainted = false;
    // What every page item reports, connected once.
    PageItemEvents* m_pageEvents = nullptr;

    PageHighlight* m_highlight = nullptr;
    // Indexes of the page items that the last scroll tracking saw on screen or that prefetching started,
    // the only ones whose renders it may have to cancel.
    QList<int> m_renderingIndexes;

    ThumbnailStrip* m_thumbnails = nullptr;

    std::unique_ptr<DocumentModels> m_models;

    PresentationWindows m_presentations;

    LinkHandler* m_links = nullptr;
    DocumentSearch* m_search = nullptr;
    std::unique_ptr<SearchResults> m_results;
    // Reads m_pageItems, declared before it.
    std::unique_ptr<DocumentSelection> m_selection;
    std::unique_ptr<ViewInput> m_input;
};

} // namespace vellum

#endif // VELLUM_DOCUMENTVIEW_H
