#include "windowpresenter.h"

#include "mainwindow.h"
#include "nswindowcreator.h"
#include "startuptrace.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QList>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <utility>

namespace {

// The window lives inside the program's own top-level window: that one is shown, raised and activated.
void bringToFront(QMainWindow* window)
{
    window->show();
    QWidget* topLevel = window->window();
    topLevel->show();
    topLevel->raise();
    topLevel->activateWindow();
}

// The system's open-document requests go to the open hook, and the window comes to the front. The
// request is consumed even when the hook is empty.
class MacFileOpenFilter : public QObject
{
public:
    MacFileOpenFilter(QMainWindow* window, WindowPresenter::Handlers handlers)
        : QObject(window), m_window(window), m_handlers(std::move(handlers))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::FileOpen) {
            return false;
        }
        if (m_handlers.onOpenFile) {
            m_handlers.onOpenFile(static_cast<QFileOpenEvent*>(event)->file());
        }
        if (m_window != nullptr) {
            bringToFront(m_window);
        }
        return true;
    }

private:
    QMainWindow* m_window; // the parent: outlives this filter
    const WindowPresenter::Handlers m_handlers;
};

// Every window creator made. Reachable from here until the process ends, since the program's window,
// its title view and its title refresh use the creator for as long as the process runs.
QList<NSWindowCreator*>& liveCreators()
{
    static auto* s_creators = new QList<NSWindowCreator*>();
    return *s_creators;
}

} // namespace

bool WindowPresenter::sendFileOpenToRunningInstance(QApplication*)
{
    return false;
}

void WindowPresenter::installFileOpenHandler(QApplication* app, QMainWindow* window, const Handlers& handlers)
{
    if (app == nullptr || window == nullptr) {
        return;
    }
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QFileInfo info(arguments.at(i));
        if (!info.exists() || !info.isFile()) {
            continue;
        }
        // One zero-delay timer per file keeps the argument order; a timer whose window is gone is dropped.
        QTimer::singleShot(0, window, [path = info.absoluteFilePath(), handlers] {
            if (handlers.onOpenFile) {
                handlers.onOpenFile(path);
            }
        });
    }
    app->installEventFilter(new MacFileOpenFilter(window, handlers));
}

void WindowPresenter::show(QMainWindow* window, const Handlers& handlers)
{
    if (window == nullptr) {
        return;
    }
    if (AppMenu* menu = AppMenu::buildMacOSMenu(window->menuBar(), window, handlers.mode)) {
        QObject::connect(menu, &AppMenu::fileActionTriggered, window,
                         [window, handlers](AppMenu::FileAction action) {
                             if (handlers.onFileAction) {
                                 handlers.onFileAction(action);
                             }
                             auto* mainWindow = qobject_cast<MainWindow*>(window);
                             if (mainWindow == nullptr) {
                                 return;
                             }
                             if (action == AppMenu::OpenManagerBookmarks) {
                                 mainWindow->showBookmarkManagerDialog();
                             } else if (action == AppMenu::AddBookmark) {
                                 mainWindow->on_btnBookmarks_clicked();
                             }
                         });
        QObject::connect(menu, &AppMenu::recentFileTriggered, window,
                         [window, handlers](const QString& path) {
                             if (handlers.onOpenFile) {
                                 handlers.onOpenFile(path);
                             }
                             if (auto* mainWindow = qobject_cast<MainWindow*>(window)) {
                                 mainWindow->openFile(path);
                             }
                         });
        if (auto* mainWindow = qobject_cast<MainWindow*>(window)) {
            QObject::connect(mainWindow, &MainWindow::bookmarkCommandsEnabledChanged, menu,
                             &AppMenu::setBookmarksEnabled);
            menu->setBookmarksEnabled(mainWindow->currentTabSupportsBookmarks());
        }
    }

    StartupTrace::mark("application menu");
    auto* creator = new NSWindowCreator();
    liveCreators().append(creator);
    creator->createWindow(window, handlers.mode == AppMenu::Launcher);
    StartupTrace::mark("native window");
    window->show();
}

void WindowPresenter::activate(QMainWindow* window)
{
    if (window != nullptr) {
        bringToFront(window);
    }
}
