/*
 * Runs the reader's main window: it wires the form's tab strips, toolbar and search box to a
 * plugin manager, page switching and a drop handler, and opens files into tabs. A file goes from
 * the open dialog, a drop or a caller through openReaderInputFile and openFile. There it becomes
 * an existing tab made current, a PST page, a PDF tab, a plugin widget tab, or a plugin job. A
 * job's result is turned into a PreparedPdf on a worker and ends as a document tab. Most toolbar
 * buttons forward a command to whatever tab is current. Static hooks set before use can replace
 * the file, folder and modal-dialog prompts.
 */
#include "mainwindow.h"

#include "afterfirstframe.h"
#include "appconfig.h"
#include "bookmarklistdialog.h"
#include "browsertabwidget.h"
#include "common.h"
#include "courier.h"
#include "documentdrops.h"
#include "documentpluginmanager.h"
#include "documentprogressdialog.h"
#include "documenttabcommands.h"
#include "documenttabwidget.h"
#include "editionpages.h"
#include "filedialogs.h"
#include "idocumentimageexporter.h"
#include "idocumentloader.h"
#include "mainwindowform.h"
#include "nativemessagebox.h"
#include "pluginjob.h"
#include "preparedpdf.h"
#include "productconstants.h"
#include "recentfilemanager.h"
#include "securityscopedfileaccess.h"
#include "startuptrace.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

using TabCommand = DocumentTabCommands::Command;

// The module whose widget tabs also need the winmail content stack turned to its tab page.
const QString kWinmail = QStringLiteral("winmail");

// How long closing the window waits for all running plugin jobs together.
constexpr int kShutdownWaitMs = 3000;

// The position of the tab showing the file, found by the path each tab carries, so that closing or
// moving other tabs can never make it name the wrong tab.
int tabIndexForFile(const QTabWidget* container, const QString& absolutePath)
{
    for (int index = 0; index < container->count(); ++index) {
        if (sourceFilePathOf(container->widget(index)) == absolutePath) {
            return index;
        }
    }
    return -1;
}

// Every new document tab remembers the save folder in the application's configuration.
DocumentTabWidgetServices mainAppDocumentTabServices()
{
    DocumentTabWidgetServices services = DocumentTabWidgetServices::defaultServices();
    services.defaultSaveDirectory = [] {
        return AppConfig::instance()->getLastSavePath();
    };
    services.rememberSaveDirectory = [](const QString& folder) {
        AppConfig::instance()->setLastSavePath(folder);
    };
    return services;
}

// These function-local statics hold the hooks set through the static setters; while a hook is
// empty, the matching helper below falls back to the standard dialog or exec().
MainWindow::OpenFileChooser& openFileChooser()
{
    static MainWindow::OpenFileChooser chooser;
    return chooser;
}

MainWindow::FolderChooser& folderChooser()
{
    static MainWindow::FolderChooser chooser;
    return chooser;
}

MainWindow::DialogRunner& dialogRunner()
{
    static MainWindow::DialogRunner runner;
    return runner;
}

// While this is empty, the plugin manager keeps its own application directory.
QString& pluginApplicationDirPath()
{
    static QString path;
    return path;
}

QStringList chooseOpenFiles(QWidget* parent, const QString& title, const QString& folder,
                            const QString& filter)
{
    if (openFileChooser()) {
        return openFileChooser()(parent, title, folder, filter);
    }
    return FileDialogs::openFileNames(parent, title, folder, filter);
}

QString chooseFolder(QWidget* parent, const QString& title, const QString& folder)
{
    if (folderChooser()) {
        return folderChooser()(parent, title, folder);
    }
    return FileDialogs::existingFolder(parent, title, folder);
}

