#ifndef DMBUNDLECHECK_H
#define DMBUNDLECHECK_H

#include <QString>

namespace Drummel {

// Whether a new application bundle may replace the installed one, and how much an update may take on
// disk. Compiled into the library and into the tools; not exported.
class DMBundleCheck
{
public:
    // The most an update may take: 4 GiB, at most what the environment's DM_UPDATE_SIZE_LIMIT says and,
    // when it is to be written into `folder`, at most half the free space there.
    static qint64 SizeLimit(const QString& folder = QString());
    // What one entry of `size` bytes takes: whole 4 KiB blocks, at least one (folders and links too).
    static qint64 EntrySpace(qint64 size);
    // What the tree at `path` takes by EntrySpace, counting its entries without following links; stops
    // counting once past `stopAbove`.
    static qint64 SpaceTaken(const QString& path, qint64 stopAbove);
    // Empty when the bundle is fit to install: a real folder whose Contents/MacOS/<program> is a
    // regular executable file, whose links all resolve to entries inside it, and that takes no more
    // than `limit`. Otherwise the reason.
    static QString Check(const QString& bundle, const QString& program, qint64 limit);
};

} // namespace Drummel

#endif // DMBUNDLECHECK_H
