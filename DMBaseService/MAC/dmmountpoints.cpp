#include "dmmountpoints.h"

#include "dmbundleswap.h"
#include "dmfoldercopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Drummel {
namespace {

// Tries before giving up on finding a free name.
constexpr int kNameTries = 100;

QString claimName(const QString& folder, qint64 pid, const QString& started)
{
    return QLatin1Char('.') + folder + QStringLiteral(".unpacking-") + QString::number(pid) +
           QLatin1Char('-') + started;
}

// The claim of this process on the folder.
QString ownClaim(const QString& mountPoint)
{
    const QFileInfo folder(mountPoint);
    const qint64 self = QCoreApplication::applicationPid();
    return folder.absolutePath() + QLatin1Char('/') +
           claimName(folder.fileName(), self, DMBundleSwap::ProcessStart(self));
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
        // The claim comes first: a tool killed at any moment after it leaves a folder that can be told
        // from a whole one.
        const QByteArray claim = QFile::encodeName(ownClaim(mountPoint));
        const int file = ::open(claim.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return {};
        }
        ::close(file);
        if (::mkdir(QFile::encodeName(mountPoint).constData(), 0700) == 0) {
            return mountPoint;
        }
        const int error = errno;
        ::unlink(claim.constData());
        if (error != EEXIST) {
            return {};
        }
    }
    return {};
}

void DMMountPoints::Release(const QString& mountPoint)
{
    QFile::remove(ownClaim(mountPoint));
}

QStringList DMMountPoints::RemoveLeftovers(const QString& root)
{
    static const QRegularExpression claim(QStringLiteral(R"(^\.(.+)\.unpacking-(\d+)-(\d*)$)"));
    QStringList done;
    const QStringList names =
        QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = claim.match(name);
        const QString folder = match.captured(1);
        if (!match.hasMatch() || folder == QLatin1String(".") || folder == QLatin1String("..")) {
            continue;
        }
        const qint64 pid = match.captured(2).toLongLong();
        const QString started = match.captured(3);
        const QString mountPoint = root + QLatin1Char('/') + folder;
        // The start time tells a tool from another process that got its id since.
        const bool atWork =
            started.isEmpty() ? DMBundleSwap::ProcessAlive(pid) : DMBundleSwap::ProcessStart(pid) == started;
        if (atWork) {
            done << QStringLiteral("a disk-image tool (process %1) still unpacks into \"%2\"; left alone")
                        .arg(pid)
                        .arg(mountPoint);
            continue;
        }
        if (exists(mountPoint)) {
            if (!DMFolderCopy::removeFolder(mountPoint)) {
                done << QStringLiteral("cannot remove \"%1\", left by a disk-image tool that ended halfway")
                            .arg(mountPoint);
                continue;
            }
            done << QStringLiteral(
                        "removed \"%1\", left by a disk-image tool that ended halfway (process %2)")
                        .arg(mountPoint)
                        .arg(pid);
        }
        QFile::remove(root + QLatin1Char('/') + name);
    }
    return done;
}

} // namespace Drummel
