/*
 * Drives WindowPresenter against real and plain main windows and checks what each entry point
 * delivers: command-line files queued for the event loop, system open requests caught by an
 * application event filter, menu commands and recent-file picks, and the HostWindow that wraps a
 * shown window. main builds the application with five file arguments before QTest runs, so
 * installFileOpenHandler has arguments to read. init swaps the window's dialog runner and file
 * chooser for counting stubs, and cleanup hides every HostWindow, since the presenter's windows
 * outlive each test. Most tests flush zero-delay timers before asserting, because delivery waits
 * for the event loop.
 */
#include "windowpresenter.h"

#include "appmenu.h"
#include "bookmarkdialog.h"
#include "bookmarklistdialog.h"
#include "documenttabwidget.h"
#include "fileopenfilter.h"
#include "hostwindow.h"
#include "mainwindowbench.h"
#include "screenshot.h"

#include <QAbstractButton>
#include <QFileOpenEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <vector>

using leaftest::MainWindowBench;

// The presenter between the program's entry and the main window: command-line files and the system's
// open requests go to the entry's open hook only, the menu's commands to the command hook and then to
// the window, and the window is shown inside the program's own window. The application object is made
// with file arguments of its own (see main below).

namespace {

// The files named on this test's command line, in argument order.
struct Arguments
{
    QString pdf;      // absolute, a PDF the window could open
    QString relative; // as given: relative to the working folder
    QString folder;   // a folder: never reaches the hook
    QString missing;  // no such file: never reaches the hook
    QString text;     // absolute
};

// Filled in by main before the QApplication exists, then read by the tests to build the paths they
// expect; main creates every entry on disk except missing.
Arguments s_arguments;

// Returns the first action whose text matches exactly, or nullptr; callers pass the full text,
// e.g. "Open..." or "1. recent.pdf".
QAction* actionNamed(const QMenu* menu, const QString& text)
{
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Collects each top-level menu title in menu bar order, so a test can check whether a menu such as
// Bookmarks is present.
QStringList menuTitles(const QMenuBar* bar)
{
    QStringList titles;
    const QList<QAction*> actions = bar->actions();
    for (const QAction* action : actions) {
        titles << action->text();
    }
    return titles;
}

// Runs the event loop until the zero-delay timers posted before this call have fired.
bool flushZeroTimers()
{
    bool fired = false;
    // The flag flips only when the event loop runs this timer; qWaitFor returns false if its
    // default timeout passes first, and callers wrap it in QVERIFY.
    QTimer::singleShot(0, [&fired] { fired = true; });
    return QTest::qWaitFor([&fired] { return fired; });
}

// Hides the window and makes another one the active window.
bool moveToFrontInstead(QWidget* window, QWidget* other)
{
    // Returns qWaitFor's result, so a caller fails if the window system never reports other as
    // active within the default timeout.
    other->show();
    other->activateWindow();
    window->hide();
    return QTest::qWaitFor([other] { return QApplication::activeWindow() == other; });
}

QList<BookmarkDialog*> visibleBookmarkDialogs(const QWidget& window)
{
    QList<BookmarkDialog*> dialogs;
    // Only visible dialogs are counted, so a bookmark dialog that exists but is hidden does not
    // count.
    const QList<BookmarkDialog*> all = window.findChildren<BookmarkDialog*>();
    for (BookmarkDialog* dialog : all) {
        if (dialog->isVisible()) {
            dialogs << dialog;
        }
    }
    return dialogs;
}

// The types of the events that reach it.
class EventRecorder : public QObject
{
public:
    // Event types in arrival order; event() records before delegating, so every event sent to the
    // object is listed, even ones QObject ignores.
    QList<int> types;

protected:
    bool event(QEvent* event) override
    {
        types << int(event->type());
        return QObject::event(event);
    }
};

} // namespace

// Each test builds its own window and calls the presenter's static entry points; the fixtures
// count dialog runs and chooser calls, so a test can show that nothing modal ran.
class TestWindowPresenter : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and released in cleanup; supplies the PDF paths the tests open.
    std::unique_ptr<MainWindowBench> m_bench;
    // Gathers messages during one test; a test compares it with an empty list to show nothing was
    // reported.
    std::unique_ptr<leaftest::MessageLog> m_messages;
    // Counts dialogs passed to the stubbed runner, which always answers Rejected so no dialog
    // blocks the run.
    int m_dialogRuns = 0;
    // Titles passed to the stubbed chooser, which returns no files; an empty list shows no chooser
    // was opened.
    QStringList m_chooserCalls;

