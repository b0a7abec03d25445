/*
 * Runs the main window through the start-up and navigation rules of the edition the test binary is
 * compiled for. init gives each test a fresh bench, message log and shown window, and cleanup
 * tears them down again. Each test branches on kEdition. The edition with a home page is driven
 * through module-card clicks, while the others are checked on the page they start on. The form is
 * reached through MainWindowTestAccess and file choosing goes through
 * MainWindow::setOpenFileChooser. Whatever the window reports is read back from the MessageLog and
 * compared as text.
 */
#include "browsertabwidget.h"
#include "documentviewfixture.h"
#include "homemodulecard.h"
#include "mainwindowbench.h"
#include "productconstants.h"

#include <QGridLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>

using leaftest::MainWindowBench;

// The main window of one edition (LEAF_EXPECTED_EDITION): built once per edition with that edition's
// product constants, it checks the start page, the home button, the reader modules' file checks and
// the Outlook page that the edition offers.

namespace {

// This is the compile-time edition id, and every edition-specific branch below compares against
// it, so one source file serves each edition build.
const QString kEdition = QStringLiteral(LEAF_EXPECTED_EDITION);
// The PDF fixture's path as UTF-8 bytes, appended after a "pdf-file " prefix to make the content
// of the a.wpd document in moduleCheckAndOpenFilter.
const QByteArray kPdf = leaftest::fixture("short-text.pdf").toUtf8();

bool isEdition(const char* edition)
{
    // An exact, case-sensitive match of the built edition id against the given name.
    return kEdition == QLatin1String(edition);
}

QString dragEnter(MainWindow& window, QWidget* target, const QString& path)
{
    // The mime data lives on the stack and the event only points at it, so it must outlive the
    // eventFilter call below.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    // The event starts refused, so only an explicit accept inside the filter makes the result read
    // "accepted".
    event.setAccepted(false);
    // The event goes straight to the window's filter as though it had been installed on target;
    // calling through QObject& reaches MainWindow's override by virtual dispatch, whatever access
    // that override declares.
    static_cast<QObject&>(window).eventFilter(target, &event);
    return event.isAccepted() ? QStringLiteral("accepted") : QStringLiteral("refused");
}

// Pixels of the rectangle that differ clearly from the colour.
int pixelsUnlike(const QImage& image, const QRect& rect, const QColor& colour)
{
    int count = 0;
    // The bounds are inclusive, because QRect::bottom() and right() are the last row and column
    // inside the rectangle.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel counts when its summed absolute RGB difference exceeds 60. Pure white
            // against the grey (243, 244, 246) used below gives 12 + 11 + 9 = 32, so it is not
            // counted. Black gives 733, so it is.
            count += qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green()) +
                                 qAbs(pixel.blue() - colour.blue()) >
                             60
                         ? 1
                         : 0;
        }
    }
    return count;
}

} // namespace

class TestMainWindowEdition : public QObject
{
    Q_OBJECT

private:
    // This is the window's generated form, and it is only valid while m_window holds a window.
    MainWindowForm& form() { return MainWindowTestAccess::form(*m_window); }

    // findChildren searches recursively under homePage, so it finds cards however deeply the grid
    // nests them; the list is empty in editions without cards.
    QList<HomeModuleCard*> cards() { return form().homePage->findChildren<HomeModuleCard*>(); }

    // A linear search by module id that returns the first match, or nullptr when no card carries
    // that id.
    HomeModuleCard* card(const QString& module)
    {
        const QList<HomeModuleCard*> all = cards();
        for (HomeModuleCard* card : all) {
            if (card->moduleId() == module) {
                return card;
            }
        }
        return nullptr;
    }

    void click(const QString& module)
    {
        HomeModuleCard* target = card(module);
        // A failed check returns from click only; the calling test keeps running, already marked
        // as failed.
        QVERIFY2(target, qPrintable(module));
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }

