/*
 * Carries out the replacement of an installed bundle so that it survives a kill at any point. It
 * covers the naming of the journal, staging and aside entries, writes the journal whole or not at
 * all, and tells folders apart by device and inode. Recover first takes the claim on the journal
 * path through one process-wide DMClaimedFolder with the ".claim" suffix. Only once the claim is
 * taken does it read any journal, decide from folder identities whether the new or the old bundle
 * is in place, repair accordingly, delete the journal and then sweep the leftovers that match the
 * naming pattern. Release afterwards drops the lock, and also removes the claim file once no
 * journal is left.
 */
#include "dmbundleswap.h"

#include "dmclaim.h"
#include "dmclaimedfolder.h"
#include "dmfoldercopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
// Flag value for renameat2's exchange mode, defined here when the system headers do not provide
// it.
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace Drummel {
namespace {

QString folderOf(const QString& target)
{
    return QFileInfo(target).absolutePath();
}

QString nameOf(const QString& target)
{
    return QFileInfo(target).fileName();
}

const DMClaimedFolder& claims()
{
    // One shared instance, built on first use, so every caller marks the journal with the same
    // ".claim" suffix.
    static const DMClaimedFolder s(QStringLiteral(".claim"));
    return s;
}

bool renamePath(const QString& from, const QString& to)
{
    // Plain rename that reports only success or failure; callers get no error number from it.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A name the journal may give: a leftover of this bundle in its folder, nothing else.
bool isLeftoverName(const QString& target, const QString& name)
{
    // Only ".<bundle name>" followed by ".new-" or ".old-" and digits counts. For Foo.app,
    // ".Foo.app.new-42" matches, but ".Foo.app.new-42/x" and "../Foo.app.old-1" do not, so a
    // journal entry cannot point outside the bundle's folder.
    static const QRegularExpression suffix(QStringLiteral(R"(^\.(new|old)-\d+$)"));
    const QString prefix = QLatin1Char('.') + nameOf(target);
    return name.startsWith(prefix) && suffix.match(name.mid(prefix.size())).hasMatch();
}

bool readJournal(const QString& target, DMBundleSwap::Journal* journal)
{
    QFile file(DMBundleSwap::JournalPath(target));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // At most 64 KiB are read. Text that does not parse gives an empty object, so every field
    // comes out zero or empty while the call still returns true.
    const QJsonObject object = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    journal->pid = object.value(QStringLiteral("pid")).toInteger();
    journal->staging = object.value(QStringLiteral("staging")).toString();
    journal->aside = object.value(QStringLiteral("aside")).toString();
    journal->newIdentity = object.value(QStringLiteral("new")).toString();
    return true;
}

// Repairs one bundle's folder and appends each step to the optional log; with a null log the steps
// run silently.
class Recovery
{
public:
    Recovery(const QString& target, QStringList* log)
        : m_target(target), m_folder(folderOf(target)), m_log(log)
    {
    }

    void note(const QString& line)
    {
        if (m_log != nullptr) {
            m_log->append(line);
        }
    }

    void remove(const QString& path, const QString& what)
    {
        // Entries that do not exist are skipped without a log line.
        if (DMFolderCopy::entryExists(path)) {
            note(DMFolderCopy::removeFolder(path)
                     ? QStringLiteral("removed %1 \"%2\"").arg(what, path)
                     : QStringLiteral("cannot remove %1 \"%2\"").arg(what, path));
        }
    }

    void putBack(const QString& path, const QString& what)
    {
        // Renames the given leftover onto the bundle's own path; the outcome is only logged.
        note(renamePath(path, m_target)
                 ? QStringLiteral("put %1 back in place from \"%2\"").arg(what, path)
                 : QStringLiteral("cannot put %1 back in place from \"%2\"").arg(what, path));
    }

    void fromJournal(const DMBundleSwap::Journal& journal)
    {
        // Journal names that fail isLeftoverName become empty paths and are neither removed nor
        // restored.
        const QString staging = isLeftoverName(m_target, journal.staging)
                                    ? m_folder + QLatin1Char('/') + journal.staging
                                    : QString();
        const QString aside =
            isLeftoverName(m_target, journal.aside) ? m_folder + QLatin1Char('/') + journal.aside : QString();
        const QString newIdentity = journal.newIdentity;
        const QString installed = DMBundleSwap::Identity(m_target);
        // Inode identity decides what occupies the target. If it matches the staged identity, the
        // swap happened. Any other folder means the old bundle stayed. No folder at all means the
        // old one was set aside or the new one never arrived.
        if (!installed.isEmpty() && !newIdentity.isEmpty() && installed == newIdentity) {
            note(QStringLiteral("the new bundle was in place already"));
            // After an exchange the old bundle lies at the staging name.
            remove(staging, QStringLiteral("the old bundle"));
            remove(aside, QStringLiteral("the old bundle"));
        } else if (!installed.isEmpty()) {
            note(QStringLiteral("the old bundle was still in place"));
            remove(staging, QStringLiteral("the staged new bundle"));
        } else if (!aside.isEmpty() && QFileInfo(aside).isDir()) {
            putBack(aside, QStringLiteral("the old bundle"));
            remove(staging, QStringLiteral("the staged new bundle"));
        } else if (!staging.isEmpty() && !newIdentity.isEmpty() &&
                   DMBundleSwap::Identity(staging) == newIdentity) {
            putBack(staging, QStringLiteral("the new bundle"));
        } else {
            note(QStringLiteral("nothing to put back at \"%1\"").arg(m_target));
        }
    }

    // Leftovers without a journal: a helper killed before it wrote one, or one that kept none. The swap
    // is claimed, so no helper is at work on them.
    void leftovers()
    {
        const QStringList names = QDir(m_folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        QStringList old;
        QStringList staged;
        // Any match without ".old-" is a staged copy.
        for (const QString& name : names) {
            if (isLeftoverName(m_target, name)) {
                (name.contains(QLatin1String(".old-")) ? old : staged) << m_folder + QLatin1Char('/') + name;
            }
        }
        // The list is sorted by name, so takeLast picks the lexically last ".old-" entry: with
        // pids 7 and 12, ".Foo.app.old-7" sorts after ".Foo.app.old-12" and is the one restored. A
        // bundle is put back only when the target is missing; every other old copy is deleted.
        if (!DMFolderCopy::entryExists(m_target) && !old.isEmpty()) {
            putBack(old.takeLast(), QStringLiteral("the old bundle"));
        }
        for (const QString& path : std::as_const(old)) {
            remove(path, QStringLiteral("an old bundle"));
        }
        for (const QString& path : std::as_const(staged)) {
            remove(path, QStringLiteral("a staged bundle"));
        }
    }

private:
    const QString m_target;
    const QString m_folder;
    QStringList* m_log;
};

} // namespace

QString DMBundleSwap::JournalPath(const QString& target)
{
    // For /Apps/Foo.app this gives /Apps/.Foo.app.swap, so its claim file becomes
    // /Apps/..Foo.app.swap.claim.
    return folderOf(target) + QStringLiteral("/.") + nameOf(target) + QStringLiteral(".swap");
}

QString DMBundleSwap::StagingName(const QString& target, qint64 pid)
{
    // Bare names without the folder, as the journal stores them: pid 42 gives ".Foo.app.new-42".
    return QLatin1Char('.') + nameOf(target) + QStringLiteral(".new-") + QString::number(pid);
}

QString DMBundleSwap::AsideName(const QString& target, qint64 pid)
{
    return QLatin1Char('.') + nameOf(target) + QStringLiteral(".old-") + QString::number(pid);
}

bool DMBundleSwap::WriteJournal(const QString& target, const Journal& journal)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a kill mid-write leaves
    // either the previous journal or none.
    QSaveFile file(JournalPath(target));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QJsonObject object{{QStringLiteral("pid"), journal.pid},
                             {QStringLiteral("staging"), journal.staging},
                             {QStringLiteral("aside"), journal.aside},
                             {QStringLiteral("new"), journal.newIdentity}};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return file.commit();
}

bool DMBundleSwap::RemoveJournal(const QString& target)
{
    // Succeeds when the file was removed or was not there at all.
    return QFile::remove(JournalPath(target)) || !DMFolderCopy::entryExists(JournalPath(target));
}

QString DMBundleSwap::Identity(const QString& path)
{
    struct stat info
    {
    };
    // lstat keeps a link to a folder from counting as a folder. The dev:inode pair survives a
    // rename within one file system, which lets recovery recognise the staged bundle under either
    // name.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return {};
    }
    return QStringLiteral("%1:%2").arg(qulonglong(info.st_dev)).arg(qulonglong(info.st_ino));
}

bool DMBundleSwap::Exchange(const QString& first, const QString& second)
{
    // renameat2 with the exchange flag swaps both names in one step, and errno is left set for
    // ExchangeUnsupported to classify.
    return ::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD,
                     QFile::encodeName(second).constData(), RENAME_EXCHANGE) == 0;
}

