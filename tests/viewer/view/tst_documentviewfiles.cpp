/*
 * Tests how a document view saves, prints, refreshes from disk and logs errors. It covers saving
 * to a new path, over the open file and into places that refuse it; printing to a PDF printer;
 * manual and automatic refresh when the file changes; and the logging of pages lost when the
 * private copy is overwritten. Each test builds a DocumentView. It opens either a fixture copied
 * into one temporary folder or a FakeDocument handed in through DocumentViewTestAccess, then
 * changes the file or drives the view. Results are checked through page counts of the output,
 * signal spies and the fake's call and render logs. init resets the viewer settings before every
 * test, and cleanup delivers posted events after it.
 */
#include "documentedits.h"
#include "documentviewfixture.h"
#include "documentviewtestaccess.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "items/rendertask.h"
#include "logcapture.h"
#include "model/filesnapshot.h"
#include "model/libraryerrors.h"
#include "model/page.h"
#include "model/pdfloader.h"
#include "pdfbuilder.h"
#include "printedfiles.h"
#include "settings/settings.h"
#include "testfiles.h"
#include "view/documentview.h"

#include <poppler-qt6.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using leaftest::fixture;
using leaftest::pageCountOf;
using leaftest::pdfPrinter;
using vellum::DocumentView;
using vellum::DocumentViewTestAccess;
using vellum::Settings;

