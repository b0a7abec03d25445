/*
 * Tests DocumentController without a view: openLoaded takes a ready FakeDocument, open reads a
 * real fixture file, and observers hear documentAboutToChange and then documentChanged around each
 * swap. Shared pages keep the document alive after the controller goes; a long document's pages
 * arrive in batches through pagesArrived; refresh and the auto-refresh watch read the file again;
 * saving and printing work with the writes a PendingWrites holds. Most tests cover the private
 * copy FileSnapshot makes of an opened file, steered by the copy-at-once bound, a copy observer
 * that runs on the copying thread and a stubbed free-space query, each one restored by a scope
 * guard.
 */
#include "documentviewfixture.h"
#include "documentviewtestaccess.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "model/filesnapshot.h"
#include "model/page.h"
#include "model/pdfloader.h"
#include "printedfiles.h"
#include "settings/settings.h"
#include "testfiles.h"
#include "view/documentcontroller.h"
#include "workerpools.h"

#include <poppler-qt6.h>

#include <QDir>
#include <QMutex>
#include <QPrinter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePage;
using leaftest::fixture;
using leaftest::pageCountOf;
using leaftest::pdfPrinter;
using vellum::DocumentController;
using vellum::SharedPage;

namespace {

// Lets the window's thread copy a file at open only up to bound bytes, until the guard goes.
auto copyingAtOnceUpTo(qint64 bound)
{
    // setCopiedAtOnce returns the bound it replaces. The guard puts that bound back when the
    // caller's scope ends, so a failing QVERIFY, which returns early, cannot leave the bound
    // changed for later tests.
    const qint64 previous = vellum::Model::setCopiedAtOnce(bound);
    return qScopeGuard([previous] { vellum::Model::setCopiedAtOnce(previous); });
}

// Whether the cache folder takes reflinks of the test's files, which the window's thread makes at once.
bool makesReflinks()
{
    // A reflink makes the copy at once, so the tests that need a copy made by a worker skip on
    // such file systems.
    return leaftest::makesReflinks(vellum::Model::FileSnapshot::folder());
}

// Edits held by form-field editors, as a view's page items hold them.
class FakePendingWrites : public DocumentController::PendingWrites
{
public:
    // Counts each call and clears the flag, as finishing leaves nothing unwritten; tests read the
    // count to see whether, and how often, the controller finished writes.
    void finishWrites() override
    {
        ++finished;
        unwritten = false;
    }
    // The controller's hasUnsavedEdits follows this flag, as saveFinishesPendingWrites shows.
    bool hasUnwrittenEdits() const override { return unwritten; }

    bool unwritten = false;
    int finished = 0;
};

} // namespace

