/*
 * Tests how DMUpdateInfoWndCtr drives the one shared update window control: the window's size and
 * minimum per language, its title, version and notes texts, the handler code and state that each
 * answer leaves, showing from another thread, replacing a shown version, live language changes,
 * the restart window, and whether all texts fit. The tests share the control and the stored
 * language setting, so init() puts both back before each test. initTestCase() must run first,
 * since it sets the product version 5.0.0 that the version lines quote.
 */
#include "dmbuildversion.h"
#include "dmupdateinfowndctr.h"
#include "dmupdatewindowcontrol.h"
#include "dulanguagemanager.h"
#include "idmproductmeta.h"
#include "idmupdatesservice.h"
#include "screenshot.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <optional>
#include <thread>

using namespace Drummel;

namespace {

// The name main() gives the application, which the expected titles and version lines contain.
const QString kApp = QStringLiteral("Marrowby Leaf Sight");

// Every test reads this same control, so a window, state or handler left by one test would carry
// into the next without init().
DMUpdateWindowControl* control()
{
    return DMUpdateWindowControl::shareUpdateWindowControl();
}

// Writes the user's language to the application's default settings and flushes it at once; the
// tests store a language and then call ShowInfoWindow, and they expect the window's size and texts
// to follow the stored code.
void storeLanguage(const QString& code)
{
    QSettings settings;
    settings.setValue("DUUserLanguageKey", code);
    settings.sync();
}

// A build version record with the given number and release notes; the notes default to empty.
std::shared_ptr<const IDMBuildVersion> version(const std::string& number, const std::string& notes = {})
{
    auto record = std::make_shared<DMBuildVersion>();
    record->SetVersion(number);
    record->SetUpdateText(notes);
    return record;
}

// The answers a handler got, and whether the window was still on the screen at each.
struct Answers
{
    // The handler codes as ints, in the order of the calls.
    QList<int> codes;
    // Kept in step with codes: for each call, whether the window was visible at that moment.
    QList<bool> visible;

    // The lambda captures this, so the Answers must outlive any call. init() clears the control's
    // handler, so a handler bound to an earlier test's local Answers is never called.
    DMUpdateInfoWndCtr::Handler handler()
    {
        return [this](DMInfoWindowCompleteCode code) {
            codes << int(code);
            // Reading visibility inside the call is what lets answers() check that the window has
            // already left the screen before the handler runs.
            visible << control()->window()->isVisible();
        };
    }
};

// Two release notes long enough to need scrolling: index 1 for Japanese, index 0 for every other
// language. The end of index 0 holds tags and an entity that should show as text.
const QString kLongNotes[] = {
    QStringLiteral("What's new in this version:\n"
                   "• Opens large documents up to twice as fast, and keeps memory use low while you scroll "
                   "through hundreds of pages in continuous mode.\n"
                   "• Search now finds words that are split across two lines and highlights every result "
                   "on the page at once.\n"
                   "• Printing keeps the paper colour and the page rotation you chose.\n"
                   "• Fixes a problem where the thumbnails of a rotated page were shown upside down.\n"
                   "• Fixes a crash when a form field had no name.\n"
                   "• Many smaller improvements to stability and speed.\n"
                   "\n"
                   "Known issues:\n"
                   "• Some fonts embedded in very old documents may look lighter than before.\n"
                   "• Presentations with many transitions may take a moment to start.\n"
                   "• Printing to some network printers may ignore the chosen paper tray.\n"
                   "• A document opened from a slow network drive may show its thumbnails late.\n"
                   "\n"
                   "Version 5.0.1:\n"
                   "• Bookmarks are kept when a document is renamed.\n"
                   "• The recent files list no longer shows files that were deleted.\n"
                   "• Better contrast of the search results in dark mode.\n"
                   "\n"
                   "Thank you for using our software. <b>Tags stay text</b> & so do entities like &amp;."),
    QStringLiteral(
        "このバージョンの新機能：\n"
        "・大きな文書を最大2倍の速さで開き、連続表示で数百ページをスクロールしてもメモリー使用量を"
        "抑えます。\n"
        "・検索で、2行にまたがる単語も見つかるようになり、ページ上のすべての結果を一度に強調表示"
        "します。\n"
        "・印刷で、選択した用紙の色とページの回転が保たれます。\n"
        "・回転したページのサムネイルが上下逆に表示される問題を修正しました。\n"
        "・名前のないフォームフィールドでアプリが終了する問題を修正しました。\n"
        "・安定性と速度に関する多くの改善。\n"
        "\n"
        "既知の問題：\n"
        "・非常に古い文書に埋め込まれた一部のフォントが、以前より薄く表示されることがあります。\n"
        "・多くの切り替え効果を含むプレゼンテーションは、開始までに少し時間がかかることがあります。\n"
        "・一部のネットワークプリンターでは、選択した給紙トレイが無視されることがあります。\n"
        "・低速なネットワークドライブから開いた文書では、サムネイルの表示が遅れることがあります。\n"
        "\n"
        "バージョン 5.0.1：\n"
        "・文書の名前を変更してもブックマークが保たれます。\n"
        "・最近使ったファイルの一覧に、削除されたファイルが表示されなくなりました。\n"
        "・ダークモードで検索結果のコントラストを改善しました。\n"
        "\n"
        "ご利用いただきありがとうございます。"),
};

} // namespace

