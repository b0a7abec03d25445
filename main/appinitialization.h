#ifndef APPINITIALIZATION_H
#define APPINITIALIZATION_H

#include <functional>

// Prepares what must exist before the main window: the product's folders, a tidy log folder, the
// foundation log, the window icon, the product handed to the update service (which starts the
// automatic update check), the message handler and crash reporting. No failing step stops the start.
// GUI thread only.
class AppInitialization
{
public:
    // Takes work that may wait until the main window's first frame is up, and runs it in order later.
    using Later = std::function<void(std::function<void()>)>;

    // The one instance: the program's entry makes it when this is null; it is never deleted but by
    // release().
    static AppInitialization* m_instance;

    // Runs the whole start-up sequence. With later, what the first frame does not need (the log
    // clean-up, the product for the update service and its automatic check, crash reporting) goes to
    // it, in that order, and the rest runs here: the folders, the log, the icon and the message handler,
    // so that every message of the window's construction is logged.
    explicit AppInitialization(const Later& later = {});
    ~AppInitialization();
    AppInitialization(const AppInitialization&) = delete;
    AppInitialization& operator=(const AppInitialization&) = delete;

    // The log, configuration and temporary folders under the home folder, in this order.
    void mkdirConfigDir();
    // Removes the log folder's "*.log" files last changed more than a month ago.
    void cleanupOldLogFiles();
    // The foundation log, the first log line, the window icon and the product for the update service.
    void initDmBaseService();
    // The first three of initDmBaseService.
    void initLogAndIcon();
    // The last of initDmBaseService; the first product starts the automatic update check.
    void startUpdateService();
    void installLogMessageHandler();
    void initCrashwatchService();

    // The orderly end of the services. Nothing calls it: the process simply ends.
    static void release();
};

// The Help menu's manual update check. Returns at once; the service framework shows what it finds.
void checkUpdate();

#endif // APPINITIALIZATION_H
