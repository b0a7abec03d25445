/*
 * Builds the program's menus either as a menu bar or as one Help drop-down on a push button. The
 * bar holds an application menu, File, optional Bookmarks, Edit, an empty Window menu and Help,
 * and both forms carry the Recent Files submenu. Chosen items are told apart by the integer in
 * their data: Help and application ids run here, File and Bookmarks ids leave through
 * fileActionTriggered, and a recent file leaves through recentFileTriggered. Edit items call a
 * slot of the focus widget by name, and texts follow the language through retranslateUi.
 */
#include "appmenu.h"

#include "about.h"
#include "appconfig.h"
#include "appinitialization.h"
#include "common.h"
#include "multilanguage.h"
#include "productconstants.h"
#include "recentfilemanager.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace {

// Edition texts shared by every AppMenu, made from the product constants on the first call; they
// are read while menus are built, so setProduct affects only menus built afterwards.
AppMenu::Product& product()
{
    static AppMenu::Product s_product{ProductConstants::ProductEditionId, ProductConstants::ProductManualUrl};
    return s_product;
}

bool hasMethod(const QObject* object, const char* name)
{
    // indexOfMethod wants a signature, so "copy" is looked up as "copy()"; only a parameterless
    // slot or invokable of that name matches, and without one no call is attempted.
    return object->metaObject()->indexOfMethod(QByteArray(name).append("()").constData()) >= 0;
}

// The Edit commands act on whatever has the keyboard focus; a widget without the method is left
// alone, and Copy falls back to a label's selected text.
void runEditCommand(const char* method)
{
    // The target is found when the command fires, so one item serves whichever widget has the
    // focus at that moment; with no focus widget nothing happens.
    QWidget* widget = QApplication::focusWidget();
    if (widget == nullptr) {
        return;
    }
    if (qstrcmp(method, "copy") == 0) {
        if (hasMethod(widget, method)) {
            QMetaObject::invokeMethod(widget, method, Qt::DirectConnection);
        } else if (auto* label = qobject_cast<QLabel*>(widget);
                   label != nullptr && label->hasSelectedText()) {
            // Only a label with a selection reaches here; otherwise the clipboard keeps its
            // content.
            QGuiApplication::clipboard()->setText(label->selectedText(), QClipboard::Clipboard);
        }
        return;
    }
    if (hasMethod(widget, method)) {
        QMetaObject::invokeMethod(widget, method, Qt::AutoConnection);
    }
}

struct LanguageItem
{
    const char* name;
    int value;
};

const LanguageItem kLanguages[] = {
    {"Deutsch", 5},  {"English", 1},   {"Español", 6}, {"Français", 2},
    {"Italiano", 4}, {"Português", 3}, {"日本語", 7},
};

// The id goes into the item's data, where the triggered handlers read it back with toInt.
QAction* addCommand(QMenu* menu, const QString& text, int id)
{
    QAction* action = menu->addAction(text);
    action->setData(id);
    return action;
}

} // namespace

// The Recent Files menu is made before either build function runs because both put it in their
// menu; its items are made only when it is about to show. MultiLanguage is created on demand so
// that the language signal has a sender to connect to.
AppMenu::AppMenu(Mode mode, QObject* parent)
    : QObject(parent), m_recentFilesMenu(std::make_unique<QMenu>(tr("Recent Files"))), m_mode(mode)
{
    connect(m_recentFilesMenu.get(), &QMenu::aboutToShow, this, &AppMenu::rebuildRecentFilesMenu);
    if (MultiLanguage::m_instance == nullptr) {
        MultiLanguage::m_instance = new MultiLanguage();
    }
    connect(MultiLanguage::m_instance, &MultiLanguage::languageChanged, this, &AppMenu::retranslateUi);
}

AppMenu::~AppMenu() = default;

