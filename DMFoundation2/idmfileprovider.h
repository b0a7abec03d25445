#ifndef IDMFILEPROVIDER_H
#define IDMFILEPROVIDER_H

#include "dmfoundation2_global.h"
#include "idmerror.h"

#include <memory>
#include <string>

namespace Drummel {

enum DMGenericPath : int
{
    DMGenericPathUpdate = 7, // where downloaded updates are kept
};

// Files and folders; paths are UTF-8.
class DMFOUNDATION2_EXPORT IDMFileProvider
{
public:
    // QCoreApplication::applicationName().
    static std::string GetApplicationName();
    // DMGenericPathUpdate: "<app data folder>/Update" (~/.local/share/<org>/<app>/Update on Linux),
    // created owner-only when missing. Empty for any other value.
    static std::string GetGenericPath(int type);
    // The application's own temporary folder, "<cache folder>/tmp", created owner-only when missing.
    static std::string GetTmpPath();

    static bool PathFileExist(const std::string& path);
    // Creates the folder with its missing parents; success when it exists afterwards.
    static std::shared_ptr<const IDMError> CreateDir(const std::string& path);
    // Removes a file, a symbolic link (not its target) or a folder with everything in it. A missing
    // path is a failure.
    static std::shared_ptr<const IDMError> RemoveFile(const std::string& path);
    // The folder and the name joined by exactly one slash.
    static std::string AppendPathComponent(const std::string& folder, const std::string& name);
};

} // namespace Drummel

#endif // IDMFILEPROVIDER_H