    MainWindowForm& form(MainWindow& window) { return MainWindowTestAccess::form(window); }

    // A main window shown by the presenter, with a PDF open in its reader tab strip.
    bool openPdf(MainWindow& window, const QString& path)
    {
        window.openFile(path);
        // Loading runs through the event loop, so this polls for a current tab widget for up to 20
        // seconds.
        return QTest::qWaitFor([&] { return window.currentTabWidget() != nullptr; }, 20000);
    }

private slots:
    void init()
    {
        m_bench = std::make_unique<MainWindowBench>();
        // A bench that failed to set up fails the test at its start instead of later in a
        // confusing place.
        QVERIFY(m_bench->isValid());
        m_messages = std::make_unique<leaftest::MessageLog>();
        m_dialogRuns = 0;
        m_chooserCalls.clear();
        // Installed before any window exists, so every modal dialog a test triggers goes through
        // this counter instead of blocking.
        MainWindow::setDialogRunner([this](QDialog*) {
            ++m_dialogRuns;
            return int(QDialog::Rejected);
        });
        MainWindow::setOpenFileChooser(
            [this](QWidget*, const QString& title, const QString&, const QString&) {
                m_chooserCalls << title;
                return QStringList();
            });
    }

    void cleanup()
    {
        // The presenter's windows live until the process ends; they leave the screen with their test.
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (qobject_cast<HostWindow*>(window) != nullptr) {
                window->hide();
            }
        }
        // Both stubs capture this; clearing them after each test leaves the next init to install
        // fresh ones.
        MainWindow::setDialogRunner({});
        MainWindow::setOpenFileChooser({});
        m_messages.reset();
        m_bench.reset();
    }

    void commandLineFilesReachTheOpenHookInArgumentOrder()
    {
        QMainWindow window;
        QStringList opened;
        WindowPresenter::Handlers handlers;
        handlers.onOpenFile = [&opened](const QString& path) {
            opened << path;
        };

        // Delivery is queued: nothing reaches the hook during the install call itself.
        WindowPresenter::installFileOpenHandler(qApp, &window, handlers);
        QVERIFY2(opened.isEmpty(), "the files wait for the event loop");
        QVERIFY(flushZeroTimers());

        // Of the five arguments, the folder and the missing file are dropped and the relative name
        // is resolved against the current folder, so three paths arrive in order: the PDF, the
        // working folder plus relative-argument.txt, then the text file.
        const QStringList expected{s_arguments.pdf, QDir::current().absoluteFilePath(s_arguments.relative),
                                   s_arguments.text};
        QCOMPARE(opened, expected);
    }

    // With no onOpenFile, the window must not open the argument files on its own: no tab, no card,
    // no message, and the empty page stays visible.
    void commandLineFilesOpenNothingWithTheEmptyHook()
    {
        MainWindow window;
        const WindowPresenter::Handlers handlers;
        WindowPresenter::installFileOpenHandler(qApp, &window, handlers);
        WindowPresenter::show(&window, handlers);
        QVERIFY(flushZeroTimers());

        QCOMPARE(form(window).tabWidget->count(), 0);
        QVERIFY(leaftest::visibleCards(window).isEmpty());
        QCOMPARE(m_messages->messages(), QStringList());
        QVERIFY(form(window).emptyPage->isVisible());
    }

    void commandLineFilesAreDroppedWithTheirWindow()
    {
        auto window = std::make_unique<QMainWindow>();
        QStringList opened;
        WindowPresenter::Handlers handlers;
        handlers.onOpenFile = [&opened](const QString& path) {
            opened << path;
        };

        WindowPresenter::installFileOpenHandler(qApp, window.get(), handlers);
        // Destroying the window before the queued delivery runs must cancel it; the hook writes to
        // opened by reference, so a late call would show up below.
        window.reset();
        QVERIFY(flushZeroTimers());
        QCOMPARE(opened, QStringList());
    }

    void nullApplicationOrWindowDoNothing()
    {
        // The test expects false here, with no other instance of the program running.
        QVERIFY(!WindowPresenter::sendFileOpenToRunningInstance(qApp));
        QMainWindow window;
        QStringList opened;
        WindowPresenter::Handlers handlers;
        handlers.onOpenFile = [&opened](const QString& path) {
            opened << path;
        };

        WindowPresenter::installFileOpenHandler(nullptr, &window, handlers);
        WindowPresenter::installFileOpenHandler(qApp, nullptr, handlers);
        WindowPresenter::show(nullptr, handlers);
        WindowPresenter::activate(nullptr);
        QVERIFY(flushZeroTimers());
        QCOMPARE(opened, QStringList());
        // A plain QMainWindow keeping an empty menu bar and staying its own top-level window shows
        // that show(nullptr) built no menu and wrapped nothing.
        QCOMPARE(window.menuBar()->actions().size(), 0);
        QCOMPARE(window.window(), &window);

        QFileOpenEvent event(s_arguments.pdf);
        // sendEvent returning false shows the request went unconsumed, so neither null install
        // added a filter to qApp.
        QVERIFY2(!QCoreApplication::sendEvent(qApp, &event), "no filter was installed");
    }

    void openRequestGoesToTheHookAndBringsTheWindowBack_data()
    {
        QTest::addColumn<bool>("withHook");
        QTest::newRow("open hook set") << true;
        QTest::newRow("open hook empty") << false;
    }

    // Runs once with and once without onOpenFile; either way the request is consumed and the host
    // comes back, but only the hook may see the path, and the window itself never opens a tab.
    void openRequestGoesToTheHookAndBringsTheWindowBack()
    {
        QFETCH(bool, withHook);
        MainWindow window;
        QStringList opened;
        WindowPresenter::Handlers handlers;
        if (withHook) {
            handlers.onOpenFile = [&opened](const QString& path) {
                opened << path;
            };
        }
        WindowPresenter::installFileOpenHandler(qApp, &window, handlers);
        WindowPresenter::show(&window, handlers);
        QVERIFY(flushZeroTimers());
        // Drops argument files delivered by the flush, so only the open request's path is
        // compared.
        opened.clear();
        QWidget* host = window.window();
        QVERIFY(qobject_cast<HostWindow*>(host) != nullptr);
        QWidget other;
        // Hides the host and makes another window active, so that raising the host can be
        // observed.
        QVERIFY(moveToFrontInstead(host, &other));

        QFileOpenEvent event(s_arguments.pdf);
        QVERIFY2(QCoreApplication::sendEvent(qApp, &event), "the request is consumed");

        QCOMPARE(opened, withHook ? QStringList{s_arguments.pdf} : QStringList());
        QVERIFY(host->isVisible());
        // Activation can lag behind the window system, so the comparison is retried.
        QTRY_COMPARE(QApplication::activeWindow(), host);
        // After pending timers have run the tab count is still zero, so no deferred open happened
        // in the window.
        QVERIFY(flushZeroTimers());
        QCOMPARE(form(window).tabWidget->count(), 0);
        QVERIFY(leaftest::visibleCards(window).isEmpty());
    }

    void otherEventsPassTheFilter()
    {
        QMainWindow window;
        int calls = 0;
        WindowPresenter::Handlers handlers;
        handlers.onOpenFile = [&calls](const QString&) {
            ++calls;
        };
        WindowPresenter::installFileOpenHandler(qApp, &window, handlers);
        QVERIFY(flushZeroTimers());
        // Resets after argument delivery, so only the request sent below is counted.
        calls = 0;

        // The filter sits on qApp, so events sent to another object still pass through it: the
        // User event reaches the receiver, while the file open request is consumed before it and
        // counted once by the hook.
        EventRecorder receiver;
        QEvent custom(QEvent::User);
        QCoreApplication::sendEvent(&receiver, &custom);
        QFileOpenEvent request(s_arguments.pdf);
        QCoreApplication::sendEvent(&receiver, &request);

        QCOMPARE(receiver.types, QList<int>{QEvent::User});
        QCOMPARE(calls, 1);
    }

    void activateBringsTheWindowBack()
    {
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("A document"));
        WindowPresenter::show(&window, WindowPresenter::Handlers());
        QWidget* host = window.window();
        QWidget other;
        QVERIFY(moveToFrontInstead(host, &other));

        // activate must show both the hidden host and the wrapped window again and make the host
        // the active window.
        WindowPresenter::activate(&window);
        QVERIFY(host->isVisible());
        QVERIFY(window.isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), host);
    }

    void showWrapsTheWindowInTheMenuMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("bookmarksMenu");
        QTest::addColumn<bool>("homeButton");
        // Normal mode adds a Bookmarks menu and hides the home button; Launcher mode does the
        // opposite.
        QTest::newRow("normal") << int(AppMenu::Normal) << true << false;
        QTest::newRow("launcher") << int(AppMenu::Launcher) << false << true;
    }

    void showWrapsTheWindowInTheMenuMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, bookmarksMenu);
        QFETCH(bool, homeButton);

        QMainWindow window;
        window.setWindowTitle(QStringLiteral("A document"));
        WindowPresenter::Handlers handlers;
        handlers.mode = AppMenu::Mode(mode);
        WindowPresenter::show(&window, handlers);

        auto* host = qobject_cast<HostWindow*>(window.window());
        QVERIFY(host != nullptr);
        QVERIFY(host->isVisible());
        QVERIFY(window.isVisible());
        // The shown window becomes the host's content view and lends the host its title.
        QCOMPARE(host->contentView(), &window);
        QCOMPARE(host->title(), QStringLiteral("A document"));
        QCOMPARE(menuTitles(window.menuBar()).contains(QStringLiteral("Bookmarks")), bookmarksMenu);
        auto* home = host->findChild<QAbstractButton*>(QStringLiteral("btnHome"));
        QVERIFY(home != nullptr);
        // isHidden reads the button's own flag, so the check does not depend on whether its
        // parents are shown.
        QCOMPARE(!home->isHidden(), homeButton);
    }

    void menuCommandsReachTheHookThenTheWindow_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("withHook");
        QTest::addColumn<QList<int>>("hookActions");
        QTest::addColumn<int>("addBookmarkDialogs");
        QTest::addColumn<int>("managerRuns");

        const QList<int> none;
        // Each item runs with and without onFileAction: the hook gets the matching action when
        // set, and the window's own response follows either way, as one visible add-bookmark
        // dialog or one run of the manager dialog through the stub.
        QTest::newRow("Open..., hook set") << "File"
                                           << "Open..." << true << QList<int>{AppMenu::AddFile} << 0 << 0;
        QTest::newRow("Open..., hook empty") << "File"
                                             << "Open..." << false << none << 0 << 0;
        QTest::newRow("Add Bookmarks, hook set")
            << "Bookmarks"
            << "Add Bookmarks" << true << QList<int>{AppMenu::AddBookmark} << 1 << 0;
        QTest::newRow("Add Bookmarks, hook empty") << "Bookmarks"
                                                   << "Add Bookmarks" << false << none << 1 << 0;
        QTest::newRow("Manage Bookmarks, hook set")
            << "Bookmarks"
            << "Manage Bookmarks" << true << QList<int>{AppMenu::OpenManagerBookmarks} << 0 << 1;
        QTest::newRow("Manage Bookmarks, hook empty") << "Bookmarks"
                                                      << "Manage Bookmarks" << false << none << 0 << 1;
    }

    void menuCommandsReachTheHookThenTheWindow()
    {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(bool, withHook);
        QFETCH(QList<int>, hookActions);
        QFETCH(int, addBookmarkDialogs);
        QFETCH(int, managerRuns);

        MainWindow window;
        QList<int> actions;
        WindowPresenter::Handlers handlers;
        if (withHook) {
            handlers.onFileAction = [&actions](AppMenu::FileAction action) {
                actions << int(action);
            };
        }
        WindowPresenter::show(&window, handlers);
        // A document is opened first, because the Bookmarks menu is disabled while no document is
        // open.
        QVERIFY(openPdf(window, m_bench->pdf(QStringLiteral("menu.pdf"))));

        auto* appMenu = window.findChild<AppMenu*>();
        QVERIFY(appMenu != nullptr);
        QMenu* target = menu == QLatin1String("File") ? appMenu->fileMenu() : appMenu->bookmarksMenu();
        QAction* action = actionNamed(target, item);
        QVERIFY(action != nullptr);
        // The checks follow trigger() directly with no wait, so the hook and the window must
        // respond within the call.
        action->trigger();

        QCOMPARE(actions, hookActions);
        QCOMPARE(visibleBookmarkDialogs(window).size(), addBookmarkDialogs);
        QCOMPARE(m_dialogRuns, managerRuns);
        // Open... must not reach the chooser stub in any row, with or without a hook.
        QCOMPARE(m_chooserCalls, QStringList());
        // The document opened above stays the only tab whichever command ran.
        QCOMPARE(form(window).tabWidget->count(), 1);
        if (addBookmarkDialogs > 0) {
            leaftest::screenshot(window.window(), QStringLiteral("windowpresenter-add-bookmark"));
        }
    }

    void recentFileGoesToTheHookThenTheWindow_data()
    {
        QTest::addColumn<bool>("withHook");
        QTest::newRow("open hook set") << true;
        QTest::newRow("open hook empty") << false;
    }

    // The hook must run before the window queues its load, so pendingLoads is still empty when it
    // fires; the window then opens the file whether or not a hook is set.
    void recentFileGoesToTheHookThenTheWindow()
    {
        QFETCH(bool, withHook);
        MainWindow window;
        const QString pdf = m_bench->pdf(QStringLiteral("recent.pdf"));
        QVERIFY(RecentFileManager::addFile(pdf));
        QStringList opened;
        // Stays -1 if the hook never runs.
        int jobsWhenHooked = -1;
        WindowPresenter::Handlers handlers;
        if (withHook) {
            handlers.onOpenFile = [&](const QString& path) {
                opened << path;
                jobsWhenHooked = int(MainWindowTestAccess::pendingLoads(window).size());
            };
        }
        WindowPresenter::show(&window, handlers);

        auto* appMenu = window.findChild<AppMenu*>();
        QVERIFY(appMenu != nullptr);
        // The recent list is filled when the menu is about to show, so the signal is emitted by
        // hand before looking up the entry.
        emit appMenu->recentFilesMenu()->aboutToShow();
        // Entries are numbered from 1 and named by file name, so the file just added appears as
        // "1. recent.pdf".
        QAction* entry = actionNamed(appMenu->recentFilesMenu(), QStringLiteral("1. recent.pdf"));
        QVERIFY(entry != nullptr);
        entry->trigger();

        if (withHook) {
            QCOMPARE(opened, QStringList{pdf});
            QCOMPARE(jobsWhenHooked, 0);
        }
        QTRY_VERIFY(window.currentTabWidget() != nullptr);
        QCOMPARE(window.currentTabWidget()->property("sourceFilePath").toString(), pdf);
        QCOMPARE(form(window).tabWidget->count(), 1);
    }

    void bookmarksMenuFollowsTheCurrentTab()
    {
        MainWindow window;
        WindowPresenter::show(&window, WindowPresenter::Handlers());
        auto* appMenu = window.findChild<AppMenu*>();
        QVERIFY(appMenu != nullptr && appMenu->bookmarksMenu() != nullptr);
        QAction* bookmarks = appMenu->bookmarksMenu()->menuAction();
        QVERIFY2(!bookmarks->isEnabled(), "no document at the start");
        leaftest::screenshot(window.window(), QStringLiteral("windowpresenter-start"));

        QVERIFY(openPdf(window, m_bench->pdf(QStringLiteral("first.pdf"))));
        // Enabling follows the load, which finishes later, so the check is retried.
        QTRY_VERIFY(bookmarks->isEnabled());
        leaftest::screenshot(window.window(), QStringLiteral("windowpresenter-document"));

        // Emitting the tab widget's close request runs the window's own close handling, as a click
        // on a tab's close button would.
        emit form(window).tabWidget->tabCloseRequested(0);
        QTRY_COMPARE(form(window).tabWidget->count(), 0);
        QVERIFY(!bookmarks->isEnabled());
    }

    void plainFileOpenFilterOpensThroughTheWindow()
    {
        // Without the presenter, the plain filter hands the request straight to the window, which
        // opens the file in a tab.
        MainWindow window;
        window.show();
        FileOpenFilter::installFileOpenFilter(qApp, &window);
        const QString pdf = m_bench->pdf(QStringLiteral("requested.pdf"));

        QFileOpenEvent event(pdf);
        QVERIFY2(QCoreApplication::sendEvent(qApp, &event), "the request is consumed");
        QTRY_VERIFY(window.currentTabWidget() != nullptr);
        QCOMPARE(window.currentTabWidget()->property("sourceFilePath").toString(), pdf);
    }
};

