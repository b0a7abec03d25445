#include "appinitialization.h"
#include "appmenu.h"
#include "common.h"
#include "mainwindow.h"
#include "nswindowcreator.h"
#include "windowpresenter.h"

#ifdef LEAF_TEST_HOOKS
#include "testhook.h"
#endif

#include <QApplication>

int main(int argc, char** argv)
{
    Common::limitAllocatorArenas();

    QApplication app(argc, argv);
    // The configuration store is found by these two names: set before anything reads a setting.
    QCoreApplication::setOrganizationName(QStringLiteral("Marrowby"));
    QCoreApplication::setApplicationName(QStringLiteral("Marrowby Leaf Sight"));
    configureQtQuitPolicyForAppWindowPresentation();

    if (WindowPresenter::sendFileOpenToRunningInstance(&app)) {
        return 0;
    }

    // Lives until the process ends; its orderly release is never called.
    if (AppInitialization::m_instance == nullptr) {
        AppInitialization::m_instance = new AppInitialization();
    }

    int result = 0;
    {
        MainWindow window;
        {
            // Both hooks stay empty: files named on the command line and the File menu's "Open..." open
            // nothing; recent files and the bookmark commands reach the window through the presenter.
            WindowPresenter::Handlers handlers;
            handlers.mode = AppMenu::Normal;

            WindowPresenter::installFileOpenHandler(&app, &window, handlers);
#ifdef LEAF_TEST_HOOKS
            TestHook::installIfRequested(&app, &window);
#endif
            WindowPresenter::show(&window, handlers);
            result = QApplication::exec();
        }
    }
    return result;
}
