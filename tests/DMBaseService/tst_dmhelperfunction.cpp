#include "dmdispatchqueue.h"
#include "dmhelperfunction.h"
#include "dmhelperfunctionmac.h"
#include "dulanguagemanager.h"
#include "modalanswer.h"
#include "screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <thread>

using namespace Drummel;

namespace {

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

void storeLanguage(const QString& code)
{
    QSettings settings;
    settings.setValue("DUUserLanguageKey", code);
    settings.sync();
}

struct TextFunction
{
    const char* name;
    std::string (*function)();
    const char* key;
};

const TextFunction kTextFunctions[] = {
    {"StringOfUpdateTitle", &DMHelperFunction::StringOfUpdateTitle, "DU_C_SoftwareUpdate"},
    {"StringOfCheckUpdateTitle", &DMHelperFunction::StringOfCheckUpdateTitle, "DU_CU_NoNewTitle"},
    {"StringOfCheckUpdateContent", &DMHelperFunction::StringOfCheckUpdateContent, "DU_CU_Checking"},
    {"StringOfUpToDateContent", &DMHelperFunction::StringOfUpToDateContent, "DU_CU_NoNewContent"},
    {"StringOfNoInternetTitle", &DMHelperFunction::StringOfNoInternetTitle, "DU_CU_NoInternetTitle"},
    {"StringOfNoInternetContent", &DMHelperFunction::StringOfNoInternetContent, "DU_CU_NoInternetContent"},
    {"StringOfRestartContent", &DMHelperFunction::StringOfRestartContent, "DU_P_RestartTipContent"},
    {"StringOfDowloadUpdateContent", &DMHelperFunction::StringOfDowloadUpdateContent, "DU_P_DowloadContent"},
    {"StringOfCancel", &DMHelperFunction::StringOfCancel, "DU_C_Cancel"},
    {"StringOfRetry", &DMHelperFunction::StringOfRetry, "DU_CU_Retry"},
};

// Child mode: quits through ExitSelf asked on the main thread or on a worker; exit code 3 means the
// request never ended the event loop.
int childExitSelf(const char* where)
{
    QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });
    std::thread worker;
    if (std::strcmp(where, "worker") == 0) {
        worker = std::thread([] { DMHelperFunction::ExitSelf(); });
    } else {
        QTimer::singleShot(0, [] { DMHelperFunction::ExitSelf(); });
    }
    const int code = QCoreApplication::exec();
    if (worker.joinable()) {
        worker.join();
    }
    return code;
}

} // namespace

class TestDMHelperFunction : public QObject
{
    Q_OBJECT

private slots:
    void init() { storeLanguage(QStringLiteral("en")); }
    void cleanup() { DMHelperFunctionMac::setAlertPresenter({}); }

    void mainThreadFunctionsRunLaterInOrder()
    {
        QStringList ran;
        DMHelperFunction::executeOnMainThread([&] {
            ran << "a begins";
            DMHelperFunction::executeOnMainThread([&] { ran << "nested"; });
            ran << "a ends";
        });
        DMHelperFunction::executeOnMainThread([&] { ran << "b"; });
        DMHelperFunction::executeOnMainThread({});
        QCOMPARE(ran, QStringList());
        QTRY_COMPARE(ran, (QStringList{"a begins", "a ends", "b", "nested"}));
    }

    // Functions queued by several threads at once all run on the main thread, each thread's in order.
    void functionsFromManyThreadsArriveInOrder()
    {
        constexpr int kThreads = 4;
        constexpr int kPerThread = 400;
        std::vector<int> next(kThreads, 0);
        int ranOffMain = 0;
        int total = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    DMHelperFunction::executeOnMainThread([&, t, i] {
                        ranOffMain += onMainThread() ? 0 : 1;
                        QCOMPARE(next[std::size_t(t)], i);
                        next[std::size_t(t)] = i + 1;
                        ++total;
                    });
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        QTRY_COMPARE(total, kThreads * kPerThread);
        QCOMPARE(ranOffMain, 0);
    }

    // The global queue runs its functions side by side off the main thread; results come back through
    // the main queue.
    void globalQueueRunsConcurrentlyOffTheMainThread()
    {
        QSemaphore firstStarted;
        QSemaphore secondStarted;
        std::atomic<int> offMain{0};
        std::atomic<int> bothMet{0};
        QStringList back;
        auto task = [&](QSemaphore& mine, QSemaphore& other, const QString& name) {
            return [&, name] {
                offMain += onMainThread() ? 0 : 1;
                mine.release();
                // Only a second thread running at the same time can release this.
                if (other.tryAcquire(1, 10000)) {
                    ++bothMet;
                }
                DMDispatchQueue::asyncMain([&, name] { back << name; });
            };
        };
        QVERIFY(DMDispatchQueue::asyncGlobal(task(firstStarted, secondStarted, "first")));
        QVERIFY(DMDispatchQueue::asyncGlobal(task(secondStarted, firstStarted, "second")));
        QTRY_COMPARE(back.size(), 2);
        QCOMPARE(offMain.load(), 2);
        QCOMPARE(bothMet.load(), 2);
    }

