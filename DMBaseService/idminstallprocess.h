#ifndef IDMINSTALLPROCESS_H
#define IDMINSTALLPROCESS_H

#include "dmbaseservice_global.h"

#include <functional>
#include <memory>
#include <string>

namespace Drummel {

// The installer the update flow hands a downloaded disk image to. It puts the new application from
// the image in place of the installed one, asks the user to restart and quits the program; it reports
// back only when it fails.
class DMBASESERVICE_EXPORT IDMInstallProcess
{
public:
    // Called only on failure, with false and an empty path, on any thread.
    using Completion = std::function<void(bool installed, std::string savePath)>;

    // The installer in use: the one set with SetShared, otherwise the platform's. Any thread.
    static std::shared_ptr<IDMInstallProcess> Shared();
    // Replaces the installer (tests, or a platform's own); null restores the platform's. Returns the
    // one set before. Any thread.
    static std::shared_ptr<IDMInstallProcess> SetShared(std::shared_ptr<IDMInstallProcess> installer);

    // Whether this installer can run here; false sends the flow to its simpler installation.
    virtual bool CanInstall() const = 0;
    // Starts the installation of the image at the path and returns at once. Main thread.
    virtual void StartProcess(std::string imagePath, Completion completion) = 0;
    // Called once when the program hands its product to the update service, at its start: finishes or
    // undoes what an interrupted installation left and tells the user of one that failed after the
    // program had quit. Returns at once. Main thread.
    virtual void ProgramStarted() {}

protected:
    ~IDMInstallProcess() = default;
};

} // namespace Drummel

#endif // IDMINSTALLPROCESS_H
