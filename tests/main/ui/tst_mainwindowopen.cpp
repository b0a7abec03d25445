/*
 * Drives the shown main window through every way of opening a file: the open chooser, the tab
 * bar's add signal, drops, the recent list and direct openFile calls. A bench makes the files, and
 * the sample plugins act on each document's first line ("pdf-file", "refuse", "fail", "wait",
 * "stuck", "flood"). Each test gets a fresh bench, message log and window in init and drops them
 * in cleanup, and the static chooser hooks are cleared there too. Jobs are watched through the
 * MainWindowTestAccess load and export lists and their progress cards, and are ended by the card's
 * cancel button or by destroying the window.
 */
#include "browsertabbar.h"
#include "browsertabwidget.h"
#include "documenttabwidget.h"
#include "findbutton.h"
#include "globalpoolhold.h"
#include "mainwindowbench.h"
#include "modalanswer.h"
#include "pluginjob.h"
#include "preparedpdf.h"
#include "productconstants.h"
#include "progresscoalescer.h"
#include "threadcputime.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>

#include <sys/stat.h>

using leaftest::labelTexts;
using leaftest::MainWindowBench;

// The road from a file to a tab in the real main window, with the sample plugins in a bundle-like
// folder: every way in, every failure's message, running jobs cancelled from their card or left
// running when the window closes.

namespace {

// The fixture's path as bytes, appended after "pdf-file " or "pdf-bytes " in a first line so the
// sample plugin's result names a real PDF.
const QByteArray kPdf = leaftest::fixture("short-text.pdf").toUtf8();

// Sends a drag of the URLs into the window's filter on target; "not consumed", "refused" or "accepted".
QString dragEnter(MainWindow& window, QWidget* target, QMimeData& mime)
{
    // Both copy and move are offered, so the result can tell whether the filter chose copy
    // ("accepted") or accepted with another action ("accepted, no copy").
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    // Qt events start out accepted, so this reset means any acceptance seen afterwards came from
    // the filter.
    event.setAccepted(false);
    // Called through QObject, where eventFilter is public, so the window's override runs whatever
    // access the window gives it, and no other filter or widget sees the event.
    const bool consumed = static_cast<QObject&>(window).eventFilter(target, &event);
    // A false return means the filter would have let the event go on to the target widget.
    if (!consumed) {
        return QStringLiteral("not consumed");
    }
    if (!event.isAccepted()) {
        return QStringLiteral("refused");
    }
    // dropAction holds whatever action the filter chose when it accepted.
    return event.dropAction() == Qt::CopyAction ? QStringLiteral("accepted")
                                                : QStringLiteral("accepted, no copy");
}

// A drag that the target accepts, then the drop. Returns whether the drop was taken.
bool dragAndDrop(QWidget* target, const QList<QUrl>& urls)
{
    // The mime data lives on the stack for both events, which only point to it.
    QMimeData mime;
    mime.setUrls(urls);
    // Unlike dragEnter, sendEvent passes through every installed filter and then the widget
    // itself, as a real drag would.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    enter.setAccepted(false);
    QCoreApplication::sendEvent(target, &enter);
    // A refused enter ends here without a drop, as a real drag would.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    drop.setAccepted(false);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Reads the "sourceFilePath" property of each tab in tab order; a tab without that property gives
// an empty string.
QStringList tabPaths(const QTabWidget* tabs)
{
    QStringList paths;
    for (int index = 0; index < tabs->count(); ++index) {
        paths << tabs->widget(index)->property("sourceFilePath").toString();
    }
    return paths;
}

} // namespace

// Each private slot is a test that runs between init and cleanup; the helpers above the slots
// section are ordinary members, so QTest does not run them as tests.
class TestMainWindowOpen : public QObject
{
    Q_OBJECT

private:
    MainWindowForm& form() { return MainWindowTestAccess::form(*m_window); }

    // Makes the special files of the tables: "<name>/" a folder, "<name>|" a named pipe, "missing/<name>"
    // nothing, "<name>.pdf" with an empty first line a PDF copy; every other name a sample document.
    QString makeFile(const QString& spec, const QByteArray& firstLine = QByteArray())
    {
        if (spec.endsWith(QLatin1Char('/'))) {
            // chopped(1) drops the marker character; an empty result on failure is caught by the
            // callers' isEmpty checks.
            const QString path = m_bench->path(spec.chopped(1));
            return QDir().mkpath(path) ? path : QString();
        }
        if (spec.endsWith(QLatin1Char('|'))) {
            const QString path = m_bench->path(spec.chopped(1));
            // The parent folder must exist first, since mkfifo does not create it.
            QDir().mkpath(QFileInfo(path).absolutePath());
            // Gives an empty path if mkfifo fails, for example when the name already exists.
            return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
        }
        if (spec.startsWith(QLatin1String("missing/"))) {
            // Nothing is created, so the returned path names a file that does not exist.
            return m_bench->path(spec);
        }
        // A .pdf name given a first line falls through to a sample document, which the drag table
        // relies on.
        if (spec.endsWith(QLatin1String(".pdf")) && firstLine.isEmpty()) {
            return m_bench->pdf(spec);
        }
        return m_bench->document(spec, firstLine);
    }