class TestDMUpdateInfoWndCtr : public QObject
{
    Q_OBJECT

private slots:
    // The version 5.0.0 set here is the "you have 5.0.0" in the expected version lines; the false
    // argument is passed as it stands.
    void initTestCase()
    {
        const auto product = IDMProductMeta::MallocProductMeta("10025");
        product->SetVersion("5.0.0");
        IDMUpdatesService::Shared()->SetProduct(product, false);
    }

    // Sets both the stored and the active language back to English, hides the window, returns the
    // state to idle and clears the handler, so each test starts alike whatever the previous one
    // clicked.
    void init()
    {
        storeLanguage(QStringLiteral("en"));
        DULanguageManager::sharedObject()->setLanguageCode(QStringLiteral("en"));
        control()->closeTheWindow();
        control()->setState(DMUpdateWindowControl::StateIdle);
        control()->SetHandler({});
    }

    // Two threads race for the first call to Shared(); both must get the same object, and a later
    // call on the main thread must return it too.
    void sharedOnceFromTwoThreads()
    {
        DMUpdateInfoWndCtr* seen[2] = {};
        std::thread a([&] { seen[0] = DMUpdateInfoWndCtr::Shared().get(); });
        std::thread b([&] { seen[1] = DMUpdateInfoWndCtr::Shared().get(); });
        a.join();
        b.join();
        QVERIFY(seen[0] != nullptr);
        QCOMPARE(seen[0], seen[1]);
        QCOMPARE(seen[0], DMUpdateInfoWndCtr::Shared().get());
    }

