#include "documenttabwidget.h"

#include "common.h"
#include "documentedits.h"
#include "filefaults.h"
#include "fixtures.h"
#include "mainwindowbench.h"
#include "modalanswer.h"
#include "preparedpdf.h"
#include "testfiles.h"
#include "view/documentview.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <poppler-qt6.h>

#include <cstdio>

using leaftest::fixture;
using leaftest::MessageLog;
using leaftest::readFile;
using leaftest::writeFile;

// The files of a document tab: PDF bytes written to the cache folder, the export of the PDF, and
// printing, through the tab's dialog hooks and once through each real dialog.

namespace {

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

int pageCount(const QString& pdfPath)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdfPath);
    return document ? document->numPages() : -1;
}

const QString kExportFailed = QStringLiteral("Export Failed / The PDF file could not be written. Check that "
                                             "the disk has room and that the folder may be "
                                             "written to.");
const QString kExportOntoItself = QStringLiteral(
    "Export Failed / The document cannot be exported onto its own file. Choose another name or folder.");

QString reasonName(DocumentTabWidget::CloseReason reason)
{
    switch (reason) {
    case DocumentTabWidget::CloseReason::UnsavedEdits:
        return QStringLiteral("edits");
    case DocumentTabWidget::CloseReason::FileGone:
        return QStringLiteral("file gone");
    case DocumentTabWidget::CloseReason::FileReplaced:
        return QStringLiteral("file replaced");
    }
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(DocumentTabWidget::CloseAnswer)

class TestDocumentTabFiles : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(cacheFolder()).removeRecursively();
        QVERIFY(m_folder.isValid());
        m_pdf = m_folder.filePath(QStringLiteral("document.pdf"));
        QFile::remove(m_pdf);
        QVERIFY(QFile::copy(fixture("text-12pages.pdf"), m_pdf));
        m_pdfBytes = readFile(m_pdf);
        m_exports = m_folder.filePath(QStringLiteral("exports"));
        QDir(m_exports).removeRecursively();
        QVERIFY(QDir().mkpath(m_exports));

        m_remembered.clear();
        m_opened.clear();
        m_tab = std::make_unique<DocumentTabWidget>();
        DocumentTabWidgetServices services = DocumentTabWidgetServices::defaultServices();
        services.defaultSaveDirectory = [this] {
            return m_exports;
        };
        services.rememberSaveDirectory = [this](const QString& folder) {
            m_remembered << folder;
        };
        m_tab->setServices(services);
        Common::setUrlOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
    }

    void cleanup()
    {
        m_tab.reset();
        Common::setUrlOpener({});
        DocumentTabWidget::setSaveFileChooser({});
        DocumentTabWidget::setPrintDialogRunner({});
        DocumentTabWidget::setCloseQuestion({});
    }

    // Each tab's bytes get a file of their own, readable by the user only, which goes with the tab.
    void bytesOpenFromOwnerOnlyFilesThatGoWithTheTab()
    {
        QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdfBytes));
        DocumentTabWidget second;
        QVERIFY(second.initDocumentView(QStringLiteral("/documents/b.wpd"), m_pdfBytes));

        const QRegularExpression name(QStringLiteral("^paperlane_\\d{13}(_\\d+)?\\.pdf$"));
        const QStringList paths = {m_tab->pdfPath(), second.pdfPath()};
        QVERIFY(paths.at(0) != paths.at(1));
        for (const QString& path : paths) {
            QCOMPARE(QFileInfo(path).absolutePath(), cacheFolder());
            QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
            QCOMPARE(readFile(path), m_pdfBytes);
            QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QCOMPARE(m_tab->sourcePath(), QStringLiteral("/documents/a.wpd"));
        QCOMPARE(m_tab->findChild<vellum::DocumentView*>()->numberOfPages(), 12);

        m_tab.reset();
        QVERIFY(!QFile::exists(paths.at(0)));
        QVERIFY(QFile::exists(paths.at(1)));
    }

    // A file of this millisecond exists already: the bytes go to a new numbered name, and no existing
    // file is overwritten. The clock stands still, so every name is of the same millisecond.
    void sameMillisecondGetsANumberedName()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const PreparedPdf::Clock previous = PreparedPdf::setClock([now] { return now; });
        const auto restore = qScopeGuard([&previous] { PreparedPdf::setClock(previous); });
        QVERIFY(QDir().mkpath(cacheFolder()));
        const QString taken = cacheFolder() + QStringLiteral("/paperlane_%1.pdf").arg(now);
        QVERIFY(writeFile(taken, "other"));

        const QString path = m_tab->persistPdfData(m_pdfBytes);
        QCOMPARE(path, cacheFolder() + QStringLiteral("/paperlane_%1_1.pdf").arg(now));
        QCOMPARE(readFile(path), m_pdfBytes);
        QCOMPARE(readFile(taken), QByteArray("other"));

        const QString next = m_tab->persistPdfData(m_pdfBytes);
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
            leaftest::UnwritableFolder unwritable(cacheFolder());
            if (!unwritable.ok()) {
                QSKIP("this file system cannot make a folder unwritable for this user");
            }
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not create the cached PDF file"));
            opened = m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdfBytes);
        } else {
            leaftest::FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write the cached PDF file"));
            opened = m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdfBytes);
        }
        QVERIFY(!opened);
        QCOMPARE(messages.take(), QStringList{"Open Failed / Unable to create cached PDF file."});
        QCOMPARE(filesIn(cacheFolder()), QStringList());
        QCOMPARE(m_tab->findChild<vellum::DocumentView*>()->numberOfPages(), 0);
    }

    void bytesThatAreNoDocumentAreReported()
    {
        MessageLog messages;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not open the PDF file"));
        QVERIFY(!m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), QByteArray("not a PDF at all")));
        QCOMPARE(messages.take(), QStringList{"Open Failed / Unable to open the document."});
        QCOMPARE(filesIn(cacheFolder()), QStringList());
    }

    void defaultServices()
    {
        const DocumentTabWidgetServices services = DocumentTabWidgetServices::defaultServices();
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(services.defaultSaveDirectory(), documents.isEmpty() ? QDir::homePath() : documents);
        services.rememberSaveDirectory(QStringLiteral("/anywhere"));
    }

    void exportWritesACopyAndShowsItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("existing"); // empty: no file there before
        QTest::newRow("new name") << "copy.pdf" << QByteArray();
        QTest::newRow("over an existing file") << "copy.pdf" << QByteArray(100000, 'x');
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
                return parent == m_tab.get() ? target : QString();
            });
        MessageLog messages;

        m_tab->exportToPdf();

        QCOMPARE(asked, (QStringList{"Export as PDF", m_exports, "PDF Files (*.pdf)"}));
        QCOMPARE(readFile(target), m_pdfBytes);
        QCOMPARE(filesIn(m_exports), QStringList{name});
        QCOMPARE(m_remembered, QStringList{m_exports});
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_exports)});
        QCOMPARE(messages.take(), QStringList());
        QCOMPARE(readFile(m_pdf), m_pdfBytes);
    }

    void cancelledExportDoesNothing()
    {
        QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdf));
        DocumentTabWidget::setSaveFileChooser(
            [](QWidget*, const QString&, const QString&, const QString&) { return QString(); });
        m_tab->exportToPdf();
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
        QFile::remove(QDir(m_exports).filePath(QStringLiteral("link.pdf")));
        QVERIFY(QFile::link(m_pdf, QDir(m_exports).filePath(QStringLiteral("link.pdf"))));
        QVERIFY(m_tab->initDocumentView(source, m_pdf));
        DocumentTabWidget::setSaveFileChooser([&](QWidget*, const QString&, const QString&, const QString&) {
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
        QVERIFY(!view->searchContext(12, QRectF(0, 0, 612, 100)).second.isEmpty());
    }

    void failedExportKeepsTheTarget_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only folder") << true;
        QTest::newRow("file size limit") << false;
    }

    void failedExportKeepsTheTarget()
    {
        QFETCH(bool, readOnly);
        QVERIFY(m_tab->initDocumentView(QStringLiteral("/documents/a.wpd"), m_pdf));
        const QString target = QDir(m_exports).filePath(QStringLiteral("copy.pdf"));
        const QByteArray existing("an older export that must survive");
        QVERIFY(writeFile(target, existing));
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return target; });
        MessageLog messages;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not export"));
        if (readOnly) {
            leaftest::UnwritableFolder unwritable(m_exports);
            if (!unwritable.ok()) {
                QSKIP("this file system cannot make a folder unwritable for this user");
            }
            m_tab->exportToPdf();
        } else {
            leaftest::FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            m_tab->exportToPdf();
        }

        QCOMPARE(messages.take(), QStringList{kExportFailed});
        QCOMPARE(readFile(target), existing);
        QCOMPARE(filesIn(m_exports), QStringList{"copy.pdf"});
        QVERIFY(m_remembered.isEmpty());
        QVERIFY(m_opened.isEmpty());
    }

    void exportThroughTheRealSaveDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("name with its suffix") << "chosen.pdf"
                                              << "chosen.pdf";
        // The program's own open dialog lists "*.pdf" only.
        QTest::newRow("name without a suffix") << "copy"
                                               << "copy.pdf";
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
            leaftest::typeAndAccept(dialog, typed);
        });

        QVERIFY(m_tab->exportToPdf());

        QCOMPARE(title, QStringLiteral("Export as PDF"));
        QCOMPARE(folder, m_exports);
        QCOMPARE(filters, QStringList{"PDF Files (*.pdf)"});
        QCOMPARE(filesIn(m_exports), QStringList{written});
        QCOMPARE(readFile(QDir(m_exports).filePath(written)), m_pdfBytes);
        QCOMPARE(m_remembered, QStringList{m_exports});
    }

    // The edits live in the open document only: the export writes them, with the text typed last, and
    // leaves the document's own file alone.
    void exportHoldsTheEdits()
    {
        const QString rich = openRichFixture();
        QVERIFY(!rich.isEmpty());
        const QByteArray richBytes = readFile(rich);
        QVERIFY(leaftest::editRichFixture(*view()));
        const QString target = QDir(m_exports).filePath(QStringLiteral("filled.pdf"));
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return target; });
        MessageLog messages;

        QVERIFY(m_tab->exportToPdf());

        QCOMPARE(leaftest::richFixtureValues(target), leaftest::richFixtureEdits());
        QCOMPARE(messages.take(), QStringList());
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
        DocumentTabWidget::setCloseQuestion(
            [&](QWidget*, const QString& documentName, DocumentTabWidget::CloseReason) {
                asked << documentName;
                return DocumentTabWidget::CloseAnswer::Cancel;
            });
        MessageLog messages;

        QVERIFY(m_tab->exportToPdf());
        QCOMPARE(leaftest::richFixtureValues(target), leaftest::richFixtureEdits());

        if (next != QLatin1String("over first")) {
            target = QDir(m_exports).filePath(QStringLiteral("next.pdf"));
        }
        if (next == QLatin1String("over other")) {
            QVERIFY(QFile::copy(rich, target));
        } else if (next == QLatin1String("after failure")) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not export"));
            {
                leaftest::FileSizeLimit limit(4096);
                QVERIFY(limit.ok());
                QVERIFY(!m_tab->exportToPdf());
            }
            QCOMPARE(messages.take(), QStringList{kExportFailed});
        }
        QVERIFY(m_tab->exportToPdf());

        QCOMPARE(leaftest::richFixtureValues(target), leaftest::richFixtureEdits());
        QCOMPARE(messages.take(), QStringList());
        QCOMPARE(readFile(rich), richBytes);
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
        QTest::newRow("no edits") << false << Answer::Cancel << true << true;
        QTest::newRow("discard") << true << Answer::Discard << true << true;
        QTest::newRow("cancel") << true << Answer::Cancel << true << false;
        QTest::newRow("save a copy") << true << Answer::SaveCopy << true << true;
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
                return parent == m_tab.get() && reason == DocumentTabWidget::CloseReason::UnsavedEdits
                           ? answer
                           : DocumentTabWidget::CloseAnswer::Discard;
            });
        const QString copy = QDir(m_exports).filePath(QStringLiteral("copy.pdf"));
        DocumentTabWidget::setSaveFileChooser([&](QWidget*, const QString&, const QString&, const QString&) {
            return chooseFile ? copy : QString();
        });

        QCOMPARE(m_tab->close(), closes);

        QCOMPARE(asked, edit ? QStringList{"rich.pdf"} : QStringList());
        const bool copied = answer == DocumentTabWidget::CloseAnswer::SaveCopy && chooseFile;
        QCOMPARE(filesIn(m_exports), copied ? QStringList{"copy.pdf"} : QStringList());
        if (copied) {
            QCOMPARE(leaftest::richFixtureValues(copy), leaftest::richFixtureEdits());
        }
        if (!closes) {
            // The tab and its edits stay: a later export still holds them.
            QVERIFY(m_tab->isVisible());
            QVERIFY(view()->wasModified());
            chooseFile = true;
            QVERIFY(m_tab->exportToPdf());
            QCOMPARE(leaftest::richFixtureValues(copy), leaftest::richFixtureEdits());
        }
    }

    // A file deleted, moved away or replaced is no edit of the user's: closing asks about it in its own
    // words, since the document shown then exists only in the tab, and a copy holds what the tab shows, not
    // the new file. A file only touched, or copied back as it was, still holds the document.
    void closingAfterTheFileChanged_data()
    {
        using Answer = DocumentTabWidget::CloseAnswer;
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reasonAsked"); // empty: nothing is asked
        QTest::addColumn<Answer>("answer");
        QTest::newRow("deleted") << false << "delete"
                                 << "file gone" << Answer::SaveCopy;
        QTest::newRow("deleted after edits") << true << "delete"
                                             << "file gone" << Answer::SaveCopy;
        QTest::newRow("another file renamed over it") << false << "rename other"
                                                      << "file replaced" << Answer::SaveCopy;
        QTest::newRow("another file renamed over it after edits") << true << "rename other"
                                                                  << "file replaced" << Answer::SaveCopy;
        QTest::newRow("a folder in its place") << false << "folder"
                                               << "file replaced" << Answer::SaveCopy;
        // The library reads the document from its file as it is now: no copy can hold what was shown.
        QTest::newRow("rewritten in place") << false << "rewrite"
                                            << "file replaced" << Answer::Discard;
        QTest::newRow("rewritten in place, same size and time") << false << "rewrite same size"
                                                                << "file replaced" << Answer::Discard;
        QTest::newRow("touched") << false << "touch"
                                 << "" << Answer::Cancel;
        QTest::newRow("a copy of itself renamed over it") << false << "rename copy"
                                                          << "" << Answer::Cancel;
    }

    void closingAfterTheFileChanged()
    {
        QFETCH(bool, edit);
        QFETCH(QString, change);
        QFETCH(QString, reasonAsked);
        QFETCH(DocumentTabWidget::CloseAnswer, answer);
        const QString rich = openRichFixture();
        QVERIFY(!rich.isEmpty());
        if (edit) {
            QVERIFY(leaftest::editRichFixture(*view()));
        }
        const QStringList shown = edit ? leaftest::richFixtureEdits() : leaftest::richFixtureValues(rich);
        const QByteArray richBytes = readFile(rich);
        const QDateTime modified = QFileInfo(rich).lastModified();
        const QString other = rich + QStringLiteral(".new");
        if (change == QLatin1String("delete")) {
            QVERIFY(QFile::remove(rich));
        } else if (change == QLatin1String("rename other") || change == QLatin1String("rename copy")) {
            QVERIFY(change == QLatin1String("rename copy") ? writeFile(other, richBytes)
                                                           : QFile::copy(fixture("text-12pages.pdf"), other));
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(rich).constData()) == 0);
        } else if (change == QLatin1String("rewrite") || change == QLatin1String("rewrite same size")) {
            // The same file, another document in it.
            QByteArray bytes = readFile(fixture("text-12pages.pdf"));
            if (change == QLatin1String("rewrite same size")) {
                // Its first and last bytes differ from the document's, the rest is padding.
                bytes = bytes.left(richBytes.size() / 2);
                bytes += QByteArray(richBytes.size() - bytes.size() - 1, ' ') + '\n';
                QCOMPARE(bytes.size(), richBytes.size());
            }
            QFile file(rich);
            QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
            file.close();
            if (change == QLatin1String("rewrite same size")) {
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
                file.close();
            }
        } else if (change == QLatin1String("folder")) {
            QVERIFY(QFile::remove(rich) && QDir().mkdir(rich));
        } else {
            QFile file(rich);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified.addSecs(60), QFileDevice::FileModificationTime));
            file.close();
        }
        QStringList asked;
        DocumentTabWidget::setCloseQuestion(
            [&](QWidget*, const QString& documentName, DocumentTabWidget::CloseReason reason) {
                asked << documentName + QStringLiteral(": ") + reasonName(reason);
                return answer;
            });
        const QString copy = QDir(m_exports).filePath(QStringLiteral("copy.pdf"));
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return copy; });
        MessageLog messages;

        QVERIFY(m_tab->close());

        QCOMPARE(asked, reasonAsked.isEmpty() ? QStringList() : QStringList{"rich.pdf: " + reasonAsked});
        if (answer == DocumentTabWidget::CloseAnswer::Discard) {
            QVERIFY(!QFile::exists(copy));
            return;
        }
        if (reasonAsked.isEmpty()) {
            QVERIFY(m_tab->exportToPdf());
        }
        QCOMPARE(leaftest::richFixtureValues(copy), shown);
        QCOMPARE(messages.take(), QStringList());

        // The copy holds the document: nothing is left to ask.
        asked.clear();
        QVERIFY(m_tab->close());
        QCOMPARE(asked, QStringList());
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
    }

    void closingAsksThroughTheRealMessageBox()
    {
        QFETCH(QString, change);
        QFETCH(QString, informativeText);
        const QString rich = openRichFixture();
        QVERIFY(!rich.isEmpty());
        if (change == QLatin1String("delete")) {
            QVERIFY(QFile::remove(rich));
        } else if (change == QLatin1String("replace")) {
            QVERIFY(QFile::remove(rich) && QFile::copy(fixture("text-12pages.pdf"), rich));
        } else {
            QVERIFY(leaftest::editRichFixture(*view()));
        }
        QString text;
        QString informative;
        QStringList buttons;
        const leaftest::ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
            text = box->text();
            informative = box->informativeText();
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
            }
            box->button(QMessageBox::Cancel)->click();
        });

        QVERIFY(!m_tab->close());

        QCOMPARE(text, QStringLiteral("Save a copy before closing?"));
        QCOMPARE(informative, informativeText);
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
        QTest::newRow("whole document") << 0 << 0 << 12 << true;
        QTest::newRow("pages 2 to 4") << 2 << 4 << 3 << true;
        QTest::newRow("last two pages") << 11 << 12 << 2 << true;
        QTest::newRow("one page") << 7 << 7 << 1 << true;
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
            dialog->printer()->setFromTo(3, 4);
            dialog->done(QDialog::Accepted);
        });

        m_tab->documentPrint();

        QVERIFY(printDialog);
        QCOMPARE(parentSeen, m_tab.get());
        QCOMPARE(QFile::exists(output) ? pageCount(output) : -1, accepted ? 2 : -1);
    }

private:
    vellum::DocumentView* view() const { return m_tab->findChild<vellum::DocumentView*>(); }

    // rich.pdf, copied into the test's folder, shown in the tab; its path, or empty when it did not open.
    QString openRichFixture()
    {
        const QString rich = m_folder.filePath(QStringLiteral("rich.pdf"));
        QFile::remove(rich);
        QDir().rmdir(rich); // a folder a test put in its place
        if (!QFile::copy(fixture("rich.pdf"), rich) || !m_tab->initDocumentView(rich, rich)) {
            return QString();
        }
        m_tab->resize(800, 900);
        m_tab->show();
        return QTest::qWaitForWindowExposed(m_tab.get()) ? rich : QString();
    }

    QTemporaryDir m_folder;
    QString m_pdf;
    QByteArray m_pdfBytes;
    QString m_exports;
    QStringList m_remembered;
    QList<QUrl> m_opened;
    std::unique_ptr<DocumentTabWidget> m_tab;
};

QTEST_MAIN(TestDocumentTabFiles)
#include "tst_documenttabfiles.moc"
