#ifndef APPINITIALIZATION_H
#define APPINITIALIZATION_H

// Prepares what must exist before the main window: the product's folders, a tidy log folder, the
// foundation log, the window icon, the product handed to the update service (which starts the
// automatic update check), the message handler and crash reporting. No failing step stops the start.
// GUI thread only.
class AppInitialization
{
public:
    // The one instance: the program's entry makes it when this is null; it is never deleted but by
    // release().
    static AppInitialization* m_instance;

    // Runs the whole start-up sequence.
    AppInitialization();
    ~AppInitialization();
    AppInitialization(const AppInitialization&) = delete;
    AppInitialization& operator=(const AppInitialization&) = delete;

    // The log, configuration and temporary folders under the home folder, in this order.
    void mkdirConfigDir();
    // Removes the log folder's "*.log" files last changed more than a month ago.
    void cleanupOldLogFiles();
    // The foundation log, the first log line, the window icon and the product for the update service.
    void initDmBaseService();
    void installLogMessageHandler();
    void initCrashwatchService();

    // The orderly end of the services. Nothing calls it: the process simply ends.
    static void release();
};

// The Help menu's manual update check. Returns at once; the service framework shows what it finds.
void checkUpdate();

#endif // APPINITIALIZATION_H