    void openBy(const QString& route, const QString& path)
    {
        // The hook is set for every route, and the routes that never ask it simply ignore it;
        // whatever it is asked, it answers with the one path.
        MainWindow::setOpenFileChooser(
            [path](QWidget*, const QString&, const QString&, const QString&) { return QStringList{path}; });
        if (route == QLatin1String("open dialog")) {
            form().btnOpenFile->click();
        } else if (route == QLatin1String("plus button")) {
            // Emitted by hand, as if the tab strip's plus button had been pressed.
            emit form().tabWidget->browserTabBar()->addTabRequested();
        } else if (route == QLatin1String("drop on tab strip")) {
            // A failed drop check returns from this helper only; the caller's next check then
            // fails on the missing tab.
            QVERIFY(dragAndDrop(form().tabWidget, {QUrl::fromLocalFile(path)}));
        } else if (route == QLatin1String("drop on empty page")) {
            QVERIFY(dragAndDrop(form().emptyPage, {QUrl::fromLocalFile(path)}));
        } else if (route == QLatin1String("recent files")) {
            // The path is saved and read back, so openFile gets it from the stored recent list
            // rather than from the test.
            QVERIFY(RecentFileManager::saveRecentFiles({path}));
            m_window->openFile(RecentFileManager::recentFiles().value(0));
        } else {
            // An unknown route name fails the row with that name as the message.
            QFAIL(qPrintable(route));
        }
    }

    // Opens each file and waits until it has its tab.
    void openAll(const QStringList& paths)
    {
        for (const QString& path : paths) {
            m_window->openFile(path);
            // The wait is needed because converted files get their tab only after an asynchronous
            // load; the failure message names the path.
            QTRY_VERIFY2(tabPaths(form().tabWidget).contains(path), qPrintable(path));
        }
    }

    // Starts an image export of a converted document whose plugin then acts on exportLine.
    void startExport(const QByteArray& exportLine)
    {
        // The first line converts to kPdf, so the source opens as a document tab that can be
        // exported.
        const QString source = m_bench->document(QStringLiteral("pictures.wpd"), "pdf-file " + kPdf);
        openAll({source});
        // The same file is written again after the open, so the export run sees exportLine while
        // the tab already shows the converted PDF.
        QVERIFY(!m_bench->document(QStringLiteral("pictures.wpd"), exportLine).isEmpty());
        const QString folder = m_bench->path(QStringLiteral("exports"));
        // The folder hook answers with the exports folder, so no dialog appears.
        MainWindow::setFolderChooser([folder](QWidget*, const QString&, const QString&) { return folder; });
        form().btnExport->click();
        // The export must be pending straight after the click, before any event is processed.
        QCOMPARE(MainWindowTestAccess::pendingImageExports(*m_window).size(), 1);
    }

