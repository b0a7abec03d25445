/*
 * Tests how a document tab handles its files. It covers the PDF bytes written to the cache folder,
 * exports through a file-chooser hook and through the real save dialog, exports that are refused
 * or fail, and the close question after edits or after another program changed the file. It also
 * covers the private copy taken on a worker thread, and printing through a hook and through the
 * real print dialog. init gives each test a fresh cache folder, a copy of a 12-page fixture, an
 * empty exports folder, and services that record the folders remembered and the URLs opened.
 * cleanup clears the static hooks so that none reaches the next test. m_folder lasts for the whole
 * run, so tests remove what earlier rows left in it.
 */
#include "documenttabwidget.h"

#include "browsertabwidget.h"
#include "common.h"
#include "documentedits.h"
#include "filefaults.h"
#include "fixtures.h"
#include "mainwindowbench.h"
#include "modalanswer.h"
#include "model/document.h"
#include "model/documentsource.h"
#include "model/page.h"
#include "model/pdfloader.h"
#include "preparedpdf.h"
#include "smallfilesystem.h"
#include "tabfixture.h"
#include "testfiles.h"
#include "view/documentview.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <poppler-qt6.h>

#include <atomic>
#include <cstdio>

#include <unistd.h>

using leaftest::fixture;
using leaftest::MessageLog;
using leaftest::readFile;
using leaftest::writeFile;

// The files of a document tab: PDF bytes written to the cache folder, the export of the PDF, and
// printing, through the tab's dialog hooks and once through each real dialog.

namespace {

QString cacheFolder()
{
    // The tab writes its PDF bytes here, and init empties the folder before each test.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QStringList filesIn(const QString& folder)
{
    // Hidden and system files are listed too, so a temporary or partial file left beside a result
    // fails the comparison. Names come back sorted.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

int pageCount(const QString& pdfPath)
{
    // -1 when the file does not load as a PDF, so a missing or broken output differs from any real
    // page count.
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdfPath);
    return document ? document->numPages() : -1;
}

// Message title and text, in the form the MessageLog comparisons below expect.
const QString kExportFailed = QStringLiteral("Export Failed / The PDF file could not be written. Check that "
                                             "the disk has room and that the folder may be "
                                             "written to.");
const QString kExportOntoItself = QStringLiteral(
    "Export Failed / The document cannot be exported onto its own file. Choose another name or folder.");

QString reasonName(DocumentTabWidget::CloseReason reason)
{
    // Gives the words the tests use for each reason in their expected lists. The empty string
    // after the switch is returned only for a value outside the enumeration.
    switch (reason) {
    case DocumentTabWidget::CloseReason::UnsavedEdits:
        return QStringLiteral("edits");
    case DocumentTabWidget::CloseReason::FileGone:
        return QStringLiteral("file gone");
    case DocumentTabWidget::CloseReason::FileReplaced:
        return QStringLiteral("file replaced");
    case DocumentTabWidget::CloseReason::FileRewritten:
        return QStringLiteral("file rewritten");
    }
    return QString();
}

// rich.pdf with a comment of 256 KiB before its cross-reference table, so that a change in the middle of
// the file leaves its first and last 64 KiB alone; the table's place in the trailer moves with it.
QByteArray paddedRich()
{
    const QByteArray rich = readFile(fixture("rich.pdf"));
    // The last "startxref" line is followed by the byte offset of the cross-reference table. 10 is
    // the length of "startxref\n".
    const int startxref = rich.lastIndexOf("startxref\n");
    // The first line after the keyword, trimmed, is that offset.
    const qsizetype table = rich.mid(startxref + 10).trimmed().split('\n').value(0).toLongLong();
    QByteArray padding;
    // Adds 80-byte lines ("% ", 77 x's and a newline), each a PDF comment, until there are at
    // least 262144 bytes: 3277 lines, 262160 bytes.
    while (padding.size() < 256 * 1024) {
        padding += "% " + QByteArray(77, 'x') + '\n';
    }
    // Objects before the table keep their offsets, so the table's entries stay correct. Only the
    // table and trailer move, and whatever followed the old startxref is replaced.
    QByteArray padded = rich.left(table) + padding + rich.mid(table, startxref - table);
    // The new offset is the old one plus the padding, so a table at 10000 would move to 272160.
    return padded + "startxref\n" + QByteArray::number(table + padding.size()) + "\n%%EOF\n";
}

// Every page's text as the library reads it from the file at path.
QStringList pageTexts(const QString& path)
{
    // load gives null for bytes it cannot read as a PDF.
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document) {
        // A single entry that no list of page texts can equal, so a comparison shows that the file
        // was not a PDF.
        return {QStringLiteral("<not a PDF>")};
    }
    QStringList texts;
    for (int index = 0; index < document->numPages(); ++index) {
        // An empty rectangle asks for the whole page's text.
        texts << document->page(index)->text(QRectF());
    }
    return texts;
}

} // namespace

// Lets addColumn and QFETCH carry a close answer in data rows.
Q_DECLARE_METATYPE(DocumentTabWidget::CloseAnswer)

