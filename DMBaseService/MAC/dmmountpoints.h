#ifndef DMMOUNTPOINTS_H
#define DMMOUNTPOINTS_H

#include <QString>
#include <QStringList>

namespace Drummel {

// The folders under the mount root that the disk-image tool unpacks images into. A tool claims its
// folder (DMClaimedFolder) before it makes it, through the hidden file ".<folder>.unpacking" beside it, and
// removes the claim once the folder is whole or removed again. A claim file whose lock no process holds
// marks what a killed tool left: its folder, half unpacked, is removed by whoever looks next. A folder
// without a claim is a whole image (the installer's, or one left attached for the user) and is never touched
// here. Compiled into the library and into the tools; not exported.
class DMMountPoints
{
public:
    // Makes a new owner-only folder under `root` named after `base`, claimed for this process. Empty
    // when it cannot.
    static QString Create(const QString& root, const QString& base);
    // Drops this process's claim on a folder it made.
    static void Release(const QString& mountPoint);
    // Removes the folders (and claims) of tools that no longer run; leaves the folder of a tool still at
    // work. Returns a line for each of either.
    static QStringList RemoveLeftovers(const QString& root);
};

} // namespace Drummel

#endif // DMMOUNTPOINTS_H