int main(int argc, char** argv)
{
    // The application object reads its arguments when it is made: the files come first.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 1;
    }
    // The folder and text names contain spaces, so each must still arrive as one argument.
    s_arguments.pdf = folder.filePath(QStringLiteral("argument.pdf"));
    s_arguments.relative = QStringLiteral("relative-argument.txt");
    s_arguments.folder = folder.filePath(QStringLiteral("a folder"));
    s_arguments.missing = folder.filePath(QStringLiteral("missing.pdf"));
    s_arguments.text = folder.filePath(QStringLiteral("argument two.txt"));
    // The relative file is made in the working folder itself, so main removes it once the tests
    // have run.
    QFile relative(s_arguments.relative);
    QFile text(s_arguments.text);
    if (!QFile::copy(leaftest::fixture("short-text.pdf"), s_arguments.pdf) ||
        !QDir().mkpath(s_arguments.folder) || !relative.open(QIODevice::WriteOnly) ||
        !text.open(QIODevice::WriteOnly)) {
        return 1;
    }
    relative.close();
    text.close();

    // QApplication keeps using argv after construction, so the byte arrays must outlive app;
    // storage is declared before it and destroyed after it.
    std::vector<QByteArray> storage{QByteArray(argv[0]),
                                    QFile::encodeName(s_arguments.pdf),
                                    QFile::encodeName(s_arguments.relative),
                                    QFile::encodeName(s_arguments.folder),
                                    QFile::encodeName(s_arguments.missing),
                                    QFile::encodeName(s_arguments.text)};
    std::vector<char*> arguments;
    for (QByteArray& argument : storage) {
        arguments.push_back(argument.data());
    }
    // argv ends with a null pointer, as C requires; count below leaves it out.
    arguments.push_back(nullptr);
    // QApplication takes the count by reference and may change it, so it gets its own variable.
    int count = int(storage.size());
    QApplication app(count, arguments.data());

    TestWindowPresenter test;
    // QTest gets the real argc and argv, so test selection options come from the actual command
    // line, not from the file list.
    const int result = QTest::qExec(&test, argc, argv);
    QFile::remove(s_arguments.relative);
    return result;
}

#include "tst_windowpresenter.moc"
