#include "bookmarkmanager.h"

#include "bookmarkstore.h"
#include "filefaults.h"
#include "jsonstoretest.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using leaftest::json;
using leaftest::readFile;
using leaftest::writeFile;

namespace {

struct Op
{
    enum Kind
    {
        Add,
        Rename,
        RenameTitled,
        Remove,
        RemoveTitled
    };
    Kind kind;
    QString file;
    int page;
    QString title;
    QString newTitle;
    bool result;
};

Op add(const QString& file, int page, const QString& title, bool result = true)
{
    return {Op::Add, file, page, title, {}, result};
}
Op rename(const QString& file, int page, const QString& newTitle, bool result = true)
{
    return {Op::Rename, file, page, {}, newTitle, result};
}
Op renameTitled(const QString& file, int page, const QString& title, const QString& newTitle)
{
    return {Op::RenameTitled, file, page, title, newTitle, true};
}
Op remove(const QString& file, int page, bool result = true)
{
    return {Op::Remove, file, page, {}, {}, result};
}
Op removeTitled(const QString& file, int page, const QString& title)
{
    return {Op::RemoveTitled, file, page, title, {}, true};
}

bool run(const Op& op)
{
    BookmarkManager* store = BookmarkManager::instance();
    switch (op.kind) {
    case Op::Add:
        return store->addBookmark(op.file, op.page, op.title);
    case Op::Rename:
        return store->renameBookmark(op.file, op.page, op.newTitle);
    case Op::RenameTitled:
        return store->renameBookmark(op.file, op.page, op.title, op.newTitle);
    case Op::Remove:
        return store->removeBookmark(op.file, op.page);
    case Op::RemoveTitled:
        return store->removeBookmark(op.file, op.page, op.title);
    }
    return false;
}

QStringList sideCopies()
{
    return QDir(leaftest::configFolder()).entryList({QStringLiteral("_bookmarks.json.bad-*")}, QDir::Files);
}

QStringList strayFiles()
{
    return leaftest::strayFiles(leaftest::configFolder(), QStringLiteral("_bookmarks.json"));
}

// Written by hand, compact and unsorted: a rewrite by the store would change these bytes.
const QByteArray kHandWritten =
    json("{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'One','page':3},{'title':'Two','page':3}]},"
         "{'fileName':'b.wpd','children':[{'title':'B','page':1}]}]}");

} // namespace

Q_DECLARE_METATYPE(QList<Op>)