    void alertHookRecordsTheAlertAndTheAnswer_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("default button") << ""
                                        << "" << 0 << QStringList{"OK"} << 0;
        QTest::newRow("cancel of two") << "Cancel"
                                       << "Retry" << 0 << QStringList{"Cancel", "Retry"} << 0;
        QTest::newRow("retry of two") << "Cancel"
                                      << "Retry" << 1 << QStringList{"Cancel", "Retry"} << 1;
        QTest::newRow("second text alone is the first button") << ""
                                                               << "Later" << 0 << QStringList{"Later"} << 0;
    }

    void alertHookRecordsTheAlertAndTheAnswer()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, pressed);
        QFETCH(QStringList, buttons);
        QFETCH(int, answer);

        QList<DMAlertRequest> shown;
        DMHelperFunctionMac::setAlertPresenter([&](const DMAlertRequest& alert) {
            shown << alert;
            return pressed;
        });
        QList<int> answers;
        DMHelperFunction::ShowMessageBox(
            "Software Update", "Unable to connect", "", [&](int a) { answers << a; }, first.toStdString(),
            second.toStdString());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("Software Update"));
        QCOMPARE(shown[0].message, QStringLiteral("Unable to connect"));
        QCOMPARE(shown[0].informativeText, QString());
        QCOMPARE(shown[0].buttons, buttons);
        // The answer always comes after the alert call has returned.
        QCOMPARE(answers, QList<int>());
        QTRY_COMPARE(answers, QList<int>{answer});
    }

    // An alert's texts may carry a failure's words: none shows a password, whatever the caller passed.
    void alertTextsHideCredentials()
    {
        QList<DMAlertRequest> shown;
        DMHelperFunctionMac::setAlertPresenter(
            [&](const DMAlertRequest& alert) { return shown << alert, 0; });
        DMHelperFunction::ShowMessageBox("Update from u:s3cret@host",
                                         "Unsupported proxy scheme for 'foo://user:s3cret@proxy:1'",
                                         R"(http:\\u:s3cret@host\x and mailto:u:s3cret@host)", nullptr);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("Update from ***@host"));
        QCOMPARE(shown[0].message, QStringLiteral("Unsupported proxy scheme for 'foo://***@proxy:1'"));
        QCOMPARE(shown[0].informativeText, QStringLiteral(R"(http:\\***@host\x and mailto:***@host)"));
    }

    void emptyCallbackStillShowsTheAlert()
    {
        int shown = 0;
        DMHelperFunctionMac::setAlertPresenter([&](const DMAlertRequest&) { return ++shown, 1; });
        DMHelperFunction::ShowMessageBox("t", "m", "i", {});
        QCOMPARE(shown, 1);
        // Nothing is left to call: the queued answer finds no callback.
        QCoreApplication::processEvents();
    }

    // A wrong caller off the main thread neither blocks nor touches widgets there: the alert moves to
    // the main thread.
    void alertAskedOffTheMainThreadMovesToIt()
    {
        bool presentedOnMain = false;
        int presented = 0;
        DMHelperFunctionMac::setAlertPresenter([&](const DMAlertRequest&) {
            presentedOnMain = onMainThread();
            ++presented;
            return 1;
        });
        QList<int> answers;
        bool answeredOnMain = false;
        std::thread worker([&] {
            DMHelperFunction::ShowMessageBox("t", "m", "i", [&](int a) {
                answeredOnMain = onMainThread();
                answers << a;
            });
        });
        worker.join();
        QCOMPARE(presented, 0);
        QTRY_COMPARE(answers, QList<int>{1});
        QCOMPARE(presented, 1);
        QVERIFY(presentedOnMain);
        QVERIFY(answeredOnMain);
    }

    void realAlert_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        QTest::newRow("second button") << "click second" << 1;
        QTest::newRow("first button") << "click first" << 0;
        QTest::newRow("return presses the first") << "return" << 0;
        QTest::newRow("escape counts as the first") << "escape" << 0;
        QTest::newRow("close box counts as the first") << "close" << 0;
    }

    void realAlert()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);
        storeLanguage(QStringLiteral("de"));

        QString title, message, informative;
        QStringList buttons;
        bool plain = false;
        bool modal = false;
        bool firstIsDefault = false;
        const leaftest::ModalAnswer<QMessageBox> alert([&](QMessageBox* box) {
            title = box->windowTitle();
            message = box->text();
            informative = box->informativeText();
            plain = box->textFormat() == Qt::PlainText &&
                    box->findChild<QLabel*>("qt_msgbox_informativelabel")->textFormat() == Qt::PlainText;
            modal = box->windowModality() == Qt::ApplicationModal;
            QList<QPushButton*> shown;
            for (QAbstractButton* button : box->buttons()) {
                shown << qobject_cast<QPushButton*>(button);
            }
            // On screen from left to right.
            std::sort(shown.begin(), shown.end(),
                      [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
            for (QPushButton* button : shown) {
                buttons << button->text();
            }
            firstIsDefault = box->defaultButton() == shown.first();
            if (action == "click second") {
                shown.last()->click();
            } else if (action == "click first") {
                shown.first()->click();
            } else if (action == "return") {
                QTest::keyClick(box, Qt::Key_Return);
            } else if (action == "escape") {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->close();
            }
        });
        QList<int> answers;
        DMHelperFunction::ShowMessageBox(
            DMHelperFunction::StringOfUpdateTitle(), DMHelperFunction::StringOfNoInternetTitle(),
            "<b>5.0.0</b> & more", [&](int a) { answers << a; }, DMHelperFunction::StringOfCancel(),
            DMHelperFunction::StringOfRetry());

        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(title, QStringLiteral("Softwareaktualisierung"));
        QCOMPARE(message, QStringLiteral("Keine Verbindung zum Update-Server möglich."));
        QCOMPARE(informative, QStringLiteral("<b>5.0.0</b> & more"));
        QVERIFY(plain);
        QVERIFY(modal);
        QCOMPARE(buttons, (QStringList{"Abbrechen", "Wiederholen"}));
        QVERIFY(firstIsDefault);
        QTRY_COMPARE(answers, QList<int>{answer});
    }

    void alertScreenshot_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("de") << "de";
        QTest::newRow("ja") << "ja";
    }

    // Saved for a person to look at when LEAF_SCREENSHOT_DIR is set.
    void alertScreenshot()
    {
        QFETCH(QString, code);
        storeLanguage(code);
        bool seen = false;
        const leaftest::ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
            QVERIFY(QTest::qWaitForWindowExposed(box));
            seen = true;
            leaftest::screenshot(box, "alert-" + code);
            for (QAbstractButton* button : box->buttons()) {
                QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(),
                         qPrintable(button->text()));
            }
            box->buttons().first()->click();
        });
        DMHelperFunction::ShowMessageBox(
            DMHelperFunction::StringOfUpdateTitle(), DMHelperFunction::StringOfNoInternetTitle(),
            DMHelperFunction::StringOfNoInternetContent(), {}, DMHelperFunction::StringOfCancel(),
            DMHelperFunction::StringOfRetry());
        QVERIFY(seen);
    }

    void textFunctions_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kTextFunctions)); ++i) {
            QTest::newRow(kTextFunctions[i].name) << i;
        }
    }

    void textFunctions()
    {
        QFETCH(int, index);
        const TextFunction& f = kTextFunctions[index];
        for (const char* code : {"de", "ja", "pt-BR"}) {
            storeLanguage(QString::fromLatin1(code));
            const QString text = QString::fromStdString(f.function());
            QCOMPARE(text, DULanguageManager::sharedObject()->stringForKey(QString::fromLatin1(f.key)));
            QVERIFY(!text.isEmpty());
            QVERIFY(text != QLatin1String(f.key));
        }
        // A language without a table shows the key itself.
        storeLanguage(QStringLiteral("zz"));
        QCOMPARE(f.function(), std::string(f.key));
    }

    void exitSelf_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("main thread") << "main";
        QTest::newRow("worker thread") << "worker";
    }

    // In a process of its own: quitting ends this process's event loops for good.
    void exitSelf()
    {
        QFETCH(QString, where);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--exit-self", where});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    void attachingReportsOnTheGlobalQueue()
    {
        std::atomic<int> reports{0};
        std::atomic<bool> result{true};
        std::atomic<bool> offMain{false};
        DMHelperFunction::deCompressAppPack("/nowhere/update.dmg", [&](bool attached) {
            result = attached;
            offMain = !onMainThread();
            ++reports;
        });
        QTRY_COMPARE(reports.load(), 1);
        QVERIFY(!result);
        QVERIFY(offMain);

        std::string seenPath;
        const auto previous = DMHelperFunctionMac::setImageAttacher(
            [&](const std::string& path, std::function<void(bool)> report) {
                seenPath = path;
                report(true);
            });
        DMHelperFunction::deCompressAppPack("/tmp/Leaf Sight.dmg", [&](bool attached) {
            result = attached;
            ++reports;
        });
        QTRY_COMPARE(reports.load(), 2);
        DMHelperFunctionMac::setImageAttacher(previous);
        QVERIFY(result);
        QCOMPARE(seenPath, std::string("/tmp/Leaf Sight.dmg"));
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--exit-self") == 0) {
        return childExitSelf(argv[2]);
    }
    TestDMHelperFunction test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dmhelperfunction.moc"
