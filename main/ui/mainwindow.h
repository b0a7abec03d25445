#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "idocumentwidgethost.h"
#include "pluginjob.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BrowserTabWidget;
class DocumentPluginManager;
class DocumentProgressDialog;
class DocumentDrops;
class DocumentTabCommands;
class DocumentTabWidget;
class EditionPages;
class MainWindowForm;
class PreparedPdf;
class QDialog;
class QUrl;
class SecurityScopedFileAccess;

namespace vellum {
class Courier;
}

// The program's one top-level window: the edition's pages (reader page with its tab strip, Winmail page,
// Outlook page, home page of module cards), the toolbar that acts on the current document tab, and the
// road from a file to a tab through the document plugins. GUI thread only; plugin jobs may signal from
// any thread.
class MainWindow : public QMainWindow, public IDocumentWidgetHost
{
    Q_OBJECT

public:
    // Loads the document plugins and sets up the edition's start page; does not show the window.
    explicit MainWindow(QWidget* parent = nullptr);
    // Cancels the plugin jobs still running and waits a few seconds at most for them to end.
    ~MainWindow() override;

    // The edition's pages (EditionPages).
    bool hasHomePage() const;
    QString activeReaderModule() const;
    void showReaderPage();
    // The Outlook page (editions with one); a non-empty path goes to the Outlook widget's openFile.
    void showPstPage(const QString& path);
    bool isFileAllowedForActiveReaderModule(const QString& path) const;

    bool currentTabSupportsBookmarks() const;

    // The active reader module's check, then openFile. Returns false when the module refused the file.
    bool openReaderInputFile(const QString& path);
    // Opens one file into a tab, or selects its tab when it is open already; every failure is reported
    // to the user. The Recent Files menu lands here.
    void openFile(const QString& path);

    // The current widget of the reader tab strip when it is a document tab.
    DocumentTabWidget* currentTabWidget() const;

    QString tempDirectoryPath() const override;

    // Test hooks. Each setter returns the function it replaces; an empty function restores the real
    // dialog. The open dialog returns the chosen files, none when cancelled.
    using OpenFileChooser = std::function<QStringList(QWidget* parent, const QString& title,
                                                      const QString& folder, const QString& filter)>;
    static OpenFileChooser setOpenFileChooser(OpenFileChooser chooser);
    // The folder dialog returns the chosen folder, empty when cancelled.
    using FolderChooser =
        std::function<QString(QWidget* parent, const QString& title, const QString& folder)>;
    static FolderChooser setFolderChooser(FolderChooser chooser);
    // Runs a modal dialog of the window (the bookmark manager) and returns its result.
    using DialogRunner = std::function<int(QDialog* dialog)>;
    static DialogRunner setDialogRunner(DialogRunner runner);
    // The folder that the plugin host's application-relative search folders hang off, for windows
    // built from now on; empty means the executable's folder. Tests point it at a bundle-like folder.
    static void setPluginApplicationDirPath(const QString& path);

signals:
    void bookmarkCommandsEnabledChanged(bool enabled);
    void homePageActiveChanged(bool active);
    void paperLaneWindowTitleChanged(const QString& title);

public slots:
    void showHomePage();
    void on_btnBookmarks_clicked();
    void showBookmarkManagerDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_btnOpenFile_clicked();
    void on_btnView_clicked();
    void on_btnZoomOut_clicked();
    void on_btnZoomIn_clicked();
    void on_btnZoomToOne_clicked();
    void on_btnZoomToFit_clicked();
    void on_btnDoublePage_clicked();
    void on_btnSinglePage_clicked();
    void on_btnFirstPage_clicked();
    void on_btnLastPage_clicked();
    void on_btnPreviousPage_clicked();
    void on_btnNextPage_clicked();
    void on_btnAllPageLeftRotate_clicked();
    void on_btnAllPageRightRotate_clicked();
    void on_btnSinglePageLeftRotate_clicked();
    void on_btnSinglePageRightRotate_clicked();
    void on_btnPrint_clicked();
    void on_btnSave_clicked();
    void on_btnExport_clicked();

private:
    friend struct MainWindowTestAccess;

    void updateCurrentTabActions();
    void setToolbarWidgetsEnabled(bool enabled);
    void onAllReaderTabsClosed();
    void onAllWinmailTabsClosed();
    void onReaderTabChanged();
    void onWinmailTabChanged();
    void onSearchBoxEditingFinished();
    void syncPageModeButtons();

    void openWithWidgetPlugin(const QString& path);
    void openWithPlugin(const QString& path);
    void onLoaderEnded(const QString& sourcePath, const std::shared_ptr<SecurityScopedFileAccess>& access,
                       const PluginJob::Result& result);
    // Reads the loader's PDF on a worker under the job's card, then shows it in a new tab.
    void preparePdf(const QString& sourcePath, DocumentProgressDialog* card,
                    const std::shared_ptr<SecurityScopedFileAccess>& access,
                    std::function<std::unique_ptr<PreparedPdf>()> prepare);
    DocumentTabWidget* createDocumentTab(const QString& sourcePath, const QString& pdfPath);
    DocumentTabWidget* createDocumentTab(const QString& sourcePath, PreparedPdf& prepared);
    DocumentTabWidget* addDocumentTab(std::unique_ptr<DocumentTabWidget> tab, const QString& sourcePath);
    void addTab(BrowserTabWidget* container, QWidget* widget, const QString& sourcePath);
    void openPdfDocument(const QString& path);

    // For a document whose plugin can export embedded images; true when the export started.
    bool exportImagesWithPlugin(const QString& sourcePath, const QString& outputFolder, int imageLimit);
    void jumpToBookmark(const QString& fileName, int pageNumber);

    std::unique_ptr<MainWindowForm> m_ui;
    DocumentPluginManager* m_pluginManager = nullptr; // child of the window
    EditionPages* m_pages = nullptr;                  // child of the window
    DocumentDrops* m_drops = nullptr;                 // child of the window; the drop targets' drag and drop
    DocumentTabCommands* m_tabCommands = nullptr;     // child of the window; the toolbar commands
    vellum::Courier* m_courier = nullptr;             // child of the window; brings prepared PDFs back
};

#endif // MAINWINDOW_H