int runDialog(QDialog* dialog)
{
    if (dialogRunner()) {
        return dialogRunner()(dialog);
    }
    return dialog->exec();
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<MainWindowForm>()),
      m_pluginManager(new DocumentPluginManager(this)), m_courier(new vellum::Courier(this))
{
    m_ui->setupUi(this);
    StartupTrace::mark("main window form");

    // The path is read only here, so a path set after this window is built never reaches its
    // plugin manager.
    if (!pluginApplicationDirPath().isEmpty()) {
        m_pluginManager->setApplicationDirPath(pluginApplicationDirPath());
    }
    // The first frame needs no plugin: they load once it is up, or at the first question about them.
    m_pluginManager->loadPluginsOnFirstUse();
    // The QPointer turns the deferred task into a no-op if the plugin manager is gone before the
    // first frame arrives.
    AfterFirstFrame::ofProgram().run([manager = QPointer<DocumentPluginManager>(m_pluginManager)] {
        if (manager != nullptr) {
            manager->loadDeferredPlugins();
            StartupTrace::mark("document plugins");
        }
    });

    m_pages = new EditionPages(*m_ui, *m_pluginManager, *this, this);
    // The lambda looks up the current tab each time a command fires, so a command reaches
    // whichever tab is current then.
    m_tabCommands = new DocumentTabCommands([this] { return currentTabWidget(); }, this);
    connect(m_pages, &EditionPages::homePageActiveChanged, this, &MainWindow::homePageActiveChanged);
    connect(m_pages, &EditionPages::windowTitleChanged, this, &MainWindow::paperLaneWindowTitleChanged);
    connect(m_pages, &EditionPages::tabPageShown, this, &MainWindow::updateCurrentTabActions);

    // Drops are taken on the pages' own targets, on both tab strips and on both empty pages; each
    // target's events pass through eventFilter below.
    QList<QWidget*> dropTargets = m_pages->dropTargets();
    dropTargets << m_ui->tabWidget << m_ui->winmailTabWidget << m_ui->emptyPage << m_ui->winmailEmptyPage;
    // The first callback accepts only an existing, readable regular file that a plugin supports
    // and the active reader module allows. The second opens an accepted path through the module
    // check, and the third shows the missing-file warning.
    m_drops = new DocumentDrops(
        [this](const QString& path) {
            const QFileInfo info(path);
            return info.isFile() && info.isReadable() && m_pluginManager->isSupported(path) &&
                   m_pages->isFileAllowedForActiveReaderModule(path);
        },
        [this](const QString& path) { openReaderInputFile(path); },
        [this] { NativeMessageBox::warning(this, tr("Open Failed"), tr("File does not exist.")); }, this);
    for (QWidget* target : dropTargets) {
        target->installEventFilter(this);
        target->setAcceptDrops(true);
    }
    setAcceptDrops(true);

    // The toolbar starts disabled; updateCurrentTabActions enables it once a document tab is
    // current.
    setToolbarWidgetsEnabled(false);
    m_ui->searchBox->addAction(QIcon(QStringLiteral(":/img/search.png")), QLineEdit::LeadingPosition);

    connect(m_ui->tabWidget, &BrowserTabWidget::allTabClosed, this, &MainWindow::onAllReaderTabsClosed);
    connect(m_ui->winmailTabWidget, &BrowserTabWidget::allTabClosed, this,
            &MainWindow::onAllWinmailTabsClosed);
    connect(m_ui->tabWidget, &BrowserTabWidget::addFileClicked, this, &MainWindow::on_btnOpenFile_clicked);
    connect(m_ui->winmailTabWidget, &BrowserTabWidget::addFileClicked, this,
            &MainWindow::on_btnOpenFile_clicked);
    connect(m_ui->btnOpenWinmailFile, &QPushButton::clicked, this, &MainWindow::on_btnOpenFile_clicked);
    connect(m_ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::onReaderTabChanged);
    connect(m_ui->winmailTabWidget, &QTabWidget::currentChanged, this, &MainWindow::onWinmailTabChanged);
    connect(m_ui->searchBox, &QLineEdit::editingFinished, this, &MainWindow::onSearchBoxEditingFinished);

    if (!m_pages->hasToolbar()) {
        m_ui->toolbarWidget->hide();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A drop event the handler takes stops here; everything else goes on to the base filter.
    return m_drops->handleDropEvent(event) || QMainWindow::eventFilter(watched, event);
}

bool MainWindow::hasHomePage() const
{
    return m_pages->hasHomePage();
}

QString MainWindow::activeReaderModule() const
{
    return m_pages->activeReaderModule();
}

void MainWindow::showHomePage()
{
    m_pages->showHomePage();
}

void MainWindow::showReaderPage()
{
    m_pages->showReaderPage();
}

void MainWindow::showPstPage(const QString& path)
{
    m_pages->showPstPage(path);
}

bool MainWindow::isFileAllowedForActiveReaderModule(const QString& path) const
{
    return m_pages->isFileAllowedForActiveReaderModule(path);
}

MainWindow::~MainWindow()
{
    // Closing cancels every running job and deletes the ones that end within a short wait; a job that
    // does not is let go rather than waited for. Signals still on their way to the window die with it.
    PluginJob::endAll(findChildren<PluginJob*>(Qt::FindDirectChildrenOnly), QDeadlineTimer(kShutdownWaitMs));
    // The widgets go after this object's members; their last signals must not reach it.
    for (QObject* sender : std::initializer_list<QObject*>{m_ui->tabWidget, m_ui->winmailTabWidget,
                                                           m_ui->btnOpenWinmailFile, m_ui->searchBox}) {
        disconnect(sender, nullptr, this, nullptr);
    }
}

void MainWindow::updateCurrentTabActions()
{
    // A document tab counts as active only when the reader page shows its tab page and the current
    // tab is a DocumentTabWidget. With a home page, the toolbar is visible only on the reader
    // page. Without one but with a toolbar, only the enabled state follows the tab, and with
    // neither nothing changes here.
    const bool onReaderPage = m_ui->stackedWidget->currentWidget() == m_ui->readerPage;
    const bool documentTabActive = onReaderPage &&
                                   m_ui->readerContentStack->currentWidget() == m_ui->tabPage &&
                                   currentTabWidget() != nullptr;
    if (m_pages->hasHomePage()) {
        m_ui->toolbarWidget->setVisible(onReaderPage);
        setToolbarWidgetsEnabled(documentTabActive);
    } else if (m_pages->hasToolbar()) {
        setToolbarWidgetsEnabled(documentTabActive);
    }
    emit bookmarkCommandsEnabledChanged(currentTabSupportsBookmarks());
}

void MainWindow::setToolbarWidgetsEnabled(bool enabled)
{
    // This covers every descendant widget of the toolbar, while the toolbar widget itself keeps
    // its own enabled state.
    const QList<QWidget*> widgets = m_ui->toolbarWidget->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        widget->setEnabled(enabled);
    }
}

