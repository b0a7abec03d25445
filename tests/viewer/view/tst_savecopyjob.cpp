#include "documentviewfixture.h"
#include "filefaults.h"
#include "fixtures.h"
#include "savehold.h"
#include "settings/settings.h"
#include "testfiles.h"
#include "view/documentcontroller.h"
#include "view/savecopyjob.h"
#include "workerpools.h"

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <memory>

using leaftest::filesIn;
using leaftest::fixture;
using leaftest::readFile;
using leaftest::SaveHold;
using vellum::DocumentController;
using vellum::SaveCopyJob;
using vellum::SaveError;

// A copy of a document written on a worker (DocumentController::startSaveCopy()): the document stays as it
// was while it is written, an edit made meanwhile is kept for the next copy, and a failed write tells the
// system's own reason, read on the thread that wrote.

class TestSaveCopyJob : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        leaftest::resetViewerSettings();
        m_source = m_dir.filePath(QStringLiteral("rich.pdf"));
        QFile::remove(m_source);
        QVERIFY(QFile::copy(fixture("rich.pdf"), m_source));
        m_exports = m_dir.filePath(QStringLiteral("exports"));
        QDir(m_exports).removeRecursively();
        QVERIFY(QDir().mkpath(m_exports));
        m_target = QDir(m_exports).filePath(QStringLiteral("copy.pdf"));
        // Open, with its private copy made.
        m_controller = std::make_unique<DocumentController>();
        QVERIFY(m_controller->open(m_source));
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->takingSnapshot(), 60000);
    }

    void cleanup() { m_controller.reset(); }

    // The copy is the document as the save began: while it is written the document is not opened anew,
    // and an edit made meanwhile keeps the document unsaved, for the next copy.
    void editsDuringASaveAreKeptForTheNext_data()
    {
        QTest::addColumn<bool>("editedBefore");
        QTest::addColumn<bool>("editedDuring");
        QTest::newRow("unedited, nothing during") << false << false;
        QTest::newRow("unedited, an edit during") << false << true;
        QTest::newRow("edited, nothing during") << true << false;
        QTest::newRow("edited, an edit during") << true << true;
    }

    void editsDuringASaveAreKeptForTheNext()
    {
        QFETCH(bool, editedBefore);
        QFETCH(bool, editedDuring);
        DocumentController& controller = *m_controller;
        if (editedBefore) {
            controller.markModified();
        }
        SaveHold hold;

        const std::unique_ptr<SaveCopyJob> job(controller.startSaveCopy(m_target));
        QSignalSpy finished(job.get(), &SaveCopyJob::finished);
        QVERIFY(hold.waitUntilHeld());
        QVERIFY(controller.isBusy());
        QVERIFY(!controller.refresh());
        if (editedDuring) {
            controller.markModified();
        }
        QCOMPARE(filesIn(m_exports), QStringList());
        hold.release();
        QVERIFY(finished.wait(60000));

        QCOMPARE(finished.takeFirst().value(0).toBool(), true);
        QVERIFY(job->succeeded());
        QVERIFY(!controller.isBusy());
        QCOMPARE(controller.wasModified(), editedDuring);
        QCOMPARE(controller.hasCopy(), !editedDuring);
        QCOMPARE(filesIn(m_exports), QStringList{"copy.pdf"});
        QCOMPARE(QFileInfo(m_target).size() >= QFileInfo(m_source).size(), true);
        if (!editedBefore) {
            QCOMPARE(readFile(m_target), readFile(m_source));
        }
    }

    // A write the system refuses on the worker reports the system's reason and its kind, and leaves the
    // earlier file at the name as it was, for the copy made by the library and the copy of the bytes.
    void aFailingWriteReportsItsTrueReason_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("fault");
        for (const bool edited : {false, true}) {
            const char* kind = edited ? "edited" : "unedited";
            QTest::addRow("%s, file size limit", kind) << edited << "size limit";
            QTest::addRow("%s, read-only folder", kind) << edited << "read-only";
        }
    }

    void aFailingWriteReportsItsTrueReason()
    {
        QFETCH(bool, edited);
        QFETCH(QString, fault);
        DocumentController& controller = *m_controller;
        if (edited) {
            controller.markModified();
        }
        const QByteArray earlier("an earlier export that must survive");
        QVERIFY(leaftest::writeFile(m_target, earlier));

        std::unique_ptr<SaveCopyJob> job;
        SaveError expected = SaveError::WriteFailed;
        QStringList systemTexts;
        if (fault == QLatin1String("size limit")) {
            leaftest::FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            job.reset(controller.startSaveCopy(m_target));
            job->wait();
            systemTexts << QString::fromLocal8Bit(std::strerror(EFBIG));
        } else {
            leaftest::UnwritableFolder unwritable(m_exports);
            if (!unwritable.ok()) {
                QSKIP("this file system cannot make a folder unwritable for this user");
            }
            job.reset(controller.startSaveCopy(m_target));
            QSignalSpy ended(job.get(), &SaveCopyJob::finished);
            QVERIFY(ended.wait(60000));
            expected = SaveError::FolderNotWritable;
            // The permissions refuse a user, an immutable folder the owner of every file.
            systemTexts << QString::fromLocal8Bit(std::strerror(EACCES))
                        << QString::fromLocal8Bit(std::strerror(EPERM));
        }

        QVERIFY(job->isFinished());
        QVERIFY(!job->succeeded());
        QVERIFY(!job->wasCanceled());
        QCOMPARE(job->error(), expected);
        QVERIFY2(job->reason().startsWith(m_target + QLatin1String(": ")) &&
                     (systemTexts.contains(job->reason().mid(m_target.size() + 2))),
                 qPrintable(job->reason()));
        QCOMPARE(readFile(m_target), earlier);
        QCOMPARE(filesIn(m_exports), QStringList{"copy.pdf"});
        QCOMPARE(controller.wasModified(), edited);
        QVERIFY(!controller.hasCopy());
        QVERIFY(!controller.isBusy());
    }

private:
    QTemporaryDir m_dir;
    QString m_source;
    QString m_exports;
    QString m_target;
    std::unique_ptr<DocumentController> m_controller;
};

QTEST_MAIN(TestSaveCopyJob)
#include "tst_savecopyjob.moc"