class TestDocumentTabFiles : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A clean cache folder, so checks of its file list see only this test's files.
        QDir(cacheFolder()).removeRecursively();
        QVERIFY(m_folder.isValid());
        m_pdf = m_folder.filePath(QStringLiteral("document.pdf"));
        // QFile::copy does not overwrite, and m_folder is kept across tests, so the earlier copy
        // is removed first.
        QFile::remove(m_pdf);
        QVERIFY(QFile::copy(fixture("text-12pages.pdf"), m_pdf));
        m_pdfBytes = readFile(m_pdf);
        m_exports = m_folder.filePath(QStringLiteral("exports"));
        // The exports folder is removed and made again for each test.
        QDir(m_exports).removeRecursively();
        QVERIFY(QDir().mkpath(m_exports));

        m_remembered.clear();
        m_opened.clear();
        m_tab = std::make_unique<DocumentTabWidget>();
        DocumentTabWidgetServices services = DocumentTabWidgetServices::defaultServices();
        // Exports start in m_exports, and any folder the tab asks to remember is recorded instead
        // of stored.
        services.defaultSaveDirectory = [this] {
            return m_exports;
        };
        services.rememberSaveDirectory = [this](const QString& folder) {
            m_remembered << folder;
        };
        m_tab->setServices(services);
        // URLs the tab asks to open, such as an export's folder, are recorded, and each call
        // reports success.
        Common::setUrlOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
    }

    void cleanup()
    {
        // The static hooks go back to their defaults after the tab is gone. Many tests' lambdas
        // capture that test's locals, which would not outlive it.
        m_tab.reset();
        Common::setUrlOpener({});
        DocumentTabWidget::setSaveFileChooser({});
        DocumentTabWidget::setPrintDialogRunner({});
        DocumentTabWidget::setCloseQuestion({});
    }

    // Each tab's bytes get a file of their own, readable by the user only, which goes with the tab.
    void bytesOpenFromOwnerOnlyFilesThatGoWithTheTab()
    {
        // Opened from bytes, which the tab writes to a cache file and shows. The source path is
        // only recorded.
        QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdfBytes));
        DocumentTabWidget second;
        QVERIFY(second.initDocumentView(QStringLiteral("/documents/b.wpd"), m_pdfBytes));

        // A 13-digit millisecond time, followed by a number only when that name was taken.
        const QRegularExpression name(QStringLiteral("^paperlane_\\d{13}(_\\d+)?\\.pdf$"));
        const QStringList paths = {m_tab->pdfPath(), second.pdfPath()};
        QVERIFY(paths.at(0) != paths.at(1));
        for (const QString& path : paths) {
            QCOMPARE(QFileInfo(path).absolutePath(), cacheFolder());
            QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
            QCOMPARE(readFile(path), m_pdfBytes);
            // The user bits are masked out, as Qt reports the current user's access through them.
            // What is left must be read and write for the owner, with no group, other or execute
            // bit.
            QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QCOMPARE(m_tab->sourcePath(), QStringLiteral("/documents/a.wpd"));
        // The view reads the cached file, with all 12 pages.
        QCOMPARE(m_tab->findChild<vellum::DocumentView*>()->numberOfPages(), 12);

        // Destroying the first tab removes its file, while the second tab's file stays with that
        // tab.
        m_tab.reset();
        QVERIFY(!QFile::exists(paths.at(0)));
        QVERIFY(QFile::exists(paths.at(1)));
    }

    // A file of this millisecond exists already: the bytes go to a new numbered name, and no existing
    // file is overwritten. The clock stands still, so every name is of the same millisecond.
    void sameMillisecondGetsANumberedName()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // setClock returns the previous clock, which the guard restores even when a check fails.
        const PreparedPdf::Clock previous = PreparedPdf::setClock([now] { return now; });
        const auto restore = qScopeGuard([&previous] { PreparedPdf::setClock(previous); });
        QVERIFY(QDir().mkpath(cacheFolder()));
        const QString taken = cacheFolder() + QStringLiteral("/paperlane_%1.pdf").arg(now);
        // The plain name for this millisecond is already taken by another file.
        QVERIFY(writeFile(taken, "other"));

        const QString path = m_tab->persistPdfData(m_pdfBytes);
        // The first free number is 1.
        QCOMPARE(path, cacheFolder() + QStringLiteral("/paperlane_%1_1.pdf").arg(now));
        QCOMPARE(readFile(path), m_pdfBytes);
        QCOMPARE(readFile(taken), QByteArray("other"));

        const QString next = m_tab->persistPdfData(m_pdfBytes);
        // With _1 taken too, the next name gets 2, and the earlier file keeps its bytes.
        QCOMPARE(next, cacheFolder() + QStringLiteral("/paperlane_%1_2.pdf").arg(now));
        QCOMPARE(readFile(path), m_pdfBytes);
    }

    void cacheWriteFailuresOpenNothing_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("short write") << false;
        QTest::newRow("read-only cache folder") << true;
    }

    void cacheWriteFailuresOpenNothing()
    {
        QFETCH(bool, readOnly);
        QVERIFY(QDir().mkpath(cacheFolder()));
        MessageLog messages;
        bool opened = true;
        if (readOnly) {
            // The folder's write permission is taken away for this branch. Where the folder stays
            // writable for this user, the row is skipped.
            leaftest::UnwritableFolder unwritable(cacheFolder());
            if (!unwritable.ok()) {
                QSKIP("this file system cannot make a folder unwritable for this user");
            }
            // Creating the cache file fails, and the tab logs this warning.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not create the cached PDF file"));
            opened = m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdfBytes);
        } else {
            // While limit lives, no file may grow past 4096 bytes, so writing the fixture stops
            // short.
            leaftest::FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write the cached PDF file"));
            opened = m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdfBytes);
        }
        // Both limits end with their branches, before these checks.
        QVERIFY(!opened);
        // One message, the same for both faults.
        QCOMPARE(messages.take(), QStringList{"Open Failed / Unable to create cached PDF file."});
        // No partial file is left in the cache folder.
        QCOMPARE(filesIn(cacheFolder()), QStringList());
        QCOMPARE(m_tab->findChild<vellum::DocumentView*>()->numberOfPages(), 0);
    }

    void bytesThatAreNoDocumentAreReported()
    {
        MessageLog messages;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not open the PDF file"));
        // Bytes that do not parse fail with their own message, and nothing is left in the cache
        // folder.
        QVERIFY(!m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), QByteArray("not a PDF at all")));
        QCOMPARE(messages.take(), QStringList{"Open Failed / Unable to open the document."});
        QCOMPARE(filesIn(cacheFolder()), QStringList());
    }

    void defaultServices()
    {
        const DocumentTabWidgetServices services = DocumentTabWidgetServices::defaultServices();
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Without a documents folder, the home folder is the default.
        QCOMPARE(services.defaultSaveDirectory(), documents.isEmpty() ? QDir::homePath() : documents);
        // The default remember hook is called once, and the test only needs the call to return.
        services.rememberSaveDirectory(QStringLiteral("/anywhere"));
    }

    void exportWritesACopyAndShowsItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("existing"); // empty: no file there before
        // An empty existing value means no file is at the target beforehand.
        QTest::newRow("new name") << "copy.pdf" << QByteArray();
        // 100000 bytes of x: comparing the whole file afterwards shows that nothing of the old
        // content is left.
        QTest::newRow("over an existing file") << "copy.pdf" << QByteArray(100000, 'x');
        // Markup, spaces, an ampersand and a percent sign go into the file name as typed.
        QTest::newRow("name with markup and blanks") << "<i>my copy & co<i> 50%.pdf" << QByteArray("old");
    }

    void exportWritesACopyAndShowsItsFolder()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, existing);
        QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdf));
        const QString target = QDir(m_exports).filePath(name);
        if (!existing.isEmpty()) {
            QVERIFY(writeFile(target, existing));
        }
        QStringList asked;
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
                asked << title << folder << filter;
                // The chooser answers only when the tab is the parent. Otherwise it returns an
                // empty path, as a cancelled dialog does.
                return parent == m_tab.get() ? target : QString();
            });
        MessageLog messages;

        m_tab->exportToPdf();

        // The chooser is asked with the title, the default folder and the PDF filter.
        QCOMPARE(asked, (QStringList{"Export as PDF", m_exports, "PDF Files (*.pdf)"}));
        QCOMPARE(readFile(target), m_pdfBytes);
        // Only the target is in the folder, with no temporary file beside it.
        QCOMPARE(filesIn(m_exports), QStringList{name});
        // After an export is written, its folder is remembered once and opened once.
        QCOMPARE(m_remembered, QStringList{m_exports});
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_exports)});
        QCOMPARE(messages.take(), QStringList());
        // The tab's own PDF keeps its bytes.
        QCOMPARE(readFile(m_pdf), m_pdfBytes);
    }

    void cancelledExportDoesNothing()
    {
        QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdf));
        DocumentTabWidget::setSaveFileChooser(
            [](QWidget*, const QString&, const QString&, const QString&) { return QString(); });
        m_tab->exportToPdf();
        // Nothing is written, remembered or opened.
        QCOMPARE(filesIn(m_exports), QStringList());
        QVERIFY(m_remembered.isEmpty());
        QVERIFY(m_opened.isEmpty());
    }

    // Whatever path leads there, the open document's file and the file it was made from stay as they are,
    // and the view keeps reading its file.
    void exportOntoTheDocumentItselfIsRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("the PDF itself") << "document.pdf";
        QTest::newRow("the PDF by another path") << "exports/../document.pdf";
        QTest::newRow("the PDF through a link") << "exports/link.pdf";
        QTest::newRow("the file it was made from") << "source.wpd";
    }

    void exportOntoTheDocumentItselfIsRefused()
    {
        QFETCH(QString, target);
        const QString source = m_folder.filePath(QStringLiteral("source.wpd"));
        QVERIFY(writeFile(source, "the user's own document"));
        // m_folder is kept across rows, so a link left by an earlier row is removed first, because
        // QFile::link does not replace an existing file.
        QFile::remove(QDir(m_exports).filePath(QStringLiteral("link.pdf")));
        QVERIFY(QFile::link(m_pdf, QDir(m_exports).filePath(QStringLiteral("link.pdf"))));
        // The tab shows m_pdf and records source as the file it was made from.
        QVERIFY(m_tab->initDocumentView(source, m_pdf));
        DocumentTabWidget::setSaveFileChooser([&](QWidget*, const QString&, const QString&, const QString&) {
            // The row's name is resolved against m_folder, so the ".." path and the link both lead
            // to m_pdf.
            return m_folder.filePath(target);
        });
        MessageLog messages;

        m_tab->exportToPdf();

        QCOMPARE(messages.take(), QStringList{kExportOntoItself});
        QCOMPARE(readFile(m_pdf), m_pdfBytes);
        QCOMPARE(readFile(source), QByteArray("the user's own document"));
        QVERIFY(m_remembered.isEmpty());
        QVERIFY(m_opened.isEmpty());
        auto* view = m_tab->findChild<vellum::DocumentView*>();
        // A search on page 12 still finds text, so the file the view reads was not emptied or cut
        // short.
        QVERIFY(!view->searchContext(12, QRectF(0, 0, 612, 100)).second.isEmpty());
    }

    // A copy that cannot be written leaves the target alone, and the message names what kept it from being
    // written: the edited document goes through the PDF library, the unedited one is copied as it is.
    void failedExportKeepsTheTarget_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("message"); // "%1": the folder
        const QString folder =
            QStringLiteral("Export Failed / The folder \"%1\" may not be written to. Choose another folder.");
        const QString full = QStringLiteral(
            "Export Failed / The disk has no room for the PDF file. Make room on it or choose another disk.");
        // Each fault is tried without and with edits. Without edits the file is copied as it is,
        // and with edits the PDF library writes it.
        for (const bool edit : {false, true}) {
            const char* edited = edit ? ", after edits" : "";
            // Only the read-only message names the folder, through %1.
            QTest::addRow("read-only folder%s", edited) << "read-only" << edit << folder;
            QTest::addRow("file size limit%s", edited) << "size limit" << edit << kExportFailed;
            QTest::addRow("full disk%s", edited) << "full disk" << edit << full;
        }
    }

    void failedExportKeepsTheTarget()
    {
        QFETCH(QString, fault);
        QFETCH(bool, edit);
        QFETCH(QString, message);
        if (edit) {
            // The rich fixture is opened and edited, so the export must write the edits through
            // the PDF library.
            QVERIFY(!openRichFixture().isEmpty());
            QVERIFY(leaftest::editRichFixture(*view()));
        } else {
            QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdf));
        }
        QString exports = m_exports;
        if (fault == QLatin1String("full disk")) {
            // Too small for either document beside the older export; the child that runs this row on it
            // names the folder as this process does.
            exports = QDir::temp().filePath(QStringLiteral("small-disk"));
            QByteArray output;
            // Mounts a file system of 8 KiB at exports. onSmallFileSystem returns InChild in a
            // child process that runs the rest of this row there, and in this process it reports
            // whether that child passed.
            const auto run = leaftest::onSmallFileSystem(exports, 8 * 1024, &output);
            if (run == leaftest::SmallFileSystemRun::Unavailable) {
                QSKIP("no file system of its own can be mounted here");
            }
            if (run != leaftest::SmallFileSystemRun::InChild) {
                // This process checks only the child's result, printing the child's output on
                // failure, and stops here.
                QVERIFY2(run == leaftest::SmallFileSystemRun::ChildPassed, output.constData());
                return;
            }
        }
        const QString target = QDir(exports).filePath(QStringLiteral("copy.pdf"));
        const QByteArray existing("an older export that must survive");
        // An older export at the target, which a failed export must leave as it was.
        QVERIFY(writeFile(target, existing));
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return target; });
        MessageLog messages;
        // Each fault makes the tab log this warning, and its absence fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not export"));
        if (fault == QLatin1String("read-only")) {
            // The folder becomes unwritable only after the older export was written, so only the
            // new export's write fails.
            leaftest::UnwritableFolder unwritable(m_exports);
            if (!unwritable.ok()) {
                QSKIP("this file system cannot make a folder unwritable for this user");
            }
            QVERIFY(!m_tab->exportToPdf());
        } else if (fault == QLatin1String("size limit")) {
            // While the limit lives, files may grow to 4096 bytes at most, which is less than the
            // document needs.
            leaftest::FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            QVERIFY(!m_tab->exportToPdf());
        } else {
            // On the small file system, the older export leaves too little room for the document.
            QVERIFY(!m_tab->exportToPdf());
        }

        // arg() fills the read-only message's %1 with the folder, which for the full-disk row is
        // the small file system.
        QCOMPARE(messages.take(), QStringList{message.arg(exports)});
        QCOMPARE(readFile(target), existing);
        // No temporary file is left beside the target.
        QCOMPARE(filesIn(exports), QStringList{"copy.pdf"});
        QVERIFY(m_remembered.isEmpty());
        QVERIFY(m_opened.isEmpty());
    }

    void exportThroughTheRealSaveDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        // The program's own open dialog lists "*.pdf" only: every name written ends in it, in any case.
        QTest::newRow("name with its suffix") << "chosen.pdf"
                                              << "chosen.pdf";
        // The suffix is matched in any case, so "a.PDF" is written as typed.
        QTest::newRow("suffix in capitals") << "a.PDF"
                                            << "a.PDF";
        // A missing suffix is added.
        QTest::newRow("name without a suffix") << "a"
                                               << "a.pdf";
        // "v1.2" has a dot but no pdf suffix, so ".pdf" is added after it and does not replace
        // ".2".
        QTest::newRow("version number") << "v1.2"
                                        << "v1.2.pdf";
        QTest::newRow("name with a dot") << "report.final"
                                         << "report.final.pdf";
    }

    void exportThroughTheRealSaveDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdf));
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        QString title;
        QString folder;
        QStringList filters;
        // ModalAnswer runs this for the modal widget shown during the export, and any widget that
        // is not a file dialog is closed.
        const leaftest::ModalAnswer<> answer([&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog == nullptr) {
                widget->close();
                return;
            }
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            // Typed once the name box has the focus, as the user types.
            QTRY_VERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->hasFocus());
            // Types the name into the dialog and accepts it.
            leaftest::typeAndAccept(dialog, typed);
        });

        // exportToPdf returns true once the file is written.
        QVERIFY(m_tab->exportToPdf());

        QCOMPARE(title, QStringLiteral("Export as PDF"));
        // The dialog opens in the default save folder.
        QCOMPARE(folder, m_exports);
        QCOMPARE(filters, QStringList{"PDF Files (*.pdf)"});
        QCOMPARE(filesIn(m_exports), QStringList{written});
        QCOMPARE(readFile(QDir(m_exports).filePath(written)), m_pdfBytes);
        QCOMPARE(m_remembered, QStringList{m_exports});
    }

    // A name that gets the suffix asks before replacing the file of the name written, and replaces it only
    // when told to.
    void realSaveDialogAsksAboutTheNameWritten_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("replaced") << true;
        QTest::newRow("kept") << false;
    }

    void realSaveDialogAsksAboutTheNameWritten()
    {
        QFETCH(bool, replace);
        QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdf));
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        const QString existing = QDir(m_exports).filePath(QStringLiteral("v1.2.pdf"));
        // An older export under the name that "v1.2" becomes once the suffix is added.
        QVERIFY(writeFile(existing, "an earlier export"));
        QString question;
        // The overwrite question comes while the file dialog handles the typed name. Its text is
        // recorded, and it is answered Yes or No as the row says.
        const leaftest::ModalAnswer<QMessageBox> answerQuestion([&](QMessageBox* box) {
            question = box->text();
            box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        const leaftest::ModalAnswer<QFileDialog> answerDialog([&](QFileDialog* dialog) {
            QTRY_VERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->hasFocus());
            leaftest::typeAndAccept(dialog, QStringLiteral("v1.2"));
            // Kept: the dialog stays for another name, and is then cancelled.
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });

        // After No the file dialog is rejected, so the export returns false and nothing is
        // written.
        QCOMPARE(m_tab->exportToPdf(), replace);

        // The question names the file that would be written, suffix included.
        QVERIFY2(question.contains(QStringLiteral("v1.2.pdf")), qPrintable(question));
        QCOMPARE(filesIn(m_exports), QStringList{"v1.2.pdf"});
        // The file holds the document's bytes if it was replaced, or keeps its old bytes.
        QCOMPARE(readFile(existing), replace ? m_pdfBytes : QByteArray("an earlier export"));
    }

    // The edits live in the open document only: the export writes them, with the text typed last, and
    // leaves the document's own file alone.
    void exportHoldsTheEdits()
    {
        const QString rich = openRichFixture();
        QVERIFY(!rich.isEmpty());
        const QByteArray richBytes = readFile(rich);
        // The edits are made in the open document.
        QVERIFY(leaftest::editRichFixture(*view()));
        const QString target = QDir(m_exports).filePath(QStringLiteral("filled.pdf"));
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return target; });
        MessageLog messages;

        QVERIFY(m_tab->exportToPdf());

        // The copy's field values are the edited ones.
        QCOMPARE(leaftest::richFixtureValues(target), leaftest::richFixtureEdits());
        QCOMPARE(messages.take(), QStringList());
        // The fixture's file on disk keeps its bytes.
        QCOMPARE(readFile(rich), richBytes);
        QCOMPARE(filesIn(m_exports), QStringList{"filled.pdf"});
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_exports)});
    }

    // A copy holds what the screen shows however many were written before: one export took the edits out
    // of the next, which then copied the unedited file. Closing then has nothing left to ask.
    void everyCopyHoldsTheEdits_data()
    {
        QTest::addColumn<QString>("next"); // how the copy after the first one is made
        QTest::newRow("another copy") << "another";
        QTest::newRow("over the first copy") << "over first";
        QTest::newRow("over another file") << "over other";
        QTest::newRow("after a failed copy") << "after failure";
    }

    void everyCopyHoldsTheEdits()
    {
        QFETCH(QString, next);
        const QString rich = openRichFixture();
        QVERIFY(!rich.isEmpty());
        const QByteArray richBytes = readFile(rich);
        QVERIFY(leaftest::editRichFixture(*view()));
        QString target = QDir(m_exports).filePath(QStringLiteral("first.pdf"));
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return target; });
        QStringList asked;
        // The question records which document it is asked about and cancels. The last check shows
        // that it is never called.
        DocumentTabWidget::setCloseQuestion(
            [&](QWidget*, const QString& documentName, DocumentTabWidget::CloseReason) {
                asked << documentName;
                return DocumentTabWidget::CloseAnswer::Cancel;
            });
        MessageLog messages;

        // The first copy holds the edits.
        QVERIFY(m_tab->exportToPdf());
        QCOMPARE(leaftest::richFixtureValues(target), leaftest::richFixtureEdits());

        // Every row but "over first" writes the second copy to next.pdf.
        if (next != QLatin1String("over first")) {
            target = QDir(m_exports).filePath(QStringLiteral("next.pdf"));
        }
        if (next == QLatin1String("over other")) {
            // next.pdf starts as the unedited fixture, so the value check below tells a written
            // copy from an untouched file.
            QVERIFY(QFile::copy(rich, target));
        } else if (next == QLatin1String("after failure")) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not export"));
            {
                // A failed export comes between the two. The limit ends with this block, before
                // the next export.
                leaftest::FileSizeLimit limit(4096);
                QVERIFY(limit.ok());
                QVERIFY(!m_tab->exportToPdf());
            }
            QCOMPARE(messages.take(), QStringList{kExportFailed});
        }
        // The second copy is written whatever came before it.
        QVERIFY(m_tab->exportToPdf());

        QCOMPARE(leaftest::richFixtureValues(target), leaftest::richFixtureEdits());
        QCOMPARE(messages.take(), QStringList());
        QCOMPARE(readFile(rich), richBytes);
        // A copy that holds the edits counts as saved, so close() succeeds with no question.
        QVERIFY(m_tab->close());
        QCOMPARE(asked, QStringList());
    }

    void closingAsksOnlyAboutUnsavedEdits_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<DocumentTabWidget::CloseAnswer>("answer");
        QTest::addColumn<bool>("chooseFile"); // the save dialog answers with a file, or is cancelled
        QTest::addColumn<bool>("closes");

        using Answer = DocumentTabWidget::CloseAnswer;
        // Without edits the tab closes and nothing is asked, whatever the answer would be.
        QTest::newRow("no edits") << false << Answer::Cancel << true << true;
        // Discard closes without a copy.
        QTest::newRow("discard") << true << Answer::Discard << true << true;
        // Cancel keeps the tab.
        QTest::newRow("cancel") << true << Answer::Cancel << true << false;
        // Save a Copy closes once the copy is written.
        QTest::newRow("save a copy") << true << Answer::SaveCopy << true << true;
        // Save a Copy with the save dialog cancelled keeps the tab.
        QTest::newRow("save a copy, dialog cancelled") << true << Answer::SaveCopy << false << false;
    }

    void closingAsksOnlyAboutUnsavedEdits()
    {
        QFETCH(bool, edit);
        QFETCH(DocumentTabWidget::CloseAnswer, answer);
        QFETCH(bool, chooseFile);
        QFETCH(bool, closes);

        const QString rich = openRichFixture();
        QVERIFY(!rich.isEmpty());
        if (edit) {
            QVERIFY(leaftest::editRichFixture(*view()));
        }
        QStringList asked;
        DocumentTabWidget::setCloseQuestion(
            [&](QWidget* parent, const QString& documentName, DocumentTabWidget::CloseReason reason) {
                asked << documentName;
                // The row's answer is given only to the tab's own question about unsaved edits,
                // and any other question gets Discard.
                return parent == m_tab.get() && reason == DocumentTabWidget::CloseReason::UnsavedEdits
                           ? answer
                           : DocumentTabWidget::CloseAnswer::Discard;
            });
        const QString copy = QDir(m_exports).filePath(QStringLiteral("copy.pdf"));
        DocumentTabWidget::setSaveFileChooser([&](QWidget*, const QString&, const QString&, const QString&) {
            return chooseFile ? copy : QString();
        });

        QCOMPARE(m_tab->close(), closes);

        // The question names the document by its file name, and comes only when the document was
        // edited.
        QCOMPARE(asked, edit ? QStringList{"rich.pdf"} : QStringList());
        const bool copied = answer == DocumentTabWidget::CloseAnswer::SaveCopy && chooseFile;
        QCOMPARE(filesIn(m_exports), copied ? QStringList{"copy.pdf"} : QStringList());
        if (copied) {
            QCOMPARE(leaftest::richFixtureValues(copy), leaftest::richFixtureEdits());
        }
        if (!closes) {
            // The tab and its edits stay: a later export still holds them.
            QVERIFY(m_tab->isVisible());
            // The edits are still there after the close was refused.
            QVERIFY(view()->wasModified());
            // chooseFile is captured by reference, so the chooser now returns copy.pdf.
            chooseFile = true;
            QVERIFY(m_tab->exportToPdf());
            QCOMPARE(leaftest::richFixtureValues(copy), leaftest::richFixtureEdits());
        }
    }

    // A file deleted, moved away, replaced or written to is no edit of the user's: closing asks about it in
    // its own words, since the document shown then exists only in the tab. Whatever the file went through,
    // the tab keeps showing the document opened, and a copy, by "Save as PDF" or by the question, holds it
    // with its edits, not the new file. A file only touched, or with the same bytes written back, still
    // holds the document. The document is over 128 KiB, so that a change in its middle spares its first and
    // last 64 KiB.
    void closingAfterTheFileChanged_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reasonAsked"); // without edits; empty: nothing is asked
        // Each change with the reason it gives. An empty reason means that the file still holds
        // the bytes opened.
        const QList<QPair<const char*, const char*>> changes = {
            {"touched", ""},
            {"time set back by a sync tool", ""},
            {"same bytes written in place", ""},
            {"a copy of itself renamed over it", ""},
            {"other content in place", "file rewritten"},
            {"other content in place, same size and time", "file rewritten"},
            {"middle changed in place", "file rewritten"},
            {"middle changed, renamed over it", "file replaced"},
            {"another file renamed over it", "file replaced"},
            {"a folder in its place", "file replaced"},
            {"deleted", "file gone"},
        };
        // Each change is tried without and with edits. With edits and no file reason, the question
        // is about the edits.
        for (const auto& [change, reason] : changes) {
            QTest::newRow(change) << false << change << reason;
            QTest::addRow("%s, after edits", change) << true << change << reason;
        }
    }

    void closingAfterTheFileChanged()
    {
        QFETCH(bool, edit);
        QFETCH(QString, change);
        QFETCH(QString, reasonAsked);
        // The padded fixture, more than 262144 bytes long.
        const QByteArray richBytes = paddedRich();
        QVERIFY(richBytes.size() > 256 * 1024);
        // A second file with the same bytes, kept aside to read the document's texts and values as
        // they were opened.
        const QString original = m_folder.filePath(QStringLiteral("original.pdf"));
        QVERIFY(writeFile(original, richBytes));
        // These bytes become the rich.pdf that the tab shows.
        const QString rich = openRichFixture(richBytes);
        QVERIFY(!rich.isEmpty());
        if (edit) {
            QVERIFY(leaftest::editRichFixture(*view()));
            // The writes of the edits are finished before the file is changed.
            view()->finishWrites();
        }
        // What every copy must hold: the edits, or the values of the original file.
        const QStringList shown = edit ? leaftest::richFixtureEdits() : leaftest::richFixtureValues(original);
        // Three pages, the first with text, to compare the copies against.
        const QStringList texts = pageTexts(original);
        QCOMPARE(texts.size(), 3);
        QVERIFY(!texts.constFirst().isEmpty());
        const QImage painted = renderFirstPage();
        QVERIFY(!painted.isNull());
        // The time the file had when it was opened, set back after some changes.
        const QDateTime modified = QFileInfo(rich).lastModified();

        const QByteArray other = readFile(fixture("text-12pages.pdf"));
        // Another document, cut or padded to the same size.
        QByteArray sameSize = other.left(richBytes.size());
        // other is cut, or padded with spaces and a closing newline, to the length of richBytes,
        // so that only the bytes differ.
        sameSize += QByteArray(richBytes.size() - sameSize.size() - 1, ' ') + '\n';
        QByteArray middleChanged = richBytes;
        // The middle byte of a file over 262144 bytes lies more than 131072 bytes from each end,
        // outside the first and last 64 KiB.
        middleChanged[richBytes.size() / 2] = 'y';
        if (change == QLatin1String("touched")) {
            // A later time alone leaves the bytes the same, so nothing is asked.
            QVERIFY(leaftest::setModified(rich, modified.addSecs(60)));
        } else if (change == QLatin1String("time set back by a sync tool")) {
            QVERIFY(leaftest::setModified(rich, modified.addDays(-3)));
        } else if (change == QLatin1String("same bytes written in place")) {
            // The file is written again in place with the same bytes.
            QVERIFY(leaftest::writeInPlace(rich, richBytes));
        } else if (change == QLatin1String("a copy of itself renamed over it")) {
            // A new file with the same bytes is renamed over the old one.
            QVERIFY(leaftest::renameOver(rich, richBytes));
        } else if (change == QLatin1String("other content in place")) {
            QVERIFY(leaftest::writeInPlace(rich, other));
        } else if (change == QLatin1String("other content in place, same size and time")) {
            QVERIFY(leaftest::writeInPlace(rich, sameSize));
            // Same size and the old time put back, so only the bytes show the change.
            QVERIFY(leaftest::setModified(rich, modified));
        } else if (change == QLatin1String("middle changed in place")) {
            QVERIFY(leaftest::writeInPlace(rich, middleChanged));
            // One byte changed in place with the old time put back: size, time and both 64 KiB
            // ends are all unchanged.
            QVERIFY(leaftest::setModified(rich, modified));
        } else if (change == QLatin1String("middle changed, renamed over it")) {
            // A new file with the changed middle is renamed over the old one, which counts as a
            // replacement and not a rewrite.
            QVERIFY(leaftest::renameOver(rich, middleChanged));
            QVERIFY(leaftest::setModified(rich, modified));
        } else if (change == QLatin1String("another file renamed over it")) {
            QVERIFY(leaftest::renameOver(rich, other));
        } else if (change == QLatin1String("a folder in its place")) {
            // A folder takes the file's name.
            QVERIFY(QFile::remove(rich) && QDir().mkdir(rich));
        } else {
            QVERIFY(QFile::remove(rich));
        }
        if (QTest::currentTestFailed()) {
            return;
        }

        // What the view paints is still the document opened.
        QCOMPARE(renderFirstPage(), painted);

        QStringList asked;
        // Every question is recorded with its reason and answered Save a Copy.
        DocumentTabWidget::setCloseQuestion(
            [&](QWidget*, const QString& documentName, DocumentTabWidget::CloseReason reason) {
                asked << documentName + QStringLiteral(": ") + reasonName(reason);
                return DocumentTabWidget::CloseAnswer::SaveCopy;
            });
        // target is captured by reference, so the question's copy goes to asked.pdf and the export
        // below goes to exported.pdf.
        QString target = QDir(m_exports).filePath(QStringLiteral("asked.pdf"));
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return target; });
        MessageLog messages;

        // Either nothing is asked or the copy gets written, so the tab closes in every row.
        QVERIFY(m_tab->close());

        // A file reason is asked about even after edits, and edits alone are asked about as edits.
        const QString reason = reasonAsked.isEmpty() && edit ? QStringLiteral("edits") : reasonAsked;
        QCOMPARE(asked, reason.isEmpty() ? QStringList() : QStringList{"rich.pdf: " + reason});
        QStringList copies;
        if (!reason.isEmpty()) {
            // The question's copy is checked along with the export.
            copies << target;
        }
        // "Save as PDF" writes the same document.
        target = QDir(m_exports).filePath(QStringLiteral("exported.pdf"));
        QVERIFY(m_tab->exportToPdf());
        copies << target;
        // Each copy holds the values shown and the original's page texts.
        for (const QString& copy : std::as_const(copies)) {
            QCOMPARE(leaftest::richFixtureValues(copy), shown);
            // The form page's text shows the fields' values, checked above.
            QStringList copyTexts = pageTexts(copy);
            QCOMPARE(copyTexts.size(), texts.size());
            // Page 1, the form page, is taken from the original, since its text carries the field
            // values.
            copyTexts[1] = texts.at(1);
            QCOMPARE(copyTexts, texts);
        }
        if (!edit) {
            // Nothing to write but the document as opened: copied as it is.
            QCOMPARE(readFile(target), richBytes);
        }
        QCOMPARE(messages.take(), QStringList());

        // The copies hold the document: nothing is left to ask.
        asked.clear();
        // Closed again after the copies, with nothing asked, because nothing unsaved is left.
        QVERIFY(m_tab->close());
        QCOMPARE(asked, QStringList());
    }

    // Decided by the bytes: whatever another program does to the file of a document opened before its
    // copy is complete (here: a file too large to copy at once), during the copy or after it, with or
    // without edits, "Save as PDF" and the question's "Save a Copy..." write the document opened with its
    // edits, unless other bytes were written into the file before the copy was complete, when both refuse
    // and say so. A file moved or renamed in its folder, chmod-ed, linked, touched or given another time
    // holds the same bytes.
    void savingDecidedByTheBytes_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("during");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("reasonAsked"); // without edits; empty: nothing is asked
        QTest::addColumn<bool>("saves");
        const QList<QPair<const char*, const char*>> changes = {
            {"moved in its folder", "file gone"},
            {"chmod", ""},
            {"new hard link", ""},
            {"touched", ""},
            {"time set", ""},
            {"same bytes written", ""},
            {"renamed over", "file replaced"},
            {"deleted", "file gone"},
            {"rewritten in place", "file rewritten"},
            {"truncated", "file rewritten"},
            {"appended", "file rewritten"},
        };
        for (const auto& [change, reason] : changes) {
            // "file rewritten" means other bytes in the same file. Those refuse a copy only when
            // they come before the copy is complete.
            const bool otherBytes = QByteArray(reason) == "file rewritten";
            for (const bool during : {true, false}) {
                for (const bool edit : {false, true}) {
                    // For example, "truncated during the copy" expects no save, and "truncated
                    // after the copy" expects one.
                    QTest::addRow("%s %s%s", change, during ? "during the copy" : "after the copy",
                                  edit ? ", after edits" : "")
                        << QString::fromLatin1(change) << during << edit << QString::fromLatin1(reason)
                        << !(during && otherBytes);
                }
            }
        }
    }

    void savingDecidedByTheBytes()
    {
        QFETCH(QString, change);
        QFETCH(bool, during);
        QFETCH(bool, edit);
        QFETCH(QString, reasonAsked);
        QFETCH(bool, saves);
        // A bound of 0 makes even this fixture too large to copy at once, so the copy runs on its
        // own thread. The guard restores the old bound.
        const qint64 bound = vellum::Model::setCopiedAtOnce(0);
        const auto restoreBound = qScopeGuard([bound] { vellum::Model::setCopiedAtOnce(bound); });
        const QString rich = m_folder.filePath(QStringLiteral("rich.pdf"));
        const QString moved = m_folder.filePath(QStringLiteral("moved.pdf"));
        const QString link = m_folder.filePath(QStringLiteral("link.pdf"));
        // Left over from earlier rows, since m_folder is kept across tests.
        for (const QString& path : {rich, moved, link}) {
            QFile::remove(path);
        }
        const QByteArray bytes = readFile(fixture("rich.pdf"));
        QVERIFY(writeFile(rich, bytes));
        const QDateTime modified = QFileInfo(rich).lastModified();
        const QByteArray other = readFile(fixture("text-12pages.pdf"));
        // Makes the row's change and returns whether it worked. The last case appends a line to
        // the file.
        const auto makeChange = [&] {
            if (change == QLatin1String("moved in its folder")) {
                return QFile::rename(rich, moved);
            }
            if (change == QLatin1String("chmod")) {
                return QFile::setPermissions(rich, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
            }
            if (change == QLatin1String("new hard link")) {
                // A second name for the same file, which leaves the bytes as they are.
                return ::link(QFile::encodeName(rich).constData(), QFile::encodeName(link).constData()) == 0;
            }
            if (change == QLatin1String("touched")) {
                return leaftest::setModified(rich, modified.addSecs(60));
            }
            if (change == QLatin1String("time set")) {
                return leaftest::setModified(rich, modified.addDays(-3));
            }
            if (change == QLatin1String("same bytes written")) {
                return leaftest::writeInPlace(rich, bytes);
            }
            if (change == QLatin1String("renamed over")) {
                return leaftest::renameOver(rich, other);
            }
            if (change == QLatin1String("deleted")) {
                return QFile::remove(rich);
            }
            if (change == QLatin1String("rewritten in place")) {
                return leaftest::writeInPlace(rich, other);
            }
            if (change == QLatin1String("truncated")) {
                return QFile::resize(rich, bytes.size() / 2);
            }
            QFile file(rich);
            return file.open(QIODevice::Append) && file.write("% appended\n") > 0;
        };
        // In the "during" rows this is set on the copying thread, so it is atomic.
        std::atomic<bool> changed{false};
        // On the copying thread, before it reads a byte, once the edits are made.
        QSemaphore edited;
        // The observer holds the copying thread until the edits are made, then changes the file
        // before the copy reads any of it.
        if (during) {
            vellum::Model::FileSnapshot::setCopyObserver([&] {
                // Bounded only against a hang.
                edited.tryAcquire(1, 60000);
                changed = makeChange();
            });
        }
        const auto restore = qScopeGuard([] { vellum::Model::FileSnapshot::setCopyObserver({}); });
        // Opened from the file itself, so the tab takes its private copy from that file.
        QVERIFY(m_tab->initDocumentView(rich, rich));
        m_tab->resize(800, 900);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        // If a check returns early, the copying thread is let go at once and does not wait the
        // full 60 seconds.
        const auto release = qScopeGuard([&edited] { edited.release(); });
        if (edit) {
            QVERIFY(leaftest::editRichFixture(*view()));
            view()->finishWrites();
        }
        // The edits are made, so the copying thread may go on.
        edited.release();
        QVERIFY(leaftest::waitForPrivateCopy(*view()));
        if (!during) {
            // In the "after" rows the copy exists before the change.
            QVERIFY(view()->snapshot() != nullptr);
            changed = makeChange();
        }
        QVERIFY(changed);
        // The private copy exists afterwards unless other bytes were written while it was being
        // taken.
        QCOMPARE(view()->snapshot() != nullptr, saves || !during);
        if (QTest::currentTestFailed()) {
            return;
        }

        const QString target = QDir(m_exports).filePath(QStringLiteral("copy.pdf"));
        QFile::remove(target);
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return target; });
        QStringList asked;
        DocumentTabWidget::setCloseQuestion(
            [&](QWidget*, const QString& documentName, DocumentTabWidget::CloseReason reason) {
                asked << documentName + QStringLiteral(": ") + reasonName(reason);
                return DocumentTabWidget::CloseAnswer::SaveCopy;
            });
        MessageLog messages;
        const QString refused = QStringLiteral(
            "Export Failed / Other bytes were written into the document's file before the program had its "
            "own copy of it, so the document shown can no longer be written. Open the file again.");
        const QStringList shown =
            edit ? leaftest::richFixtureEdits() : leaftest::richFixtureValues(fixture("rich.pdf"));

        // The question first: a copy written answers it.
        const QString reason = reasonAsked.isEmpty() && edit ? QStringLiteral("edits") : reasonAsked;
        // A refused copy logs this warning.
        if (!saves) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not export"));
        }
        // The close question comes first, and a refused copy keeps the tab open.
        QCOMPARE(m_tab->close(), saves);
        QCOMPARE(asked, reason.isEmpty() ? QStringList() : QStringList{"rich.pdf: " + reason});
        // The refusal is reported only when the question asked for a copy.
        QCOMPARE(messages.take(), saves || reason.isEmpty() ? QStringList() : QStringList{refused});
        if (saves && !reason.isEmpty()) {
            QCOMPARE(leaftest::richFixtureValues(target), shown);
            if (!edit) {
                // Without edits the copy is the file's bytes as opened, whatever happened to the
                // file since.
                QCOMPARE(readFile(target), bytes);
            }
            // Removed, so the export below writes a new file.
            QVERIFY(QFile::remove(target));
        }

        if (!saves) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not export"));
        }
        // "Save as PDF" decides the same way as the question's copy.
        QCOMPARE(m_tab->exportToPdf(), saves);
        QCOMPARE(messages.take(), saves ? QStringList() : QStringList{refused});
        if (saves) {
            QCOMPARE(leaftest::richFixtureValues(target), shown);
            if (!edit) {
                QCOMPARE(readFile(target), bytes);
            }
        } else {
            // A refused export leaves no file at the target.
            QVERIFY(!QFileInfo::exists(target));
        }
    }

    // The copy takes over while a form field's editor is open: the editor stays, and what is typed before
    // and after is in the document and in its copy.
    void textTypedAcrossTheTakeOverIsSaved()
    {
        // A bound of 0 makes the copy run on its own thread, and the observer holds it until go is
        // released.
        const qint64 bound = vellum::Model::setCopiedAtOnce(0);
        const auto restoreBound = qScopeGuard([bound] { vellum::Model::setCopiedAtOnce(bound); });
        const QString rich = m_folder.filePath(QStringLiteral("rich.pdf"));
        QFile::remove(rich);
        QVERIFY(writeFile(rich, readFile(fixture("rich.pdf"))));
        QSemaphore go;
        vellum::Model::FileSnapshot::setCopyObserver([&go] {
            // Bounded only against a hang.
            go.tryAcquire(1, 60000);
        });
        // go is released before the observer is cleared, so a held copying thread is let go on any
        // early return.
        const auto restore = qScopeGuard([&go] {
            go.release();
            vellum::Model::FileSnapshot::setCopyObserver({});
        });
        QVERIFY(m_tab->initDocumentView(rich, rich));
        m_tab->resize(800, 900);
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        // A copy that needed no reading is taken at once, which leaves nothing to hold.
        if (!view()->takingSnapshot()) {
            QSKIP("the private copy was a reflink, taken at once");
        }
        // Page index 1 is the fixture's form page.
        vellum::PageItem* formPage = leaftest::loadedPageItem(*view(), 1);
        QVERIFY(formPage != nullptr);
        // Form fields get editor overlays, and only the field named "name" gets one shown.
        vellum::Settings::instance()->pageItem().setFormFieldOverlay(true);
        for (vellum::Model::FormField* field : vellum::ItemsTestAccess::formFields(*formPage)) {
            if (field->name() == QLatin1String("name")) {
                vellum::ItemsTestAccess::showFormFieldOverlay(*formPage, field);
            }
        }
        // A QPointer, so the check after the take-over shows that the editor was not deleted.
        QPointer<QWidget> editor;
        const auto editors = vellum::ItemsTestAccess::formFieldOverlay(*formPage);
        for (auto it = editors.constBegin(); it != editors.constEnd(); ++it) {
            if (it.key()->name() == QLatin1String("name")) {
                editor = it.value()->widget();
            }
        }
        QVERIFY(editor != nullptr);
        // Typed before the copy is complete.
        QTest::keyClicks(editor, QStringLiteral(" I"));
        QSignalSpy taken(view(), &vellum::DocumentView::snapshotTaken);

        go.release();
        // The copy is let go and its end awaited. The signal's first argument reports success.
        QVERIFY(taken.wait(60000));

        QCOMPARE(taken.constFirst().constFirst().toBool(), true);
        QVERIFY(editor != nullptr);
        QVERIFY(editor->isVisible());
        // Typed into the same editor after the take-over. Escape then closes the editor with the
        // text kept.
        QTest::keyClicks(editor, QStringLiteral("I"));
        QTest::keyClick(editor, Qt::Key_Escape);
        const QString target = QDir(m_exports).filePath(QStringLiteral("typed.pdf"));
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return target; });
        QVERIFY(m_tab->exportToPdf());
        // The name field's value ends in " II", one letter typed before the take-over and one
        // after.
        QVERIFY2(leaftest::richFixtureValues(target).contains(QStringLiteral("name=Ada Lovelace II")),
                 qPrintable(leaftest::richFixtureValues(target).join(QLatin1Char('|'))));
    }

    // A second close of the same tab that arrives while the first one waits for the file's comparison (a
    // queued request, which the wait does not hold back as it does typed input) is ignored: the first one
    // answers for the tab, which goes once.
    void aSecondCloseDuringTheComparisonIsIgnored()
    {
        BrowserTabWidget tabs(nullptr);
        // The tab widget takes the tab, so the unique_ptr gives it up and it is not deleted twice.
        DocumentTabWidget* tab = m_tab.release();
        tabs.addTab(tab, QStringLiteral("document"));
        QVERIFY(tab->initDocumentView(m_pdf, m_pdf));
        QVERIFY(leaftest::waitForPrivateCopy(*tab->findChild<vellum::DocumentView*>()));
        // Its status moved: the comparison reads it on a worker, while the close waits.
        QVERIFY(leaftest::setModified(m_pdf, QFileInfo(m_pdf).lastModified().addSecs(60)));
        int asked = 0;
        // Counts questions. The file was only touched, so none is expected.
        DocumentTabWidget::setCloseQuestion([&](QWidget*, const QString&, DocumentTabWidget::CloseReason) {
            ++asked;
            return DocumentTabWidget::CloseAnswer::Discard;
        });
        QSemaphore secondDone;
        std::atomic<int> comparisons{0};
        QSemaphore* const done = &secondDone;
        // Counts comparisons, and holds the first one until the second close has been sent.
        vellum::Model::DocumentSource::setCompareObserver([done, &comparisons] {
            // The first comparison ends only after the second close: bounded only against a hang.
            if (comparisons++ == 0) {
                done->tryAcquire(1, 60000);
            }
        });
        // Due at once, so in the first event loop the close runs: the one that waits for the comparison.
        QTimer::singleShot(0, &tabs, [&tabs, done] {
            // Sent from inside the event loop that the first close runs while it waits. The
            // release then lets the first comparison finish.
            emit tabs.tabCloseRequested(0);
            done->release();
        });
        const auto restore = qScopeGuard([] { vellum::Model::DocumentSource::setCompareObserver({}); });
        // allTabClosed reports that the last tab is gone.
        QSignalSpy closed(&tabs, &BrowserTabWidget::allTabClosed);

        // The first close, which waits for the comparison.
        emit tabs.tabCloseRequested(0);

        // One tab removed once, one comparison and no question, so the second request was dropped.
        QCOMPARE(tabs.count(), 0);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(comparisons.load(), 1);
        QCOMPARE(asked, 0);
    }

    // The question as the user sees it, answered through the real message box.
    void closingAsksThroughTheRealMessageBox_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("informativeText");
        QTest::newRow("edits") << "edit"
                               << "\"rich.pdf\" has changes, such as filled-in form fields or edited notes, "
                                  "that are not saved in its file. They are lost when it closes without a "
                                  "copy.";
        QTest::newRow("file gone")
            << "delete"
            << "The file of \"rich.pdf\" was moved or deleted after it was opened. The "
               "document, with any changes to it, is lost when it closes without a "
               "copy.";
        QTest::newRow("file replaced")
            << "replace"
            << "The file of \"rich.pdf\" was replaced by another file after it was opened. The "
               "document shown, with any changes to it, is lost when it closes without a copy.";
        QTest::newRow("file rewritten")
            << "rewrite"
            << "The file of \"rich.pdf\" was changed by another program after it was opened and no longer "
               "holds the document shown. The document, with any changes to it, is lost when it closes "
               "without a copy.";
    }

    void closingAsksThroughTheRealMessageBox()
    {
        QFETCH(QString, change);
        QFETCH(QString, informativeText);
        const QString rich = openRichFixture();
        QVERIFY(!rich.isEmpty());
        // Each row makes the change behind its reason: the file removed, removed and copied anew,
        // written over in place, or edited.
        if (change == QLatin1String("delete")) {
            QVERIFY(QFile::remove(rich));
        } else if (change == QLatin1String("replace")) {
            QVERIFY(QFile::remove(rich) && QFile::copy(fixture("text-12pages.pdf"), rich));
        } else if (change == QLatin1String("rewrite")) {
            QVERIFY(leaftest::writeInPlace(rich, readFile(fixture("text-12pages.pdf"))));
        } else {
            QVERIFY(leaftest::editRichFixture(*view()));
        }
        QString text;
        QString informative;
        QStringList buttons;
        // The question box is read and then cancelled.
        const leaftest::ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
            text = box->text();
            informative = box->informativeText();
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
            }
            box->button(QMessageBox::Cancel)->click();
        });

        // Cancel keeps the tab, so close() returns false.
        QVERIFY(!m_tab->close());

        QCOMPARE(text, QStringLiteral("Save a copy before closing?"));
        QCOMPARE(informative, informativeText);
        // Three buttons: Save a Copy..., Discard and the Cancel clicked here.
        QCOMPARE(buttons.size(), 3);
        QVERIFY(buttons.contains(QStringLiteral("Save a Copy...")));
        QVERIFY(buttons.contains(QStringLiteral("Discard")));
        QVERIFY(m_tab->isVisible());
    }

    void printsTheDialogsPageRange_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("pages"); // -1: nothing printed
        QTest::addColumn<bool>("accepted");
        // From 0 to 0 means the whole document, all 12 pages.
        QTest::newRow("whole document") << 0 << 0 << 12 << true;
        QTest::newRow("pages 2 to 4") << 2 << 4 << 3 << true;
        // Pages 11 and 12, two pages.
        QTest::newRow("last two pages") << 11 << 12 << 2 << true;
        QTest::newRow("one page") << 7 << 7 << 1 << true;
        // The dialog is refused, so nothing is printed.
        QTest::newRow("cancelled") << 2 << 4 << -1 << false;
    }

    void printsTheDialogsPageRange()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, pages);
        QFETCH(bool, accepted);
        QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdf));
        const QString output = m_folder.filePath(QStringLiteral("printed.pdf"));
        QFile::remove(output);
        QWidget* parentSeen = nullptr;
        // The runner receives the tab's printer and the parent widget, and returns whether the
        // dialog was accepted.
        DocumentTabWidget::setPrintDialogRunner([&](QPrinter* printer, QWidget* parent) {
            parentSeen = parent;
            // A file instead of a printer, at a resolution that keeps the test quick.
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(output);
            printer->setResolution(72);
            printer->setFromTo(from, to);
            return accepted;
        });

        m_tab->documentPrint();

        QCOMPARE(parentSeen, m_tab.get());
        // A missing file counts as -1.
        QCOMPARE(QFile::exists(output) ? pageCount(output) : -1, pages);
    }

    void printThroughTheRealDialog_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }

    void printThroughTheRealDialog()
    {
        QFETCH(bool, accepted);
        QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdf));
        m_tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
        const QString output = m_folder.filePath(QStringLiteral("printed.pdf"));
        QFile::remove(output);
        QWidget* parentSeen = nullptr;
        bool printDialog = false;
        // Any modal widget comes here, and only a print dialog is accepted, when the row says so.
        const leaftest::ModalAnswer<> answer([&](QWidget* widget) {
            auto* dialog = qobject_cast<QPrintDialog*>(widget);
            printDialog = dialog != nullptr;
            parentSeen = widget->parentWidget();
            if (dialog == nullptr || !accepted) {
                widget->close();
                return;
            }
            // Finishing past the dialog's own accept() keeps the file set here instead of a printer.
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(output);
            dialog->printer()->setResolution(72);
            // Pages 3 and 4, so two pages are expected.
            dialog->printer()->setFromTo(3, 4);
            dialog->done(QDialog::Accepted);
        });

        m_tab->documentPrint();

        QVERIFY(printDialog);
        QCOMPARE(parentSeen, m_tab.get());
        // Two pages when accepted, and no file when cancelled.
        QCOMPARE(QFile::exists(output) ? pageCount(output) : -1, accepted ? 2 : -1);
    }