namespace {

// An unreadable or missing file yields an empty array rather than an error, so a later comparison
// fails instead of the helper.
QByteArray readAll(const QString& filePath)
{
    QFile file(filePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncating keeps the same file under the path, unlike replaceByRename. Success needs the whole
// array written: a short write returns false.
bool writeInPlace(const QString& filePath, const QByteArray& data)
{
    QFile file(filePath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// How an editor saves: a new file, renamed over the old one.
bool replaceByRename(const QString& filePath, const QByteArray& data)
{
    // The ".new" sibling sits in the same folder, so the rename stays on one file system and swaps
    // the name in one step. A leftover ".new" from an earlier run is simply truncated by
    // writeInPlace.
    const QString newFile = filePath + QStringLiteral(".new");
    // encodeName gives the local 8-bit path the C library expects; std::rename returns 0 on
    // success and replaces an existing target.
    return writeInPlace(newFile, data) &&
           std::rename(QFile::encodeName(newFile).constData(), QFile::encodeName(filePath).constData()) == 0;
}

// The bounding box of the dark pixels of a page rendered at 72 dpi.
QRect inkOf(const QString& filePath, int index)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(filePath);
    // A file that does not load gives an empty rectangle, which the callers' size or isEmpty
    // checks then report.
    if (document == nullptr) {
        return QRect();
    }
    const std::unique_ptr<Poppler::Page> page = document->page(index);
    // At 72 dpi one pixel is one PDF point, so ink sizes compare directly with page sizes in
    // points, such as 612 x 792 for Letter.
    const QImage image = page->renderToImage(72.0, 72.0);
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Pixels darker than mid-grey count as ink; the loop visits every pixel, so cost grows
            // with the page's area.
            if (qGray(image.pixel(x, y)) < 128) {
                // A default QRect is null, and uniting a null rectangle with another gives the
                // other, so the first dark pixel starts the box and each later one widens it.
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

void setStored(const QString& key, const QVariant& value)
{
    // Writes straight to the viewer's store, past the typed Settings accessors, so the tests can
    // set the auto-refresh timeout to 20.
    leaftest::viewerStore()->setValue(key, value);
}

} // namespace

// Registers SaveError with the meta-type system so QTest can hold it in a data column and QFETCH
// can read it back.
Q_DECLARE_METATYPE(vellum::SaveError)

class TestDocumentViewFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveRoundTrip();
    void saveOverTheOpenFile();
    void failedSaveLeavesTargetUntouched_data();
    void failedSaveLeavesTargetUntouched();
    void saveClearsModifiedOnlyWithChanges();

    void printAllPages();
    void printRangeIsClamped_data();
    void printRangeIsClamped();
    void printCapsResolution_data();
    void printCapsResolution();
    void printBoundsAPageFarLargerThanPaper();
    void printAbortsOnFailedPage();
    void printCancelled();

    void refreshKeepsPlaceAndClampsPage();
    void failedRefreshKeepsDocument();
    void theSwitchToThePrivateCopyKeepsThePlace();

    void autoRefreshAfterInPlaceWrite();
    void autoRefreshAfterRenameReplace();
    void autoRefreshRecoversAfterBrokenSave();
    void autoRefreshTakesNoVanishedFileForAnEdit();
    void autoRefreshWaitsWhileBusy();
    void autoRefreshWaitsForPrinting();

    void missingPagesAreLoggedInModeration();

private:
    // Copies a fixture into the temporary folder under a new name and returns its path, or an
    // empty string when the copy fails.
    QString copyOf(const char* fixtureName, const QString& name);

    // One folder for the whole test object, shared by every test, so tests pick distinct names or
    // remove their output.
    QTemporaryDir m_dir;
};

void TestDocumentViewFiles::init()
{
    // Fails each test up front when the temporary folder could not be created, rather than letting
    // later file operations fail obscurely.
    QVERIFY(m_dir.isValid());
    leaftest::resetViewerSettings();
}

void TestDocumentViewFiles::cleanup()
{
    // Delivers the events posted during the test while its objects' effects are still current, so
    // none spill into the next test.
    QCoreApplication::sendPostedEvents();
}

QString TestDocumentViewFiles::copyOf(const char* fixtureName, const QString& name)
{
    const QString filePath = m_dir.filePath(name);
    // QFile::copy refuses to overwrite, so a copy left by an earlier test under the same name is
    // removed first.
    QFile::remove(filePath);
    return QFile::copy(fixture(fixtureName), filePath) ? filePath : QString();
}

void TestDocumentViewFiles::saveRoundTrip()
{
    DocumentView view;
    QVERIFY(view.open(fixture("rich.pdf")));

    const QString target = m_dir.filePath(QStringLiteral("saved.pdf"));
    // With false, saveClearsModifiedOnlyWithChanges shows the fake receives no request to write
    // changes; here the unmodified fixture is written and must keep its three pages.
    QVERIFY(view.save(target, false));
    QCOMPARE(pageCountOf(target), 3);

    DocumentView reopened;
    QVERIFY(reopened.open(target));
    QCOMPARE(reopened.title(), QStringLiteral("Leaf rich fixture"));

    // No temporary file is left behind in the target folder.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("saved.pdf")});
    // The folder is shared with later tests, so the output is removed.
    QFile::remove(target);
}

void TestDocumentViewFiles::saveOverTheOpenFile()
{
    const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("own.pdf"));
    QVERIFY(!filePath.isEmpty());

    DocumentView view;
    view.resize(600, 800);
    QVERIFY(view.open(filePath));
    // Writes over the very path the view opened. The checks below then read the last page through
    // the old document and refresh from the new file.
    QVERIFY(view.save(filePath, true));
    QCOMPARE(pageCountOf(filePath), 12);

    // The open document still reads, and the new file opens.
    {
        // Index 11 is the twelfth page (indices start at 0); the rectangle is a full Letter page
        // in points.
        const std::unique_ptr<vellum::Model::Page> page(view.document()->page(11));
        QVERIFY(page->text(QRectF(0, 0, 612, 792)).contains(QStringLiteral("Page 12 of 12")));
    }
    QVERIFY(view.refresh());
    QCOMPARE(view.numberOfPages(), 12);
}

void TestDocumentViewFiles::failedSaveLeavesTargetUntouched_data()
{
    QTest::addColumn<bool>("documentSaves");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<vellum::SaveError>("error"); // what a copy tells of the cause

    // The fake's save result is false, so the document itself refuses to write.
    QTest::newRow("document cannot be written") << false << true << vellum::SaveError::DocumentRefused;
    // The target exists, but its folder is made read-only before saving.
    QTest::newRow("folder not writable") << true << false << vellum::SaveError::FolderNotWritable;
    // Both flags true: only this row makes the target path a folder, so the write itself fails.
    QTest::newRow("target is a folder") << true << true << vellum::SaveError::WriteFailed;
}

void TestDocumentViewFiles::failedSaveLeavesTargetUntouched()
{
    QFETCH(bool, documentSaves);
    QFETCH(bool, folderWritable);
    QFETCH(vellum::SaveError, error);

    // Each row gets its own folder named after its data tag, so one row's permissions and files
    // never touch another's.
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    // Worked through the rows: only "target is a folder" has both flags true; the other two write
    // the old contents to target.pdf.
    const bool targetIsFolder = documentSaves && folderWritable;
    const QString target =
        folder + (targetIsFolder ? QStringLiteral("/folder.pdf") : QStringLiteral("/target.pdf"));
    const QByteArray before("the old contents");
    if (targetIsFolder) {
        QVERIFY(QDir().mkpath(target));
    } else {
        QVERIFY(writeInPlace(target, before));
    }

    FakeDocumentSpec spec;
    spec.pages.append(FakePageSpec());
    spec.saveResult = documentSaves;

    DocumentView view;
    // The fake is created with new and not deleted here; its path need not exist on disk.
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("fake.pdf")),
                                         new FakeDocument(spec)));
    // Calls the slot by name as if pages had changed, marking the document modified so the save
    // has edits to write and wasModified can be checked afterwards.
    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesWasModified"));

