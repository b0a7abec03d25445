/*
 * Each test drives a real main window, which a bench builds and shows, together with logs that
 * capture message boxes and opened URLs. Init builds them in that order, and cleanup destroys the
 * window first, then resets every injected dialog hook, flushes deferred deletions and removes the
 * bookmark file, so no test inherits another's hooks or bookmarks. Dialogs are replaced by lambdas
 * that record their arguments or count calls and return a fixed answer. The view tests snapshot a
 * tab's view as text before and after a command and compare the fields that changed.
 */
#include "bookmarkdialog.h"
#include "bookmarklistdialog.h"
#include "bookmarkmanager.h"
#include "browsertabwidget.h"
#include "documentedits.h"
#include "documenttabwidget.h"
#include "documentviewfixture.h"
#include "documentviewtestaccess.h"
#include "findbutton.h"
#include "items/pageitem.h"
#include "itemstestaccess.h"
#include "leftpanel.h"
#include "lockholder.h"
#include "mainwindowbench.h"
#include "modalanswer.h"
#include "model/pdfformfield.h"
#include "view/documentview.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>

using leaftest::MainWindowBench;
using vellum::DocumentView;
using vellum::DocumentViewTestAccess;

// The toolbar, the search box, image export and the bookmark commands of the real main window over
// documents opened through the sample plugins.

namespace {

// The fixture's path, as UTF-8 bytes, is appended to "pdf-file " to form the content of bench
// documents that are not PDF files.
const QByteArray kPdf = leaftest::fixture("short-text.pdf").toUtf8();

DocumentView* viewOf(QWidget* tab)
{
    // Returns the first document view under the tab; a null tab, or a tab without a view, gives
    // null.
    return tab ? tab->findChild<DocumentView*>() : nullptr;
}

// What the toolbar can change in a document's view, as "field=value" texts.
QStringList viewState(QWidget* tab)
{
    // Assumes the tab holds a document view and a valid one-based current page, since the result
    // of viewOf is used without a check. The height is the current page's rounded on-screen height
    // in pixels. The page rotation is the page's effective rotation minus the whole-document
    // rotation, so rotating all pages leaves it at 0.
    DocumentView* view = viewOf(tab);
    const vellum::PageItem* item = view->pageItems().at(view->currentPage() - 1);
    const QRectF onScreen = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
    return {QStringLiteral("page=%1").arg(view->currentPage()),
            QStringLiteral("scaleMode=%1").arg(int(view->scaleMode())),
            QStringLiteral("height=%1").arg(qRound(onScreen.height())),
            QStringLiteral("layout=%1").arg(int(view->layoutMode())),
            QStringLiteral("continuous=%1").arg(int(view->continuousMode())),
            QStringLiteral("rotation=%1").arg(int(view->rotation())),
            QStringLiteral("pageRotation=%1")
                .arg(int(view->effectiveRotationForPage(view->currentPage())) - int(view->rotation()))};
}

// The fields that changed; a changed height reads "height larger" or "height smaller".
QStringList changes(const QStringList& before, const QStringList& after)
{
    // Compares the two lists position by position, so both must come from viewState with the same
    // field order.
    QStringList changed;
    for (int i = 0; i < before.size(); ++i) {
        if (before.at(i) == after.at(i)) {
            continue;
        }
        // Heights are compared as numbers after the seven characters of "height=", so "height=800"
        // followed by "height=1000" reads "height larger"; any other changed field reports its new
        // text.
        if (before.at(i).startsWith(QLatin1String("height="))) {
            const bool larger = after.at(i).mid(7).toInt() > before.at(i).mid(7).toInt();
            changed << (larger ? QStringLiteral("height larger") : QStringLiteral("height smaller"));
        } else {
            changed << after.at(i);
        }
    }
    return changed;
}

// Slot names that are called by name through QMetaObject::invokeMethod; a misspelt or removed name
// fails that call's QVERIFY2.
const char* const kToolbarSlots[] = {
    "on_btnView_clicked",
    "on_btnZoomOut_clicked",
    "on_btnZoomIn_clicked",
    "on_btnZoomToOne_clicked",
    "on_btnZoomToFit_clicked",
    "on_btnDoublePage_clicked",
    "on_btnSinglePage_clicked",
    "on_btnFirstPage_clicked",
    "on_btnLastPage_clicked",
    "on_btnPreviousPage_clicked",
    "on_btnNextPage_clicked",
    "on_btnAllPageLeftRotate_clicked",
    "on_btnAllPageRightRotate_clicked",
    "on_btnSinglePageLeftRotate_clicked",
    "on_btnSinglePageRightRotate_clicked",
    "on_btnBookmarks_clicked",
    "on_btnPrint_clicked",
    "on_btnSave_clicked",
    "on_btnExport_clicked",
    "showBookmarkManagerDialog",
};

// The bookmark of the named file and title in a bookmark list, selected as a user would.
bool selectBookmark(BookmarkListDialog* dialog, const QString& fileName, const QString& title)
{
    // Without a tree the model is null and the loop never runs, so the result is false.
    auto* tree = dialog->findChild<QTreeView*>();
    const QAbstractItemModel* model = tree ? tree->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex file = model->index(row, 0);
        // Top-level rows are files and their children are bookmarks; only the children of a row
        // whose text equals fileName are searched.
        for (int child = 0; file.data().toString() == fileName && child < model->rowCount(file); ++child) {
            const QModelIndex bookmark = model->index(child, 0, file);
            if (bookmark.data().toString() == title) {
                // Setting the current index stands in for the user's selection, and the first
                // matching bookmark wins.
                tree->setCurrentIndex(bookmark);
                return true;
            }
        }
    }
    return false;
}

