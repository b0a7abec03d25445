/*
 * Qt Test suite for NSWindowCreator, which puts a Qt window inside a HostWindow under its own
 * title bar. The tests cover the frame's size and centring, reparenting and handing the window
 * back, the shown title, the launcher-mode home button, the title-button row, the title bar's
 * look, close handling, resizing, the quit policy and screenshots. Each test builds a fresh Qt
 * window, passes it through wrap(), and reaches the host, title view and buttons through the
 * creator. main() must set up the offscreen screen before QApplication exists, because every size
 * check depends on that screen.
 */
#include "appmenu.h"
#include "documentedits.h"
#include "documenttabwidget.h"
#include "fixtures.h"
#include "hostwindow.h"
#include "mainwindowform.h"
#include "multilanguage.h"
#include "nswindowcreator.h"
#include "offscreenscreen.h"
#include "productconstants.h"
#include "screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>

namespace {

// Stands in for the main window: a Qt window with a title and the home page request.
class StandInWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Counts calls to showHomePage(), so a test can see that the home button reached the Qt
    // window's slot.
    int homePageRequests = 0;

public slots:
    void showHomePage() { ++homePageRequests; }
};

// The grey the tests expect at pixel (3,3) of the title strip, both when it is grabbed alone and
// in a full screenshot.
const QColor kStripGrey(240, 240, 240);

// Builds the creator and wraps the Qt window in one step. The caller keeps the Qt window object,
// and destroying the returned creator hands the window back, as
// aDestroyedCreatorHandsTheQtWindowBack checks.
std::unique_ptr<NSWindowCreator> wrap(QWidget* qtWindow, bool launcherMode)
{
    auto creator = std::make_unique<NSWindowCreator>();
    creator->createWindow(qtWindow, launcherMode);
    return creator;
}

// Returns the x positions in the same order as the buttons, so a layout can be compared with one
// QList.
QList<int> buttonXs(const QList<QAbstractButton*>& buttons)
{
    QList<int> xs;
    for (const QAbstractButton* button : buttons) {
        xs << button->x();
    }
    return xs;
}

} // namespace

class TestNSWindowCreator : public QObject
{
    Q_OBJECT

private slots:
    void frameIsTheQtWindowAndTheTitleBar_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QSize>("minimumSize");