    QFile::Permissions permissions = QFile::permissions(folder);
    if (!folderWritable) {
        // Owner read and execute only: the folder can be listed and entered, but no file can be
        // created in it.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // Some accounts write regardless of permission bits; the row cannot test anything then, so
        // the folder is restored and the row skipped.
        if (QFileInfo(folder).isWritable()) {
            QFile::setPermissions(folder, permissions);
            QSKIP("running with rights that ignore permissions");
        }
    }

    const bool saved = view.save(target, true);
    vellum::SaveError copyError = vellum::SaveError::None;
    // Only saveCopy reports the cause, through the SaveError out-parameter; save gives just a
    // bool.
    const bool copied = view.saveCopy(target, nullptr, &copyError);
    // Permissions are restored before any check, because a failing QVERIFY returns at once and
    // would leave a folder the temporary directory cannot remove.
    QFile::setPermissions(folder, permissions);

    QVERIFY(!saved);
    QVERIFY(!copied);
    QCOMPARE(copyError, error);
    // A failed save must keep the edits counted as unsaved.
    QVERIFY(view.wasModified());
    if (targetIsFolder) {
        QVERIFY(QFileInfo(target).isDir());
        // No stray temporary file is left beside the folder-target either.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    } else {
        QCOMPARE(readAll(target), before);
        // Old contents intact and no temporary file beside them.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("target.pdf")});
    }

    // A folder that does not exist fails as well.
    QVERIFY(!view.save(m_dir.filePath(QStringLiteral("missing/target.pdf")), true));
}

// Two facts kept apart: the edits that no copy holds (closing asks about them) and whether the document
// differs from its file (a copy is then written by the library), which a copy does not change.
void TestDocumentViewFiles::saveClearsModifiedOnlyWithChanges()
{
    FakeDocumentSpec spec;
    spec.pages.append(FakePageSpec());
    // The raw pointer is kept to question the fake after the view has taken it.
    auto* document = new FakeDocument(spec);

    DocumentView view;
    const QString filePath = m_dir.filePath(QStringLiteral("fake.pdf"));
    // A real file lies at the path the fake document is opened under.
    QVERIFY(leaftest::writeFile(filePath, "the file"));
    QVERIFY(DocumentViewTestAccess::open(view, filePath, document));
    QVERIFY(!view.differsFromFile());
    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesWasModified"));
    QVERIFY(view.differsFromFile());
    QVERIFY(!view.hasCopy());

    const QString target = m_dir.filePath(QStringLiteral("copy.pdf"));
    // Saving without changes: the fake is asked for no changes, and the edits still count as
    // unsaved.
    QVERIFY(view.save(target, false));
    QVERIFY(!document->lastSaveWithChanges());
    QVERIFY(view.wasModified());

    // Saving with changes clears the modified flag and marks that a copy holds the edits, yet the
    // opened file still differs from the document.
    QVERIFY(view.save(target, true));
    QVERIFY(document->lastSaveWithChanges());
    QVERIFY(!view.wasModified());
    QVERIFY(view.hasCopy());
    QVERIFY(view.differsFromFile());

    // The next copy is the document's again, not the file's.
    QVERIFY(view.saveCopy(target));
    QVERIFY(document->lastSaveWithChanges());
    // Three library saves: the two save calls and the saveCopy.
    QCOMPARE(document->calls(FakeCall::Save), 3);

    // A new edit is in no copy yet.
    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesWasModified"));
    // One new edit turns wasModified back on and drops hasCopy, since no copy holds that edit.
    QVERIFY(view.wasModified());
    QVERIFY(!view.hasCopy());
    QFile::remove(target);
}

void TestDocumentViewFiles::printAllPages()
{
    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));

    const QString output = m_dir.filePath(QStringLiteral("printed.pdf"));
    const auto printer = pdfPrinter(output);
    // Prints every page, since the printer is given no range.
    QVERIFY(view.print(printer.get()));
    QCOMPARE(pageCountOf(output), 12);

    // The page appears at its own size: the ink of the print has the ink's size of the original.
    const QRect original = inkOf(fixture("text-12pages.pdf"), 3);
    // Index 3 is the fourth page; both files are rasterised the same way by inkOf.
    const QRect printed = inkOf(output, 3);
    QVERIFY(!original.isEmpty());
    // Two pixels of slack absorb rounding and antialiasing at the ink's edges.
    QVERIFY2(qAbs(printed.width() - original.width()) <= 2 && qAbs(printed.height() - original.height()) <= 2,
             qPrintable(QStringLiteral("%1x%2 printed, %3x%4 original")
                            .arg(printed.width())
                            .arg(printed.height())
                            .arg(original.width())
                            .arg(original.height())));
    QFile::remove(output);
}

