/*
 * Attaches a disk image by running an external tool synchronously inside a global-queue task. It
 * parses the mount point from the tool's output and builds an image object naming the application
 * bundle found there. attach() checks the tool's exit, where the mount point lies and whether the
 * bundle is present. If a check fails after an existing mount point under the root was seen, the
 * image is detached again. unload() starts a detach process at most once per object, guarded by an
 * atomic flag. ParsDiskFolder and initWithDiskPath are helpers that attach() relies on, exposed as
 * statics.
 */
#include "dmappdmgpack.h"

#include "dmbundlepaths.h"
#include "dmdispatchqueue.h"
#include "dmtoolenvironment.h"
#include "idmerror.h"
#include "idmfileprovider.h"
#include "idmlogconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace Drummel {
namespace {

// Unpacking a large image takes a while; a tool that hangs must not hold the global queue for ever.
constexpr int kAttachTimeoutMs = 10 * 60 * 1000;

// Logs the message and wraps it in a file-category error attributed to loadDmgPackWithFile.
std::shared_ptr<const IDMError> attachError(const std::string& message)
{
    IDMLogConfig::Warning("DMAppDmgPack: " + message);
    return IDMError::MallocError(__FILE__, __LINE__, "loadDmgPackWithFile", DMErrorCodeFile, "AttachFailed",
                                 message);
}

QString toolLog()
{
    return QDir(QString::fromStdString(DMBundlePaths::LogFolder()))
        .filePath(QString::fromLatin1(kDiskImageToolLog));
}

// The tool with the mount root in its environment, its errors appended to its log.
void prepareTool(QProcess& process, const QStringList& arguments)
{
    process.setProgram(QString::fromStdString(DMBundlePaths::DiskImageTool()));
    process.setArguments(arguments);
    // Starts from this process's environment and adds the mount root, so the tool unpacks under
    // the same root that insideMountRoot checks.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kMountRootVariable),
                       QString::fromStdString(DMBundlePaths::MountRoot()));
    process.setProcessEnvironment(environment);
    // A null stdin keeps the tool from ever waiting for input.
    process.setStandardInputFile(QProcess::nullDevice());
    // Append mode lets successive attaches and detaches accumulate in one log.
    process.setStandardErrorFile(toolLog(), QIODevice::Append);
}

// Whether the path lies inside the mount root (after resolving links), so that only folders the tool
// made there are ever detached.
bool insideMountRoot(const std::string& path)
{
    const QString root = QFileInfo(QString::fromStdString(DMBundlePaths::MountRoot())).canonicalFilePath();
    const QString folder = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    // canonicalFilePath is empty for paths that do not exist, so a missing root or folder gives
    // false. The added slash keeps "/x/root2" from matching the root "/x/root".
    return !root.isEmpty() && !folder.isEmpty() && folder.startsWith(root + QLatin1Char('/'));
}

struct Attached
{
    std::shared_ptr<const IDMError> error;
    std::shared_ptr<DMAppDmgPack> image;
};

Attached attach(const std::string& path)
{
    const std::string tool = DMBundlePaths::DiskImageTool();
    const std::string root = DMBundlePaths::MountRoot();
    if (tool.empty() || root.empty()) {
        return {attachError("no disk-image tool or mount root"), nullptr};
    }
    QProcess process;
    prepareTool(process, {QStringLiteral("attach"), QString::fromStdString(path)});
    process.start();
    if (!process.waitForStarted()) {
        return {attachError("cannot start the disk-image tool " + tool + ": " +
                            process.errorString().toStdString()),
                nullptr};
    }
    // After a timeout the tool is killed and reaped; a killed process reports a crash exit, which
    // the first failure branch below catches.
    if (!process.waitForFinished(kAttachTimeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    // The output is read even from a killed tool, because a mount point it already named must
    // still be detached.
    const std::string output = QString::fromUtf8(process.readAllStandardOutput()).toStdString();
    const std::string mountPoint = DMAppDmgPack::ParsDiskFolder(output, root);
    const bool ours = !mountPoint.empty() && insideMountRoot(mountPoint);
    const std::string name = IDMFileProvider::GetApplicationName();
    // No image object is built unless the mount point is under the root, so a failure never
    // detaches a folder elsewhere.
    std::shared_ptr<DMAppDmgPack> image = ours ? DMAppDmgPack::initWithDiskPath(mountPoint, name) : nullptr;

    std::string failure;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        failure = "the disk-image tool failed on " + path + " (exit status " +
                  std::to_string(process.exitCode()) + ")";
    } else if (mountPoint.empty()) {
        failure = "the disk-image tool named no mount point for " + path;
    } else if (!ours) {
        failure = "the mount point " + mountPoint + " is not under the mount root " + root;
    } else if (image->appName().empty()) {
        failure = "the image " + path + " holds no application named " + name + ".app";
    }
    if (!failure.empty()) {
        // Also after a tool that was killed halfway: it names the mount point before it unpacks.
        if (image && QFileInfo::exists(QString::fromStdString(mountPoint))) {
            image->unload();
        }
        return {attachError(failure), nullptr};
    }
    IDMLogConfig::Info("DMAppDmgPack: attached " + path + " at " + mountPoint + "; application " +
                       image->appName());
    return {nullptr, std::move(image)};
}

} // namespace

