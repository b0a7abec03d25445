#include "mainwindow.h"

#include "appconfig.h"
#include "bookmarklistdialog.h"
#include "browsertabwidget.h"
#include "common.h"
#include "documentpluginmanager.h"
#include "documentprogressdialog.h"
#include "documenttabwidget.h"
#include "homemodulecard.h"
#include "idocumentimageexporter.h"
#include "idocumentloader.h"
#include "mainwindowform.h"
#include "nativemessagebox.h"
#include "preparedpdf.h"
#include "productconstants.h"
#include "progresscoalescer.h"
#include "recentfilemanager.h"
#include "securityscopedfileaccess.h"
#include "workerpools.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// Watches the preparation of a PDF on a worker, and holds its result.
class PreparingWatcher : public QFutureWatcher<void>
{
public:
    using QFutureWatcher<void>::QFutureWatcher;

    vellum::PoolWork<std::shared_ptr<PreparedPdf>> work;
};

const QString kPaperLane = QStringLiteral("PAPER_LANE");
const QString kCrateSight = QStringLiteral("CRATE_SIGHT");
const QString kParcelSight = QStringLiteral("PARCEL_SIGHT");
const QString kWinmail = QStringLiteral("winmail");
const QString kPst = QStringLiteral("pst");
const char kSourceFilePath[] = "sourceFilePath";

// How long a cancelled job may take to send its final signal before the window lets it go, and how
// long closing the window waits for all running jobs together.
constexpr int kCancelGraceMs = 3000;
constexpr int kShutdownWaitMs = 3000;

struct ReaderModule
{
    const char* id;
    const char* title;
    QStringList extensions;
    const char* filterLabel;
    const char* subtitle;
    QColor accent;
    int row;
    int column;
};

const QList<ReaderModule>& readerModules()
{
    static const QList<ReaderModule> modules = {
        {"pdf",
         QT_TRANSLATE_NOOP("MainWindow", "PDF Reader"),
         {QStringLiteral(".pdf")},
         QT_TRANSLATE_NOOP("MainWindow", "PDF Files (%1)"),
         QT_TRANSLATE_NOOP("MainWindow", "Read Adobe PDF documents with high-quality rendering"),
         QColor(244, 63, 94),
         0,
         0},
        {"pst",
         QT_TRANSLATE_NOOP("MainWindow", "PST Reader"),
         {},
         nullptr,
         QT_TRANSLATE_NOOP("MainWindow", "Browse Outlook data files and email archives"),
         QColor(59, 130, 246),
         0,
         1},
        {"winmail",
         QT_TRANSLATE_NOOP("MainWindow", "Winmail Reader"),
         {QStringLiteral(".dat"), QStringLiteral(".tnef")},
         QT_TRANSLATE_NOOP("MainWindow", "Winmail Files (%1)"),
         QT_TRANSLATE_NOOP("MainWindow", "Open and extract DAT mail attachments quickly"),
         QColor(14, 165, 233),
         0,
         2},
        {"wpd",
         QT_TRANSLATE_NOOP("MainWindow", "WPD Reader"),
         {QStringLiteral(".wpd"), QStringLiteral(".wp"), QStringLiteral(".wp5"), QStringLiteral(".wp6"),
          QStringLiteral(".w51"), QStringLiteral(".w52"), QStringLiteral(".w60"), QStringLiteral(".w61"),
          QStringLiteral(".wpt"), QStringLiteral(".frm")},
         QT_TRANSLATE_NOOP("MainWindow", "WPD Files (%1)"),
         QT_TRANSLATE_NOOP("MainWindow", "Open WordPerfect documents after conversion to PDF"),
         QColor(132, 204, 22),
         0,
         3},
        {"djvu",
         QT_TRANSLATE_NOOP("MainWindow", "DjVu Reader"),
         {QStringLiteral(".djvu"), QStringLiteral(".djv")},
         QT_TRANSLATE_NOOP("MainWindow", "DjVu Files (%1)"),
         QT_TRANSLATE_NOOP("MainWindow", "View highly compressed scanned books and academic documents"),
         QColor(245, 158, 11),
         1,
         0},
        {"xps",
         QT_TRANSLATE_NOOP("MainWindow", "XPS Reader"),
         {QStringLiteral(".xps"), QStringLiteral(".oxps")},
         QT_TRANSLATE_NOOP("MainWindow", "XPS Files (%1)"),
         QT_TRANSLATE_NOOP("MainWindow", "Read and print XML Paper Specification documents"),
         QColor(20, 184, 166),
         1,
         1},
        {"visio",
         QT_TRANSLATE_NOOP("MainWindow", "Visio Reader"),
         {QStringLiteral(".vsd"), QStringLiteral(".vsdx"), QStringLiteral(".vdx")},
         QT_TRANSLATE_NOOP("MainWindow", "Visio Files (%1)"),
         QT_TRANSLATE_NOOP("MainWindow", "View VSD/VSDX diagrams and flowcharts with fidelity"),
         QColor(99, 102, 241),
         1,
         2},
    };
    return modules;
}

const ReaderModule* findReaderModule(const QString& id)
{
    const QList<ReaderModule>& modules = readerModules();
    const auto it = std::find_if(modules.cbegin(), modules.cend(), [&id](const ReaderModule& module) {
        return id == QLatin1String(module.id);
    });
    return it == modules.cend() ? nullptr : &*it;
}