void TestDocumentViewFiles::printRangeIsClamped_data()
{
    QTest::addColumn<int>("fromPage");
    QTest::addColumn<int>("toPage");
    QTest::addColumn<int>("pages"); // -1: no file written

    // The end is clamped to the last page: pages 2 to 12 are 11 pages.
    QTest::newRow("2 to 99") << 2 << 99 << 11;
    // The start is clamped to 1: pages 1 to 3.
    QTest::newRow("-5 to 3") << -5 << 3 << 3;
    // A range on the last page alone prints that page.
    QTest::newRow("12 to 12") << 12 << 12 << 1;
    // A backward range prints nothing, so no file is written.
    QTest::newRow("3 to 2") << 3 << 2 << -1;
    // A range starting past page 12 also prints nothing.
    QTest::newRow("13 to 20") << 13 << 20 << -1;
}

void TestDocumentViewFiles::printRangeIsClamped()
{
    QFETCH(int, fromPage);
    QFETCH(int, toPage);
    QFETCH(int, pages);

    // Small pages print fast.
    FakePageSpec page;
    // One inch square (72 points), so each page renders in a moment.
    page.size = QSizeF(72, 72);
    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("fake.pdf")),
                                         new FakeDocument(12, page)));

    const QString output = m_dir.filePath(QStringLiteral("range.pdf"));
    // Removed first so an earlier row's output cannot pass for a row that must write nothing.
    QFile::remove(output);
    const auto printer = pdfPrinter(output);
    // QPrinter refuses a range that runs backwards, so the range goes straight to the printing step.
    QVERIFY(
        DocumentViewTestAccess::printUsingQt(view, printer.get(), vellum::PrintOptions(), fromPage, toPage));
    QCOMPARE(pageCountOf(output), pages);
    QFile::remove(output);

    // Only "2 to 99" and "12 to 12" pass this test. Their range also goes through the printer's
    // own setting and the public print, which must give the same count.
    if (fromPage >= 1 && fromPage <= toPage) {
        const auto rangePrinter = pdfPrinter(output);
        rangePrinter->setFromTo(fromPage, toPage);
        QVERIFY(view.print(rangePrinter.get()));
        QCOMPARE(pageCountOf(output), pages);
        QFile::remove(output);
    }
}

void TestDocumentViewFiles::printCapsResolution_data()
{
    QTest::addColumn<int>("printerResolution");
    QTest::addColumn<bool>("fitToPage");
    QTest::addColumn<qreal>("renderResolution");

    // 1200 dpi asked of the printer is capped to a 300 dpi render.
    QTest::newRow("1200 dpi") << 1200 << false << 300.0;
    QTest::newRow("1200 dpi, fit to page") << 1200 << true << 300.0;
    // A PDF printer keeps its physical resolution at 1200 dpi; only the device's logical one drops.
    QTest::newRow("150 dpi") << 150 << false << 300.0;
    QTest::newRow("150 dpi, fit to page") << 150 << true << 300.0;
}

void TestDocumentViewFiles::printCapsResolution()
{
    QFETCH(int, printerResolution);
    QFETCH(bool, fitToPage);
    QFETCH(qreal, renderResolution);

    FakeDocumentSpec spec;
    FakePageSpec page;
    page.size = QSizeF(306, 396); // half a Letter page
    // Three glyphs of 102 x 396 points each cover the 306 x 396 page end to end, so the ink spans
    // the whole page.
    page.characters = leaftest::makeCharacters(QStringLiteral("ink"), QPointF(0, 0), QSizeF(102, 396));
    // Two identical pages, so two render calls are expected.
    spec.pages = {page, page};
    auto* document = new FakeDocument(spec);

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("fake.pdf")), document));
    // Renders made while opening are dropped from the log, leaving only those of the print.
    document->resetCalls();

    const QString output = m_dir.filePath(QStringLiteral("capped.pdf"));
    const auto printer = pdfPrinter(output);
    printer->setResolution(printerResolution);
    // Full page means no margins, so the ink's box measures the printed page alone.
    printer->setFullPage(true);
    vellum::PrintOptions options;
    options.fitToPage = fitToPage;
    QVERIFY(view.print(printer.get(), options));

    const QList<leaftest::FakeRenderCall> renders = document->renderLog();
    QCOMPARE(renders.size(), 2);
    for (const leaftest::FakeRenderCall& render : renders) {
        QCOMPARE(render.horizontalResolution, renderResolution);
        QCOMPARE(render.verticalResolution, renderResolution);
        QCOMPARE(render.rotation, vellum::Rotation0);
        // Each render asks for the unrotated page with a null rectangle rather than a part of it.
        QVERIFY(render.boundingRect.isNull());
    }

    // The glyph boxes cover the whole page: the print is inked over the page's size, or scaled up to the
    // printer's page with fitToPage.
    const QRect ink = inkOf(output, 0);
    // 612 x 792 is Letter in points; the half-page 306 x 396 scales by exactly 2 to fill it.
    const QSize expected = fitToPage ? QSize(612, 792) : QSize(306, 396);
    QVERIFY2(qAbs(ink.width() - expected.width()) <= 2 && qAbs(ink.height() - expected.height()) <= 2,
             qPrintable(QStringLiteral("%1x%2").arg(ink.width()).arg(ink.height())));
    QFile::remove(output);
}

