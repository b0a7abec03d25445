/*
 * Exercises the shared progress controller DMProgressCtr and watches its effects through the
 * progress window control returned by control(). One controller instance and one window serve
 * every slot, so init stores English as the user language and cleanup closes the window, clears
 * the cancel handler and shows the cancel button again before the next slot. Calls made from a
 * worker thread reach the widgets only once the main event loop runs, so those checks use QTRY_
 * macros, which spin events while they wait. Cancelling by button, Escape or the close box,
 * closing refusal, byte-size text and language switching are checked against the same widgets.
 */
#include "dmhelperfunction.h"
#include "dmprogressctr.h"
#include "dmprogresswindowcontrol.h"
#include "dulanguagemanager.h"
#include "idmlanguagemgr.h"
#include "screenshot.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <thread>

using namespace Drummel;

namespace {

// Returns the shared window control whose widgets the slots inspect after calling DMProgressCtr.
DMProgressWindowControl* control()
{
    return DMProgressWindowControl::shareProgressWindowControl();
}

void storeLanguage(const QString& code)
{
    // QSettings built this way uses the application's organization and name; sync() writes the
    // value at once rather than on destruction.
    QSettings settings;
    settings.setValue("DUUserLanguageKey", code);
    settings.sync();
}

// Runs the calls on a thread of their own, as the update flow's network answers do.
template <typename Calls> void fromWorker(Calls calls)
{
    // Joining makes the calls finish on the worker before the test goes on; anything they hand to
    // the main thread still waits for the event loop.
    std::thread worker(calls);
    worker.join();
}

// What the platform sends when the user clicks the window's close box.
bool userClosesTheWindow()
{
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify() keeps the spontaneous mark, which sendEvent() would clear.
    QCoreApplication::instance()->notify(control()->window(), &event);
    // Accepted means the window allowed itself to be closed.
    return event.isAccepted();
}

} // namespace

