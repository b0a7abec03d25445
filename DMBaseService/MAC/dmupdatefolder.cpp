#include "dmupdatefolder.h"

#include "dmclaim.h"
#include "dmfoldercopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <memory>
#include <mutex>

namespace Drummel {
namespace {

const QLatin1String kClaimSuffix(".claim");

QString claimPath(const QString& path)
{
    const QFileInfo entry(path);
    return entry.absolutePath() + QStringLiteral("/.") + entry.fileName() + kClaimSuffix;
}

// The claims this process holds, by the entry's absolute path.
struct Held
{
    std::mutex mutex;
    QHash<QString, std::shared_ptr<DMClaim>> claims;
};

Held& held()
{
    static Held* s = new Held; // used until the process ends
    return *s;
}

QString key(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// This process's claim on the entry; one whose file has gone since claims nothing and is dropped.
std::shared_ptr<DMClaim> heldClaim(const QString& path)
{
    Held& h = held();
    const std::lock_guard<std::mutex> lock(h.mutex);
    const auto found = h.claims.find(key(path));
    if (found == h.claims.end()) {
        return nullptr;
    }
    if (!found.value()->IsCurrent()) {
        h.claims.erase(found);
        return nullptr;
    }
    return found.value();
}

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A file goes with QFile, a folder whole; a link is removed, never followed.
bool removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        return DMFolderCopy::removeFolder(path);
    }
    return !exists(path) || QFile::remove(path);
}

// Removes the entry and the temporary files of a download into it written since its claim was taken: a
// file of the same form that is older (a user's "<name>.dmg.backup") was not made by the download.
bool removeWithTemporaries(const QString& path, const DMClaim& claim)
{
    bool gone = removeEntry(path);
    const QFileInfo entry(path);
    const QDateTime since = claim.Since();
    const QFileInfoList temporary = QDir(entry.absolutePath())
                                        .entryInfoList({entry.fileName() + QStringLiteral(".??????")},
                                                       QDir::Files | QDir::Hidden | QDir::System);
    static const QRegularExpression kSuffix(QStringLiteral(R"(\.[A-Za-z0-9]{6}$)"));
    for (const QFileInfo& file : temporary) {
        if (kSuffix.match(file.fileName()).hasMatch() && since.isValid() && file.lastModified() >= since) {
            gone = removeEntry(file.absoluteFilePath()) && gone;
        }
    }
    return gone;
}

// Holds a claim just taken or adopted for path until it is released; false when there is none.
bool keepClaim(const QString& path, std::shared_ptr<DMClaim> claim)
{
    if (!claim) {
        return false;
    }
    Held& h = held();
    const std::lock_guard<std::mutex> lock(h.mutex);
    h.claims.insert(key(path), std::move(claim));
    return true;
}

} // namespace

bool DMUpdateFolder::Claim(const QString& path)
{
    if (heldClaim(path)) {
        return true;
    }
    return keepClaim(path, DMClaim::Take(claimPath(path)));
}

void DMUpdateFolder::Release(const QString& path)
{
    std::shared_ptr<DMClaim> claim;
    Held& h = held();
    const std::lock_guard<std::mutex> lock(h.mutex);
    claim = h.claims.take(key(path));
}

DMUpdateFolder::Name DMUpdateFolder::TakeName(const QString& path)
{
    // A claim file made only now marks nothing of this program's once the name is given up again.
    const bool marked = heldClaim(path) || exists(claimPath(path));
    if (!Claim(path)) {
        return DMClaim::IsHeld(claimPath(path)) ? Name::Refused : Name::Unclaimable;
    }
    const std::shared_ptr<DMClaim> claim = heldClaim(path);
    if (!claim || !removeWithTemporaries(path, *claim)) {
        if (claim && !marked) {
            claim->RemoveFile();
        }
        Release(path);
        return Name::Refused;
    }
    return Name::Taken;
}

bool DMUpdateFolder::Discard(const QString& path)
{
    if (!Claim(path)) {
        return false;
    }
    const std::shared_ptr<DMClaim> claim = heldClaim(path);
    const bool gone = claim && removeWithTemporaries(path, *claim);
    if (gone) {
        claim->RemoveFile();
    }
    Release(path);
    return gone;
}

int DMUpdateFolder::ClaimForChild(const QString& path)
{
    const std::shared_ptr<DMClaim> claim = heldClaim(path);
    return claim ? claim->DescriptorForChild() : -1;
}

bool DMUpdateFolder::AdoptClaim(const QString& path, int descriptor)
{
    return keepClaim(path, DMClaim::Adopt(claimPath(path), descriptor));
}

QStringList DMUpdateFolder::RemoveLeftovers(const QString& folder)
{
    static const QRegularExpression claimName(QStringLiteral(R"(^\.(.+)\.claim$)"));
    QStringList done;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = claimName.match(name);
        const QString entryName = match.captured(1);
        if (!match.hasMatch() || entryName == QLatin1String(".") || entryName == QLatin1String("..")) {
            continue;
        }
        const QString path = folder + QLatin1Char('/') + entryName;
        const std::unique_ptr<DMClaim> claim =
            DMClaim::Take(folder + QLatin1Char('/') + name, DMClaim::Missing::Fail);
        if (!claim) {
            done << QStringLiteral("\"%1\" is still claimed; left alone").arg(path);
            continue;
        }
        const bool had = exists(path);
        if (!removeWithTemporaries(path, *claim)) {
            done << QStringLiteral("cannot remove \"%1\", left by an update that did not end").arg(path);
            continue;
        }
        if (had) {
            done << QStringLiteral("removed \"%1\", left by an update that did not end").arg(path);
        }
        claim->RemoveFile();
    }
    return done;
}

} // namespace Drummel