// A page of 200 inches square printed to fit: at 300 dpi its image alone would take gigabytes, so it is
// rendered at the resolution that keeps it within the bound on pixels, and still covers the paper.
void TestDocumentViewFiles::printBoundsAPageFarLargerThanPaper()
{
    // Sets the bound to 2^20 = 1,048,576 pixels and keeps the old bound, which the guard restores
    // even when a check returns early.
    const qint64 bound = vellum::RenderTask::setMaximumPixels(qint64(1) << 20);
    const auto restore = qScopeGuard([bound] { vellum::RenderTask::setMaximumPixels(bound); });

    FakePageSpec page;
    // 14400 points at 72 per inch is 200 inches a side.
    page.size = QSizeF(14400, 14400);
    // One glyph as large as the page, so the whole page is inked.
    page.characters = leaftest::makeCharacters(QStringLiteral("i"), QPointF(0, 0), page.size);
    FakeDocumentSpec spec;
    spec.pages = {page};
    auto* document = new FakeDocument(spec);

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("huge.pdf")), document));
    document->resetCalls();

    const QString output = m_dir.filePath(QStringLiteral("huge-printed.pdf"));
    const auto printer = pdfPrinter(output);
    printer->setResolution(1200);
    printer->setFullPage(true);
    vellum::PrintOptions options;
    options.fitToPage = true;
    QVERIFY(view.print(printer.get(), options));

    // 1024 x 1024 pixels over 200 inches.
    const QList<leaftest::FakeRenderCall> renders = document->renderLog();
    QCOMPARE(renders.size(), 1);
    // The square root of 2^20 is 1024 pixels a side; 1024 pixels over 200 inches gives 5.12 dpi.
    QCOMPARE(renders.first().horizontalResolution, 5.12);
    QCOMPARE(renders.first().verticalResolution, 5.12);

    const QRect ink = inkOf(output, 0);
    // The square page fitted to Letter is bounded by the width: 612 x 612 points.
    QVERIFY2(qAbs(ink.width() - 612) <= 2 && qAbs(ink.height() - 612) <= 2,
             qPrintable(QStringLiteral("%1x%2").arg(ink.width()).arg(ink.height())));
    QFile::remove(output);
}

void TestDocumentViewFiles::printAbortsOnFailedPage()
{
    FakeDocumentSpec spec;
    // Four default pages; the second (index 1) fails to render.
    spec.pages = QList<FakePageSpec>(4);
    spec.pages[1].renderFails = true;
    auto* document = new FakeDocument(spec);

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("fake.pdf")), document));
    document->resetCalls();

    const auto printer = pdfPrinter(m_dir.filePath(QStringLiteral("aborted.pdf")));
    QVERIFY(!view.print(printer.get()));
    // Two renders: page index 0, then the failing page, after which printing stops.
    QCOMPARE(document->calls(FakeCall::Render), 2);
    // Counting only renders of index 2: none, so the page after the failure was never started.
    QCOMPARE(document->calls(FakeCall::Render, 2), 0);
}

void TestDocumentViewFiles::printCancelled()
{
    auto* document = new FakeDocument(12);

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("fake.pdf")), document));
    document->resetCalls();

    Qt::WindowModality modality = Qt::NonModal;
    QTimer poll;
    // The timer can only fire while print runs the event loop. It records the progress dialog's
    // modality and cancels once three renders are done.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto* dialog = view.findChild<QProgressDialog*>()) {
            modality = dialog->windowModality();
            if (document->calls(FakeCall::Render) >= 3) {
                dialog->cancel();
                poll.stop();
            }
        }
    });
    // A zero interval fires on every pass of the event loop.
    poll.start(0);

    const auto printer = pdfPrinter(m_dir.filePath(QStringLiteral("cancelled.pdf")));
    QVERIFY(!view.print(printer.get()));
    // The dialog was found as a child of the view and shown window-modal.
    QCOMPARE(modality, Qt::WindowModal);
    // Fewer than twelve renders shows the cancellation stopped the print.
    QVERIFY(document->calls(FakeCall::Render) < 12);
    // The dialog is gone by the time print returns.
    QVERIFY(view.findChild<QProgressDialog*>() == nullptr);
}