class TestDMProgressCtr : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test slot.
    void init() { storeLanguage(QStringLiteral("en")); }

    void cleanup()
    {
        const auto progress = DMProgressCtr::Shared();
        progress->CloseTheWindow();
        progress->SetCancelHandle({});
        progress->SetHideCancelBtn(false);
        // Lets queued work from the calls above finish before the next slot starts.
        QCoreApplication::processEvents();
    }

    // Two threads call Shared() concurrently; both must get the same non-null pointer, matching
    // the one the main thread sees afterwards.
    void sharedOnceFromTwoThreads()
    {
        DMProgressCtr* seen[2] = {};
        std::thread a([&] { seen[0] = DMProgressCtr::Shared().get(); });
        std::thread b([&] { seen[1] = DMProgressCtr::Shared().get(); });
        a.join();
        b.join();
        QVERIFY(seen[0] != nullptr);
        QCOMPARE(seen[0], seen[1]);
        QCOMPARE(seen[0], DMProgressCtr::Shared().get());
    }

    void determinateMode()
    {
        const auto progress = DMProgressCtr::Shared();
        // Set before switching to determinate mode; the switch resets the bar to 0 of 100 and the
        // label to 0%, so this 77 is discarded.
        progress->SetProgrees(77);
        progress->SetHasProgrees(true);
        QCOMPARE(control()->ctrProgress()->maximum(), 100);
        QCOMPARE(control()->ctrProgress()->value(), 0);
        QCOMPARE(control()->ctrProgress()->width(), 270);
        QVERIFY(!control()->txtProgress()->isHidden());
        QCOMPARE(control()->txtProgress()->text(), QStringLiteral("0%"));

        progress->SetTtile("Downloading");
        progress->SetProgrees(42);
        // In determinate mode a progress string does not replace the percentage text.
        progress->SetProgressString("ignored");
        QCOMPARE(control()->ctrProgress()->value(), 42);
        QCOMPARE(control()->txtProgress()->text(), QStringLiteral("42%"));
        QCOMPARE(control()->txtTitle()->text(), QStringLiteral("Downloading"));

        // Hiding the percentage label widens the bar from 270 to 305.
        progress->SetHideProgressString(true);
        QVERIFY(control()->txtProgress()->isHidden());
        QCOMPARE(control()->ctrProgress()->width(), 305);
    }

    void animatedModeAndClose_data()
    {
        QTest::addColumn<bool>("fromWorker");
        QTest::newRow("main thread") << false;
        QTest::newRow("worker thread") << true;
    }

    // Indeterminate mode shows a busy bar with range 0 to 0, width 305 and no percentage label;
    // closing restores the determinate defaults.
    void animatedModeAndClose()
    {
        QFETCH(bool, fromWorker);
        const auto progress = DMProgressCtr::Shared();
        auto open = [progress] {
            progress->SetHasProgrees(false);
            progress->SetHideCancelBtn(true);
            progress->ShowTheWindow();
        };
        // The scope operator reaches the helper function, since the local bool of the same name
        // hides it.
        if (fromWorker) {
            ::fromWorker(open);
            // Right after the worker has joined, the window is not yet shown: showing waits for
            // the main event loop.
            QVERIFY(!progress->IsVisible());
        } else {
            open();
        }
        QTRY_VERIFY(progress->IsVisible());
        QProgressBar* bar = control()->ctrProgress();
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(bar->width(), 305);
        QVERIFY(control()->txtProgress()->isHidden());
        QVERIFY(progress->IsHideCancel());

        auto close = [progress] {
            progress->CloseTheWindow();
        };
        if (fromWorker) {
            ::fromWorker(close);
        } else {
            close();
        }
        QTRY_VERIFY(!progress->IsVisible());
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->width(), 270);
        QVERIFY(!control()->txtProgress()->isHidden());
        QCOMPARE(control()->txtProgress()->text(), QStringLiteral("0%"));
    }

    // The worker's texts are gone by the time the main thread shows them.
    void textsFromAWorkerOutliveTheCaller()
    {
        const auto progress = DMProgressCtr::Shared();
        fromWorker([progress] {
            std::string title(40, 'T');
            progress->SetWindowTitle(title);
            // Overwriting the caller's string after the call must not change the title shown
            // later, so the controller keeps its own copy.
            title.assign(40, 'x');
            progress->SetTtile(std::string("Checking for updates from a thread"));
            progress->SetProgrees(7);
        });
        // Waits for the last of the three updates; the checks below assume the earlier ones have
        // been applied by then.
        QTRY_COMPARE(control()->txtProgress()->text(), QStringLiteral("7%"));
        QCOMPARE(control()->window()->windowTitle(), QString(40, 'T'));
        QCOMPARE(control()->txtTitle()->text(), QStringLiteral("Checking for updates from a thread"));
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("withHandler");
        // Gives six rows: each way of cancelling, with and without a handler.
        for (const char* how : {"button", "escape", "close box"}) {
            QTest::newRow(qPrintable(QString(how) + " with handler")) << how << true;
            QTest::newRow(qPrintable(QString(how) + " without handler")) << how << false;
        }
    }

    // Cancel hides the window first and then calls the handler, once; the handler stays set.
    void cancel()
    {
        QFETCH(QString, how);
        QFETCH(bool, withHandler);
        const auto progress = DMProgressCtr::Shared();
        int calls = 0;
        bool visibleInHandler = true;
        if (withHandler) {
            progress->SetCancelHandle([&] {
                ++calls;
                visibleInHandler = progress->IsVisible();
            });
        }
        progress->SetHasProgrees(true);
        progress->SetHideCancelBtn(false);
        progress->ShowTheWindow();
        // Input events below need a window that is actually exposed on screen.
        QVERIFY(QTest::qWaitForWindowExposed(control()->window()));

        // A second round, after showing the window again, proves the handler stays set and runs
        // exactly once per cancel.
        for (int round = 1; round <= 2; ++round) {
            if (round == 2) {
                progress->ShowTheWindow();
            }
            if (how == "button") {
                QTest::mouseClick(control()->btnCancel(), Qt::LeftButton);
            } else if (how == "escape") {
                QTest::keyClick(control()->window(), Qt::Key_Escape);
            } else {
                // With the cancel button shown, the platform close request is accepted.
                QVERIFY(userClosesTheWindow());
            }
            QVERIFY(!progress->IsVisible());
            QCOMPARE(calls, withHandler ? round : 0);
        }
        if (withHandler) {
            // The handler saw the window already hidden, so hiding comes before the call.
            QVERIFY(!visibleInHandler);
        }
    }

    // While nothing can be cancelled the user cannot close the window; the program quitting can.
    void closingRefusedWhileCancelIsHidden()
    {
        const auto progress = DMProgressCtr::Shared();
        int calls = 0;
        progress->SetCancelHandle([&] { ++calls; });
        progress->SetHasProgrees(false);
        progress->SetHideCancelBtn(true);
        progress->ShowTheWindow();
        QVERIFY(QTest::qWaitForWindowExposed(control()->window()));

        // Escape is ignored while the cancel button is hidden.
        QTest::keyClick(control()->window(), Qt::Key_Escape);
        QVERIFY(progress->IsVisible());
        QVERIFY(!userClosesTheWindow());
        QVERIFY(progress->IsVisible());

        // A non-spontaneous close, as when the program quits, is accepted, resets the bar to its
        // determinate maximum of 100 and does not call the handler.
        QVERIFY(control()->window()->close());
        QVERIFY(!progress->IsVisible());
        QCOMPARE(control()->ctrProgress()->maximum(), 100);
        QCOMPARE(calls, 0);
    }

    void sizesOfLargeFiles_data()
    {
        QTest::addColumn<qint64>("completed");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // Percent is completed times 100 over total, with zero total giving 0; sizes are bytes
        // divided by 1000000 shown with one decimal, so 123456789 gives 123.5 MB.
        QTest::newRow("nothing yet") << qint64(0) << qint64(0) << 0 << "0.0 MB / 0.0 MB";
        QTest::newRow("a third") << qint64(1) << qint64(3) << 33 << "0.0 MB / 0.0 MB";
        QTest::newRow("decimal megabytes")
            << qint64(30000000) << qint64(60000000) << 50 << "30.0 MB / 60.0 MB";
        // 30000000 times 100 is 3000000000, above the 32-bit int limit of 2147483647, yet the
        // value must still come out as 75.
        QTest::newRow("over 21 MiB") << qint64(30000000) << qint64(40000000) << 75 << "30.0 MB / 40.0 MB";
        // Byte counts beyond 32 bits: 4294967296 gives 4295.0 MB and 8589934592 gives 8589.9 MB.
        QTest::newRow("over 4 GiB") << qint64(4294967296) << qint64(8589934592) << 50
                                    << "4295.0 MB / 8589.9 MB";
        QTest::newRow("complete") << qint64(123456789) << qint64(123456789) << 100 << "123.5 MB / 123.5 MB";
    }

    void sizesOfLargeFiles()
    {
        QFETCH(qint64, completed);
        QFETCH(qint64, total);
        QFETCH(int, value);
        QFETCH(QString, text);
        // Switches the label from a percentage to completed and total sizes; the slot drives the
        // control directly, not through DMProgressCtr.
        control()->setShowPogreessFull(true);
        control()->setProgress(completed, total);
        QCOMPARE(control()->ctrProgress()->value(), value);
        QCOMPARE(control()->txtProgress()->text(), text);
    }

    void languageSwitchReTextsTheOpenWindow()
    {
        const auto progress = DMProgressCtr::Shared();
        progress->SetHasProgrees(true);
        progress->ShowTheWindow();
        QCOMPARE(control()->btnCancel()->text(), QStringLiteral("Cancel"));

        // Either language interface re-translates the already open window without reopening it.
        DULanguageManager::sharedObject()->setLanguageCode(QStringLiteral("de"));
        QCOMPARE(control()->btnCancel()->text(), QStringLiteral("Abbrechen"));
        IDMLanguageMgr::SetLanguageCode(IDMLanguageMgr::DMLanguageTypeJapanese);
        QCOMPARE(control()->btnCancel()->text(), QStringLiteral("キャンセル"));
        QVERIFY(progress->IsVisible());
        // The control uses the same language manager instance that the slot switches.
        QCOMPARE(control()->languageManager(), DULanguageManager::sharedObject());
    }

    void screenshot_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("determinate");
        QTest::newRow("de download") << "de" << true;
        QTest::newRow("ja download") << "ja" << true;
        QTest::newRow("de check") << "de" << false;
        QTest::newRow("ja check") << "ja" << false;
    }

    // Saved for a person to look at when LEAF_SCREENSHOT_DIR is set; every text fits its place.
    void screenshot()
    {
        QFETCH(QString, code);
        QFETCH(bool, determinate);
        DULanguageManager::sharedObject()->setLanguageCode(code);
        const auto progress = DMProgressCtr::Shared();
        progress->SetHasProgrees(determinate);
        progress->SetHideCancelBtn(!determinate);
        progress->SetWindowTitle(DMHelperFunction::StringOfUpdateTitle());
        progress->SetTtile(determinate ? DMHelperFunction::StringOfDowloadUpdateContent()
                                       : DMHelperFunction::StringOfCheckUpdateContent());
        if (determinate) {
            // Full progress gives the widest percentage text, 100%, for the fit checks.
            progress->SetProgrees(100);
        }
        progress->ShowTheWindow();
        QVERIFY(QTest::qWaitForWindowExposed(control()->window()));
        leaftest::screenshot(control()->window(),
                             QStringLiteral("progress-%1-%2").arg(code, determinate ? "download" : "check"));

        QLabel* title = control()->txtTitle();
        // The wrapped title needs no more height than the label has, so no line is cut off.
        QVERIFY2(title->heightForWidth(title->width()) <= title->height(), qPrintable(title->text()));
        QPushButton* cancel = control()->btnCancel();
        // The cancel text must be strictly narrower than its button.
        QVERIFY(cancel->fontMetrics().horizontalAdvance(cancel->text()) < cancel->width());
        QLabel* percent = control()->txtProgress();
        QVERIFY(percent->fontMetrics().horizontalAdvance(percent->text()) <= percent->width());
        // The bar's rectangle, moved by the window's origin, must lie inside the window's
        // geometry.
        QVERIFY(control()->window()->geometry().contains(
            control()->ctrProgress()->geometry().translated(control()->window()->geometry().topLeft())));
    }
};

// Creates a full QApplication, which the widget tests need.
QTEST_MAIN(TestDMProgressCtr)
#include "tst_dmprogressctr.moc"
