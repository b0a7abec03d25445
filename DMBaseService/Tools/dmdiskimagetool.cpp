// The disk-image tool: "attach IMAGE" unpacks a compressed tar archive into a fresh owner-only folder
// under the mount root and prints lines shaped like the platform tool's, the mount point last;
// "detach MOUNTPOINT" removes such a folder again. The mount root comes from the environment
// (DM_DISK_IMAGE_MOUNT_ROOT), else "DMVolumes" in the user's runtime folder. No shell is involved:
// tar runs with an argument list.
#include "dmfoldercopy.h"
#include "dmtoolenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using Drummel::DMFolderCopy;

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
    QTemporaryDir folder(root + QLatin1Char('/') + folderName(image.fileName()) + QStringLiteral("-XXXXXX"));
    if (!folder.isValid()) {
        printError(QStringLiteral("cannot create a mount point under %1").arg(root));
        return 1;
    }
    folder.setAutoRemove(false);
    const QString mountPoint = folder.path();

    QProcess unpack;
    unpack.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    unpack.setStandardInputFile(QProcess::nullDevice());
    // The archive's path is absolute, so it never reads as an option; --force-local keeps a colon in it
    // from naming another host.
    unpack.start(tar, {"--extract", "--force-local", "--no-same-owner", "--no-same-permissions", "--file",
                       image.absoluteFilePath(), "--directory", mountPoint});
    const bool finished = unpack.waitForFinished(-1);
    unpack.readAllStandardOutput();
    if (!finished || unpack.exitStatus() != QProcess::NormalExit || unpack.exitCode() != 0) {
        printError(QStringLiteral("cannot unpack %1").arg(image.absoluteFilePath()));
        DMFolderCopy::removeFolder(mountPoint);
        return 1;
    }
    const QByteArray device = "/dev/dmimage" + QByteArray::number(QCoreApplication::applicationPid());
    std::printf("%s\tDM_partition_scheme\t\n", device.constData());
    std::printf("%ss1\tDM_folder\t%s\n", device.constData(), mountPoint.toUtf8().constData());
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
