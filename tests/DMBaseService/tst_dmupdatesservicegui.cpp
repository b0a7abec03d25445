#include "dmbuildversion.h"
#include "dmclaim.h"
#include "dmdispatchqueue.h"
#include "dmhelperfunctionmac.h"
#include "dmprogressctr.h"
#include "dmprogresswindowcontrol.h"
#include "dmupdatesservice.h"
#include "dmupdatesservicegui.h"
#include "dmupdatewindowcontrol.h"
#include "dulanguagemanager.h"
#include "filefaults.h"
#include "httptestserver.h"
#include "idmappsettings.h"
#include "idmfileprovider.h"
#include "idmhttpfetch.h"
#include "idmlogconfig.h"
#include "idmproductmeta.h"
#include "logfile.h"
#include "otherinstance.h"
#include "recordinginstallprocess.h"
#include "smallfilesystem.h"
#include "testfiles.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace Drummel;
using leaftest::readFile;

namespace {

const QByteArray kApi = "/API/update_information/";
const QByteArray kImage = "/download/update.dmg";
const QString kApp = QStringLiteral("Marrowby Leaf Sight");
const char* const kLastCheckKey = "DMLastCheckUpdateDateKey";
constexpr int kWaitMs = 20000;

const QString kTitle = QStringLiteral("Software Update");
const QString kNoInternetTitle = QStringLiteral("Unable to connect to the update server.");
const QString kNoInternetContent = QStringLiteral("Please check your Internet connection and try again.");
const QString kRestart =
    QStringLiteral("The update is ready. Restart the application to finish installing it.");
const QStringList kDownloadFailedAlert{kTitle, kNoInternetTitle, kNoInternetContent, "OK"};
const QStringList kInstallFailedAlert{
    kTitle, "The update could not be installed. The application keeps running; please try again later.", "",
    "OK"};
const QStringList kCheckFailedAlert{kTitle, kNoInternetTitle, kNoInternetContent, "Cancel|Retry"};
const QStringList kDownloadTooLargeAlert{
    kTitle, "The download of the update was stopped: it is larger than an update may be.",
    "An update may take up to 4 GB and no more than half of the free disk space. Free some disk space and "
    "try again.",
    "OK"};
const QStringList kDownloadNotSavedAlert{kTitle, "The update could not be saved on this computer.",
                                         "Please check the free disk space and try again.", "OK"};
const QStringList kFolderNotWritableAlert{
    kTitle, "The update could not be saved on this computer.",
    "The folder where updates are saved cannot be written to. Please check its permissions and try again.",
    "OK"};
const QStringList kNoTransfersAlert{
    kTitle, "Updates cannot be checked or downloaded on this computer.",
    "A system library that updates need (libcurl) is missing. Install it, then try again.", "OK"};
const QString kCancelledCompletion =
    QStringLiteral("DMUpdatesServiceGUI: the download was cancelled; its completion does nothing");

DMProgressWindowControl* progressWindow()
{
    return DMProgressWindowControl::shareProgressWindowControl();
}

DMUpdateWindowControl* updateWindow()
{
    return DMUpdateWindowControl::shareUpdateWindowControl();
}

std::shared_ptr<DMUpdatesServiceGUI> gui()
{
    return DMUpdatesServiceGUI::ShareUpdateServiceGui();
}

std::shared_ptr<IDMProductMeta> product()
{
    const auto meta = IDMProductMeta::MallocProductMeta("10025");
    meta->SetVersion("5.0.0");
    meta->SetCompanyName("Marrowby");
    return meta;
}

std::shared_ptr<const IDMBuildVersion> newVersion(const QString& url, const std::string& number = "5.1.0")
{
    auto version = std::make_shared<DMBuildVersion>();
    version->SetVersion(number);
    version->SetUpdateText("Faster and safer.");
    version->SetDownloadUrl(url.toStdString());
    return version;
}

// The endpoint's answer for a newer version.
QByteArray newVersionAnswer(const QString& version, const QString& notes, const QString& url)
{
    return QJsonDocument(
               QJsonObject{
                   {"code", 400}, {"version", version}, {"update_content", notes}, {"download_url", url}})
        .toJson(QJsonDocument::Compact);
}

QString updateFolder()
{
    return QString::fromStdString(IDMFileProvider::GetGenericPath(DMGenericPathUpdate));
}

QStringList updateFolderEntries()
{
    return QDir(updateFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The entries, with the claim on the image it may still install taken out; empty when the image has no
// claim that a process holds.
QStringList entriesWithClaimOn(const QString& image)
{
    const QString claim = "." + image + ".claim";
    QStringList entries = updateFolderEntries();
    return DMClaim::IsHeld(QDir(updateFolder()).filePath(claim)) && entries.removeAll(claim) == 1
               ? entries
               : QStringList();
}

QStringList describe(const DMAlertRequest& alert)
{
    return {alert.title, alert.message, alert.informativeText, alert.buttons.join('|')};
}

void storeLanguage(const QString& code)
{
    QSettings settings;
    settings.setValue("DUUserLanguageKey", code);
    settings.sync();
}

// Counts the times a window appears and notes when it last went away.
class WindowWatch : public QObject
{
public:
    explicit WindowWatch(const QElapsedTimer& clock) : m_clock(clock) {}

    int shows = 0;
    qint64 hiddenAt = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            ++shows;
        } else if (event->type() == QEvent::Hide) {
            hiddenAt = m_clock.elapsed();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& m_clock;
};

// Child mode: a download that the simpler installation mounts; the program must quit. Prints the
// mounted path; exit code 3 means the program did not quit.
int childSimpleInstallation()
{
    QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });
    HttpTestServer server;
    server.setResponse(kImage, {200, "image"});
    IDMUpdatesService::Shared()->SetProduct(product(), false);
    IDMInstallProcess::SetShared(std::make_shared<RecordingInstallProcess>(false));
    DMHelperFunctionMac::setAlertPresenter([](const DMAlertRequest&) { return 0; });
    DMHelperFunctionMac::setImageAttacher([](const std::string& path, std::function<void(bool)> report) {
        std::printf("mounted:%s\n", path.c_str());
        std::fflush(stdout);
        report(true);
    });
    gui()->DowloadForVersion(newVersion(server.url(QString::fromLatin1(kImage)).toString()));
    return QCoreApplication::exec();
}

} // namespace

