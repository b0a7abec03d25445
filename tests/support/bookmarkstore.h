#ifndef LEAF_TEST_BOOKMARKSTORE_H
#define LEAF_TEST_BOOKMARKSTORE_H

// Header-only: only tests that link the program's code include it.

#include "bookmarkmanager.h"
#include "productconstants.h"

#include <QDir>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>

namespace leaftest {

// The program's settings folder, where the bookmark store lives.
inline QString configFolder()
{
    return QDir::homePath() + ProductConstants::ProductConfigDir;
}

// Empties the settings folder, so that the bookmark store starts without a file; false when the
// folder could not be made again.
inline bool emptyConfigFolder()
{
    QDir config(configFolder());
    config.removeRecursively();
    return config.mkpath(QStringLiteral("."));
}

using Bookmarks = QList<QPair<QString, int>>; // title, page

// The bookmark store's content as (file name, its bookmarks), in stored order.
inline QList<QPair<QString, Bookmarks>> storedBookmarks()
{
    QList<QPair<QString, Bookmarks>> result;
    const QJsonArray files = BookmarkManager::instance()->loadData().value("bookmarks").toArray();
    for (const QJsonValue& file : files) {
        Bookmarks bookmarks;
        for (const QJsonValue& child : file.toObject().value("children").toArray()) {
            bookmarks.append(
                {child.toObject().value("title").toString(), child.toObject().value("page").toInt()});
        }
        result.append({file.toObject().value("fileName").toString(), bookmarks});
    }
    return result;
}

} // namespace leaftest

#endif // LEAF_TEST_BOOKMARKSTORE_H
