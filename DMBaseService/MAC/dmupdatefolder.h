#ifndef DMUPDATEFOLDER_H
#define DMUPDATEFOLDER_H

#include <QString>
#include <QStringList>

namespace Drummel {

// What an update keeps in the update folder: the downloaded image "<name>.dmg" (while it downloads, maybe a
// temporary "<name>.dmg.XXXXXX" beside it) and the application copied off it, "<name>.app". Whoever still
// needs one of them claims it (DMClaim) through the hidden file ".<entry>.claim" beside it: the program from
// the moment it picks the name to its quit, the helper tool until it has put the copy in place. A name is
// one process's at a time, so two instances of the program write under names of their own. An entry is
// removed only by a process that holds its claim; what no process claims any more was left by an update
// that failed or was abandoned (a kill, a quit halfway, a declined restart) and goes at the program's next
// start. An entry that has no claim file was not made here and is never touched. Compiled into the library
// and into the helper tool; not exported.
class DMUpdateFolder
{
public:
    // Claims the entry at `path` for this process (true also when it holds it already); false when another
    // process holds it or the claim cannot be written.
    static bool Claim(const QString& path);
    // Drops this process's claim on the entry; the entry stays, for the next start to remove.
    static void Release(const QString& path);
    enum class Name
    {
        Taken,
        Refused,     // another process claims it, or what is there cannot be removed
        Unclaimable, // no claim can be written there: no other name will do better
    };
    // Claims the name for this process and removes what an update that ended left under it; unless it
    // is taken, the name is not claimed.
    static Name TakeName(const QString& path);
    // Removes the entry (a file, its temporary download, or a folder) and its claim, if this process
    // claims it or can. False when something of it is still there or another process claims it.
    static bool Discard(const QString& path);
    // A descriptor of this process's claim on the entry, for a child process that keeps the claim when
    // this one quits (see DMClaim::DescriptorForChild); -1 when it holds none.
    static int ClaimForChild(const QString& path);
    // Takes over the claim that the starting process handed over with the descriptor.
    static bool AdoptClaim(const QString& path, int descriptor);
    // Removes the images, downloads and copies in `folder` whose claims no process holds, and those claims;
    // anything else there stays. Returns a line for each entry it removed, could not remove or left to
    // the process that claims it.
    static QStringList RemoveLeftovers(const QString& folder);
};

} // namespace Drummel

#endif // DMUPDATEFOLDER_H
