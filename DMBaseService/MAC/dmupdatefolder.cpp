#include "dmupdatefolder.h"

#include "dmbundleswap.h"
#include "dmfoldercopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

namespace Drummel {
namespace {

QString claimPath(const QString& path, qint64 pid)
{
    const QFileInfo entry(path);
    return entry.absolutePath() + QStringLiteral("/.") + entry.fileName() + QStringLiteral(".claim-") +
           QString::number(pid) + QLatin1Char('-') + DMBundleSwap::ProcessStart(pid);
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

// The entry of an update that a file name stands for: an image, the temporary file of a download
// that did not end (named after its image), or a copied application. Empty for anything else.
QString updateEntry(const QString& name)
{
    static const QRegularExpression kind(
        QStringLiteral(R"(^((?!\.).+\.dmg)(\.[A-Za-z0-9]{6})?$|^((?!\.).+\.app)$)"));
    const QRegularExpressionMatch match = kind.match(name);
    if (!match.hasMatch()) {
        return {};
    }
    return match.capturedLength(1) > 0 ? match.captured(1) : match.captured(3);
}

} // namespace

bool DMUpdateFolder::Claim(const QString& path, qint64 pid)
{
    const int file = ::open(QFile::encodeName(claimPath(path, pid)).constData(),
                            O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) {
        return false;
    }
    ::close(file);
    return true;
}

void DMUpdateFolder::Release(const QString& path, qint64 pid)
{
    QFile::remove(claimPath(path, pid));
}

bool DMUpdateFolder::Discard(const QString& path, qint64 pid)
{
    bool gone = removeEntry(path);
    const QFileInfo entry(path);
    // A download that did not end, should one be left under its temporary name.
    const QStringList temporary = QDir(entry.absolutePath())
                                      .entryList({entry.fileName() + QStringLiteral(".??????")},
                                                 QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : temporary) {
        if (updateEntry(name) == entry.fileName()) {
            gone = removeEntry(entry.absolutePath() + QLatin1Char('/') + name) && gone;
        }
    }
    Release(path, pid);
    return gone;
}

QStringList DMUpdateFolder::RemoveLeftovers(const QString& folder)
{
    static const QRegularExpression claim(QStringLiteral(R"(^\.(.+)\.claim-(\d+)-(\d*)$)"));
    QStringList done;
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QSet<QString> claimed;
    QStringList stale;
    for (const QString& name : names) {
        const QRegularExpressionMatch match = claim.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        const qint64 pid = match.captured(2).toLongLong();
        const QString started = match.captured(3);
        // The start time tells the claimant from another process that got its id since.
        const bool running =
            started.isEmpty() ? DMBundleSwap::ProcessAlive(pid) : DMBundleSwap::ProcessStart(pid) == started;
        if (running) {
            claimed.insert(match.captured(1));
            done << QStringLiteral("\"%1\" is still needed by process %2; left alone")
                        .arg(folder + QLatin1Char('/') + match.captured(1))
                        .arg(pid);
        } else {
            stale << name;
        }
    }
    for (const QString& name : names) {
        const QString entry = updateEntry(name);
        if (entry.isEmpty() || claimed.contains(entry)) {
            continue;
        }
        const QString path = folder + QLatin1Char('/') + name;
        done << (removeEntry(path)
                     ? QStringLiteral("removed \"%1\", left by an update that did not end")
                     : QStringLiteral("cannot remove \"%1\", left by an update that did not end"))
                    .arg(path);
    }
    for (const QString& name : std::as_const(stale)) {
        QFile::remove(folder + QLatin1Char('/') + name);
    }
    return done;
}

} // namespace Drummel
