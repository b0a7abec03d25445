/*
 * Keeps bookmarks in one JSON file per stem through JsonFile, with no copy held between calls.
 * Each operation loads the file, passes it through usable() to drop malformed entries, edits the
 * list of file entries with findFile and findBookmark, then saves the whole object back. isStore
 * tells JsonFile how well a file fits, so a file whose entries usable() would drop is kept aside
 * before the rewrite. filePath builds the name from the stem set by setName, so the stem in place
 * at each call decides which file is touched.
 */
#include "bookmarkmanager.h"

#include "jsonfile.h"
#include "productconstants.h"

#include <QDir>
#include <QJsonArray>

namespace {

// The root's kBookmarks list holds file entries with kFileName and kChildren, and each child has
// kTitle and kPage.
const QString kBookmarks = QStringLiteral("bookmarks");
const QString kFileName = QStringLiteral("fileName");
const QString kChildren = QStringLiteral("children");
const QString kTitle = QStringLiteral("title");
const QString kPage = QStringLiteral("page");

// The store as the operations read and rewrite it: file entries with a name and a list of bookmarks,
// bookmarks with a title and a page. Anything else in the list is left out.
QJsonObject usable(const QJsonObject& root)
{
    // A root without the list is returned unchanged, so isStore judges it Wholly.
    if (!root.contains(kBookmarks)) {
        return root;
    }
    QJsonArray files;
    const QJsonArray stored = root.value(kBookmarks).toArray();
    for (const QJsonValue& value : stored) {
        QJsonObject entry = value.toObject();
        // A malformed entry is dropped whole: no object, no string name or no array of children;
        // {"fileName": 3} is left out.
        if (!value.isObject() || !entry.value(kFileName).isString() || !entry.value(kChildren).isArray()) {
            continue;
        }
        QJsonArray children;
        const QJsonArray bookmarks = entry.value(kChildren).toArray();
        for (const QJsonValue& bookmark : bookmarks) {
            const QJsonObject fields = bookmark.toObject();
            // Pages must be JSON numbers: a child with "page": "4" is left out, while 4 is kept.
            if (bookmark.isObject() && fields.value(kTitle).isString() && fields.value(kPage).isDouble()) {
                children.append(bookmark);
            }
        }
        entry.insert(kChildren, children);
        files.append(entry);
    }
    QJsonObject result = root;
    result.insert(kBookmarks, files);
    return result;
}

// A non-object or a non-array list is None; otherwise the result is Partly exactly when usable()
// would drop something.
JsonFile::Fit isStore(const QJsonDocument& document)
{
    if (!document.isObject()) {
        return JsonFile::Fit::None;
    }
    const QJsonObject root = document.object();
    if (root.contains(kBookmarks) && !root.value(kBookmarks).isArray()) {
        return JsonFile::Fit::None;
    }
    return usable(root) == root ? JsonFile::Fit::Wholly : JsonFile::Fit::Partly;
}

// The first bookmark on the page; with a title, the first one with that title on the page.
qsizetype findBookmark(const QJsonArray& children, int page, const QString* title)
{
    // Stored pages are compared through toInt, so a stored 4 matches page 4; a null title matches
    // any title on the page.
    for (qsizetype i = 0; i < children.size(); ++i) {
        const QJsonObject child = children.at(i).toObject();
        if (child.value(kPage).toInt() == page &&
            (title == nullptr || child.value(kTitle).toString() == *title)) {
            return i;
        }
    }
    return -1;
}

// The file's entry in the store's list of files, or -1.
qsizetype findFile(const QJsonArray& files, const QString& fileName)
{
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (files.at(i).toObject().value(kFileName).toString() == fileName) {
            return i;
        }
    }
    return -1;
}

} // namespace

BookmarkManager* BookmarkManager::instance()
{
    static BookmarkManager s_instance;
    return &s_instance;
}

QString BookmarkManager::filePath() const
{
    return QDir::homePath() + ProductConstants::ProductConfigDir + m_name + QStringLiteral("_bookmarks.json");
}

void BookmarkManager::setName(const QString& stem)
{
    m_name = stem;
}

