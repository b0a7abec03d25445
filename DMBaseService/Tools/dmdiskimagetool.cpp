// The disk-image tool: "attach IMAGE" unpacks a compressed tar archive into a fresh owner-only folder
// under the mount root and prints lines shaped like the platform tool's, the mount point last;
// "detach MOUNTPOINT" removes such a folder again. The mount root comes from the environment
// (DM_DISK_IMAGE_MOUNT_ROOT), else "DMVolumes" in the user's runtime folder. No shell is involved:
// tar runs with an argument list.
//
// An image may not take more than the update bound (DMBundleCheck::SizeLimit of the mount root): its
// listing is summed up before anything is unpacked, and the unpacking is stopped once the mount root's
// file system has lost more than that. tar dies with the tool, and the mount point is printed before
// the unpacking starts, so that whoever kills the tool can still detach what it made. A folder is
// claimed for the tool until it is whole (DMMountPoints): what a tool killed halfway leaves with nobody
// to detach it, every later run of the tool removes.
#include "dmbundlecheck.h"
#include "dmfoldercopy.h"
#include "dmmountpoints.h"
#include "dmtoolenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Drummel::DMBundleCheck;
using Drummel::DMFolderCopy;
using Drummel::DMMountPoints;

// How often the unpacking's use of the disk is looked at.
constexpr int kWatchMs = 50;

// A test build (DM_DISK_IMAGE_TEST_HOOKS) skips the listing when DM_DISK_IMAGE_NO_LISTING is set, so
// that the bound kept while unpacking can be seen at work. Other builds always list.
#ifdef DM_DISK_IMAGE_TEST_HOOKS
bool listFirst()
{
    return !qEnvironmentVariableIsSet("DM_DISK_IMAGE_NO_LISTING");
}
#else
bool listFirst()
{
    return true;
}
#endif

void printError(const QString& text)
{
    std::fprintf(stderr, "DMDiskImageTool: %s\n", text.toLocal8Bit().constData());
}

QString mountRoot()
{
    const QString configured = qEnvironmentVariable(Drummel::kMountRootVariable);
    if (!configured.isEmpty()) {
        return QDir::cleanPath(QDir(configured).absolutePath());
    }
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/DMVolumes");
}

bool makeMountRoot(const QString& root)
{
    if (QFileInfo(root).isDir()) {
        return true;
    }
    const QFileInfo info(root);
    QDir().mkpath(info.absolutePath());
    return QDir().mkdir(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A folder name from the image's name: no line breaks, controls or slashes, so the mount point prints
// on one line.
QString folderName(const QString& image)
{
    QString name = QFileInfo(image).completeBaseName().left(64);
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/')) {
            c = QLatin1Char('_');
        }
    }
    return name.isEmpty() ? QStringLiteral("image") : name;
}

// tar in a process group of its own, killed when the tool ends however it ends, and unable to write a
// single file beyond the bound.
void dieWithTool(QProcess& process, qint64 limit)
{
    const pid_t tool = ::getpid();
    const rlim_t fileLimit = rlim_t(qMax<qint64>(limit, 1));
    process.setChildProcessModifier([tool, fileLimit] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != tool) {
            ::_exit(127);
        }
        ::setpgid(0, 0);
        const rlimit files{fileLimit, fileLimit};
        ::setrlimit(RLIMIT_FSIZE, &files);
    });
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

void killGroup(QProcess& process)
{
    if (process.processId() > 0) {
        ::kill(-pid_t(process.processId()), SIGKILL);
    }
    process.kill();
    process.waitForFinished(-1);
}

