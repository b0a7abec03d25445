#ifndef DOCUMENTTABWIDGET_H
#define DOCUMENTTABWIDGET_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BookmarkDialog;
class LeftPanel;
class NoDragFilter;
class PreparedPdf;
class QPrinter;
class SearchRefreshScheduler;

namespace vellum {
class DocumentView;
class SaveCopyJob;
} // namespace vellum

// How a document tab finds and remembers the folder for exported files.
struct DocumentTabWidgetServices
{
    std::function<QString()> defaultSaveDirectory;
    std::function<void(const QString& folder)> rememberSaveDirectory;

    // The user's documents folder (the home folder when there is none); remembers nothing.
    static DocumentTabWidgetServices defaultServices();
};

// The tab of one PDF-backed document: its left panel of thumbnails or search results beside the
// document view. The main window opens it, forwards its toolbar commands and deletes it on close.
class DocumentTabWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentTabWidget(QWidget* parent = nullptr);
    ~DocumentTabWidget() override;

    void setServices(DocumentTabWidgetServices services);

    // Shows the PDF; false, after telling the user, when it cannot be opened. sourcePath is the file the
    // user opened. Bytes are first written to a new file in the cache folder, which the tab removes
    // when the open fails or the tab closes. The path and byte forms load the document on this thread;
    // the main window prepares it on a worker and hands it over in the third form.
    bool initDocumentView(const QString& sourcePath, const QString& pdfPath);
    bool initDocumentView(const QString& sourcePath, const QByteArray& pdfData);
    bool initDocumentView(const QString& sourcePath, PreparedPdf& prepared);

    // Writes the bytes whole to an owner-only file of a new name in the cache folder; its path, or empty
    // on failure.
    QString persistPdfData(const QByteArray& data) const;

    void prepareDocumentView();
    void attachThumbnailScene();

    QString sourcePath() const { return m_sourcePath; }
    QString pdfPath() const { return m_pdfPath; }

    void zoomIn();
    void zoomOut();
    void zoomToOne();
    void zoomToFitWidth();
    void setSinglePageMode();
    void setTwoUpMode();
    void setContinuous(bool on);
    // Two pages side by side (with or without a cover page).
    bool isTwoUpMode() const;
    bool isContinuous() const;
    void rotateAllPages(bool clockwise);
    void rotateCurrentPage(bool clockwise);
    void goToFirstPage();
    void goToLastPage();
    void goToNextPage();
    void goToPreviousPage();
    void goToPage(int page);
    int getDocumentPageNumber() const;

    // 1 thumbnails, 2 search results, 0 closed.
    int leftPanelState() const;
    void openThumbnailPanel();
    void closeThumbnailPanel();
    void syncCurrentThumbnail(int page);

    // Searches the text as given, case-insensitively; a blank text clears the search instead.
    void searchText(const QString& text);
    void clearSearch();

    // This view's row in the search model; invalid while it has no results.
    QModelIndex searchRootIndex() const;

    // Shows the card that asks for the bookmark's name, or goes back to the one already open.
    void addBookmark();
    void documentPrint();
    // "Save as PDF": what the tab shows, written by the view on a worker (DocumentView::startSaveCopy())
    // while the window goes on painting; a copy that takes longer than a moment shows its progress with
    // Cancel. True when a file was written; false at once while another copy of the tab is under way.
    bool exportToPdf();

    // When the document holds edits that no copy holds, or its file is gone and no copy holds it, asks
    // whether to save a copy first (the export above), discard it or cancel; true when the tab may close.
    // Text still being typed counts, and the question does not wait for it to be written. While a copy is
    // being written, false: the close comes again once the copy has ended.
    bool confirmClose();
    // confirmClose() for each document tab inside the window, each shown first; false when the user
    // keeps one.
    static bool confirmCloseAll(QWidget* window);

    // Test hooks; each setter returns the function it replaces, and an empty function restores the real
    // dialog. The print dialog sets up the printer and returns whether the user accepted it.
    using PrintDialogRunner = std::function<bool(QPrinter* printer, QWidget* parent)>;
    static PrintDialogRunner setPrintDialogRunner(PrintDialogRunner runner);
    // The save dialog returns the chosen path, empty when cancelled.
    using SaveFileChooser = std::function<QString(QWidget* parent, const QString& title,
                                                  const QString& folder, const QString& filter)>;
    static SaveFileChooser setSaveFileChooser(SaveFileChooser chooser);
    // The question before a document closes that only the tab holds; documentName is its file's name.
    enum class CloseAnswer
    {
        SaveCopy,
        Discard,
        Cancel
    };
    enum class CloseReason
    {
        UnsavedEdits, // the user's edits are in no copy
        FileGone,     // the file was moved or deleted, and no copy holds the document
        FileReplaced, // the file now holds another document, and no copy holds the one shown
        FileRewritten // other content was written into the file, and no copy holds the document shown
    };
    using CloseQuestion =
        std::function<CloseAnswer(QWidget* parent, const QString& documentName, CloseReason reason)>;
    static CloseQuestion setCloseQuestion(CloseQuestion question);

public slots:
    void scheduleSearchRefresh();
    void refreshSearchResults();
    void onSearchFinished();
    void onSearchResultActivated(const QPersistentModelIndex& index);

protected:
    // Closing the tab, as its close button does, asks first (confirmClose()).
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class CloseWanted
    {
        Tab,
        Window
    };
    bool confirmClose(CloseWanted what);
    // Runs the event loop until job has ended, showing its card once it takes long.
    void waitForSave(const QPointer<vellum::SaveCopyJob>& job, const QString& target);
    // The close that waited for a copy, asked again from the event loop.
    void closeAgain(CloseWanted what);
    // Why closing must ask first, or nothing when it need not.
    std::optional<CloseReason> closeReason() const;
    void removeOwnPdfFile();
    // The results list follows the search model only while it is on screen: a tab whose results are not
    // shown does no work for any search.
    void updateResultsFollowing();

    QString m_sourcePath;
    QString m_pdfPath;
    bool m_ownsPdfFile = false; // written from a plugin's bytes, removed with the tab
    bool m_closing = false;     // a close is asking or waiting
    QString m_lastNoTextSearch; // trimmed
    DocumentTabWidgetServices m_services;
    NoDragFilter* m_splitter = nullptr;
    LeftPanel* m_leftPanel = nullptr;
    vellum::DocumentView* m_view = nullptr;
    SearchRefreshScheduler* m_refreshScheduler = nullptr;
    QPointer<BookmarkDialog> m_bookmarkCard;  // child of the tab, deletes itself when closed
    QPointer<vellum::SaveCopyJob> m_saveJob;  // the copy under way, deleted by exportToPdf()
    std::optional<CloseWanted> m_closeWanted; // a close that came while the copy was written
    QElapsedTimer m_closeWantedSince;
};

#endif // DOCUMENTTABWIDGET_H