bool MainWindow::currentTabSupportsBookmarks() const
{
    // On the winmail page, the plugin manager is asked about the current winmail tab's file; no
    // tab, or a tab without a stored path, gives false.
    if (m_ui->stackedWidget->currentWidget() == m_ui->winmailPage) {
        const QString path = sourceFilePathOf(m_ui->winmailTabWidget->currentWidget());
        return !path.isEmpty() && m_pluginManager->widgetSupportsBookmarks(path);
    }
    // With a home page, bookmarks need the reader page to be showing its tab page.
    if (hasHomePage() && (m_ui->stackedWidget->currentWidget() != m_ui->readerPage ||
                          m_ui->readerContentStack->currentWidget() != m_ui->tabPage)) {
        return false;
    }
    // A document tab always takes bookmarks, while a plugin widget tab is asked about by its
    // stored file path.
    if (currentTabWidget()) {
        return true;
    }
    const QString path = sourceFilePathOf(m_ui->tabWidget->currentWidget());
    return !path.isEmpty() && m_pluginManager->widgetSupportsBookmarks(path);
}

DocumentTabWidget* MainWindow::currentTabWidget() const
{
    // This is null both when no tab is current and when the current tab is a plugin widget.
    return qobject_cast<DocumentTabWidget*>(m_ui->tabWidget->currentWidget());
}

QString MainWindow::tempDirectoryPath() const
{
    // The constant is appended as it is, with no separator added.
    return QDir::homePath() + ProductConstants::ProductTempDir;
}

MainWindow::OpenFileChooser MainWindow::setOpenFileChooser(OpenFileChooser chooser)
{
    // Returns the hook that was in place; the new one serves every later call until it is replaced
    // again.
    return std::exchange(openFileChooser(), std::move(chooser));
}

MainWindow::FolderChooser MainWindow::setFolderChooser(FolderChooser chooser)
{
    return std::exchange(folderChooser(), std::move(chooser));
}

MainWindow::DialogRunner MainWindow::setDialogRunner(DialogRunner runner)
{
    return std::exchange(dialogRunner(), std::move(runner));
}

