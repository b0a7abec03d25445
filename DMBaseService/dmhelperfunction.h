#ifndef DMHELPERFUNCTION_H
#define DMHELPERFUNCTION_H

#include "dmbaseservice_global.h"

#include <functional>
#include <string>

namespace Drummel {

// What the services need of the desktop: alerts, the main thread, quitting, attaching the update's
// image and the texts of their windows. Each call copies its arguments and hands them to the
// platform layer. Texts are UTF-8.
class DMBASESERVICE_EXPORT DMHelperFunction
{
public:
    // A modal alert on the calling thread, which should be the main thread (from any other thread it
    // is carried there). Buttons in the order given; with neither text the alert shows one default
    // button, which counts as the first. Escape and the close box count as the first button. The
    // callback, when not empty, later gets 0 for the first button and 1 for any other, on the main
    // thread, always after this call has returned.
    static void ShowMessageBox(std::string title, std::string message, std::string informativeText,
                               std::function<void(int)> callback,
                               const std::string& firstButton = std::string(),
                               const std::string& secondButton = std::string());
    // Runs the function later on the main thread, never inline; functions run in the order queued.
    // An empty function is ignored.
    static void executeOnMainThread(std::function<void()> function);
    // Attaches the disk image and reports whether it worked, on the global queue; returns at once. An
    // attached image's folder is shown to the user (the desktop's file manager) before the report.
    static void deCompressAppPack(const std::string& path, std::function<void(bool)> callback);
    // Quits the application; from any thread.
    static void ExitSelf();
    // No effect.
    static void RunApp(const std::string& path);
    // No effect.
    static void SetupLanguage();

    // Window texts in the current language of the framework's windows.
    static std::string StringOfUpdateTitle();
    static std::string StringOfCheckUpdateTitle();
    static std::string StringOfCheckUpdateContent();
    static std::string StringOfUpToDateContent();
    static std::string StringOfNoInternetTitle();
    static std::string StringOfNoInternetContent();
    static std::string StringOfRestartContent();
    static std::string StringOfDowloadUpdateContent();
    // The message when an update was downloaded but cannot be installed.
    static std::string StringOfInstallFailed();
    // The message and informative text when a download stopped at the bound an update may take.
    static std::string StringOfDownloadTooLarge();
    static std::string StringOfDownloadTooLargeContent();
    // The message and informative text when a download could not be written to its file (for lack of
    // space), and the informative text when the update folder cannot be written at all.
    static std::string StringOfDownloadNotSaved();
    static std::string StringOfDownloadNotSavedContent();
    static std::string StringOfDownloadFolderNotWritableContent();
    // The message and informative text when no transfer can be made here at all (libcurl is missing).
    static std::string StringOfNoTransfers();
    static std::string StringOfNoTransfersContent();
    static std::string StringOfCancel();
    static std::string StringOfRetry();
};

} // namespace Drummel

#endif // DMHELPERFUNCTION_H
