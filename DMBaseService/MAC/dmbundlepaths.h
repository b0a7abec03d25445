#ifndef DMBUNDLEPATHS_H
#define DMBUNDLEPATHS_H

#include "dmbaseservice_global.h"

#include <string>

namespace Drummel {

// Where the installer finds the running application's bundle, the framework's tools and the place
// where disk images are attached. An installed program is one folder "<name>.app" holding
// Contents/MacOS/<program> and Contents/Frameworks/<this library>; the framework's folder
// "DMBaseService.framework" lies beside the library, its tools in "Versions/A". Settings of the
// foundation's store override each place (tests, unusual installations). Paths are UTF-8.
class DMBASESERVICE_EXPORT DMBundlePaths
{
public:
    static const char* const FrameworkPathKey;   // "DMFrameworkPathKey"
    static const char* const DiskImageToolKey;   // "DMDiskImageToolKey"
    static const char* const MountRootKey;       // "DMDiskImageMountRootKey"
    static const char* const ApplicationPathKey; // "DMApplicationPathKey"

    // The folder "DMBaseService.framework" beside the loaded library, or the setting.
    static std::string FrameworkPath();
    // The framework's path joined with "Versions/A/DMBaseServiceHelper".
    static std::string HelperTool();
    // The setting, else the framework's path joined with "Versions/A/DMDiskImageTool".
    static std::string DiskImageTool();
    // The setting, else "Volumes" in the foundation's temporary folder (owner-only).
    static std::string MountRoot();
    // The bundle "<...>.app" whose Contents/MacOS holds the running program; empty when the program
    // does not run from a bundle.
    static std::string RunningBundlePath();
    // The setting, else the folder that holds the running bundle; empty without either.
    static std::string ApplicationPath();
    // The bundle an update replaces: with the setting, the application's name with ".app" in that
    // folder; otherwise the running bundle itself.
    static std::string TargetBundlePath();
    // The folder of the foundation log, where the tools write their logs too.
    static std::string LogFolder();
};

} // namespace Drummel

#endif // DMBUNDLEPATHS_H
