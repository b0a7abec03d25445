#include "smallfilesystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <climits>

#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>

namespace leaftest {
namespace {

constexpr char kVariable[] = "LEAF_SMALL_FILE_SYSTEM"; // "<bytes>:<folder>" in the child
constexpr char kUnavailable[] = "LEAF_SMALL_FILE_SYSTEM_UNAVAILABLE";
constexpr char kHiddenVariable[] = "LEAF_HIDDEN_LIBRARY"; // the library's file, in the child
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

namespace {

// The parent's side: runs the current test function (and data row) again in a child made by unshare as
// root of a new user namespace with a mount namespace of its own, the variable set to `mine`.
SmallFileSystemRun runInChild(const char* variable, const QByteArray& mine, QByteArray* output)
{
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
    environment.insert(QString::fromLatin1(variable), QString::fromLocal8Bit(mine));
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

// The child's side, where its set-up cannot be made: the parent reads this as "cannot be made here",
// not as a failure of the test.
[[noreturn]] void reportUnavailable()
{
    std::printf("%s: %s\n", kUnavailable, std::strerror(errno));
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

SmallFileSystemRun onSmallFileSystem(const QString& folder, qint64 bytes, QByteArray* output)
{
    const QByteArray mine = QByteArray::number(bytes) + ':' + QFile::encodeName(folder);
    if (qgetenv(kVariable) == mine) {
        if (!mountSmallFileSystem(folder, bytes)) {
            reportUnavailable();
        }
        return SmallFileSystemRun::InChild;
    }
    return runInChild(kVariable, mine, output);
}

SmallFileSystemRun withLibraryHidden(const char* soname, QByteArray* output)
{
    const QByteArray hidden = qgetenv(kHiddenVariable);
    if (!hidden.isEmpty()) {
        // An empty file in its place: the loader finds it and cannot load it.
        if (::mount("/dev/null", hidden.constData(), nullptr, MS_BIND, nullptr) != 0) {
            reportUnavailable();
        }
        return SmallFileSystemRun::InChild;
    }
    // The file the loader takes for the name, found by loading it here, in the parent.
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    char path[PATH_MAX] = {};
    const bool found = handle && ::dlinfo(handle, RTLD_DI_ORIGIN, path) == 0;
    if (!found) {
        *output = QByteArray("cannot find ") + soname;
        return SmallFileSystemRun::Unavailable;
    }
    const QString file =
        QFileInfo(QFile::decodeName(path) + QLatin1Char('/') + QLatin1String(soname)).canonicalFilePath();
    return runInChild(kHiddenVariable, QFile::encodeName(file), output);
}

} // namespace leaftest