void MainWindow::setPluginApplicationDirPath(const QString& path)
{
    pluginApplicationDirPath() = path;
}

void MainWindow::onAllReaderTabsClosed()
{
    // The explicit disable below also holds for a window with neither home page nor toolbar, a
    // case updateCurrentTabActions leaves alone.
    m_ui->stackedWidget->setCurrentWidget(m_ui->readerPage);
    m_ui->readerContentStack->setCurrentWidget(m_ui->emptyPage);
    m_pages->updateHomeButtonState();
    updateCurrentTabActions();
    setToolbarWidgetsEnabled(false);
    emit bookmarkCommandsEnabledChanged(false);
}

void MainWindow::onAllWinmailTabsClosed()
{
    // Unlike the reader case, the toolbar's enabled state is left to updateCurrentTabActions here.
    m_ui->stackedWidget->setCurrentWidget(m_ui->winmailPage);
    m_ui->winmailContentStack->setCurrentWidget(m_ui->winmailEmptyPage);
    m_pages->updateHomeButtonState();
    updateCurrentTabActions();
    emit bookmarkCommandsEnabledChanged(false);
}

void MainWindow::onReaderTabChanged()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        // The view button mirrors whether the new tab's left panel is open, which is any nonzero
        // state.
        m_ui->btnView->setChecked(tab->leftPanelState() != 0);
        syncPageModeButtons();
    }
    updateCurrentTabActions();
}

void MainWindow::onWinmailTabChanged()
{
    updateCurrentTabActions();
}

// The page-mode buttons act on every tab but show the current tab's mode, which a tab opened later or
// a tab switched to may not share.
void MainWindow::syncPageModeButtons()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        m_ui->btnDoublePage->setChecked(tab->isTwoUpMode());
        m_ui->btnSinglePage->setChecked(!tab->isContinuous());
    }
}

void MainWindow::onSearchBoxEditingFinished()
{
    DocumentTabWidget* tab = currentTabWidget();
    if (!tab) {
        return;
    }
    const QString text = m_ui->searchBox->text();
    // Text of only whitespace counts as empty and clears the search; other text is passed on
    // untrimmed. Opening and closing the panel go through the view button's click, so its handler
    // and checked state stay in step.
    if (!text.trimmed().isEmpty()) {
        if (!m_ui->btnView->isChecked()) {
            m_ui->btnView->click();
        }
        tab->searchText(text);
    } else {
        tab->clearSearch();
        if (m_ui->btnView->isChecked()) {
            m_ui->btnView->click();
        }
    }
}

void MainWindow::on_btnOpenFile_clicked()
{
    // When the pages follow the reader module, only that module's formats are offered; otherwise
    // every format the plugins know is offered.
    const QString filter =
        m_pages->followsReaderModule() ? m_pages->readerOpenFileFilter() : m_pluginManager->openFileFilter();
    const QStringList paths =
        chooseOpenFiles(this, tr("Open Document"), AppConfig::instance()->getLastOpenPath(), filter);
    // A cancelled dialog gives an empty list and opens nothing; each chosen file is checked and
    // opened in turn.
    for (const QString& path : paths) {
        openReaderInputFile(path);
    }
}

bool MainWindow::openReaderInputFile(const QString& path)
{
    if (isFileAllowedForActiveReaderModule(path)) {
        openFile(path);
        return true;
    }
    NativeMessageBox::warning(this, tr("Unsupported Format"),
                              tr("This file type is not available from the current reader module."));
    return false;
}

