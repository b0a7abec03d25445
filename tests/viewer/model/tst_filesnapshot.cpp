#include "model/filesnapshot.h"
#include "testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using leaftest::makesReflinks;
using leaftest::readFile;
using leaftest::writeFile;
using vellum::Model::FileSnapshot;
using Comparison = FileSnapshot::Comparison;

Q_DECLARE_METATYPE(FileSnapshot::Comparison)
Q_DECLARE_METATYPE(FileSnapshot::Copy)

// The private copy a document is read from: taken whole, owner-only, gone with its object or, when a
// program ended without it, at the next start; and what it tells of the file copied after every kind of
// change.

namespace {

bool isLocked(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return locked;
}

QStringList snapshotFiles()
{
    return QDir(FileSnapshot::folder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// How a take ended: with a copy that holds bytes, or with none, the reason refusal, and nothing left in
// the folder.
void checkTake(const std::shared_ptr<const FileSnapshot>& snapshot, bool taken, const QByteArray& bytes,
               const QString& reason, const QString& refusal)
{
    QCOMPARE(snapshot != nullptr, taken);
    if (taken) {
        QCOMPARE(readFile(snapshot->path()), bytes);
    } else {
        QCOMPARE(reason, refusal);
        QCOMPARE(snapshotFiles(), QStringList());
    }
}

} // namespace

class TestFileSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Never through a link a test put in the folder's place.
        if (QFileInfo(FileSnapshot::folder()).isSymLink() || !QFileInfo(FileSnapshot::folder()).isDir()) {
            QFile::remove(FileSnapshot::folder());
        }
        QDir(FileSnapshot::folder()).removeRecursively();
        QVERIFY(m_folder.isValid());
        m_file = m_folder.filePath(QStringLiteral("document.pdf"));
        QFile::remove(m_file);
        QDir().rmdir(m_file);
        // Over 128 KiB, and every 64 KiB of it different.
        m_bytes = leaftest::varyingBytes(300 * 1024);
        QVERIFY(writeFile(m_file, m_bytes));
    }

    void copiesTheFileToAnOwnerOnlyFileThatGoesWithIt()
    {
        std::shared_ptr<const FileSnapshot> snapshot = FileSnapshot::take(m_file);
        QVERIFY(snapshot != nullptr);
        const QString path = snapshot->path();
        QCOMPARE(QFileInfo(path).absolutePath(), FileSnapshot::folder());
        QCOMPARE(readFile(path), m_bytes);
        QCOMPARE(snapshot->size(), qint64(m_bytes.size()));
        QCOMPARE(QFileInfo(path).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        // The file changes; the copy does not.
        QVERIFY(leaftest::writeInPlace(m_file, QByteArray("other")));
        QCOMPARE(readFile(path), m_bytes);

        snapshot.reset();
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(snapshotFiles(), QStringList());
    }

    void whatTheFileHoldsAfterAChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Comparison>("expected");
        QTest::newRow("unchanged") << "none" << Comparison::Same;
        QTest::newRow("touched") << "touch" << Comparison::Same;
        QTest::newRow("time set back") << "time back" << Comparison::Same;
        QTest::newRow("same bytes written in place") << "same in place" << Comparison::Same;
        QTest::newRow("same bytes renamed over it") << "same renamed" << Comparison::Same;
        QTest::newRow("other bytes in place") << "other in place" << Comparison::Rewritten;
        QTest::newRow("middle changed in place, same time") << "middle in place" << Comparison::Rewritten;
        QTest::newRow("one byte more") << "grown" << Comparison::Rewritten;
        QTest::newRow("middle changed, renamed over it") << "middle renamed" << Comparison::Replaced;
        QTest::newRow("deleted and made anew") << "remade" << Comparison::Replaced;
        QTest::newRow("a folder in its place") << "folder" << Comparison::Replaced;
        QTest::newRow("a FIFO in its place") << "fifo" << Comparison::Replaced;
        QTest::newRow("deleted") << "delete" << Comparison::Gone;
    }