QString translated(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

bool isEdition(const QString& edition)
{
    return ProductConstants::ProductEditionId == edition;
}

QString sourceFilePathOf(const QWidget* widget)
{
    return widget ? widget->property(kSourceFilePath).toString() : QString();
}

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
    return QFileDialog::getOpenFileNames(parent, title, folder, filter);
}

QString chooseFolder(QWidget* parent, const QString& title, const QString& folder)
{
    if (folderChooser()) {
        return folderChooser()(parent, title, folder);
    }
    return QFileDialog::getExistingDirectory(parent, title, folder, QFileDialog::ShowDirsOnly);
}

// A job's progress reaches handler on the GUI thread through a coalescer that lives with the job's card:
// a job reporting from a thread as fast as it can must not queue an update for every report.
template <typename Job>
void coalesceProgress(Job* job, DocumentProgressDialog* card, QObject* context,
                      const ProgressCoalescer::Reporter& handler)
{
    auto* coalescer = new ProgressCoalescer(card);
    QObject::connect(job, &Job::progress, job, coalescer->reporter(), Qt::DirectConnection);
    QObject::connect(coalescer, &ProgressCoalescer::progress, context, handler);
}

int runDialog(QDialog* dialog)
{
    if (dialogRunner()) {
        return dialogRunner()(dialog);
    }
    return dialog->exec();
}

} // namespace

// Whether a plugin job has sent its final signal. Marked on the thread the job emits on, so that the
// GUI thread can wait for it without an event loop. A job the window has let go is deleted once it ends.
class MainWindow::JobEnd
{
public:
    void mark()
    {
        QObject* abandoned = nullptr;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            abandoned = std::exchange(m_abandonedJob, nullptr);
        }
        m_changed.notify_all();
        if (abandoned) {
            abandoned->deleteLater();
        }
    }

    bool waitUntil(const QDeadlineTimer& deadline)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto remaining = std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
        return m_changed.wait_for(lock, remaining, [this] { return m_ended; });
    }

    // Hands the job over to be deleted when it ends; false when it has ended already.
    bool abandon(QObject* job)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended) {
            return false;
        }
        m_abandonedJob = job;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    QObject* m_abandonedJob = nullptr;
};

QString readerModuleForFile(const QString& path)
{
    static const QHash<QString, QString> modules = {
        {QStringLiteral("pdf"), QStringLiteral("pdf")},
        {QStringLiteral("djv"), QStringLiteral("djvu")},
        {QStringLiteral("djvu"), QStringLiteral("djvu")},
        {QStringLiteral("xps"), QStringLiteral("xps")},
        {QStringLiteral("oxps"), QStringLiteral("xps")},
        {QStringLiteral("vsd"), QStringLiteral("visio")},
        {QStringLiteral("vdx"), QStringLiteral("visio")},
        {QStringLiteral("vsdx"), QStringLiteral("visio")},
        {QStringLiteral("pst"), QStringLiteral("pst")},
        {QStringLiteral("dat"), QStringLiteral("winmail")},
        {QStringLiteral("tnef"), QStringLiteral("winmail")},
        {QStringLiteral("wp"), QStringLiteral("wpd")},
        {QStringLiteral("wpd"), QStringLiteral("wpd")},
        {QStringLiteral("wp5"), QStringLiteral("wpd")},
        {QStringLiteral("wp6"), QStringLiteral("wpd")},
        {QStringLiteral("w51"), QStringLiteral("wpd")},
        {QStringLiteral("w52"), QStringLiteral("wpd")},
        {QStringLiteral("w60"), QStringLiteral("wpd")},
        {QStringLiteral("w61"), QStringLiteral("wpd")},
        {QStringLiteral("wpt"), QStringLiteral("wpd")},
        {QStringLiteral("frm"), QStringLiteral("wpd")},
    };
    return modules.value(QFileInfo(path).suffix().toLower());
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<MainWindowForm>()),
      m_pluginManager(new DocumentPluginManager(this))
{
    m_ui->setupUi(this);

    if (!pluginApplicationDirPath().isEmpty()) {
        m_pluginManager->setApplicationDirPath(pluginApplicationDirPath());
    }
    m_pluginManager->loadPlugins();

    if (isEdition(kPaperLane)) {
        setupPaperLanePages();
    } else if (isEdition(kCrateSight)) {
        setupPstViewerPage();
    } else if (isEdition(kParcelSight)) {
        m_activeReaderModule = kWinmail;
        updatePaperLaneWindowTitle();
        m_ui->stackedWidget->setCurrentWidget(m_ui->winmailPage);
        m_ui->winmailContentStack->setCurrentWidget(m_ui->winmailEmptyPage);
    } else {
        m_ui->stackedWidget->setCurrentWidget(m_ui->readerPage);
        m_ui->readerContentStack->setCurrentWidget(m_ui->emptyPage);
    }

    for (QWidget* target :
         {static_cast<QWidget*>(m_ui->tabWidget), static_cast<QWidget*>(m_ui->winmailTabWidget),
          m_ui->emptyPage, m_ui->winmailEmptyPage}) {
        target->installEventFilter(this);
        target->setAcceptDrops(true);
    }
    setAcceptDrops(true);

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

    if (isEdition(kParcelSight) || isEdition(kCrateSight)) {
        m_ui->toolbarWidget->hide();
    }
}

