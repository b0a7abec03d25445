/*
 * Works out the places the installer uses: the framework folder and its tools, the disk-image
 * mount root, the running and target bundles, and the log folder. Each is taken first from a
 * non-empty string setting in the shared settings store, and otherwise from where this library or
 * the program was loaded. HelperTool and DiskImageTool build on FrameworkPath, so an empty
 * framework path empties them too unless the disk-image tool has its own setting. ApplicationPath
 * and TargetBundlePath read the same setting key, and without it both fall back to
 * RunningBundlePath. An empty string means the place could not be determined.
 */
#include "dmbundlepaths.h"

#include "idmappsettings.h"
#include "idmfileprovider.h"
#include "idmlogconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace Drummel {
namespace {

const char* const kFrameworkFolder = "DMBaseService.framework";
const char* const kHelperTool = "Versions/A/DMBaseServiceHelper";
const char* const kDiskImageTool = "Versions/A/DMDiskImageTool";

// Reads one string from the shared settings store; every caller treats an empty result as not
// configured.
std::string setting(const char* key)
{
    return IDMAppSettings::Shared()->GetString(key);
}

// The file this library was loaded from.
QString libraryFile()
{
    // dladdr maps the address of a function in this library back to the image containing it; a
    // zero return or a null file name gives an empty path, which FrameworkPath logs as a warning.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&DMBundlePaths::FrameworkPath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
}

} // namespace

const char* const DMBundlePaths::FrameworkPathKey = "DMFrameworkPathKey";
const char* const DMBundlePaths::DiskImageToolKey = "DMDiskImageToolKey";
const char* const DMBundlePaths::MountRootKey = "DMDiskImageMountRootKey";
const char* const DMBundlePaths::ApplicationPathKey = "DMApplicationPathKey";

std::string DMBundlePaths::FrameworkPath()
{
    const std::string configured = setting(FrameworkPathKey);
    if (!configured.empty()) {
        return configured;
    }
    const QString library = libraryFile();
    if (library.isEmpty()) {
        IDMLogConfig::Warning("DMBundlePaths: cannot tell where the library was loaded from");
        return {};
    }
    // The framework folder is a sibling of the library file: a library at
    // /A/Foo.app/Contents/Frameworks/<lib> gives
    // /A/Foo.app/Contents/Frameworks/DMBaseService.framework.
    return QFileInfo(library).dir().filePath(QString::fromLatin1(kFrameworkFolder)).toStdString();
}

std::string DMBundlePaths::HelperTool()
{
    const std::string framework = FrameworkPath();
    // The helper has no setting of its own, so only the framework path setting can move it.
    return framework.empty() ? std::string() : IDMFileProvider::AppendPathComponent(framework, kHelperTool);
}

std::string DMBundlePaths::DiskImageTool()
{
    const std::string configured = setting(DiskImageToolKey);
    if (!configured.empty()) {
        return configured;
    }
    const std::string framework = FrameworkPath();
    return framework.empty() ? std::string()
                             : IDMFileProvider::AppendPathComponent(framework, kDiskImageTool);
}

std::string DMBundlePaths::MountRoot()
{
    // A configured root is made absolute against the current directory and cleaned, so "x/../y/"
    // becomes "<cwd>/y".
    const std::string configured = setting(MountRootKey);
    if (!configured.empty()) {
        // The tool prints the mount point under the root as it cleans it; the installer looks for that.
        return QDir::cleanPath(QDir(QString::fromStdString(configured)).absolutePath()).toStdString();
    }
    const std::string temporary = IDMFileProvider::GetTmpPath();
    // Without a setting the root is "Volumes" in the foundation's temporary folder, or empty when
    // that folder is unknown.
    return temporary.empty() ? std::string() : IDMFileProvider::AppendPathComponent(temporary, "Volumes");
}

std::string DMBundlePaths::RunningBundlePath()
{
    // applicationDirPath needs a QCoreApplication, so before one exists there is no program folder
    // to inspect.
    if (QCoreApplication::instance() == nullptr) {
        return {};
    }
    const QDir programFolder(QCoreApplication::applicationDirPath());
    QDir bundle = programFolder;
    // Walks up from the program's folder and accepts only the layout X.app/Contents/MacOS:
    // /Apps/Foo.app/Contents/MacOS gives /Apps/Foo.app, while /usr/bin gives an empty string.
    if (programFolder.dirName() != QLatin1String("MacOS") || !bundle.cdUp() ||
        bundle.dirName() != QLatin1String("Contents") || !bundle.cdUp() ||
        !bundle.dirName().endsWith(QLatin1String(".app"))) {
        return {};
    }
    return bundle.absolutePath().toStdString();
}

std::string DMBundlePaths::ApplicationPath()
{
    const std::string configured = setting(ApplicationPathKey);
    if (!configured.empty()) {
        return configured;
    }
    const std::string bundle = RunningBundlePath();
    // The folder holding the bundle: /Apps/Foo.app gives /Apps.
    return bundle.empty() ? std::string()
                          : QFileInfo(QString::fromStdString(bundle)).absolutePath().toStdString();
}

std::string DMBundlePaths::TargetBundlePath()
{
    const std::string configured = setting(ApplicationPathKey);
    if (!configured.empty()) {
        const std::string name = IDMFileProvider::GetApplicationName();
        // With the setting present, an unknown application name yields an empty path rather than a
        // bare ".app".
        return name.empty() ? std::string() : IDMFileProvider::AppendPathComponent(configured, name + ".app");
    }
    return RunningBundlePath();
}

std::string DMBundlePaths::LogFolder()
{
    const std::string log = IDMLogConfig::GetLogPathFile();
    if (!log.empty()) {
        // The log file's own folder, falling back to the temporary folder when no log file is
        // configured.
        return QFileInfo(QString::fromStdString(log)).absolutePath().toStdString();
    }
    return IDMFileProvider::GetTmpPath();
}

} // namespace Drummel