QJsonObject BookmarkManager::loadData()
{
    return JsonFile::read(filePath(), isStore).document.object();
}

bool BookmarkManager::saveData(const QJsonObject& root)
{
    return JsonFile::write(filePath(), QJsonDocument(root), isStore);
}

bool BookmarkManager::addBookmark(const QString& fileName, int page, const QString& title)
{
    // After usable(), the saved object holds only well-formed entries, whatever else the file
    // held.
    QJsonObject root = usable(loadData());
    QJsonArray files = root.value(kBookmarks).toArray();
    const QJsonObject bookmark{{kTitle, title}, {kPage, page}};

    const qsizetype entryIndex = findFile(files, fileName);
    if (entryIndex < 0) {
        // The file's first bookmark gets a new entry at the end of the list.
        files.append(QJsonObject{{kFileName, fileName}, {kChildren, QJsonArray{bookmark}}});
    } else {
        QJsonObject entry = files.at(entryIndex).toObject();
        QJsonArray children = entry.value(kChildren).toArray();
        // A duplicate title on the same page is not added, yet the store is still saved, so the
        // result tells whether the file holds it.
        if (findBookmark(children, page, &title) < 0) {
            children.append(bookmark);
            entry.insert(kChildren, children);
            files.replace(entryIndex, entry);
        }
    }
    root.insert(kBookmarks, files);
    return saveData(root);
}

bool BookmarkManager::renameBookmark(const QString& fileName, int page, const QString& newTitle)
{
    return rename(fileName, page, nullptr, newTitle);
}

bool BookmarkManager::renameBookmark(const QString& fileName, int page, const QString& title,
                                     const QString& newTitle)
{
    return rename(fileName, page, &title, newTitle);
}

bool BookmarkManager::removeBookmark(const QString& fileName, int page)
{
    return remove(fileName, page, nullptr);
}

bool BookmarkManager::removeBookmark(const QString& fileName, int page, const QString& title)
{
    return remove(fileName, page, &title);
}

// Shared by both renameBookmark forms. A null title renames the first bookmark on the page,
// otherwise the first with that title. The file is written only when a matching entry holds a
// match; no match returns false without writing.
bool BookmarkManager::rename(const QString& fileName, int page, const QString* title, const QString& newTitle)
{
    QJsonObject root = usable(loadData());
    if (!root.contains(kBookmarks)) {
        return false;
    }
    QJsonArray files = root.value(kBookmarks).toArray();
    for (qsizetype i = 0; i < files.size(); ++i) {
        QJsonObject entry = files.at(i).toObject();
        if (entry.value(kFileName).toString() != fileName) {
            continue;
        }
        QJsonArray children = entry.value(kChildren).toArray();
        const qsizetype found = findBookmark(children, page, title);
        if (found < 0) {
            continue;
        }
        QJsonObject bookmark = children.at(found).toObject();
        bookmark.insert(kTitle, newTitle);
        children.replace(found, bookmark);
        entry.insert(kChildren, children);
        files.replace(i, entry);
        root.insert(kBookmarks, files);
        return saveData(root);
    }
    return false;
}

bool BookmarkManager::remove(const QString& fileName, int page, const QString* title)
{
    QJsonObject root = usable(loadData());
    QJsonArray files = root.value(kBookmarks).toArray();
    const qsizetype entryIndex = findFile(files, fileName);
    if (entryIndex < 0) {
        return false;
    }

    // Page -1 removes the file's whole entry, whatever title was given.
    if (page == -1) {
        files.removeAt(entryIndex);
    } else {
        QJsonObject entry = files.at(entryIndex).toObject();
        QJsonArray children = entry.value(kChildren).toArray();
        const qsizetype found = findBookmark(children, page, title);
        if (found < 0) {
            return false;
        }
        children.removeAt(found);
        // An entry left with no bookmarks is removed, so findFile no longer finds the file.
        if (children.isEmpty()) {
            files.removeAt(entryIndex);
        } else {
            entry.insert(kChildren, children);
            files.replace(entryIndex, entry);
        }
    }
    root.insert(kBookmarks, files);
    return saveData(root);
}