void MainWindow::openFile(const QString& path)
{
    // An empty path returns without any message.
    if (path.isEmpty()) {
        return;
    }
    // Access is held until openFile returns, so it covers the checks and open calls below; a
    // loader job takes its own access for its later result.
    const SecurityScopedFileAccess access(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        NativeMessageBox::warning(this, tr("Open Failed"), tr("File does not exist."));
        return;
    }
    // A folder, a pipe or a file the user may not read never reaches a plugin: plugins read the file on
    // this thread, and a pipe would block them.
    if (!info.isFile() || !info.isReadable()) {
        NativeMessageBox::warning(this, tr("Open Failed"), tr("File error. Unable to open the document."));
        return;
    }
    const QString absolutePath = info.absoluteFilePath();
    // Files for the PST page skip the tab lookup and every plugin check.
    if (m_pages->opensOnPstPage(absolutePath)) {
        m_pages->showPstPage(absolutePath);
        return;
    }

    // The module decides both the active reader module, when pages follow it, and which tab strip
    // is searched and filled.
    const QString module = readerModuleForFile(absolutePath);
    if (m_pages->followsReaderModule()) {
        m_pages->setActiveReaderModule(module);
    }

    BrowserTabWidget* container = m_pages->tabWidgetForModule(module);
    // A file already open is not opened twice: its tab becomes current, and the file and its
    // folder are still recorded as when opening.
    const int openIndex = tabIndexForFile(container, absolutePath);
    if (openIndex >= 0) {
        AppConfig::instance()->setLastOpenPath(info.absolutePath());
        RecentFileManager::addFile(absolutePath);
        container->setCurrentIndex(openIndex);
        m_pages->showPageOfModule(module);
        return;
    }

    if (!m_pluginManager->isSupported(path)) {
        NativeMessageBox::warning(this, tr("Unsupported Format"),
                                  tr("No document plugin can open this file."));
        return;
    }
    // The order matters: a native PDF goes straight into a document tab, then a widget-capable
    // format gets a plugin widget tab, and only the rest go to a loader job.
    if (m_pluginManager->isNativePdf(path)) {
        openPdfDocument(absolutePath);
        return;
    }
    if (m_pluginManager->isWidgetSupported(path)) {
        openWithWidgetPlugin(absolutePath);
    } else {
        openWithPlugin(absolutePath);
    }
}

void MainWindow::openWithWidgetPlugin(const QString& path)
{
    const QString module = readerModuleForFile(path);
    BrowserTabWidget* container = m_pages->tabWidgetForModule(module);
    QString error;
    // The new widget is made with the tab strip as parent; when the plugin fills in the error
    // text, that text replaces the generic message.
    QWidget* widget = m_pluginManager->createWidget(path, container, this, &error);
    if (!widget) {
        NativeMessageBox::warning(this, tr("Open Failed"),
                                  error.isEmpty() ? tr("File error. Unable to open the document.") : error);
        return;
    }
    addTab(container, widget, path);
    if (module == kWinmail) {
        m_ui->winmailContentStack->setCurrentWidget(m_ui->winmailTabPage);
    }
    m_pages->showPageOfModule(module);
    updateCurrentTabActions();
}

void MainWindow::openWithPlugin(const QString& path)
{
    IDocumentLoader* loader = m_pluginManager->createLoader(path);
    if (!loader) {
        NativeMessageBox::warning(this, tr("Open Failed"), tr("No document plugin can open this file."));
        return;
    }
    // For example, current 7 of total 5 reads "Loading... 5 / 5" and a negative current reads 0; a
    // total of 0 or less shows only "Loading...".
    const auto status = [](int current, int total, const QString&) {
        return total <= 0 ? tr("Loading...")
                          : tr("Loading... %1 / %2").arg(std::clamp(current, 0, total)).arg(total);
    };
    // The job is a direct child of the window, which is how the destructor finds it, and it is
    // given the new progress card.
    auto* job = new PluginJob(loader, m_pluginManager->pluginFileFor(path),
                              new DocumentProgressDialog(QFileInfo(path).fileName(), this), status, this);
    // The shared access object rides in the handler and on into preparePdf's completion, keeping
    // the file's access alive until the tab is built.
    connect(job, &PluginJob::ended, this,
            [this, path, access = std::make_shared<SecurityScopedFileAccess>(path)](
                const PluginJob::Result& result) { onLoaderEnded(path, access, result); });
    if (!job->start()) {
        NativeMessageBox::warning(this, tr("Open Failed"), tr("File error. Unable to open the document."));
    }
}

void MainWindow::onLoaderEnded(const QString& sourcePath,
                               const std::shared_ptr<SecurityScopedFileAccess>& access,
                               const PluginJob::Result& result)
{
    // A result holding bytes is read from memory, and otherwise from the written PDF path; the
    // reading happens later, inside preparePdf's work function. A failure with an empty message
    // shows nothing.
    if (result.succeeded) {
        preparePdf(sourcePath, result.card, access, [pdfPath = result.pdfPath, pdfData = result.pdfData] {
            return pdfData ? PreparedPdf::fromBytes(*pdfData) : PreparedPdf::fromFile(pdfPath);
        });
    } else if (!result.errorMessage.isEmpty()) {
        qWarning() << "[PaperLane] Open failed:" << result.errorMessage;
        NativeMessageBox::warning(this, tr("Open Failed"), tr("File error. Unable to open the document."));
    }
}

