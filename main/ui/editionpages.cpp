/*
 * Picks and switches the main window's pages for the edition the product was built as, and keeps
 * the window title and home-button state in step with the page shown. The constructor chooses the
 * layout once. The PAPER_LANE edition gets a home page of module cards leading to the reader,
 * Winmail and PST pages. CRATE_SIGHT shows only the PST page, without a toolbar. PARCEL_SIGHT
 * starts on the Winmail page, and any other edition starts on the reader page's empty view. The
 * active reader module, an id such as "pdf" or "winmail", ties this together: it picks the reader
 * tab shown, the files the open dialog offers and allows, and the title, with tabs matched to
 * modules by the suffix of the source path stored on each tab widget.
 */
#include "editionpages.h"

#include "browsertabwidget.h"
#include "documentpluginmanager.h"
#include "homemodulecard.h"
#include "mainwindowform.h"
#include "nativemessagebox.h"
#include "productconstants.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Edition ids are compared with ProductConstants::ProductEditionId; the two lower-case values are
// reader-module ids, and kPst is also compared case-insensitively with a file suffix in
// opensOnPstPage().
const QString kPaperLane = QStringLiteral("PAPER_LANE");
const QString kCrateSight = QStringLiteral("CRATE_SIGHT");
const QString kParcelSight = QStringLiteral("PARCEL_SIGHT");
const QString kWinmail = QStringLiteral("winmail");
const QString kPst = QStringLiteral("pst");
// Name of the dynamic Qt property that holds a tab's source file path.
const char kSourceFilePath[] = "sourceFilePath";

// One card on the home page: extensions carry their leading dot, filterLabel takes the joined
// patterns as %1 and is null when the module has no filter of its own, and row and column place
// the card in the home grid.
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

// The modules in card order, built once; the strings are only marked with QT_TRANSLATE_NOOP under
// the MainWindow context, which is why translated() uses that same context. The pst entry has no
// extensions and no filter label, so readerModuleExtensions() and readerOpenFileFilter() fall back
// to the plugins' list for it.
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

// Linear search by id; null for an unknown or empty id. The returned pointer stays valid because
// the list is a function-local static.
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

} // namespace

// Empty for a null widget or one never given a path, since an unset property converts to an empty
// string.
QString sourceFilePathOf(const QWidget* widget)
{
    return widget ? widget->property(kSourceFilePath).toString() : QString();
}

// widget must not be null.
void setSourceFilePath(QWidget* widget, const QString& absolutePath)
{
    widget->setProperty(kSourceFilePath, absolutePath);
}

// Maps a path's lower-cased suffix to a module id, or empty for an unknown or missing suffix:
// "Plan.VSDX" gives "vsdx", then "visio". QFileInfo::suffix() takes only the text after the last
// dot, so "a.tar.djvu" gives "djvu". The keys should match the extensions in readerModules()
// without their dots.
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

// The window is the QObject parent, so this object is deleted with it. Only the PAPER_LANE branch
// sets m_hasHomePage and fills the home, reader and Winmail page pointers.
EditionPages::EditionPages(MainWindowForm& form, DocumentPluginManager& plugins, IDocumentWidgetHost& host,
                           QWidget* window)
    : QObject(window), m_form(form), m_plugins(plugins), m_host(host), m_window(window)
{
    if (isEdition(kPaperLane)) {
        setupPaperLanePages();
    } else if (isEdition(kCrateSight)) {
        setupPstViewerPage();
    } else if (isEdition(kParcelSight)) {
        // Sets the module and pages directly rather than through showWinmailPage(), so no
        // tabPageShown is emitted from the constructor.
        m_activeReaderModule = kWinmail;
        updateWindowTitle();
        m_form.stackedWidget->setCurrentWidget(m_form.winmailPage);
        m_form.winmailContentStack->setCurrentWidget(m_form.winmailEmptyPage);
    } else {
        m_form.stackedWidget->setCurrentWidget(m_form.readerPage);
        m_form.readerContentStack->setCurrentWidget(m_form.emptyPage);
    }
}

// True for the home-page edition and the Winmail-only edition, the two that restrict files to an
// active module.
bool EditionPages::followsReaderModule() const
{
    return m_hasHomePage || isEdition(kParcelSight);
}

bool EditionPages::hasToolbar() const
{
    return !isEdition(kParcelSight) && !isEdition(kCrateSight);
}

// The pages this edition uses, in fixed order; pointers left null are skipped.
QList<QWidget*> EditionPages::dropTargets() const
{
    QList<QWidget*> pages;
    for (QWidget* page : {m_homePage, m_readerPage, m_winmailPage, m_pstPage}) {
        if (page) {
            pages << page;
        }
    }
    return pages;
}

// Any module but winmail, an empty one included, goes to the reader page.
void EditionPages::showPageOfModule(const QString& module)
{
    if (module == kWinmail) {
        showWinmailPage();
    } else {
        showReaderPage();
    }
}