    void whatTheFileHoldsAfterAChange()
    {
        QFETCH(QString, change);
        QFETCH(Comparison, expected);
        const std::shared_ptr<const FileSnapshot> snapshot = FileSnapshot::take(m_file);
        QVERIFY(snapshot != nullptr);
        const QDateTime modified = QFileInfo(m_file).lastModified();
        QByteArray middle = m_bytes;
        middle[m_bytes.size() / 2] = char(~middle.at(m_bytes.size() / 2));

        if (change == QLatin1String("touch")) {
            QVERIFY(leaftest::setModified(m_file, modified.addSecs(60)));
        } else if (change == QLatin1String("time back")) {
            QVERIFY(leaftest::setModified(m_file, modified.addDays(-3)));
        } else if (change == QLatin1String("same in place")) {
            QVERIFY(leaftest::writeInPlace(m_file, m_bytes));
        } else if (change == QLatin1String("same renamed")) {
            QVERIFY(leaftest::renameOver(m_file, m_bytes));
        } else if (change == QLatin1String("other in place")) {
            QVERIFY(leaftest::writeInPlace(m_file, QByteArray("%PDF-1.4 another document")));
        } else if (change == QLatin1String("middle in place")) {
            QVERIFY(leaftest::writeInPlace(m_file, middle));
            QVERIFY(leaftest::setModified(m_file, modified));
        } else if (change == QLatin1String("grown")) {
            QVERIFY(leaftest::writeInPlace(m_file, m_bytes + '\n'));
        } else if (change == QLatin1String("middle renamed")) {
            QVERIFY(leaftest::renameOver(m_file, middle));
            QVERIFY(leaftest::setModified(m_file, modified));
        } else if (change == QLatin1String("remade")) {
            QVERIFY(QFile::remove(m_file));
            QVERIFY(writeFile(m_file, middle));
        } else if (change == QLatin1String("folder")) {
            QVERIFY(QFile::remove(m_file) && QDir().mkdir(m_file));
        } else if (change == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(m_file));
            QCOMPARE(::mkfifo(QFile::encodeName(m_file).constData(), 0600), 0);
        } else if (change == QLatin1String("delete")) {
            QVERIFY(QFile::remove(m_file));
        }