MainWindow::~MainWindow()
{
    shutDownPendingJobs();
    // The widgets go after this object's members; their last signals must not reach it.
    for (QObject* sender : std::initializer_list<QObject*>{m_ui->tabWidget, m_ui->winmailTabWidget,
                                                           m_ui->btnOpenWinmailFile, m_ui->searchBox}) {
        disconnect(sender, nullptr, this, nullptr);
    }
}

void MainWindow::setupPaperLanePages()
{
    m_hasHomePage = true;
    m_homePage = m_ui->homePage;
    m_readerPage = m_ui->readerPage;
    m_winmailPage = m_ui->winmailPage;
    m_pstPage = m_ui->pstPage;

    m_homePage->setStyleSheet(QStringLiteral(
        "#homePage { background: #f3f4f6; }#homeSubtitle { color: #64748b; font-size: 14px; }"));

    const QHash<QString, QPushButton*> buttons = {
        {QStringLiteral("pdf"), m_ui->btnHomePdf},         {QStringLiteral("pst"), m_ui->btnHomePst},
        {QStringLiteral("winmail"), m_ui->btnHomeWinmail}, {QStringLiteral("wpd"), m_ui->btnHomeWpd},
        {QStringLiteral("djvu"), m_ui->btnHomeDjvu},       {QStringLiteral("xps"), m_ui->btnHomeXps},
        {QStringLiteral("visio"), m_ui->btnHomeVisio},
    };
    for (const ReaderModule& module : readerModules()) {
        const QString id = QLatin1String(module.id);
        QPushButton* button = buttons.value(id);
        m_ui->homeModulesGrid->removeWidget(button);
        button->hide();

        auto* card = new HomeModuleCard(id, translated(module.title), translated(module.subtitle),
                                        module.accent, QString(), m_ui->homePage);
        if (id == kPst) {
            card->setClickHandler([this] {
                setActiveReaderModule(QString());
                showPstPage(QString());
            });
        } else if (id == kWinmail) {
            card->setClickHandler([this] { showWinmailPage(); });
        } else {
            card->setClickHandler([this, id] {
                setActiveReaderModule(id);
                showReaderPage();
            });
        }
        m_ui->homeModulesGrid->addWidget(card, module.row, module.column);
    }

    for (QWidget* page : {m_homePage, m_readerPage, m_winmailPage, m_pstPage}) {
        page->installEventFilter(this);
        page->setAcceptDrops(true);
    }
    showHomePage();
}

void MainWindow::setupPstViewerPage()
{
    m_ui->toolbarWidget->hide();
    m_pstPage = m_ui->pstPage;
    m_pstPage->installEventFilter(this);
    m_pstPage->setAcceptDrops(true);
    showPstPage(QString());
}

void MainWindow::setActiveReaderModule(const QString& module)
{
    m_activeReaderModule = module;
    updatePaperLaneWindowTitle();
}

void MainWindow::showHomePage()
{
    if (!m_hasHomePage || !m_homePage) {
        return;
    }
    m_ui->stackedWidget->setCurrentWidget(m_homePage);
    setActiveReaderModule(QString());
    updateHomeButtonState();
    updatePaperLaneWindowTitle();
}

void MainWindow::showReaderPage()
{
    if (m_activeReaderModule == kWinmail) {
        showWinmailPage();
        return;
    }
    const int index = tabIndexForReaderModule(m_activeReaderModule);
    if (index < 0) {
        m_ui->stackedWidget->setCurrentWidget(m_ui->readerPage);
        m_ui->readerContentStack->setCurrentWidget(m_ui->emptyPage);
    } else if (m_hasHomePage && m_readerPage) {
        m_ui->stackedWidget->setCurrentWidget(m_readerPage);
        m_ui->tabWidget->setCurrentIndex(index);
        m_ui->readerContentStack->setCurrentWidget(m_ui->tabPage);
    } else {
        m_ui->stackedWidget->setCurrentWidget(m_ui->readerPage);
        m_ui->tabWidget->setCurrentIndex(index);
        m_ui->readerContentStack->setCurrentWidget(m_ui->tabPage);
        updatePaperLaneWindowTitle();
        return;
    }
    updateCurrentTabActions();
    updateHomeButtonState();
    updatePaperLaneWindowTitle();
}

void MainWindow::showWinmailPage()
{
    m_activeReaderModule = kWinmail;
    updatePaperLaneWindowTitle();
    m_ui->stackedWidget->setCurrentWidget(m_ui->winmailPage);
    m_ui->winmailContentStack->setCurrentWidget(m_ui->winmailTabWidget->count() > 0 ? m_ui->winmailTabPage
                                                                                    : m_ui->winmailEmptyPage);
    updateCurrentTabActions();
    updateHomeButtonState();
    updatePaperLaneWindowTitle();
}

void MainWindow::showPstPage(const QString& path)
{
    if (!m_pstPage) {
        return;
    }
    if (!m_pstWidget) {
        QString error;
        QWidget* widget =
            m_pluginManager->createWidgetForExtension(QStringLiteral(".pst"), m_pstPage, this, &error);
        if (!widget) {
            NativeMessageBox::warning(this, tr("Open Failed"),
                                      error.isEmpty() ? tr("File error. Unable to open the document.")
                                                      : error);
            return;
        }
        m_pstWidget = widget;
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        if (auto* layout = qobject_cast<QVBoxLayout*>(m_pstPage->layout())) {
            layout->addWidget(widget);
        }
        widget->show();
    }
    if (!path.isEmpty()) {
        QWidget* widget = m_pstWidget;
        DocumentPluginManager::callPlugin(m_pluginManager->pluginFileFor(path), "openFile", [&] {
            QMetaObject::invokeMethod(widget, "openFile", Qt::AutoConnection, Q_ARG(QString, path));
        });
    }
    m_ui->stackedWidget->setCurrentWidget(m_pstPage);
    setActiveReaderModule(QString());
    updateHomeButtonState();
    updatePaperLaneWindowTitle();
}