    void sizeByLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QSize>("size");
        // Expected size and minimum per code; "yy" has no size of its own and takes the English
        // 620×380.
        QTest::newRow("en") << "en" << QSize(620, 380);
        QTest::newRow("ja") << "ja" << QSize(720, 420);
        QTest::newRow("pt-BR") << "pt-BR" << QSize(720, 380);
        QTest::newRow("de") << "de" << QSize(720, 380);
        QTest::newRow("code without a size") << "yy" << QSize(620, 380);
    }

    // The window takes its language's size and cannot be made smaller.
    void sizeByLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QSize, size);
        // Only the stored setting changes here, not the language manager, so the size comes from
        // the stored code.
        storeLanguage(code);
        DMUpdateInfoWndCtr::Shared()->ShowInfoWindow(version("5.1.0"), {});
        QWidget* window = control()->window();
        QVERIFY(window->isVisible());
        QCOMPARE(window->size(), size);
        QCOMPARE(window->minimumSize(), size);
        // An attempt to shrink by 100 in each direction leaves the size unchanged, because the
        // minimum equals the size.
        window->resize(size - QSize(100, 100));
        QCOMPARE(window->size(), size);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("versionLine");
        QTest::newRow("en")
            << "en"
            << "A new version of " + kApp + " is available!"
            << kApp + " 5.1.0 is now available—you have 5.0.0. Would you like to download it now?";
        QTest::newRow("ja, no first title part") << "ja" << kApp + " の新しいバージョンが利用可能です"
                                                 << kApp + " 5.1.0 が利用可能です。現在のバージョンは "
                                                           "5.0.0です。今すぐダウンロードしますか？";
        // A code whose texts give a title without a first part and a version line that ends with a
        // full stop.
        QTest::newRow("second part a full stop")
            << "yy" << kApp + " is here" << kApp + " 5.1.0 is out; you have 5.0.0.";
    }

    void texts()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, versionLine);
        storeLanguage(code);
        // Tags, an entity and a blank line: the content view must show them exactly as given.
        const QString notes = QStringLiteral("<b>Faster</b> &amp; safer\n\nSecond paragraph");
        DMUpdateInfoWndCtr::Shared()->ShowInfoWindow(version("5.1.0", notes.toStdString()), {});
        // state() is compared as std::int64_t, so the enum value is converted to match.
        QCOMPARE(control()->state(), std::int64_t(DMUpdateWindowControl::StateUpdateInfo));
        QCOMPARE(control()->txtUpdateTitle()->text(), title);
        QCOMPARE(control()->txtUpdateVersion()->text(), versionLine);
        QCOMPARE(control()->txtViewUpdateContent()->toPlainText(), notes);
        // Names and versions come from outside: never read as markup.
        QCOMPARE(control()->txtUpdateTitle()->textFormat(), Qt::PlainText);
        QCOMPARE(control()->txtUpdateVersion()->textFormat(), Qt::PlainText);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("action");
        // Install is the only answer that leaves state 2; the others and the close box leave 0.
        QTest::addColumn<int>("code"); // -1: no call
        QTest::addColumn<qint64>("state");
        QTest::newRow("remind me later") << "later" << 0 << qint64(0);
        QTest::newRow("skip this version") << "skip" << 1 << qint64(0);
        QTest::newRow("install update") << "install" << 2 << qint64(2);
        QTest::newRow("close box") << "close" << -1 << qint64(0);
    }

    // Each button calls the handler once, after the window has left the screen; the close box calls
    // nothing.
    void answers()
    {
        QFETCH(QString, action);
        QFETCH(int, code);
        QFETCH(qint64, state);
        Answers answers;
        DMUpdateInfoWndCtr::Shared()->ShowInfoWindow(version("5.1.0"), answers.handler());
        // Waits until the window is exposed, so that the clicks reach a window on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(control()->window()));
        if (action == "later") {
            QTest::mouseClick(control()->btnRemindMeLater(), Qt::LeftButton);
        } else if (action == "skip") {
            QTest::mouseClick(control()->btnSkipThisVersion(), Qt::LeftButton);
        } else if (action == "install") {
            QTest::mouseClick(control()->btnInstallUpdate(), Qt::LeftButton);
        } else {
            // close() returns true only when the close was accepted.
            QVERIFY(control()->window()->close());
        }
        QVERIFY(!control()->window()->isVisible());
        QCOMPARE(control()->state(), state);
        // Exactly one call with the row's code, or no call for the close box.
        QCOMPARE(answers.codes, code < 0 ? QList<int>() : QList<int>{code});
        QCOMPARE(answers.visible, code < 0 ? QList<bool>() : QList<bool>{false});
    }

    // The automatic check reaches the window on a foundation thread: the call returns at once and the
    // window with its handler follows on the main thread.
    void showFromAnotherThread()
    {
        Answers answers;
        // The worker's call returns at once; the window must not show until the main thread's
        // event loop runs.
        std::thread worker([&answers] {
            DMUpdateInfoWndCtr::Shared()->ShowInfoWindow(version("6.0.0"), answers.handler());
        });
        worker.join();
        // No events have run since join(), so the window is still hidden here.
        QVERIFY(!control()->window()->isVisible());
        // QTRY_VERIFY runs the event loop, which lets the show queued from the worker thread
        // happen.
        QTRY_VERIFY(control()->window()->isVisible());
        QVERIFY(control()->txtUpdateVersion()->text().startsWith(kApp + " 6.0.0 "));
        QTest::mouseClick(control()->btnRemindMeLater(), Qt::LeftButton);
        QCOMPARE(answers.codes, QList<int>{0});
    }

    // A second show before any answer replaces the version, the notes and the handler, so only the
    // second handler hears the install.
    void secondShowReplacesVersionAndHandler()
    {
        Answers first;
        Answers second;
        DMUpdateInfoWndCtr::Shared()->ShowInfoWindow(version("5.1.0", "first"), first.handler());
        DMUpdateInfoWndCtr::Shared()->ShowInfoWindow(version("5.2.0", "second"), second.handler());
        QCOMPARE(QString::fromStdString(control()->version()->Version()), QStringLiteral("5.2.0"));
        QVERIFY(control()->txtUpdateVersion()->text().startsWith(kApp + " 5.2.0 "));
        QCOMPARE(control()->txtViewUpdateContent()->toPlainText(), QStringLiteral("second"));
        QTest::mouseClick(control()->btnInstallUpdate(), Qt::LeftButton);
        QCOMPARE(first.codes, QList<int>());
        QCOMPARE(second.codes, QList<int>{2});
    }

    void languageChange_data()
    {
        QTest::addColumn<bool>("showing");
        QTest::newRow("while showing a version") << true;
        QTest::newRow("after remind me later") << false;
    }

    // A language change resizes the window in every state and re-texts its bound labels; the title and
    // version lines follow only while it shows a version.
    void languageChange()
    {
        QFETCH(bool, showing);
        DMUpdateInfoWndCtr::Shared()->ShowInfoWindow(version("5.1.0"), {});
        QWidget* window = control()->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Taken before the switch, to check that the title stays English once the window no longer
        // shows a version.
        const QString englishTitle = control()->txtUpdateTitle()->text();
        if (!showing) {
            QTest::mouseClick(control()->btnRemindMeLater(), Qt::LeftButton);
        }
        // While a version shows, the change to the Japanese size must keep this corner in place.
        const QPoint lowerLeft = window->geometry().bottomLeft();

        // A live change through the language manager; the stored setting still says English.
        DULanguageManager::sharedObject()->setLanguageCode(QStringLiteral("ja"));
        QCOMPARE(window->size(), QSize(720, 420));
        QCOMPARE(window->minimumSize(), QSize(720, 420));
        QCOMPARE(control()->btnInstallUpdate()->text(), QStringLiteral("アップデートをインストール"));
        QCOMPARE(control()->txtReleaseNotes()->text(), QStringLiteral("リリースノート："));
        QCOMPARE(window->windowTitle(), QStringLiteral("ソフトウェア・アップデート"));
        if (showing) {
            QCOMPARE(window->geometry().bottomLeft(), lowerLeft);
            QCOMPARE(control()->txtUpdateTitle()->text(), kApp + " の新しいバージョンが利用可能です");
            QVERIFY(control()->txtUpdateVersion()->text().contains("現在のバージョンは 5.0.0です"));
        } else {
            QCOMPARE(control()->txtUpdateTitle()->text(), englishTitle);
        }
    }

    // Steps the control into the restart state, which shows a separate window with its own English
    // title and text, and then closes it.
    void restartWindow()
    {
        control()->stepRestart();
        QCOMPARE(control()->state(), std::int64_t(DMUpdateWindowControl::StateRestart));
        QVERIFY(control()->windowRestart()->isVisible());
        QCOMPARE(control()->windowRestart()->windowTitle(), QStringLiteral("Software Update"));
        QCOMPARE(control()->txtRestart()->text(),
                 QStringLiteral("The update is ready. Restart the application to finish installing it."));
        control()->closeRestartWindow();
        QVERIFY(!control()->windowRestart()->isVisible());
    }

    void textsFit_data()
    {
        QTest::addColumn<QString>("code");
        // Every language that has a layout of its own; "ja" also gets Japanese notes.
        for (const char* code : {"en", "de", "es", "fr", "it", "pt-BR", "ja"}) {
            QTest::newRow(code) << code;
        }
    }

    // With a long release note, every line and button shows whole in each language's window; saves
    // update_window_<code>.png for a person to look at.
    void textsFit()
    {
        QFETCH(QString, code);
        storeLanguage(code);
        DULanguageManager::sharedObject()->setLanguageCode(code);
        const QString notes = code == "ja" ? kLongNotes[1] : kLongNotes[0];
        // A version string longer than the others, to test the widths.
        DMUpdateInfoWndCtr::Shared()->ShowInfoWindow(version("5.1.0(2024)", notes.toStdString()), {});
        QWidget* window = control()->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (QLabel* label :
             {control()->txtUpdateTitle(), control()->txtUpdateVersion(), control()->txtReleaseNotes()}) {
            // A wrapping label fits if the height it needs at its current width is within its
            // height; any other label fits if its hinted width is within its width.
            const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                                : label->sizeHint().width() <= label->width();
            QVERIFY2(fits, qPrintable(label->objectName() + ": " + label->text()));
        }
        // The union of the buttons checked so far; each button must lie clear of it and inside the
        // window.
        QRect taken;
        for (QPushButton* button : {control()->btnSkipThisVersion(), control()->btnRemindMeLater(),
                                    control()->btnInstallUpdate()}) {
            QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
            QVERIFY2(!button->geometry().intersects(taken), qPrintable(button->text()));
            QVERIFY(window->rect().contains(button->geometry()));
            taken = taken.united(button->geometry());
        }
        QPlainTextEdit* content = control()->txtViewUpdateContent();
        // The notes view shows at least three lines.
        QVERIFY(content->height() >= 3 * content->fontMetrics().lineSpacing());
        // A note longer than the view scrolls, so none of it is out of reach.
        QTRY_VERIFY(content->verticalScrollBar()->isVisible() && content->verticalScrollBar()->maximum() > 0);
        // Saves update_window_<code>.png. The image is the window's size times the device pixel
        // ratio, e.g. 1440×840 for the 720×420 Japanese window at ratio 2.
        const QImage image = leaftest::screenshot(window, "update_window_" + code);
        QCOMPARE(image.size(), window->size() * image.devicePixelRatio());
    }
};

int main(int argc, char* argv[])
{
    // Widgets need a QApplication.
    QApplication app(argc, argv);
    // Must come before any test, because the window texts embed this name and QSettings stores the
    // language under it.
    QCoreApplication::setApplicationName(kApp);
    // An icon of the program's size, so the screenshots show the window as the program has it.
    QPixmap icon(128, 128);
    // Filled with one flat colour, so the screenshots show an icon of the program's size in the
    // window.
    icon.fill(QColor(0x2e, 0x7d, 0x32));
    QApplication::setWindowIcon(QIcon(icon));
    TestDMUpdateInfoWndCtr test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dmupdateinfowndctr.moc"