AppMenu* AppMenu::buildMacOSMenu(QMenuBar* menuBar, QObject* parent, Mode mode)
{
    if (menuBar == nullptr) {
        return nullptr;
    }
    auto* menu = new AppMenu(mode, parent != nullptr ? parent : menuBar);
    // This platform has no menu bar of its own: the menus stay in the window even where the desktop
    // offers to take them over, so the window looks the same everywhere.
    menuBar->setNativeMenuBar(false);
    // The order of these calls is the left-to-right order of the menus on the bar.
    menu->createAppMenu(menuBar);
    menu->createFileMenu(menuBar);
    if (menu->wantsBookmarksMenu()) {
        menu->createBookmarksMenu();
        menuBar->addMenu(menu->m_bookmarksMenu.get());
    }
    menu->createEditMenu(menuBar);
    // This menu is made and owned by the bar, and it gets no items here.
    menuBar->addMenu(tr("Window"));
    menu->createHelpMenu();
    menuBar->addMenu(menu->m_helpMenu.get());
    return menu;
}

AppMenu* AppMenu::buildWindowsMenu(QPushButton* button, QObject* parent, Mode mode)
{
    if (button == nullptr) {
        return nullptr;
    }
    auto* menu = new AppMenu(mode, parent != nullptr ? parent : button);
    menu->createWindowsMenu();
    button->setMenu(menu->m_helpMenu.get());
    return menu;
}

AppMenu::Product AppMenu::setProduct(Product newProduct)
{
    // Example: passing a Product with an empty manualUrl returns the current texts and makes the
    // next Help menu leave out User Guide; passing the returned value back restores them.
    return std::exchange(product(), std::move(newProduct));
}

bool AppMenu::wantsBookmarksMenu() const
{
    // Launcher mode never gets bookmarks; Normal mode gets them unless the edition id is the one
    // excluded here.
    return m_mode == Normal && product().editionId != QLatin1String("PARCEL_SIGHT");
}

void AppMenu::createAppMenu(QMenuBar* menuBar)
{
    // The other platform moves these items into its own application menu; here the menu carries the
    // product's name, so that it is not an empty title in the bar.
    m_appMenu = std::make_unique<QMenu>(ProductConstants::ProductAppName);
    m_aboutAction = addCommand(m_appMenu.get(), tr("About"), AboutId);
    m_aboutAction->setMenuRole(QAction::AboutRole);
    m_checkUpdatesAction = addCommand(m_appMenu.get(), tr("Check for Updates"), CheckUpdatesId);
    m_checkUpdatesAction->setMenuRole(QAction::ApplicationSpecificRole);
    // About and Check for Updates carry Help ids, so the Help slot handles them.
    connect(m_appMenu.get(), &QMenu::triggered, this, &AppMenu::onHelpMenuTriggered);
    menuBar->addMenu(m_appMenu.get());
}

void AppMenu::createFileMenu(QMenuBar* menuBar)
{
    m_fileMenu = std::make_unique<QMenu>(tr("File"));
    m_openAction = addCommand(m_fileMenu.get(), tr("Open..."), AddFile);
    m_openAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_recentFilesAction = m_fileMenu->addMenu(m_recentFilesMenu.get());
    m_fileMenu->addSeparator();
    // A recent file's item also reaches here (its data is a path, not a number) and is left out.
    connect(m_fileMenu.get(), &QMenu::triggered, this, [this](QAction* action) {
        bool ok = false;
        const int id = action->data().toInt(&ok);
        if (ok) {
            emit fileActionTriggered(static_cast<FileAction>(id));
        }
    });
    menuBar->addMenu(m_fileMenu.get());
}

void AppMenu::createBookmarksMenu()
{
    m_bookmarksMenu = std::make_unique<QMenu>(tr("Bookmarks"));
    addCommand(m_bookmarksMenu.get(), tr("Add Bookmarks"), AddBookmark);
    addCommand(m_bookmarksMenu.get(), tr("Manage Bookmarks"), OpenManagerBookmarks);
    connect(m_bookmarksMenu.get(), &QMenu::triggered, this, &AppMenu::onBookmarkMenuTriggered);
}