void TestDocumentViewFiles::refreshKeepsPlaceAndClampsPage()
{
    const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("shrinks.pdf"));

    DocumentView view;
    view.resize(600, 600);
    QVERIFY(view.open(filePath));
    // Page 10 lies beyond the two pages the file will hold after the rewrite.
    view.jumpToPage(10);
    QCOMPARE(view.currentPage(), 10);

    // short-text.pdf holds two pages, as the checks below expect.
    QVERIFY(writeInPlace(filePath, readAll(fixture("short-text.pdf"))));

    // The spies start after the rewrite, so they record only what refresh emits.
    QSignalSpy changed(&view, &DocumentView::documentChanged);
    QSignalSpy pages(&view, &DocumentView::numberOfPagesChanged);
    QSignalSpy current(&view, qOverload<int, bool>(&DocumentView::currentPageChanged));
    QVERIFY(view.refresh());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(pages.takeFirst().at(0).toInt(), 2);
    // The current page is clamped from 10 to the new last page, 2, with false as the second
    // argument.
    QCOMPARE(current.takeFirst(), (QVariantList{2, false}));
    QCOMPARE(view.numberOfPages(), 2);
    QCOMPARE(view.currentPage(), 2);
    QCOMPARE(view.title(), QStringLiteral("Short text"));
}

// A document read from its file until its private copy is complete reads the copy from then on, under the
// same document: the user stays where they were (page, zoom and scroll position).
void TestDocumentViewFiles::theSwitchToThePrivateCopyKeepsThePlace()
{
    // Sets the bound to zero, keeping the old value for the guard to restore, so the private copy
    // is taken while the view is already open.
    const qint64 bound = vellum::Model::setCopiedAtOnce(0);
    const auto restoreBound = qScopeGuard([bound] { vellum::Model::setCopiedAtOnce(bound); });
    const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("switches.pdf"));
    DocumentView view;
    view.resize(600, 600);
    // The spy exists before open, so a copy finishing early cannot be missed.
    QSignalSpy taken(&view, &DocumentView::snapshotTaken);
    QVERIFY(view.open(filePath));
    // When the copy is already done after open, nothing can switch, so the test skips.
    if (!view.takingSnapshot()) {
        QSKIP("the private copy was a reflink, taken at once");
    }
    view.setScaleFactor(1.7);
    view.jumpToPage(7, false, 0.0, 0.4);
    // A third of the horizontal range, so both scroll values are positive and any jump on the
    // switch shows.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 3);
    QVERIFY(view.takingSnapshot());
    const int horizontal = view.horizontalScrollBar()->value();
    const int vertical = view.verticalScrollBar()->value();
    QVERIFY2(horizontal > 0 && vertical > 0,
             qPrintable(QStringLiteral("%1 %2").arg(horizontal).arg(vertical)));
    // The pointer is kept to prove the switch happens under the same document object.
    const vellum::Model::Document* opened = view.document();

    // Copying may take long on slow disks; up to 60 seconds are allowed.
    QVERIFY(taken.wait(60000));

    QCOMPARE(taken.constFirst().constFirst().toBool(), true);
    QCOMPARE(view.document(), opened);
    QVERIFY(view.document()->source()->snapshot() != nullptr);
    QCOMPARE(view.currentPage(), 7);
    QCOMPARE(view.scaleFactor(), 1.7);
    QCOMPARE(view.horizontalScrollBar()->value(), horizontal);
    QCOMPARE(view.verticalScrollBar()->value(), vertical);
}

void TestDocumentViewFiles::failedRefreshKeepsDocument()
{
    const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("breaks.pdf"));

    DocumentView view;
    QVERIFY(view.open(filePath));
    vellum::Model::Document* document = view.document();

    // Bytes that no PDF parser accepts make refresh fail.
    QVERIFY(writeInPlace(filePath, QByteArray("not a PDF any more")));
    QSignalSpy changed(&view, &DocumentView::documentChanged);
    QVERIFY(!view.refresh());
    // No documentChanged, the same 12 pages and the same document pointer: the failed reload
    // replaced nothing.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(view.numberOfPages(), 12);
    QCOMPARE(view.document(), document);
}