class TestDMUpdatesServiceGUI : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    HttpTestServer m_server;
    QElapsedTimer m_clock;
    WindowWatch m_watch{m_clock};
    std::shared_ptr<RecordingInstallProcess> m_installer;
    QList<DMAlertRequest> m_alerts;
    QList<qint64> m_alertTimes;
    QList<int> m_answers; // the buttons pressed in the next alerts; 0 when none is left
    int m_hookCalls = 0;
    std::mutex m_mountedMutex; // guards m_mounted, filled on the framework's global queue
    QStringList m_mounted;
    QList<std::pair<int, qint64>> m_progressValues; // the bar's values as they came, with their time
    qint64 m_imageRequestedAt = -1;
    qsizetype m_linesBefore = 0;
    int m_apiBefore = 0;
    int m_imageBefore = 0;

    int apiRequests() const { return m_server.requestCount(kApi) - m_apiBefore; }
    int imageRequests() const { return m_server.requestCount(kImage) - m_imageBefore; }
    QString imageUrl() const { return m_server.url(QString::fromLatin1(kImage)).toString(); }

    QStringList mounted()
    {
        const std::lock_guard<std::mutex> lock(m_mountedMutex);
        return m_mounted;
    }

    // When the bar first showed the value; -1 when it never did.
    qint64 progressTime(int value) const
    {
        for (const auto& [shown, at] : m_progressValues) {
            if (shown == value) {
                return at;
            }
        }
        return -1;
    }

    // Whether the flow wrote the line since the current test function began.
    bool logged(const QString& line) const
    {
        return leaftest::currentLogTexts().mid(m_linesBefore).contains(line);
    }

    // Everything queued to the main thread so far has run.
    void drainMainQueue()
    {
        bool done = false;
        DMDispatchQueue::asyncMain([&done] { done = true; });
        QTRY_VERIFY(done);
    }

    // The update window for the version, answered with Install Update.
    void installFromWindow(const std::shared_ptr<const IDMBuildVersion>& version)
    {
        gui()->BeginUpdatesWnd(version);
        QVERIFY(updateWindow()->window()->isVisible());
        QTest::mouseClick(updateWindow()->btnInstallUpdate(), Qt::LeftButton);
        QVERIFY(!updateWindow()->window()->isVisible());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        QVERIFY(IDMLogConfig::InitializeLogConfig(m_dir.filePath("Log").toStdString())->Succeed());
        IDMUpdatesService::Shared()->SetProduct(product(), false);
        DMHelperFunctionMac::setAlertPresenter([this](const DMAlertRequest& alert) {
            m_alerts << alert;
            m_alertTimes << m_clock.elapsed();
            return m_answers.isEmpty() ? 0 : m_answers.takeFirst();
        });
        progressWindow()->window()->installEventFilter(&m_watch);
        connect(progressWindow()->ctrProgress(), &QProgressBar::valueChanged, this, [this](int value) {
            m_progressValues.append({value, m_clock.elapsed()});
        });
        connect(&m_server, &HttpTestServer::requestReceived, this, [this](const QByteArray& path) {
            if (path == kImage) {
                m_imageRequestedAt = m_clock.elapsed();
            }
        });
    }

    void init()
    {
        storeLanguage("en");
        DULanguageManager::sharedObject()->setLanguageCode("en");
        qputenv("DM_UPDATE_ENDPOINT", m_server.url(QString::fromLatin1(kApi)).toString().toUtf8());
        m_server.setResponse(kApi, {200, R"({"code":201})"});
        IDMAppSettings::Shared()->RemoveValue(kLastCheckKey);
        DMBuildVersion::ClearSkip();
        m_installer = std::make_shared<RecordingInstallProcess>();
        IDMInstallProcess::SetShared(m_installer);
        DMUpdatesService::SharedUpdateService()->RequireAppExitToUpgrade(nullptr);
        DMHelperFunctionMac::setImageAttacher(
            [this](const std::string& path, std::function<void(bool)> report) {
                {
                    const std::lock_guard<std::mutex> lock(m_mountedMutex);
                    m_mounted << QString::fromStdString(path);
                }
                report(false);
            });
        QVERIFY(QDir(updateFolder()).removeRecursively());
        DMProgressCtr::Shared()->CloseTheWindow();
        updateWindow()->closeTheWindow();
        m_alerts.clear();
        m_alertTimes.clear();
        m_answers.clear();
        m_hookCalls = 0;
        m_mounted.clear();
        m_progressValues.clear();
        m_imageRequestedAt = -1;
        m_watch.shows = 0;
        m_watch.hiddenAt = -1;
        m_clock.start();
        m_linesBefore = leaftest::currentLogTexts().size();
        m_apiBefore = m_server.requestCount(kApi);
        m_imageBefore = m_server.requestCount(kImage);
    }

    void cleanup()
    {
        // A download still running ends here, so nothing of it reaches the next test.
        if (progressWindow()->window()->isVisible() && !progressWindow()->isHideCancel()) {
            progressWindow()->clickCancel();
        }
        IDMUpdatesService::Shared()->SetProduct(product(), false);
        DMUpdatesService::SharedUpdateService()->RequireAppExitToUpgrade(nullptr);
        gui()->SetDownloadTimeout(60);
        qunsetenv("DM_UPDATE_SIZE_LIMIT");
    }

    // First of all, before anything else has made the instance.
    void sharedOnceFromTheMainAndAnotherThread()
    {
        std::atomic<bool> go{false};
        DMUpdatesServiceGUI* seen = nullptr;
        std::thread worker([&] {
            while (!go) {
            }
            seen = DMUpdatesServiceGUI::ShareUpdateServiceGui().get();
        });
        go = true;
        DMUpdatesServiceGUI* mine = DMUpdatesServiceGUI::ShareUpdateServiceGui().get();
        worker.join();
        QVERIFY(mine != nullptr);
        QCOMPARE(seen, mine);
    }

    void manualCheckFindsNothingNew_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("code 201") << QByteArray(R"({"code":201})");
        QTest::newRow("an older version") << newVersionAnswer("4.9.9", "old", "https://a.example/x");
    }

    void manualCheckFindsNothingNew()
    {
        QFETCH(QByteArray, answer);
        m_server.setResponse(kApi, {200, answer});
        gui()->BeginUpdatesWnd(nullptr);
        // The checking window: an animated bar and no Cancel.
        QVERIFY(progressWindow()->window()->isVisible());
        QCOMPARE(progressWindow()->window()->windowTitle(), kTitle);
        QCOMPARE(progressWindow()->txtTitle()->text(), QStringLiteral("Checking for updates…"));
        QVERIFY(progressWindow()->isHideCancel());
        QCOMPARE(progressWindow()->ctrProgress()->maximum(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, kWaitMs);
        QCOMPARE(describe(m_alerts[0]),
                 (QStringList{kTitle, "The software is up to date.",
                              kApp + " 5.0.0 is the newest version available.", "OK"}));
        QVERIFY(!progressWindow()->window()->isVisible());
        QVERIFY(!updateWindow()->window()->isVisible());
        QCOMPARE(apiRequests(), 1);
        // A manual check is not the automatic one's last check.
        QVERIFY(!IDMAppSettings::Shared()->HasValue(kLastCheckKey));
    }

    void manualCheckFails_data()
    {
        QTest::addColumn<int>("status"); // 0: nothing listens
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("withProduct");
        QTest::newRow("server error") << 500 << QByteArray(R"({"code":201})") << true;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << true;
        QTest::newRow("unknown code") << 200 << QByteArray(R"({"code":300})") << true;
        QTest::newRow("no server") << 0 << QByteArray() << true;
        QTest::newRow("no product") << 200 << QByteArray(R"({"code":201})") << false;
    }

    // The check-failed alert; Retry shows the checking window again and asks again, Cancel ends.
    void manualCheckFails()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, withProduct);
        if (status == 0) {
            qputenv("DM_UPDATE_ENDPOINT",
                    HttpTestServer::closedPortUrl(QString::fromLatin1(kApi)).toString().toUtf8());
        } else {
            m_server.setResponse(kApi, {status, body});
        }
        if (!withProduct) {
            IDMUpdatesService::Shared()->SetProduct(nullptr, false);
        }
        m_answers = {1, 0};
        gui()->BeginUpdatesWnd(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 2, kWaitMs);
        drainMainQueue();
        QCOMPARE(m_alerts.size(), 2);
        QCOMPARE(describe(m_alerts[0]), kCheckFailedAlert);
        QCOMPARE(describe(m_alerts[1]), kCheckFailedAlert);
        QCOMPARE(m_watch.shows, 2);
        QVERIFY(!progressWindow()->window()->isVisible());
        QCOMPARE(apiRequests(), status > 0 && withProduct ? 2 : 0);
    }

    void manualCheckShowsASkippedVersion()
    {
        newVersion(imageUrl())->SkipThisVersion();
        m_server.setResponse(kApi,
                             {200, newVersionAnswer("5.1.0", "Faster.\nSafer.", "https://a.example/x")});
        gui()->BeginUpdatesWnd(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(updateWindow()->window()->isVisible(), kWaitMs);
        QVERIFY(!progressWindow()->window()->isVisible());
        QVERIFY(m_alerts.isEmpty());
        QCOMPARE(updateWindow()->txtUpdateVersion()->text(),
                 kApp + " 5.1.0 is now available—you have 5.0.0. Would you like to download it now?");
        QCOMPARE(updateWindow()->txtViewUpdateContent()->toPlainText(), QStringLiteral("Faster.\nSafer."));
    }

    void windowAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<bool>("downloads");
        QTest::newRow("remind me later") << "later" << false << false;
        QTest::newRow("skip this version") << "skip" << true << false;
        QTest::newRow("close box") << "close" << false << false;
        QTest::newRow("install update") << "install" << false << true;
    }

    // The automatic check of a service finds the version on a foundation thread; the window comes on
    // the main thread and its answer decides.
    void windowAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, skipped);
        QFETCH(bool, downloads);
        m_server.setResponse(kApi, {200, newVersionAnswer("5.1.0", "n", imageUrl())});
        m_server.setResponse(kImage, {200, "image"});
        const auto service = std::make_shared<DMUpdatesService>();
        service->SetProduct(product(), true);
        QTRY_VERIFY_WITH_TIMEOUT(updateWindow()->window()->isVisible(), kWaitMs);
        const std::shared_ptr<const IDMBuildVersion> shown = updateWindow()->version();
        QCOMPARE(QString::fromStdString(shown->Version()), QStringLiteral("5.1.0"));

        if (answer == "later") {
            QTest::mouseClick(updateWindow()->btnRemindMeLater(), Qt::LeftButton);
        } else if (answer == "skip") {
            QTest::mouseClick(updateWindow()->btnSkipThisVersion(), Qt::LeftButton);
        } else if (answer == "install") {
            QTest::mouseClick(updateWindow()->btnInstallUpdate(), Qt::LeftButton);
        } else {
            QVERIFY(updateWindow()->window()->close());
        }
        QVERIFY(!updateWindow()->window()->isVisible());
        QCOMPARE(shown->IsSkiped(), skipped);
        QCOMPARE(progressWindow()->window()->isVisible(), downloads);
        if (downloads) {
            QTRY_COMPARE_WITH_TIMEOUT(int(m_installer->starts().size()), 1, kWaitMs);
        } else {
            drainMainQueue();
            QCOMPARE(m_watch.shows, 0);
            QCOMPARE(imageRequests(), 0);
        }
        QVERIFY(m_alerts.isEmpty());
    }

    void downloadAndInstall_data()
    {
        // "ended": an earlier image with the claim file an update that ended left, "fixed": one that
        // cannot be removed, "user's": a file of the user's under the name (no claim file), "other":
        // another instance's image, claimed
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("backupAge"); // seconds after the claim that the user's backup was made
        QTest::newRow("empty update folder") << "" << kApp + ".dmg" << 0;
        QTest::newRow("earlier image removed, a newer backup kept") << "ended" << kApp + ".dmg" << 600;
        QTest::newRow("earlier image removed, an older backup kept") << "ended" << kApp + ".dmg" << -600;
        QTest::newRow("earlier image cannot be removed") << "fixed" << kApp + "2.dmg" << 0;
        QTest::newRow("the user's file under the name") << "user's" << kApp + "2.dmg" << 0;
        QTest::newRow("another instance's image") << "other" << kApp + "2.dmg" << 0;
    }

    // The image lands under the application's name (or the next free one) and goes to the installer
    // after the full bar has shown for a second. Only what an update that ended left under the name is
    // removed, never a file of the user's.
    void downloadAndInstall()
    {
        QFETCH(QString, earlier);
        QFETCH(QString, name);
        QFETCH(int, backupAge);
        const QString folder = updateFolder();
        const QString earlierPath = QDir(folder).filePath(kApp + ".dmg");
        QVERIFY(QDir().mkpath(folder));
        // The user's own, beside whatever the row puts there: neither has a claim file.
        const QString backup = earlierPath + ".backup";
        const QString usersCopy = QDir(folder).filePath(kApp + ".app");
        QVERIFY(leaftest::writeFile(backup, "the user's backup"));
        QVERIFY(QDir().mkpath(usersCopy + "/Contents"));
        QVERIFY(leaftest::writeFile(usersCopy + "/Contents/Info", "the user's copy"));
        std::optional<leaftest::UnwritableFolder> keep;
        if (earlier == "ended" || earlier == "user's") {
            QFile file(earlierPath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old image") > 0);
        } else if (earlier == "fixed") {
            QVERIFY(QDir().mkpath(earlierPath));
            QFile file(earlierPath + "/kept");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            keep.emplace(earlierPath);
            if (!keep->ok()) {
                QSKIP("cannot make a folder unremovable here");
            }
        }
        if (earlier == "ended" || earlier == "fixed") {
            // Left by a download that was killed an hour ago.
            QFile claim(QDir(folder).filePath("." + kApp + ".dmg.claim"));
            QVERIFY(claim.open(QIODevice::WriteOnly));
            const QDateTime claimed = QDateTime::currentDateTime().addSecs(-3600);
            QVERIFY(claim.setFileTime(claimed, QFileDevice::FileModificationTime));
            QFile backupFile(backup);
            QVERIFY(backupFile.open(QIODevice::ReadWrite));
            QVERIFY(backupFile.setFileTime(claimed.addSecs(backupAge), QFileDevice::FileModificationTime));
        }
        std::optional<leaftest::OtherInstance> other;
        if (earlier == "other") {
            other.emplace(DM_CLAIM_HOLDER, folder, QStringList{"image:" + kApp + ".dmg"});
            QVERIFY(other->ready());
        }
        const QByteArray image = leaftest::varyingBytes(30000);
        HttpTestServer::Response response(200, image);
        response.chunkSize = 10000;
        response.chunkIntervalMs = 20;
        m_server.setResponse(kImage, response);

        installFromWindow(newVersion(imageUrl()));
        QVERIFY(progressWindow()->window()->isVisible());
        QCOMPARE(progressWindow()->window()->windowTitle(), kTitle);
        QCOMPARE(progressWindow()->txtTitle()->text(), QStringLiteral("Downloading the update…"));
        QVERIFY(!progressWindow()->isHideCancel());
        QCOMPARE(progressWindow()->ctrProgress()->maximum(), 100);

        QTRY_COMPARE_WITH_TIMEOUT(int(m_installer->starts().size()), 1, kWaitMs);
        const RecordingInstallProcess::Start start = m_installer->starts().front();
        const QString path = QDir(folder).filePath(name);
        QCOMPARE(QString::fromStdString(start.imagePath), path);
        QVERIFY(start.onMainThread);
        QVERIFY(readFile(path) == image);
        QVERIFY(!progressWindow()->window()->isVisible());
        QVERIFY(m_alerts.isEmpty());
        const qint64 fullAt = progressTime(100);
        QVERIFY(fullAt >= 0);
        QVERIFY2(m_watch.hiddenAt - fullAt >= 900, qPrintable(QString::number(m_watch.hiddenAt - fullAt)));
        QCOMPARE(readFile(backup), QByteArray("the user's backup"));
        QCOMPARE(readFile(usersCopy + "/Contents/Info"), QByteArray("the user's copy"));
        QVERIFY(QFile::remove(backup));
        QVERIFY(QDir(usersCopy).removeRecursively());
        // The program keeps its claim on the image it hands to the installer: another start of the
        // program leaves it alone.
        if (earlier == "fixed") {
            QVERIFY(QFile::exists(earlierPath + "/kept"));
            QCOMPARE(entriesWithClaimOn(name),
                     (QStringList{"." + kApp + ".dmg.claim", kApp + ".dmg", kApp + "2.dmg"}));
        } else if (earlier == "user's") {
            QCOMPARE(readFile(earlierPath), QByteArray("old image"));
            QCOMPARE(entriesWithClaimOn(name), (QStringList{kApp + ".dmg", kApp + "2.dmg"}));
        } else if (earlier == "other") {
            QCOMPARE(readFile(earlierPath), QByteArray("image of the other instance"));
            QCOMPARE(entriesWithClaimOn(name),
                     (QStringList{"." + kApp + ".dmg.claim", kApp + ".dmg", kApp + "2.dmg"}));
            QVERIFY(other->discard());
            QCOMPARE(entriesWithClaimOn(name), QStringList{name});
        } else {
            QCOMPARE(entriesWithClaimOn(name), QStringList{name});
        }
    }

    // The full bar's second passes on the main thread: the foundation thread, which carries every
    // transfer, answers another request meanwhile.
    void fullBarLeavesTheFoundationThreadFree()
    {
        HttpTestServer::Response response(200, leaftest::varyingBytes(1000));
        response.announceLength = false; // 100% comes only with the success
        m_server.setResponse(kImage, response);
        std::atomic<qint64> answeredAt{-1};
        std::shared_ptr<IDMHTTPFetch> fetch; // goes first, and with it a callback not yet begun
        QObject context;                     // ends the connection with the test function
        connect(progressWindow()->ctrProgress(), &QProgressBar::valueChanged, &context, [&](int value) {
            if (value == 100 && !fetch) {
                fetch = IDMHTTPFetch::MallocHTTPFetch(
                    m_server.url(QString::fromLatin1(kApi)).toString().toStdString(), HTTPFetchMethodPost);
                fetch->Start([&](std::shared_ptr<const IDMData>,
                                 std::shared_ptr<const IDMError>) { answeredAt = m_clock.elapsed(); },
                             10);
            }
        });
        installFromWindow(newVersion(imageUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(int(m_installer->starts().size()), 1, kWaitMs);
        QVERIFY(fetch);
        // Answered while the full bar still shows: the foundation thread is free during its second.
        QVERIFY2(answeredAt >= 0 && answeredAt < m_watch.hiddenAt,
                 qPrintable(QStringLiteral("%1 %2").arg(answeredAt.load()).arg(m_watch.hiddenAt)));
    }

    // One byte of three shows 33%; until the end nothing carries the image's name, and a cancel leaves
    // nothing behind and says nothing.
    void progressThenCancel()
    {
        HttpTestServer::Response response(200, "abc");
        response.stallAfter = 1;
        // Late enough that the network layer, which reports progress at most every 100 ms from the
        // start, reports it.
        response.chunkSize = 1;
        response.chunkIntervalMs = 300;
        m_server.setResponse(kImage, response);
        installFromWindow(newVersion(imageUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(progressWindow()->ctrProgress()->value(), 33, kWaitMs);
        QCOMPARE(progressWindow()->txtProgress()->text(), QStringLiteral("33%"));
        QVERIFY(!updateFolderEntries().contains(kApp + ".dmg"));

        QTest::mouseClick(progressWindow()->btnCancel(), Qt::LeftButton);
        QVERIFY(!progressWindow()->window()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(logged(kCancelledCompletion), kWaitMs);
        QCOMPARE(updateFolderEntries(), QStringList());
        QVERIFY(m_alerts.isEmpty());
        QVERIFY(m_installer->starts().empty());
    }

    void refusedDownloadAddress_data()
    {
        QTest::addColumn<QString>("url"); // %1: the test server's port
        QTest::newRow("plain http to a name") << "http://localhost:%1/download/update.dmg";
        QTest::newRow("plain http to another host") << "http://192.0.2.10:%1/download/update.dmg";
        QTest::newRow("ftp") << "ftp://127.0.0.1:%1/download/update.dmg";
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("none") << "";
    }

    // Only https, or plain http to a loopback address, is fetched; anything else gets the
    // download-failed alert at once and no window.
    void refusedDownloadAddress()
    {
        QFETCH(QString, url);
        m_server.setResponse(kImage, {200, "image"});
        installFromWindow(newVersion(url.contains("%1") ? url.arg(m_server.port()) : url));
        QCOMPARE(m_alerts.size(), 1);
        QCOMPARE(describe(m_alerts[0]), kDownloadFailedAlert);
        QCOMPARE(m_watch.shows, 0);
        drainMainQueue();
        QCOMPARE(updateFolderEntries(), QStringList());
        QCOMPARE(imageRequests(), 0);
        QVERIFY(m_installer->starts().empty());
    }

    // A password given with a proxy variable, an endpoint or an update answer's download address reaches
    // neither the log nor any alert, whichever way it goes: curl's words for a proxy it cannot read (a
    // bad scheme, a port out of range, a space) on a check, an automatic check and a download, and an
    // address without "//" (Qt reads no user information there) refused as the endpoint or the
    // download address. The name "localhost" takes the proxy; curl refuses the proxy before it sends.
    void noPasswordInTheLogOrAnyAlert_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("written"); // a part of a line the path writes
        QTest::addColumn<QStringList>("alert");
        const struct
        {
            const char* name;
            QByteArray value;
        } proxies[] = {
            {"a bad scheme", "foo://user:proxy-s3cret@127.0.0.1:8080"},
            {"a port out of range", "http://user:proxy-s3cret@127.0.0.1:99999"},
            {"a space", "http://user:proxy-s3cret@127.0.0.1 :8080"},
            {"no scheme", "user:proxy-s3cret@127.0.0.1:99999"},
        };
        const struct
        {
            const char* path;
            QStringList alert;
        } proxyPaths[] = {
            {"check", kCheckFailedAlert}, {"automatic check", {}}, {"download", kDownloadFailedAlert}};
        for (const auto& path : proxyPaths) {
            for (const char* variable : {"https_proxy", "ALL_PROXY"}) {
                for (const auto& proxy : proxies) {
                    QTest::addRow("%s, %s, %s", path.path, variable, proxy.name)
                        << path.path << QByteArray(variable) << proxy.value << "***@127.0.0.1" << path.alert;
                }
            }
        }
        const QByteArray addresses[] = {"u:s3cret@127.0.0.1/x",
                                        "u:s3cret@127.0.0.1:8443/x",
                                        "mailto:u:s3cret@127.0.0.1",
                                        "https:u:s3cret@127.0.0.1/x",
                                        R"(https:\\u:s3cret@127.0.0.1\x)",
                                        R"(https:/\u:s3cret@127.0.0.1/x)"};
        for (const QByteArray& address : addresses) {
            QTest::addRow("endpoint %s", address.constData())
                << "endpoint" << QByteArray("DM_UPDATE_ENDPOINT") << address
                << "DMUpdateEndpoint: refused endpoint override (only https:// or http:// to a loopback "
                   "address): "
                   "(an address that cannot be read)"
                << QStringList();
            QTest::addRow("download address %s", address.constData())
                << "answer" << QByteArray() << address
                << "DMUpdatesServiceGUI: refused download address (only https:// or http:// to a loopback "
                   "address): (an address that cannot be read)"
                << kDownloadFailedAlert;
        }
    }

    void noPasswordInTheLogOrAnyAlert()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, written);
        QFETCH(QStringList, alert);
        const char* const proxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                              "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
        for (const char* name : proxyVariables) {
            qunsetenv(name);
        }
        QUrl named = m_server.url(QString::fromLatin1(kApi));
        named.setScheme(QStringLiteral("https"));
        named.setHost(QStringLiteral("localhost"));
        if (variable.endsWith("_proxy") || variable.endsWith("_PROXY")) {
            qputenv("DM_UPDATE_ENDPOINT", named.toString().toUtf8());
        }
        if (!variable.isEmpty()) {
            qputenv(variable.constData(), value);
        }
        const QString endLine = QStringLiteral("DMUpdatesService: Auto check update end!");
        if (path == "check") {
            gui()->BeginUpdatesWnd(nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, kWaitMs);
        } else if (path == "automatic check") {
            DMUpdatesService::SharedUpdateService()->CheckUpdateIfNeed();
            QTRY_VERIFY_WITH_TIMEOUT(logged(endLine), kWaitMs);
        } else if (path == "download") {
            named.setPath(QString::fromLatin1(kImage));
            installFromWindow(newVersion(named.toString()));
            QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, kWaitMs);
        } else if (path == "endpoint") {
            QCOMPARE(DMUpdatesService::SharedUpdateService()->APIUrlForUpdate("Marrowby"),
                     std::string("https://www.marrowby.example/API/update_information/"));
        } else {
            m_server.setResponse(kApi,
                                 {200, newVersionAnswer("5.1.0", "Faster.", QString::fromLatin1(value))});
            gui()->BeginUpdatesWnd(nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(updateWindow()->window()->isVisible(), kWaitMs);
            QTest::mouseClick(updateWindow()->btnInstallUpdate(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, kWaitMs);
        }
        if (!variable.isEmpty()) {
            qunsetenv(variable.constData());
        }
        drainMainQueue();

        QList<QStringList> alerts;
        for (const DMAlertRequest& shown : std::as_const(m_alerts)) {
            alerts << describe(shown);
            QVERIFY2(!describe(shown).join('\n').contains("s3cret"), qPrintable(describe(shown).join('\n')));
        }
        QCOMPARE(alerts, alert.isEmpty() ? QList<QStringList>() : QList<QStringList>{alert});
        const QStringList lines = leaftest::currentLogTexts();
        for (const QString& line : lines) {
            QVERIFY2(!line.contains("s3cret"), qPrintable(line));
        }
        QVERIFY2(std::any_of(lines.begin() + m_linesBefore, lines.end(),
                             [&](const QString& line) { return line.contains(written); }),
                 qPrintable(lines.mid(m_linesBefore).join('\n')));
        QCOMPARE(updateFolderEntries(), QStringList());
        QCOMPARE(imageRequests(), 0);
    }

    // The pause before the download is a timer: a Cancel in it means the download never starts.
    void cancelDuringThePause()
    {
        m_server.setResponse(kImage, {200, "image"});
        installFromWindow(newVersion(imageUrl()));
        QVERIFY(progressWindow()->window()->isVisible());
        QTest::mouseClick(progressWindow()->btnCancel(), Qt::LeftButton);
        QVERIFY(!progressWindow()->window()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            logged("DMUpdatesServiceGUI: the download was cancelled; its start does nothing"), kWaitMs);
        QCOMPARE(imageRequests(), 0);
        QCOMPARE(updateFolderEntries(), QStringList());
        QVERIFY(m_alerts.isEmpty());
        QVERIFY(m_installer->starts().empty());
    }

    void successAfterCancel_data()
    {
        QTest::addColumn<bool>("duringPause");
        QTest::addColumn<QString>("line");
        QTest::newRow("before the completion reaches the main thread") << false << kCancelledCompletion;
        QTest::newRow("while the full bar shows")
            << true << "DMUpdatesServiceGUI: the download was cancelled; its install step does nothing";
    }

    // A download that succeeded installs nothing once the user has pressed Cancel.
    void successAfterCancel()
    {
        QFETCH(bool, duringPause);
        QFETCH(QString, line);
        HttpTestServer::Response response(200, leaftest::varyingBytes(2000));
        // Without a length there is no progress on the way, so 100% comes only from the success, just
        // ahead of its main-thread step.
        response.announceLength = false;
        m_server.setResponse(kImage, response);
        QObject canceller; // ends the connection with the test function
        if (!duringPause) {
            connect(progressWindow()->ctrProgress(), &QProgressBar::valueChanged, &canceller, [](int value) {
                if (value == 100) {
                    progressWindow()->btnCancel()->click();
                }
            });
        }
        installFromWindow(newVersion(imageUrl()));
        if (duringPause) {
            QTRY_VERIFY_WITH_TIMEOUT(logged("DMUpdatesServiceGUI: download complete: " +
                                            QDir(updateFolder()).filePath(kApp + ".dmg")),
                                     kWaitMs);
            QVERIFY(progressWindow()->window()->isVisible());
            QTest::mouseClick(progressWindow()->btnCancel(), Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(logged(line), kWaitMs);
        disconnect(progressWindow()->ctrProgress(), &QProgressBar::valueChanged, this, nullptr);
        connect(progressWindow()->ctrProgress(), &QProgressBar::valueChanged, this, [this](int value) {
            m_progressValues.append({value, m_clock.elapsed()});
        });
        QVERIFY(!progressWindow()->window()->isVisible());
        QVERIFY(m_installer->starts().empty());
        QVERIFY(m_alerts.isEmpty());
    }

    void downloadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("stallAfter");
        QTest::addColumn<qint64>("dropAfter");
        QTest::addColumn<int>("minMs"); // the least time from the request to the alert
        QTest::newRow("server stalls mid-download") << 200 << qint64(300) << qint64(-1) << 900;
        QTest::newRow("not found") << 404 << qint64(-1) << qint64(-1) << 0;
        QTest::newRow("connection dropped") << 200 << qint64(-1) << qint64(300) << 0;
    }

    // With a one-second inactivity time-out: each failure ends in the download-failed alert and leaves
    // no file.
    void downloadFailures()
    {
        QFETCH(int, status);
        QFETCH(qint64, stallAfter);
        QFETCH(qint64, dropAfter);
        QFETCH(int, minMs);
        HttpTestServer::Response response(status, leaftest::varyingBytes(1000));
        response.stallAfter = stallAfter;
        response.dropAfter = dropAfter;
        m_server.setResponse(kImage, response);
        gui()->SetDownloadTimeout(1);
        installFromWindow(newVersion(imageUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, kWaitMs);
        QCOMPARE(describe(m_alerts[0]), kDownloadFailedAlert);
        QVERIFY(!progressWindow()->window()->isVisible());
        QCOMPARE(imageRequests(), 1);
        QVERIFY2(m_alertTimes[0] - m_imageRequestedAt >= minMs,
                 qPrintable(QString::number(m_alertTimes[0] - m_imageRequestedAt)));
        QCOMPARE(updateFolderEntries(), QStringList());
        QVERIFY(m_installer->starts().empty());
    }

    void downloadBeyondTheUpdateBound_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("length unknown") << false;
        QTest::newRow("length announced") << true;
    }

    // An image larger than an update may take (the bound lowered here) stops there, leaves no file, and
    // the alert says so rather than that the server could not be reached.
    void downloadBeyondTheUpdateBound()
    {
        QFETCH(bool, announced);
        HttpTestServer::Response endless(200, leaftest::varyingBytes(64 * 1024));
        endless.endless = true;
        endless.announceLength = false;
        if (announced) {
            endless.headers = {{"Content-Length", QByteArray::number(qint64(1) << 30)}};
        }
        m_server.setResponse(kImage, endless);
        qputenv("DM_UPDATE_SIZE_LIMIT", "262144");
        installFromWindow(newVersion(imageUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, kWaitMs);
        QCOMPARE(describe(m_alerts[0]), kDownloadTooLargeAlert);
        QVERIFY(!progressWindow()->window()->isVisible());
        QCOMPARE(updateFolderEntries(), QStringList());
        QVERIFY(m_installer->starts().empty());
    }

    // On a small file system an endless image stops at half the free space, before the file system is
    // full, with the alert that says so.
    void downloadOnASmallFileSystem()
    {
        QByteArray output;
        const leaftest::SmallFileSystemRun run =
            leaftest::onSmallFileSystem(updateFolder(), 16 * 1024 * 1024, &output);
        if (run == leaftest::SmallFileSystemRun::Unavailable) {
            QSKIP(qPrintable("no file system of its own can be mounted here: " + output));
        }
        if (run != leaftest::SmallFileSystemRun::InChild) {
            QVERIFY2(run == leaftest::SmallFileSystemRun::ChildPassed, output.constData());
            return;
        }
        HttpTestServer::Response endless(200, leaftest::varyingBytes(64 * 1024));
        endless.endless = true;
        endless.announceLength = false;
        m_server.setResponse(kImage, endless);
        installFromWindow(newVersion(imageUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, kWaitMs);
        QCOMPARE(describe(m_alerts[0]), kDownloadTooLargeAlert);
        QCOMPARE(updateFolderEntries(), QStringList());
        QVERIFY(m_installer->starts().empty());
    }

    // An image that cannot be written says so, not that the server could not be reached, nor that the
    // disk is full when the update folder cannot be written.
    void downloadCannotBeSaved()
    {
        m_server.setResponse(kImage, {200, leaftest::varyingBytes(1000)});
        QVERIFY(QDir().mkpath(updateFolder()));
        const leaftest::UnwritableFolder keep(updateFolder());
        if (!keep.ok()) {
            QSKIP("cannot make a folder unwritable here");
        }
        installFromWindow(newVersion(imageUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, kWaitMs);
        QCOMPARE(describe(m_alerts[0]), kFolderNotWritableAlert);
        QVERIFY(m_installer->starts().empty());
    }

    void oddEntryInTheClaimsPlace_data()
    {
        QTest::addColumn<QString>("odd");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a link") << "link";
        QTest::newRow("a read-only file") << "read-only";
        QTest::newRow("another user's file") << "other user's";
    }

    // Something in the place of a name's claim file that is no claim file of this program's lets the
    // download go on under the next name, and neither it nor the entry under that name is touched.
    void oddEntryInTheClaimsPlace()
    {
        QFETCH(QString, odd);
        const QString folder = updateFolder();
        const QString claim = QDir(folder).filePath("." + kApp + ".dmg.claim");
        const QString users = QDir(folder).filePath(kApp + ".dmg");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(leaftest::writeFile(users, "the user's"));
        if (odd == "folder") {
            QVERIFY(QDir().mkpath(claim));
        } else if (odd == "link") {
            QVERIFY(leaftest::writeFile(folder + "/target", "target"));
            QVERIFY(QFile::link(folder + "/target", claim));
        } else {
            QVERIFY(leaftest::writeFile(claim, "odd"));
            if (odd == "read-only") {
                QVERIFY(QFile::setPermissions(claim, QFile::ReadOwner));
            } else {
                // Running as root makes "another user's" a matter of ownership alone.
                if (::geteuid() != 0) {
                    QSKIP("only root can give a file to another user");
                }
                QVERIFY(::chown(QFile::encodeName(claim).constData(), 65534, 65534) == 0);
            }
        }
        const QByteArray image = leaftest::varyingBytes(3000);
        m_server.setResponse(kImage, {200, image});

        installFromWindow(newVersion(imageUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(int(m_installer->starts().size()), 1, kWaitMs);
        const QString path = QDir(folder).filePath(kApp + "2.dmg");
        QCOMPARE(QString::fromStdString(m_installer->starts().front().imagePath), path);
        QCOMPARE(readFile(path), image);
        QVERIFY(m_alerts.isEmpty());
        QCOMPARE(readFile(users), QByteArray("the user's"));
        const QFileInfo kept(claim);
        QVERIFY(kept.exists() || kept.isSymLink());
        QCOMPARE(kept.isDir() && !kept.isSymLink(), odd == "folder");
        QCOMPARE(kept.isSymLink(), odd == "link");
        if (odd == "read-only" || odd == "other user's") {
            QCOMPARE(readFile(claim), QByteArray("odd"));
        }
        QFile::setPermissions(claim, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Where libcurl cannot be loaded, the check and the download say that updates cannot be made here,
    // not that the server could not be reached; the check offers no Retry, which could not help.
    void noTransferLibrary()
    {
        QByteArray output;
        const leaftest::SmallFileSystemRun run = leaftest::withLibraryHidden("libcurl.so.4", &output);
        if (run == leaftest::SmallFileSystemRun::Unavailable) {
            QSKIP(qPrintable("no library can be hidden here: " + output));
        }
        if (run != leaftest::SmallFileSystemRun::InChild) {
            QVERIFY2(run == leaftest::SmallFileSystemRun::ChildPassed, output.constData());
            return;
        }
        m_server.setResponse(kImage, {200, leaftest::varyingBytes(1000)});
        gui()->BeginUpdatesWnd(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, kWaitMs);
        QVERIFY(!progressWindow()->window()->isVisible());
        installFromWindow(newVersion(imageUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 2, kWaitMs);
        drainMainQueue();
        QCOMPARE(m_alerts.size(), 2);
        QCOMPARE(describe(m_alerts[0]), kNoTransfersAlert);
        QCOMPARE(describe(m_alerts[1]), kNoTransfersAlert);
        QVERIFY(!progressWindow()->window()->isVisible());
        QCOMPARE(apiRequests(), 0);
        QCOMPARE(imageRequests(), 0);
        QCOMPARE(updateFolderEntries(), QStringList());
        QVERIFY(m_installer->starts().empty());
    }

    // The time-out is one of inactivity: a download that flows completes however long it takes.
    void slowDownloadCompletes()
    {
        const QByteArray image = leaftest::varyingBytes(20000);
        HttpTestServer::Response response(200, image);
        response.chunkSize = 2000;
        response.chunkIntervalMs = 300;
        m_server.setResponse(kImage, response);
        gui()->SetDownloadTimeout(1);
        installFromWindow(newVersion(imageUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(int(m_installer->starts().size()), 1, kWaitMs);
        QVERIFY(readFile(QString::fromStdString(m_installer->starts().front().imagePath)) == image);
        QVERIFY(m_alerts.isEmpty());
        // The fixture really outlasts the time-out twice over.
        QVERIFY2(progressTime(100) - m_imageRequestedAt >= 2000,
                 qPrintable(QString::number(progressTime(100) - m_imageRequestedAt)));
    }

    void simpleInstallation_data()
    {
        QTest::addColumn<bool>("canInstall");
        QTest::addColumn<int>("report"); // RecordingInstallProcess::Report
        QTest::addColumn<bool>("mountWorks");
        QTest::addColumn<QString>("hook");
        QTest::addColumn<bool>("mounts");
        QTest::addColumn<bool>("asksToRestart");
        QTest::newRow("no installer, mount fails")
            << false << int(RecordingInstallProcess::Report::None) << false << "none" << true << false;
        QTest::newRow("no installer, mounted, hook declines")
            << false << int(RecordingInstallProcess::Report::None) << true << "decline" << true << true;
        QTest::newRow("installer fails")
            << true << int(RecordingInstallProcess::Report::Failure) << true << "agree" << false << false;
        QTest::newRow("installer gives no path")
            << true << int(RecordingInstallProcess::Report::EmptyPath) << true << "agree" << false << false;
    }

    // Without an installer the image is mounted first, and only a mounted image brings the restart
    // alert and then the program's hook. A failed mount, or an installer that failed after attaching
    // and checking the image itself, says the update could not be installed: never the network's
    // text, never the restart tip; the program keeps running.
    void simpleInstallation()
    {
        QFETCH(bool, canInstall);
        QFETCH(int, report);
        QFETCH(bool, mountWorks);
        QFETCH(QString, hook);
        QFETCH(bool, mounts);
        QFETCH(bool, asksToRestart);
        m_installer =
            std::make_shared<RecordingInstallProcess>(canInstall, RecordingInstallProcess::Report(report));
        IDMInstallProcess::SetShared(m_installer);
        DMHelperFunctionMac::setImageAttacher(
            [this, mountWorks](const std::string& path, std::function<void(bool)> report) {
                {
                    const std::lock_guard<std::mutex> lock(m_mountedMutex);
                    m_mounted << QString::fromStdString(path);
                }
                report(mountWorks);
            });
        if (hook != "none") {
            const bool agree = hook == "agree";
            DMUpdatesService::SharedUpdateService()->RequireAppExitToUpgrade(
                [this, agree](std::function<void(bool)> decide) {
                    ++m_hookCalls;
                    // A program may answer from any thread.
                    std::thread([decide, agree] { decide(agree); }).join();
                });
        }
        m_server.setResponse(kImage, {200, "image"});
        installFromWindow(newVersion(imageUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_alerts.isEmpty(), kWaitMs);
        if (asksToRestart) {
            QTRY_COMPARE(m_hookCalls, 1);
        }
        drainMainQueue();
        QCOMPARE(m_alerts.size(), 1);
        QCOMPARE(describe(m_alerts[0]),
                 asksToRestart ? (QStringList{kTitle, kRestart, "", "OK"}) : kInstallFailedAlert);
        QCOMPARE(int(m_installer->starts().size()), canInstall ? 1 : 0);
        const QString image = QDir(updateFolder()).filePath(kApp + ".dmg");
        QCOMPARE(mounted(), mounts ? QStringList{image} : QStringList());
        QCOMPARE(m_hookCalls, asksToRestart ? 1 : 0);
        // The image stays only mounted for a restart the program declined; a failure removes it.
        QCOMPARE(QFile::exists(image), asksToRestart);
    }

    // A mounted image ends the program, in a process of its own.
    void simpleInstallationQuitsAfterMounting()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--simple-installation"});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QString image = QDir(updateFolder()).filePath(kApp + ".dmg");
        QVERIFY2(QString::fromUtf8(child.readAllStandardOutput()).split('\n').contains("mounted:" + image),
                 qPrintable(child.readAllStandardError()));
        QCOMPARE(readFile(image), QByteArray("image"));
    }

    void languageChange_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("hideCancel");
        QTest::addColumn<QString>("line");
        QTest::newRow("checking window") << true << true << "Es wird nach Updates gesucht …";
        QTest::newRow("download window") << true << false << "Das Update wird heruntergeladen …";
        QTest::newRow("hidden window") << false << false << "before";
    }

    void languageChange()
    {
        QFETCH(bool, visible);
        QFETCH(bool, hideCancel);
        QFETCH(QString, line);
        const auto progress = DMProgressCtr::Shared();
        progress->SetHideCancelBtn(hideCancel);
        progress->SetWindowTitle("before");
        progress->SetTtile("before");
        if (visible) {
            progress->ShowTheWindow();
        }
        storeLanguage("de");
        gui()->LanguageChange();
        QCOMPARE(progressWindow()->window()->windowTitle(), QStringLiteral("Softwareaktualisierung"));
        QCOMPARE(progressWindow()->txtTitle()->text(), line);
        progress->SetHideCancelBtn(false);
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(kApp);
    if (argc == 2 && std::strcmp(argv[1], "--simple-installation") == 0) {
        return childSimpleInstallation();
    }
    TestDMUpdatesServiceGUI test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dmupdatesservicegui.moc"