    // A PDF header followed by zeros up to size, written sparse: a reader searches all of it in vain.
    QString largeJunkPdf(qint64 size)
    {
        const QString path = m_bench->path(QStringLiteral("junk/large.pdf"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // resize pads the file with zeros after the header; any failed step gives an empty path,
        // which the callers check.
        if (!file.open(QIODevice::WriteOnly) || file.write("%PDF-1.4\n") <= 0 || !file.resize(size)) {
            return QString();
        }
        return path;
    }

    QObject* onlyPendingJob()
    {
        // Loads and image exports are pooled, and the result is null unless exactly one job of
        // either kind is pending, so a stray second job fails the checks that rely on it.
        QList<QObject*> jobs = MainWindowTestAccess::pendingLoads(*m_window);
        jobs << MainWindowTestAccess::pendingImageExports(*m_window);
        return jobs.size() == 1 ? jobs.first() : nullptr;
    }

    // init creates these in order bench, log, window, and cleanup destroys them in reverse, so the
    // window always goes before the bench that made it.
    std::unique_ptr<MainWindowBench> m_bench;
    std::unique_ptr<leaftest::MessageLog> m_messages;
    std::unique_ptr<MainWindow> m_window;

private slots:
    void init()
    {
        m_bench = std::make_unique<MainWindowBench>();
        // An invalid bench stops the test here, before any window exists.
        QVERIFY(m_bench->isValid());
        // The log gathers the messages the window shows, each one read back as "Title / text".
        m_messages = std::make_unique<leaftest::MessageLog>();
        m_window = m_bench->shownWindow();
        QVERIFY(m_window);
    }

    void cleanup()
    {
        // The window is destroyed first, while the bench's files and the log still exist.
        m_window.reset();
        // The hooks are static and would otherwise carry over into the next test.
        MainWindow::setOpenFileChooser({});
        MainWindow::setFolderChooser({});
        // Objects the window left to deleteLater are destroyed here, before the log and the bench
        // go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_messages.reset();
        m_bench.reset();
    }

    void opensThroughEveryRoute_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<bool>("documentTab");

        // Columns: the route, a file name made under "in/", the sample plugin's first line (empty
        // for a PDF copy) and whether a DocumentTabWidget is expected.
        QTest::newRow("PDF, open dialog") << "open dialog"
                                          << "paper.pdf" << QByteArray() << true;
        QTest::newRow("converted to a PDF file, plus button") << "plus button"
                                                              << "Report.WPD"
                                                              << "pdf-file " + kPdf << true;
        QTest::newRow("converted to PDF bytes, drop on the empty page") << "drop on empty page"
                                                                        << "notes.smp"
                                                                        << "pdf-bytes " + kPdf << true;
        // A .msg file is shown by a plugin's own widget rather than as a converted PDF.
        QTest::newRow("plugin widget, drop on the tab strip")
            << "drop on tab strip"
            << "mail.msg" << QByteArray("bookmarks") << false;
        QTest::newRow("converted, recent files") << "recent files"
                                                 << "minutes.xps"
                                                 << "pdf-file " + kPdf << true;
    }

    void opensThroughEveryRoute()
    {
        QFETCH(QString, route);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, firstLine);
        QFETCH(bool, documentTab);

        // Every file lives under "in/", so the last open path can be compared with that folder.
        const QString path = makeFile(QStringLiteral("in/") + fileName, firstLine);
        QVERIFY(!path.isEmpty());
        // The spy is made before the open so that it catches the first enable signal.
        QSignalSpy bookmarkCommands(m_window.get(), &MainWindow::bookmarkCommandsEnabledChanged);

        openBy(route, path);
        BrowserTabWidget* tabs = form().tabWidget;
        // Polled, because the converted and widget routes add their tab asynchronously.
        QTRY_COMPARE(tabs->count(), 1);

        QWidget* tab = tabs->widget(0);
        QCOMPARE(tab->property("sourceFilePath").toString(), path);
        // Both the tab text and the tooltip show the bare file name, never the folder.
        QCOMPARE(tabs->tabText(0), fileName);
        QCOMPARE(tabs->tabToolTip(0), fileName);
        QCOMPARE(tabs->openFiles(), QStringList{path});
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(form().stackedWidget->currentWidget(), form().readerPage);
        QCOMPARE(form().readerContentStack->currentWidget(), form().tabPage);
        // Even the recent-files route, which saved the path beforehand, ends with exactly one
        // entry.
        QCOMPARE(RecentFileManager::recentFiles(), QStringList{path});
        QCOMPARE(AppConfig::instance()->getLastOpenPath(), m_bench->path(QStringLiteral("in")));

        auto* document = qobject_cast<DocumentTabWidget*>(tab);
        QCOMPARE(document != nullptr, documentTab);
        if (document) {
            QCOMPARE(document->sourcePath(), path);
            QVERIFY(QFileInfo(document->pdfPath()).isFile());
            // Only a .pdf source is shown from its own path; a converted document points at a
            // separate PDF file.
            QCOMPARE(document->pdfPath() == path, fileName.endsWith(QLatin1String(".pdf")));
        } else {
            // A widget tab carries the opened path and the temp folder under home, and the window
            // reports the same folder.
            QCOMPARE(tab->property("openedFile").toString(), path);
            QCOMPARE(tab->property("tempDirectory").toString(),
                     QDir::homePath() + ProductConstants::ProductTempDir);
            QCOMPARE(m_window->tempDirectoryPath(), QDir::homePath() + ProductConstants::ProductTempDir);
        }
        // The toolbar serves document tabs only; both kinds here allow bookmarks.
        QCOMPARE(form().btnZoomIn->isEnabled(), documentTab);
        QCOMPARE(form().searchBox->isEnabled(), documentTab);
        // The signal fired at least once, and its last value enabled the bookmark commands.
        QVERIFY(!bookmarkCommands.isEmpty());
        QCOMPARE(bookmarkCommands.last().value(0).toBool(), true);

        // Polled, because the progress card may close only after the tab appears.
        QTRY_VERIFY(leaftest::visibleCards(*m_window).isEmpty());
        QVERIFY(MainWindowTestAccess::pendingLoads(*m_window).isEmpty());
        QCOMPARE(m_messages->messages(), QStringList());
    }

    // Preparing a converted document reads it as PDF, which takes long for a large one: it runs on the
    // viewer's own workers, so a busy Qt pool (which paints use) neither delays it nor is added to.
    void convertedDocumentOpensWhileQtsPoolIsBusy_data()
    {
        QTest::addColumn<QByteArray>("firstLine");
        QTest::newRow("file") << "pdf-file " + kPdf;
        QTest::newRow("bytes") << "pdf-bytes " + kPdf;
    }

    void convertedDocumentOpensWhileQtsPoolIsBusy()
    {
        QFETCH(QByteArray, firstLine);
        const QString path = makeFile(QStringLiteral("busy.wpd"), firstLine);
        // Keeps Qt's global pool busy for the whole scope of the test.
        const leaftest::GlobalPoolHold hold;
        // If the hold had failed to fill the pool, the test would prove nothing, so that is
        // checked first.
        QVERIFY(hold.holding());
        m_window->openFile(path);
        // Ten seconds, twice the default wait of QTRY, leaves room for a slow conversion while the
        // pool is held.
        QTRY_COMPARE_WITH_TIMEOUT(form().tabWidget->count(), 1, 10000);
        QVERIFY(qobject_cast<DocumentTabWidget*>(form().tabWidget->widget(0)) != nullptr);
        QCOMPARE(m_messages->messages(), QStringList());
    }

    void reportsEveryFailure_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<QString>("message");