// Writing a large result and reading it as PDF take long, so they run on a worker while the job's card
// stays up; Cancel on the card then drops the result when it comes, its file with it.
void MainWindow::preparePdf(const QString& sourcePath, DocumentProgressDialog* card,
                            const std::shared_ptr<SecurityScopedFileAccess>& access,
                            std::function<std::unique_ptr<PreparedPdf>()> prepare)
{
    // The flag is shared by the card's Cancel handler and the courier's check, and it is set only
    // by Cancel.
    const auto cancelled = std::make_shared<bool>(false);
    // The QPointer lets close skip a card that has already been deleted.
    const auto close = [card = QPointer<DocumentProgressDialog>(card)](bool shown) {
        if (card) {
            card->onFinished(shown);
            card->deleteLater();
        }
    };
    // Without a card nothing can set the flag, so the result is always taken.
    if (card) {
        card->onProgress(0, 0, tr("Opening..."));
        connect(card, &DocumentProgressDialog::cancelRequested, this, [cancelled, close] {
            *cancelled = true;
            close(false);
        });
    }
    // The first function reports whether the result is still wanted, the second builds the
    // PreparedPdf, and the third receives it; the unique result is wrapped in a shared pointer to
    // pass between them.
    m_courier->run([cancelled] { return !*cancelled; },
                   [prepare = std::move(prepare)] { return std::shared_ptr<PreparedPdf>(prepare()); },
                   [this, sourcePath, access, close](const std::shared_ptr<PreparedPdf>& prepared) {
                       // The card closes before the tab is built.
                       close(true);
                       createDocumentTab(sourcePath, *prepared);
                   });
}

DocumentTabWidget* MainWindow::createDocumentTab(const QString& sourcePath, const QString& pdfPath)
{
    return createDocumentTab(sourcePath, *PreparedPdf::fromFile(pdfPath));
}

DocumentTabWidget* MainWindow::createDocumentTab(const QString& sourcePath, PreparedPdf& prepared)
{
    // Only a file that gives neither a document nor an error is refused here; a PreparedPdf
    // carrying an error still goes on to initDocumentView.
    if (prepared.error().isEmpty() && !prepared.hasDocument()) {
        // A file that is no PDF needs no tab to say so: making one and tearing it down held the window.
        qWarning() << "Could not open the PDF file" << prepared.path() << "of" << sourcePath;
        // A file the PreparedPdf owns is released first and then deleted; a caller's own file is
        // left in place.
        if (prepared.ownsFile()) {
            prepared.releaseFile();
            QFile::remove(prepared.path());
        }
        NativeMessageBox::warning(this, tr("Open Failed"), tr("Unable to open the document."));
        return nullptr;
    }
    // The unique_ptr deletes the tab if initDocumentView fails, so no half-built tab stays under
    // the tab strip.
    auto tab = std::make_unique<DocumentTabWidget>(m_ui->tabWidget);
    tab->setServices(mainAppDocumentTabServices());
    if (!tab->initDocumentView(sourcePath, prepared)) {
        return nullptr;
    }
    return addDocumentTab(std::move(tab), sourcePath);
}

DocumentTabWidget* MainWindow::addDocumentTab(std::unique_ptr<DocumentTabWidget> tab,
                                              const QString& sourcePath)
{
    DocumentTabWidget* added = tab.release(); // owned by the tab strip from here on
    addTab(m_ui->tabWidget, added, sourcePath);
    showReaderPage();
    updateCurrentTabActions();
    return added;
}

// A new tab of the file, made current; the file becomes the most recent one and its folder the next
// open dialog's.
void MainWindow::addTab(BrowserTabWidget* container, QWidget* widget, const QString& sourcePath)
{
    // The absolute path stored on the widget is what tabIndexForFile and
    // currentTabSupportsBookmarks read back later.
    const QFileInfo info(sourcePath);
    setSourceFilePath(widget, info.absoluteFilePath());
    AppConfig::instance()->setLastOpenPath(info.absolutePath());
    RecentFileManager::addFile(info.absoluteFilePath());
    const int index = container->addTab(widget, info.fileName());
    container->setTabToolTip(index, info.fileName());
    container->appendOpenFile(info.absoluteFilePath());
    container->setCurrentIndex(index);
}

