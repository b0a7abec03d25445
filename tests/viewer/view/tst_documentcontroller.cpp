#include "documentviewfixture.h"
#include "documentviewtestaccess.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "model/page.h"
#include "printedfiles.h"
#include "settings/settings.h"
#include "testfiles.h"
#include "view/documentcontroller.h"

#include <poppler-qt6.h>

#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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

// Edits held by form-field editors, as a view's page items hold them.
class FakePendingWrites : public DocumentController::PendingWrites
{
public:
    void finishWrites() override
    {
        ++finished;
        unwritten = false;
    }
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
        QVERIFY(m_dir.isValid());
        leaftest::resetViewerSettings();
    }

    void pagesShareTheDocument()
    {
        auto controller = std::make_unique<DocumentController>();
        QVERIFY(controller->openLoaded(m_dir.filePath(QStringLiteral("fake.pdf")),
                                       std::make_unique<FakeDocument>(3)));
        QCOMPARE(controller->numberOfPages(), 3);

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
        document.reset();
        QCOMPARE(FakePage::liveCount(), 3);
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
        controller.setPasswordPrompt([&](const QString& title, const QString&) {
            titles.append(title);
            return typed;
        });
        QCOMPARE(controller.openLoaded(m_dir.filePath(QStringLiteral("locked.pdf")),
                                       std::make_unique<FakeDocument>(spec)),
                 opened);
        QCOMPARE(titles, QStringList{QStringLiteral("Unlock locked")});
        QCOMPARE(controller.document() != nullptr, opened);
    }

    // A long document's pages beyond the first ones arrive in the background, in order, once.
    void longDocumentPagesArrive()
    {
        DocumentController controller;
        QSignalSpy arrived(&controller, &DocumentController::pagesArrived);
        QVERIFY(controller.openLoaded(m_dir.filePath(QStringLiteral("long.pdf")),
                                      std::make_unique<FakeDocument>(40)));
        QVERIFY(!controller.allPagesArrived());
        const int first = controller.arrivedPages();

        QTRY_VERIFY_WITH_TIMEOUT(controller.allPagesArrived(), 10000);
        int expected = first;
        for (const QList<QVariant>& batch : std::as_const(arrived)) {
            QCOMPARE(batch.at(0).toInt(), expected);
            expected = batch.at(1).toInt();
        }
        QCOMPARE(expected, 40);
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
        QTest::qWait(0);
        controller.close();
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
        controller.markModified();
        QVERIFY(leaftest::writeFile(filePath, leaftest::readFile(fixture("short-text.pdf"))));
        QVERIFY(controller.refresh());
        QCOMPARE(controller.numberOfPages(), 2);
        QCOMPARE(about.size(), 1);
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
        leaftest::viewerStore()->setValue(QStringLiteral("documentView/autoRefreshTimeout"), 20);

        const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("watched.pdf"));
        DocumentController controller;
        QVERIFY(controller.open(filePath));

        QSignalSpy changed(&controller, &DocumentController::documentChanged);
        {
            const DocumentController::BusyScope busy(&controller);
            QVERIFY(leaftest::writeFile(filePath, leaftest::readFile(fixture("short-text.pdf"))));
            QTest::qWait(300);
            QCOMPARE(changed.size(), 0);
            QCOMPARE(controller.numberOfPages(), 12);
        }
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

        writes.unwritten = true;
        QVERIFY(controller.hasUnsavedEdits());
        controller.markModified();
        const QString target = m_dir.filePath(QStringLiteral("with-changes.pdf"));
        QVERIFY(controller.save(target, false));
        QCOMPARE(writes.finished, 1);
        QVERIFY(controller.wasModified());
        QVERIFY(!controller.hasCopy());

        QVERIFY(controller.save(target, true));
        QCOMPARE(pageCountOf(target), 3);
        QVERIFY(!controller.wasModified());
        QVERIFY(controller.hasCopy());
        QVERIFY(controller.differsFromFile());
    }

    // A document as its file holds it is copied byte for byte; without one nothing is written.
    void saveCopyOfTheFile()
    {
        DocumentController controller;
        QString reason;
        const QString target = m_dir.filePath(QStringLiteral("copy.pdf"));
        QVERIFY(!controller.saveCopy(target, &reason));
        QCOMPARE(reason, QStringLiteral("no document is open"));
        QVERIFY(!QFileInfo::exists(target));

        QVERIFY(controller.open(fixture("rich.pdf")));
        QVERIFY(controller.saveCopy(target, &reason));
        QCOMPARE(leaftest::readFile(target), leaftest::readFile(fixture("rich.pdf")));
        QVERIFY(controller.hasCopy());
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

        auto* document = new FakeDocument(4);
        DocumentController controller;
        FakePendingWrites writes;
        controller.setPendingWrites(&writes);
        QVERIFY(controller.openLoaded(m_dir.filePath(QStringLiteral("printed.pdf")),
                                      std::unique_ptr<FakeDocument>(document)));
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
            return cancelAfter >= 0 && document->calls(FakeCall::Render) >= cancelAfter;
        };

        const auto printer = pdfPrinter(m_dir.filePath(QStringLiteral("out.pdf")), QPrinter::ScreenResolution);
        QCOMPARE(
            controller.printRange(printer.get(), vellum::PrintOptions(), fromPage, toPage, printProgress),
            printed);
        QCOMPARE(reportedRange, range);
        QCOMPARE(reportedPages, pages);
        QCOMPARE(document->calls(FakeCall::Render), int(pages.size()));
        QCOMPARE(writes.finished, 0);
        QVERIFY(!controller.isBusy());

        // print() takes the printer's range, all pages without one, and finishes the writes first.
        if (fromPage == 1 && toPage == 4 && printed) {
            document->resetCalls();
            const auto wholePrinter = pdfPrinter(m_dir.filePath(QStringLiteral("whole.pdf")), QPrinter::ScreenResolution);
            QVERIFY(controller.print(wholePrinter.get(), vellum::PrintOptions()));
            QCOMPARE(document->calls(FakeCall::Render), 4);
            QCOMPARE(writes.finished, 1);
        }
    }

private:
    QString copyOf(const char* fixtureName, const QString& name)
    {
        const QString filePath = m_dir.filePath(name);
        QFile::remove(filePath);
        return QFile::copy(fixture(fixtureName), filePath) ? filePath : QString();
    }

    QTemporaryDir m_dir;
};

QTEST_MAIN(TestDocumentController)
#include "tst_documentcontroller.moc"
