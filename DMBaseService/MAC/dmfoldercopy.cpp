#include "dmfoldercopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Drummel {
namespace {

// Folders of a copy stay writable for their owner, so that the helper can move them to another folder
// and a later update can remove them.
constexpr QFileDevice::Permissions kFolderOwner =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QByteArray rawLinkTarget(const QString& link)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target.data(), target.size());
    if (length < 0 || length >= target.size()) {
        return {};
    }
    target.truncate(length);
    return target;
}

// Whether a link's target text, read from a link at `linkFolder` (relative to the copied root), stays
// inside the root. Decided on the text alone: the copy never follows a link to find out.
bool staysInside(const QString& linkFolder, const QByteArray& target)
{
    if (target.isEmpty() || target.startsWith('/')) {
        return false;
    }
    const QString resolved = QDir::cleanPath(linkFolder + QLatin1Char('/') + QFile::decodeName(target));
    return resolved != QLatin1String("..") && !resolved.startsWith(QLatin1String("../"));
}

class Copier
{
public:
    Copier(QString root, QStringList* skipped) : m_root(std::move(root)), m_skipped(skipped) {}

    bool copy(const QString& relative, const QString& to)
    {
        const QString from = relative.isEmpty() ? m_root : m_root + QLatin1Char('/') + relative;
        const QFileInfo source(from);
        if (!QDir().mkdir(to, kFolderOwner)) {
            error = QStringLiteral("cannot create the folder %1").arg(to);
            return false;
        }
        const QFileInfoList entries = QDir(from).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            const QString childRelative = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
            const QString target = to + QLatin1Char('/') + name;
            if (entry.isSymLink()) {
                const QByteArray link = rawLinkTarget(entry.filePath());
                if (!staysInside(relative.isEmpty() ? QStringLiteral(".") : relative, link)) {
                    skip(childRelative);
                    continue;
                }
                if (::symlink(link.constData(), QFile::encodeName(target).constData()) != 0) {
                    error = QStringLiteral("cannot create the link %1: %2")
                                .arg(target, QString::fromLocal8Bit(std::strerror(errno)));
                    return false;
                }
            } else if (entry.isDir()) {
                if (!copy(childRelative, target)) {
                    return false;
                }
            } else if (entry.isFile()) {
                if (!QFile::copy(entry.filePath(), target)) {
                    error = QStringLiteral("cannot copy %1 to %2").arg(entry.filePath(), target);
                    return false;
                }
            } else {
                skip(childRelative);
            }
        }
        QFile::setPermissions(to, source.permissions() | kFolderOwner);
        return true;
    }

    QString error;

private:
    void skip(const QString& relative)
    {
        if (m_skipped != nullptr) {
            m_skipped->append(relative);
        }
    }

    const QString m_root;
    QStringList* m_skipped;
};

} // namespace

bool DMFolderCopy::copyFolder(const QString& from, const QString& to, QString* error, QStringList* skipped)
{
    const QFileInfo source(from);
    QString why;
    if (!source.isDir() || source.isSymLink()) {
        why = QStringLiteral("%1 is not a folder").arg(from);
    } else if (QFileInfo(to).exists() || QFileInfo(to).isSymLink()) {
        why = QStringLiteral("%1 exists already").arg(to);
    } else {
        Copier copier(source.absoluteFilePath(), skipped);
        if (copier.copy(QString(), to)) {
            return true;
        }
        why = copier.error;
        removeFolder(to);
    }
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

bool DMFolderCopy::removeFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir()) {
        return QFile::remove(path);
    }
    QFile::setPermissions(path, info.permissions() | kFolderOwner);
    QDirIterator folders(path, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QFileInfo folder(folders.next());
        if (!folder.isSymLink()) {
            QFile::setPermissions(folder.filePath(), folder.permissions() | kFolderOwner);
        }
    }
    return QDir(path).removeRecursively();
}

} // namespace Drummel