bool DMBundleSwap::ExchangeUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

namespace {

// The fields of /proc/<pid>/stat after the command's name: state first; empty without the process.
QList<QByteArray> statFields(qint64 pid)
{
    // Signal 0 only probes whether the process exists. ESRCH means there is none, while other
    // errors such as EPERM still go on to reading the stat file.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)) {
        return {};
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray line = stat.readAll();
    // The command name sits in parentheses and may itself contain ")" or spaces, so splitting
    // starts two bytes past the last ")", which skips it and the space after it.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : line.mid(close + 2).split(' ');
}

} // namespace

bool DMBundleSwap::ProcessAlive(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    // The first field is the state letter, and a zombie ("Z") counts as not alive.
    return !fields.isEmpty() && fields.front() != "Z";
}

DMBundleSwap::Swap DMBundleSwap::Recover(const QString& target, QStringList* log)
{
    Recovery recovery(target, log);
    const QString journalPath = JournalPath(target);
    // Nothing below runs unless this process holds the claim; a claim this process already holds
    // counts as taken.
    const DMClaim::Outcome claim = claims().Claim(journalPath);
    if (claim != DMClaim::Outcome::Taken) {
        const bool held = claim == DMClaim::Outcome::Held;
        recovery.note(held ? QStringLiteral("another helper is at work on \"%1\"").arg(target)
                           : QStringLiteral("cannot claim the swap of \"%1\"").arg(target));
        return held ? Swap::Busy : Swap::Unclaimable;
    }
    Journal journal;
    if (readJournal(target, &journal)) {
        recovery.note(
            QStringLiteral("found the journal of an unfinished update (process %1)").arg(journal.pid));
        recovery.fromJournal(journal);
        // The journal is deleted after the repair whether or not each step succeeded, and the
        // leftover sweep runs in either case.
        RemoveJournal(target);
    }
    recovery.leftovers();
    return Swap::Claimed;
}

void DMBundleSwap::Release(const QString& target)
{
    const QString journalPath = JournalPath(target);
    // While a journal remains, its claim file must stay to mark it, so only the lock is dropped;
    // with no journal, Settle removes the claim file as well.
    if (DMFolderCopy::entryExists(journalPath)) {
        claims().Release(journalPath);
    } else {
        claims().Settle(journalPath);
    }
}

} // namespace Drummel
