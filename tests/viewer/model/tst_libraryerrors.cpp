#include "logcapture.h"
#include "model/document.h"
#include "model/libraryerrors.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"
#include "pdfbuilder.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using leaftest::LogCapture;
using vellum::Model::LibraryErrors;
using vellum::Model::LibraryLock;

namespace {

// Pages whose content the library cannot read: it reports every unknown operator of every page each
// time it renders the page, as it reported broken objects without end once another file had replaced an
// open one.
QByteArray unreadablePages(int numberOfPages)
{
    QList<leaftest::PdfTextPage> pages;
    for (int page = 1; page <= numberOfPages; ++page) {
        leaftest::PdfTextPage textPage;
        textPage.lines << leaftest::PdfTextLine{QPointF(72, 700), 12, QStringLiteral("page %1").arg(page)};
        textPage.extraContent = QByteArray("bogus ").repeated(20);
        pages << textPage;
    }
    return leaftest::textPdf(pages);
}

} // namespace

class TestLibraryErrors : public QObject
{
    Q_OBJECT

private slots:
    // A document that made the library report errors without end had each line written while its lock
    // was held: they are logged after its release, the first 50 of each document, and a count of the
    // others as the document goes.
    void aFloodOfErrorsIsLoggedInModeration()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString filePath = dir.filePath(QStringLiteral("unreadable.pdf"));
        QVERIFY(leaftest::writeFile(filePath, unreadablePages(20)));
        std::unique_ptr<vellum::Model::Document> document(
            vellum::PdfDocumentFactory::instance()->loadDocument(filePath));
        QVERIFY(document != nullptr);

        {
            const LogCapture capture;
            for (int index = 0; index < 20; ++index) {
                std::unique_ptr<vellum::Model::Page> page(document->page(index));
                QVERIFY(page != nullptr);
                QVERIFY(!page->render(36, 36, vellum::Rotation0, QRect()).isNull());
            }
            const int reportedLines = int(capture.lines(QStringLiteral("bogus")).size());
            QCOMPARE(reportedLines, LibraryErrors::kLoggedLines);
        }

        const LogCapture capture;
        document.reset();
        const QStringList counted = capture.lines(QStringLiteral("were not logged"));
        QCOMPARE(counted.size(), 1);
        QVERIFY2(counted.first().startsWith(QStringLiteral("350 more errors")) &&
                     counted.first().contains(filePath),
                 qPrintable(counted.first()));
    }

    void linesWaitForTheLockToBeReleased()
    {
        QMutex lock;
        LibraryErrors::add(&lock, QStringLiteral("held.pdf"));
        const LogCapture capture(&lock);
        {
            const LibraryLock held(&lock);
            LibraryErrors::report(QStringLiteral("first error"));
            LibraryErrors::report(QStringLiteral("second error"));
            QCOMPARE(capture.lines(QStringLiteral("error")).size(), 0);
        }
        QCOMPARE(capture.lines(QStringLiteral("error")).size(), 2);
        QCOMPARE(capture.linesUnderLock(), 0);
        LibraryErrors::forget(&lock);
    }

    // Beyond the first lines, one line a minute counts those left out since the last.
    void aCountFollowsEveryInterval()
    {
        QMutex lock;
        LibraryErrors::add(&lock, QStringLiteral("flood.pdf"));
        const qint64 interval = LibraryErrors::setSummaryInterval(60 * 60 * 1000);
        const LogCapture capture;
        {
            const LibraryLock held(&lock);
            for (int i = 0; i < LibraryErrors::kLoggedLines + 30; ++i) {
                LibraryErrors::report(QStringLiteral("error %1").arg(i));
            }
        }
        for (int i = 0; i < 20; ++i) {
            const LibraryLock held(&lock);
            LibraryErrors::report(QStringLiteral("later error %1").arg(i));
        }
        QCOMPARE(capture.lines(QStringLiteral("error")).size(), LibraryErrors::kLoggedLines);
        QCOMPARE(capture.lines(QStringLiteral("were not logged")).size(), 0);

        // The interval has passed.
        LibraryErrors::setSummaryInterval(0);
        {
            const LibraryLock held(&lock);
            LibraryErrors::report(QStringLiteral("last error"));
        }
        LibraryErrors::setSummaryInterval(interval);
        QCOMPARE(
            capture.lines(QStringLiteral("51 more errors of the PDF library in flood.pdf were not logged"))
                .size(),
            1);
        LibraryErrors::forget(&lock);
        QCOMPARE(capture.lines(QStringLiteral("were not logged")).size(), 1);
    }

    // The viewer's own warnings about a document (a page it cannot find, one per page of a file
    // overwritten under it) are moderated alike and counted apart from the library's lines, as soon as
    // they come, whether the lock is held or not.
    void viewerWarningsAreModeratedApart()
    {
        QMutex lock;
        LibraryErrors::add(&lock, QStringLiteral("overwritten.pdf"));
        const LogCapture capture;
        {
            const LibraryLock held(&lock);
            for (int i = 0; i < LibraryErrors::kLoggedLines; ++i) {
                LibraryErrors::report(QStringLiteral("error %1").arg(i));
            }
            LibraryErrors::warn(&lock, QStringLiteral("No page 0 was found"));
            QCOMPARE(capture.lines(QStringLiteral("No page")).size(), 1);
        }
        for (int i = 1; i < LibraryErrors::kLoggedLines + 20; ++i) {
            LibraryErrors::warn(&lock, QStringLiteral("No page %1 was found").arg(i));
        }
        QCOMPARE(capture.lines(QStringLiteral("No page")).size(), LibraryErrors::kLoggedLines);
        QCOMPARE(capture.lines(QStringLiteral("PDF library: error")).size(), LibraryErrors::kLoggedLines);

        LibraryErrors::forget(&lock);
        QCOMPARE(capture.lines(QStringLiteral("were not logged")),
                 QStringList{"20 more warnings about overwritten.pdf were not logged"});
    }
};

QTEST_GUILESS_MAIN(TestLibraryErrors)
#include "tst_libraryerrors.moc"