private:
    // The tab's document view, found by type.
    vellum::DocumentView* view() const { return m_tab->findChild<vellum::DocumentView*>(); }

    // The first page as the view has it drawn, read from the document anew.
    QImage renderFirstPage() const
    {
        // The page comes from the view's document and is freed here. A missing page gives a null
        // image.
        const std::unique_ptr<vellum::Model::Page> page(view()->document()->page(0));
        return page ? page->render(72.0, 72.0, vellum::Rotation0, QRect()) : QImage();
    }

    // rich.pdf, copied into the test's folder, shown in the tab; its path, or empty when it did not open.
    QString openRichFixture(const QByteArray& bytes = QByteArray())
    {
        // The file goes to rich.pdf in m_folder, which the tab then shows.
        return leaftest::showFromPrivateCopy(*m_tab, m_folder.filePath(QStringLiteral("rich.pdf")), bytes);
    }

    // Created once for the test object, so it and its files last across tests.
    QTemporaryDir m_folder;
    // The copy of the 12-page fixture that most tests open.
    QString m_pdf;
    // Its bytes, which exports are compared against.
    QByteArray m_pdfBytes;
    QString m_exports;
    // Folders the tab asked to remember, in order.
    QStringList m_remembered;
    // URLs the tab asked to open.
    QList<QUrl> m_opened;
    // Made again in init and destroyed in cleanup.
    std::unique_ptr<DocumentTabWidget> m_tab;
};

QTEST_MAIN(TestDocumentTabFiles)
#include "tst_documenttabfiles.moc"