        // With the 26-pixel title bar the rows imply, 1000x700 becomes a 1000x726 frame, and the
        // minimum height of 500 becomes 526.
        QTest::newRow("main window 1000x700") << "mainwindow" << QSize(1000, 726) << QSize(1000, 526);
        // A plain widget sets no minimum, so its minimum frame is just the title bar: 640x26.
        QTest::newRow("plain widget") << "widget" << QSize(640, 506) << QSize(640, 26);
        QTest::newRow("main window form") << "form" << QSize(1104, 786) << QSize(1104, 786);
        // An empty size: the screen's usable area less the window manager's frame.
        QTest::newRow("larger than the screen") << "huge" << QSize() << QSize();
    }

    // The "huge" row asks for a minimum of 2000x1200 on the 1920x1080 screen main() sets up, so
    // both the frame and the minimum are expected to be clamped to the usable room.
    void frameIsTheQtWindowAndTheTitleBar()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, frameSize);
        QFETCH(QSize, minimumSize);

        std::unique_ptr<QWidget> qtWindow;
        MainWindowForm form;
        if (kind == "mainwindow") {
            qtWindow = std::make_unique<QMainWindow>();
            qtWindow->resize(1000, 700);
            qtWindow->setMinimumHeight(500);
        } else if (kind == "huge") {
            qtWindow = std::make_unique<QMainWindow>();
            qtWindow->setMinimumSize(2000, 1200);
            qtWindow->resize(2400, 1500);
        } else if (kind == "widget") {
            qtWindow = std::make_unique<QWidget>();
            qtWindow->resize(640, 480);
        } else {
            auto* window = new QMainWindow();
            qtWindow.reset(window);
            // setupUi gives the window the form's own size and minimum, which the "form" row
            // expects to be 1104x786 for both the frame and the minimum.
            form.setupUi(window);
        }
        // Taken before wrapping, because the Qt window's size is compared with its later geometry
        // under the title bar.
        const QSize qtSize = qtWindow->size();
        const auto creator = wrap(qtWindow.get(), false);
        HostWindow* host = creator->window();
        QVERIFY(QTest::qWaitForWindowExposed(host));

        // The room is the primary screen's available area less the frame margins the platform
        // window handle reports, which is what the empty-size row expects.
        const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size().shrunkBy(
            host->windowHandle()->frameMargins());
        QCOMPARE(host->frame().size(), frameSize.isEmpty() ? room : frameSize);
        QCOMPARE(host->minimumSize(), minimumSize.isEmpty() ? room : minimumSize);
        // Within the few pixels the platform may shift a window by for its frame.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The frame's centre may be off the screen's centre by at most 2 pixels on each axis.
        const QPoint offCentre = host->frame().center() - screen.center();
        QVERIFY2(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2,
                 qPrintable(QStringLiteral("frame %1,%2 on a screen centred at %3,%4")
                                .arg(host->frame().x())
                                .arg(host->frame().y())
                                .arg(screen.center().x())
                                .arg(screen.center().y())));

        // The Qt window is an ordinary child filling the area below the title bar.
        QCOMPARE(host->contentView(), qtWindow.get());
        // The Qt window must become an ordinary child of the host, not a top-level or native
        // window.
        QCOMPARE(qtWindow->parentWidget(), host);
        QVERIFY(!qtWindow->isWindow());
        QVERIFY(!qtWindow->testAttribute(Qt::WA_NativeWindow));
        const QSize shownSize =
            frameSize.isEmpty() ? room - QSize(0, NSWindowCreator::kTitleBarHeight) : qtSize;
        QCOMPARE(host->titleBar()->geometry(),
                 QRect(0, 0, shownSize.width(), NSWindowCreator::kTitleBarHeight));
        qtWindow->show();
        // QTRY_COMPARE waits for layout, since the child only gets its final geometry once it is
        // shown.
        QTRY_COMPARE(qtWindow->geometry(), QRect(QPoint(0, NSWindowCreator::kTitleBarHeight), shownSize));
        // The Qt window's minimum must fit within the size it is shown at.
        QCOMPARE(qtWindow->minimumSize().boundedTo(shownSize), qtWindow->minimumSize());
        QCOMPARE(host->title(), ProductConstants::ProductFullName);
    }

    // The host is destroyed with the creator, and the Qt window becomes a parentless top-level
    // window again.
    void aDestroyedCreatorHandsTheQtWindowBack()
    {
        QMainWindow qtWindow;
        qtWindow.resize(400, 300);
        auto creator = wrap(&qtWindow, false);
        QPointer<HostWindow> host = creator->window();
        creator.reset();
        // QPointer becomes null when the HostWindow it tracks is deleted, so this proves the host
        // went with the creator.
        QVERIFY(host.isNull());
        QVERIFY(qtWindow.isWindow());
        QCOMPARE(qtWindow.parentWidget(), nullptr);
    }

    void titleFollowsTheQtWindow_data()
    {
        QTest::addColumn<QString>("qtTitle");
        QTest::addColumn<QString>("shown");

        const QString product = ProductConstants::ProductFullName;
        QTest::newRow("document") << "report.pdf"
                                  << "report.pdf";
        // An empty title and the form's exact default "MainWindow" both fall back to the product
        // name.
        QTest::newRow("empty") << "" << product;
        QTest::newRow("form default") << "MainWindow" << product;
        // The comparison with the default is case-sensitive, so "mainwindow" is shown as it
        // stands.
        QTest::newRow("case differs from the default") << "mainwindow"
                                                       << "mainwindow";
        // Markup is shown literally rather than as rich text.
        QTest::newRow("markup stays text") << "<b>a</b>.pdf"
                                           << "<b>a</b>.pdf";
    }

    void titleFollowsTheQtWindow()
    {
        QFETCH(QString, qtTitle);
        QFETCH(QString, shown);

        QMainWindow qtWindow;
        qtWindow.resize(600, 400);
        qtWindow.setWindowTitle("Before");
        const auto creator = wrap(&qtWindow, false);
        QCOMPARE(creator->window()->title(), QStringLiteral("Before"));

        qtWindow.setWindowTitle(qtTitle);
        QCOMPARE(creator->window()->title(), shown);
        QCOMPARE(creator->window()->windowTitle(), shown);
    }

    void titleFollowsTheInterfaceLanguage()
    {
        QMainWindow qtWindow;
        qtWindow.resize(600, 400);
        const auto creator = wrap(&qtWindow, false);
        {
            // Blocking signals keeps windowTitleChanged from reaching the creator, so the host
            // still shows the product name for the earlier empty title until something else makes
            // it read the title again.
            const QSignalBlocker blocker(&qtWindow);
            qtWindow.setWindowTitle("Translated");
        }
        QCOMPARE(creator->window()->title(), ProductConstants::ProductFullName);
        QVERIFY(MultiLanguage::m_instance);
        // A language change alone must make the creator read the Qt window's current title again.
        emit MultiLanguage::m_instance->languageChanged();
        QCOMPARE(creator->window()->title(), QStringLiteral("Translated"));
    }

    void homeButtonShowsOnlyInLauncherModeAwayFromHome_data()
    {
        QTest::addColumn<bool>("launcher");
        QTest::addColumn<QString>("qtTitle");
        QTest::addColumn<bool>("visible");

        const QString product = ProductConstants::ProductFullName;
        QTest::newRow("normal, document") << false << "report.pdf" << false;
        QTest::newRow("normal, home") << false << product << false;
        QTest::newRow("launcher, home") << true << product << false;
        QTest::newRow("launcher, empty title") << true << "" << false;
        QTest::newRow("launcher, form default") << true << "MainWindow" << false;
        QTest::newRow("launcher, document") << true << "report.pdf" << true;
        // The upper-case product name does not count as home, since the match is case-sensitive.
        QTest::newRow("launcher, name in other case") << true << product.toUpper() << true;
    }

    void homeButtonShowsOnlyInLauncherModeAwayFromHome()
    {
        QFETCH(bool, launcher);
        QFETCH(QString, qtTitle);
        QFETCH(bool, visible);

        QMainWindow qtWindow;
        qtWindow.resize(700, 500);
        qtWindow.setWindowTitle("Start");
        const auto creator = wrap(&qtWindow, launcher);
        qtWindow.setWindowTitle(qtTitle);
        QVERIFY(QTest::qWaitForWindowExposed(creator->window()));

        QAbstractButton* home = creator->homeButton();
        QCOMPARE(home->isVisible(), visible);
        QCOMPARE(creator->titleView()->geometry(),
                 QRect(700 - 110, 0, 110, NSWindowCreator::kTitleBarHeight));
        if (visible) {
            QCOMPARE(home->geometry(), QRect(71, 1, 24, 24));
            // The home button at 71 inside the title view lands at 590 + 71 = 661 = 700 - 39 in
            // the host, which leaves 15 pixels to the right of its 24-pixel width.
            QCOMPARE(home->mapTo(creator->window(), QPoint(0, 0)), QPoint(700 - 39, 1));
        }
    }

    void homeButtonAsksForTheHomePage()
    {
        auto qtWindow = std::make_unique<StandInWindow>();
        qtWindow->resize(700, 500);
        qtWindow->setWindowTitle("report.pdf");
        const auto creator = wrap(qtWindow.get(), true);
        QVERIFY(QTest::qWaitForWindowExposed(creator->window()));
        // The title "report.pdf" is not home, so in launcher mode the home button is visible and
        // can be clicked.
        qtWindow->show();

        QTest::mouseClick(creator->homeButton(), Qt::LeftButton);
        QCOMPARE(qtWindow->homePageRequests, 1);

        // Without a Qt window the button does nothing and the title is the product's name.
        qtWindow.reset();
        // After the Qt window is destroyed, the click must not crash and must call nothing.
        QTest::mouseClick(creator->homeButton(), Qt::LeftButton);
        // Re-reading the title with no Qt window gives the product name.
        emit MultiLanguage::m_instance->languageChanged();
        QCOMPARE(creator->window()->title(), ProductConstants::ProductFullName);
    }

    // Visible buttons form one row 15 from the right edge with gaps of 7; hidden ones stay put.
    void titleButtonsFormARightAlignedRow_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<bool>>("hidden");
        QTest::addColumn<QList<int>>("xs");

        // One visible 24-wide button: 110 - 15 - 24 = 71.
        QTest::newRow("home alone") << QList<int>{24} << QList<bool>{false} << QList<int>{71};
        QTest::newRow("home and one more")
            << QList<int>{24, 30} << QList<bool>{false, false} << QList<int>{34, 65};
        QTest::newRow("hidden home keeps its place")
            << QList<int>{24, 30} << QList<bool>{true, false} << QList<int>{3, 65};
        QTest::newRow("three") << QList<int>{24, 10, 20} << QList<bool>{false, false, false}
                               << QList<int>{27, 58, 75};
    }

    void titleButtonsFormARightAlignedRow()
    {
        QFETCH(QList<int>, widths);
        QFETCH(QList<bool>, hidden);
        QFETCH(QList<int>, xs);

        QMainWindow qtWindow;
        qtWindow.resize(700, 500);
        qtWindow.setWindowTitle("report.pdf");
        const auto creator = wrap(&qtWindow, true);

        QList<QAbstractButton*> buttons{creator->homeButton()};
        // Every button starts at x 3, so any button the layout leaves alone stays visibly there.
        buttons.first()->move(3, buttons.first()->y());
        for (int i = 1; i < widths.size(); ++i) {
            auto* extra = new QToolButton(creator->titleView());
            extra->setGeometry(3, 1, widths.at(i), 24);
            buttons << extra;
        }
        for (int i = 0; i < buttons.size(); ++i) {
            buttons.at(i)->setHidden(hidden.at(i));
        }
        // Called directly so that all the buttons added here are laid out together.
        creator->layoutTitleButtons();
        QCOMPARE(buttonXs(buttons), xs);
        for (const QAbstractButton* button : std::as_const(buttons)) {
            // Every button, including the hidden one, keeps y 1.
            QCOMPARE(button->y(), 1);
        }
    }

    // Whatever resets the title bar's look, it shows the window's grey with dark text again at once.
    void titleBarStaysTransparent_data()
    {
        QTest::addColumn<QString>("reset");

        QTest::newRow("made opaque") << "opaque";
        QTest::newRow("own palette replaced") << "palette";
        QTest::newRow("desktop turns dark") << "desktop";
    }

    void titleBarStaysTransparent()
    {
        QFETCH(QString, reset);

        QMainWindow qtWindow;
        qtWindow.resize(600, 400);
        const auto creator = wrap(&qtWindow, false);
        HostWindow* host = creator->window();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        QVERIFY(host->titlebarAppearsTransparent());

        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Button, QColor(50, 50, 50));
        dark.setColor(QPalette::ButtonText, Qt::white);
        const QPalette desktop = QApplication::palette();
        if (reset == "opaque") {
            host->setTitlebarAppearsTransparent(false);
        } else if (reset == "palette") {
            host->titleBar()->setPalette(dark);
        } else {
            QApplication::setPalette(dark);
        }
        // Both the flag and the grab are taken before the desktop palette is restored, so they
        // show the state right after the reset.
        const bool transparent = host->titlebarAppearsTransparent();
        const QImage strip = host->titleBar()->grab().toImage();
        // Restoring the application palette keeps the dark palette out of the tests that follow.
        QApplication::setPalette(desktop);

        QVERIFY(transparent);
        QCOMPARE(strip.pixelColor(3, 3), kStripGrey);
    }

    void closeHidesTheWindowAndEndsTheEventLoop()
    {
        auto qtWindow = std::make_unique<QMainWindow>();
        qtWindow->resize(600, 400);
        QPointer<QMainWindow> qtAlive = qtWindow.get();
        const auto creator = wrap(qtWindow.get(), false);
        HostWindow* host = creator->window();
        qtWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));

        // Expects the creator's info log for the close request; QTest fails the test if that
        // message is not logged.
        QTest::ignoreMessage(QtInfoMsg, "windowShouldClose called");
        bool accepted = true;
        // The close request the window manager's close button sends to the window.
        QTimer::singleShot(0, host, [&] {
            QCloseEvent close;
            QCoreApplication::sendEvent(host->windowHandle(), &close);
            accepted = close.isAccepted();
        });
        QTimer bound;
        bound.setSingleShot(true);
        // A hang ends after 20 seconds with exit code 1 instead of blocking the run; a passing
        // close ends the loop with 0.
        connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        bound.start(20000);
        QCOMPARE(QApplication::exec(), 0);

        // The close event is ignored: the host is hidden rather than closed, and the Qt window
        // stays alive as its child.
        QVERIFY(!accepted);
        QVERIFY(host->isHidden());
        QVERIFY(qtAlive);
        QCOMPARE(qtWindow->parentWidget(), host);
    }

    // Edits that are not saved anywhere: the user is asked before they go with the program, and may keep
    // the window open with them.
    void closeWithUnsavedEditsAsksFirst()
    {
        auto qtWindow = std::make_unique<QMainWindow>();
        qtWindow->resize(800, 900);
        auto* tab = new DocumentTabWidget(qtWindow.get());
        qtWindow->setCentralWidget(tab);
        const QString rich = leaftest::fixture(QStringLiteral("rich.pdf"));
        QVERIFY(tab->initDocumentView(rich, rich));
        const auto creator = wrap(qtWindow.get(), false);
        HostWindow* host = creator->window();
        qtWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        QVERIFY(leaftest::editRichFixture(*tab->findChild<vellum::DocumentView*>()));

        // The first close question is answered Cancel and the second Discard; any reason other
        // than unsaved edits is answered Cancel.
        QList<DocumentTabWidget::CloseAnswer> answers = {DocumentTabWidget::CloseAnswer::Cancel,
                                                         DocumentTabWidget::CloseAnswer::Discard};
        QStringList asked;
        DocumentTabWidget::setCloseQuestion(
            [&](QWidget*, const QString& documentName, DocumentTabWidget::CloseReason reason) {
                asked << documentName;
                return reason == DocumentTabWidget::CloseReason::UnsavedEdits
                           ? answers.takeFirst()
                           : DocumentTabWidget::CloseAnswer::Cancel;
            });
        // Clears the static close question when the test ends, so no later test calls a lambda
        // that refers to this test's dead locals.
        const auto restore = qScopeGuard([] { DocumentTabWidget::setCloseQuestion({}); });

        QTest::ignoreMessage(QtInfoMsg, "windowShouldClose called");
        QCloseEvent kept;
        QCoreApplication::sendEvent(host->windowHandle(), &kept);
        // Cancel keeps the window open: the event is ignored, and the only document asked about is
        // rich.pdf.
        QVERIFY(!kept.isAccepted());
        QCOMPARE(asked, QStringList{"rich.pdf"});
        QVERIFY(host->isVisible());

        QTest::ignoreMessage(QtInfoMsg, "windowShouldClose called");
        // The second close runs inside the event loop; answering Discard should hide the host and
        // end the loop with 0.
        QTimer::singleShot(0, host, [host] {
            QCloseEvent close;
            QCoreApplication::sendEvent(host->windowHandle(), &close);
        });
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        // A 60-second bound, longer than the close test's 20 seconds.
        bound.start(60000);
        QCOMPARE(QApplication::exec(), 0);
        // Two questions in all, one for each close request.
        QCOMPARE(asked.size(), 2);
        QVERIFY(host->isHidden());
    }

    void resizeKeepsTheCentre()
    {
        QMainWindow qtWindow;
        qtWindow.resize(600, 400);
        const auto creator = wrap(&qtWindow, false);
        HostWindow* host = creator->window();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        const QRect before = host->frame();

        creator->performResizeWithWidth(700, 500);
        // Growing from 600x400 to 700x500 adds 100 in each direction, so keeping the centre moves
        // the frame left and up by 50; the height is 500 + 26 = 526.
        const QRect expected(before.x() - 50, before.y() - 50, 700, 526);
        QTRY_COMPARE(host->frame(), expected);
    }

    void closingTheLastWindowDoesNotQuit()
    {
        // Set to true first, so the check below shows that the call turned it off.
        QGuiApplication::setQuitOnLastWindowClosed(true);
        configureQtQuitPolicyForAppWindowPresentation();
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    }

    void screenshot_data()
    {
        QTest::addColumn<bool>("launcher");
        QTest::newRow("normal") << false;
        QTest::newRow("launcher") << true;
    }

    // The window as a person sees it: title bar, menu bar, then the Qt window's own content.
    void screenshot()
    {
        QFETCH(bool, launcher);

        StandInWindow qtWindow;
        qtWindow.resize(900, 560);
        qtWindow.setWindowTitle(launcher ? QStringLiteral("Quarterly report.pdf")
                                         : QStringLiteral("MainWindow"));
        auto* content = new QLabel(QStringLiteral("Main window"));
        content->setAlignment(Qt::AlignCenter);
        qtWindow.setCentralWidget(content);
        // Builds the menu bar the screenshot is expected to show at y 26, just below the title
        // bar.
        AppMenu::buildMacOSMenu(qtWindow.menuBar(), &qtWindow,
                                launcher ? AppMenu::Launcher : AppMenu::Normal);
        const auto creator = wrap(&qtWindow, launcher);
        qtWindow.show();
        HostWindow* host = creator->window();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        // The Qt window sits directly under the 26-pixel title bar at its own 900x560 size.
        QTRY_COMPARE(qtWindow.geometry(), QRect(0, 26, 900, 560));

        const QImage image = leaftest::screenshot(host, launcher ? QStringLiteral("hostwindow-launcher")
                                                                 : QStringLiteral("hostwindow"));
        // The image is the host's 900x586 logical size scaled by its device pixel ratio.
        QCOMPARE(image.size(), QSize(900, 586) * image.devicePixelRatio());
        QCOMPARE(image.pixelColor(3, 3), kStripGrey);
        QCOMPARE(qtWindow.menuBar()->mapTo(host, QPoint(0, 0)), QPoint(0, 26));
        QVERIFY(qtWindow.menuBar()->isVisible());

        // Dark title text in the middle of the bar, and the home icon only in launcher mode.
        const auto darkPixels = [&image](const QRect& area) {
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    // A pixel counts as dark when its gray level is below 160.
                    count += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
                }
            }
            return count;
        };
        // Title text drawn somewhere in the 300-pixel-wide band across the middle of the bar.
        QVERIFY(darkPixels(QRect(300, 4, 300, 18)) > 20);
        // The home button's place in the host: 900 - 39 = 861, matching the 700 - 39 offset
        // checked for a 700-wide window.
        const QRect homeArea(900 - 39, 1, 24, 24);
        QCOMPARE(darkPixels(homeArea) > 20, launcher);
    }
};

int main(int argc, char** argv)
{
    // A desktop's screen, on which the usual windows fit.
    if (!leaftest::useOffscreenScreen(QSize(1920, 1080))) {
        return 1;
    }
    QApplication app(argc, argv);
    TestNSWindowCreator test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_nswindowcreator.moc"
