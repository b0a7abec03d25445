// The helper tool: started by the installer with the application's name, the new copy of the bundle
// and the installed bundle. It waits until the program has quit, replaces the installed bundle by the
// new copy (the old one moved aside first and put back if anything fails, removed only after
// success), starts the new program and logs every step. No shell is involved.
#include "dmfoldercopy.h"
#include "dmtoolenvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Drummel::DMFolderCopy;

// How long the program may take to quit after starting the helper.
constexpr int kWaitForExitMs = 120 * 1000;

// A test build defines DM_HELPER_FAIL_MOVE_IN to fail right after the old bundle was moved aside.
#ifdef DM_HELPER_FAIL_MOVE_IN
constexpr bool kFailMoveIn = true;
#else
constexpr bool kFailMoveIn = false;
#endif

class HelperLog
{
public:
    HelperLog()
    {
        QString folder = qEnvironmentVariable(Drummel::kHelperLogFolderVariable);
        if (folder.isEmpty()) {
            folder = QDir::tempPath();
        }
        m_file.setFileName(QDir(folder).filePath(QString::fromLatin1(Drummel::kHelperToolLog)));
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "DMBaseServiceHelper: cannot open %s\n", qPrintable(m_file.fileName()));
        }
    }

    void line(const QString& text)
    {
        const QByteArray entry = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + " [" +
                                 QByteArray::number(QCoreApplication::applicationPid()) + "] " +
                                 text.toUtf8() + '\n';
        if (m_file.isOpen()) {
            m_file.write(entry);
            m_file.flush();
        } else {
            std::fputs(entry.constData(), stderr);
        }
    }

    QString path() const { return m_file.fileName(); }

private:
    QFile m_file;
};

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool renamePath(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isZombieOrGone(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line.at(close + 2) == 'Z';
}

// Waits for the process to end; false when it is still running after the time-out.
bool waitForExit(pid_t pid, int timeoutMs)
{
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        pollfd watch{int(fd), POLLIN, 0};
        QElapsedTimer clock;
        clock.start();
        int ready = 0;
        do {
            ready = ::poll(&watch, 1, int(qMax<qint64>(0, timeoutMs - clock.elapsed())));
        } while (ready < 0 && errno == EINTR);
        ::close(int(fd));
        return ready > 0;
    }
    if (errno == ESRCH) {
        return true;
    }
    // Kernels without process descriptors: look again every 50 ms.
    QElapsedTimer clock;
    clock.start();
    while (!isZombieOrGone(pid)) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        ::usleep(50 * 1000);
    }
    return true;
}

QString programIn(const QString& bundle, HelperLog& log)
{
    const QDir folder(bundle + QStringLiteral("/Contents/MacOS"));
    const QString wanted = qEnvironmentVariable(Drummel::kHelperExecutableVariable);
    if (!wanted.isEmpty() && !wanted.contains(QLatin1Char('/'))) {
        const QFileInfo program(folder.filePath(wanted));
        if (program.isFile() && program.isExecutable()) {
            return program.filePath();
        }
    }
    const QFileInfoList programs = folder.entryInfoList(QDir::Files | QDir::Executable, QDir::Name);
    if (programs.size() == 1) {
        return programs.front().filePath();
    }
    log.line(QStringLiteral("no single program in %1").arg(folder.path()));
    return {};
}