void MainWindow::updateHomeButtonState()
{
    if (m_hasHomePage && m_homePage) {
        emit homePageActiveChanged(m_ui->stackedWidget->currentWidget() == m_homePage);
    }
}

void MainWindow::updateCurrentTabActions()
{
    const bool onReaderPage = m_ui->stackedWidget->currentWidget() == m_ui->readerPage;
    const bool documentTabActive = onReaderPage &&
                                   m_ui->readerContentStack->currentWidget() == m_ui->tabPage &&
                                   currentTabWidget() != nullptr;
    if (m_hasHomePage) {
        m_ui->toolbarWidget->setVisible(onReaderPage);
        setToolbarWidgetsEnabled(documentTabActive);
    } else if (!isEdition(kParcelSight) && !isEdition(kCrateSight)) {
        setToolbarWidgetsEnabled(documentTabActive);
    }
    emit bookmarkCommandsEnabledChanged(currentTabSupportsBookmarks());
}

void MainWindow::setToolbarWidgetsEnabled(bool enabled)
{
    const QList<QWidget*> widgets = m_ui->toolbarWidget->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        widget->setEnabled(enabled);
    }
}

int MainWindow::tabIndexForReaderModule(const QString& module) const
{
    const QTabWidget* tabs = m_ui->tabWidget;
    if (tabs->currentWidget() && tabMatchesReaderModule(tabs->currentWidget(), module)) {
        return tabs->currentIndex();
    }
    for (int index = 0; index < tabs->count(); ++index) {
        if (tabMatchesReaderModule(tabs->widget(index), module)) {
            return index;
        }
    }
    return -1;
}

QString MainWindow::readerModuleTitle(const QString& module) const
{
    const ReaderModule* entry = findReaderModule(module);
    return entry ? translated(entry->title) : ProductConstants::ProductFullName;
}

QString MainWindow::paperLaneWindowTitle() const
{
    if (!m_hasHomePage || !m_ui) {
        return ProductConstants::ProductFullName;
    }
    const QWidget* page = m_ui->stackedWidget->currentWidget();
    if (page == m_pstPage) {
        return readerModuleTitle(kPst);
    }
    if (page == m_winmailPage) {
        return readerModuleTitle(kWinmail);
    }
    if (page == m_readerPage && !m_activeReaderModule.isEmpty()) {
        return readerModuleTitle(m_activeReaderModule);
    }
    return ProductConstants::ProductFullName;
}

void MainWindow::updatePaperLaneWindowTitle()
{
    if (!m_hasHomePage) {
        return;
    }
    const QString title = paperLaneWindowTitle();
    setWindowTitle(title);
    if (title != m_lastWindowTitle) {
        m_lastWindowTitle = title;
        emit paperLaneWindowTitleChanged(title);
    }
}

QStringList MainWindow::readerModuleExtensions(const QString& module) const
{
    if (module != kPst) {
        if (const ReaderModule* entry = findReaderModule(module)) {
            return entry->extensions;
        }
    }
    QStringList extensions = m_pluginManager->supportedExtensions();
    extensions.removeAll(QStringLiteral(".pst"));
    return extensions;
}

QString MainWindow::readerOpenFileFilter() const
{
    QStringList patterns;
    const QStringList extensions = readerModuleExtensions(m_activeReaderModule);
    for (const QString& extension : extensions) {
        patterns << QLatin1Char('*') + extension;
    }
    const QString joined = patterns.join(QLatin1Char(' '));
    const ReaderModule* entry = findReaderModule(m_activeReaderModule);
    if (entry && entry->filterLabel) {
        return translated(entry->filterLabel).arg(joined);
    }
    return tr("Supported Documents (%1)").arg(joined) + QStringLiteral(";;") + tr("All Files (*)");
}

bool MainWindow::isFileAllowedForActiveReaderModule(const QString& path) const
{
    if (!m_hasHomePage && !isEdition(kParcelSight)) {
        return true;
    }
    if (m_activeReaderModule.isEmpty()) {
        return true;
    }
    const QString extension = QLatin1Char('.') + QFileInfo(path).suffix().toLower();
    return readerModuleExtensions(m_activeReaderModule).contains(extension);
}

bool MainWindow::isPstFile(const QString& path) const
{
    return QFileInfo(path).suffix().compare(kPst, Qt::CaseInsensitive) == 0;
}

bool MainWindow::currentTabSupportsBookmarks() const
{
    if (m_ui->stackedWidget->currentWidget() == m_ui->winmailPage) {
        const QString path = sourceFilePathOf(m_ui->winmailTabWidget->currentWidget());
        return !path.isEmpty() && m_pluginManager->widgetSupportsBookmarks(path);
    }
    if (hasHomePage() && (m_ui->stackedWidget->currentWidget() != m_ui->readerPage ||
                          m_ui->readerContentStack->currentWidget() != m_ui->tabPage)) {
        return false;
    }
    if (currentTabWidget()) {
        return true;
    }
    const QString path = sourceFilePathOf(m_ui->tabWidget->currentWidget());
    return !path.isEmpty() && m_pluginManager->widgetSupportsBookmarks(path);
}