void TestDocumentViewFiles::autoRefreshAfterInPlaceWrite()
{
    Settings::instance()->documentView().setAutoRefresh(true);
    // Auto-refresh is on with a timeout of 20, so each test waits little for the refresh.
    setStored(QStringLiteral("documentView/autoRefreshTimeout"), 20);

    const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("inplace.pdf"));
    DocumentView view;
    QVERIFY(view.open(filePath));

    QSignalSpy changed(&view, &DocumentView::documentChanged);
    QVERIFY(writeInPlace(filePath, readAll(fixture("short-text.pdf"))));
    // QTRY polls for up to 10 seconds while the event loop lets the watch and the timer run.
    QTRY_COMPARE_WITH_TIMEOUT(view.numberOfPages(), 2, 10000);
    // A change on disk is not the user's edit.
    QVERIFY(!view.wasModified());

    // The watch goes on after the refresh.
    QVERIFY(writeInPlace(filePath, readAll(fixture("rich.pdf"))));
    QTRY_COMPARE_WITH_TIMEOUT(view.numberOfPages(), 3, 10000);
}

void TestDocumentViewFiles::autoRefreshAfterRenameReplace()
{
    Settings::instance()->documentView().setAutoRefresh(true);
    setStored(QStringLiteral("documentView/autoRefreshTimeout"), 20);

    const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("renamed.pdf"));
    DocumentView view;
    QVERIFY(view.open(filePath));

    // The path now names another file, so the view must follow the name rather than the file it
    // first opened.
    QVERIFY(replaceByRename(filePath, readAll(fixture("short-text.pdf"))));
    QTRY_COMPARE_WITH_TIMEOUT(view.numberOfPages(), 2, 10000);

    // A second save by rename, then one in place: both are seen.
    QVERIFY(replaceByRename(filePath, readAll(fixture("rich.pdf"))));
    QTRY_COMPARE_WITH_TIMEOUT(view.numberOfPages(), 3, 10000);
    QVERIFY(writeInPlace(filePath, readAll(fixture("text-12pages.pdf"))));
    QTRY_COMPARE_WITH_TIMEOUT(view.numberOfPages(), 12, 10000);
}

void TestDocumentViewFiles::autoRefreshRecoversAfterBrokenSave()
{
    Settings::instance()->documentView().setAutoRefresh(true);
    setStored(QStringLiteral("documentView/autoRefreshTimeout"), 20);

    const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("broken.pdf"));
    DocumentView view;
    QVERIFY(view.open(filePath));

    // A save that leaves a broken file cannot be shown; the view keeps its document and goes on watching
    // the file that now has the name.
    QSignalSpy attempts(DocumentViewTestAccess::autoRefreshTimer(view), &QTimer::timeout);
    // A PDF header with nothing after it: the name exists, but the file cannot be loaded.
    QVERIFY(replaceByRename(filePath, QByteArray("%PDF-1.4 cut off")));
    QVERIFY(attempts.wait(10000));
    QCOMPARE(view.numberOfPages(), 12);
    QVERIFY(!view.wasModified());

    // A valid file under the same name afterwards is picked up, so the watch survived the broken
    // one.
    QVERIFY(replaceByRename(filePath, readAll(fixture("short-text.pdf"))));
    QTRY_COMPARE_WITH_TIMEOUT(view.numberOfPages(), 2, 10000);
}

// A file gone from disk is no edit of the user's: the document keeps its pages, and only the user's own
// edits make it modified.
void TestDocumentViewFiles::autoRefreshTakesNoVanishedFileForAnEdit()
{
    Settings::instance()->documentView().setAutoRefresh(true);
    setStored(QStringLiteral("documentView/autoRefreshTimeout"), 20);

    const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("vanishes.pdf"));
    DocumentView view;
    QVERIFY(view.open(filePath));

    QVERIFY(!view.differsFromFile());

    // The spy on the timer shows an attempt followed the removal before the state is checked.
    QSignalSpy attempts(DocumentViewTestAccess::autoRefreshTimer(view), &QTimer::timeout);
    QVERIFY(QFile::remove(filePath));
    QVERIFY(attempts.wait(10000));
    QVERIFY(!view.wasModified());
    QVERIFY(!view.hasUnsavedEdits());
    QCOMPARE(view.numberOfPages(), 12);

    // The file no longer holds what is shown: a copy is written from the document.
    QVERIFY(view.differsFromFile());
    const QString copy = m_dir.filePath(QStringLiteral("vanished-copy.pdf"));
    QVERIFY(view.saveCopy(copy));
    QCOMPARE(pageCountOf(copy), 12);
    QVERIFY(view.hasCopy());
}

