/*
 * Manages claims on the entries of a folder through a claim file ".<name><suffix>" beside each
 * one. The DMClaim objects this process holds live in one mutex-guarded registry keyed by claim
 * path, and Claim and TakeName check it before taking a new lock, so repeated calls reuse one
 * lock. Release drops a lock but keeps its file. Settle removes the claim file outright, while
 * Discard and RemoveLeftovers remove it only after the entry is gone. TakeName never removes an
 * entry whose name had no claim file, and RemoveLeftovers sweeps a folder for unlocked claim files
 * and deletes what they mark.
 */
#include "dmclaimedfolder.h"

#include "dmclaim.h"
#include "dmfoldercopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cstring>
#include <memory>
#include <mutex>

namespace Drummel {
namespace {

// The claims this process holds, by the claim file's absolute path.
struct Registry
{
    std::mutex mutex;
    QHash<QString, std::shared_ptr<DMClaim>> claims;
};

Registry& registry()
{
    // Allocated once and never freed, so the registry stays usable during static destruction.
    static Registry* s = new Registry; // used until the process ends
    return *s;
}

// This process's claim at the claim path; one whose file has gone since claims nothing and is dropped.
std::shared_ptr<DMClaim> heldClaim(const QString& claimPath)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto found = r.claims.find(claimPath);
    if (found == r.claims.end()) {
        return nullptr;
    }
    // A claim file that someone removed or replaced makes the lock meaningless, so the entry is
    // erased and the caller sees no claim.
    if (!found.value()->IsCurrent()) {
        r.claims.erase(found);
        return nullptr;
    }
    return found.value();
}

void keepClaim(std::unique_ptr<DMClaim> claim)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const QString path = claim->path();
    // A second claim on the same path replaces the first; the old one closes its descriptor once
    // no caller still holds it.
    r.claims.insert(path, std::shared_ptr<DMClaim>(std::move(claim)));
}

std::shared_ptr<DMClaim> dropClaim(const QString& claimPath)
{
    Registry& r = registry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    // take both removes and returns the claim; when the caller lets go of it, the last reference
    // closes the descriptor and the lock goes with it.
    return r.claims.take(claimPath);
}

// A file goes with QFile, a folder whole; a link is removed, never followed.
bool removeEntry(const QString& path)
{
    const QFileInfo info(path);
    // A link to a folder is handled as a file, so the link is deleted and not its target.
    if (info.isDir() && !info.isSymLink()) {
        return DMFolderCopy::removeFolder(path);
    }
    return !DMFolderCopy::entryExists(path) || QFile::remove(path);
}

DMClaimedFolder::Name refused()
{
    return {};
}

} // namespace

QString DMClaimedFolder::ClaimPath(const QString& entry) const
{
    const QFileInfo info(entry);
    // With the suffix ".claim", /Apps/Foo.app gives /Apps/.Foo.app.claim.
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + m_suffix;
}

DMClaim::Outcome DMClaimedFolder::Claim(const QString& entry) const
{
    const QString claimPath = ClaimPath(entry);
    if (heldClaim(claimPath)) {
        return DMClaim::Outcome::Taken;
    }
    // Every outcome other than Taken is handed back as it is for the caller to act on.
    DMClaim::Attempt attempt = DMClaim::Take(claimPath);
    if (attempt.claim) {
        keepClaim(std::move(attempt.claim));
    }
    return attempt.outcome;
}

void DMClaimedFolder::Release(const QString& entry) const
{
    dropClaim(ClaimPath(entry));
}

void DMClaimedFolder::Settle(const QString& entry) const
{
    if (const std::shared_ptr<DMClaim> claim = dropClaim(ClaimPath(entry))) {
        claim->RemoveFile();
    }
}

DMClaimedFolder::Name DMClaimedFolder::TakeName(const QString& entry) const
{
    const QString claimPath = ClaimPath(entry);
    const Name taken{Name::Result::Taken, 0, entry};
    // What this process claims already is its own to replace.
    if (heldClaim(claimPath)) {
        // When the entry cannot be removed, the claim is dropped too, since the name cannot be
        // used.
        if (removeEntry(entry)) {
            return taken;
        }
        dropClaim(claimPath);
        return refused();
    }
    DMClaim::Attempt attempt = DMClaim::Take(claimPath);
    if (attempt.outcome == DMClaim::Outcome::Unwritable) {
        return {Name::Result::Unwritable, attempt.error, {}};
    }
    if (!attempt.claim) {
        return refused();
    }
    // A newly created claim file means no claim marked the name before, so an entry already there
    // is left alone and the new claim file is removed.
    if (attempt.made) {
        // No claim marked the name: whatever is under it was not made here.
        if (DMFolderCopy::entryExists(entry)) {
            attempt.claim->RemoveFile();
            return refused();
        }
    } else if (!removeEntry(entry)) {
        return refused();
    }
    keepClaim(std::move(attempt.claim));
    return taken;
}