        QCOMPARE(snapshot->compareWith(m_file), expected);
        // Asked again, as the close question and a copy do, the answer holds.
        QCOMPARE(snapshot->compareWith(m_file), expected);
        QCOMPARE(readFile(snapshot->path()), m_bytes);
        if (change == QLatin1String("fifo")) {
            QFile::remove(m_file);
        }
    }

    void filesThatCannotBeCopied_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO, never waited on") << "fifo";
        QTest::newRow("canceled") << "canceled";
    }

    void filesThatCannotBeCopied()
    {
        QFETCH(QString, kind);
        QVERIFY(QFile::remove(m_file));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(m_file));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(m_file).constData(), 0600), 0);
        } else if (kind == QLatin1String("canceled")) {
            QVERIFY(writeFile(m_file, m_bytes));
        }
        QString reason;

        const std::shared_ptr<const FileSnapshot> snapshot = FileSnapshot::take(
            m_file, [] { return true; }, &reason);

        QVERIFY(snapshot == nullptr);
        QVERIFY(!reason.isEmpty());
        QCOMPARE(snapshotFiles(), QStringList());
        if (kind == QLatin1String("fifo")) {
            QFile::remove(m_file);
        }
    }

    // Where the file system makes no reflink, the window's thread takes no copy at all, and a bounded
    // copy none of a huge file: either would hold the opening for seconds. A whole copy is made off it.
    void whatIsCopiedWithoutAReflink_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<FileSnapshot::Copy>("copy");
        QTest::addColumn<bool>("taken");
        QTest::newRow("small, reflink only")
            << qint64(300 * 1024) << FileSnapshot::Copy::ReflinkOnly << false;
        QTest::newRow("small, bounded") << qint64(300 * 1024) << FileSnapshot::Copy::Bounded << true;
        QTest::newRow("small, whole") << qint64(300 * 1024) << FileSnapshot::Copy::Whole << true;
        QTest::newRow("huge, reflink only")
            << (qint64(300) << 20) << FileSnapshot::Copy::ReflinkOnly << false;
        QTest::newRow("huge, bounded") << (qint64(300) << 20) << FileSnapshot::Copy::Bounded << false;
    }

    void whatIsCopiedWithoutAReflink()
    {
        QFETCH(qint64, size);
        QFETCH(FileSnapshot::Copy, copy);
        QFETCH(bool, taken);
        if (makesReflinks(FileSnapshot::folder())) {
            QSKIP("this file system makes reflinks");
        }
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Sparse beyond the bytes written: no room taken, and no time to write it.
        QVERIFY(file.resize(size));
        file.close();
        int copies = 0;
        FileSnapshot::setCopyObserver([&copies] { ++copies; });
        const auto restore = qScopeGuard([] { FileSnapshot::setCopyObserver({}); });
        QString reason;

        const std::shared_ptr<const FileSnapshot> snapshot = FileSnapshot::take(m_file, {}, &reason, copy);

        QCOMPARE(copies, taken ? 1 : 0);
        // The huge file is not read here unless it was copied.
        checkTake(snapshot, taken, taken ? readFile(m_file) : QByteArray(), reason,
                  QStringLiteral("no reflink, and no copy of its bytes made here"));
    }

    // A copy made after the document was loaded from the file it holds open holds what was loaded only
    // while that file keeps the status it had then, whatever became of its name.
    // A file its caller knows to have been written into since it was opened gives no copy, whatever name
    // it has now; one only renamed over or deleted still holds its bytes, copied from the file held open.
    void aCopyOfAFileWrittenIntoIsNone_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("written");
        QTest::newRow("unchanged") << "none" << false;
        QTest::newRow("written into") << "none" << true;
        QTest::newRow("another file renamed over it") << "rename" << false;
        QTest::newRow("deleted") << "delete" << false;
    }

    void aCopyOfAFileWrittenIntoIsNone()
    {
        QFETCH(QString, change);
        QFETCH(bool, written);
        const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        if (change == QLatin1String("rename")) {
            QVERIFY(leaftest::renameOver(m_file, QByteArray("other")));
        } else if (change == QLatin1String("delete")) {
            QVERIFY(QFile::remove(m_file));
        }
        QString reason;

        const std::shared_ptr<const FileSnapshot> snapshot =
            FileSnapshot::takeOf(fd, {}, &reason, FileSnapshot::Copy::Whole, [written] { return written; });

        checkTake(snapshot, !written, m_bytes, reason,
                  QStringLiteral("other bytes were written into the file while it was copied"));
    }

    // The copies' folder is a store's folder: something else in its place (a link, here out to a folder of
    // the user's holding a file named like a copy; a FIFO; a file; another user's folder) is refused, and
    // neither a copy nor the start-up clean-up reaches anything outside. A folder of ours that others may
    // read (as earlier versions made it) is made the user's alone.
    void theCopiesFolderFollowsTheStoreRule_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("used");
        QTest::newRow("a link out of the cache") << "link" << false;
        QTest::newRow("a FIFO") << "fifo" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("another user's folder, 0755") << "other" << false;
        QTest::newRow("our own folder, 0755") << "ours" << true;
    }

    void theCopiesFolderFollowsTheStoreRule()
    {
        QFETCH(QString, kind);
        QFETCH(bool, used);
        const QString folder = FileSnapshot::folder();
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        QDir().rmdir(folder);
        const QString outside = m_folder.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        const QString planted = outside + QStringLiteral("/snapshot-1-abcdef.pdf");
        QVERIFY(writeFile(planted, "the user's own"));
        const QByteArray path = QFile::encodeName(folder);
        const auto cleanUp = qScopeGuard([&] {
            if (QFileInfo(folder).isSymLink() || !QFileInfo(folder).isDir()) {
                QFile::remove(folder);
            } else {
                QDir(folder).removeRecursively();
            }
        });
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(outside, folder));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == QLatin1String("file")) {
            QVERIFY(writeFile(folder, "not a folder"));
        } else {
            QCOMPARE(::mkdir(path.constData(), 0755), 0);
            QCOMPARE(::chmod(path.constData(), 0755), 0);
            if (kind == QLatin1String("other")) {
                if (::geteuid() != 0) {
                    QSKIP("giving a folder to another user takes root");
                }
                QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
            }
        }

        QString reason;
        const std::shared_ptr<const FileSnapshot> snapshot = FileSnapshot::take(m_file, {}, &reason);
        const int removed = FileSnapshot::removeStale();

        QCOMPARE(snapshot != nullptr, used);
        QCOMPARE(removed, 0);
        QCOMPARE(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("snapshot-1-abcdef.pdf")});
        QCOMPARE(readFile(planted), QByteArray("the user's own"));
        if (used) {
            QCOMPARE(readFile(snapshot->path()), m_bytes);
            struct stat status;
            QCOMPARE(::stat(path.constData(), &status), 0);
            QCOMPARE(status.st_mode & 0777, mode_t(0700));
        } else {
            QVERIFY2(!reason.isEmpty(), qPrintable(reason));
        }
    }

    // A copy that does not fit in the room left on the cache's disk is not begun.
    void aCopyThatDoesNotFitIsNotBegun()
    {
        if (makesReflinks(m_folder.path())) {
            QSKIP("this file system makes reflinks, which take no room");
        }
        const FileSnapshot::FreeSpaceQuery system =
            FileSnapshot::setFreeSpaceQuery([this](int) { return qint64(m_bytes.size()) - 1; });
        const auto restore = qScopeGuard([system] { FileSnapshot::setFreeSpaceQuery(system); });
        int copies = 0;
        FileSnapshot::setCopyObserver([&copies] { ++copies; });
        const auto restoreObserver = qScopeGuard([] { FileSnapshot::setCopyObserver({}); });
        QString reason;

        QVERIFY(FileSnapshot::take(m_file, {}, &reason, FileSnapshot::Copy::Whole) == nullptr);

        QCOMPARE(copies, 0);
        QCOMPARE(reason,
                 QStringLiteral("the cache's disk has no room for a copy of %1 bytes").arg(m_bytes.size()));
        QCOMPARE(snapshotFiles(), QStringList());

        FileSnapshot::setFreeSpaceQuery([this](int) { return qint64(m_bytes.size()); });
        QVERIFY(FileSnapshot::take(m_file, {}, &reason, FileSnapshot::Copy::Whole) != nullptr);
        QCOMPARE(copies, 1);
    }

    // Only copies that no running program holds go: a copy held by another instance (here: this one)
    // stays, and so does any file not named as a copy.
    void startUpRemovesOnlyCopiesNoProgramHolds()
    {
        const std::shared_ptr<const FileSnapshot> held = FileSnapshot::take(m_file);
        QVERIFY(held != nullptr);
        const QString folder = FileSnapshot::folder();
        const QString left = folder + QStringLiteral("/snapshot-999999-abcDEF.pdf");
        const QString other = folder + QStringLiteral("/notes.pdf");
        QVERIFY(writeFile(left, m_bytes));
        QVERIFY(writeFile(other, m_bytes));
        // A copy whose program still runs elsewhere: its lock is held by a process of its own.
        const QString busy = folder + QStringLiteral("/snapshot-1-busy01.pdf");
        QVERIFY(writeFile(busy, m_bytes));
        QProcess holder;
        holder.start(QStringLiteral("flock"), {busy, QStringLiteral("cat")});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY(isLocked(busy));

        QCOMPARE(FileSnapshot::removeStale(), 1);

        QVERIFY(!QFileInfo::exists(left));
        QVERIFY(QFileInfo::exists(other));
        QVERIFY(QFileInfo::exists(busy));
        QVERIFY(QFileInfo::exists(held->path()));
        QCOMPARE(readFile(held->path()), m_bytes);
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
    }

private:
    QTemporaryDir m_folder;
    QString m_file;
    QByteArray m_bytes;
};

QTEST_GUILESS_MAIN(TestFileSnapshot)
#include "tst_filesnapshot.moc"