    // These are created in init in this order and destroyed in cleanup window first, then the log,
    // then the bench.
    std::unique_ptr<MainWindowBench> m_bench;
    std::unique_ptr<leaftest::MessageLog> m_messages;
    std::unique_ptr<MainWindow> m_window;

private slots:
    void init()
    {
        // A fresh bench per test keeps state from carrying over between tests, and isValid must
        // hold before anything else is built.
        m_bench = std::make_unique<MainWindowBench>();
        QVERIFY(m_bench->isValid());
        m_messages = std::make_unique<leaftest::MessageLog>();
        // The window is handed over as a std::unique_ptr, so this test owns it from here.
        m_window = m_bench->shownWindow();
        QVERIFY(m_window);
    }

    void cleanup()
    {
        m_window.reset();
        // This flushes objects the window queued with deleteLater right now, while the log and the
        // bench still exist, instead of at a later event-loop turn inside another test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_messages.reset();
        m_bench.reset();
    }

    // Guards against running one edition's expectations on a binary built with another edition's
    // constants.
    void isBuiltForItsEdition() { QCOMPARE(ProductConstants::ProductEditionId, kEdition); }

    void startsOnTheEditionsPage()
    {
        QWidget* page = form().stackedWidget->currentWidget();
        // hasHomePage is true for exactly one edition, and start-up must report no message in any
        // edition.
        QCOMPARE(m_window->hasHomePage(), isEdition("PAPER_LANE"));
        QCOMPARE(m_messages->messages(), QStringList());
        if (isEdition("PAPER_LANE")) {
            QCOMPARE(page, form().homePage);
            QCOMPARE(m_window->windowTitle(), ProductConstants::ProductFullName);
            QCOMPARE(m_window->activeReaderModule(), QString());
        } else if (isEdition("CRATE_SIGHT")) {
            // This edition hides the toolbar and puts exactly one widget in the PST page's layout.
            QCOMPARE(page, form().pstPage);
            QVERIFY(form().toolbarWidget->isHidden());
            QCOMPARE(form().pstPageLayout->count(), 1);
            QWidget* outlook = form().pstPageLayout->itemAt(0)->widget();
            QVERIFY(outlook && outlook->isVisible());
            // The page widget exposes its temp folder as a dynamic property, which must be a
            // per-user application support path under the home directory.
            QCOMPARE(outlook->property("tempDirectory").toString(),
                     QDir::homePath() +
                         QStringLiteral("/Library/Application Support/Marrowby/CrateSight/Temp/"));
            QCOMPARE(m_window->windowTitle(), QStringLiteral("MainWindow"));
        } else if (isEdition("PARCEL_SIGHT")) {
            // This edition opens with the winmail stack on its empty page and the winmail module
            // already active.
            QCOMPARE(page, form().winmailPage);
            QCOMPARE(form().winmailContentStack->currentWidget(), form().winmailEmptyPage);
            QVERIFY(form().toolbarWidget->isHidden());
            QCOMPARE(m_window->activeReaderModule(), QStringLiteral("winmail"));
            QCOMPARE(m_window->windowTitle(), QStringLiteral("MainWindow"));
        } else {
            // Every other edition opens straight on the reader page, with nothing loaded and a
            // visible toolbar.
            QCOMPARE(page, form().readerPage);
            QCOMPARE(form().readerContentStack->currentWidget(), form().emptyPage);
            QVERIFY(form().toolbarWidget->isVisible());
            QCOMPARE(m_window->windowTitle(), QStringLiteral("MainWindow"));
        }
        // Where the toolbar shows, it starts disabled, every widget in it.
        const QList<QWidget*> toolbar = form().toolbarWidget->findChildren<QWidget*>();
        // findChildren is recursive, so widgets nested inside the toolbar's own children are
        // checked as well.
        QVERIFY(std::none_of(toolbar.cbegin(), toolbar.cend(),
                             [](QWidget* widget) { return widget->isEnabled(); }));
    }

