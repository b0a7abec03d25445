#ifndef DMCLAIMEDFOLDER_H
#define DMCLAIMEDFOLDER_H

#include "dmclaim.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace Drummel {

// The entries this program makes in a folder that others share (the user, other instances of the
// program, its tools). Each is made only under a claim (DMClaim) on the hidden file ".<entry><suffix>"
// beside it and removed only by a process that holds that claim. A claim file whose lock no process holds
// marks what a process that ended left there: whoever takes the lock next removes the entry, then the
// claim file. An entry without a claim file was not made here and is never touched, whatever its name;
// nor is anything in a claim file's place that is no claim file (a folder, a link, another user's file).
// The claims of this process, in every folder, are kept in one registry. Compiled into the library and
// into the tools; not exported.
class DMClaimedFolder
{
public:
    explicit DMClaimedFolder(QString suffix) : m_suffix(std::move(suffix)) {}

    QString ClaimPath(const QString& entry) const;

    // Whether this process claims the entry (Taken), taking a claim for it when it does not yet; else why
    // not: another process holds the claim, or none can be taken.
    DMClaim::Outcome Claim(const QString& entry) const;
    // Drops this process's claim on the entry; entry and claim file stay, for the next start to remove.
    void Release(const QString& entry) const;
    // Removes the claim file, then drops the claim: the entry stays, no longer this program's to remove.
    void Settle(const QString& entry) const;

    struct Name
    {
        enum class Result
        {
            Taken,
            Refused,    // another process claims it, what is there is the user's, or cannot be removed
            Unwritable, // no claim file can be made in the folder: no other name will do better
        };
        Result result = Result::Refused;
        int error = 0; // the system's error number, for Unwritable
        QString path;  // the entry's, once taken
    };
    // Claims the name for this process and removes what a process that ended left under it. A name whose
    // entry has no claim file, or whose claim file's place holds something else, is refused and nothing
    // under it is touched.
    Name TakeName(const QString& entry) const;
    // The first of nameFor(1), nameFor(2), ... that `take` takes (TakeName when empty). Stops at a name
    // that cannot be claimed because of the folder, and after `tries` names when tries is not 0: with
    // numbered names, the folder's finitely many entries end the search.
    Name TakeFirstFree(const std::function<QString(unsigned long number)>& nameFor,
                       const std::function<Name(const QString& entry)>& take = {},
                       unsigned long tries = 0) const;
    // Removes the entry (a file, a link or a folder with its contents) and its claim, when this process
    // claims it or takes the claim now. Never makes a claim: without one the entry stays. False when
    // something of it is still there.
    bool Discard(const QString& entry) const;
    // The descriptor of this process's claim on the entry (see DMClaim::Descriptor); -1 when it holds none.
    int ClaimDescriptor(const QString& entry) const;
    // Takes over the claim that the starting process handed over with the descriptor.
    bool Adopt(const QString& entry, int descriptor) const;
    // Removes the entries in `folder` whose claims no process holds, and those claims; anything else there
    // stays. `leftBy` says who left them. Returns a line for each entry it removed, could not remove or
    // left alone.
    QStringList RemoveLeftovers(const QString& folder, const QString& leftBy) const;

private:
    QString m_suffix;
};

} // namespace Drummel

#endif // DMCLAIMEDFOLDER_H