bool MainWindow::tabMatchesReaderModule(QWidget* widget, const QString& module) const
{
    if (!widget) {
        return false;
    }
    return module.isEmpty() || readerModuleForFile(sourceFilePathOf(widget)) == module;
}

BrowserTabWidget* MainWindow::tabWidgetForModule(const QString& module) const
{
    return module == kWinmail ? m_ui->winmailTabWidget : m_ui->tabWidget;
}

DocumentTabWidget* MainWindow::currentTabWidget() const
{
    return qobject_cast<DocumentTabWidget*>(m_ui->tabWidget->currentWidget());
}

QString MainWindow::tempDirectoryPath() const
{
    return QDir::homePath() + ProductConstants::ProductTempDir;
}

MainWindow::OpenFileChooser MainWindow::setOpenFileChooser(OpenFileChooser chooser)
{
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
    m_ui->stackedWidget->setCurrentWidget(m_ui->readerPage);
    m_ui->readerContentStack->setCurrentWidget(m_ui->emptyPage);
    updateHomeButtonState();
    updateCurrentTabActions();
    setToolbarWidgetsEnabled(false);
    emit bookmarkCommandsEnabledChanged(false);
}

void MainWindow::onAllWinmailTabsClosed()
{
    m_ui->stackedWidget->setCurrentWidget(m_ui->winmailPage);
    m_ui->winmailContentStack->setCurrentWidget(m_ui->winmailEmptyPage);
    updateHomeButtonState();
    updateCurrentTabActions();
    emit bookmarkCommandsEnabledChanged(false);
}

void MainWindow::onReaderTabChanged()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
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
    const QString filter =
        hasHomePage() || isEdition(kParcelSight) ? readerOpenFileFilter() : m_pluginManager->openFileFilter();
    const QStringList paths =
        chooseOpenFiles(this, tr("Open Document"), AppConfig::instance()->getLastOpenPath(), filter);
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
    if (path.isEmpty()) {
        return;
    }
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
    if (m_pstPage && isPstFile(absolutePath)) {
        showPstPage(absolutePath);
        return;
    }

    const QString module = readerModuleForFile(absolutePath);
    if (hasHomePage() || isEdition(kParcelSight)) {
        setActiveReaderModule(module);
    }

    BrowserTabWidget* container = tabWidgetForModule(module);
    const int openIndex = tabIndexForFile(container, absolutePath);
    if (openIndex >= 0) {
        AppConfig::instance()->setLastOpenPath(info.absolutePath());
        RecentFileManager::addFile(absolutePath);
        container->setCurrentIndex(openIndex);
        if (module == kWinmail) {
            showWinmailPage();
        } else {
            showReaderPage();
        }
        return;
    }

    if (!m_pluginManager->isSupported(path)) {
        NativeMessageBox::warning(this, tr("Unsupported Format"),
                                  tr("No document plugin can open this file."));
        return;
    }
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
    BrowserTabWidget* container = tabWidgetForModule(module);
    QString error;
    QWidget* widget = m_pluginManager->createWidget(path, container, this, &error);
    if (!widget) {
        NativeMessageBox::warning(this, tr("Open Failed"),
                                  error.isEmpty() ? tr("File error. Unable to open the document.") : error);
        return;
    }
    const QFileInfo info(path);
    widget->setProperty(kSourceFilePath, info.absoluteFilePath());
    AppConfig::instance()->setLastOpenPath(info.absolutePath());
    RecentFileManager::addFile(info.absoluteFilePath());
    const int index = container->addTab(widget, info.fileName());
    container->setTabToolTip(index, info.fileName());
    container->appendOpenFile(info.absoluteFilePath());
    container->setCurrentIndex(index);

    if (module == kWinmail) {
        m_ui->winmailContentStack->setCurrentWidget(m_ui->winmailTabPage);
        showWinmailPage();
    } else {
        showReaderPage();
    }
    updateCurrentTabActions();
}

void MainWindow::openWithPlugin(const QString& path)
{
    IDocumentLoader* loader = m_pluginManager->createLoader(path);
    if (!loader) {
        NativeMessageBox::warning(this, tr("Open Failed"), tr("No document plugin can open this file."));
        return;
    }
    bindLoader(loader, path);
    const QString pluginFile = m_pendingLoads.value(loader).pluginFile;
    if (!DocumentPluginManager::callPlugin(pluginFile, "start", [loader] { loader->start(); }) &&
        m_pendingLoads.contains(loader)) {
        takePendingLoad(loader, false);
        disconnect(loader, nullptr, this, nullptr);
        loader->deleteLater();
        NativeMessageBox::warning(this, tr("Open Failed"), tr("File error. Unable to open the document."));
    }
}

