/*
 * Tests AppMenu, which builds the application menus either into a QMenuBar through buildMacOSMenu
 * or as one menu on a QPushButton through buildWindowsMenu. initTestCase swaps the URL opener, the
 * About runner and the updates window presenter for recorders. init clears those records and the
 * recent-files store, then builds a fresh Normal menu on a new QMainWindow, and cleanup destroys
 * that window together with the menu it owns. AppMenu::setProduct is set before a build and
 * restored right after, because the built menus reflect the edition and user guide URL that were
 * set when they were built. Commands are checked through AppMenu's signals and the recorded URLs,
 * About boxes and update windows.
 */
#include "appmenu.h"

#include "about.h"
#include "appconfig.h"
#include "common.h"
#include "dmupdatesservice.h"
#include "hostwindow.h"
#include "multilanguage.h"
#include "nswindowcreator.h"
#include "productconstants.h"
#include "recentfilemanager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {

// The update presenter is a captureless lambda and so can only reach a global, which is why the
// count lives here; init resets it before each test.
std::atomic<int> s_updateWindows{0};

// Puts every text of the AppMenu context in brackets.
class BracketTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // Any other context gets a null string, which leaves its texts untranslated; each AppMenu
        // source text comes back as "[text]".
        if (qstrcmp(context, "AppMenu") != 0) {
            return QString();
        }
        return QLatin1Char('[') + QString::fromUtf8(sourceText) + QLatin1Char(']');
    }
    // A QTranslator with no file loaded counts as empty, but this one answers without a file, so
    // it reports itself non-empty.
    bool isEmpty() const override { return false; }
};