DMClaimedFolder::Name DMClaimedFolder::TakeFirstFree(const std::function<QString(unsigned long)>& nameFor,
                                                     const std::function<Name(const QString&)>& take,
                                                     unsigned long tries) const
{
    Name name;
    // Zero tries means no limit. With 3, candidates 1, 2 and 3 are tried and the last Refused
    // result is returned. Any other result, Unwritable included, ends the search at once.
    for (unsigned long number = 1; tries == 0 || number <= tries; ++number) {
        const QString candidate = nameFor(number);
        name = take ? take(candidate) : TakeName(candidate);
        if (name.result != Name::Result::Refused) {
            return name;
        }
    }
    return name;
}

bool DMClaimedFolder::Discard(const QString& entry) const
{
    const QString claimPath = ClaimPath(entry);
    std::shared_ptr<DMClaim> claim = heldClaim(claimPath);
    if (!claim) {
        // Missing::Fail creates no claim file, so an entry that never had one is not removed;
        // without the lock, success means both the claim file and the entry are already gone.
        DMClaim::Attempt attempt = DMClaim::Take(claimPath, DMClaim::Missing::Fail);
        if (!attempt.claim) {
            return !DMFolderCopy::entryExists(entry) && attempt.outcome == DMClaim::Outcome::Gone;
        }
        claim = std::move(attempt.claim);
    }
    const bool gone = removeEntry(entry);
    // The claim file goes only after the entry, so a failed removal leaves the entry still marked
    // for a later sweep.
    if (gone) {
        claim->RemoveFile();
    }
    dropClaim(claimPath);
    return gone;
}

int DMClaimedFolder::ClaimDescriptor(const QString& entry) const
{
    const std::shared_ptr<DMClaim> claim = heldClaim(ClaimPath(entry));
    // Returns -1 when this process holds no current claim on the entry.
    return claim ? claim->Descriptor() : -1;
}

bool DMClaimedFolder::Adopt(const QString& entry, int descriptor) const
{
    std::unique_ptr<DMClaim> claim = DMClaim::Adopt(ClaimPath(entry), descriptor);
    if (!claim) {
        return false;
    }
    keepClaim(std::move(claim));
    return true;
}

QStringList DMClaimedFolder::RemoveLeftovers(const QString& folder, const QString& leftBy) const
{
    // Matches ".<name><suffix>". Names that would resolve to "." or ".." are skipped, so the sweep
    // never targets the folder itself or its parent.
    const QRegularExpression claimName(QStringLiteral("^\\.(.+)") + QRegularExpression::escape(m_suffix) +
                                       QLatin1Char('$'));
    QStringList done;
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = claimName.match(name);
        const QString entryName = match.captured(1);
        if (!match.hasMatch() || entryName == QLatin1String(".") || entryName == QLatin1String("..")) {
            continue;
        }
        const QString entry = folder + QLatin1Char('/') + entryName;
        const QString claimPath = folder + QLatin1Char('/') + name;
        // Missing::Fail avoids recreating a claim file that another process removed between the
        // listing and the lock.
        DMClaim::Attempt attempt = DMClaim::Take(claimPath, DMClaim::Missing::Fail);
        switch (attempt.outcome) {
        case DMClaim::Outcome::Taken:
            break;
        case DMClaim::Outcome::Held:
            done << QStringLiteral("\"%1\" is still claimed; left alone").arg(entry);
            continue;
        case DMClaim::Outcome::Foreign:
            done << QStringLiteral("\"%1\" is no claim file of this program's; it and \"%2\" are left alone")
                        .arg(claimPath, entry);
            continue;
        case DMClaim::Outcome::Gone:
            continue;
        case DMClaim::Outcome::Unwritable:
            done << QStringLiteral("cannot take the claim \"%1\" (%2); \"%3\" is left alone")
                        .arg(claimPath, QString::fromLocal8Bit(std::strerror(attempt.error)), entry);
            continue;
        }
        // Checked first so that an entry already missing still has its claim file removed, but
        // without a log line.
        const bool had = DMFolderCopy::entryExists(entry);
        if (!removeEntry(entry)) {
            done << QStringLiteral("cannot remove \"%1\", left by %2").arg(entry, leftBy);
            continue;
        }
        if (had) {
            done << QStringLiteral("removed \"%1\", left by %2").arg(entry, leftBy);
        }
        // The claim file is deleted only after its entry, just as in Discard.
        attempt.claim->RemoveFile();
    }
    return done;
}

} // namespace Drummel
