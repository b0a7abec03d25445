#ifndef DMUPDATEFOLDER_H
#define DMUPDATEFOLDER_H

#include <QString>
#include <QStringList>

namespace Drummel {

// What an update keeps in the update folder: the downloaded image "<name>.dmg" (while it downloads, a
// temporary "<name>.dmg.XXXXXX" beside it) and the application copied off it, "<name>.app". Whoever still
// needs one of them claims it with the hidden file ".<entry>.claim-<pid>-<start>" naming its process:
// the program from the download to its quit, the helper tool until it has put the copy in place. What
// no running process claims is left over from an update that failed or was abandoned (a kill, a quit
// halfway, a declined restart) and goes at the program's next start. Compiled into the library and into
// the helper tool; not exported.
class DMUpdateFolder
{
public:
    // Claims the entry at `path` for the process; false when the claim cannot be written.
    static bool Claim(const QString& path, qint64 pid);
    // Drops the process's claim on the entry.
    static void Release(const QString& path, qint64 pid);
    // Removes the entry (a file, its temporary download, or a folder) and drops the process's claim.
    // False when something of it is still there.
    static bool Discard(const QString& path, qint64 pid);
    // Removes the images, downloads and copies in `folder` that no running process claims, and the claims
    // of processes that have ended; anything else there stays. Returns a line for each entry it removed,
    // could not remove or left to its process.
    static QStringList RemoveLeftovers(const QString& folder);
};

} // namespace Drummel

#endif // DMUPDATEFOLDER_H