        // The generic message shared by the folder, pipe, failing-loader and reasonless-refusal
        // rows.
        const QString fileError = QStringLiteral("Open Failed / File error. Unable to open the document.");
        QTest::newRow("missing file")
            << "missing/report.wpd" << QByteArray() << "Open Failed / File does not exist.";
        QTest::newRow("folder with a plugin's suffix") << "report.wpd/" << QByteArray() << fileError;
        QTest::newRow("named pipe, which would block the plugin")
            << "report.wpd|" << QByteArray() << fileError;
        QTest::newRow("no plugin for the type")
            << "notes.odt"
            << "pdf-file " + kPdf << "Unsupported Format / No document plugin can open this file.";
        QTest::newRow("plugin makes no loader")
            << "report.wpd" << QByteArray("refuse") << "Open Failed / No document plugin can open this file.";
        // The reason follows "fail " and is expected in the log only, never in the message.
        QTest::newRow("loader fails") << "report.wpd" << QByteArray("fail Broken \"header\"") << fileError;
        QTest::newRow("widget refused with a reason")
            << "mail.msg" << QByteArray("refuse Archive is locked") << "Open Failed / Archive is locked";
        // A refusal with no reason falls back to the generic file error.
        QTest::newRow("widget refused without a reason") << "mail.msg" << QByteArray("refuse") << fileError;
        QTest::newRow("converted PDF does not open")
            << "report.wpd"
            << "pdf-file " + leaftest::fixture("damaged-not-a-pdf.pdf").toUtf8()
            << "Open Failed / Unable to open the document.";
    }