class TestBookmarkManager : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(leaftest::emptyConfigFolder());
        m_path = BookmarkManager::instance()->filePath();
        QCOMPARE(m_path, QDir(leaftest::configFolder()).filePath(QStringLiteral("_bookmarks.json")));
    }

    void operations_data()
    {
        QTest::addColumn<QByteArray>("initial"); // empty: no file
        QTest::addColumn<QList<Op>>("ops");
        QTest::addColumn<QByteArray>("expected"); // empty: the initial bytes, not rewritten

        const QString a = QStringLiteral("a.wpd");
        QTest::newRow("first bookmark creates the file")
            << QByteArray() << QList<Op>{add(a, 3, "Intro")}
            << json("{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'Intro','page':3}]}]}");
        QTest::newRow("empty file counts as no bookmarks")
            << QByteArray(" ") << QList<Op>{add(a, 3, "Intro")}
            << json("{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'Intro','page':3}]}]}");
        QTest::newRow("same title and page twice keeps one")
            << QByteArray() << QList<Op>{add(a, 3, "Intro"), add(a, 3, "Intro")}
            << json("{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'Intro','page':3}]}]}");
        QTest::newRow("same title on another page, another title on the same page")
            << QByteArray() << QList<Op>{add(a, 3, "Intro"), add(a, 4, "Intro"), add(a, 3, "Other")}
            << json("{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'Intro','page':3},"
                    "{'title':'Intro','page':4},{'title':'Other','page':3}]}]}");
        QTest::newRow("names differing in case are two files")
            << QByteArray() << QList<Op>{add("Report.wpd", 1, "x"), add("report.wpd", 1, "x")}
            << json("{'bookmarks':[{'fileName':'Report.wpd','children':[{'title':'x','page':1}]},"
                    "{'fileName':'report.wpd','children':[{'title':'x','page':1}]}]}");
        QTest::newRow("text kept as given")
            << QByteArray() << QList<Op>{add("日本.wpd", 2, "<b>a & b</b>\n  \u05e9\u05dc\u05d5\u05dd ")}
            << QByteArray("{\"bookmarks\":[{\"fileName\":\"日本.wpd\",\"children\":[{\"title\":"
                          "\"<b>a & b</b>\\n  \u05e9\u05dc\u05d5\u05dd \",\"page\":2}]}]}");
        QTest::newRow("removing the last bookmark removes the file entry")
            << kHandWritten << QList<Op>{remove("b.wpd", 1)}
            << json("{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'One','page':3},"
                    "{'title':'Two','page':3}]}]}");
        QTest::newRow("page -1 removes the file with all its bookmarks")
            << kHandWritten << QList<Op>{remove(a, -1)}
            << json("{'bookmarks':[{'fileName':'b.wpd','children':[{'title':'B','page':1}]}]}");
        QTest::newRow("rename to an empty title")
            << kHandWritten << QList<Op>{rename("b.wpd", 1, "")}
            << QByteArray(json(
                   "{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'One','page':3},"
                   "{'title':'Two','page':3}]},{'fileName':'b.wpd','children':[{'title':'','page':1}]}]}"));
        QTest::newRow("rename and remove by title pick that bookmark among several on a page")
            << kHandWritten << QList<Op>{renameTitled(a, 3, "Two", "Zwei"), removeTitled(a, 3, "One")}
            << json("{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'Zwei','page':3}]},"
                    "{'fileName':'b.wpd','children':[{'title':'B','page':1}]}]}");
        QTest::newRow("rename by page alone takes the first on the page")
            << kHandWritten << QList<Op>{rename(a, 3, "First")}
            << QByteArray(json(
                   "{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'First','page':3},"
                   "{'title':'Two','page':3}]},{'fileName':'b.wpd','children':[{'title':'B','page':1}]}]}"));

        // Two entries with one name (edited by hand): add and remove use the first; rename looks on.
        const QByteArray twice =
            json("{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'P1','page':1}]},"
                 "{'fileName':'a.wpd','children':[{'title':'P2','page':2}]}]}");
        QTest::newRow("doubled entry: add joins the first")
            << twice << QList<Op>{add(a, 2, "New")}
            << QByteArray(json(
                   "{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'P1','page':1},"
                   "{'title':'New','page':2}]},{'fileName':'a.wpd','children':[{'title':'P2','page':2}]}]}"));
        QTest::newRow("doubled entry: rename finds the page in the second")
            << twice << QList<Op>{rename(a, 2, "Renamed")}
            << json("{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'P1','page':1}]},"
                    "{'fileName':'a.wpd','children':[{'title':'Renamed','page':2}]}]}");
        QTest::newRow("doubled entry: remove looks only in the first")
            << twice << QList<Op>{remove(a, 2, false)} << QByteArray();

        QTest::newRow("rename on a page without bookmark leaves the file")
            << kHandWritten << QList<Op>{rename(a, 9, "x", false)} << QByteArray();
        QTest::newRow("rename of an unknown file leaves the file")
            << kHandWritten << QList<Op>{rename("c.wpd", 1, "x", false)} << QByteArray();
        QTest::newRow("rename without bookmarks key leaves the file")
            << json("{'other':1}") << QList<Op>{rename(a, 1, "x", false)} << QByteArray();
        QTest::newRow("remove on a page without bookmark leaves the file")
            << kHandWritten << QList<Op>{remove(a, 9, false)} << QByteArray();
        QTest::newRow("remove of an unknown file leaves the file")
            << kHandWritten << QList<Op>{remove("c.wpd", -1, false)} << QByteArray();
        QTest::newRow("rename and remove on a missing file write nothing")
            << QByteArray() << QList<Op>{rename(a, 1, "x", false), remove(a, 1, false)} << QByteArray();
    }

    void operations()
    {
        QFETCH(QByteArray, initial);
        QFETCH(QList<Op>, ops);
        QFETCH(QByteArray, expected);

        if (!initial.isEmpty()) {
            QVERIFY(writeFile(m_path, initial));
        }
        for (const Op& op : ops) {
            QCOMPARE(run(op), op.result);
        }
        if (expected.isEmpty()) {
            QCOMPARE(QFile::exists(m_path), !initial.isEmpty());
            QCOMPARE(readFile(m_path), initial);
        } else {
            const QJsonDocument wanted = QJsonDocument::fromJson(expected);
            QVERIFY(wanted.isObject());
            QCOMPARE(QJsonDocument::fromJson(readFile(m_path)), wanted);
            QCOMPARE(BookmarkManager::instance()->loadData(), wanted.object());
        }
        QCOMPARE(strayFiles(), QStringList());
    }

    void malformedFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << json("{'bookmarks':[{'fileName':'a.wpd', 'chil");
        QTest::newRow("array at the top") << json("[{'fileName':'a.wpd'}]");
        QTest::newRow("bookmarks not an array") << json("{'bookmarks':'a.wpd'}");
    }

    void malformedFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QVERIFY(writeFile(m_path, content));
        BookmarkManager* store = BookmarkManager::instance();

        QCOMPARE(store->loadData(), QJsonObject());
        QVERIFY(!store->renameBookmark("a.wpd", 1, "x"));
        QVERIFY(!store->removeBookmark("a.wpd", -1));
        QCOMPARE(readFile(m_path), content);
        QCOMPARE(sideCopies(), QStringList());

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("_bookmarks\\.json held no valid data; kept it as "
                                                ".*_bookmarks\\.json\\.bad-\\d{8}-\\d{6}"));
        QVERIFY(store->addBookmark("a.wpd", 1, "x"));
        QVERIFY(store->addBookmark("a.wpd", 2, "y"));

        const QStringList copies = sideCopies();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(QFileInfo(m_path).dir().filePath(copies.first())), content);
        QCOMPARE(store->loadData()
                     .value("bookmarks")
                     .toArray()
                     .first()
                     .toObject()
                     .value("children")
                     .toArray()
                     .size(),
                 2);
    }

    void foreignEntryIsMovedAsideUnread_data() { leaftest::addForeignEntryRows(); }

    void foreignEntryIsMovedAsideUnread()
    {
        QFETCH(int, kind);
        BookmarkManager* store = BookmarkManager::instance();
        leaftest::checkForeignEntryMovedAside(
            leaftest::ForeignEntry(kind), m_path,
            [store] {
                const QJsonObject root = store->loadData();
                return root.isEmpty() ? QByteArray() : QJsonDocument(root).toJson(QJsonDocument::Compact);
            },
            [store] { return store->addBookmark("a.wpd", 1, "x"); });
        QCOMPARE(QJsonDocument(store->loadData()),
                 QJsonDocument::fromJson(
                     json("{'bookmarks':[{'fileName':'a.wpd','children':[{'title':'x','page':1}]}]}")));
    }

    void wrongTypedEntriesAreKeptAsideBeforeARewrite()
    {
        // Dropped by a rewrite: an entry that is no object, one without a list of bookmarks, and a
        // bookmark whose page is a text.
        const QByteArray content = json("{'bookmarks':['a.wpd',{'fileName':'b.wpd','children':{'title':'B'}},"
                                        "{'fileName':'c.wpd','children':[{'title':'C','page':'3'},"
                                        "{'title':'D','page':4}]}]}");
        QVERIFY(writeFile(m_path, content));
        BookmarkManager* store = BookmarkManager::instance();
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("_bookmarks\\.json held entries of an unexpected type; kept it as "
                               ".*_bookmarks\\.json\\.bad-\\d{8}-\\d{6}"));
        QVERIFY(store->addBookmark("c.wpd", 5, "E"));
        QVERIFY(store->renameBookmark("c.wpd", 5, "F"));
        QCOMPARE(QJsonDocument(store->loadData()),
                 QJsonDocument::fromJson(
                     json("{'bookmarks':[{'fileName':'c.wpd','children':[{'title':'D','page':4},"
                          "{'title':'F','page':5}]}]}")));
        const QStringList copies = sideCopies();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(QFileInfo(m_path).dir().filePath(copies.first())), content);
    }

    void failedWriteKeepsPreviousFile_data()
    {
        QTest::addColumn<bool>("sizeLimit");
        QTest::newRow("read-only folder") << false;
        QTest::newRow("file size limit") << true;
    }

    void failedWriteKeepsPreviousFile()
    {
        QFETCH(bool, sizeLimit);
        BookmarkManager* store = BookmarkManager::instance();
        QVERIFY(store->addBookmark("a.wpd", 1, "one"));
        QVERIFY(store->addBookmark("a.wpd", 2, "two"));
        const QByteArray before = readFile(m_path);
        const QString folder = QFileInfo(m_path).absolutePath();

        {
            std::unique_ptr<leaftest::UnwritableFolder> readOnly;
            std::unique_ptr<leaftest::FileSizeLimit> limit;
            if (sizeLimit) {
                limit = std::make_unique<leaftest::FileSizeLimit>(before.size() / 2);
                QVERIFY(limit->ok());
            } else {
                readOnly = std::make_unique<leaftest::UnwritableFolder>(folder);
                if (!readOnly->ok()) {
                    QSKIP("this file system cannot make a folder unwritable for this user");
                }
            }
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write .*_bookmarks\\.json"));
            QVERIFY(!store->addBookmark("a.wpd", 3, "a longer title than the file can take"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write .*_bookmarks\\.json"));
            QVERIFY(!store->renameBookmark("a.wpd", 1, "renamed to something long enough to grow the file"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write .*_bookmarks\\.json"));
            QVERIFY(!store->removeBookmark("a.wpd", 1));
        }
        QCOMPARE(readFile(m_path), before);
        QCOMPARE(strayFiles(), QStringList());
    }

    // Two windows or program instances may lose one another's change, but the file must stay whole.
    void concurrentWritersLeaveParseableJson()
    {
        constexpr int kWriters = 4;
        constexpr int kRounds = 40;
        BookmarkManager* store = BookmarkManager::instance();
        QVERIFY(store->addBookmark("seed.wpd", 1, "seed"));

        int brokenReads = -1;
        leaftest::readWhileWriting(
            m_path, kWriters,
            [store](int w) {
                const QString file = QStringLiteral("doc%1.wpd").arg(w);
                for (int i = 0; i < kRounds; ++i) {
                    store->addBookmark(file, i, QStringLiteral("title %1").arg(i));
                    store->renameBookmark(file, i, QStringLiteral("renamed %1").arg(i));
                    if (i % 3 == 0) {
                        store->removeBookmark(file, i);
                    }
                }
            },
            [](const QJsonDocument& document) { return document.isObject(); }, &brokenReads);
        QCOMPARE(brokenReads, 0);
        QVERIFY(QJsonDocument::fromJson(readFile(m_path)).isObject());
        QCOMPARE(strayFiles(), QStringList());
    }

private:
    QString m_path;
};

QTEST_GUILESS_MAIN(TestBookmarkManager)
#include "tst_bookmarkmanager.moc"
