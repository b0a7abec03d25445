#ifndef VELLUM_LINKTARGET_H
#define VELLUM_LINKTARGET_H

#include <QString>
#include <QUrl>

namespace vellum {

// Whether the target of a link may be handed to the desktop's opener. Local targets are judged on the
// file the desktop would really open: the target is normalised first, and what it names after that is
// what gets opened, so the check and the opener cannot see different files.
class LinkTarget
{
public:
    enum class Verdict
    {
        Open,    // hand url on
        Invalid, // does not normalise cleanly: control characters, a foreign host, no usable address
        Missing, // a local file or folder that does not exist
        Program  // would start a program: an executable, a desktop launcher, an application bundle
    };

    // target as the document gives it; a relative path is taken from folder (absolute). On Open, url
    // receives what to hand on: for a local target the file URL of the resolved path.
    static Verdict check(const QString& target, const QString& folder, QUrl* url);
};

} // namespace vellum

#endif // VELLUM_LINKTARGET_H
