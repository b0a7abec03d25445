#include "smallfilesystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>

namespace leaftest {
namespace {

constexpr char kVariable[] = "LEAF_SMALL_FILE_SYSTEM"; // "<bytes>:<folder>" in the child
constexpr char kUnavailable[] = "LEAF_SMALL_FILE_SYSTEM_UNAVAILABLE";
constexpr int kChildMs = 120000;

} // namespace

bool mountSmallFileSystem(const QString& folder, qint64 bytes)
{
    if (!QDir().mkpath(folder)) {
        return false;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                   options.constData()) == 0;
}

bool enterPrivateMounts()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

SmallFileSystem::SmallFileSystem(const QString& folder, qint64 bytes)
    : m_path(QFile::encodeName(folder)), m_ok(mountSmallFileSystem(folder, bytes))
{
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_ok) {
        ::umount2(m_path.constData(), MNT_DETACH);
    }
}

SmallFileSystemRun onSmallFileSystem(const QString& folder, qint64 bytes, QByteArray* output)
{
    const QByteArray mine = QByteArray::number(bytes) + ':' + QFile::encodeName(folder);
    if (qgetenv(kVariable) == mine) {
        if (!mountSmallFileSystem(folder, bytes)) {
            // The parent reads this as "cannot be made here", not as a failure of the test.
            std::printf("%s: %s\n", kUnavailable, std::strerror(errno));
            std::fflush(stdout);
            std::_Exit(0);
        }
        return SmallFileSystemRun::InChild;
    }

    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        *output = "no unshare command";
        return SmallFileSystemRun::Unavailable;
    }
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag() && *QTest::currentDataTag()) {
        function += QLatin1Char(':') + QString::fromUtf8(QTest::currentDataTag());
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kVariable), QString::fromLocal8Bit(mine));
    child.setProcessEnvironment(environment);
    child.start(unshare,
                {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                 QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("--"),
                 QCoreApplication::applicationFilePath(), function});
    const bool ended = child.waitForFinished(kChildMs);
    *output = child.readAll();
    if (!ended) {
        child.kill();
        child.waitForFinished();
        *output += "\n(the child did not end in time)";
        return SmallFileSystemRun::ChildFailed;
    }
    // unshare itself fails (exit status 1, its own message) where user namespaces are not allowed.
    if (output->contains(kUnavailable) || !output->contains("Start testing of")) {
        return SmallFileSystemRun::Unavailable;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
               ? SmallFileSystemRun::ChildPassed
               : SmallFileSystemRun::ChildFailed;
}

} // namespace leaftest
