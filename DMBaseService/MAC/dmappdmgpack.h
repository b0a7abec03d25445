#ifndef DMAPPDMGPACK_H
#define DMAPPDMGPACK_H

#include "dmbaseservice_global.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Drummel {

class IDMError;

// One attached disk image and the application found on it. Images are attached and detached by the
// disk-image tool (DMBundlePaths::DiskImageTool()), which unpacks an image into a fresh owner-only
// folder under the mount root and names that folder last in its output. Paths are UTF-8.
class DMBASESERVICE_EXPORT DMAppDmgPack
{
public:
    using ProgressBlock = std::function<void(std::int64_t completed, std::int64_t total)>;
    // The error is null on success; the image is null on failure.
    using Completion =
        std::function<void(std::shared_ptr<const IDMError> error, std::shared_ptr<DMAppDmgPack> image)>;

    // Attaches the image on the global queue and reports there. The attach fails when the tool cannot
    // run, exits with a non-zero status, names no mount point under the mount root, or the image holds
    // no folder named after the running application (GetApplicationName() + ".app"); an image that
    // was attached all the same is detached again. The progress block, when set, gets 100 of 100 once
    // before a successful completion.
    static void loadDmgPackWithFile(const std::string& path, ProgressBlock progress, Completion completion);
    // The mount point in the tool's output: from the first occurrence of the mount root followed by a
    // slash to the end of that line; empty when the output has none.
    static std::string ParsDiskFolder(const std::string& output, const std::string& mountRoot);
    // An image object for a mount point. Its application is the entry named exactly applicationName +
    // ".app", a real folder and not a link. Without one, appName and appPath stay empty.
    static std::shared_ptr<DMAppDmgPack> initWithDiskPath(const std::string& diskPath,
                                                          const std::string& applicationName);

    std::string diskPath() const { return m_diskPath; }
    std::string appName() const { return m_appName; }
    std::string appPath() const { return m_appPath; }
    bool isUnload() const { return m_unload; }

    // Starts the tool's detach of the mount point without waiting for it, once; any thread.
    void unload();

    DMAppDmgPack(const DMAppDmgPack&) = delete;
    DMAppDmgPack& operator=(const DMAppDmgPack&) = delete;

private:
    explicit DMAppDmgPack(std::string diskPath);

    const std::string m_diskPath;
    std::string m_appName; // written by initWithDiskPath only
    std::string m_appPath;
    std::atomic<bool> m_unload{false};
};

} // namespace Drummel

#endif // DMAPPDMGPACK_H
