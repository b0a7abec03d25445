#ifndef DMHELPERFUNCTIONMAC_H
#define DMHELPERFUNCTIONMAC_H

#include "dmbaseservice_global.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QWidget;

namespace Drummel {

// An alert as it would be shown: the texts and the buttons in their order (the default button's
// text when the caller gave none).
struct DMAlertRequest
{
    QString title;
    QString message;
    QString informativeText;
    QStringList buttons;
};

// The desktop side of DMHelperFunction: alerts are application-modal message boxes, the main queue
// is the GUI thread's event loop (DMDispatchQueue).
class DMBASESERVICE_EXPORT DMHelperFunctionMac
{
public:
    static void ShowMessageBox(const std::string& title, const std::string& message,
                               const std::string& informativeText, std::function<void(int)> callback,
                               const std::string& firstButton, const std::string& secondButton);
    static void executeOnMainThread(std::function<void()> function);
    static void deCompressAppPack(const std::string& path, std::function<void(bool)> callback);
    static void ExitSelf();
    static void RunApp(const std::string& path);
    static void SetupLanguage();

    static std::string StringOfUpdateTitle();
    static std::string StringOfCheckUpdateTitle();
    static std::string StringOfCheckUpdateContent();
    static std::string StringOfUpToDateContent();
    static std::string StringOfNoInternetTitle();
    static std::string StringOfNoInternetContent();
    static std::string StringOfRestartContent();
    static std::string StringOfDowloadUpdateContent();
    static std::string StringOfInstallFailed();
    static std::string StringOfDownloadTooLarge();
    static std::string StringOfDownloadTooLargeContent();
    static std::string StringOfDownloadNotSaved();
    static std::string StringOfDownloadNotSavedContent();
    static std::string StringOfDownloadFolderNotWritableContent();
    static std::string StringOfNoTransfers();
    static std::string StringOfNoTransfersContent();
    static std::string StringOfCancel();
    static std::string StringOfRetry();

    // Shows the framework's window in front of the others, active and centred on its screen.
    static void bringToFront(QWidget* window);

    // Replaces the modal alert (tests answer alerts without a modal loop): the presenter gets the
    // alert and returns the index of the button pressed. An empty function restores the real alert.
    // Returns the presenter installed before. Main thread.
    using AlertPresenter = std::function<int(const DMAlertRequest& alert)>;
    static AlertPresenter setAlertPresenter(AlertPresenter presenter);

    // Replaces how a disk image is attached; the attacher reports through its second argument, on
    // any thread. Without one (the default, or after an empty function), the disk-image tool attaches
    // it (DMAppDmgPack). Returns the attacher installed before.
    using ImageAttacher = std::function<void(const std::string& path, std::function<void(bool)> report)>;
    static ImageAttacher setImageAttacher(ImageAttacher attacher);
};

} // namespace Drummel

#endif // DMHELPERFUNCTIONMAC_H