void AppMenu::createEditMenu(QMenuBar* menuBar)
{
    m_editMenu = std::make_unique<QMenu>(tr("Edit"));
    // Only string literals are passed as the method, so the captured pointer stays valid for as
    // long as the program runs.
    const auto addEdit = [this](const QString& text, QKeySequence::StandardKey keys, const char* method) {
        QAction* action = m_editMenu->addAction(text);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, [method] { runEditCommand(method); });
    };
    addEdit(tr("Undo"), QKeySequence::Undo, "undo");
    addEdit(tr("Redo"), QKeySequence::Redo, "redo");
    m_editMenu->addSeparator();
    addEdit(tr("Cut"), QKeySequence::Cut, "cut");
    addEdit(tr("Copy"), QKeySequence::Copy, "copy");
    addEdit(tr("Paste"), QKeySequence::Paste, "paste");
    addEdit(tr("Select All"), QKeySequence::SelectAll, "selectAll");
    menuBar->addMenu(m_editMenu.get());
}

void AppMenu::createHelpMenu()
{
    m_helpMenu = std::make_unique<QMenu>(tr("Help"));
    // Without a manual link, m_userGuideAction stays null; retranslateUi skips it, and
    // createWindowsMenu then inserts at the end.
    if (!product().manualUrl.isEmpty()) {
        m_userGuideAction = addCommand(m_helpMenu.get(), tr("User Guide"), UserGuideId);
    }
    m_faqAction = addCommand(m_helpMenu.get(), tr("Product FAQ"), ProductFaqId);
    m_feedbackAction = addCommand(m_helpMenu.get(), tr("Feedback and Support"), FeedbackId);
    m_feedbackAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The FAQ item keeps its id but is not offered.
    m_helpMenu->removeAction(m_faqAction);
    m_helpMenu->addSeparator();
    m_showLogAction = addCommand(m_helpMenu.get(), tr("Show Log Folder"), ShowLogId);
    m_languageAction = new QAction(tr("Language"), m_helpMenu.get());
    // Items of submenus put in later, such as Recent Files and Bookmarks on the button, also
    // arrive through this connection.
    connect(m_helpMenu.get(), &QMenu::triggered, this, &AppMenu::onHelpMenuTriggered);
}

void AppMenu::createWindowsMenu()
{
    createHelpMenu();
    m_recentFilesAction = m_recentFilesMenu->menuAction();
    if (wantsBookmarksMenu()) {
        createBookmarksMenu();
        // Before "User Guide", or at the end when there is none.
        m_helpMenu->insertMenu(m_userGuideAction, m_bookmarksMenu.get());
        m_helpMenu->insertSeparator(m_userGuideAction);
    }
    // Trace with a manual link and bookmarks: the menu now reads Bookmarks, separator, User Guide,
    // Feedback, separator, Show Log. The new separator is appended and then moved, because
    // insertAction first takes out an action that is already in the menu. The result is Recent
    // Files, separator, Bookmarks, separator, User Guide and the rest.
    QAction* first = m_helpMenu->actions().value(0);
    QAction* separator = m_helpMenu->addSeparator();
    m_helpMenu->insertAction(first, m_recentFilesAction);
    m_helpMenu->insertAction(first, separator);
}

void AppMenu::setBookmarksEnabled(bool enabled)
{
    if (m_bookmarksMenu) {
        // The item that carries the menu: disabled, its title greys out and the menu cannot open.
        m_bookmarksMenu->menuAction()->setEnabled(enabled);
    }
}

// Texts are set again from tr in the current language; items that this style or edition did not
// make are null and skipped, for example About and Open on the button.
void AppMenu::retranslateUi()
{
    if (m_helpMenu) {
        m_helpMenu->setTitle(tr("Help"));
    }
    if (m_recentFilesMenu) {
        m_recentFilesMenu->setTitle(tr("Recent Files"));
    }
    if (m_fileMenu) {
        m_fileMenu->setTitle(tr("File"));
    }
    if (m_editMenu) {
        m_editMenu->setTitle(tr("Edit"));
    }
    const std::pair<QAction*, QString> items[] = {
        {m_languageAction, tr("Language")},
        {m_userGuideAction, tr("User Guide")},
        {m_faqAction, tr("Product FAQ")},
        {m_feedbackAction, tr("Feedback and Support")},
        {m_checkUpdatesAction, tr("Check for Updates")},
        {m_aboutAction, tr("About")},
        {m_showLogAction, tr("Show Log Folder")},
        {m_openAction, tr("Open...")},
    };
    for (const auto& [action, text] : items) {
        if (action != nullptr) {
            action->setText(text);
        }
    }
}

