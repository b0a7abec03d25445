#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "idocumentwidgethost.h"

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
class DocumentTabWidget;
class IDocumentImageExporter;
class IDocumentLoader;
class MainWindowForm;
class PreparedPdf;
class QDialog;
class QUrl;
class SecurityScopedFileAccess;

// The reader module a file belongs to, by its suffix in any case: "pdf", "djvu", "xps", "visio", "pst",
// "winmail" or "wpd"; empty for every other file.
QString readerModuleForFile(const QString& path);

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

    bool hasHomePage() const { return m_hasHomePage; }
    QString activeReaderModule() const { return m_activeReaderModule; }
    void setActiveReaderModule(const QString& module);

    void showReaderPage();
    void showWinmailPage();
    // The Outlook page (editions with one); a non-empty path goes to the Outlook widget's openFile.
    void showPstPage(const QString& path);
    void updateHomeButtonState();
    void updateCurrentTabActions();
    void setToolbarWidgetsEnabled(bool enabled);

    int tabIndexForReaderModule(const QString& module) const;
    QString readerModuleTitle(const QString& module) const;
    QString paperLaneWindowTitle() const;
    void updatePaperLaneWindowTitle();
    // Lower case, each with a leading dot.
    QStringList readerModuleExtensions(const QString& module) const;
    QString readerOpenFileFilter() const;
    bool isFileAllowedForActiveReaderModule(const QString& path) const;
    bool isPstFile(const QString& path) const;
    bool currentTabSupportsBookmarks() const;
    bool tabMatchesReaderModule(QWidget* widget, const QString& module) const;
    BrowserTabWidget* tabWidgetForModule(const QString& module) const;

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
    void onLoaderPdfFileReady(const QString& pdfPath);
    void onLoaderPdfDataReady(const QByteArray& pdfData);
    void onLoaderFailed(const QString& message);
    void onImageExportFinished();
    void onImageExportFailed(const QString& message);

private:
    friend struct MainWindowTestAccess;

    class JobEnd;

    // One running plugin job. The serial tells this job from a later one that the allocator placed at
    // the same address.
    struct PendingLoad
    {
        QString sourcePath;
        QString pluginFile;
        DocumentProgressDialog* progressDialog = nullptr; // child of the window
        std::shared_ptr<SecurityScopedFileAccess> fileAccess;
        std::shared_ptr<JobEnd> end;
        quint64 serial = 0;
    };
    struct PendingImageExport
    {
        QString outputFolder;
        QString pluginFile;
        DocumentProgressDialog* progressDialog = nullptr; // child of the window
        int exportedImageCount = 0;
        std::shared_ptr<JobEnd> end;
        quint64 serial = 0;
    };

    void setupPaperLanePages();
    void setupPstViewerPage();
    void onAllReaderTabsClosed();
    void onAllWinmailTabsClosed();
    void onReaderTabChanged();
    void onWinmailTabChanged();
    void onSearchBoxEditingFinished();
    void syncPageModeButtons();

    void onLoaderProgress(QObject* loader, int current, int total, const QString& detail);
    void onImageExportProgress(QObject* exporter, int current, int total, const QString& detail);
    void openWithWidgetPlugin(const QString& path);
    void openWithPlugin(const QString& path);
    void bindLoader(IDocumentLoader* loader, const QString& path);
    void cancelPendingLoad(QObject* loader, quint64 serial);
    PendingLoad takePendingLoad(QObject* loader, bool success);
    void preparePdf(QObject* loader, std::function<std::unique_ptr<PreparedPdf>()> prepare);
    // Shows the prepared PDF in a new tab, or drops it (Cancel on the card).
    void finishPreparedPdf(QObject* watcher, bool show);
    DocumentTabWidget* createDocumentTab(const QString& sourcePath, const QString& pdfPath);
    DocumentTabWidget* createDocumentTab(const QString& sourcePath, PreparedPdf& prepared);
    DocumentTabWidget* addDocumentTab(std::unique_ptr<DocumentTabWidget> tab, const QString& sourcePath);
    void openPdfDocument(const QString& path);
    bool handleDropEvent(QEvent* event);
    bool isDroppableUrl(const QUrl& url) const;

    // For a document whose plugin can export embedded images; true when the export started.
    bool exportImagesWithPlugin(const QString& sourcePath, const QString& outputFolder, int imageLimit);
    void bindImageExporter(IDocumentImageExporter* exporter, const QString& outputFolder,
                           const QString& pluginFile);
    void cancelPendingImageExport(QObject* exporter, quint64 serial);
    void onImageExported(QObject* exporter);
    PendingImageExport takePendingImageExport(QObject* exporter, bool success);
    void jumpToBookmark(const QString& fileName, int pageNumber);

    // A job that has not ended after cancel() is let go: no longer followed, its card closed, deleted
    // when it ends at last.
    void abandonLoad(QObject* loader);
    void abandonImageExport(QObject* exporter);
    void shutDownPendingJobs();

    std::unique_ptr<MainWindowForm> m_ui;
    DocumentPluginManager* m_pluginManager = nullptr; // child of the window
    bool m_hasHomePage = false;
    QWidget* m_homePage = nullptr;
    QWidget* m_readerPage = nullptr;
    QWidget* m_winmailPage = nullptr;
    QWidget* m_pstPage = nullptr;
    QPointer<QWidget> m_pstWidget; // made by the Outlook plugin, child of the Outlook page
    QString m_activeReaderModule;
    QString m_lastWindowTitle;
    QHash<QObject*, PendingLoad> m_pendingLoads;
    QHash<QObject*, PendingImageExport> m_pendingImageExports;
    // Results of ended loads being written and read on a worker, by the watcher of that work.
    QHash<QObject*, PendingLoad> m_pendingOpens;
    quint64 m_nextJobSerial = 0;
};

#endif // MAINWINDOW_H
