#ifndef DMUPDATESSERVICEGUI_H
#define DMUPDATESSERVICEGUI_H

#include "dmbaseservice_global.h"

#include <functional>
#include <memory>
#include <string>

namespace Drummel {

class IDMBuildVersion;
class IDMError;
class IDMHTTPDownload;

// The update flow: turns what the update service finds into what the user sees and does. The
// checking window and the answer of a manual check, the update information window, the download of
// the new disk image with a progress window that can cancel it, the hand-over to the installer and,
// when the installer cannot run, a simpler installation that mounts the image and quits the program.
// The image may take no more than the installer lets an update take (DMBundleCheck::SizeLimit of the
// update folder). A failure after the download says the update could not be installed.
//
// Every window and alert step runs on the main thread; network answers arrive on the foundation
// thread and are carried there. The members are written on the main thread only.
class DMBASESERVICE_EXPORT DMUpdatesServiceGUI
{
public:
    virtual ~DMUpdatesServiceGUI();

    // The one instance, created on first use, safely from several threads at once.
    static std::shared_ptr<DMUpdatesServiceGUI> ShareUpdateServiceGui();

    // Shows the update window for a version (any thread); an empty pointer runs a manual check on the
    // main thread.
    virtual void BeginUpdatesWnd(std::shared_ptr<const IDMBuildVersion> version);

    // The update information window; its answer downloads, skips the version or does nothing.
    void UpdateForVersion(std::shared_ptr<const IDMBuildVersion> version);
    // The check-failed alert; Retry starts a new manual check.
    void CheckUpdateNetError();
    // Downloads the version's disk image with the progress window. Only https, or plain http to a
    // loopback address, is fetched; any other address gets the download-failed alert. Main thread.
    void DowloadForVersion(std::shared_ptr<const IDMBuildVersion> version);
    // The first free (or freed) name for the image in the update folder, claimed with the folder the
    // image is downloaded in; empty when no name can be claimed there.
    std::string CreateSaveFilePath();
    // Renews the progress window's texts after a change of window language. Main thread.
    void LanguageChange();
    // Hands the downloaded image to the installer, or takes the simpler installation when it cannot
    // run; an installer that fails gets the install-failed alert. Main thread.
    void InstallProcess();
    // Mounts the downloaded image for the user (its folder shown), then the restart alert, the
    // require-exit hook and ExitToInstall; a failed mount gets the install-failed alert and the program
    // keeps running. Main thread.
    void SimpleInstallation();
    // The restart alert, whose one button says button (the default button when empty); once it is
    // answered, the require-exit hook when one is set, and once the program agrees, proceed on the main
    // thread. A refusal is logged as refusalLine. Main thread.
    static void AskToQuit(std::function<void()> proceed, std::string refusalLine,
                          const std::string& button = std::string());
    // Quits, leaving the mounted image to the user.
    void ExitToInstall();

    // The inactivity time-out of the download, in seconds (60 unless set). Main thread.
    void SetDownloadTimeout(int seconds);

private:
    DMUpdatesServiceGUI();

    void OnCheckAnswer(std::shared_ptr<const IDMBuildVersion> version);
    void OnCancelDownload();
    void StartDownload(const std::weak_ptr<IDMHTTPDownload>& download);
    void OnDownloadFinished(const std::weak_ptr<IDMHTTPDownload>& download, const std::string& path,
                            std::shared_ptr<const IDMError> error);
    void OnDownloadShown(const std::weak_ptr<IDMHTTPDownload>& download);
    // Whether the download is still the current one and was not cancelled; logs why not.
    bool IsLiveDownload(const std::weak_ptr<IDMHTTPDownload>& download, const char* step) const;
    // The download-failed alert for the failure's code: a download stopped at its bound, one that could
    // not be written, or one that could not be made at all (no libcurl) says so; anything else, that
    // the server could not be reached.
    static void ShowDownloadFailedAlert(int code);
    // The image cannot be saved: for lack of space (ENOSPC, EDQUOT) or because the update folder cannot
    // be written (any other error number).
    static void ShowNotSavedAlert(int error);
    static void ShowInstallFailedAlert();
    // Where no transfer can be made at all, for the check and the download alike; no Retry.
    static void ShowNoTransfersAlert();

    std::string m_downloadFilePath;
    std::shared_ptr<IDMHTTPDownload> m_download;
    // Set by Cancel: whatever of the current download arrives later on the main thread installs
    // nothing.
    bool m_cancelled = false;
    int m_downloadTimeoutSeconds;
    // Why CreateSaveFilePath found no name: the system's error number.
    int m_saveError = 0;
};

} // namespace Drummel

#endif // DMUPDATESSERVICEGUI_H
