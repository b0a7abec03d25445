#ifndef DMUPDATEFOLDER_H
#define DMUPDATEFOLDER_H

#include "dmclaimedfolder.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace Drummel {

// What an update keeps in the update folder: the downloaded image "<name>.dmg", the folder
// "<name>.dmg.download" it is downloaded in (its temporary files with it), and the application copied off
// the image, "<name>.app". Each is claimed (DMClaimedFolder) through the hidden file ".<entry>.claim"
// beside it: by the program from the moment it picks the name to its quit, by the helper tool until it
// has put the copy in place. A name is one process's at a time, so two instances of the program write
// under names of their own. What no process claims any more was left by an update that failed or was
// abandoned (a kill, a quit halfway, a declined restart) and goes at the program's next start. An entry
// that has no claim file was not made here and is never touched, whatever its name. Compiled into the
// library and into the helper tool; not exported.
class DMUpdateFolder
{
public:
    using Name = DMClaimedFolder::Name;
    enum class Use
    {
        Copy,
        Download, // the download's folder is taken with the image's name
    };

    // Claims the entry at `path` for this process (true also when it holds it already); false when another
    // process holds it or the claim cannot be written.
    static bool Claim(const QString& path);
    // Drops this process's claim on the entry; the entry stays, for the next start to remove.
    static void Release(const QString& path);
    // Claims the name for this process and removes what an update that ended left under it.
    static Name TakeName(const QString& path);
    // The first name, of nameFor(1), nameFor(2), ..., that TakeName takes (for a download, with its
    // folder); Unwritable, with the reason, when no claim can be written in the folder.
    static Name TakeFreeName(const std::function<QString(unsigned long number)>& nameFor, Use use);
    // Removes the entry (a file or a folder) and its claim, if this process claims it or the claim can be
    // taken. False when something of it is still there.
    static bool Discard(const QString& path);

    // The folder that a download into the image at `image` is written in.
    static QString DownloadFolder(const QString& image);
    // Where a download into the image at `image` writes: a file in the image's download folder, which is
    // made here, owner-only. Empty, with the reason in `error`, when the folder cannot be made.
    static QString BeginDownload(const QString& image, int* error);
    // Moves a complete download into place at `image` (never over an entry that came meanwhile) and
    // removes its folder; false when it cannot be moved.
    static bool FinishDownload(const QString& image);
    // Removes the image and its download folder, with their claims.
    static bool DiscardDownload(const QString& image);

    // The descriptor of this process's claim on the entry, for a child process that keeps the claim when
    // this one quits (see DMClaim::Descriptor); -1 when it holds none.
    static int ClaimDescriptor(const QString& path);
    // Takes over the claim that the starting process handed over with the descriptor.
    static bool AdoptClaim(const QString& path, int descriptor);
    // Removes the images, downloads and copies in `folder` whose claims no process holds, and those claims;
    // anything else there stays. Returns a line for each entry it removed, could not remove or left alone.
    static QStringList RemoveLeftovers(const QString& folder);
};

} // namespace Drummel

#endif // DMUPDATEFOLDER_H