    void homeButtonShowsTheHomePageOnlyWithOne()
    {
        // Kept so the editions without a home page can be shown not to switch pages.
        QWidget* before = form().stackedWidget->currentWidget();
        if (isEdition("PAPER_LANE")) {
            // Moving away from the home page first gives showHomePage a real switch to make and a
            // title to change.
            click(QStringLiteral("xps"));
            QCOMPARE(m_window->windowTitle(), QStringLiteral("XPS Reader"));
        }
        // The spies are attached after the card click, so they record only what showHomePage
        // emits.
        QSignalSpy homeActive(m_window.get(), &MainWindow::homePageActiveChanged);
        QSignalSpy titles(m_window.get(), &MainWindow::paperLaneWindowTitleChanged);
        const QString titleBefore = m_window->windowTitle();

        // The slot is called by name through the meta-object, so its C++ access does not matter;
        // invokeMethod returns false when no such method exists.
        QVERIFY(QMetaObject::invokeMethod(m_window.get(), "showHomePage"));
        if (isEdition("PAPER_LANE")) {
            QCOMPARE(form().stackedWidget->currentWidget(), form().homePage);
            QCOMPARE(m_window->windowTitle(), ProductConstants::ProductFullName);
            QCOMPARE(m_window->activeReaderModule(), QString());
            QCOMPARE(homeActive.size(), 1);
            QCOMPARE(homeActive.first().value(0).toBool(), true);
            QCOMPARE(titles.size(), 1);
            // The same title again is not announced again.
            QVERIFY(QMetaObject::invokeMethod(m_window.get(), "showHomePage"));
            QCOMPARE(titles.size(), 1);
        } else {
            // Without a home page the call changes nothing: same page, same title and no signals.
            QCOMPARE(form().stackedWidget->currentWidget(), before);
            QCOMPARE(m_window->windowTitle(), titleBefore);
            QCOMPARE(homeActive.size(), 0);
            QCOMPARE(titles.size(), 0);
        }
    }

    void moduleCheckAndOpenFilter()
    {
        const QString wpd = m_bench->document(QStringLiteral("a.wpd"), "pdf-file " + kPdf);
        const QString text = m_bench->document(QStringLiteral("notes.txt"), "text");
        const QString dat = m_bench->document(QStringLiteral("MAIL.DAT"), "mail");
        // The chooser hook records the filter it is offered and returns an empty list, so pressing
        // an Open button chooses nothing and only exposes the filter.
        QString filter;
        MainWindow::setOpenFileChooser(
            [&filter](QWidget*, const QString&, const QString&, const QString& given) {
                filter = given;
                return QStringList();
            });

        // The winmail module accepts the upper-case .DAT name, refuses .txt with a message and
        // refuses the .wpd drag.
        if (isEdition("PARCEL_SIGHT")) {
            form().btnOpenWinmailFile->click();
            QCOMPARE(filter, QStringLiteral("Winmail Files (*.dat *.tnef)"));
            QVERIFY(m_window->isFileAllowedForActiveReaderModule(dat));
            QVERIFY(!m_window->openReaderInputFile(text));
            // take() hands back the log and empties it, so each later take sees only the messages
            // reported since.
            QCOMPARE(m_messages->take(), QStringList{"Unsupported Format / This file type is not available "
                                                     "from the current reader module."});
            QCOMPARE(dragEnter(*m_window, form().winmailEmptyPage, wpd), QStringLiteral("refused"));
            // Allowed by the module, but no sample plugin reads Winmail files.
            QVERIFY(m_window->openReaderInputFile(dat));
            QCOMPARE(m_messages->take(),
                     QStringList{"Unsupported Format / No document plugin can open this file."});
        } else if (isEdition("PAPER_LANE")) {
            // The djvu card switches to the reader page, shows its empty page and sets the
            // module's title.
            click(QStringLiteral("djvu"));
            QCOMPARE(form().stackedWidget->currentWidget(), form().readerPage);
            QCOMPARE(form().readerContentStack->currentWidget(), form().emptyPage);
            QCOMPARE(m_window->windowTitle(), QStringLiteral("DjVu Reader"));
            form().btnOpenFile->click();
            QCOMPARE(filter, QStringLiteral("DjVu Files (*.djvu *.djv)"));
            // The .wpd lies outside the djvu filter, so opening it fails with one message and a
            // drag of it is refused.
            QVERIFY(!m_window->openReaderInputFile(wpd));
            QCOMPARE(m_messages->take().size(), 1);
            QCOMPARE(dragEnter(*m_window, form().emptyPage, wpd), QStringLiteral("refused"));

            // Switching to the wpd module makes the same file acceptable both by drag and by open.
            click(QStringLiteral("wpd"));
            QCOMPARE(dragEnter(*m_window, form().emptyPage, wpd), QStringLiteral("accepted"));
            QVERIFY(m_window->openReaderInputFile(wpd));
            // The count is polled, since the tab may appear only after later events are processed.
            QTRY_COMPARE(form().tabWidget->count(), 1);
            QCOMPARE(form().readerContentStack->currentWidget(), form().tabPage);
            QCOMPARE(m_window->windowTitle(), QStringLiteral("WPD Reader"));
            QVERIFY(form().toolbarWidget->isVisible());
            QVERIFY(form().btnZoomIn->isEnabled());

            // The "wpd" card brings its tab back; a module without tabs shows the empty page.
            QVERIFY(QMetaObject::invokeMethod(m_window.get(), "showHomePage"));
            QVERIFY(!form().toolbarWidget->isVisible());
            click(QStringLiteral("pdf"));
            QCOMPARE(form().readerContentStack->currentWidget(), form().emptyPage);
            // Zoom follows the page on show: it is disabled on the pdf module's empty page and
            // enabled again with the wpd tab.
            QVERIFY(!form().btnZoomIn->isEnabled());
            click(QStringLiteral("wpd"));
            QCOMPARE(form().readerContentStack->currentWidget(), form().tabPage);
            QVERIFY(form().btnZoomIn->isEnabled());
        } else {
            // Any other edition offers one combined filter: a "Supported Documents (" group
            // followed by an all-files entry.
            form().btnOpenFile->click();
            QVERIFY2(filter.startsWith(QLatin1String("Supported Documents (")), qPrintable(filter));
            QVERIFY(filter.endsWith(QLatin1String(";;All Files (*)")));
            // These editions let any file through the module check; the failure comes only from no
            // plugin opening the text file.
            QVERIFY(m_window->isFileAllowedForActiveReaderModule(text));
            QVERIFY(m_window->isFileAllowedForActiveReaderModule(dat));
            QVERIFY(m_window->openReaderInputFile(text));
            QCOMPARE(m_messages->take(),
                     QStringList{"Unsupported Format / No document plugin can open this file."});
        }
        // Puts the default chooser back for the tests that follow.
        MainWindow::setOpenFileChooser({});
    }