void MainWindow::openPdfDocument(const QString& path)
{
    // The file itself is the PDF, read from disk on this thread through PreparedPdf::fromFile.
    createDocumentTab(path, path);
}

void MainWindow::on_btnView_clicked()
{
    DocumentTabWidget* tab = currentTabWidget();
    if (!tab) {
        return;
    }
    // The checked state follows the state before the toggle: an open panel closes and unchecks,
    // and a closed one opens and checks.
    const int state = tab->leftPanelState();
    if (state != 0) {
        tab->closeThumbnailPanel();
    } else {
        tab->openThumbnailPanel();
    }
    m_ui->btnView->setChecked(state == 0);
}

void MainWindow::on_btnZoomOut_clicked()
{
    m_tabCommands->trigger(TabCommand::ZoomOut);
}

void MainWindow::on_btnZoomIn_clicked()
{
    m_tabCommands->trigger(TabCommand::ZoomIn);
}

void MainWindow::on_btnZoomToOne_clicked()
{
    m_tabCommands->trigger(TabCommand::ZoomToOne);
}

void MainWindow::on_btnZoomToFit_clicked()
{
    m_tabCommands->trigger(TabCommand::ZoomToFit);
}

void MainWindow::on_btnDoublePage_clicked()
{
    // This acts on every document tab, not only the current one; plugin widget tabs are skipped.
    const bool twoUp = m_ui->btnDoublePage->isChecked();
    for (int index = 0; index < m_ui->tabWidget->count(); ++index) {
        if (auto* tab = qobject_cast<DocumentTabWidget*>(m_ui->tabWidget->widget(index))) {
            if (twoUp) {
                tab->setTwoUpMode();
            } else {
                tab->setSinglePageMode();
            }
        }
    }
}

void MainWindow::on_btnSinglePage_clicked()
{
    const bool pageByPage = m_ui->btnSinglePage->isChecked();
    for (int index = 0; index < m_ui->tabWidget->count(); ++index) {
        if (auto* tab = qobject_cast<DocumentTabWidget*>(m_ui->tabWidget->widget(index))) {
            // A checked single-page button means the tabs stop scrolling continuously.
            tab->setContinuous(!pageByPage);
        }
    }
}

void MainWindow::on_btnFirstPage_clicked()
{
    m_tabCommands->trigger(TabCommand::FirstPage);
}

void MainWindow::on_btnLastPage_clicked()
{
    m_tabCommands->trigger(TabCommand::LastPage);
}

void MainWindow::on_btnPreviousPage_clicked()
{
    m_tabCommands->trigger(TabCommand::PreviousPage);
}

void MainWindow::on_btnNextPage_clicked()
{
    m_tabCommands->trigger(TabCommand::NextPage);
}

void MainWindow::on_btnAllPageLeftRotate_clicked()
{
    m_tabCommands->trigger(TabCommand::RotateAllLeft);
}

void MainWindow::on_btnAllPageRightRotate_clicked()
{
    m_tabCommands->trigger(TabCommand::RotateAllRight);
}

void MainWindow::on_btnSinglePageLeftRotate_clicked()
{
    m_tabCommands->trigger(TabCommand::RotatePageLeft);
}

void MainWindow::on_btnSinglePageRightRotate_clicked()
{
    m_tabCommands->trigger(TabCommand::RotatePageRight);
}

void MainWindow::on_btnBookmarks_clicked()
{
    m_tabCommands->trigger(TabCommand::AddBookmark);
}

namespace {

// The name under which a document tab's bookmarks are kept: its file name, else its tab text.
QString bookmarkNameOf(const QTabWidget* tabs, int index, const DocumentTabWidget* tab)
{
    // A tab with no source path falls back to its tab text.
    const QString name = QFileInfo(tab->sourcePath()).fileName();
    return name.isEmpty() ? tabs->tabText(index) : name;
}

} // namespace

