#include "recentfilemanager.h"

#include "jsonfile.h"
#include "macsecuritybookmark.h"
#include "productconstants.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace {

constexpr int kMaxFiles = 10;

// A list of paths; anything but a text in it is left out when the list is written again.
JsonFile::Fit isList(const QJsonDocument& document)
{
    if (!document.isArray()) {
        return JsonFile::Fit::None;
    }
    const QJsonArray array = document.array();
    const bool texts =
        std::all_of(array.begin(), array.end(), [](const QJsonValue& value) { return value.isString(); });
    return texts ? JsonFile::Fit::Wholly : JsonFile::Fit::Partly;
}

QString normalised(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

QString RecentFileManager::recordFilePath()
{
    const QString folder = QDir::toNativeSeparators(QDir::homePath() + ProductConstants::ProductConfigDir);
    QDir().mkpath(folder);
    return folder + QStringLiteral("recent_files.json");
}

QStringList RecentFileManager::recentFiles()
{
    const QJsonArray array = JsonFile::read(recordFilePath(), isList).document.array();
    QStringList files;
    for (const QJsonValue& value : array) {
        const QString path = value.toString();
        if (!path.isEmpty() && !files.contains(path)) {
            files.append(path);
            if (files.size() == kMaxFiles) {
                break;
            }
        }
    }
    return files;
}

bool RecentFileManager::addFile(const QString& filePath)
{
    if (filePath.isEmpty()) {
        return false;
    }
    const QString path = normalised(filePath);
    if (path.isEmpty()) {
        return false;
    }
    MacSecurityBookmark::saveBookmarkForFile(path);

    // Only the new path is looked up on disk: a stored one may lie on a mount that no longer answers, and
    // every stored path was resolved when it was added. The new path as given also matches an entry
    // stored unresolved.
    const QString given = QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
    QStringList files = recentFiles();
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        if (files.at(i) == path || files.at(i) == given) {
            files.removeAt(i);
        }
    }
    files.prepend(path);
    while (files.size() > kMaxFiles) {
        files.removeLast();
    }
    return saveRecentFiles(files);
}

bool RecentFileManager::saveRecentFiles(const QStringList& files)
{
    return JsonFile::write(recordFilePath(), QJsonDocument(QJsonArray::fromStringList(files)), isList);
}

bool RecentFileManager::clear()
{
    return saveRecentFiles({});
}
