#include "afterfirstframe.h"
#include "allocator.h"
#include "appinitialization.h"
#include "appmenu.h"
#include "fontconfigwarmup.h"
#include "mainwindow.h"
#include "nswindowcreator.h"
#include "programend.h"
#include "startuptrace.h"
#include "windowpresenter.h"

#ifdef LEAF_TEST_HOOKS
#include "testhook.h"
#endif

#include <QApplication>

int main(int argc, char** argv)
{
#ifdef LEAF_TEST_HOOKS
    TestHook::enableStartupTraceIfRequested();
#endif
    StartupTrace::mark("libraries loaded, main entered");
    Allocator::setUp();

    FontConfigWarmUp fonts;
    QApplication app(argc, argv);
    StartupTrace::mark("application object (Qt platform)");
    // The configuration store is found by these two names: set before anything reads a setting.
    QCoreApplication::setOrganizationName(QStringLiteral("Marrowby"));
    QCoreApplication::setApplicationName(QStringLiteral("Marrowby Leaf Sight"));
    configureQtQuitPolicyForAppWindowPresentation();

    if (WindowPresenter::sendFileOpenToRunningInstance(&app)) {
        return 0;
    }

    // Lives until the process ends; its orderly release is never called. What the first frame does not
    // need waits until the window's first frame is up.
    if (AppInitialization::m_instance == nullptr) {
        AppInitialization::m_instance = new AppInitialization(
            [](std::function<void()> work) { AfterFirstFrame::ofProgram().run(std::move(work)); });
    }
    StartupTrace::mark("start-up services");

    int result = 0;
    QDeadlineTimer endDeadline;
    {
        fonts.wait();
        MainWindow window;
        StartupTrace::mark("main window");
        AfterFirstFrame::ofProgram().watch(&window);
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
            StartupTrace::mark("window shown");
            result = QApplication::exec();
            endDeadline = QDeadlineTimer(ProgramEnd::kGraceMs);
        }
    }
    // The window's work on documents was cancelled as it went; what cannot stop in time is not waited for.
    ProgramEnd::finish(result, endDeadline);
    return result;
}
