#ifndef DMBUNDLESWAP_H
#define DMBUNDLESWAP_H

#include <QString>
#include <QStringList>

namespace Drummel {

// How the helper tool puts a new bundle in place of the installed one, so that a kill at any moment
// leaves a program that starts or can be put back. Beside the installed bundle "<name>.app" it stages
// the new one as ".<name>.app.new-<pid>" and writes what it is doing to the journal ".<name>.app.swap"
// before each change; then it exchanges the two folders in one step (the old one lands at the staging
// name) or, where the file system cannot, moves the old one aside to ".<name>.app.old-<pid>" and the new
// one in. The helper claims the swap (DMClaimedFolder, on the journal) before it changes anything and
// holds the claim until it is done, however it ends; whoever takes the claim next (a later helper, the
// program's next start) finishes or undoes what a killed helper left. Compiled into the library and into
// the helper tool; not exported.
class DMBundleSwap
{
public:
    struct Journal
    {
        qint64 pid = 0;
        QString staging;     // file name in the bundle's folder
        QString aside;       // file name in the bundle's folder
        QString newIdentity; // of the staged new bundle; empty until it is whole
    };

    static QString JournalPath(const QString& target);
    static QString StagingName(const QString& target, qint64 pid);
    static QString AsideName(const QString& target, qint64 pid);

    // Written whole or not at all.
    static bool WriteJournal(const QString& target, const Journal& journal);
    static bool RemoveJournal(const QString& target);

    // Device and inode of a real folder ("dev:inode"); empty for anything else.
    static QString Identity(const QString& path);

    // Exchanges two folders in one step. False when it could not; then errno tells whether the file
    // system cannot do it at all (EINVAL, ENOSYS, EOPNOTSUPP) or something else failed.
    static bool Exchange(const QString& first, const QString& second);
    static bool ExchangeUnsupported(int error);

    // Whether a process with this id is still at work (not gone, not a zombie).
    static bool ProcessAlive(qint64 pid);

    enum class Swap
    {
        Claimed,
        Busy,        // another helper holds the claim
        Unclaimable, // no claim can be taken beside the bundle
    };
    // Claims the swap beside `target` for this process, then finishes a swap that a helper no longer
    // running left half-done there, or undoes it: the new bundle stays when it was already in place,
    // otherwise the old one is put back; staged and set-aside leftovers are removed. Also puts back a
    // ".old-<pid>" bundle that a killed helper left without a journal. Appends what it did to `log`.
    // Unless claimed, nothing is changed.
    static Swap Recover(const QString& target, QStringList* log);
    // Drops this process's claim on the swap; its claim file goes too once there is no journal left.
    static void Release(const QString& target);
};

} // namespace Drummel

#endif // DMBUNDLESWAP_H
