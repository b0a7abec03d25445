/*
 * Thin static file helpers over Qt: folder locations come from QStandardPaths, and the fallible
 * calls turn a Qt boolean into either a success record or a DMErrorCodeFile record through the two
 * local factories.
 */
#include "idmfileprovider.h"
#include "idmerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Drummel {
namespace {

std::shared_ptr<const IDMError> success(const char* function)
{
    return IDMError::MallocError(__FILE__, __LINE__, function, DMErrorCodeSucceed, "Succeed",
                                 std::string("Operation was succeed"));
}

std::shared_ptr<const IDMError> fileError(const char* function, const std::string& message)
{
    return IDMError::MallocError(__FILE__, __LINE__, function, DMErrorCodeFile, "FileError", message);
}

// Creates the folder readable by its owner only; a folder that exists already is left as it is.
std::string ownerOnlyFolder(const QString& path)
{
    // Missing parents are made with default permissions by mkpath; only the last folder gets
    // owner-only permissions. Neither result is checked: the path is returned even if creation
    // failed, so callers learn of a failure only when they use it.
    if (!QFileInfo(path).isDir()) {
        const QFileInfo info(path);
        QDir().mkpath(info.absolutePath());
        QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return path.toStdString();
}

} // namespace

std::string IDMFileProvider::GetApplicationName()
{
    return QCoreApplication::applicationName().toStdString();
}

std::string IDMFileProvider::GetGenericPath(int type)
{
    // Only DMGenericPathUpdate has a folder; every other value returns empty text and creates
    // nothing.
    if (type != DMGenericPathUpdate) {
        return {};
    }
    return ownerOnlyFolder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                           QStringLiteral("/Update"));
}

std::string IDMFileProvider::GetTmpPath()
{
    return ownerOnlyFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                           QStringLiteral("/tmp"));
}

bool IDMFileProvider::PathFileExist(const std::string& path)
{
    return !path.empty() && QFileInfo::exists(QString::fromStdString(path));
}

std::shared_ptr<const IDMError> IDMFileProvider::CreateDir(const std::string& path)
{
    const QString folder = QString::fromStdString(path);
    // mkpath also returns true when the folder already exists, so an existing folder counts as
    // success.
    if (path.empty() || !QDir().mkpath(folder)) {
        return fileError(__func__, "cannot create the folder " + path);
    }
    return success(__func__);
}

std::shared_ptr<const IDMError> IDMFileProvider::RemoveFile(const std::string& path)
{
    const QString target = QString::fromStdString(path);
    const QFileInfo info(target);
    // exists() follows a link, so a dangling link reads as missing; isSymLink still lets it be
    // removed instead of reported as absent.
    if (path.empty() || (!info.exists() && !info.isSymLink())) {
        return fileError(__func__, "no such file: " + path);
    }
    // A link is removed itself: following it into a folder would empty the folder it points to.
    const bool removed =
        (info.isDir() && !info.isSymLink()) ? QDir(target).removeRecursively() : QFile::remove(target);
    if (!removed) {
        return fileError(__func__, "cannot remove " + path);
    }
    return success(__func__);
}

std::string IDMFileProvider::AppendPathComponent(const std::string& folder, const std::string& name)
{
    std::string base = folder;
    // Trailing slashes are dropped but a lone "/" is kept, so the root stays the root.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    // Leading slashes of the name are dropped. Examples: ("/a//", "/b") gives "/a/b"; ("/", "x")
    // gives "/x"; ("", "x") gives "x"; ("a", "///") gives "a".
    std::string::size_type first = name.find_first_not_of('/');
    const std::string tail = first == std::string::npos ? std::string() : name.substr(first);
    if (tail.empty()) {
        return base;
    }
    if (base.empty()) {
        return tail;
    }
    // base ends in a slash here only when it is the root "/", which already supplies the
    // separator.
    return base.back() == '/' ? base + tail : base + '/' + tail;
}

} // namespace Drummel
