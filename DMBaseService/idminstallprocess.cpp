#include "idminstallprocess.h"

#include "idmlogconfig.h"

#include <mutex>
#include <utility>

namespace Drummel {
namespace {

// This platform has no installer of its own yet: the update flow mounts the image for the user
// instead.
class DMNoInstallProcess final : public IDMInstallProcess
{
public:
    bool CanInstall() const override { return false; }

    void StartProcess(std::string imagePath, Completion completion) override
    {
        IDMLogConfig::Warning("DMNoInstallProcess cannot install " + imagePath);
        if (completion) {
            completion(false, std::string());
        }
    }
};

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
    static const std::shared_ptr<IDMInstallProcess> s_platform = std::make_shared<DMNoInstallProcess>();
    return s_platform;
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
    return platformInstaller();
}

std::shared_ptr<IDMInstallProcess> IDMInstallProcess::SetShared(std::shared_ptr<IDMInstallProcess> installer)
{
    Installer& set = current();
    const std::lock_guard<std::mutex> lock(set.mutex);
    return std::exchange(set.installer, std::move(installer));
}

} // namespace Drummel
