#ifndef BOOKMARKMANAGER_H
#define BOOKMARKMANAGER_H

#include <QJsonObject>
#include <QString>

// The user's bookmarks: named pages grouped by the document's file name (without folder), kept in
// "<stem>_bookmarks.json" of the configuration folder. Nothing is held in memory: every operation
// reads the whole file and writes it back whole; entries of the wrong type are left out of a rewrite,
// after the file has been kept aside (JsonFile). GUI thread.
class BookmarkManager
{
public:
    static BookmarkManager* instance();

    // The file's root object; empty when the file is missing or holds no valid store.
    QJsonObject loadData();
    // Returns whether the file now holds the object.
    bool saveData(const QJsonObject& root);

    // Adds the bookmark unless the file already has one with this title on this page. Returns whether
    // the file holds it afterwards.
    bool addBookmark(const QString& fileName, int page, const QString& title);

    // The three-argument forms change the first bookmark of the file on that page; the forms with the
    // current title change exactly that bookmark, for files with several bookmarks on one page. All
    // return whether the store found the bookmark and wrote the change.
    bool renameBookmark(const QString& fileName, int page, const QString& newTitle);
    bool renameBookmark(const QString& fileName, int page, const QString& title, const QString& newTitle);
    // Page -1 removes every bookmark of the file.
    bool removeBookmark(const QString& fileName, int page);
    bool removeBookmark(const QString& fileName, int page, const QString& title);

    void setName(const QString& stem);
    QString filePath() const;

private:
    BookmarkManager() = default;

    bool rename(const QString& fileName, int page, const QString* title, const QString& newTitle);
    bool remove(const QString& fileName, int page, const QString* title);

    QString m_name;
};

#endif // BOOKMARKMANAGER_H
