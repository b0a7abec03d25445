#include "fakedocument.h"
#include "fixtures.h"
#include "lockholder.h"
#include "model/pdfdocumentfactory.h"
#include "model/pdfformfield.h"
#include "view/deferredpage.h"
#include "workerpools.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using vellum::DeferredPage;

// A page that a long document makes later. The GUI thread lays it out with a provisional size and no label
// until it is made; every other use, and any question off the GUI thread, makes it first.
class TestDeferredPage : public QObject
{
    Q_OBJECT

private slots:
    void guiThreadLaysOutWithTheProvisionalSize()
    {
        FakeDocumentSpec spec;
        spec.pages = {leaftest::pageOfSize(QSizeF(400, 300))};
        spec.pages[0].label = QStringLiteral("iv");
        FakeDocument document(spec);
        DeferredPage page(&document, 0, QSizeF(300, 400), QStringLiteral("long.pdf"));

        QCOMPARE(page.size(), QSizeF(300, 400));
        QCOMPARE(page.label(), QString());
        QVERIFY(!page.hasArrived());
        QCOMPARE(document.calls(FakeCall::MakePage), 0);

        // Elsewhere the answer must be right: the page is made there.
        const auto elsewhere = vellum::WorkerPools::run(
            QThreadPool::globalInstance(), [&page] { return qMakePair(page.size(), page.label()); });
        elsewhere.join();
        QCOMPARE(elsewhere.result(), qMakePair(QSizeF(400, 300), QStringLiteral("iv")));
        QVERIFY(page.hasArrived());
        QCOMPARE(page.size(), QSizeF(400, 300));
        QCOMPARE(page.label(), QStringLiteral("iv"));
        QCOMPARE(document.calls(FakeCall::MakePage), 1);
    }

    void otherUsesMakeThePageOnce()
    {
        FakeDocumentSpec spec;
        spec.pages = {leaftest::pageOfSize(QSizeF(100, 100), {QRectF(10, 10, 20, 20)})};
        FakeDocument document(spec);
        DeferredPage page(&document, 0, QSizeF(50, 50), QStringLiteral("long.pdf"));

        QCOMPARE(page.textCharacters().size(), 1);
        QCOMPARE(page.render(72, 72, vellum::Rotation0, QRect()).size(), QSize(100, 100));
        QCOMPARE(page.resolve(), page.resolve());
        QCOMPARE(document.calls(FakeCall::MakePage), 1);
        QCOMPARE(document.livePages(), 1);
    }

    // A page the document cannot make fails that page alone, with the warning opening used to give.
    void aMissingPageIsEmpty()
    {
        FakeDocument document(2);
        DeferredPage page(&document, 7, QSizeF(50, 60), QStringLiteral("/docs/long.pdf"));

        QTest::ignoreMessage(QtWarningMsg, "No page 7 was found in document at \"/docs/long.pdf\"");
        QVERIFY(page.render(72, 72, vellum::Rotation0, QRect()).isNull());
        QVERIFY(page.hasArrived());
        QVERIFY(page.resolve() == nullptr);
        QVERIFY(page.textCharacters().isEmpty());
        QVERIFY(page.links().isEmpty());
        QCOMPARE(page.size(), QSizeF(50, 60));
    }

    // The fetch of a long document's pages is stopped with its view; one waiting for the document (a
    // render, a damaged file's page tree holding it) gives up waiting. The page is not taken for missing,
    // and its next use makes it.
    void makingThePageGivesUpWaitingForTheDocument()
    {
        std::unique_ptr<vellum::Model::Document> document(
            vellum::PdfDocumentFactory::instance()->loadDocument(leaftest::fixture("rich.pdf")));
        QVERIFY(document);
        QMutex* documentLock = nullptr;
        {
            const std::unique_ptr<vellum::Model::Page> formPage(document->page(1));
            const QList<vellum::Model::FormField*> fields = formPage->formFields();
            QVERIFY(!fields.isEmpty());
            documentLock = qobject_cast<vellum::Model::PdfFormField*>(fields.first())->documentLock();
            qDeleteAll(fields);
        }
        DeferredPage page(document.get(), 2, QSizeF(50, 60), QStringLiteral("rich.pdf"));

        std::atomic<bool> stopped{false};
        vellum::PoolWork<bool> made;
        bool endedWhileHeld = false;
        {
            leaftest::LockHolder holder(documentLock);
            made = vellum::WorkerPools::run(QThreadPool::globalInstance(), [&page, &stopped] {
                return page.resolve([&stopped] { return stopped.load(); }) != nullptr;
            });
            stopped.store(true);
            QTRY_VERIFY_WITH_TIMEOUT(made.isFinished(), 30000);
            endedWhileHeld = holder.isHolding();
        }
        QVERIFY2(endedWhileHeld, "the page waited for the document's lock after it was stopped");
        QVERIFY(!made.result());
        QVERIFY(!page.hasArrived());
        QVERIFY(page.resolve() != nullptr);
        QCOMPARE(page.size(), QSizeF(612, 792));
    }
};

QTEST_GUILESS_MAIN(TestDeferredPage)
#include "tst_deferredpage.moc"