    void outlookFilesGoToTheOutlookPage()
    {
        // A .pst name with mail content; where it ends up depends on whether the edition has a PST
        // page.
        const QString archive = m_bench->document(QStringLiteral("archive.pst"), "mail");
        if (isEdition("PAPER_LANE")) {
            // Opens the pst module, returns home and reopens it, so the file below goes to a page
            // that has already been shown and left once.
            click(QStringLiteral("pst"));
            QCOMPARE(form().stackedWidget->currentWidget(), form().pstPage);
            QCOMPARE(m_window->windowTitle(), QStringLiteral("PST Reader"));
            QVERIFY(QMetaObject::invokeMethod(m_window.get(), "showHomePage"));
            click(QStringLiteral("pst"));
        }
        // openFile reports nothing in any edition; the branches differ only in where the file
        // lands.
        m_window->openFile(archive);
        QCOMPARE(m_messages->messages(), QStringList());
        if (isEdition("PAPER_LANE") || isEdition("CRATE_SIGHT")) {
            // One Outlook widget for the whole run, handed each file.
            QCOMPARE(form().stackedWidget->currentWidget(), form().pstPage);
            QCOMPARE(form().pstPageLayout->count(), 1);
            // There is only one direct child widget, so opening the file added no second widget
            // next to the existing one.
            QCOMPARE(form().pstPage->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
            QCOMPARE(form().pstPageLayout->itemAt(0)->widget()->property("openedFile").toString(), archive);
            QCOMPARE(form().tabWidget->count(), 0);
            QCOMPARE(m_window->activeReaderModule(), QString());
        } else {
            // Without an Outlook page the widget plugin's file opens in a tab like any other.
            QTRY_COMPARE(form().tabWidget->count() + form().winmailTabWidget->count(), 1);
            QCOMPARE(form().pstPageLayout->count(), 0);
        }
    }

    void withoutAnOutlookPlugin()
    {
        // The window is destroyed before the bench it was built under, and then a new bench is
        // made with just the one listed entry.
        m_window.reset();
        m_bench.reset();
        m_bench = std::make_unique<MainWindowBench>(QStringList{QStringLiteral("sample_converter")});
        QVERIFY(m_bench->isValid());
        // The window is constructed directly rather than through the bench, so whatever its
        // constructor reports lands in the log checked below.
        auto window = std::make_unique<MainWindow>();
        if (isEdition("CRATE_SIGHT")) {
            // Reported while the window is built; the page stack stays on the form's first page.
            QCOMPARE(m_messages->take(),
                     QStringList{"Open Failed / File error. Unable to open the document."});
            QCOMPARE(MainWindowTestAccess::form(*window).stackedWidget->currentWidget(),
                     MainWindowTestAccess::form(*window).homePage);
            QVERIFY(MainWindowTestAccess::form(*window).toolbarWidget->isHidden());
            // Asking for the PST page again reports one more message.
            window->showPstPage(QString());
            QCOMPARE(m_messages->take().size(), 1);
        } else {
            // The other editions build without that entry and report nothing.
            QCOMPARE(m_messages->messages(), QStringList());
        }
    }

    void homePageHasSevenModuleCards()
    {
        // Editions without a home page create no cards and leave the form's own home buttons
        // unhidden.
        if (!isEdition("PAPER_LANE")) {
            QVERIFY(cards().isEmpty());
            QVERIFY(!form().btnHomePdf->isHidden());
            return;
        }
        const QStringList order{"pdf", "pst", "winmail", "wpd", "djvu", "xps", "visio"};
        // Row and column pairs are held in QPoint: four cards sit on row 0 and three on row 1. For
        // example, index 4, djvu, sits at row 1, column 0.
        const QList<QPoint> cells{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}};
        QCOMPARE(cards().size(), 7);
        for (int i = 0; i < order.size(); ++i) {
            HomeModuleCard* moduleCard = card(order.at(i));
            QVERIFY(moduleCard);
            const int index = form().homeModulesGrid->indexOf(moduleCard);
            int row = -1;
            int column = -1;
            int rowSpan = 0;
            int columnSpan = 0;
            // Reads the grid cell the card occupies; the spans are read but not checked.
            form().homeModulesGrid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(QPoint(row, column), cells.at(i));
            QVERIFY(moduleCard->isVisible());
        }
        // The form's seven static buttons stay hidden and out of the grid, and the cards take
        // their place.
        for (QPushButton* button :
             {form().btnHomePdf, form().btnHomePst, form().btnHomeWinmail, form().btnHomeWpd,
              form().btnHomeDjvu, form().btnHomeXps, form().btnHomeVisio}) {
            QVERIFY(button->isHidden());
            QCOMPARE(form().homeModulesGrid->indexOf(button), -1);
        }

        // The window is grabbed and saved once, and every card's pixels are then read from that
        // one image.
        const QImage image = m_window->grab().toImage();
        QVERIFY(leaftest::saveScreenshot(image, QStringLiteral("mainwindow-paperlane-home.png")));
        for (HomeModuleCard* moduleCard : cards()) {
            // The card rectangle in window coordinates, so it can be checked against the window's
            // rect and read out of the grab.
            const QRect rect(moduleCard->mapTo(m_window.get(), QPoint(0, 0)), moduleCard->size());
            QVERIFY(m_window->rect().contains(rect));
            // The card's tile, title and subtitle stand out of the page's grey.
            QVERIFY2(pixelsUnlike(image, rect, QColor(0xf3, 0xf4, 0xf6)) > rect.width() * rect.height() / 50,
                     qPrintable(moduleCard->moduleId()));
        }
    }
};

QTEST_MAIN(TestMainWindowEdition)
#include "mainwindoweditions.moc"