void MainWindow::bindLoader(IDocumentLoader* loader, const QString& path)
{
    auto* card = new DocumentProgressDialog(QFileInfo(path).fileName(), this);
    const quint64 serial = ++m_nextJobSerial;
    connect(card, &DocumentProgressDialog::cancelRequested, this,
            [this, loader, serial] { cancelPendingLoad(loader, serial); });

    PendingLoad load;
    load.sourcePath = path;
    load.pluginFile = m_pluginManager->pluginFileFor(path);
    load.progressDialog = card;
    load.fileAccess = std::make_shared<SecurityScopedFileAccess>(path);
    load.end = std::make_shared<JobEnd>();
    load.serial = serial;
    m_pendingLoads.insert(loader, load);

    card->show();

    coalesceProgress(loader, card, this, [this, loader](int current, int total, const QString& detail) {
        onLoaderProgress(loader, current, total, detail);
    });
    connect(loader, SIGNAL(pdfFileReady(QString)), this, SLOT(onLoaderPdfFileReady(QString)));
    connect(loader, SIGNAL(pdfDataReady(QByteArray)), this, SLOT(onLoaderPdfDataReady(QByteArray)));
    connect(loader, SIGNAL(failed(QString)), this, SLOT(onLoaderFailed(QString)));
    // Connected last, so that the mark follows the delivery of the final signal to the window.
    const auto markEnded = [end = load.end] {
        end->mark();
    };
    connect(loader, &IDocumentLoader::pdfFileReady, loader, markEnded, Qt::DirectConnection);
    connect(loader, &IDocumentLoader::pdfDataReady, loader, markEnded, Qt::DirectConnection);
    connect(loader, &IDocumentLoader::failed, loader, markEnded, Qt::DirectConnection);
}

void MainWindow::cancelPendingLoad(QObject* loader, quint64 serial)
{
    const auto it = m_pendingLoads.constFind(loader);
    if (it == m_pendingLoads.cend() || it->serial != serial) {
        return;
    }
    DocumentPluginManager::callPlugin(it->pluginFile, "cancel",
                                      [loader] { static_cast<IDocumentLoader*>(loader)->cancel(); });
    QTimer::singleShot(kCancelGraceMs, this, [this, loader, serial] {
        const auto pending = m_pendingLoads.constFind(loader);
        if (pending != m_pendingLoads.cend() && pending->serial == serial) {
            abandonLoad(loader);
        }
    });
}

MainWindow::PendingLoad MainWindow::takePendingLoad(QObject* loader, bool success)
{
    const PendingLoad load = m_pendingLoads.take(loader);
    if (load.progressDialog) {
        load.progressDialog->onFinished(success);
        load.progressDialog->deleteLater();
    }
    return load;
}

void MainWindow::onLoaderProgress(QObject* loader, int current, int total, const QString& detail)
{
    Q_UNUSED(detail);
    const PendingLoad load = m_pendingLoads.value(loader);
    if (!load.progressDialog) {
        return;
    }
    const QString status = total <= 0
                               ? tr("Loading...")
                               : tr("Loading... %1 / %2").arg(std::clamp(current, 0, total)).arg(total);
    load.progressDialog->onProgress(current, total, status);
}

// A final signal without an entry comes from a job the window has let go; that job deletes itself.
void MainWindow::onLoaderPdfFileReady(const QString& pdfPath)
{
    QObject* loader = sender();
    if (m_pendingLoads.contains(loader)) {
        preparePdf(loader, [pdfPath] { return PreparedPdf::fromFile(pdfPath); });
    }
}

void MainWindow::onLoaderPdfDataReady(const QByteArray& pdfData)
{
    QObject* loader = sender();
    if (m_pendingLoads.contains(loader)) {
        preparePdf(loader, [pdfData] { return PreparedPdf::fromBytes(pdfData); });
    }
}

// Writing a large result and reading it as PDF take long, so they run on a worker while the job's card
// stays up; Cancel on the card then drops the result when it comes.
void MainWindow::preparePdf(QObject* loader, std::function<std::unique_ptr<PreparedPdf>()> prepare)
{
    const PendingLoad load = m_pendingLoads.take(loader);
    loader->deleteLater();
    auto* watcher = new PreparingWatcher(this);
    m_pendingOpens.insert(watcher, load);
    if (load.progressDialog) {
        disconnect(load.progressDialog, &DocumentProgressDialog::cancelRequested, this, nullptr);
        connect(load.progressDialog, &DocumentProgressDialog::cancelRequested, watcher,
                [this, watcher] { finishPreparedPdf(watcher, false); });
        load.progressDialog->onProgress(0, 0, tr("Opening..."));
    }
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher] { finishPreparedPdf(watcher, true); });
    // On the viewer's workers: Qt's pool is where paints split their work.
    watcher->work =
        vellum::WorkerPools::run(vellum::WorkerPools::background(), [prepare = std::move(prepare)] {
            return std::shared_ptr<PreparedPdf>(prepare());
        });
    watcher->setFuture(watcher->work.future());
}

void MainWindow::finishPreparedPdf(QObject* watcher, bool show)
{
    const PendingLoad load = m_pendingOpens.take(watcher);
    if (load.progressDialog) {
        load.progressDialog->onFinished(show);
        load.progressDialog->deleteLater();
    }
    // A result that is not shown goes with the last handle on the work, its file with it.
    auto* preparing = static_cast<PreparingWatcher*>(watcher);
    preparing->disconnect(this);
    preparing->deleteLater();
    if (show) {
        preparing->work.join();
        const std::shared_ptr<PreparedPdf> prepared = preparing->work.result();
        createDocumentTab(load.sourcePath, *prepared);
    }
}

void MainWindow::onLoaderFailed(const QString& message)
{
    QObject* loader = sender();
    if (!m_pendingLoads.contains(loader)) {
        return;
    }
    takePendingLoad(loader, false);
    if (!message.isEmpty()) {
        qWarning() << "[PaperLane] Open failed:" << message;
        NativeMessageBox::warning(this, tr("Open Failed"), tr("File error. Unable to open the document."));
    }
    loader->deleteLater();
}