// The document controller on its own, without any view: opening, the shared pages, refreshing, the page
// fetch, saving and printing.
class TestDocumentController : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // m_dir is made once with the test object, so if it could not be made every test fails
        // here.
        QVERIFY(m_dir.isValid());
        leaftest::resetViewerSettings();
    }

    void pagesShareTheDocument()
    {
        // Held by a unique_ptr so the controller can be destroyed while shares are still alive.
        auto controller = std::make_unique<DocumentController>();
        QVERIFY(controller->openLoaded(m_dir.filePath(QStringLiteral("fake.pdf")),
                                       std::make_unique<FakeDocument>(3)));
        QCOMPARE(controller->numberOfPages(), 3);

        // Read first, so that only documents this test destroys early could change the count.
        const int destroyedEarly = FakeDocument::destroyedBeforeTheirPages();
        SharedPage page = controller->sharedPage(1);
        QCOMPARE(page.get(), controller->pages().at(1));
        std::shared_ptr<const vellum::Model::Document> document = controller->sharedDocument();
        QCOMPARE(document.get(), controller->document());

        // A share keeps the whole document: every page, and the document after them.
        controller.reset();
        QCOMPARE(FakeDocument::liveCount(), 1);
        QCOMPARE(FakePage::liveCount(), 3);
        QCOMPARE(static_cast<const FakePage*>(page.get())->index(), 1);
        // Dropping the document's share still leaves all pages alive, held by the page's share.
        document.reset();
        QCOMPARE(FakePage::liveCount(), 3);
        // The last share frees the pages and the document together; the unchanged count shows the
        // document went after its pages.
        page.reset();
        QCOMPARE(FakeDocument::liveCount(), 0);
        QCOMPARE(FakePage::liveCount(), 0);
        QCOMPARE(FakeDocument::destroyedBeforeTheirPages(), destroyedEarly);
    }

    // Observers let go of the old pages while they still exist, and find the new ones in place.
    void observersFollowTheDocument()
    {
        DocumentController controller;
        QVERIFY(controller.openLoaded(m_dir.filePath(QStringLiteral("a.pdf")),
                                      std::make_unique<FakeDocument>(2)));
        const vellum::Model::Document* first = controller.document();

        QList<QString> events;
        // The handlers check the state when each signal is emitted: at documentAboutToChange the
        // old document is still current and both fakes are alive; by documentChanged the old one
        // is gone.
        connect(&controller, &DocumentController::documentAboutToChange, this,
                [&](bool refreshed, int numberOfPages) {
                    QCOMPARE(controller.document(), first);
                    QCOMPARE(FakeDocument::liveCount(), 2);
                    events.append(QStringLiteral("about %1 %2").arg(refreshed).arg(numberOfPages));
                });
        connect(&controller, &DocumentController::documentChanged, this, [&](bool refreshed) {
            QCOMPARE(FakeDocument::liveCount(), 1);
            QCOMPARE(controller.numberOfPages(), 5);
            QCOMPARE(controller.fileInfo().fileName(), QStringLiteral("b.pdf"));
            events.append(QStringLiteral("changed %1").arg(refreshed));
        });

        QVERIFY(controller.openLoaded(m_dir.filePath(QStringLiteral("b.pdf")),
                                      std::make_unique<FakeDocument>(5)));
        // For an open, refreshed is false and the new page count, 5, comes with the first signal.
        QCOMPARE(events, (QList<QString>{QStringLiteral("about 0 5"), QStringLiteral("changed 0")}));

        // A document that cannot be shown leaves the open one alone.
        QVERIFY(!controller.openLoaded(m_dir.filePath(QStringLiteral("c.pdf")), nullptr));
        QVERIFY(!controller.openLoaded(m_dir.filePath(QStringLiteral("c.pdf")),
                                       std::make_unique<FakeDocument>(0)));
        QCOMPARE(events.size(), 2);
        QCOMPARE(controller.numberOfPages(), 5);
    }

    void lockedDocumentAsksForItsPassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opened");

        QTest::newRow("right") << QStringLiteral("secret") << true;
        QTest::newRow("wrong") << QStringLiteral("guess") << false;
        QTest::newRow("cancelled") << QString() << false;
    }

    void lockedDocumentAsksForItsPassword()
    {
        QFETCH(QString, typed);
        QFETCH(bool, opened);

        FakeDocumentSpec spec;
        spec.pages.append(leaftest::FakePageSpec());
        spec.password = QStringLiteral("secret");

        DocumentController controller;
        QStringList titles;
        // The prompt records each title it is shown and answers with the row's text.
        controller.setPasswordPrompt([&](const QString& title, const QString&) {
            titles.append(title);
            return typed;
        });
        QCOMPARE(controller.openLoaded(m_dir.filePath(QStringLiteral("locked.pdf")),
                                       std::make_unique<FakeDocument>(spec)),
                 opened);
        // There is one prompt whatever the answer, so a wrong password is not asked for again. The
        // title is built from the file's base name.
        QCOMPARE(titles, QStringList{QStringLiteral("Unlock locked")});
        QCOMPARE(controller.document() != nullptr, opened);
    }

    // A long document's pages beyond the first ones arrive in the background, in order, once.
    void longDocumentPagesArrive()
    {
        DocumentController controller;
        // The spy is made before opening, so batches emitted while openLoaded runs are caught too.
        QSignalSpy arrived(&controller, &DocumentController::pagesArrived);
        QVERIFY(controller.openLoaded(m_dir.filePath(QStringLiteral("long.pdf")),
                                      std::make_unique<FakeDocument>(40)));
        QVERIFY(!controller.allPagesArrived());
        // Pages below this count came with the open, so the first batch must start here.
        const int first = controller.arrivedPages();

        QTRY_VERIFY_WITH_TIMEOUT(controller.allPagesArrived(), 10000);
        int expected = first;
        // Each batch carries a start and an end. Every start must equal the previous end, so the
        // batches join up without repeats and finish at page 40.
        for (const QList<QVariant>& batch : std::as_const(arrived)) {
            QCOMPARE(batch.at(0).toInt(), expected);
            expected = batch.at(1).toInt();
        }
        QCOMPARE(expected, 40);
        // Every page, once it has arrived, has the size the fake gives.
        for (const vellum::Model::Page* page : controller.pages()) {
            QCOMPARE(page->size(), QSizeF(612.0, 792.0));
        }
    }

    // A batch still queued for a document that went is dropped.
    void closedDocumentDropsItsArrivals()
    {
        DocumentController controller;
        QSignalSpy arrived(&controller, &DocumentController::pagesArrived);
        QVERIFY(controller.openLoaded(m_dir.filePath(QStringLiteral("long.pdf")),
                                      std::make_unique<FakeDocument>(40)));
        // Lets the fetch begin before the close.
        QTest::qWait(0);
        controller.close();
        // Waits until every fake page is freed; sending the posted events then delivers any batch
        // that was still queued, which the spy would see if it were emitted.
        QTRY_COMPARE(FakePage::liveCount(), 0);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(arrived.size(), 0);
        QCOMPARE(controller.numberOfPages(), 0);
    }

    void refreshReadsTheFileAgain()
    {
        const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("refreshed.pdf"));
        DocumentController controller;
        QVERIFY(controller.open(filePath));
        QCOMPARE(controller.numberOfPages(), 12);

        QSignalSpy about(&controller, &DocumentController::documentAboutToChange);
        QSignalSpy changed(&controller, &DocumentController::documentChanged);
        // Marked modified before the refresh, so the test can check that the refresh clears the
        // mark.
        controller.markModified();
        QVERIFY(leaftest::writeFile(filePath, leaftest::readFile(fixture("short-text.pdf"))));
        QVERIFY(controller.refresh());
        QCOMPARE(controller.numberOfPages(), 2);
        QCOMPARE(about.size(), 1);
        // A refresh sends refreshed as true with the new page count of 2.
        QCOMPARE(about.at(0), (QList<QVariant>{true, 2}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
        QVERIFY(!controller.wasModified());
        QVERIFY(!controller.differsFromFile());

        // A file that no longer loads keeps the document.
        QVERIFY(leaftest::writeFile(filePath, QByteArray("not a document")));
        QVERIFY(!controller.refresh());
        QCOMPARE(controller.numberOfPages(), 2);
        QVERIFY(controller.differsFromFile());
    }

    // The watch refreshes by itself, and waits for opening or printing in progress.
    void watchedFileRefreshes()
    {
        vellum::Settings::instance()->documentView().setAutoRefresh(true);
        // A 20 ms timeout makes the watch react quickly in the test.
        leaftest::viewerStore()->setValue(QStringLiteral("documentView/autoRefreshTimeout"), 20);

        const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("watched.pdf"));
        DocumentController controller;
        QVERIFY(controller.open(filePath));

        QSignalSpy changed(&controller, &DocumentController::documentChanged);
        {
            // While BusyScope lives the refresh waits; 300 ms is well past the 20 ms timeout.
            const DocumentController::BusyScope busy(&controller);
            QVERIFY(leaftest::writeFile(filePath, leaftest::readFile(fixture("short-text.pdf"))));
            QTest::qWait(300);
            QCOMPARE(changed.size(), 0);
            QCOMPARE(controller.numberOfPages(), 12);
        }
        // Once the scope ends, the refresh that was held back runs.
        QTRY_COMPARE_WITH_TIMEOUT(controller.numberOfPages(), 2, 10000);
        QCOMPARE(changed.size(), 1);
    }

    // Saving finishes the writes the editors hold first; only a copy with the changes clears the mark.
    void saveFinishesPendingWrites()
    {
        DocumentController controller;
        FakePendingWrites writes;
        controller.setPendingWrites(&writes);
        QVERIFY(controller.open(fixture("rich.pdf")));
        QVERIFY(!controller.hasUnsavedEdits());

        // Unwritten edits count as unsaved even before markModified is called.
        writes.unwritten = true;
        QVERIFY(controller.hasUnsavedEdits());
        controller.markModified();
        const QString target = m_dir.filePath(QStringLiteral("with-changes.pdf"));
        // Saving with the second argument false still finishes the writes once, but keeps the
        // modified mark and makes no copy; with true the changes are written, the mark is cleared
        // and hasCopy is set.
        QVERIFY(controller.save(target, false));
        QCOMPARE(writes.finished, 1);
        QVERIFY(controller.wasModified());
        QVERIFY(!controller.hasCopy());

        QVERIFY(controller.save(target, true));
        QCOMPARE(pageCountOf(target), 3);
        QVERIFY(!controller.wasModified());
        QVERIFY(controller.hasCopy());
        // The saved copy holds changes the opened file does not, so the controller now differs
        // from its file.
        QVERIFY(controller.differsFromFile());
    }

    // A document as its file holds it is copied byte for byte; without one nothing is written.
    void saveCopyOfTheFile()
    {
        DocumentController controller;
        QString reason;
        const QString target = m_dir.filePath(QStringLiteral("copy.pdf"));
        // With nothing open, saveCopy fails, gives its reason and creates no file.
        QVERIFY(!controller.saveCopy(target, &reason));
        QCOMPARE(reason, QStringLiteral("no document is open"));
        QVERIFY(!QFileInfo::exists(target));

        QVERIFY(controller.open(fixture("rich.pdf")));
        QVERIFY(controller.saveCopy(target, &reason));
        // The copy is byte for byte equal to the fixture file.
        QCOMPARE(leaftest::readFile(target), leaftest::readFile(fixture("rich.pdf")));
        QVERIFY(controller.hasCopy());
    }

    // Where no reflink can be taken only a small file is copied before it opens: a larger one opens from
    // its file, a worker copies it, and the copy takes the file's place under the same document, which the
    // file's changes then no longer reach.
    void aDocumentReadFromItsFileSwitchesToItsCopy_data()
    {
        // copiedAtOnce is the byte bound for copying on the window's thread; the row names put 1
        // KiB below the fixture's size and 16 MiB above it.
        QTest::addColumn<qint64>("copiedAtOnce");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("larger than the window's thread copies") << qint64(1024) << false;
        QTest::newRow("small enough to copy at once") << (qint64(16) << 20) << true;
    }

    void aDocumentReadFromItsFileSwitchesToItsCopy()
    {
        QFETCH(qint64, copiedAtOnce);
        QFETCH(bool, atOnce);
        if (makesReflinks()) {
            QSKIP("this file system makes reflinks");
        }
        const auto restoreBound = copyingAtOnceUpTo(copiedAtOnce);
        const QString file = m_dir.filePath(QStringLiteral("switches.pdf"));
        const QByteArray bytes = leaftest::readFile(fixture("text-12pages.pdf"));
        QVERIFY(leaftest::writeFile(file, bytes));
        QList<QThread*> copiers;
        QMutex copiersMutex;
        // Records which thread made each copy, under a mutex, because the observer runs on the
        // copying thread.
        vellum::Model::FileSnapshot::setCopyObserver([&] {
            const QMutexLocker locker(&copiersMutex);
            copiers.append(QThread::currentThread());
        });
        const auto restore = qScopeGuard([] { vellum::Model::FileSnapshot::setCopyObserver({}); });
        DocumentController controller;
        QSignalSpy taken(&controller, &DocumentController::snapshotTaken);
        QSignalSpy changed(&controller, &DocumentController::documentChanged);

        QVERIFY(controller.open(file));
        // Copied at once: the snapshot is in place when open returns, the window's thread made it,
        // and there is no copy still to come.
        if (atOnce) {
            QVERIFY(!controller.takingSnapshot());
            QCOMPARE(changed.size(), 1);
            const QMutexLocker locker(&copiersMutex);
            QCOMPARE(copiers, QList<QThread*>{QThread::currentThread()});
        } else {
            // The copy is made, and takes over, on a worker: the window hears of it later.
            QVERIFY(controller.takingSnapshot());
            // The first argument of snapshotTaken says whether a copy took over.
            QVERIFY(taken.wait(60000));
            QCOMPARE(taken.constFirst().constFirst().toBool(), true);
            QVERIFY(!controller.takingSnapshot());
            {
                const QMutexLocker locker(&copiersMutex);
                QCOMPARE(copiers.size(), 1);
                QVERIFY(copiers.constFirst() != QThread::currentThread());
            }
            // Not opened again: the same document reads the copy.
            QCOMPARE(changed.size(), 1);
        }
        // Either way, the document's source now reads the controller's snapshot and is in the Copy
        // state.
        QVERIFY(controller.document()->source()->snapshot() != nullptr);
        QCOMPARE(controller.snapshot(), controller.document()->source()->snapshot());
        QCOMPARE(controller.document()->source()->state(), vellum::Model::DocumentSource::State::Copy);
        QCOMPARE(controller.numberOfPages(), 12);

        // A rewrite in place is noticed as Rewritten, yet saveCopy still writes the original
        // bytes, taken from the copy.
        QVERIFY(leaftest::writeInPlace(file, leaftest::readFile(fixture("short-text.pdf"))));
        QCOMPARE(controller.fileChange(), vellum::FileChange::Rewritten);
        const QString target = m_dir.filePath(QStringLiteral("switched-copy.pdf"));
        QVERIFY(controller.saveCopy(target));
        QCOMPARE(leaftest::readFile(target), bytes);
    }

    // What another program does to the file while it is copied (here: just before), with and without
    // edits made before the copy is complete. A file written into leaves the document on it, and no copy
    // is written from it, for a true reason; a file only touched, or whose name went (deleted, renamed
    // over), still holds what was loaded, as the document holds it open.
    void changesBeforeTheCopyIsComplete_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("copied");
        // Each change comes with whether a copy is still expected; only other content written into
        // the file prevents one.
        const QList<QPair<const char*, bool>> changes = {
            {"touched", true},
            {"same bytes written in place", true},
            {"other content in place", false},
            {"another file renamed over it", true},
            {"deleted", true},
        };
        // Each change makes two rows: one without and one with markModified before the copy is
        // complete.
        for (const auto& [change, copied] : changes) {
            QTest::newRow(change) << QString::fromLatin1(change) << false << copied;
            QTest::addRow("%s, after edits", change) << QString::fromLatin1(change) << true << copied;
        }
    }

    void changesBeforeTheCopyIsComplete()
    {
        QFETCH(QString, change);
        QFETCH(bool, edit);
        QFETCH(bool, copied);
        // A bound of zero sends every copy to a worker, so the observer runs there before the copy
        // reads the file.
        const auto restoreBound = copyingAtOnceUpTo(0);
        if (makesReflinks()) {
            QSKIP("this file system makes reflinks");
        }
        const QString file = m_dir.filePath(QStringLiteral("changing.pdf"));
        // Each row starts with no file, as earlier rows may have replaced or removed it.
        QFile::remove(file);
        const QByteArray bytes = leaftest::readFile(fixture("text-12pages.pdf"));
        const QByteArray other = leaftest::readFile(fixture("short-text.pdf"));
        QVERIFY(leaftest::writeFile(file, bytes));
        // The modification time before any change; the touched row moves it a minute later.
        const QDateTime modified = QFileInfo(file).lastModified();
        // Atomic because the observer sets it on the copying thread.
        std::atomic<bool> changedOk{false};
        // On the copying thread, before it reads a byte.
        vellum::Model::FileSnapshot::setCopyObserver([&] {
            if (change == QLatin1String("touched")) {
                changedOk = leaftest::setModified(file, modified.addSecs(60));
            } else if (change == QLatin1String("same bytes written in place")) {
                changedOk = leaftest::writeInPlace(file, bytes);
            } else if (change == QLatin1String("other content in place")) {
                changedOk = leaftest::writeInPlace(file, other);
            } else if (change == QLatin1String("another file renamed over it")) {
                changedOk = leaftest::renameOver(file, other);
            } else {
                changedOk = QFile::remove(file);
            }
        });
        const auto restore = qScopeGuard([] { vellum::Model::FileSnapshot::setCopyObserver({}); });
        DocumentController controller;
        FakePendingWrites writes;
        controller.setPendingWrites(&writes);
        QSignalSpy taken(&controller, &DocumentController::snapshotTaken);

        QVERIFY(controller.open(file));
        const vellum::Model::Document* opened = controller.document();
        if (edit) {
            controller.markModified();
        }
        // Waits for the copy's outcome; changedOk then confirms that the row's change really
        // happened.
        QVERIFY(taken.wait(60000));
        QVERIFY(changedOk);

        // The copy of what was loaded takes over under the same document, edits or not.
        QCOMPARE(controller.snapshot() != nullptr, copied);
        QCOMPARE(taken.constFirst().constFirst().toBool(), copied);
        // The document object is the same one in every row, so nothing was loaded again.
        QCOMPARE(controller.document(), opened);
        QCOMPARE(controller.numberOfPages(), 12);

        const QString target = m_dir.filePath(QStringLiteral("copy.pdf"));
        QFile::remove(target);
        QString reason;
        vellum::SaveError error = vellum::SaveError::None;
        // saveCopy succeeds exactly when a copy took over. The saved file then has the 12 pages
        // that were loaded, and without edits it is byte for byte the original.
        const bool saved = controller.saveCopy(target, &reason, &error);
        QCOMPARE(saved, copied);
        if (copied) {
            QCOMPARE(pageCountOf(target), 12);
            if (!edit) {
                QCOMPARE(leaftest::readFile(target), bytes);
            }
        } else {
            // Otherwise saveCopy fails with SourceChanged and a reason that names the write, and
            // no target file is left.
            QCOMPARE(error, vellum::SaveError::SourceChanged);
            QVERIFY2(reason.contains(QStringLiteral("written into the file after it was opened")),
                     qPrintable(reason));
            QVERIFY(!QFileInfo::exists(target));
        }
    }

    // The copy takes over under the document itself, also while opening or printing is in progress and
    // with edits typed meanwhile: no page is made again and no edit is lost.
    void theCopyTakesOverUnderTheSameDocument_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("no edits") << false;
        QTest::newRow("edits typed meanwhile") << true;
    }

    void theCopyTakesOverUnderTheSameDocument()
    {
        QFETCH(bool, edit);
        const auto restoreBound = copyingAtOnceUpTo(0);
        if (makesReflinks()) {
            QSKIP("this file system makes reflinks");
        }
        const QString file = m_dir.filePath(QStringLiteral("busy.pdf"));
        QVERIFY(leaftest::writeFile(file, leaftest::readFile(fixture("text-12pages.pdf"))));
        DocumentController controller;
        FakePendingWrites writes;
        controller.setPendingWrites(&writes);
        QSignalSpy taken(&controller, &DocumentController::snapshotTaken);
        QSignalSpy about(&controller, &DocumentController::documentAboutToChange);
        QVERIFY(controller.open(file));
        const vellum::Model::Document* opened = controller.document();
        // The page list is kept to show that no page is made again when the copy takes over.
        const QList<vellum::Model::Page*> pages = controller.pages();
        {
            // The copy completes while the controller is busy and, in one row, while edits are
            // unwritten.
            DocumentController::BusyScope busy(&controller);
            writes.unwritten = edit;
            QVERIFY(taken.wait(60000));
        }
        QCOMPARE(taken.constFirst().constFirst().toBool(), true);
        QCOMPARE(controller.document(), opened);
        QCOMPARE(controller.pages(), pages);
        // Only the open emitted documentAboutToChange; the copy taking over emitted none.
        QCOMPARE(about.size(), 1);
        // Edits that were unwritten before the switch are still unsaved after it.
        QCOMPARE(controller.hasUnsavedEdits(), edit);
        QVERIFY(controller.snapshot() != nullptr);
    }

    // A copy that does not fit in the room left on the cache's disk is not begun: the document goes on
    // reading its file, still saves what was opened, and the log says why.
    void aFullDiskStartsNoCopy()
    {
        const auto restoreBound = copyingAtOnceUpTo(0);
        if (makesReflinks()) {
            QSKIP("this file system makes reflinks, which take no room");
        }
        const QString file = m_dir.filePath(QStringLiteral("full.pdf"));
        const QByteArray bytes = leaftest::readFile(fixture("text-12pages.pdf"));
        QVERIFY(leaftest::writeFile(file, bytes));
        // The stub reports no free space; setFreeSpaceQuery returns the query it replaced, which
        // the guard puts back.
        const auto system = vellum::Model::FileSnapshot::setFreeSpaceQuery([](int) { return qint64(0); });
        const auto restore =
            qScopeGuard([system] { vellum::Model::FileSnapshot::setFreeSpaceQuery(system); });
        std::atomic<int> copies{0};
        vellum::Model::FileSnapshot::setCopyObserver([&copies] { ++copies; });
        const auto restoreObserver = qScopeGuard([] { vellum::Model::FileSnapshot::setCopyObserver({}); });
        DocumentController controller;
        QSignalSpy taken(&controller, &DocumentController::snapshotTaken);
        // The whole warning must match. QTest also fails the test if the warning is never logged.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^No private copy of .*full.pdf could be made: the cache's disk "
                                             "has no room for a copy of [0-9]+ bytes - the document goes on "
                                             "reading its file$"));

        QVERIFY(controller.open(file));
        QVERIFY(taken.wait(60000));

        QCOMPARE(taken.constFirst().constFirst().toBool(), false);
        // No copy was started, and the cache folder has no file left in it.
        QCOMPARE(copies.load(), 0);
        QVERIFY(controller.snapshot() == nullptr);
        QCOMPARE(controller.source()->state(), vellum::Model::DocumentSource::State::File);
        QCOMPARE(QDir(vellum::Model::FileSnapshot::folder()).entryList(QDir::Files), QStringList());
        const QString target = m_dir.filePath(QStringLiteral("full-copy.pdf"));
        // saveCopy still works, from the file itself, which is unchanged here.
        QVERIFY(controller.saveCopy(target));
        QCOMPARE(leaftest::readFile(target), bytes);
    }

    // A tab closed while its file is copied ends the copy, which leaves nothing behind and reports nothing.
    void closingEndsTheCopy()
    {
        const auto restoreBound = copyingAtOnceUpTo(0);
        if (makesReflinks()) {
            QSKIP("this file system makes reflinks");
        }
        const QString file = m_dir.filePath(QStringLiteral("closed.pdf"));
        QVERIFY(leaftest::writeFile(file, leaftest::readFile(fixture("text-12pages.pdf"))));
        // started tells the test that the copy has begun; closed holds the copy until the
        // controller has been closed.
        QSemaphore started;
        QSemaphore closed;
        vellum::Model::FileSnapshot::setCopyObserver([&] {
            started.release();
            // Bounded only against a hang.
            closed.tryAcquire(1, 60000);
        });
        const auto restore = qScopeGuard([] { vellum::Model::FileSnapshot::setCopyObserver({}); });
        auto controller = std::make_unique<DocumentController>();
        QSignalSpy taken(controller.get(), &DocumentController::snapshotTaken);
        QVERIFY(controller->open(file));
        QVERIFY(started.tryAcquire(1, 60000));
        const QString folder = vellum::Model::FileSnapshot::folder();
        // While the copy is held, exactly one file exists in the cache folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);

        controller->close();
        // close stops taking the snapshot at once, though the worker is still held.
        QVERIFY(!controller->takingSnapshot());
        closed.release();

        // Once released, the worker removes its file. Waiting for the background pool and then
        // handling events shows that no snapshotTaken was sent.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files).isEmpty(), 60000);
        QVERIFY(vellum::WorkerPools::waitForDone(vellum::WorkerPools::background(), 60000));
        QCoreApplication::processEvents();
        QCOMPARE(taken.size(), 0);
    }

    void printFollowsTheRangeAndProgress_data()
    {
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<int>("toPage");
        QTest::addColumn<int>("cancelAfter");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<QList<int>>("range");
        QTest::addColumn<QList<int>>("pages");

        // The range as a progress dialog's, of indexes from 0, and every page's index as it prints.
        QTest::newRow("whole") << 1 << 4 << -1 << true << QList<int>{0, 4} << QList<int>{0, 1, 2, 3};
        QTest::newRow("clamped") << -3 << 9 << -1 << true << QList<int>{0, 4} << QList<int>{0, 1, 2, 3};
        QTest::newRow("inner") << 2 << 3 << -1 << true << QList<int>{1, 3} << QList<int>{1, 2};
        QTest::newRow("empty") << 3 << 2 << -1 << true << QList<int>{} << QList<int>{};
        QTest::newRow("cancelled") << 1 << 4 << 2 << false << QList<int>{0, 4} << QList<int>{0, 1};
    }

    void printFollowsTheRangeAndProgress()
    {
        QFETCH(int, fromPage);
        QFETCH(int, toPage);
        QFETCH(int, cancelAfter);
        QFETCH(bool, printed);
        QFETCH(QList<int>, range);
        QFETCH(QList<int>, pages);

        // A raw pointer is kept to read the call counts; the controller takes ownership of the
        // document.
        auto* document = new FakeDocument(4);
        DocumentController controller;
        FakePendingWrites writes;
        controller.setPendingWrites(&writes);
        QVERIFY(controller.openLoaded(m_dir.filePath(QStringLiteral("printed.pdf")),
                                      std::unique_ptr<FakeDocument>(document)));
        // The counts start again after opening, so only the calls made by printing are counted.
        document->resetCalls();

        QList<int> reportedRange;
        QList<int> reportedPages;
        DocumentController::PrintProgress printProgress;
        printProgress.begin = [&](int fromIndex, int toIndex) {
            reportedRange = {fromIndex, toIndex};
        };
        printProgress.page = [&](int index) {
            reportedPages.append(index);
        };
        printProgress.canceled = [&] {
            // Cancels once the render count reaches cancelAfter; -1 never cancels.
            return cancelAfter >= 0 && document->calls(FakeCall::Render) >= cancelAfter;
        };

        const auto printer =
            pdfPrinter(m_dir.filePath(QStringLiteral("out.pdf")), QPrinter::ScreenResolution);
        QCOMPARE(
            controller.printRange(printer.get(), vellum::PrintOptions(), fromPage, toPage, printProgress),
            printed);
        QCOMPARE(reportedRange, range);
        QCOMPARE(reportedPages, pages);
        // One render for each page printed, and none beyond a cancel.
        QCOMPARE(document->calls(FakeCall::Render), int(pages.size()));
        // printRange does not finish the pending writes; print, below, does.
        QCOMPARE(writes.finished, 0);
        // The controller is no longer busy when printing returns, whether it was cancelled or not.
        QVERIFY(!controller.isBusy());

        // print() takes the printer's range, all pages without one, and finishes the writes first.
        if (fromPage == 1 && toPage == 4 && printed) {
            document->resetCalls();
            const auto wholePrinter =
                pdfPrinter(m_dir.filePath(QStringLiteral("whole.pdf")), QPrinter::ScreenResolution);
            QVERIFY(controller.print(wholePrinter.get(), vellum::PrintOptions()));
            QCOMPARE(document->calls(FakeCall::Render), 4);
            QCOMPARE(writes.finished, 1);
        }
    }

private:
    // Removes any older file first, since QFile::copy does not overwrite an existing one; returns
    // an empty path if the copy fails.
    QString copyOf(const char* fixtureName, const QString& name)
    {
        const QString filePath = m_dir.filePath(name);
        QFile::remove(filePath);
        return QFile::copy(fixture(fixtureName), filePath) ? filePath : QString();
    }

    // One temporary folder serves the whole test object and is deleted with it.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestDocumentController)
#include "tst_documentcontroller.moc"
