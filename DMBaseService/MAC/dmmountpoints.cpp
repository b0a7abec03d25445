#include "dmmountpoints.h"

#include "dmclaim.h"
#include "dmfoldercopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Drummel {
namespace {

// Tries before giving up on finding a free name.
constexpr int kNameTries = 100;

QString claimPath(const QString& mountPoint)
{
    const QFileInfo folder(mountPoint);
    return folder.absolutePath() + QStringLiteral("/.") + folder.fileName() + QStringLiteral(".unpacking");
}

// The claims of this process on the folders it makes, by the folder's path.
struct Held
{
    std::mutex mutex;
    std::map<QString, std::unique_ptr<DMClaim>> claims;
};

Held& held()
{
    static Held* s = new Held; // used until the process ends
    return *s;
}

QString randomSuffix()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    }
    return suffix;
}

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString DMMountPoints::Create(const QString& root, const QString& base)
{
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QString mountPoint = root + QLatin1Char('/') + base + QLatin1Char('-') + randomSuffix();
        const QString claimFile = claimPath(mountPoint);
        if (exists(claimFile) || exists(mountPoint)) {
            continue;
        }
        // The claim comes first: a tool killed at any moment after it leaves a folder that can be told
        // from a whole one.
        std::unique_ptr<DMClaim> claim = DMClaim::Take(claimFile);
        if (!claim) {
            continue;
        }
        if (::mkdir(QFile::encodeName(mountPoint).constData(), 0700) == 0) {
            Held& h = held();
            const std::lock_guard<std::mutex> lock(h.mutex);
            h.claims[mountPoint] = std::move(claim);
            return mountPoint;
        }
        const int error = errno;
        claim->RemoveFile();
        if (error != EEXIST) {
            return {};
        }
    }
    return {};
}

void DMMountPoints::Release(const QString& mountPoint)
{
    std::unique_ptr<DMClaim> claim;
    {
        Held& h = held();
        const std::lock_guard<std::mutex> lock(h.mutex);
        const auto found = h.claims.find(mountPoint);
        if (found == h.claims.end()) {
            return;
        }
        claim = std::move(found->second);
        h.claims.erase(found);
    }
    // Removed while still held: the folder is whole (or gone), and no one takes it for a half one.
    claim->RemoveFile();
}

QStringList DMMountPoints::RemoveLeftovers(const QString& root)
{
    static const QRegularExpression claimName(QStringLiteral(R"(^\.(.+)\.unpacking$)"));
    QStringList done;
    const QStringList names =
        QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = claimName.match(name);
        const QString folder = match.captured(1);
        if (!match.hasMatch() || folder == QLatin1String(".") || folder == QLatin1String("..")) {
            continue;
        }
        const QString mountPoint = root + QLatin1Char('/') + folder;
        const std::unique_ptr<DMClaim> claim =
            DMClaim::Take(root + QLatin1Char('/') + name, DMClaim::Missing::Fail);
        if (!claim) {
            done << QStringLiteral("a disk-image tool still unpacks into \"%1\"; left alone").arg(mountPoint);
            continue;
        }
        if (exists(mountPoint)) {
            if (!DMFolderCopy::removeFolder(mountPoint)) {
                done << QStringLiteral("cannot remove \"%1\", left by a disk-image tool that ended halfway")
                            .arg(mountPoint);
                continue;
            }
            done << QStringLiteral("removed \"%1\", left by a disk-image tool that ended halfway")
                        .arg(mountPoint);
        }
        claim->RemoveFile();
    }
    return done;
}

} // namespace Drummel