int run(const QStringList& arguments, HelperLog& log)
{
    if (arguments.size() != 3) {
        log.line(QStringLiteral("usage: DMBaseServiceHelper APPLICATION NEW_BUNDLE INSTALLED_BUNDLE"));
        return 2;
    }
    const QString& application = arguments[0];
    const QFileInfo newCopy(arguments[1]);
    const QFileInfo installed(arguments[2]);
    log.line(QStringLiteral("start: application \"%1\", new copy \"%2\", installed bundle \"%3\"")
                 .arg(application, arguments[1], arguments[2]));

    const QString from = QDir::cleanPath(newCopy.absoluteFilePath());
    const QString target = QDir::cleanPath(installed.absoluteFilePath());
    if (!newCopy.isAbsolute() || !installed.isAbsolute() || !newCopy.isDir() || newCopy.isSymLink() ||
        !installed.fileName().endsWith(QLatin1String(".app"), Qt::CaseInsensitive) ||
        !QFileInfo(installed.absolutePath()).isDir() || from == target ||
        from.startsWith(target + QLatin1Char('/')) || target.startsWith(from + QLatin1Char('/'))) {
        log.line(QStringLiteral("refused: the new copy must be a folder and the installed bundle a "
                                "\".app\" path elsewhere, both absolute"));
        return 2;
    }

    bool pidGiven = false;
    const qint64 pid = qEnvironmentVariable(Drummel::kHelperWaitPidVariable).toLongLong(&pidGiven);
    if (pidGiven && pid > 0) {
        log.line(QStringLiteral("waiting for process %1 to quit").arg(pid));
        if (!waitForExit(pid_t(pid), kWaitForExitMs)) {
            log.line(QStringLiteral("process %1 is still running; nothing changed").arg(pid));
            return 1;
        }
    }

    const QString folder = installed.absolutePath();
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QString staging =
        folder + QStringLiteral("/.") + installed.fileName() + QStringLiteral(".new-") + tag;
    const QString aside =
        folder + QStringLiteral("/.") + installed.fileName() + QStringLiteral(".old-") + tag;
    for (const QString& leftover : {staging, aside}) {
        if (exists(leftover)) {
            DMFolderCopy::removeFolder(leftover);
        }
    }

    // Staged beside the installed bundle first, so that the exchange below is two renames in one
    // folder.
    bool stagedByMove = renamePath(from, staging);
    if (stagedByMove) {
        log.line(QStringLiteral("staged: moved \"%1\" to \"%2\"").arg(from, staging));
    } else {
        const QString moveError = systemError();
        QString copyError;
        if (!DMFolderCopy::copyFolder(from, staging, &copyError)) {
            log.line(QStringLiteral("failed: cannot stage the new copy (%1; %2); nothing changed")
                         .arg(moveError, copyError));
            return 1;
        }
        log.line(QStringLiteral("staged: copied \"%1\" to \"%2\"").arg(from, staging));
    }
    const auto unstage = [&] {
        if (stagedByMove ? renamePath(staging, from) : DMFolderCopy::removeFolder(staging)) {
            log.line(QStringLiteral("unstaged the new copy"));
        } else {
            log.line(QStringLiteral("cannot unstage the new copy at \"%1\"").arg(staging));
        }
    };

    const bool hadOld = exists(target);
    if (hadOld) {
        if (!renamePath(target, aside)) {
            log.line(QStringLiteral("failed: cannot move the installed bundle aside: %1; nothing changed")
                         .arg(systemError()));
            unstage();
            return 1;
        }
        log.line(QStringLiteral("moved the installed bundle aside to \"%1\"").arg(aside));
    }

    if (kFailMoveIn || !renamePath(staging, target)) {
        log.line(
            QStringLiteral("failed: cannot move the new bundle in: %1")
                .arg(kFailMoveIn ? QStringLiteral("failure injected by the test build") : systemError()));
        if (hadOld) {
            if (renamePath(aside, target)) {
                log.line(QStringLiteral("rolled back: the installed bundle is back at \"%1\"").arg(target));
            } else {
                log.line(QStringLiteral("cannot roll back (%1): the installed bundle is at \"%2\"")
                             .arg(systemError(), aside));
            }
        }
        unstage();
        return 1;
    }
    log.line(QStringLiteral("moved the new bundle in at \"%1\"").arg(target));

    // Copied from another file system: the update folder's copy is no longer needed.
    if (!stagedByMove) {
        log.line(DMFolderCopy::removeFolder(from) ? QStringLiteral("removed the new copy's source")
                                                  : QStringLiteral("cannot remove \"%1\"").arg(from));
    }
    if (hadOld) {
        log.line(DMFolderCopy::removeFolder(aside)
                     ? QStringLiteral("removed the old bundle")
                     : QStringLiteral("cannot remove the old bundle at \"%1\"").arg(aside));
    }

    const QString program = programIn(target, log);
    if (program.isEmpty()) {
        return 3;
    }
    QProcess process;
    process.setProgram(program);
    process.setWorkingDirectory(QDir::homePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(log.path(), QIODevice::Append);
    process.setStandardErrorFile(log.path(), QIODevice::Append);
    qint64 started = 0;
    if (!process.startDetached(&started)) {
        log.line(QStringLiteral("cannot start \"%1\": %2").arg(program, process.errorString()));
        return 3;
    }
    log.line(QStringLiteral("started \"%1\" (process %2)").arg(program).arg(started));
    log.line(QStringLiteral("done"));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    HelperLog log;
    const int result = run(QCoreApplication::arguments().mid(1), log);
    if (result != 0) {
        log.line(QStringLiteral("ended with status %1").arg(result));
    }
    return result;
}
