#ifndef DMINSTALLPROCESSFORMAC_H
#define DMINSTALLPROCESSFORMAC_H

#include "dmbaseservice_global.h"
#include "idminstallprocess.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Drummel {

class DMAppDmgPack;
class IDMError;

// The installer: attaches the downloaded image, checks the application on it (the one named exactly
// after the running application: its program, its links, its size), copies it into the update folder,
// detaches the image, asks the user to restart and starts the helper tool, which replaces the running
// bundle once the program has quit. It reports back only on failure (false and an empty path), on the
// global queue.
class DMBASESERVICE_EXPORT DMInstallProcessForMac final : public IDMInstallProcess
{
public:
    // The one instance, created on first use, safely from several threads at once.
    static std::shared_ptr<DMInstallProcessForMac> Shared();
    // Whether there is a bundle to replace (the running program's, or the one the settings name) and
    // both it and its folder can be written.
    static bool CanInstallPermission();
    // The folder that holds the running application's bundle (DMBundlePaths::ApplicationPath()).
    static std::string ApplicationPath();

    // CanInstallPermission(): otherwise the update flow takes its simpler installation.
    bool CanInstall() const override;
    // Finishes or undoes a swap that a killed helper left beside the bundle (on the global queue), and
    // shows the failure alert once when the helper left its failure note.
    void ProgramStarted() override;
    // Main thread.
    void StartProcess(std::string imagePath, Completion completion) override;
    // Copies the application off the attached image on the global queue, then detaches the image and
    // asks for the restart on the main thread. A failed copy is a failure.
    void ExtractAppProcess();
    // Where the application is copied: the first free (or freed) name in the update folder.
    std::string CreateSaveAppPath();
    // The restart question; then the program's require-exit hook, then Restart. Main thread.
    void RestartPrrocess();
    // Starts the helper tool and quits; a helper that cannot start gets the failure alert and the
    // program stays. Main thread.
    void Restart();

    // The save path for the application name in the folder: the name, else "2" + name, "3" + name and
    // so on, the first that is free or holds what an update that ended left there (DMUpdateFolder), now
    // claimed. Empty for an empty name or folder, or when no name can be claimed there.
    static std::string SaveAppPathIn(const std::string& folder, const std::string& appName);
    // The current save path (empty before the copy).
    std::string SavePath() const;

    // For tests: called on the main thread right before the helper tool starts.
    static void SetHelperStartHook(std::function<void()> hook);

    static std::shared_ptr<DMInstallProcessForMac> g_installMac;

private:
    DMInstallProcessForMac() = default;

    void OnAttached(std::shared_ptr<const IDMError> error, std::shared_ptr<DMAppDmgPack> image);
    // Detaches the image, removes the copy, closes the progress window and reports the failure, on the
    // calling thread.
    void Fail(const std::string& why);
    // Removes what the installation copied into the update folder: of no use once it has failed.
    void DiscardCopy();
    static void ShowFailureAlert();

    // Guards the four fields below: written on the main thread before the attach, then by the
    // attach's completion and the copy on the global queue, read by the main-queue steps.
    mutable std::mutex m_mutex;
    std::string m_imagePath;
    Completion m_completion;
    std::shared_ptr<DMAppDmgPack> m_image;
    std::string m_savePath;
};

} // namespace Drummel

#endif // DMINSTALLPROCESSFORMAC_H
