// The helper tool: started by the installer with the application's name, the new copy of the bundle
// and the installed bundle. It waits until the program has quit, checks the new copy, puts it in place
// of the installed bundle (see DMBundleSwap: a journal beside the bundle, one exchange where the file
// system allows it), carries the user's document plugins over, starts the new program and only then
// removes the old bundle. When anything fails after the program has quit, the old bundle stays or is
// put back, a note in the log folder tells the next start, and the old program is started again.
// Every step is logged. No shell is involved.
#include "dmbundlecheck.h"
#include "dmbundleswap.h"
#include "dmfoldercopy.h"
#include "dmtoolenvironment.h"
#include "dmupdatefolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Drummel::DMBundleCheck;
using Drummel::DMBundleSwap;
using Drummel::DMFolderCopy;
using Drummel::DMUpdateFolder;

// How long the program may take to quit after starting the helper.
constexpr int kWaitForExitMs = 120 * 1000;
// Where the user puts document plugins into the bundle.
const char* const kPluginFolder = "/Contents/PlugIns/document";
// The bundle's list of the document plugins it ships itself, one file name a line, written when the
// bundle is installed.
const char* const kShippedPlugins = "/Contents/Resources/shipped-plugins.txt";
// Far beyond any list of plugins; what is longer is no list of ours.
constexpr qint64 kShippedPluginsMaxBytes = 64 * 1024;

// A test build (DM_HELPER_TEST_HOOKS) reads three switches from its environment: DM_HELPER_STOP_AT=N
// kills the helper at step N (see the steps in Installation::run), DM_HELPER_NO_EXCHANGE takes the
// two-rename path, DM_HELPER_FAIL_SWAP fails right after the swap. Other builds ignore them.
#ifdef DM_HELPER_TEST_HOOKS
void step(int number)
{
    if (qEnvironmentVariableIntValue("DM_HELPER_STOP_AT") == number) {
        ::raise(SIGKILL);
    }
}
bool testSwitch(const char* name)
{
    return qEnvironmentVariableIsSet(name);
}
#else
void step(int) {}
bool testSwitch(const char*)
{
    return false;
}
#endif

// What the program told the helper through its environment: read once, then removed from it, so that
// nothing the helper starts (the program again, a later helper through it) inherits any of it.
struct Told
{
    QString logFolder;
    QString executable;
    QString waitPid;
    QString claim;
};

const Told& told()
{
    static const Told s = [] {
        const Told values{qEnvironmentVariable(Drummel::kHelperLogFolderVariable),
                          qEnvironmentVariable(Drummel::kHelperExecutableVariable),
                          qEnvironmentVariable(Drummel::kHelperWaitPidVariable),
                          qEnvironmentVariable(Drummel::kHelperClaimVariable)};
        for (const char* variable : Drummel::kHelperVariables) {
            qunsetenv(variable);
        }
        return values;
    }();
    return s;
}

class HelperLog
{
public:
    HelperLog()
    {
        m_folder = told().logFolder;
        if (m_folder.isEmpty()) {
            m_folder = QDir::tempPath();
        }
        m_file.setFileName(QDir(m_folder).filePath(QString::fromLatin1(Drummel::kHelperToolLog)));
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

    void lines(const QStringList& texts)
    {
        for (const QString& text : texts) {
            line(text);
        }
    }

    // The note that the program's next start shows once.
    void leaveFailureNote(const QString& why)
    {
        QSaveFile note(QDir(m_folder).filePath(QString::fromLatin1(Drummel::kHelperFailureNote)));
        if (note.open(QIODevice::WriteOnly)) {
            note.write(why.toUtf8() + '\n');
        }
        if (!note.commit()) {
            line(QStringLiteral("cannot leave the failure note in \"%1\"").arg(m_folder));
        }
    }

    QString path() const { return m_file.fileName(); }

private:
    QString m_folder;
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
    while (DMBundleSwap::ProcessAlive(pid)) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        ::usleep(50 * 1000);
    }
    return true;
}

// The program's file name in a bundle's Contents/MacOS: the one the installer named, else the only
// executable there.
QString programName(const QString& bundle)
{
    const QString wanted = told().executable;
    if (!wanted.isEmpty() && !wanted.contains(QLatin1Char('/'))) {
        return wanted;
    }
    const QFileInfoList programs = QDir(bundle + QStringLiteral("/Contents/MacOS"))
                                       .entryInfoList(QDir::Files | QDir::Executable, QDir::Name);
    return programs.size() == 1 ? programs.front().fileName() : QString();
}