bool EditionPages::opensOnPstPage(const QString& path) const
{
    return m_pstPage && QFileInfo(path).suffix().compare(kPst, Qt::CaseInsensitive) == 0;
}

// Replaces each designer button in the home grid with a HomeModuleCard at the module's row and
// column. Every id in readerModules() needs an entry in this hash, because the loop calls hide()
// on whatever the lookup returns.
void EditionPages::setupPaperLanePages()
{
    m_hasHomePage = true;
    m_homePage = m_form.homePage;
    m_readerPage = m_form.readerPage;
    m_winmailPage = m_form.winmailPage;
    m_pstPage = m_form.pstPage;

    m_homePage->setStyleSheet(QStringLiteral(
        "#homePage { background: #f3f4f6; }#homeSubtitle { color: #64748b; font-size: 14px; }"));

    const QHash<QString, QPushButton*> buttons = {
        {QStringLiteral("pdf"), m_form.btnHomePdf},         {QStringLiteral("pst"), m_form.btnHomePst},
        {QStringLiteral("winmail"), m_form.btnHomeWinmail}, {QStringLiteral("wpd"), m_form.btnHomeWpd},
        {QStringLiteral("djvu"), m_form.btnHomeDjvu},       {QStringLiteral("xps"), m_form.btnHomeXps},
        {QStringLiteral("visio"), m_form.btnHomeVisio},
    };
    for (const ReaderModule& module : readerModules()) {
        const QString id = QLatin1String(module.id);
        QPushButton* button = buttons.value(id);
        m_form.homeModulesGrid->removeWidget(button);
        button->hide();

        auto* card = new HomeModuleCard(id, translated(module.title), translated(module.subtitle),
                                        module.accent, QString(), m_form.homePage);
        // PST clears the active module, so the reader filter and title fall back to the general
        // ones; Winmail sets its own module inside showWinmailPage().
        if (id == kPst) {
            card->setClickHandler([this] {
                setActiveReaderModule(QString());
                showPstPage(QString());
            });
        } else if (id == kWinmail) {
            card->setClickHandler([this] { showWinmailPage(); });
        } else {
            // id is captured by value, since the loop variable is gone by the time the card is
            // clicked.
            card->setClickHandler([this, id] {
                setActiveReaderModule(id);
                showReaderPage();
            });
        }
        m_form.homeModulesGrid->addWidget(card, module.row, module.column);
    }

    showHomePage();
}

// No home page here, so m_hasHomePage stays false and every title update returns at once.
void EditionPages::setupPstViewerPage()
{
    m_form.toolbarWidget->hide();
    m_pstPage = m_form.pstPage;
    showPstPage(QString());
}

void EditionPages::setActiveReaderModule(const QString& module)
{
    m_activeReaderModule = module;
    updateWindowTitle();
}

// Does nothing outside the home-page edition. Clearing the module lets
// isFileAllowedForActiveReaderModule() accept any file while the home page shows.
void EditionPages::showHomePage()
{
    if (!m_hasHomePage || !m_homePage) {
        return;
    }
    m_form.stackedWidget->setCurrentWidget(m_homePage);
    setActiveReaderModule(QString());
    updateHomeButtonState();
    updateWindowTitle();
}

// With the winmail module active this defers to the Winmail page. Otherwise it shows the active
// module's tab (any tab for an empty module) or, with none matching, the reader's empty view.
// tabPageShown and the home-button update are skipped only when an edition without a home page has
// a matching tab, which returns early.
void EditionPages::showReaderPage()
{
    if (m_activeReaderModule == kWinmail) {
        showWinmailPage();
        return;
    }
    const int index = tabIndexForReaderModule(m_activeReaderModule);
    if (index < 0) {
        m_form.stackedWidget->setCurrentWidget(m_form.readerPage);
        m_form.readerContentStack->setCurrentWidget(m_form.emptyPage);
    } else if (m_hasHomePage && m_readerPage) {
        m_form.stackedWidget->setCurrentWidget(m_readerPage);
        m_form.tabWidget->setCurrentIndex(index);
        m_form.readerContentStack->setCurrentWidget(m_form.tabPage);
    } else {
        m_form.stackedWidget->setCurrentWidget(m_form.readerPage);
        m_form.tabWidget->setCurrentIndex(index);
        m_form.readerContentStack->setCurrentWidget(m_form.tabPage);
        updateWindowTitle();
        return;
    }
    emit tabPageShown();
    updateHomeButtonState();
    updateWindowTitle();
}

// Shows the Winmail tabs when any are open, else its empty view; the module becomes winmail, so
// the open filter offers only Winmail extensions.
void EditionPages::showWinmailPage()
{
    m_activeReaderModule = kWinmail;
    updateWindowTitle();
    m_form.stackedWidget->setCurrentWidget(m_form.winmailPage);
    m_form.winmailContentStack->setCurrentWidget(
        m_form.winmailTabWidget->count() > 0 ? m_form.winmailTabPage : m_form.winmailEmptyPage);
    emit tabPageShown();
    updateHomeButtonState();
    updateWindowTitle();
}