// Item texts in order; a separator is "-".
QStringList itemTexts(const QWidget* menu)
{
    // This also works on a menu bar, where each action is a menu's title; separators become "-" so
    // their positions can be compared.
    QStringList texts;
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

QAction* itemNamed(const QWidget* menu, const QString& text)
{
    // Returns the first action with exactly this text, or nullptr; on a QMenuBar it finds a menu
    // by its title.
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

QMenu* menuTitled(const QMenuBar* bar, const QString& title)
{
    QAction* action = itemNamed(bar, title);
    // Gives nullptr when no title matches or the matching action has no submenu.
    return action != nullptr ? action->menu() : nullptr;
}

} // namespace

class TestAppMenu : public QObject
{
    Q_OBJECT

private:
    // Holds the URLs the opener hook has received since init.
    QList<QUrl> m_opened;
    // Counts the About boxes the runner hook has been given since init.
    int m_aboutBoxes = 0;
    std::unique_ptr<QMainWindow> m_window;
    AppMenu* m_menu = nullptr; // child of m_window

    void build(AppMenu::Mode mode)
    {
        // Replacing m_window destroys the previous window and the AppMenu it owns, so build can be
        // called a second time inside a test.
        m_window = std::make_unique<QMainWindow>();
        m_window->resize(600, 400);
        // Passing the window as parent makes the menu its child, which cleanup relies on to free
        // it.
        m_menu = AppMenu::buildMacOSMenu(m_window->menuBar(), m_window.get(), mode);
    }

    void showWindow()
    {
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        // Waits for activation, which the keyboard, focus and mouse tests below need before they
        // send input.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // Opens the menu as a person would, so that it runs its aboutToShow, then closes it.
    static void openAndClose(QMenu* menu)
    {
        menu->popup(QPoint(0, 0));
        menu->hide();
    }

private slots:
    void initTestCase()
    {
        // The hooks are installed once for the whole run; each one records instead of acting, and
        // cleanupTestCase puts empty hooks back.
        Common::setUrlOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
        About::setRunner([this](About&) { ++m_aboutBoxes; });
        Drummel::DMUpdatesService::SetUpdatesWndPresenter(
            [](std::shared_ptr<const Drummel::IDMBuildVersion>) { ++s_updateWindows; });
    }

    void cleanupTestCase()
    {
        Common::setUrlOpener({});
        About::setRunner({});
        Drummel::DMUpdatesService::SetUpdatesWndPresenter({});
    }

    void init()
    {
        m_opened.clear();
        m_aboutBoxes = 0;
        s_updateWindows = 0;
        // Each test starts from an empty recent-files list, and a failed clear stops the test
        // before anything is built.
        QVERIFY(RecentFileManager::clear());
        build(AppMenu::Normal);
    }

    void cleanup()
    {
        m_window.reset();
        m_menu = nullptr;
    }

    void buildingNeedsABarOrAButton()
    {
        // Counted before and after, to show that a failed build leaves no stray top-level widget
        // behind.
        const int topLevels = int(QApplication::topLevelWidgets().size());
        QCOMPARE(AppMenu::buildMacOSMenu(nullptr, m_window.get(), AppMenu::Normal), nullptr);
        QCOMPARE(AppMenu::buildWindowsMenu(nullptr, m_window.get(), AppMenu::Normal), nullptr);
        QCOMPARE(int(QApplication::topLevelWidgets().size()), topLevels);
        // Only the AppMenu built in init exists under the window, so the failed builds added none.
        QCOMPARE(m_window->findChildren<AppMenu*>().size(), 1);

        // Without a parent the object belongs to the bar or the button.
        QMenuBar bar;
        QCOMPARE(AppMenu::buildMacOSMenu(&bar, nullptr, AppMenu::Normal)->parent(), &bar);
        QPushButton button;
        AppMenu* buttonMenu = AppMenu::buildWindowsMenu(&button, nullptr, AppMenu::Normal);
        QCOMPARE(buttonMenu->parent(), &button);
        // In the button style, the menu the button opens is the AppMenu's help menu.
        QCOMPARE(button.menu(), buttonMenu->helpMenu());
    }

    void menuBarHoldsTheMenusOfTheModeAndEdition_data()
    {
        QTest::addColumn<AppMenu::Mode>("mode");
        QTest::addColumn<QString>("edition");
        QTest::addColumn<bool>("bookmarks");

        // The edition comparison is case-sensitive: lower-case parcel_sight is treated like any
        // other edition and keeps Bookmarks, while PARCEL_SIGHT and the Launcher mode drop it.
        QTest::newRow("normal") << AppMenu::Normal << "LEAF_SIGHT" << true;
        QTest::newRow("launcher") << AppMenu::Launcher << "LEAF_SIGHT" << false;
        QTest::newRow("parcel edition") << AppMenu::Normal << "PARCEL_SIGHT" << false;
        QTest::newRow("edition compared by case") << AppMenu::Normal << "parcel_sight" << true;
    }

    void menuBarHoldsTheMenusOfTheModeAndEdition()
    {
        QFETCH(AppMenu::Mode, mode);
        QFETCH(QString, edition);
        QFETCH(bool, bookmarks);

        // setProduct returns the previous product, which is put back right after the build and
        // before any check, so a failing row cannot leave it swapped.
        const AppMenu::Product before = AppMenu::setProduct({edition, ProductConstants::ProductManualUrl});
        build(mode);
        AppMenu::setProduct(before);

        QStringList titles{ProductConstants::ProductAppName, "File", "Edit", "Window", "Help"};
        if (bookmarks) {
            // Bookmarks sits right after File, at index 2, behind the application menu and File.
            titles.insert(2, "Bookmarks");
        }
        QCOMPARE(itemTexts(m_window->menuBar()), titles);
        QCOMPARE(m_menu->bookmarksMenu() != nullptr, bookmarks);
        // The bar is not native, so Qt draws its menus inside the window itself.
        QVERIFY(!m_window->menuBar()->isNativeMenuBar());

        // Without a Bookmarks menu there is nothing to disable.
        m_menu->setBookmarksEnabled(false);
        // Every title except Bookmarks stays enabled, in whichever rows of the table have one.
        const QList<QAction*> barItems = m_window->menuBar()->actions();
        for (const QAction* item : barItems) {
            QCOMPARE(item->isEnabled(), item->text() != "Bookmarks");
        }
    }

    void menusHoldTheirItems_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");

        // The application menu is titled with the product's app name, File ends with a separator
        // after Recent Files, and Window holds no items.
        QTest::newRow("application") << ProductConstants::ProductAppName
                                     << QStringList{"About", "Check for Updates"};
        QTest::newRow("file") << "File" << QStringList{"Open...", "Recent Files", "-"};
        QTest::newRow("bookmarks") << "Bookmarks" << QStringList{"Add Bookmarks", "Manage Bookmarks"};
        QTest::newRow("edit") << "Edit"
                              << QStringList{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"};
        QTest::newRow("window") << "Window" << QStringList{};
        QTest::newRow("help") << "Help"
                              << QStringList{"User Guide", "Feedback and Support", "-", "Show Log Folder"};
    }

    void menusHoldTheirItems()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);

        // Each menu is looked up by its title on the bar, so an absent title fails before the item
        // lists are compared.
        QMenu* shown = menuTitled(m_window->menuBar(), menu);
        QVERIFY(shown);
        QCOMPARE(itemTexts(shown), items);
    }

    void helpMenuWithoutAUserGuideStartsWithFeedback()
    {
        const AppMenu::Product before = AppMenu::setProduct({ProductConstants::ProductEditionId, QString()});
        build(AppMenu::Normal);
        AppMenu::setProduct(before);
        QCOMPARE(itemTexts(m_menu->helpMenu()),
                 (QStringList{"Feedback and Support", "-", "Show Log Folder"}));
    }

    void helpAndApplicationCommands_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("id");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("aboutBoxes");
        QTest::addColumn<int>("updateWindows");

        const QString app = ProductConstants::ProductAppName;
        // Each row gives the id an item carries, the URL it should open and the expected About and
        // update-window counts; for example, About is id 103 and raises the About count to 1.
        QTest::newRow("user guide") << "Help"
                                    << "User Guide" << 100 << QUrl(ProductConstants::ProductManualUrl) << 0
                                    << 0;
        QTest::newRow("feedback") << "Help"
                                  << "Feedback and Support" << 102
                                  << QUrl(ProductConstants::ProductSupportUrl) << 0 << 0;
        QTest::newRow("log folder") << "Help"
                                    << "Show Log Folder" << 105
                                    << QUrl::fromLocalFile(QDir::homePath() +
                                                           "/Library/Application Support/Marrowby/" +
                                                           ProductConstants::ProductFolderName + "/Log/")
                                    << 0 << 0;
        QTest::newRow("about") << app << "About" << 103 << QUrl() << 1 << 0;
        QTest::newRow("check for updates") << app << "Check for Updates" << 104 << QUrl() << 0 << 1;
        // Commands that no item offers reach the handler only from elsewhere.
        QTest::newRow("faq, not in the menu") << ""
                                              << "" << 101 << QUrl(ProductConstants::ProductFaqUrl) << 0 << 0;
        // Ids 106 and 1 match no help or application command and do nothing.
        QTest::newRow("unknown id") << ""
                                    << "" << 106 << QUrl() << 0 << 0;
        QTest::newRow("open's id") << ""
                                   << "" << 1 << QUrl() << 0 << 0;
    }

    void helpAndApplicationCommands()
    {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(int, id);
        QFETCH(QUrl, url);
        QFETCH(int, aboutBoxes);
        QFETCH(int, updateWindows);

        QSignalSpy fileActions(m_menu, &AppMenu::fileActionTriggered);
        // A bare action that carries only an id, showing that the handler acts on the action's
        // data alone.
        QAction foreign;
        QAction* action = &foreign;
        if (menu.isEmpty()) {
            foreign.setData(id);
            // Called directly, because no menu holds this action.
            m_menu->onHelpMenuTriggered(&foreign);
        } else {
            action = itemNamed(menuTitled(m_window->menuBar(), menu), item);
            QVERIFY(action);
            // Menu items carry their command id in the action's data.
            QCOMPARE(action->data().toInt(), id);
            action->trigger();
        }
        // A command opens at most one URL, and an empty expected URL means none.
        QCOMPARE(m_opened, url.isEmpty() ? QList<QUrl>{} : QList<QUrl>{url});
        QCOMPARE(m_aboutBoxes, aboutBoxes);
        QCOMPARE(s_updateWindows.load(), updateWindows);
        // Help and application commands never emit a file action.
        QCOMPARE(fileActions.size(), 0);

        // A null action is ignored, so the URL count stays where it was.
        m_menu->onHelpMenuTriggered(nullptr);
        QCOMPARE(m_opened.size(), url.isEmpty() ? 0 : 1);
    }

    void fileAndBookmarkCommands_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QVariant>("foreignData");
        QTest::addColumn<QList<int>>("emitted");

        QTest::newRow("open") << "File"
                              << "Open..." << QVariant() << QList<int>{AppMenu::AddFile};
        QTest::newRow("add bookmark") << "Bookmarks"
                                      << "Add Bookmarks" << QVariant() << QList<int>{AppMenu::AddBookmark};
        QTest::newRow("manage bookmarks")
            << "Bookmarks"
            << "Manage Bookmarks" << QVariant() << QList<int>{AppMenu::OpenManagerBookmarks};
        // A foreign action placed in File or Bookmarks emits nothing: a path under File is not
        // taken as a recent file, and a Bookmarks item whose data is another number or a text
        // sends no bookmark command.
        QTest::newRow("file item with a path") << "File"
                                               << "" << QVariant("/tmp/7.pdf") << QList<int>{};
        QTest::newRow("bookmark item with another id") << "Bookmarks"
                                                       << "" << QVariant(1) << QList<int>{};
        QTest::newRow("bookmark item with text") << "Bookmarks"
                                                 << "" << QVariant("7x") << QList<int>{};
    }

    void fileAndBookmarkCommands()
    {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QVariant, foreignData);
        QFETCH(QList<int>, emitted);

        QMenu* target = menuTitled(m_window->menuBar(), menu);
        QVERIFY(target);
        QAction* action = nullptr;
        // A valid foreignData adds a new action holding that data to the menu; otherwise the named
        // item is used.
        if (foreignData.isValid()) {
            action = target->addAction("Foreign");
            action->setData(foreignData);
        } else {
            action = itemNamed(target, item);
        }
        QVERIFY(action);
        QSignalSpy fileActions(m_menu, &AppMenu::fileActionTriggered);
        QSignalSpy recentFiles(m_menu, &AppMenu::recentFileTriggered);
        action->trigger();

        QList<int> seen;
        // Each emitted FileAction is converted to int so the list compares against the table's
        // QList<int>.
        for (const QList<QVariant>& arguments : std::as_const(fileActions)) {
            seen << arguments.at(0).value<AppMenu::FileAction>();
        }
        QCOMPARE(seen, emitted);
        QCOMPARE(recentFiles.size(), 0);
        QVERIFY(m_opened.isEmpty());
    }

    void recentFilesMenuListsTheFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("items");

        // An empty list shows one placeholder item. Files are numbered from 1 and shown by file
        // name only, with spaces kept as they are.
        QTest::newRow("none") << QStringList{} << QStringList{"No Recent Files"};
        QTest::newRow("three") << QStringList{"/docs/2024/a.pdf", "/tmp/b.wpd", "/home/x/c d.pdf"}
                               << QStringList{"1. a.pdf", "2. b.wpd", "3. c d.pdf"};
    }

    void recentFilesMenuListsTheFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, items);

        // saveRecentFiles replaces the stored list, and the menu reads the list when it is opened
        // rather than when it is saved.
        QVERIFY(RecentFileManager::saveRecentFiles(files));
        QMenu* recent = m_menu->recentFilesMenu();
        openAndClose(recent);
        QCOMPARE(itemTexts(recent), items);
        const QList<QAction*> actions = recent->actions();
        if (files.isEmpty()) {
            // The placeholder is disabled, so it cannot be chosen.
            QVERIFY(!actions.first()->isEnabled());
            return;
        }
        for (int i = 0; i < files.size(); ++i) {
            QVERIFY(actions.at(i)->isEnabled());
            // Each item keeps the full path both as its tooltip and as its data, and the data is
            // what the recent-file signal sends.
            QCOMPARE(actions.at(i)->toolTip(), files.at(i));
            QCOMPARE(actions.at(i)->data().toString(), files.at(i));
        }
    }

    void aFileAddedLaterIsListedOnTheNextOpening()
    {
        QMenu* recent = m_menu->recentFilesMenu();
        openAndClose(recent);
        QCOMPARE(itemTexts(recent), QStringList{"No Recent Files"});

        QTemporaryDir folder;
        // Real, empty files are created in a temporary folder that is removed when the test ends.
        const QString first = folder.filePath("first.pdf");
        const QString second = folder.filePath("second.pdf");
        for (const QString& path : {first, second}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(RecentFileManager::addFile(first));
        openAndClose(recent);
        QCOMPARE(itemTexts(recent), QStringList{"1. first.pdf"});
        // Each opening rebuilds the list, with the newest file first.
        QVERIFY(RecentFileManager::addFile(second));
        openAndClose(recent);
        QCOMPARE(itemTexts(recent), (QStringList{"1. second.pdf", "2. first.pdf"}));
    }

    // Chosen through the File menu with the keyboard: the path goes out once, and the File menu,
    // which sees the item too, sends no command for it.
    void choosingARecentFileSendsItsPath()
    {
        const QStringList files{"/docs/a.pdf", "/docs/b.pdf"};
        QVERIFY(RecentFileManager::saveRecentFiles(files));
        showWindow();
        QSignalSpy fileActions(m_menu, &AppMenu::fileActionTriggered);
        QSignalSpy recentFiles(m_menu, &AppMenu::recentFileTriggered);

        QMenu* file = m_menu->fileMenu();
        // The menus are opened for real and driven with keys, so the choice travels the same way a
        // person's would.
        file->popup(m_window->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(file->isVisible());
        // Making the Recent Files entry current lets Right open its submenu.
        file->setActiveAction(m_menu->recentFilesMenu()->menuAction());
        QTest::keyClick(file, Qt::Key_Right);
        QMenu* recent = m_menu->recentFilesMenu();
        QTRY_VERIFY(recent->isVisible());
        QTest::keyClick(recent, Qt::Key_Down);
        // Down moves from the first item to the second, so b.pdf is the one chosen.
        QCOMPARE(recent->activeAction()->text(), QStringLiteral("2. b.pdf"));
        QTest::keyClick(recent, Qt::Key_Return);

        QCOMPARE(recentFiles.size(), 1);
        QCOMPARE(recentFiles.first().first().toString(), files.at(1));
        QCOMPARE(fileActions.size(), 0);
        // Choosing an item closes the whole chain of menus, the File menu included.
        QTRY_VERIFY(!file->isVisible());
    }

    void disabledBookmarksCannotOpen_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }

    void disabledBookmarksCannotOpen()
    {
        QFETCH(bool, enabled);

        showWindow();
        // The opposite value is set first, so the value under test is always a change.
        m_menu->setBookmarksEnabled(!enabled);
        m_menu->setBookmarksEnabled(enabled);
        QMenuBar* bar = m_window->menuBar();
        QAction* title = m_menu->bookmarksMenu()->menuAction();
        QCOMPARE(title->isEnabled(), enabled);

        // A press on the title opens the menu only when the title is enabled.
        QTest::mousePress(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        QCOMPARE(m_menu->bookmarksMenu()->isVisible(), enabled);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        // Release and hide leave no popup open for the next row.
        m_menu->bookmarksMenu()->hide();
    }

    // Each Edit command acts on the focus widget through its own method; Copy falls back to a
    // label's selected text.
    void editCommandsGoToTheFocusWidget_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<QString>("selectedAfter");
        QTest::addColumn<QString>("clipboardAfter");

        // A selectionStart of -1 sets no selection. A clipboardAfter of "before" means the
        // clipboard was left alone, since the test puts that text there first. For example, cut
        // selects 0 to 6 of "hello world", so "hello " goes to the clipboard and "world" stays.
        const QString before = "before";
        QTest::newRow("copy in a line edit") << QStringList{"Copy"} << "line"
                                             << "hello world" << 0 << 5 << ""
                                             << "hello world"
                                             << "hello"
                                             << "hello";
        QTest::newRow("copy in a label") << QStringList{"Copy"} << "label"
                                         << "hello world" << 6 << 5 << ""
                                         << "hello world"
                                         << "world"
                                         << "world";
        QTest::newRow("copy in a label without selection") << QStringList{"Copy"} << "label"
                                                           << "hello world" << -1 << 0 << ""
                                                           << "hello world"
                                                           << "" << before;
        QTest::newRow("copy on a button") << QStringList{"Copy"} << "button"
                                          << "Press" << -1 << 0 << ""
                                          << "Press"
                                          << "" << before;
        // With no focus widget, Copy and Paste change nothing at all.
        QTest::newRow("copy without focus") << QStringList{"Copy"} << "none"
                                            << "hello world" << 0 << 5 << ""
                                            << "hello world"
                                            << "" << before;
        QTest::newRow("cut") << QStringList{"Cut"} << "line"
                             << "hello world" << 0 << 6 << ""
                             << "world"
                             << ""
                             << "hello ";
        QTest::newRow("paste") << QStringList{"Paste"} << "line"
                               << "" << -1 << 0 << "" << before << "" << before;
        QTest::newRow("paste without focus") << QStringList{"Paste"} << "none"
                                             << "" << -1 << 0 << ""
                                             << ""
                                             << "" << before;
        QTest::newRow("select all") << QStringList{"Select All"} << "line"
                                    << "hello" << -1 << 0 << ""
                                    << "hello"
                                    << "hello" << before;
        // Select All on a button selects nothing and leaves the clipboard as it was.
        QTest::newRow("select all on a button") << QStringList{"Select All"} << "button"
                                                << "Press" << -1 << 0 << ""
                                                << "Press"
                                                << "" << before;
        // typed is entered by keyboard so the line edit has an undo step; Undo removes "xy" and
        // Redo brings it back.
        QTest::newRow("undo") << QStringList{"Undo"} << "line"
                              << "" << -1 << 0 << "xy"
                              << ""
                              << "" << before;
        QTest::newRow("redo") << QStringList{"Undo", "Redo"} << "line"
                              << "" << -1 << 0 << "xy"
                              << "xy"
                              << "" << before;
    }

    void editCommandsGoToTheFocusWidget()
    {
        QFETCH(QStringList, commands);
        QFETCH(QString, target);
        QFETCH(QString, text);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, typed);
        QFETCH(QString, textAfter);
        QFETCH(QString, selectedAfter);
        QFETCH(QString, clipboardAfter);

        // The layout makes these widgets children of central, and setCentralWidget gives central
        // to the window, so cleanup frees them all.
        auto* central = new QWidget();
        auto* layout = new QVBoxLayout(central);
        auto* line = new QLineEdit();
        auto* label = new QLabel();
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setFocusPolicy(Qt::StrongFocus);
        auto* button = new QPushButton();
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(line);
        layout->addWidget(label);
        layout->addWidget(button);
        m_window->setCentralWidget(central);
        showWindow();

        // A known clipboard text shows which commands left the clipboard untouched.
        QGuiApplication::clipboard()->setText("before");
        QWidget* focus = nullptr;
        // A "none" target reads the line edit, which held the focus and selection before the focus
        // was cleared.
        const auto textOf = [&]() -> QString {
            if (target == "label") {
                return label->text();
            }
            return target == "button" ? button->text() : line->text();
        };
        const auto selectedOf = [&]() -> QString {
            return target == "label" ? label->selectedText() : line->selectedText();
        };
        if (target == "label") {
            label->setText(text);
            focus = label;
        } else if (target == "button") {
            button->setText(text);
            focus = button;
        } else {
            line->setText(text);
            focus = line;
        }
        focus->setFocus();
        // Focus changes arrive through events, so the focus widget is polled.
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        if (!typed.isEmpty()) {
            // Keys are typed into the line edit only, which is the target of every row that types.
            QTest::keyClicks(line, typed);
        }
        if (selectionStart >= 0) {
            if (target == "label") {
                label->setSelection(selectionStart, selectionLength);
            } else {
                line->setSelection(selectionStart, selectionLength);
            }
        }
        // The line edit is focused and selected first and then loses focus, so the commands must
        // not act on a widget that merely holds a selection.
        if (target == "none") {
            focus->clearFocus();
            QTRY_COMPARE(QApplication::focusWidget(), nullptr);
        }

        // Commands run in table order, so in the redo row Redo follows Undo.
        for (const QString& command : std::as_const(commands)) {
            QAction* action = itemNamed(m_menu->editMenu(), command);
            QVERIFY(action);
            action->trigger();
        }
        QCOMPARE(textOf(), textAfter);
        QCOMPARE(selectedOf(), selectedAfter);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
    }

    // The window's keys reach the menus also while the window lives inside the program's own window.
    void shortcutsWorkInsideTheHostWindow_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QList<int>>("fileActions");
        QTest::addColumn<QList<QUrl>>("opened");

        QTest::newRow("open") << QKeySequence(Qt::CTRL | Qt::Key_O) << QList<int>{AppMenu::AddFile}
                              << QList<QUrl>{};
        QTest::newRow("feedback") << QKeySequence(Qt::CTRL | Qt::Key_F) << QList<int>{}
                                  << QList<QUrl>{QUrl(ProductConstants::ProductSupportUrl)};
    }

    void shortcutsWorkInsideTheHostWindow()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QList<int>, fileActions);
        QFETCH(QList<QUrl>, opened);

        NSWindowCreator creator;
        // The main window is handed to NSWindowCreator, and the keys below go to the window it
        // returns rather than to m_window.
        creator.createWindow(m_window.get(), false);
        m_window->show();
        QWidget* host = creator.window();
        QApplication::setActiveWindow(host);
        QVERIFY(QTest::qWaitForWindowActive(host));

        QSignalSpy spy(m_menu, &AppMenu::fileActionTriggered);
        // Sent to the outer window, so the shortcuts must reach the menus from there.
        QTest::keySequence(host, keys);
        QList<int> seen;
        for (const QList<QVariant>& arguments : std::as_const(spy)) {
            seen << arguments.at(0).value<AppMenu::FileAction>();
        }
        QCOMPARE(seen, fileActions);
        QCOMPARE(m_opened, opened);
    }

    void buttonMenuOfTheOtherStyle_data()
    {
        QTest::addColumn<AppMenu::Mode>("mode");
        QTest::addColumn<QString>("manualUrl");
        QTest::addColumn<QStringList>("items");

        // In the button style, Normal mode puts Bookmarks between Recent Files and the help items,
        // and Launcher mode drops it. Without a user guide, Bookmarks moves to the end, followed
        // by a separator.
        QTest::newRow("normal") << AppMenu::Normal << "https://guide.example/"
                                << QStringList{
                                       "Recent Files",         "-", "Bookmarks",      "-", "User Guide",
                                       "Feedback and Support", "-", "Show Log Folder"};
        QTest::newRow("launcher") << AppMenu::Launcher << "https://guide.example/"
                                  << QStringList{"Recent Files",         "-", "User Guide",
                                                 "Feedback and Support", "-", "Show Log Folder"};
        QTest::newRow("normal without user guide")
            << AppMenu::Normal << ""
            << QStringList{"Recent Files", "-", "Feedback and Support", "-", "Show Log Folder",
                           "Bookmarks",    "-"};
    }

    void buttonMenuOfTheOtherStyle()
    {
        QFETCH(AppMenu::Mode, mode);
        QFETCH(QString, manualUrl);
        QFETCH(QStringList, items);

        const AppMenu::Product before = AppMenu::setProduct({ProductConstants::ProductEditionId, manualUrl});
        QPushButton button;
        AppMenu* menu = AppMenu::buildWindowsMenu(&button, nullptr, mode);
        AppMenu::setProduct(before);
        QCOMPARE(itemTexts(button.menu()), items);
        // The button style builds neither a File menu nor an Edit menu.
        QCOMPARE(menu->fileMenu(), nullptr);
        QCOMPARE(menu->editMenu(), nullptr);
    }

    void languageMenuSwitchesAndStoresTheLanguage()
    {
        // Stored before the language menu is built, so the item whose data matches, here Italiano
        // with 4, starts checked.
        AppConfig::instance()->setLanguageVal(4);
        m_menu->buildLanguageMenu();
        QMenu* languages = m_menu->languageMenu();
        QVERIFY(languages);
        QCOMPARE(m_menu->languageAction()->menu(), languages);
        // The item exists, but no menu offers it.
        QVERIFY(!m_menu->helpMenu()->actions().contains(m_menu->languageAction()));
        QCOMPARE(itemTexts(languages), (QStringList{"Deutsch", "English", "Español", "Français", "Italiano",
                                                    "Português", "日本語"}));
        QList<int> values;
        for (const QAction* action : languages->actions()) {
            values << action->data().toInt();
        }
        // Each item carries its language value as data, in item order; the fifth item, Italiano,
        // carries 4.
        QCOMPARE(values, (QList<int>{5, 1, 6, 2, 4, 3, 7}));
        QVERIFY(itemNamed(languages, "Italiano")->isChecked());

        QVERIFY(MultiLanguage::m_instance);
        QSignalSpy changed(MultiLanguage::m_instance, &MultiLanguage::languageChanged);
        // Triggering stores the item's value, announces the change once through MultiLanguage and
        // moves the check mark away from Italiano.
        itemNamed(languages, "日本語")->trigger();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(AppConfig::instance()->getLanguageVal(), 7);
        QVERIFY(itemNamed(languages, "日本語")->isChecked());
        QVERIFY(!itemNamed(languages, "Italiano")->isChecked());

        // A stored value that no item has leaves the marks alone.
        AppConfig::instance()->setLanguageVal(99);
        m_menu->syncLanguageCheckedState();
        QVERIFY(itemNamed(languages, "日本語")->isChecked());
        // Leaves the stored value at 1, the English item's value, for the tests that follow.
        AppConfig::instance()->setLanguageVal(1);
    }

    void languageChangeTranslatesTheMenus()
    {
        // An empty recent list makes the Recent Files menu show its placeholder, whose translated
        // text is checked below.
        QVERIFY(RecentFileManager::saveRecentFiles({}));
        BracketTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // Emitted by hand, so the menus retranslate while the bracket translator is installed.
        emit MultiLanguage::m_instance->languageChanged();
        // Opening rebuilds the recent list under the translator, and removing the translator
        // afterwards keeps the texts already set.
        openAndClose(m_menu->recentFilesMenu());
        QCoreApplication::removeTranslator(&translator);

        QMenuBar* bar = m_window->menuBar();
        // The application menu title, Bookmarks and Window keep their texts, while the File, Edit
        // and Help titles are retranslated.
        QCOMPARE(itemTexts(bar), (QStringList{ProductConstants::ProductAppName, "[File]", "Bookmarks",
                                              "[Edit]", "Window", "[Help]"}));
        QCOMPARE(itemTexts(m_menu->fileMenu()), (QStringList{"[Open...]", "[Recent Files]", "-"}));
        QCOMPARE(itemTexts(menuTitled(bar, ProductConstants::ProductAppName)),
                 (QStringList{"[About]", "[Check for Updates]"}));
        QCOMPARE(itemTexts(m_menu->helpMenu()),
                 (QStringList{"[User Guide]", "[Feedback and Support]", "-", "[Show Log Folder]"}));
        QCOMPARE(m_menu->languageAction()->text(), QStringLiteral("[Language]"));
        QCOMPARE(itemTexts(m_menu->recentFilesMenu()), QStringList{"[No Recent Files]"});
        // These keep the texts they were made with.
        QCOMPARE(itemTexts(m_menu->bookmarksMenu()), (QStringList{"Add Bookmarks", "Manage Bookmarks"}));
        QCOMPARE(itemTexts(m_menu->editMenu()),
                 (QStringList{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}));
    }
};

QTEST_MAIN(TestAppMenu)
#include "tst_appmenu.moc"