bool startProgram(const QString& bundle, const QString& name, HelperLog& log)
{
    const QString program = bundle + QStringLiteral("/Contents/MacOS/") + name;
    const QFileInfo info(program);
    if (name.isEmpty() || !info.isFile() || !info.isExecutable()) {
        log.line(QStringLiteral("no program to start in \"%1\"").arg(bundle));
        return false;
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
        return false;
    }
    log.line(QStringLiteral("started \"%1\" (process %2)").arg(program).arg(started));
    return true;
}

// The plugins a bundle lists as its own; false when it has no list that can be read.
bool shippedPlugins(const QString& bundle, QSet<QString>* names)
{
    // A regular file only: anything else in its place (a FIFO) could block the read.
    const QString path = bundle + QLatin1String(kShippedPlugins);
    const QFileInfo info(path);
    QFile list(path);
    if (info.isSymLink() || !info.isFile() || info.size() > kShippedPluginsMaxBytes ||
        !list.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QList<QByteArray> lines = list.read(kShippedPluginsMaxBytes).split('\n');
    for (const QByteArray& line : lines) {
        if (!line.trimmed().isEmpty()) {
            names->insert(QFile::decodeName(line.trimmed()));
        }
    }
    return true;
}

// The user's document plugins that the new bundle does not bring itself, copied into it. What the
// installed bundle lists as its own stays behind, renamed or dropped by the new version. Without a list
// the user's plugins cannot be told from the shipped ones, and a user's plugin left behind would be
// gone with the old bundle: then everything the new bundle lacks comes along.
bool carryPlugins(const QString& installed, const QString& staged, HelperLog& log)
{
    const QString from = installed + QLatin1String(kPluginFolder);
    const QString to = staged + QLatin1String(kPluginFolder);
    QSet<QString> shipped;
    if (!shippedPlugins(installed, &shipped)) {
        log.line(QStringLiteral("the installed bundle lists no plugins of its own; every plugin the new "
                                "bundle lacks comes along"));
    }
    const QFileInfoList entries = QDir(from).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (DMFolderCopy::entryExists(target)) {
            continue;
        }
        if (shipped.contains(entry.fileName())) {
            log.line(
                QStringLiteral("left the installed version's plugin \"%1\" behind").arg(entry.fileName()));
            continue;
        }
        QString error;
        bool carried = QDir().mkpath(to);
        if (carried && entry.isSymLink()) {
            carried = QFile::link(entry.symLinkTarget(), target);
        } else if (carried && entry.isDir()) {
            carried = DMFolderCopy::copyFolder(entry.filePath(), target, &error);
        } else if (carried && entry.isFile()) {
            carried = DMFolderCopy::copyFile(entry.filePath(), target, &error);
        } else {
            continue;
        }
        if (!carried) {
            log.line(QStringLiteral("cannot carry the plugin \"%1\" over: %2").arg(entry.filePath(), error));
            return false;
        }
        log.line(QStringLiteral("carried the plugin \"%1\" over").arg(entry.fileName()));
    }
    return true;
}

// One replacement of the installed bundle, once the program has quit.
class Installation
{
public:
    Installation(const QString& from, const QString& target, HelperLog& log)
        : m_from(from), m_target(target), m_folder(QFileInfo(target).absolutePath()), m_log(log)
    {
        const qint64 pid = QCoreApplication::applicationPid();
        m_journal.pid = pid;
        m_journal.staging = DMBundleSwap::StagingName(target, pid);
        m_journal.aside = DMBundleSwap::AsideName(target, pid);
        m_staging = m_folder + QLatin1Char('/') + m_journal.staging;
        m_aside = m_folder + QLatin1Char('/') + m_journal.aside;
    }