bool shows(const QWidget* widget, const QString& text)
{
    // Matches the whole text of any label under the widget, at any depth.
    const QList<QLabel*> labels = widget->findChildren<QLabel*>();
    return std::any_of(labels.cbegin(), labels.cend(),
                       [&text](QLabel* label) { return label->text() == text; });
}

} // namespace

class TestMainWindowCommands : public QObject
{
    Q_OBJECT

private:
    MainWindowForm& form() { return MainWindowTestAccess::form(*m_window); }
    DocumentTabWidget* currentTab() { return m_window->currentTabWidget(); }

    // Opens the file and returns its tab once it is there.
    QWidget* open(const QString& path)
    {
        m_window->openFile(path);
        if (!QTest::qWaitFor([&] { return tabFor(path) != nullptr; }, 10000)) {
            qWarning("No tab for %s", qPrintable(path));
        }
        // The wait's lambda does not keep its result, so the tab is looked up once more.
        return tabFor(path);
    }

    QWidget* tabFor(const QString& path)
    {
        for (int index = 0; index < form().tabWidget->count(); ++index) {
            QWidget* tab = form().tabWidget->widget(index);
            // Tabs are matched on their sourceFilePath property, and the first match is returned.
            if (tab->property("sourceFilePath").toString() == path) {
                return tab;
            }
        }
        return nullptr;
    }

    std::unique_ptr<MainWindowBench> m_bench;
    std::unique_ptr<leaftest::MessageLog> m_messages;
    std::unique_ptr<leaftest::UrlLog> m_urls;
    std::unique_ptr<MainWindow> m_window;

private slots:
    void init()
    {
        leaftest::resetViewerSettings();
        m_bench = std::make_unique<MainWindowBench>();
        QVERIFY(m_bench->isValid());
        m_messages = std::make_unique<leaftest::MessageLog>();
        m_urls = std::make_unique<leaftest::UrlLog>();
        m_window = m_bench->shownWindow();
        QVERIFY(m_window);
    }

