/*
 * Holds one process-wide installer that callers may replace, falling back to
 * DMInstallProcessForMac::Shared when none is set; a mutex guards the replaceable slot so any
 * thread may read or swap it.
 */
#include "idminstallprocess.h"

#include "dminstallprocessformac.h"

#include <mutex>
#include <utility>

namespace Drummel {
namespace {

struct Installer
{
    std::mutex mutex; // guards the installer, which any thread may ask for
    std::shared_ptr<IDMInstallProcess> installer;
};

Installer& current()
{
    static Installer s_installer;
    return s_installer;
}

std::shared_ptr<IDMInstallProcess> platformInstaller()
{
    return DMInstallProcessForMac::Shared();
}

} // namespace

std::shared_ptr<IDMInstallProcess> IDMInstallProcess::Shared()
{
    {
        Installer& set = current();
        const std::lock_guard<std::mutex> lock(set.mutex);
        if (set.installer) {
            return set.installer;
        }
    }
    // The platform's installer is fetched after the lock is released, so its creation never holds
    // this mutex.
    return platformInstaller();
}

std::shared_ptr<IDMInstallProcess> IDMInstallProcess::SetShared(std::shared_ptr<IDMInstallProcess> installer)
{
    Installer& set = current();
    const std::lock_guard<std::mutex> lock(set.mutex);
    // std::exchange hands back the installer set before, so a test can restore it.
    return std::exchange(set.installer, std::move(installer));
}

} // namespace Drummel