void TestDocumentViewFiles::autoRefreshWaitsWhileBusy()
{
    const QString filePath = copyOf("text-12pages.pdf", QStringLiteral("busy.pdf"));
    DocumentView view;
    QVERIFY(view.open(filePath));
    // The document must read its finished private copy, so the rewrite of the user's file below
    // cannot disturb it.
    QVERIFY(leaftest::waitForPrivateCopy(view));
    QVERIFY(writeInPlace(filePath, readAll(fixture("short-text.pdf"))));

    QSignalSpy changed(&view, &DocumentView::documentChanged);
    {
        // The guard keeps the view busy until the end of the block.
        const auto busy = DocumentViewTestAccess::busy(view);
        // A timeout while busy must not reload: the manual refresh is refused too, and pages stay
        // at 12.
        DocumentViewTestAccess::onAutoRefreshTimeout(view);
        QVERIFY(!view.refresh());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(view.numberOfPages(), 12);
    }

    // Once the guard is gone, the deferred refresh runs by itself and shows the file's two pages.
    QVERIFY(changed.wait(10000));
    QCOMPARE(view.numberOfPages(), 2);
}

void TestDocumentViewFiles::autoRefreshWaitsForPrinting()
{
    // The file stays as it is: the pages being printed read from it.
    const QString filePath = copyOf("short-text.pdf", QStringLiteral("printing.pdf"));
    DocumentView view;
    QVERIFY(view.open(filePath));
    const vellum::Model::Document* printed = view.document();

    bool printing = false;
    bool refreshedWhilePrinting = false;
    // Records whether documentChanged fires while print is still running.
    connect(&view, &DocumentView::documentChanged, this, [&] { refreshedWhilePrinting |= printing; });

    // The refresh falls due in the event-loop slices of the print.
    QTimer::singleShot(0, &view, [&view] { DocumentViewTestAccess::onAutoRefreshTimeout(view); });

    QSignalSpy changed(&view, &DocumentView::documentChanged);
    const auto printer = pdfPrinter(m_dir.filePath(QStringLiteral("while-refreshing.pdf")));
    // The flag brackets the print call, whose event-loop slices run the queued timeout.
    printing = true;
    QVERIFY(view.print(printer.get()));
    printing = false;

    // The output holds the file's two pages, printed from the document that was open.
    QCOMPARE(pageCountOf(m_dir.filePath(QStringLiteral("while-refreshing.pdf"))), 2);
    QVERIFY(!refreshedWhilePrinting);
    QCOMPARE(view.document(), printed);
    // The refresh put off during printing still comes after it.
    QVERIFY(changed.wait(10000));
}

// A long document whose bytes are overwritten while it is open loses the pages still to be fetched: one
// warning each flooded the log. They are logged as the PDF library's lines are, the first few and then a
// count. The user's file no longer reaches the document (it reads a private copy), so the copy is damaged.
void TestDocumentViewFiles::missingPagesAreLoggedInModeration()
{
    // Many pages, so some are still unfetched when the copy is overwritten, as allPagesArrived
    // checks.
    constexpr int kPages = 300;
    QList<leaftest::PdfTextPage> pages(kPages);
    for (int index = 0; index < kPages; ++index) {
        // Each page has one 12-point line at (72, 500) reading "Page n".
        pages[index].lines.append({QPointF(72, 500), 12.0, QStringLiteral("Page %1").arg(index + 1)});
    }
    const QString filePath = m_dir.filePath(QStringLiteral("overwritten.pdf"));
    QVERIFY(leaftest::writeFile(filePath, leaftest::textPdf(pages)));

    // The capture starts before the view exists and outlives it, so it also catches the count
    // logged when the document goes.
    leaftest::LogCapture capture;
    {
        DocumentView view;
        QVERIFY(view.open(filePath));
        QVERIFY(leaftest::waitForPrivateCopy(view));
        QVERIFY(!view.allPagesArrived());
        QVERIFY(view.document()->source()->snapshot() != nullptr);
        QVERIFY(
            writeInPlace(view.document()->source()->snapshot()->path(), readAll(fixture("short-text.pdf"))));
        // The remaining pages still arrive, as failures, within 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(view.allPagesArrived(), 30000);

        const QStringList missing = capture.lines(QStringLiteral("was found in document at"));
        // At least one warning was logged, and no more than the library's limit on logged lines.
        QVERIFY2(missing.size() > 0 && missing.size() <= vellum::Model::LibraryErrors::kLoggedLines,
                 qPrintable(QString::number(missing.size())));
    }
    // The count of the others comes when the document goes at the latest.
    QTRY_VERIFY(!capture.lines(QStringLiteral("were not logged"))
                     .filter(filePath)
                     .filter(QStringLiteral("warnings"))
                     .isEmpty());
}

int main(int argc, char** argv)
{
    // A QApplication rather than a core application, since the tests create widgets such as the
    // view and its progress dialog.
    QApplication app(argc, argv);
    TestDocumentViewFiles test;
    // qExec runs every private slot in turn, with init before and cleanup after each, and returns
    // the number of failures.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentviewfiles.moc"