DocumentTabWidget* MainWindow::createDocumentTab(const QString& sourcePath, const QString& pdfPath)
{
    return createDocumentTab(sourcePath, *PreparedPdf::fromFile(pdfPath));
}

DocumentTabWidget* MainWindow::createDocumentTab(const QString& sourcePath, PreparedPdf& prepared)
{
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
    const QFileInfo info(sourcePath);
    tab->setProperty(kSourceFilePath, info.absoluteFilePath());
    AppConfig::instance()->setLastOpenPath(info.absolutePath());
    RecentFileManager::addFile(info.absoluteFilePath());

    DocumentTabWidget* added = tab.release(); // owned by the tab strip from here on
    const int index = m_ui->tabWidget->addTab(added, info.fileName());
    m_ui->tabWidget->setTabToolTip(index, info.fileName());
    m_ui->tabWidget->appendOpenFile(info.absoluteFilePath());
    m_ui->tabWidget->setCurrentIndex(index);

    showReaderPage();
    updateCurrentTabActions();
    return added;
}

void MainWindow::openPdfDocument(const QString& path)
{
    createDocumentTab(path, path);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (handleDropEvent(event)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::isDroppableUrl(const QUrl& url) const
{
    if (!url.isLocalFile()) {
        return false;
    }
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    return info.isFile() && info.isReadable() && m_pluginManager->isSupported(path) &&
           isFileAllowedForActiveReaderModule(path);
}

bool MainWindow::handleDropEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        const QMimeData* mime = drag->mimeData();
        if (!mime || !mime->hasUrls()) {
            return false;
        }
        const QList<QUrl> urls = mime->urls();
        const bool allDroppable =
            std::all_of(urls.cbegin(), urls.cend(), [this](const QUrl& url) { return isDroppableUrl(url); });
        if (allDroppable) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragMove:
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData() ? drop->mimeData()->urls() : QList<QUrl>();
        for (const QUrl& url : urls) {
            if (url.isLocalFile()) {
                openReaderInputFile(url.toLocalFile());
            } else {
                NativeMessageBox::warning(this, tr("Open Failed"), tr("File does not exist."));
            }
        }
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

void MainWindow::on_btnView_clicked()
{
    DocumentTabWidget* tab = currentTabWidget();
    if (!tab) {
        return;
    }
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
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->zoomOut();
    }
}

void MainWindow::on_btnZoomIn_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->zoomIn();
    }
}

void MainWindow::on_btnZoomToOne_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->zoomToOne();
    }
}

void MainWindow::on_btnZoomToFit_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->zoomToFitWidth();
    }
}

void MainWindow::on_btnDoublePage_clicked()
{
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
            tab->setContinuous(!pageByPage);
        }
    }
}

void MainWindow::on_btnFirstPage_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->goToFirstPage();
    }
}

void MainWindow::on_btnLastPage_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->goToLastPage();
    }
}

void MainWindow::on_btnPreviousPage_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->goToPreviousPage();
    }
}

void MainWindow::on_btnNextPage_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->goToNextPage();
    }
}

void MainWindow::on_btnAllPageLeftRotate_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->rotateAllPages(false);
    }
}

void MainWindow::on_btnAllPageRightRotate_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->rotateAllPages(true);
    }
}

void MainWindow::on_btnSinglePageLeftRotate_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->rotateCurrentPage(false);
    }
}

void MainWindow::on_btnSinglePageRightRotate_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->rotateCurrentPage(true);
    }
}

void MainWindow::on_btnBookmarks_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->addBookmark();
    }
}

namespace {

// The name under which a document tab's bookmarks are kept: its file name, else its tab text.
QString bookmarkNameOf(const QTabWidget* tabs, int index, const DocumentTabWidget* tab)
{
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
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->documentPrint();
    }
}

void MainWindow::on_btnSave_clicked()
{
    if (DocumentTabWidget* tab = currentTabWidget()) {
        tab->exportToPdf();
    }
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
    if (folder.isEmpty()) {
        return;
    }
    AppConfig::instance()->setLastSavePath(folder);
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
    bindImageExporter(exporter, outputFolder, m_pluginManager->pluginFileFor(sourcePath));
    const QString pluginFile = m_pendingImageExports.value(exporter).pluginFile;
    if (!DocumentPluginManager::callPlugin(pluginFile, "start", [exporter] { exporter->start(); })) {
        if (m_pendingImageExports.contains(exporter)) {
            takePendingImageExport(exporter, false);
            disconnect(exporter, nullptr, this, nullptr);
            exporter->deleteLater();
            NativeMessageBox::warning(this, tr("Export Images"), tr("Unable to create image exporter."));
        }
        return false;
    }
    return true;
}

void MainWindow::bindImageExporter(IDocumentImageExporter* exporter, const QString& outputFolder,
                                   const QString& pluginFile)
{
    auto* card = new DocumentProgressDialog(tr("Exporting images..."), this);
    const quint64 serial = ++m_nextJobSerial;
    connect(card, &DocumentProgressDialog::cancelRequested, this,
            [this, exporter, serial] { cancelPendingImageExport(exporter, serial); });

    PendingImageExport pending;
    pending.outputFolder = outputFolder;
    pending.pluginFile = pluginFile;
    pending.progressDialog = card;
    pending.end = std::make_shared<JobEnd>();
    pending.serial = serial;
    m_pendingImageExports.insert(exporter, pending);

    card->show();

    coalesceProgress(exporter, card, this, [this, exporter](int current, int total, const QString& detail) {
        onImageExportProgress(exporter, current, total, detail);
    });
    connect(exporter, &IDocumentImageExporter::imageExported, this,
            [this, exporter] { onImageExported(exporter); });
    connect(exporter, SIGNAL(finished()), this, SLOT(onImageExportFinished()));
    connect(exporter, SIGNAL(failed(QString)), this, SLOT(onImageExportFailed(QString)));
    const auto markEnded = [end = pending.end] {
        end->mark();
    };
    connect(exporter, &IDocumentImageExporter::finished, exporter, markEnded, Qt::DirectConnection);
    connect(exporter, &IDocumentImageExporter::failed, exporter, markEnded, Qt::DirectConnection);
}