    void reportsEveryFailure()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, firstLine);
        QFETCH(QString, message);

        const QString path = makeFile(file, firstLine);
        QVERIFY(!path.isEmpty());
        // The plugin's reason Broken "header" must appear as "Broken \"header\"" inside quotes; an
        // ignored message that never arrives fails the test.
        if (firstLine.startsWith("fail ")) {
            // The plugin's own words go to the log only, quoted.
            QTest::ignoreMessage(QtWarningMsg, "[PaperLane] Open failed: \"Broken \\\"header\\\"\"");
        }

        m_window->openFile(path);
        // Exactly one message must arrive, so a failure reported twice also fails.
        QTRY_COMPARE(m_messages->messages(), QStringList{message});
        QTRY_VERIFY(leaftest::visibleCards(*m_window).isEmpty());
        QVERIFY(MainWindowTestAccess::pendingLoads(*m_window).isEmpty());
        // Neither the document tabs nor the plugin widget tabs gained a tab.
        QCOMPARE(form().tabWidget->count(), 0);
        QCOMPARE(form().winmailTabWidget->count(), 0);
        QCOMPARE(form().readerContentStack->currentWidget(), form().emptyPage);
        // A failed open leaves both the recent list and the last open path untouched.
        QCOMPARE(RecentFileManager::recentFiles(), QStringList());
        QCOMPARE(AppConfig::instance()->getLastOpenPath(), QString());

        // An empty path adds no message of its own; the list still holds only the first failure.
        m_window->openFile(QString());
        QCOMPARE(m_messages->messages(), QStringList{message});
    }

    void realOpenDialogOpensTheChosenFiles()
    {
        const QString first = makeFile(QStringLiteral("chosen/first.pdf"));
        const QString second = makeFile(QStringLiteral("chosen/second.wpd"), "pdf-file " + kPdf);
        // Sets the dialog's starting folder, which is compared afterwards.
        AppConfig::instance()->setLastOpenPath(m_bench->path(QStringLiteral("chosen")));
        // With the hook cleared, the click opens a real QFileDialog.
        MainWindow::setOpenFileChooser({});

        QString title;
        QString folder;
        QStringList filters;
        // The answer records the dialog's title, folder and filters, then types both quoted names
        // and accepts.
        const leaftest::ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            leaftest::typeAndAccept(dialog, QStringLiteral("\"first.pdf\" \"second.wpd\""));
        });
        // The checks that follow read values the answer set, so the answer has already run by the
        // time the click returns.
        form().btnOpenFile->click();

        QCOMPARE(title, QStringLiteral("Open Document"));
        QCOMPARE(folder, m_bench->path(QStringLiteral("chosen")));
        // The first filter lists the supported patterns, *.pdf among them, and the second matches
        // all files.
        QVERIFY2(filters.value(0).startsWith(QLatin1String("Supported Documents (")),
                 qPrintable(filters.join('|')));
        QVERIFY(filters.value(0).contains(QLatin1String("*.pdf")));
        QCOMPARE(filters.value(1), QStringLiteral("All Files (*)"));
        QTRY_COMPARE(form().tabWidget->count(), 2);
        const QStringList opened = tabPaths(form().tabWidget);
        // Compared as sets because the converted file loads asynchronously and may get its tab
        // after the PDF.
        QCOMPARE(QSet<QString>(opened.cbegin(), opened.cend()), (QSet<QString>{first, second}));
    }

    void cancelledDialogOpensNothing()
    {
        // An empty list is what a cancelled chooser returns.
        MainWindow::setOpenFileChooser(
            [](QWidget*, const QString&, const QString&, const QString&) { return QStringList(); });
        form().btnOpenFile->click();
        // Checked at once: a cancel starts nothing, so no card appears and no message is shown.
        QCOMPARE(form().tabWidget->count(), 0);
        QVERIFY(leaftest::visibleCards(*m_window).isEmpty());
        QCOMPARE(m_messages->messages(), QStringList());
    }

    // The tab of an open file is found by the path it carries, wherever closing and moving put it.
    void openingAnOpenFileSelectsItsTab()
    {
        // Two files share a name in different folders, so a tab can only be matched by its full
        // path.
        const QString a = makeFile(QStringLiteral("a/same.pdf"));
        const QString b = makeFile(QStringLiteral("b/same.pdf"));
        const QString c = makeFile(QStringLiteral("c/report.wpd"), "pdf-file " + kPdf);
        const QString d = makeFile(QStringLiteral("d/other.pdf"));
        openAll({a, b, c, d});
        BrowserTabWidget* tabs = form().tabWidget;
        // Moving the first tab to the end turns a, b, c, d into b, c, d, a.
        tabs->tabBar()->moveTab(0, 3);
        // The tab of b is looked up by its path, so it is closed wherever the move put it, leaving
        // c, d, a.
        emit tabs->tabCloseRequested(tabs->indexOf(tabs->widget(tabPaths(tabs).indexOf(b))));
        QCOMPARE(tabPaths(tabs), (QStringList{c, d, a}));

        // Reopening a selects its existing tab without adding one, and still moves a to the front
        // of the recent list.
        m_window->openFile(a);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->currentWidget()->property("sourceFilePath").toString(), a);
        QCOMPARE(RecentFileManager::recentFiles().value(0), a);

        // Cleared, so the next check shows that reopening c sets the last open path again.
        AppConfig::instance()->setLastOpenPath(QString());
        m_window->openFile(c);
        QCOMPARE(tabs->currentWidget()->property("sourceFilePath").toString(), c);
        // c is a converted file, yet reopening it starts no new load.
        QVERIFY(MainWindowTestAccess::pendingLoads(*m_window).isEmpty());
        QCOMPARE(RecentFileManager::recentFiles().value(0), c);
        QCOMPARE(AppConfig::instance()->getLastOpenPath(), m_bench->path(QStringLiteral("c")));
        QCOMPARE(m_messages->messages(), QStringList());
    }

    void tabsClosedAndMovedWhileALoadRuns()
    {
        const QString x = makeFile(QStringLiteral("x.pdf"));
        const QString y = makeFile(QStringLiteral("y.pdf"));
        const QString w = makeFile(QStringLiteral("w.pdf"));
        openAll({x, y, w});
        const QString z = makeFile(QStringLiteral("z.wpd"), "pdf-file " + kPdf);

        // The loader answers from its thread; its answer is handled once this test yields.
        m_window->openFile(z);
        BrowserTabWidget* tabs = form().tabWidget;
        // Closing x, the first tab, gives y, w; the move then gives w, y.
        emit tabs->tabCloseRequested(0);
        tabs->tabBar()->moveTab(0, 1);
        QCOMPARE(tabPaths(tabs), (QStringList{w, y}));

        // The loader's answer, handled once the test yields, appends z at the end and selects it,
        // even though indexes changed after the open began.
        QTRY_COMPARE(tabs->count(), 3);
        QCOMPARE(tabPaths(tabs), (QStringList{w, y, z}));
        QCOMPARE(tabs->currentIndex(), 2);
        for (int index = 0; index < tabs->count(); ++index) {
            // After the shuffle, each tab's text still names its own file.
            QCOMPARE(tabs->tabText(index), QFileInfo(tabPaths(tabs).at(index)).fileName());
        }
        // The moved y tab is still found by its path.
        m_window->openFile(y);
        QCOMPARE(tabs->currentWidget()->property("sourceFilePath").toString(), y);
    }

    void dragAcceptsOnlyOpenableLocalFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("result");

        // Local files are made with the first line "pdf-file"; each row expects the same result on
        // both drop targets.
        QTest::newRow("converted file") << QStringList{"a.wpd"} << "accepted";
        QTest::newRow("PDF and plugin widget file") << QStringList{"a.pdf", "m.msg"} << "accepted";
        // One file that no plugin can open refuses the whole drag.
        QTest::newRow("one of two without plugin") << QStringList{"a.wpd", "n.odt"} << "refused";
        QTest::newRow("web link") << QStringList{"https://example.org/a.pdf"} << "refused";
        QTest::newRow("missing file") << QStringList{"missing/a.wpd"} << "refused";
        QTest::newRow("folder") << QStringList{"folder.wpd/"} << "refused";
        QTest::newRow("named pipe") << QStringList{"pipe.wpd|"} << "refused";
        // Mime data with text and no URLs is left for the target to handle.
        QTest::newRow("text without URLs") << QStringList() << "not consumed";
    }

    void dragAcceptsOnlyOpenableLocalFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, result);

        QMimeData mime;
        if (files.isEmpty()) {
            mime.setText(QStringLiteral("some text"));
        } else {
            QList<QUrl> urls;
            for (const QString& file : files) {
                // Web links go in as they are; every other name goes through makeFile, so
                // "missing/", "/" and "|" give an absent file, a folder and a pipe.
                urls << (file.startsWith(QLatin1String("https:"))
                             ? QUrl(file)
                             : QUrl::fromLocalFile(makeFile(file, "pdf-file")));
            }
            mime.setUrls(urls);
        }
        // The tab strip and the empty page must answer alike.
        for (QWidget* target : {static_cast<QWidget*>(form().tabWidget), form().emptyPage}) {
            QCOMPARE(dragEnter(*m_window, target, mime), result);
        }
        // In every row, refused and text-only rows included, a move over the empty page is
        // consumed and accepted.
        QDragMoveEvent move(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        move.setAccepted(false);
        QVERIFY(static_cast<QObject&>(*m_window).eventFilter(form().emptyPage, &move));
        QVERIFY(move.isAccepted());
        QCOMPARE(m_messages->messages(), QStringList());
    }

    void dropOpensLocalFilesAndRefusesTheRest()
    {
        const QString pdf = makeFile(QStringLiteral("dropped.pdf"));
        QMimeData mime;
        // A web link, a real PDF and a path that was never created.
        mime.setUrls({QUrl(QStringLiteral("https://example.org/a.pdf")), QUrl::fromLocalFile(pdf),
                      QUrl::fromLocalFile(m_bench->path(QStringLiteral("gone.pdf")))});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        drop.setAccepted(false);
        QVERIFY(static_cast<QObject&>(*m_window).eventFilter(form().emptyPage, &drop));
        // The drop is taken even though two of its three URLs fail.
        QVERIFY(drop.isAccepted());
        // One message for each URL that is not an existing local file.
        QCOMPARE(m_messages->messages(),
                 (QStringList{"Open Failed / File does not exist.", "Open Failed / File does not exist."}));
        // Polled, because the remaining real file still opens after the failures.
        QTRY_COMPARE(tabPaths(form().tabWidget), QStringList{pdf});
    }

    void cancelOnTheCardEndsTheLoadSilently()
    {
        // The "wait" line keeps the loader running until it is cancelled.
        const QString path = makeFile(QStringLiteral("slow.wpd"), "wait");
        m_window->openFile(path);
        QTRY_COMPARE(leaftest::visibleCards(*m_window).size(), 1);
        DocumentProgressDialog* card = leaftest::visibleCards(*m_window).first();
        // Progress without a total reads "Loading..."; the plugin's own detail is not shown.
        QTRY_VERIFY(labelTexts(card).contains(QStringLiteral("Loading...")));
        QVERIFY(!labelTexts(card).contains(QStringLiteral("waiting")));
        // The QPointer turns null once the loader object is deleted.
        QPointer<QObject> loader = onlyPendingJob();
        QVERIFY(loader);

        QPointer<DocumentProgressDialog> cardAlive = card;
        leaftest::cancelButtonOf(card)->click();
        // Cancel leads to the loader's deletion and then the card's, and neither leaves a message
        // or a recent entry.
        QTRY_VERIFY(!loader);
        QTRY_VERIFY(!cardAlive);
        QVERIFY(MainWindowTestAccess::pendingLoads(*m_window).isEmpty());
        QCOMPARE(form().tabWidget->count(), 0);
        QCOMPARE(m_messages->messages(), QStringList());
        QCOMPARE(RecentFileManager::recentFiles(), QStringList());
    }

    void jobThatIgnoresCancelIsLetGo_data()
    {
        QTest::addColumn<bool>("exportJob");
        QTest::newRow("loader") << false;
        QTest::newRow("image exporter") << true;
    }

    void jobThatIgnoresCancelIsLetGo()
    {
        QFETCH(bool, exportJob);
        // The real grace is seconds long; the rule is the same with a short one.
        const int grace = PluginJob::setCancelGraceMs(100);
        const auto restoreGrace = qScopeGuard([grace] { PluginJob::setCancelGraceMs(grace); });
        if (exportJob) {
            // Both kinds of job are made with the "stuck" line, so they ignore the cancel.
            startExport("stuck");
        } else {
            m_window->openFile(makeFile(QStringLiteral("stuck.wpd"), "stuck"));
        }
        QTRY_COMPARE(leaftest::visibleCards(*m_window).size(), 1);
        QPointer<QObject> job = onlyPendingJob();
        QVERIFY(job);

        // The window's warning once the grace has run out, matched by a pattern.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not end after it was cancelled"));
        leaftest::cancelButtonOf(leaftest::visibleCards(*m_window).first())->click();
        // Ten seconds covers the grace and its cleanup on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(leaftest::visibleCards(*m_window).isEmpty(), 10000);
        // The job is no longer listed as pending, though it has not been deleted.
        QVERIFY(!onlyPendingJob());
        QCOMPARE(m_messages->messages(), QStringList());
        // The window is free again while the job runs on.
        const QString next = makeFile(QStringLiteral("next.pdf"));
        m_window->openFile(next);
        QTRY_VERIFY(tabPaths(form().tabWidget).contains(next));
        // The job object outlives its release, so the test deletes it itself.
        QVERIFY(job);
        delete job.data();
    }

    // An exception from a plugin's job or widget fails that open or export; the window goes on.
    void exceptionsFromAPluginFailItsJobOnly_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message"); // empty: none

        const QString fileError = QStringLiteral("Open Failed / File error. Unable to open the document.");
        QTest::newRow("loader's start") << QByteArray("start") << "open" << fileError;
        // A throw in cancel produces no message; the job is then handled like one that ignores the
        // cancel.
        QTest::newRow("loader's cancel") << QByteArray("cancel") << "cancel open" << QString();
        QTest::newRow("widget") << QByteArray("createWidget") << "show" << fileError;
        QTest::newRow("exporter's start") << QByteArray("exporterStart") << "export"
                                          << "Export Images / Unable to create image exporter.";
        QTest::newRow("exporter's cancel") << QByteArray("exporterCancel") << "cancel export" << QString();
    }

    void exceptionsFromAPluginFailItsJobOnly()
    {
        QFETCH(QByteArray, call);
        QFETCH(QString, action);
        QFETCH(QString, message);

        // The window goes before the bench that made it; the new bench loads the throwing sample
        // plugins.
        m_window.reset();
        m_bench.reset();
        m_bench = std::make_unique<MainWindowBench>(
            QStringList{QStringLiteral("sample_throwing"), QStringLiteral("sample_throwing_widget")});
        QVERIFY(m_bench->isValid());
        m_window = m_bench->shownWindow();
        QVERIFY(m_window);
        // doc.thr converts to kPdf, so it can open as a document tab when no throw is asked for.
        const QString converted = m_bench->document(QStringLiteral("doc.thr"), "pdf-file " + kPdf);
        // The export rows need an open tab and a folder hook, set up before any throw is
        // requested.
        if (action.endsWith(QLatin1String("export"))) {
            openAll({converted});
            const QString folder = m_bench->path(QStringLiteral("exports"));
            MainWindow::setFolderChooser(
                [folder](QWidget*, const QString&, const QString&) { return folder; });
        }

        // Set after the setup open, so only the call named in the row throws.
        qputenv("LEAF_SAMPLE_THROW", call);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The call \\w+ of document plugin .* threw"));
        if (action == QLatin1String("open")) {
            m_window->openFile(converted);
        } else if (action == QLatin1String("cancel open")) {
            m_window->openFile(m_bench->document(QStringLiteral("slow.thr"), "wait"));
        } else if (action == QLatin1String("show")) {
            m_window->openFile(m_bench->document(QStringLiteral("mail.thw"), "anything"));
        } else {
            form().btnExport->click();
        }
        // Taken at once; for a throw in a start call there may be no job at all.
        QPointer<QObject> job = onlyPendingJob();
        // The cancel rows need a running job and its card before the throw can happen.
        if (action.startsWith(QLatin1String("cancel"))) {
            QVERIFY(job);
            QCOMPARE(leaftest::visibleCards(*m_window).size(), 1);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not end after it was cancelled"));
            leaftest::cancelButtonOf(leaftest::visibleCards(*m_window).first())->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(leaftest::visibleCards(*m_window).isEmpty(), 10000);
        QVERIFY(!onlyPendingJob());
        QCOMPARE(m_messages->messages(), message.isEmpty() ? QStringList() : QStringList{message});
        // The export rows keep the one tab opened during setup.
        QCOMPARE(form().tabWidget->count(), action.endsWith(QLatin1String("export")) ? 1 : 0);
        qunsetenv("LEAF_SAMPLE_THROW");
        // A job whose cancel threw is still alive and is deleted here.
        if (job && action.startsWith(QLatin1String("cancel"))) {
            delete job.data();
        }
    }

    // A plugin's large result that is no PDF takes long to read; the window answers meanwhile, with the
    // card up, and a file written from bytes goes once the open has failed.
    void largeResultOpensWithoutStallingTheWindow_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("file") << QByteArray("pdf-file");
        QTest::newRow("bytes") << QByteArray("pdf-bytes");
    }

    void largeResultOpensWithoutStallingTheWindow()
    {
        QFETCH(QByteArray, command);
        // 16 << 20 gives a 16 MiB file.
        const QString junk = largeJunkPdf(16 << 20);
        QVERIFY(!junk.isEmpty());
        // The first line names the junk file after the command; "pdf-bytes" hands it over as
        // bytes, which end up written to a file.
        const QString path = makeFile(QStringLiteral("large.wpd"), command + ' ' + QFile::encodeName(junk));
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // The first open loads the document plugins, once in a run whatever the result; it is not timed.
        m_window->openFile(makeFile(QStringLiteral("first.wpd"), "fail"));
        QTRY_VERIFY(leaftest::visibleCards(*m_window).isEmpty());
        QCOMPARE(m_messages->messages(), QStringList());

        // The window's work is timed on its thread's CPU clock, which the machine's other work does not
        // advance; the wait is bounded only against a hang.
        const QDeadlineTimer hang(120000);
        // Measures only this thread's CPU time from here on.
        leaftest::ThreadCpuTimer clock;
        m_window->openFile(path);
        qint64 last = 0;
        qint64 longest = 0;
        bool cardWhileOpening = false;
        // Each pass runs the event loop for 5 ms, and the CPU time between passes bounds one turn
        // of the loop.
        while (m_messages->messages().isEmpty() && !hang.hasExpired()) {
            const QList<DocumentProgressDialog*> cards = leaftest::visibleCards(*m_window);
            // Records whether the card ever showed "Opening..." while the open was still running.
            cardWhileOpening =
                cardWhileOpening ||
                (cards.size() == 1 && labelTexts(cards.first()).contains(QStringLiteral("Opening...")));
            QTest::qWait(5);
            const qint64 now = clock.nsecsElapsed() / 1000000;
            // Keeps the largest gap between two passes.
            longest = std::max(longest, now - last);
            last = now;
        }
        const qint64 total = clock.nsecsElapsed() / 1000000;
        qInfo("Failed open of a large result after %lld ms of the window's CPU time; longest turn of the "
              "event loop %lld ms",
              total, longest);
        QCOMPARE(m_messages->messages(), QStringList{"Open Failed / Unable to open the document."});
        // The longest turn may take half the total or 100 ms, whichever is larger: a 400 ms total
        // allows 200 ms, and a 120 ms total allows 100 ms.
        QVERIFY2(longest <= std::max<qint64>(total / 2, 100),
                 qPrintable(QStringLiteral("the window stalled %1 ms of %2 ms").arg(longest).arg(total)));
        QVERIFY(cardWhileOpening);
        QTRY_VERIFY(leaftest::visibleCards(*m_window).isEmpty());
        QCOMPARE(form().tabWidget->count(), 0);
        // No "paperlane_" file is left in the cache, including one written for the bytes case.
        QCOMPARE(QDir(cache).entryList({QStringLiteral("paperlane_*")}, QDir::Files), QStringList());
    }

    void bytesAboveTheBoundAreRefused()
    {
        // setMaxBytes returns the old bound; 1 << 20 is 1 MiB and the junk file below is 2 << 20,
        // 2 MiB.
        const qint64 bound = PreparedPdf::setMaxBytes(1 << 20);
        const QString junk = largeJunkPdf(2 << 20);
        m_window->openFile(makeFile(QStringLiteral("large.wpd"), "pdf-bytes " + QFile::encodeName(junk)));
        QTRY_COMPARE(
            m_messages->messages(),
            QStringList{"Open Failed / The converted document is too large to open (more than 1 MiB)."});
        // The previous bound is put back so later tests use it.
        PreparedPdf::setMaxBytes(bound);
        QTRY_VERIFY(leaftest::visibleCards(*m_window).isEmpty());
        QCOMPARE(form().tabWidget->count(), 0);
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // A refused result leaves no "paperlane_" file in the cache.
        QCOMPARE(QDir(cache).entryList({QStringLiteral("paperlane_*")}, QDir::Files), QStringList());
    }

    // A job that reports as fast as it can from its thread: the card shows the latest report, updated at
    // most once a frame rather than once a report.
    void progressFloodIsCoalesced()
    {
        QElapsedTimer clock;
        clock.start();
        // The plugin reports 1000 steps as fast as it can.
        m_window->openFile(makeFile(QStringLiteral("flood.wpd"), "flood 1000"));
        // The card is checked at once, before the event loop runs.
        QCOMPARE(leaftest::visibleCards(*m_window).size(), 1);
        DocumentProgressDialog* card = leaftest::visibleCards(*m_window).first();
        auto* bar = card->findChild<QProgressBar*>();
        QVERIFY(bar);
        // Counts every value change on the bar, which is what the coalescing limits.
        QSignalSpy updates(bar, &QProgressBar::valueChanged);
        QTRY_VERIFY_WITH_TIMEOUT(labelTexts(card).contains(QStringLiteral("Loading... 1000 / 1000")), 60000);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(bar->value(), 1000);
        // The bound is one update per frame of elapsed time plus two: for example, 1600 ms with a
        // 20 ms frame would allow 82 updates.
        QVERIFY2(updates.size() <= elapsed / ProgressCoalescer::kFrameMs + 2,
                 qPrintable(QStringLiteral("%1 updates in %2 ms").arg(updates.size()).arg(elapsed)));

        // The job is cancelled once the final report has been seen, and no message follows.
        leaftest::cancelButtonOf(card)->click();
        QTRY_VERIFY(leaftest::visibleCards(*m_window).isEmpty());
        QCOMPARE(m_messages->messages(), QStringList());
    }

    void closingTheWindowEndsRunningJobs_data()
    {
        QTest::addColumn<QByteArray>("behaviour");
        QTest::addColumn<bool>("exportJob");
        QTest::newRow("loader that ends on cancel") << QByteArray("wait") << false;
        QTest::newRow("loader that never ends") << QByteArray("stuck") << false;
        QTest::newRow("exporter that ends on cancel") << QByteArray("wait") << true;
        QTest::newRow("exporter that never ends") << QByteArray("stuck") << true;
    }

    void closingTheWindowEndsRunningJobs()
    {
        QFETCH(QByteArray, behaviour);
        QFETCH(bool, exportJob);
        if (exportJob) {
            startExport(behaviour);
        } else {
            m_window->openFile(makeFile(QStringLiteral("running.wpd"), behaviour));
        }
        QTRY_COMPARE(leaftest::visibleCards(*m_window).size(), 1);
        QPointer<QObject> job = onlyPendingJob();
        QVERIFY(job);

        // Only the "wait" line ends when cancelled; "stuck" never ends.
        const bool endsOnCancel = behaviour == "wait";
        if (!endsOnCancel) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not end after it was cancelled"));
        }
        // The time the window's end slept waiting for the job; a busy machine's wait for a core is left out.
        leaftest::ThreadSleepTimer closing;
        // Destroying the window cancels the running job; the check below shows it did not wait out
        // a job that never ends.
        m_window.reset();
        QVERIFY2(closing.nsecsElapsed() / 1000000 < 10000, "closing waited for the job");
        // A job that ends on cancel is gone by the time the window is, while a stuck one outlives
        // it.
        QCOMPARE(job.isNull(), endsOnCancel);
        // Posted events and deferred deletes are delivered, so anything that arrives late would
        // still show up as a message.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(m_messages->messages(), QStringList());
        if (job) {
            // The stuck job is left to the test, which deletes it.
            delete job.data();
        }
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output is included right after it.
QTEST_MAIN(TestMainWindowOpen)
#include "tst_mainwindowopen.moc"