DMAppDmgPack::DMAppDmgPack(std::string diskPath) : m_diskPath(std::move(diskPath)) {}

void DMAppDmgPack::loadDmgPackWithFile(const std::string& path, ProgressBlock progress, Completion completion)
{
    // Everything is captured by value because the task runs later on another thread.
    auto task = [path, progress, completion] {
        Attached attached = attach(path);
        if (attached.image && progress) {
            // Progress is reported once at the end, only after a successful attach.
            progress(100, 100);
        }
        if (completion) {
            completion(std::move(attached.error), std::move(attached.image));
        }
    };
    // When the queue does not take the task, completion runs right away on the caller's thread
    // with an error.
    if (!DMDispatchQueue::asyncGlobal(task) && completion) {
        completion(attachError("no global queue to attach " + path), nullptr);
    }
}

std::string DMAppDmgPack::ParsDiskFolder(const std::string& output, const std::string& mountRoot)
{
    if (mountRoot.empty()) {
        return {};
    }
    std::string root = mountRoot;
    // A trailing slash is forced: root "/m/r" and output "ok\n/m/r/abc\nend" give start at
    // "/m/r/abc", cut at the newline, result "/m/r/abc".
    if (root.back() != '/') {
        root += '/';
    }
    const std::string::size_type start = output.find(root);
    if (start == std::string::npos) {
        return {};
    }
    std::string rest = output.substr(start);
    const std::string::size_type lineEnd = rest.find('\n');
    if (lineEnd != std::string::npos) {
        rest.erase(lineEnd);
    }
    return rest;
}

std::shared_ptr<DMAppDmgPack> DMAppDmgPack::initWithDiskPath(const std::string& diskPath,
                                                             const std::string& applicationName)
{
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<DMAppDmgPack> image(new DMAppDmgPack(diskPath));
    if (diskPath.empty() || applicationName.empty()) {
        return image;
    }
    // Exactly the name, ".app" in small letters: the bundle keeps the name it is installed under.
    const std::string name = applicationName + ".app";
    const QFileInfo entry(QDir(QString::fromStdString(diskPath)).filePath(QString::fromStdString(name)));
    // A dangling link reports exists() false, but it is still checked so that it is logged as not
    // a folder.
    if (!entry.exists() && !entry.isSymLink()) {
        return image;
    }
    if (entry.isSymLink() || !entry.isDir()) {
        IDMLogConfig::Warning("DMAppDmgPack: " + entry.filePath().toStdString() + " is not a folder");
        return image;
    }
    image->m_appName = name;
    image->m_appPath = IDMFileProvider::AppendPathComponent(diskPath, name);
    return image;
}

void DMAppDmgPack::unload()
{
    // exchange() sets the flag before anything else, so a second call returns at once. The flag
    // stays set even when there is no path or the tool fails to start, so no later call retries.
    if (m_unload.exchange(true) || m_diskPath.empty()) {
        return;
    }
    QProcess process;
    prepareTool(process, {QStringLiteral("detach"), QString::fromStdString(m_diskPath)});
    process.setStandardOutputFile(toolLog(), QIODevice::Append);
    // startDetached leaves the tool running on its own; its result is seen only in the log.
    if (!process.startDetached()) {
        IDMLogConfig::Warning("DMAppDmgPack: cannot start the disk-image tool to detach " + m_diskPath);
        return;
    }
    IDMLogConfig::Info("DMAppDmgPack: detaching " + m_diskPath);
}

} // namespace Drummel