    // Steps, each ended by step(N) for the tests: 1 journal written, 2 new bundle staged, 3 plugins
    // carried, 4 and 5 the swap (one exchange, or the old bundle aside and the new one in), 6 new
    // program started, 7 old bundle removed, 8 journal removed.
    int run(bool claimed)
    {
        if (!claimed) {
            return failed(QStringLiteral("cannot claim the swap beside the installed bundle"));
        }
        const QString program = programName(m_target);
        // The bound the installer checked before it asked for the restart.
        const qint64 limit = DMBundleCheck::InstallBound(m_from, m_target).bytes;
        QString problem = DMBundleCheck::Check(m_from, program, limit);
        if (!problem.isEmpty()) {
            return failed(QStringLiteral("the new copy cannot be installed: %1").arg(problem));
        }
        if (!DMBundleSwap::WriteJournal(m_target, m_journal)) {
            return failed(QStringLiteral("cannot write the journal beside the installed bundle"));
        }
        step(1);
        if (!stage()) {
            return undo(QStringLiteral("cannot stage the new copy"));
        }
        // Moved or copied beside the installed bundle: what is left in the update folder is no longer
        // needed here.
        DMUpdateFolder::Release(m_from);
        m_journal.newIdentity = DMBundleSwap::Identity(m_staging);
        problem = DMBundleCheck::Check(m_staging, program, limit);
        if (!problem.isEmpty() || !DMBundleSwap::WriteJournal(m_target, m_journal)) {
            return undo(problem.isEmpty() ? QStringLiteral("cannot write the journal") : problem);
        }
        step(2);
        if (!carryPlugins(m_target, m_staging, m_log)) {
            return undo(QStringLiteral("cannot carry the user's plugins over"));
        }
        step(3);
        if (!swap()) {
            return undo(QStringLiteral("cannot put the new bundle in place"));
        }
        step(5);
        if (testSwitch("DM_HELPER_FAIL_SWAP")) {
            return undo(QStringLiteral("failure injected by the test build"));
        }
        if (!startProgram(m_target, program, m_log)) {
            return undo(QStringLiteral("the new program does not start"));
        }
        step(6);
        const QString old = m_exchanged ? m_staging : m_aside;
        m_log.line(DMFolderCopy::removeFolder(old)
                       ? QStringLiteral("removed the old bundle")
                       : QStringLiteral("cannot remove the old bundle at \"%1\"").arg(old));
        step(7);
        // Copied from another file system: the update folder's copy is no longer needed.
        if (!m_stagedByMove) {
            m_log.line(DMFolderCopy::removeFolder(m_from)
                           ? QStringLiteral("removed the new copy's source")
                           : QStringLiteral("cannot remove \"%1\"").arg(m_from));
        }
        DMBundleSwap::RemoveJournal(m_target);
        DMBundleSwap::Release(m_target);
        step(8);
        m_log.line(QStringLiteral("done"));
        return 0;
    }

private:
    bool stage()
    {
        // Staged beside the installed bundle, so that the swap stays within one folder.
        m_stagedByMove = renamePath(m_from, m_staging);
        if (m_stagedByMove) {
            m_log.line(QStringLiteral("staged: moved \"%1\" to \"%2\"").arg(m_from, m_staging));
            return true;
        }
        const QString moveError = systemError();
        QString copyError;
        QStringList skipped;
        if (!DMFolderCopy::copyFolder(m_from, m_staging, &copyError, &skipped)) {
            m_log.line(
                QStringLiteral("cannot move (%1) or copy (%2) the new copy").arg(moveError, copyError));
            return false;
        }
        for (const QString& entry : std::as_const(skipped)) {
            m_log.line(QStringLiteral("left out \"%1\"").arg(entry));
        }
        m_log.line(QStringLiteral("staged: copied \"%1\" to \"%2\"").arg(m_from, m_staging));
        return true;
    }

    bool swap()
    {
        if (!testSwitch("DM_HELPER_NO_EXCHANGE")) {
            if (DMBundleSwap::Exchange(m_staging, m_target)) {
                m_exchanged = true;
                m_log.line(QStringLiteral("exchanged the new bundle with the installed one"));
                step(4);
                return true;
            }
            if (!DMBundleSwap::ExchangeUnsupported(errno)) {
                m_log.line(QStringLiteral("cannot exchange the bundles: %1").arg(systemError()));
                return false;
            }
        }
        if (!renamePath(m_target, m_aside)) {
            m_log.line(QStringLiteral("cannot move the installed bundle aside: %1").arg(systemError()));
            return false;
        }
        m_movedAside = true;
        m_log.line(QStringLiteral("moved the installed bundle aside to \"%1\"").arg(m_aside));
        step(4);
        if (!renamePath(m_staging, m_target)) {
            m_log.line(QStringLiteral("cannot move the new bundle in: %1").arg(systemError()));
            return false;
        }
        m_movedIn = true;
        m_log.line(QStringLiteral("moved the new bundle in at \"%1\"").arg(m_target));
        return true;
    }

