#ifndef WINDOWPRESENTER_H
#define WINDOWPRESENTER_H

#include "appmenu.h"

#include <QString>

#include <functional>

class QApplication;
class QMainWindow;

// Between the program's entry and the main window: routes file-open requests (command line, the
// system's open-document events) and the menu's file commands to the entry's hooks, builds the menu
// bar, wraps the main window in the program's own window and shows it. GUI thread only.
class WindowPresenter
{
public:
    // What the entry hands over. An empty hook is skipped wherever it would be called. Every callback
    // keeps its own copy, so the caller's record may go once the presenter's calls have returned.
    struct Handlers
    {
        AppMenu::Mode mode = AppMenu::Normal;
        std::function<void(const QString& path)> onOpenFile;
        std::function<void(AppMenu::FileAction action)> onFileAction;
    };

    // No request is ever handed to another running copy: always false, and the start continues.
    static bool sendFileOpenToRunningInstance(QApplication* app);
    // Posts each existing file named on the command line to the open hook (once the event loop runs,
    // in argument order) and installs the file-open event filter on the application.
    static void installFileOpenHandler(QApplication* app, QMainWindow* window, const Handlers& handlers);
    // Builds the menu bar and its routing, wraps the window in the program's own window and shows it.
    static void show(QMainWindow* window, const Handlers& handlers);
    // Brings the window and the application to the front.
    static void activate(QMainWindow* window);
};

#endif // WINDOWPRESENTER_H