    void cleanup()
    {
        // The window goes before the hooks are reset, and deferred deletions are flushed before
        // the logs and bench go, so objects that were deleted later are gone while what they
        // report to still exists.
        m_window.reset();
        MainWindow::setFolderChooser({});
        MainWindow::setDialogRunner({});
        DocumentTabWidget::setPrintDialogRunner({});
        DocumentTabWidget::setSaveFileChooser({});
        DocumentTabWidget::setCloseQuestion({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_urls.reset();
        m_messages.reset();
        m_bench.reset();
        // Bookmarks are written to this file; removing it keeps one test's bookmarks out of the
        // next.
        QFile::remove(BookmarkManager::instance()->filePath());
    }

    // The "first" buttons are clicked before the snapshot is taken, so "previous page" starts from
    // page 12 and expects page=11. Zoom in and fit width list scaleMode=0 and scaleMode=1
    // respectively, so the starting mode is neither. Rotating all pages to the right changes only
    // rotation=1, because pageRotation is measured against the whole-document rotation.
    void buttonsActOnTheCurrentDocumentOnly_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("next page") << QStringList() << "btnNextPage" << QStringList{"page=2"};
        QTest::newRow("last page") << QStringList() << "btnLastPage" << QStringList{"page=12"};
        QTest::newRow("previous page")
            << QStringList{"btnLastPage"} << "btnPreviousPage" << QStringList{"page=11"};
        QTest::newRow("first page") << QStringList{"btnLastPage"} << "btnFirstPage" << QStringList{"page=1"};
        QTest::newRow("zoom in") << QStringList() << "btnZoomIn"
                                 << QStringList{"scaleMode=0", "height larger"};
        QTest::newRow("zoom out") << QStringList() << "btnZoomOut"
                                  << QStringList{"scaleMode=0", "height smaller"};
        QTest::newRow("actual size") << QStringList() << "btnZoomToOne"
                                     << QStringList{"scaleMode=0", "height larger"};
        QTest::newRow("fit width") << QStringList() << "btnZoomToFit"
                                   << QStringList{"scaleMode=1", "height larger"};
        QTest::newRow("all pages right")
            << QStringList() << "btnAllPageRightRotate" << QStringList{"rotation=1"};
        QTest::newRow("all pages left")
            << QStringList() << "btnAllPageLeftRotate" << QStringList{"rotation=3"};
        QTest::newRow("current page right")
            << QStringList() << "btnSinglePageRightRotate" << QStringList{"pageRotation=1"};
        QTest::newRow("current page left")
            << QStringList() << "btnSinglePageLeftRotate" << QStringList{"pageRotation=3"};
    }

    void buttonsActOnTheCurrentDocumentOnly()
    {
        QFETCH(QStringList, first);
        QFETCH(QString, button);
        QFETCH(QStringList, expected);

        // Both tabs show the twelve-page fixture; the one opened second is current and takes the
        // command, and the other must keep its state.
        QWidget* other = open(m_bench->pdf(QStringLiteral("other.pdf"), "text-12pages.pdf"));
        QWidget* tab = open(m_bench->pdf(QStringLiteral("long.pdf"), "text-12pages.pdf"));
        QVERIFY(other && tab);
        QCOMPARE(form().tabWidget->currentWidget(), tab);
        for (const QString& name : first) {
            // These names must exist, because the button is clicked without a null check.
            m_window->findChild<QToolButton*>(name)->click();
        }
        const QStringList before = viewState(tab);
        const QStringList otherBefore = viewState(other);

        auto* toolButton = m_window->findChild<QToolButton*>(button);
        QVERIFY(toolButton && toolButton->isEnabled());
        toolButton->click();
        QCOMPARE(changes(before, viewState(tab)), expected);
        QCOMPARE(viewState(other), otherBefore);
        QCOMPARE(m_messages->messages(), QStringList());
    }

    // The page-mode buttons set every document tab, and show the mode of whichever tab is current.
    void pageModeButtonsSetEveryTabAndShowTheCurrent()
    {
        // The plugin tab between the two document tabs takes no page mode; only document tabs are
        // checked.
        auto* one = qobject_cast<DocumentTabWidget*>(open(m_bench->pdf(QStringLiteral("one.pdf"))));
        QVERIFY(open(m_bench->document(QStringLiteral("mail.msg"), "plain")));
        auto* two = qobject_cast<DocumentTabWidget*>(open(m_bench->pdf(QStringLiteral("two.pdf"))));
        QVERIFY(one && two);

        form().btnDoublePage->click();
        // Both buttons end up checked, and every document tab is now two-up and no longer
        // continuous.
        form().btnSinglePage->click();
        for (DocumentTabWidget* tab : {one, two}) {
            QVERIFY(tab->isTwoUpMode());
            QVERIFY(!tab->isContinuous());
        }
        QVERIFY(form().btnDoublePage->isChecked());
        QVERIFY(form().btnSinglePage->isChecked());

        // A tab opened afterwards starts two-up off and continuous, and the buttons follow it
        // rather than keeping the earlier setting.
        auto* three = qobject_cast<DocumentTabWidget*>(open(m_bench->pdf(QStringLiteral("three.pdf"))));
        QVERIFY(three);
        QVERIFY(!three->isTwoUpMode());
        QVERIFY(three->isContinuous());
        QVERIFY(!form().btnDoublePage->isChecked());
        QVERIFY(!form().btnSinglePage->isChecked());

        form().tabWidget->setCurrentWidget(one);
        QVERIFY(form().btnDoublePage->isChecked());
        QVERIFY(form().btnSinglePage->isChecked());

        // A single click sets two-up off in all three tabs, including the one that was never
        // two-up.
        form().btnDoublePage->click();
        for (DocumentTabWidget* tab : {one, two, three}) {
            QVERIFY(!tab->isTwoUpMode());
        }
        form().tabWidget->setCurrentWidget(three);
        QVERIFY(!form().btnDoublePage->isChecked());
        QVERIFY(!form().btnSinglePage->isChecked());
    }

    void thumbnailButtonAndSearchBox()
    {
        auto* first = qobject_cast<DocumentTabWidget*>(open(m_bench->pdf(QStringLiteral("walrus.pdf"))));
        QVERIFY(first);
        // State 0 is the closed panel.
        QCOMPARE(first->leftPanelState(), 0);

        form().btnView->click();
        QCOMPARE(first->leftPanelState(), int(LeftPanel::Thumbnails));
        QVERIFY(form().btnView->isChecked());

        auto* second = qobject_cast<DocumentTabWidget*>(open(m_bench->pdf(QStringLiteral("second.pdf"))));
        QVERIFY(second);
        QVERIFY(!form().btnView->isChecked());
        form().tabWidget->setCurrentWidget(first);
        QVERIFY(form().btnView->isChecked());
        form().btnView->click();
        QCOMPARE(first->leftPanelState(), 0);
        QVERIFY(!form().btnView->isChecked());

        // The trailing space still runs a search, and the search opens the results page and checks
        // the thumbnail button.
        form().searchBox->setText(QStringLiteral("walrus "));
        emit form().searchBox->editingFinished();
        QCOMPARE(first->leftPanelState(), int(LeftPanel::SearchResults));
        QVERIFY(form().btnView->isChecked());
        // The results may come after editingFinished returns, so the check is polled.
        QTRY_VERIFY(viewOf(first)->hasSearchResults());

        // With the results showing, the thumbnail button closes the panel.
        form().btnView->click();
        QCOMPARE(first->leftPanelState(), 0);
        QVERIFY(!form().btnView->isChecked());

        form().searchBox->setText(QStringLiteral("walrus"));
        emit form().searchBox->editingFinished();
        QVERIFY(form().btnView->isChecked());
        // A query of only spaces closes the panel and clears the view's results.
        form().searchBox->setText(QStringLiteral("   "));
        emit form().searchBox->editingFinished();
        QCOMPARE(first->leftPanelState(), 0);
        QVERIFY(!form().btnView->isChecked());
        QVERIFY(!viewOf(first)->hasSearchResults());
        QCOMPARE(m_messages->messages(), QStringList());
    }

    // The mail file's first line chooses what the sample plugin's widget offers: "bookmarks" makes
    // bookmark commands available, "plain" does not.
    void pluginWidgetTabTakesNoToolbarCommand_data()
    {
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<bool>("bookmarks");
        QTest::newRow("plugin offers bookmarks") << QByteArray("bookmarks") << true;
        QTest::newRow("plugin offers none") << QByteArray("plain") << false;
    }

    void pluginWidgetTabTakesNoToolbarCommand()
    {
        QFETCH(QByteArray, firstLine);
        QFETCH(bool, bookmarks);

        QWidget* document = open(m_bench->pdf(QStringLiteral("doc.pdf"), "text-12pages.pdf"));
        QVERIFY(document);
        // The spy is attached before the plugin tab opens, so its last emission reflects that tab.
        QSignalSpy bookmarkCommands(m_window.get(), &MainWindow::bookmarkCommandsEnabledChanged);
        QWidget* widget = open(m_bench->document(QStringLiteral("mail.msg"), firstLine));
        QVERIFY(widget);
        QCOMPARE(bookmarkCommands.last().value(0).toBool(), bookmarks);
        QCOMPARE(m_window->currentTabSupportsBookmarks(), bookmarks);

        const QList<QWidget*> toolbar = form().toolbarWidget->findChildren<QWidget*>();
        // Every widget in the toolbar is disabled while the plugin tab is current.
        QVERIFY(std::none_of(toolbar.cbegin(), toolbar.cend(), [](QWidget* w) { return w->isEnabled(); }));

        int dialogs = 0;
        // Every dialog hook counts its call and declines, so any command that reaches a dialog
        // shows up in the count.
        DocumentTabWidget::setPrintDialogRunner([&dialogs](QPrinter*, QWidget*) {
            ++dialogs;
            return false;
        });
        DocumentTabWidget::setSaveFileChooser(
            [&dialogs](QWidget*, const QString&, const QString&, const QString&) {
                ++dialogs;
                return QString();
            });
        MainWindow::setFolderChooser([&dialogs](QWidget*, const QString&, const QString&) {
            ++dialogs;
            return QString();
        });
        MainWindow::setDialogRunner([&dialogs](QDialog*) {
            ++dialogs;
            return 0;
        });
        const QStringList before = viewState(document);
        // The slots are called directly, bypassing the disabled buttons, and none of them may
        // change the document tab behind the plugin tab.
        for (const char* slot : kToolbarSlots) {
            QVERIFY2(QMetaObject::invokeMethod(m_window.get(), slot), slot);
        }
        QCOMPARE(form().tabWidget->currentWidget(), widget);
        QCOMPARE(viewState(document), before);
        // Only the bookmark manager opens: it lists the document tabs whatever is current.
        QCOMPARE(dialogs, 1);
        QVERIFY(widget->findChildren<BookmarkDialog*>().isEmpty());
        QCOMPARE(m_messages->messages(), QStringList());

        // Switching back to the document tab turns the bookmark commands and the toolbar on again.
        form().tabWidget->setCurrentWidget(document);
        QCOMPARE(bookmarkCommands.last().value(0).toBool(), true);
        QVERIFY(form().btnZoomIn->isEnabled());
    }

    void closingTheLastTabBringsBackTheEmptyPage()
    {
        QVERIFY(open(m_bench->pdf(QStringLiteral("doc.pdf"))));
        QVERIFY(form().btnPrint->isEnabled());
        QSignalSpy bookmarkCommands(m_window.get(), &MainWindow::bookmarkCommandsEnabledChanged);
        // The close request is emitted directly for the only tab, as the tab bar would emit it.
        emit form().tabWidget->tabCloseRequested(0);
        QCOMPARE(form().readerContentStack->currentWidget(), form().emptyPage);
        QVERIFY(!form().btnPrint->isEnabled());
        QVERIFY(!form().searchBox->isEnabled());
        QCOMPARE(bookmarkCommands.last().value(0).toBool(), false);
        QVERIFY(!m_window->currentTabSupportsBookmarks());
    }

    // A click on a tab's close button right after typing into a form field. The text was still on its way
    // into the document, which can take the library seconds (it looks for fonts), and the question waited
    // for it with the window standing still, so the click seemed to do nothing until the next one. The
    // question comes at once now; only the copy waits for the text, and holds it.
    void closeClickRightAfterTypingAsksAtOnce()
    {
        auto* tab =
            qobject_cast<DocumentTabWidget*>(open(m_bench->pdf(QStringLiteral("form.pdf"), "rich.pdf")));
        QVERIFY(tab);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        DocumentView* view = viewOf(tab);
        // The view moves to page 2, and the test takes the loaded item for that page.
        view->jumpToPage(2);
        vellum::PageItem* page = leaftest::loadedPageItem(*view, 1);
        QVERIFY(page);
        auto* name =
            dynamic_cast<vellum::Model::PdfFormField*>(vellum::ItemsTestAccess::formFields(*page).at(0));
        QVERIFY(name && name->name() == QLatin1String("name"));
        const QRectF field = view->mapFromScene(page->mapToScene(page->fullBoundingRect())).boundingRect();
        // The click point, at the horizontal centre and near the top of the page, is placed to hit
        // the "name" field; the overlay check after it confirms that the field's editor came up.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(qRound(field.center().x()), qRound(field.top() + 0.115 * field.height())));
        QVERIFY(vellum::ItemsTestAccess::formFieldOverlay(*page).contains(name));
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor);
        // End moves the cursor behind the field's current text, so the typed " II" is appended to
        // it, as the value read from the copy shows.
        QTest::keyClick(editor, Qt::Key_End);
        auto* close = form().tabWidget->tabBar()->tabButton(0, QTabBar::RightSide);
        QVERIFY(close);

        QStringList asked;
        bool writeStillWaiting = false;
        {
            // The write of what is typed next takes long: the document is held meanwhile.
            leaftest::LockHolder holder(name->documentLock());
            DocumentTabWidget::setCloseQuestion(
                [&](QWidget*, const QString& documentName, DocumentTabWidget::CloseReason) {
                    asked << documentName;
                    // The lambda records whether the lock is still held when the question is
                    // asked, which shows the question did not wait for the write.
                    writeStillWaiting = holder.isHolding();
                    // Cancel keeps the tab open, which the count after the block confirms.
                    return DocumentTabWidget::CloseAnswer::Cancel;
                });
            QTest::keyClicks(editor, QStringLiteral(" II"));
            QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
            QCOMPARE(asked, QStringList{"form.pdf"});
            QVERIFY2(writeStillWaiting, "the question waited for the write");
        }
        QCOMPARE(form().tabWidget->count(), 1);

        const QString copy = m_bench->path(QStringLiteral("copy.pdf"));
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return copy; });
        // SaveCopy writes the copy through the save chooser and closes the tab; the copy must hold
        // the appended text that was typed while the lock was held.
        DocumentTabWidget::setCloseQuestion([](QWidget*, const QString&, DocumentTabWidget::CloseReason) {
            return DocumentTabWidget::CloseAnswer::SaveCopy;
        });
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        DocumentTabWidget::setCloseQuestion({});
        QCOMPARE(form().tabWidget->count(), 0);
        QCOMPARE(leaftest::richFixtureValues(copy).value(0), QStringLiteral("name=Ada Lovelace II"));
    }

    void printAndSaveGoToTheDocument()
    {
        auto* tab = qobject_cast<DocumentTabWidget*>(open(m_bench->pdf(QStringLiteral("doc.pdf"))));
        QVERIFY(tab);
        QWidget* printParent = nullptr;
        // The runner records the parent it is given and returns false, so nothing is printed; the
        // parent must be the tab itself.
        DocumentTabWidget::setPrintDialogRunner([&printParent](QPrinter*, QWidget* parent) {
            printParent = parent;
            return false;
        });
        form().btnPrint->click();
        QCOMPARE(printParent, tab);

        // The tab's save dialog starts in the remembered save folder and remembers the new one.
        const QString remembered = m_bench->path(QStringLiteral("saved-before"));
        const QString target = m_bench->path(QStringLiteral("saved-now/copy.pdf"));
        // The target's folder must exist before the save writes into it.
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        AppConfig::instance()->setLastSavePath(remembered);
        QString startFolder;
        DocumentTabWidget::setSaveFileChooser(
            [&](QWidget*, const QString&, const QString& folder, const QString&) {
                startFolder = folder;
                return target;
            });
        form().btnSave->click();
        QCOMPARE(startFolder, remembered);
        QVERIFY(QFileInfo(target).isFile());
        // After the save, the remembered folder is the folder of the chosen file.
        QCOMPARE(AppConfig::instance()->getLastSavePath(), QFileInfo(target).absolutePath());
        QCOMPARE(m_messages->messages(), QStringList());
    }

    void exportsImagesThroughThePlugin_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("exportLine");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("messages");
        // The "%1" in a message stands for the chosen folder and is replaced before the messages
        // are compared.
        QTest::addColumn<int>("images"); // in the output folder, which is opened; -1: nothing opened

        // The output folder is the base name plus "_images"; completeBaseName strips only the last
        // suffix, so "Minutes.final.wpd" gives "Minutes.final_images".
        QTest::newRow("three images")
            << "Minutes.final.wpd" << QByteArray("images 3") << "out" << QStringList() << 3;
        QTest::newRow("no images") << "minutes.wpd" << QByteArray("images 0") << "out"
                                   << QStringList{"Export Images / No exportable images found."} << -1;
        // "a-file" is created as a plain file, so making a folder inside it fails.
        QTest::newRow("plugin fails") << "minutes.wpd" << QByteArray("images 2") << "a-file"
                                      << QStringList{"Export Images / Cannot create %1/minutes_images"} << -1;
        QTest::newRow("format without image export")
            << "minutes.pdf" << QByteArray() << "out"
            << QStringList{"Export Images / This document format does not support embedded image export yet."}
            << -1;
        QTest::newRow("plugin makes no exporter")
            << "minutes.wpd" << QByteArray("no-exporter") << "out"
            << QStringList{"Export Images / Unable to create image exporter."} << -1;
        QTest::newRow("cancelled on the card")
            << "minutes.wpd" << QByteArray("wait") << "out" << QStringList() << -1;
        // An empty choice is the folder dialog being cancelled.
        QTest::newRow("folder dialog cancelled")
            << "minutes.wpd" << QByteArray("images 3") << "" << QStringList() << -1;
    }

    void exportsImagesThroughThePlugin()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, exportLine);
        QFETCH(QString, chosen);
        QFETCH(QStringList, messages);
        QFETCH(int, images);

        // A PDF is opened directly; any other format is a bench document whose content is
        // "pdf-file " followed by the fixture path.
        const QString source =
            exportLine.isEmpty() ? m_bench->pdf(fileName) : m_bench->document(fileName, "pdf-file " + kPdf);
        QVERIFY(open(source));
        if (!exportLine.isEmpty()) {
            // Once the tab is open, the same name is written again with the export line.
            QVERIFY(!m_bench->document(fileName, exportLine).isEmpty());
        }
        const QString folder = chosen.isEmpty() ? QString() : m_bench->path(chosen);
        if (chosen == QLatin1String("a-file")) {
            QVERIFY(!m_bench->document(chosen, "not a folder").isEmpty());
        }
        // A known start folder shows whether the chooser is given the remembered path and whether
        // that path is replaced.
        AppConfig::instance()->setLastSavePath(QStringLiteral("/earlier"));
        QStringList startFolders;
        MainWindow::setFolderChooser([&](QWidget*, const QString&, const QString& start) {
            startFolders << start;
            return folder;
        });

        form().btnExport->click();
        // A format without image export is refused before a folder is asked for.
        const bool asked = !exportLine.isEmpty();
        QCOMPARE(startFolders, asked ? QStringList{"/earlier"} : QStringList());
        // The remembered path changes to the chosen folder whenever one is chosen, even when the
        // export then fails or finds no images.
        QCOMPARE(AppConfig::instance()->getLastSavePath(),
                 chosen.isEmpty() || !asked ? QStringLiteral("/earlier") : folder);
        // The "wait" line keeps a progress card up until its cancel button is clicked.
        if (exportLine == "wait") {
            QTRY_COMPARE(leaftest::visibleCards(*m_window).size(), 1);
            leaftest::cancelButtonOf(leaftest::visibleCards(*m_window).first())->click();
        }
        // Exports and cards finish asynchronously, so both are polled before the messages and URLs
        // are read.
        QTRY_VERIFY(MainWindowTestAccess::pendingImageExports(*m_window).isEmpty());
        QTRY_VERIFY(leaftest::visibleCards(*m_window).isEmpty());

        for (QString& message : messages) {
            message.replace(QLatin1String("%1"), folder);
        }
        QCOMPARE(m_messages->messages(), messages);
        const QString output = QDir(folder).filePath(QFileInfo(fileName).completeBaseName() + "_images");
        // A negative count means no folder was opened; otherwise exactly the output folder is
        // opened, and it holds that many files.
        if (images < 0) {
            QCOMPARE(m_urls->urls(), QList<QUrl>());
        } else {
            QCOMPARE(m_urls->urls(), QList<QUrl>{QUrl::fromLocalFile(output)});
            QCOMPARE(QDir(output).entryList(QDir::Files).size(), images);
        }
    }

    void realFolderDialogChoosesTheExportFolder()
    {
        const QString source = m_bench->document(QStringLiteral("pictures.wpd"), "pdf-file " + kPdf);
        QVERIFY(open(source));
        QVERIFY(!m_bench->document(QStringLiteral("pictures.wpd"), "images 1").isEmpty());
        const QString start = m_bench->path(QStringLiteral("start"));
        const QString chosen = m_bench->path(QStringLiteral("start/chosen"));
        QVERIFY(QDir().mkpath(chosen));
        AppConfig::instance()->setLastSavePath(start);

        QString title;
        QString shownFolder;
        // The real folder dialog runs modally, and the callback answers it by typing the chosen
        // path and accepting.
        const leaftest::ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            shownFolder = dialog->directory().absolutePath();
            leaftest::typeAndAccept(dialog, chosen);
        });
        form().btnExport->click();

        QCOMPARE(title, QStringLiteral("Select Output Folder"));
        QCOMPARE(shownFolder, start);
        QCOMPARE(AppConfig::instance()->getLastSavePath(), chosen);
        QTRY_COMPARE(m_urls->urls(),
                     QList<QUrl>{QUrl::fromLocalFile(chosen + QStringLiteral("/pictures_images"))});
    }

    // Added on a page of one document, the bookmark is opened from the real bookmark manager; of two
    // open documents with the same name the first gets it.
    void bookmarkAddedAndOpenedFromTheManager()
    {
        // The first two tabs have the same file name in different folders, and the bookmark is
        // stored under the name alone.
        auto* first = qobject_cast<DocumentTabWidget*>(
            open(m_bench->pdf(QStringLiteral("a/guide.pdf"), "text-12pages.pdf")));
        auto* namesake = qobject_cast<DocumentTabWidget*>(
            open(m_bench->pdf(QStringLiteral("b/guide.pdf"), "text-12pages.pdf")));
        auto* other = qobject_cast<DocumentTabWidget*>(open(m_bench->pdf(QStringLiteral("other.pdf"))));
        QVERIFY(first && namesake && other);

        form().tabWidget->setCurrentWidget(namesake);
        // The bookmark is added on page 5 of the tab that was opened second.
        namesake->goToPage(5);
        form().btnBookmarks->click();
        auto* dialog = namesake->findChild<BookmarkDialog*>();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Chapter"));
        leaftest::buttonWithText(dialog, QStringLiteral("Add"))->click();
        const QJsonArray files = BookmarkManager::instance()->loadData().value("bookmarks").toArray();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().toObject().value("fileName").toString(), QStringLiteral("guide.pdf"));

        form().tabWidget->setCurrentWidget(other);
        bool opened = false;
        const leaftest::ModalAnswer<BookmarkListDialog> answer([&](BookmarkListDialog* list) {
            if (selectBookmark(list, QStringLiteral("guide.pdf"), QStringLiteral("Chapter"))) {
                QPushButton* openButton = leaftest::buttonWithText(list, QStringLiteral("Open"));
                opened = openButton && openButton->isEnabled();
                if (opened) {
                    openButton->click();
                }
            }
            // The list is rejected in every case, so the modal call returns even when no bookmark
            // was found or opened.
            list->reject();
        });
        m_window->showBookmarkManagerDialog();

        QVERIFY(opened);
        // Opening the bookmark makes the first tab with that name current and moves it to page 5;
        // the namesake keeps its own page 5.
        QCOMPARE(form().tabWidget->currentWidget(), first);
        QCOMPARE(first->getDocumentPageNumber(), 5);
        QCOMPARE(namesake->getDocumentPageNumber(), 5);
        QVERIFY(m_window->findChildren<BookmarkListDialog*>().isEmpty());
    }

    // Asking again while the card is up, from the toolbar or the menu's command, goes back to that card
    // and what was typed in it.
    void oneBookmarkCardAtATime()
    {
        auto* tab = qobject_cast<DocumentTabWidget*>(
            open(m_bench->pdf(QStringLiteral("R-intro.pdf"), "text-12pages.pdf")));
        QVERIFY(tab);
        // The card's creation is awaited, then text is typed into it and the focus is moved away.
        form().btnBookmarks->click();
        QTRY_COMPARE(tab->findChildren<BookmarkDialog*>().size(), 1);
        auto* edit = tab->findChild<BookmarkDialog*>()->findChild<QLineEdit*>();
        QTest::keyClicks(edit, QStringLiteral("First"));
        form().searchBox->setFocus();

        // The same command comes once from the button and once as the slot called directly; both
        // return to the existing card.
        form().btnBookmarks->click();
        m_window->on_btnBookmarks_clicked();
        QCoreApplication::processEvents();
        const QList<BookmarkDialog*> cards = tab->findChildren<BookmarkDialog*>();
        QCOMPARE(cards.size(), 1);
        QVERIFY(cards.first()->isVisible());
        QCOMPARE(edit->text(), QStringLiteral("First"));
        QCOMPARE(m_window->window()->focusWidget(), edit);
        QVERIFY(leaftest::saveScreenshot(m_window->grab().toImage(),
                                         QStringLiteral("mainwindow-bookmark-card.png")));

        // Closing the card logs this debug message, which is expected here and kept out of the
        // output.
        QTest::ignoreMessage(QtDebugMsg, "~BookmarkDialog");
        // Return adds the typed bookmark and closes the card.
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(tab->findChildren<BookmarkDialog*>().isEmpty());
        const QJsonArray files = BookmarkManager::instance()->loadData().value("bookmarks").toArray();
        QCOMPARE(files.size(), 1);
        const QJsonArray children = files.first().toObject().value("children").toArray();
        QCOMPARE(children.size(), 1);
        QCOMPARE(children.first().toObject().value("title").toString(), QStringLiteral("First"));

        // Once it is closed, the command opens a new card.
        form().btnBookmarks->click();
        QTRY_COMPARE(tab->findChildren<BookmarkDialog*>().size(), 1);
        // A new card starts with its default title, not with the text typed into the earlier card.
        QCOMPARE(tab->findChild<BookmarkDialog*>()->findChild<QLineEdit*>()->text(),
                 QStringLiteral("R-intro_1"));
    }

    void bookmarkJumpsNeedAPageAndAnOpenFile()
    {
        auto* tab = qobject_cast<DocumentTabWidget*>(
            open(m_bench->pdf(QStringLiteral("guide.pdf"), "text-12pages.pdf")));
        QVERIFY(open(m_bench->document(QStringLiteral("mail.msg"), "bookmarks")));
        QVERIFY(tab);
        // The plugin tab was opened last, so it is current and must stay current.
        QWidget* current = form().tabWidget->currentWidget();
        MainWindow::setDialogRunner([](QDialog* dialog) {
            auto* list = qobject_cast<BookmarkListDialog*>(dialog);
            // Page 0 on an open file, a file that is not open, the plugin tab's file and an empty
            // name: none of these jumps may switch the tab or change a page.
            emit list->jumpToPage(QStringLiteral("guide.pdf"), 0);
            emit list->jumpToPage(QStringLiteral("absent.pdf"), 3);
            emit list->jumpToPage(QStringLiteral("mail.msg"), 3);
            emit list->jumpToPage(QString(), 3);
            return 0;
        });
        m_window->showBookmarkManagerDialog();
        QCOMPARE(form().tabWidget->currentWidget(), current);
        QCOMPARE(tab->getDocumentPageNumber(), 1);
    }

    void screenshotsOfTheReaderAndAProgressCard()
    {
        QVERIFY(open(m_bench->pdf(QStringLiteral("Twelve pages.pdf"), "text-12pages.pdf")));
        auto* shown = qobject_cast<DocumentTabWidget*>(
            open(m_bench->document(QStringLiteral("Short text.wpd"), "pdf-file " + kPdf)));
        QVERIFY(shown);
        DocumentView* view = viewOf(shown);
        const QRect viewRect(view->mapTo(m_window.get(), QPoint(0, 0)), view->size());
        QVERIFY(m_window->rect().contains(viewRect));
        // Rendered text, not only the page's white.
        QTRY_VERIFY(leaftest::darkPixels(m_window->grab().toImage(), viewRect) > 500);
        QVERIFY(leaftest::saveScreenshot(m_window->grab().toImage(),
                                         QStringLiteral("mainwindow-reader-two-tabs.png")));

        // A "wait" document keeps loading, so its progress card stays up long enough to be
        // captured.
        m_window->openFile(m_bench->document(QStringLiteral("A rather long document name.wpd"), "wait"));
        QTRY_COMPARE(leaftest::visibleCards(*m_window).size(), 1);
        DocumentProgressDialog* card = leaftest::visibleCards(*m_window).first();
        QTRY_VERIFY(shows(card, QStringLiteral("Loading...")));
        QImage composed = m_window->grab().toImage();
        // The card's offset within the window is taken from the global positions of both.
        const QPoint at = card->mapToGlobal(QPoint(0, 0)) - m_window->mapToGlobal(QPoint(0, 0));
        QVERIFY(m_window->rect().contains(QRect(at, card->size())));
        {
            QPainter painter(&composed);
            // The window grab is dimmed, and the card's own grab is painted over it at that
            // offset.
            painter.fillRect(composed.rect(), QColor(0, 0, 0, 60));
            painter.drawPixmap(at, card->grab());
        }
        QVERIFY(leaftest::saveScreenshot(composed, QStringLiteral("mainwindow-progress-card.png")));
        // Cancelling the card ends the pending load, which is awaited so that cleanup finds no
        // load still running.
        leaftest::cancelButtonOf(card)->click();
        QTRY_VERIFY(MainWindowTestAccess::pendingLoads(*m_window).isEmpty());
    }
};

QTEST_MAIN(TestMainWindowCommands)
#include "tst_mainwindowcommands.moc"