void MainWindow::showBookmarkManagerDialog()
{
    QStringList names;
    const QTabWidget* tabs = m_ui->tabWidget;
    for (int index = 0; index < tabs->count(); ++index) {
        if (const auto* tab = qobject_cast<const DocumentTabWidget*>(tabs->widget(index))) {
            const QString name = bookmarkNameOf(tabs, index, tab);
            // Two tabs of files with the same name give a single entry.
            if (!name.isEmpty() && !names.contains(name)) {
                names << name;
            }
        }
    }
    BookmarkListDialog dialog(names, this);
    connect(&dialog, &BookmarkListDialog::jumpToPage, this, &MainWindow::jumpToBookmark);
    runDialog(&dialog);
}

void MainWindow::jumpToBookmark(const QString& fileName, int pageNumber)
{
    // Page numbers count from 1, and the first tab whose name matches wins, so of several tabs
    // sharing a name only the leftmost is reached.
    if (pageNumber < 1 || fileName.isEmpty()) {
        return;
    }
    QTabWidget* tabs = m_ui->tabWidget;
    for (int index = 0; index < tabs->count(); ++index) {
        auto* tab = qobject_cast<DocumentTabWidget*>(tabs->widget(index));
        if (tab && bookmarkNameOf(tabs, index, tab) == fileName) {
            tabs->setCurrentIndex(index);
            tab->goToPage(pageNumber);
            return;
        }
    }
}

void MainWindow::on_btnPrint_clicked()
{
    m_tabCommands->trigger(TabCommand::Print);
}

void MainWindow::on_btnSave_clicked()
{
    m_tabCommands->trigger(TabCommand::Save);
}

void MainWindow::on_btnExport_clicked()
{
    DocumentTabWidget* tab = currentTabWidget();
    if (!tab) {
        return;
    }
    const QString sourcePath = tab->sourcePath();
    // Before the folder dialog, so that no folder is asked for only to be refused.
    if (!m_pluginManager->canExportEmbeddedImages(sourcePath)) {
        NativeMessageBox::info(this, tr("Export Images"),
                               tr("This document format does not support embedded image export yet."));
        return;
    }
    const QString folder =
        chooseFolder(this, tr("Select Output Folder"), AppConfig::instance()->getLastSavePath());
    // A cancelled folder dialog saves no folder and exports nothing.
    if (folder.isEmpty()) {
        return;
    }
    AppConfig::instance()->setLastSavePath(folder);
    // For example, exporting /docs/report.v2.pdf into /out writes to /out/report.v2_images, and
    // the image limit passed is -1.
    const QString outputFolder =
        QDir(folder).filePath(QFileInfo(sourcePath).completeBaseName() + QStringLiteral("_images"));
    exportImagesWithPlugin(sourcePath, outputFolder, -1);
}

bool MainWindow::exportImagesWithPlugin(const QString& sourcePath, const QString& outputFolder,
                                        int imageLimit)
{
    IDocumentImageExporter* exporter =
        m_pluginManager->createImageExporter(sourcePath, outputFolder, imageLimit);
    if (!exporter) {
        NativeMessageBox::warning(this, tr("Export Images"), tr("Unable to create image exporter."));
        return false;
    }
    // The progress text is the detail string exactly as the exporter reports it.
    auto* job = new PluginJob(
        exporter, m_pluginManager->pluginFileFor(sourcePath),
        new DocumentProgressDialog(tr("Exporting images..."), this),
        [](int, int, const QString& detail) { return detail; }, this);
    connect(job, &PluginJob::ended, this, [this, outputFolder](const PluginJob::Result& result) {
        // A failure warns only when it carries a message; a success with no images gives a notice;
        // otherwise the output folder is opened through Common::openUrl.
        if (!result.succeeded) {
            if (!result.errorMessage.isEmpty()) {
                NativeMessageBox::warning(this, tr("Export Images"), result.errorMessage);
            }
        } else if (result.exportedImageCount <= 0) {
            NativeMessageBox::info(this, tr("Export Images"), tr("No exportable images found."));
        } else {
            Common::openUrl(QUrl::fromLocalFile(outputFolder));
        }
    });
    if (!job->start()) {
        NativeMessageBox::warning(this, tr("Export Images"), tr("Unable to create image exporter."));
        return false;
    }
    return true;
}