void AppMenu::rebuildRecentFilesMenu()
{
    // Runs on every aboutToShow, so the list matches RecentFileManager each time the menu opens;
    // clear deletes the earlier items the menu owns, along with their connections.
    m_recentFilesMenu->clear();
    const QStringList files = RecentFileManager::recentFiles();
    int position = 0;
    for (const QString& path : files) {
        ++position;
        QAction* action = m_recentFilesMenu->addAction(
            QStringLiteral("%1. %2").arg(position).arg(QFileInfo(path).fileName()));
        action->setData(path);
        action->setToolTip(path);
        connect(action, &QAction::triggered, this,
                [this, action] { emit recentFileTriggered(action->data().toString()); });
    }
    if (files.isEmpty()) {
        m_recentFilesMenu->addAction(tr("No Recent Files"))->setEnabled(false);
    }
}

void AppMenu::onHelpMenuTriggered(QAction* action)
{
    if (action == nullptr) {
        return;
    }
    const auto openLink = [](const QString& link) {
        Common::openUrl(QUrl(MultiLanguage::multilingualLink(link), QUrl::TolerantMode));
    };
    // Data that is not a Help id falls to default, such as a recent file's path or a Bookmarks
    // item arriving through a submenu; the ids start at 100, so none equals a FileAction value.
    switch (action->data().toInt()) {
    case UserGuideId:
        openLink(ProductConstants::ProductManualUrl);
        break;
    case ProductFaqId:
        openLink(ProductConstants::ProductFaqUrl);
        break;
    case FeedbackId:
        openLink(ProductConstants::ProductSupportUrl);
        break;
    case AboutId:
        About::showAboutWindow();
        break;
    case CheckUpdatesId:
        checkUpdate();
        break;
    case ShowLogId:
        // The home folder and the log folder constant are joined as plain text, with no separator
        // added between them.
        Common::openUrl(QUrl::fromLocalFile(QDir::homePath() + ProductConstants::ProductLogDir));
        break;
    default:
        break;
    }
}

void AppMenu::onBookmarkMenuTriggered(QAction* action)
{
    if (action == nullptr) {
        return;
    }
    bool ok = false;
    const int id = action->data().toInt(&ok);
    if (ok && (id == AddBookmark || id == OpenManagerBookmarks)) {
        emit fileActionTriggered(static_cast<FileAction>(id));
    }
}

void AppMenu::onLanguageActionTriggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (action == nullptr) {
        return;
    }
    const int value = action->data().toInt();
    if (MultiLanguage::m_instance == nullptr) {
        MultiLanguage::m_instance = new MultiLanguage();
    }
    // The language is switched first and then stored in AppConfig, which syncLanguageCheckedState
    // reads to mark the item.
    MultiLanguage::m_instance->languageSwitch(value);
    AppConfig::instance()->setLanguageVal(value);
}

void AppMenu::buildLanguageMenu()
{
    m_languageMenu = std::make_unique<QMenu>();
    // The group is exclusive, so checking one language unchecks the previous one; the group and
    // its items belong to this object, and the menu only lists them.
    m_languageGroup = new QActionGroup(this);
    m_languageGroup->setExclusive(true);
    for (const LanguageItem& item : kLanguages) {
        auto* action = new QAction(QString::fromUtf8(item.name), m_languageGroup);
        action->setCheckable(true);
        action->setData(item.value);
        connect(action, &QAction::triggered, this, &AppMenu::onLanguageActionTriggered);
    }
    m_languageMenu->addActions(m_languageGroup->actions());
    if (m_languageAction != nullptr) {
        m_languageAction->setMenu(m_languageMenu.get());
    }
    syncLanguageCheckedState();
}

void AppMenu::syncLanguageCheckedState()
{
    if (m_languageGroup == nullptr) {
        return;
    }
    const int current = AppConfig::instance()->getLanguageVal();
    const QList<QAction*> actions = m_languageGroup->actions();
    for (QAction* action : actions) {
        // The first match is checked, and the exclusive group clears the others.
        if (action->data().toInt() == current) {
            action->setChecked(true);
            return;
        }
    }
}