void MainWindow::cancelPendingImageExport(QObject* exporter, quint64 serial)
{
    const auto it = m_pendingImageExports.constFind(exporter);
    if (it == m_pendingImageExports.cend() || it->serial != serial) {
        return;
    }
    DocumentPluginManager::callPlugin(
        it->pluginFile, "cancel", [exporter] { static_cast<IDocumentImageExporter*>(exporter)->cancel(); });
    QTimer::singleShot(kCancelGraceMs, this, [this, exporter, serial] {
        const auto pending = m_pendingImageExports.constFind(exporter);
        if (pending != m_pendingImageExports.cend() && pending->serial == serial) {
            abandonImageExport(exporter);
        }
    });
}

MainWindow::PendingImageExport MainWindow::takePendingImageExport(QObject* exporter, bool success)
{
    const PendingImageExport pending = m_pendingImageExports.take(exporter);
    if (pending.progressDialog) {
        pending.progressDialog->onFinished(success);
        pending.progressDialog->deleteLater();
    }
    return pending;
}

void MainWindow::onImageExportProgress(QObject* exporter, int current, int total, const QString& detail)
{
    const PendingImageExport pending = m_pendingImageExports.value(exporter);
    if (pending.progressDialog) {
        pending.progressDialog->onProgress(current, total, detail);
    }
}

void MainWindow::onImageExported(QObject* exporter)
{
    const auto it = m_pendingImageExports.find(exporter);
    if (it != m_pendingImageExports.end()) {
        ++it->exportedImageCount;
    }
}

void MainWindow::onImageExportFinished()
{
    QObject* exporter = sender();
    if (!m_pendingImageExports.contains(exporter)) {
        return;
    }
    const PendingImageExport pending = takePendingImageExport(exporter, true);
    if (pending.exportedImageCount <= 0) {
        NativeMessageBox::info(this, tr("Export Images"), tr("No exportable images found."));
    } else {
        Common::openUrl(QUrl::fromLocalFile(pending.outputFolder));
    }
    exporter->deleteLater();
}

void MainWindow::onImageExportFailed(const QString& message)
{
    QObject* exporter = sender();
    if (!m_pendingImageExports.contains(exporter)) {
        return;
    }
    takePendingImageExport(exporter, false);
    if (!message.isEmpty()) {
        NativeMessageBox::warning(this, tr("Export Images"), message);
    }
    exporter->deleteLater();
}

void MainWindow::abandonLoad(QObject* loader)
{
    qWarning() << "A document plugin's loader did not end after it was cancelled; it is left to finish alone";
    const PendingLoad load = takePendingLoad(loader, false);
    disconnect(loader, nullptr, this, nullptr);
    if (!load.end->abandon(loader)) {
        loader->deleteLater();
    }
}

void MainWindow::abandonImageExport(QObject* exporter)
{
    qWarning()
        << "A document plugin's image exporter did not end after it was cancelled; it is left to finish "
           "alone";
    const PendingImageExport pending = takePendingImageExport(exporter, false);
    disconnect(exporter, nullptr, this, nullptr);
    if (!pending.end->abandon(exporter)) {
        exporter->deleteLater();
    }
}

// Closing cancels every running job and deletes the ones that end within a short wait; a job that does
// not is let go rather than waited for. Signals still on their way to the window die with it.
void MainWindow::shutDownPendingJobs()
{
    struct Job
    {
        QObject* object;
        std::shared_ptr<JobEnd> end;
        bool isLoad;
        QString pluginFile;
    };
    QList<Job> jobs;
    for (auto it = m_pendingLoads.cbegin(); it != m_pendingLoads.cend(); ++it) {
        jobs.append({it.key(), it->end, true, it->pluginFile});
    }
    for (auto it = m_pendingImageExports.cbegin(); it != m_pendingImageExports.cend(); ++it) {
        jobs.append({it.key(), it->end, false, it->pluginFile});
    }
    for (const Job& job : jobs) {
        disconnect(job.object, nullptr, this, nullptr);
        DocumentPluginManager::callPlugin(job.pluginFile, "cancel", [&job] {
            if (job.isLoad) {
                static_cast<IDocumentLoader*>(job.object)->cancel();
            } else {
                static_cast<IDocumentImageExporter*>(job.object)->cancel();
            }
        });
    }
    const QDeadlineTimer deadline(kShutdownWaitMs);
    for (const Job& job : jobs) {
        if (job.end->waitUntil(deadline)) {
            if (job.isLoad) {
                m_pendingLoads.remove(job.object);
            } else {
                m_pendingImageExports.remove(job.object);
            }
            delete job.object;
        } else if (job.isLoad) {
            abandonLoad(job.object);
        } else {
            abandonImageExport(job.object);
        }
    }
}
