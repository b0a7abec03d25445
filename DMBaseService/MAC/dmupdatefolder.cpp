/*
 * Forwards each update-folder operation to one shared DMClaimedFolder whose claim files end in
 * ".claim". It adds the image's download folder "<image>.download" and the file inside it. A
 * download goes through BeginDownload, which claims and creates the folder. It then ends either in
 * FinishDownload, which renames that file to the image's path and discards the folder, or in
 * DiscardDownload. For a download, TakeFreeName takes the image's name and its folder's name
 * together, so neither is kept alone.
 */
#include "dmupdatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace Drummel {
namespace {

// Built on first use; every call in the process goes through this same object.
const DMClaimedFolder& folder()
{
    static const DMClaimedFolder s(QStringLiteral(".claim"));
    return s;
}

QString downloadFolder(const QString& image)
{
    return image + QStringLiteral(".download");
}

// For "/u/A 2.dmg" this gives "/u/A 2.dmg.download/A 2.dmg", so the file keeps the image's own
// file name inside the folder.
QString downloadFile(const QString& image)
{
    return downloadFolder(image) + QLatin1Char('/') + QFileInfo(image).fileName();
}

} // namespace

bool DMUpdateFolder::Claim(const QString& path)
{
    return folder().Claim(path) == DMClaim::Outcome::Taken;
}

void DMUpdateFolder::Release(const QString& path)
{
    folder().Release(path);
}

DMUpdateFolder::Name DMUpdateFolder::TakeName(const QString& path)
{
    return folder().TakeName(path);
}

DMUpdateFolder::Name DMUpdateFolder::TakeFreeName(const std::function<QString(unsigned long)>& nameFor,
                                                  Use use)
{
    // A copy needs only its own name, so TakeFirstFree's default taking is used.
    if (use == Use::Copy) {
        return folder().TakeFirstFree(nameFor);
    }
    // For a download, a name counts as taken only when its download folder can be taken as well.
    return folder().TakeFirstFree(nameFor, [](const QString& image) {
        const Name name = folder().TakeName(image);
        if (name.result != Name::Result::Taken) {
            return name;
        }
        const Name download = folder().TakeName(downloadFolder(image));
        if (download.result != Name::Result::Taken) {
            // Drops the image name just taken, with its entry and claim, so it is not kept without
            // its folder; the folder's result is what TakeFirstFree receives.
            folder().Discard(image);
            return download;
        }
        return name;
    });
}

QString DMUpdateFolder::DownloadFolder(const QString& image)
{
    return downloadFolder(image);
}

bool DMUpdateFolder::Discard(const QString& path)
{
    return folder().Discard(path);
}

QString DMUpdateFolder::BeginDownload(const QString& image, int* error)
{
    const QString folderPath = downloadFolder(image);
    // The folder's claim is taken before anything is made, and any outcome other than Taken is
    // reported as EACCES.
    if (folder().Claim(folderPath) != DMClaim::Outcome::Taken) {
        *error = EACCES;
        return {};
    }
    // Made here or not at all: what came under the name since it was taken is not this program's.
    if (::mkdir(QFile::encodeName(folderPath).constData(), 0700) != 0) {
        *error = errno;
        return {};
    }
    // Only the folder exists at this point; the returned path is the file to be written inside it.
    return downloadFile(image);
}

bool DMUpdateFolder::FinishDownload(const QString& image)
{
    // QFile::rename never replaces what is at the new name.
    const bool moved = QFile::rename(downloadFile(image), image);
    // Runs whether or not the rename worked, so after a failed move the downloaded file goes with
    // its folder.
    folder().Discard(downloadFolder(image));
    return moved;
}

bool DMUpdateFolder::DiscardDownload(const QString& image)
{
    // Computed on its own line so both discards always run; the result is true only when both the
    // folder and the image are gone.
    const bool downloadGone = folder().Discard(downloadFolder(image));
    return folder().Discard(image) && downloadGone;
}

int DMUpdateFolder::ClaimDescriptor(const QString& path)
{
    return folder().ClaimDescriptor(path);
}

bool DMUpdateFolder::AdoptClaim(const QString& path, int descriptor)
{
    return folder().Adopt(path, descriptor);
}

QStringList DMUpdateFolder::RemoveLeftovers(const QString& path)
{
    return folder().RemoveLeftovers(path, QStringLiteral("an update that did not end"));
}

} // namespace Drummel
