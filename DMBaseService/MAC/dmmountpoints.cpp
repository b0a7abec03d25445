#include "dmmountpoints.h"

#include "dmclaimedfolder.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <sys/stat.h>

namespace Drummel {
namespace {

// Tries before giving up on finding a free name.
constexpr unsigned long kNameTries = 100;

const DMClaimedFolder& folder()
{
    static const DMClaimedFolder s(QStringLiteral(".unpacking"));
    return s;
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

} // namespace

QString DMMountPoints::Create(const QString& root, const QString& base)
{
    using Name = DMClaimedFolder::Name;
    // The claim comes first: a tool killed at any moment after it leaves a folder that can be told from a
    // whole one.
    const Name name = folder().TakeFirstFree(
        [&](unsigned long) { return root + QLatin1Char('/') + base + QLatin1Char('-') + randomSuffix(); },
        [](const QString& mountPoint) {
            Name taken = folder().TakeName(mountPoint);
            if (taken.result != Name::Result::Taken ||
                ::mkdir(QFile::encodeName(mountPoint).constData(), 0700) == 0) {
                return taken;
            }
            const int error = errno;
            // Only the claim goes: what came under the name meanwhile is not this tool's.
            folder().Settle(mountPoint);
            return error == EEXIST ? Name() : Name{Name::Result::Unwritable, error, {}};
        },
        kNameTries);
    return name.result == Name::Result::Taken ? name.path : QString();
}

void DMMountPoints::Release(const QString& mountPoint)
{
    // Settled while still held: the folder is whole (or gone), and no one takes it for a half one.
    folder().Settle(mountPoint);
}

QStringList DMMountPoints::RemoveLeftovers(const QString& root)
{
    return folder().RemoveLeftovers(root, QStringLiteral("a disk-image tool that ended halfway"));
}

} // namespace Drummel