    // Puts the old bundle back and the new copy where it came from, then fails.
    int undo(const QString& why)
    {
        bool back = true;
        if (m_exchanged) {
            back = DMBundleSwap::Exchange(m_staging, m_target);
        } else if (m_movedAside) {
            back = (!m_movedIn || renamePath(m_target, m_staging)) && renamePath(m_aside, m_target);
        }
        if (m_exchanged || m_movedAside) {
            m_log.line(
                back ? QStringLiteral("rolled back: the installed bundle is back at \"%1\"").arg(m_target)
                     : QStringLiteral("cannot roll back (%1); the journal stays for the next start")
                           .arg(systemError()));
        }
        if (back) {
            if (DMFolderCopy::entryExists(m_staging)) {
                const bool unstaged =
                    m_stagedByMove ? renamePath(m_staging, m_from) : DMFolderCopy::removeFolder(m_staging);
                m_log.line(unstaged ? QStringLiteral("unstaged the new copy")
                                    : QStringLiteral("cannot unstage the new copy at \"%1\"").arg(m_staging));
            }
            DMBundleSwap::RemoveJournal(m_target);
        }
        return failed(why);
    }

    // The program has quit: whatever failed, the user gets the old program back and a note.
    int failed(const QString& why)
    {
        m_log.line(QStringLiteral("failed: %1").arg(why));
        m_log.leaveFailureNote(why);
        // Before the old program starts, whose start removes the copy that failed.
        DMUpdateFolder::Release(m_from);
        if (!startProgram(m_target, programName(m_target), m_log)) {
            m_log.line(QStringLiteral("cannot start the old program again"));
        }
        return 1;
    }

    const QString m_from;
    const QString m_target;
    const QString m_folder;
    HelperLog& m_log;
    DMBundleSwap::Journal m_journal;
    QString m_staging;
    QString m_aside;
    bool m_stagedByMove = false;
    bool m_exchanged = false;
    bool m_movedAside = false;
    bool m_movedIn = false;
};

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
        !installed.fileName().endsWith(QLatin1String(".app"), Qt::CaseSensitive) ||
        !QFileInfo(installed.absolutePath()).isDir() || from == target ||
        from.startsWith(target + QLatin1Char('/')) || target.startsWith(from + QLatin1Char('/'))) {
        log.line(QStringLiteral("refused: the new copy must be a folder and the installed bundle a "
                                "\".app\" path elsewhere, both absolute"));
        return 2;
    }

    // What an earlier helper, killed halfway, left beside the bundle. The swap stays claimed until this
    // helper ends.
    QStringList recovered;
    const DMBundleSwap::Swap swap = DMBundleSwap::Recover(target, &recovered);
    log.lines(recovered);
    if (swap == DMBundleSwap::Swap::Busy) {
        log.line(QStringLiteral("another update of \"%1\" is under way; nothing changed").arg(target));
        return 1;
    }

    bool pidGiven = false;
    const qint64 pid = told().waitPid.toLongLong(&pidGiven);
    if (pidGiven && pid > 0) {
        log.line(QStringLiteral("waiting for process %1 to quit").arg(pid));
        if (!waitForExit(pid_t(pid), kWaitForExitMs)) {
            log.line(QStringLiteral("process %1 is still running; nothing changed").arg(pid));
            return 1;
        }
    }
    const int result = Installation(from, target, log).run(swap == DMBundleSwap::Swap::Claimed);
    DMBundleSwap::Release(target);
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    told();
    QCoreApplication app(argc, argv);
    HelperLog log;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The program's claim on the new copy, handed over: held from here on, whenever the program quits.
    // A number that names no such claim is not the helper's to close: it may be any descriptor.
    bool handedOver = false;
    const int claim = told().claim.toInt(&handedOver);
    if (handedOver && (arguments.size() != 3 || !DMUpdateFolder::AdoptClaim(arguments[1], claim))) {
        log.line(QStringLiteral("descriptor %1 holds no claim on the new copy; left as it is").arg(claim));
    }
    const int result = run(arguments, log);
    // Whatever became of the new copy.
    if (arguments.size() == 3) {
        DMUpdateFolder::Release(arguments[1]);
    }
    if (result != 0) {
        log.line(QStringLiteral("ended with status %1").arg(result));
    }
    return result;
}