// Creates the PST plugin widget on first use and keeps it in m_pstWidget for later calls. When the
// plugin cannot make one, it warns with the plugin's error text or a generic message and stays on
// the current page. The widget is added to the page only if the page's layout is a QVBoxLayout.
void EditionPages::showPstPage(const QString& path)
{
    if (!m_pstPage) {
        return;
    }
    if (!m_pstWidget) {
        QString error;
        QWidget* widget =
            m_plugins.createWidgetForExtension(QStringLiteral(".pst"), m_pstPage, &m_host, &error);
        if (!widget) {
            NativeMessageBox::warning(m_window, tr("Open Failed"),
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
    // A non-empty path reaches the widget's openFile slot by name, wrapped in callPlugin with the
    // plugin file chosen for that path; an empty path only shows the page.
    if (!path.isEmpty()) {
        QWidget* widget = m_pstWidget;
        DocumentPluginManager::callPlugin(m_plugins.pluginFileFor(path), "openFile", [&] {
            QMetaObject::invokeMethod(widget, "openFile", Qt::AutoConnection, Q_ARG(QString, path));
        });
    }
    m_form.stackedWidget->setCurrentWidget(m_pstPage);
    setActiveReaderModule(QString());
    updateHomeButtonState();
    updateWindowTitle();
}

// Emits whether the home page is current; nothing in editions without one.
void EditionPages::updateHomeButtonState()
{
    if (m_hasHomePage && m_homePage) {
        emit homePageActiveChanged(m_form.stackedWidget->currentWidget() == m_homePage);
    }
}

// The current tab wins when it matches, so returning to a module keeps the tab the user was on;
// otherwise the first match in tab order, or -1. With an empty module every tab matches, so any
// open tab gives the current index.
int EditionPages::tabIndexForReaderModule(const QString& module) const
{
    const QTabWidget* tabs = m_form.tabWidget;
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

// An unknown id falls back to the product's full name.
QString EditionPages::readerModuleTitle(const QString& module) const
{
    const ReaderModule* entry = findReaderModule(module);
    return entry ? translated(entry->title) : ProductConstants::ProductFullName;
}

// Editions without a home page always use the product name. The PST and Winmail pages take their
// own module's title whatever the active module is; the reader page uses the active module's
// title, and the home page or a reader with no module uses the product name.
QString EditionPages::windowTitle() const
{
    if (!m_hasHomePage) {
        return ProductConstants::ProductFullName;
    }
    const QWidget* page = m_form.stackedWidget->currentWidget();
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

// The title is set on every call, but windowTitleChanged is emitted only when it differs from the
// last one emitted, so the repeated calls in the show methods emit once.
void EditionPages::updateWindowTitle()
{
    if (!m_hasHomePage) {
        return;
    }
    const QString title = windowTitle();
    m_window->setWindowTitle(title);
    if (title != m_lastWindowTitle) {
        m_lastWindowTitle = title;
        emit windowTitleChanged(title);
    }
}

// A known module other than pst gives its own list. Pst, an empty id or an unknown one gives every
// extension the plugins support except ".pst".
QStringList EditionPages::readerModuleExtensions(const QString& module) const
{
    if (module != kPst) {
        if (const ReaderModule* entry = findReaderModule(module)) {
            return entry->extensions;
        }
    }
    QStringList extensions = m_plugins.supportedExtensions();
    extensions.removeAll(QStringLiteral(".pst"));
    return extensions;
}

// Patterns come out as "*.djvu *.djv". A module with a filter label gets that single filter, "DjVu
// Files (*.djvu *.djv)"; otherwise the result is a general filter plus All Files, joined by ";;"
// as Qt file dialogs expect.
QString EditionPages::readerOpenFileFilter() const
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

// Any file passes in editions that do not follow a module, or while no module is active. Otherwise
// the dotted lower-case suffix must be in the module's list: "Scan.DJV" gives ".djv", allowed
// under djvu. A file with no suffix gives "." and matches nothing.
bool EditionPages::isFileAllowedForActiveReaderModule(const QString& path) const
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

// An empty module matches any non-null tab. A tab without a stored path maps to an empty id and so
// matches no named module.
bool EditionPages::tabMatchesReaderModule(QWidget* widget, const QString& module) const
{
    if (!widget) {
        return false;
    }
    return module.isEmpty() || readerModuleForFile(sourceFilePathOf(widget)) == module;
}

// Winmail tabs live in their own tab widget; every other module shares the reader's.
BrowserTabWidget* EditionPages::tabWidgetForModule(const QString& module) const
{
    return module == kWinmail ? m_form.winmailTabWidget : m_form.tabWidget;
}