bool finishedWell(const QProcess& process)
{
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The space the archive's members would take, by their listing; -1 when it cannot be listed, and
// stops at the first total beyond the limit.
qint64 listedSpace(const QString& tar, const QString& image, qint64 limit)
{
    QProcess list;
    dieWithTool(list, limit);
    list.start(tar, {"--list", "--verbose", "--numeric-owner", "--quoting-style=escape", "--force-local",
                     "--file", image});
    if (!list.waitForStarted(-1)) {
        return -1;
    }
    qint64 space = 0;
    const auto readLines = [&] {
        while (list.canReadLine()) {
            // "mode owner/group size date time name": a device's "major,minor" counts as nothing.
            const QList<QByteArray> fields = list.readLine().simplified().split(' ');
            space += DMBundleCheck::EntrySpace(fields.size() > 2 ? fields[2].toLongLong() : 0);
            if (space > limit) {
                return false;
            }
        }
        return true;
    };
    while (list.waitForReadyRead(-1)) {
        if (!readLines()) {
            killGroup(list);
            return space;
        }
    }
    list.waitForFinished(-1);
    if (!readLines()) {
        return space;
    }
    return finishedWell(list) ? space : -1;
}

// What tools killed halfway left under the mount root.
void removeLeftovers(const QString& root)
{
    for (const QString& line : DMMountPoints::RemoveLeftovers(root)) {
        printError(line);
    }
}

int attach(const QString& imageArgument)
{
    const QFileInfo image(imageArgument);
    if (!image.isFile()) {
        printError(QStringLiteral("no image at %1").arg(imageArgument));
        return 1;
    }
    const QString tar = QStandardPaths::findExecutable(QStringLiteral("tar"), {"/usr/bin", "/bin"});
    const QString root = mountRoot();
    if (tar.isEmpty() || !makeMountRoot(root)) {
        printError(QStringLiteral("no tar, or no mount root at %1").arg(root));
        return 1;
    }
    removeLeftovers(root);
    const qint64 limit = DMBundleCheck::SizeLimit(root);
    // The archive's path is absolute, so it never reads as an option; --force-local keeps a colon in it
    // from naming another host.
    const qint64 listed = listFirst() ? listedSpace(tar, image.absoluteFilePath(), limit) : 0;
    if (listed < 0 || listed > limit) {
        printError(listed < 0 ? QStringLiteral("cannot list %1").arg(image.absoluteFilePath())
                              : QStringLiteral("%1 unpacks to more than %2 bytes; refused")
                                    .arg(image.absoluteFilePath())
                                    .arg(limit));
        return 1;
    }
    const QString mountPoint = DMMountPoints::Create(root, folderName(image.fileName()));
    if (mountPoint.isEmpty()) {
        printError(QStringLiteral("cannot create a mount point under %1").arg(root));
        return 1;
    }
    const QByteArray device = "/dev/dmimage" + QByteArray::number(QCoreApplication::applicationPid());
    std::printf("%s\tDM_partition_scheme\t\n", device.constData());
    std::printf("%ss1\tDM_folder\t%s\n", device.constData(), mountPoint.toUtf8().constData());
    std::fflush(stdout);

    const qint64 availableBefore = DMBundleCheck::StorageOf(mountPoint).bytesAvailable;
    QProcess unpack;
    dieWithTool(unpack, limit);
    unpack.start(tar, {"--extract", "--force-local", "--no-same-owner", "--no-same-permissions", "--file",
                       image.absoluteFilePath(), "--directory", mountPoint});
    const bool started = unpack.waitForStarted(-1);
    bool overLimit = false;
    while (started && unpack.state() != QProcess::NotRunning && !unpack.waitForFinished(kWatchMs)) {
        if (availableBefore - DMBundleCheck::StorageOf(mountPoint).bytesAvailable > limit) {
            overLimit = true;
            killGroup(unpack);
        }
    }
    if (!started || overLimit || !finishedWell(unpack)) {
        printError(overLimit ? QStringLiteral("%1 took more than %2 bytes; stopped")
                                   .arg(image.absoluteFilePath())
                                   .arg(limit)
                             : QStringLiteral("cannot unpack %1").arg(image.absoluteFilePath()));
        DMFolderCopy::removeFolder(mountPoint);
        DMMountPoints::Release(mountPoint);
        return 1;
    }
    DMMountPoints::Release(mountPoint);
    return 0;
}

int detach(const QString& mountArgument)
{
    const QString root = QFileInfo(mountRoot()).canonicalFilePath();
    const QFileInfo mount(mountArgument);
    // Only a folder that attach made: directly under the mount root, and not a link to elsewhere.
    if (root.isEmpty() || mount.isSymLink() || !mount.isDir() ||
        QFileInfo(mount.canonicalFilePath()).absolutePath() != root) {
        printError(QStringLiteral("%1 is not an attached image").arg(mountArgument));
        return 1;
    }
    if (!DMFolderCopy::removeFolder(mount.canonicalFilePath())) {
        printError(QStringLiteral("cannot remove %1").arg(mountArgument));
        return 1;
    }
    removeLeftovers(root);
    std::printf("\"%s\" ejected.\n", mountArgument.toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("attach")) {
        return attach(arguments[1]);
    }
    if (arguments.size() == 2 && arguments[0] == QLatin1String("detach")) {
        return detach(arguments[1]);
    }
    printError(QStringLiteral("usage: DMDiskImageTool attach IMAGE | detach MOUNTPOINT"));
    return 2;
}
