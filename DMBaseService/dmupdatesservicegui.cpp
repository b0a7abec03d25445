/*
 * Drives the update flow on the main thread: a manual check with a progress window, its answer as
 * an up-to-date message or the update window, the download of the image into a folder of its own,
 * and the installation. Every callback reaches the one instance through gui() and re-posts itself
 * to the main thread before touching members. A download runs in steps: DowloadForVersion, a
 * timer, StartDownload, the foundation-thread completion, OnDownloadFinished, a second timer,
 * OnDownloadShown and InstallProcess. Each step holds the download only weakly and goes on only
 * while it is still m_download and m_cancelled is false, so a replaced or cancelled download does
 * nothing further.
 */
#include "dmupdatesservicegui.h"

#include "dmbundlecheck.h"
#include "dmdispatchqueue.h"
#include "dmhelperfunction.h"
#include "dmprogressctr.h"
#include "dmupdatefolder.h"
#include "dmupdateinfowndctr.h"
#include "dmupdatesservice.h"
#include "idmbuildversion.h"
#include "idmerror.h"
#include "idmfileprovider.h"
#include "idmhttpdownload.h"
#include "idmhttpfetch.h"
#include "idminstallprocess.h"
#include "idmlogconfig.h"
#include "idmproductmeta.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>

namespace Drummel {
namespace {

// Passed as is to IDMHTTPDownload::Start unless SetDownloadTimeout replaces it.
constexpr int kDefaultDownloadTimeoutSeconds = 60;
// The pause between showing the progress window and starting the download.
constexpr int kStartDelayMs = 500;
// How long the full bar shows before the install step.
constexpr int kFullBarMs = 1000;
const char* const kImageSuffix = ".dmg";

// Callbacks call through the shared instance instead of capturing this, so a lambda that outlives
// its caller still reaches a live object.
std::shared_ptr<DMUpdatesServiceGUI> gui()
{
    return DMUpdatesServiceGUI::ShareUpdateServiceGui();
}

// Without a product the running version is the empty string, and that is what IsUpdateToDate and
// the up-to-date message get.
std::string runningVersion(const std::shared_ptr<const IDMProductMeta>& product)
{
    return product ? product->GetVersion() : std::string();
}

// The image of an installation that failed is of no further use; it would stay until the next download
// otherwise.
void discardImage(const std::string& path)
{
    const QString image = QString::fromStdString(path);
    // The result only picks the log line; callers go on to the install-failed alert either way.
    if (DMUpdateFolder::Discard(image)) {
        IDMLogConfig::Info("DMUpdatesServiceGUI: removed the image " + path);
    } else {
        IDMLogConfig::Warning("DMUpdatesServiceGUI: cannot remove the image " + path);
    }
}

} // namespace

// Private: ShareUpdateServiceGui is the only place an instance is made.
DMUpdatesServiceGUI::DMUpdatesServiceGUI() : m_downloadTimeoutSeconds(kDefaultDownloadTimeoutSeconds) {}

DMUpdatesServiceGUI::~DMUpdatesServiceGUI() = default;

std::shared_ptr<DMUpdatesServiceGUI> DMUpdatesServiceGUI::ShareUpdateServiceGui()
{
    // A function-local static, so the first creation is safe when a manual check on the main thread
    // and an automatic check's answer on a foundation thread come at once.
    static const std::shared_ptr<DMUpdatesServiceGUI> s_gui(new DMUpdatesServiceGUI);
    // The static keeps the instance alive for the whole run, so gui() inside late callbacks always
    // has an object.
    return s_gui;
}

void DMUpdatesServiceGUI::BeginUpdatesWnd(std::shared_ptr<const IDMBuildVersion> version)
{
    // A known version skips the check entirely; only the empty pointer below needs the main thread
    // for its window.
    if (version) {
        UpdateForVersion(std::move(version));
        return;
    }
    // Re-posts the same call with nullptr, so the manual check always builds its window on the
    // main thread.
    if (!DMDispatchQueue::isMainThread()) {
        DMHelperFunction::executeOnMainThread([] { gui()->BeginUpdatesWnd(nullptr); });
        return;
    }
    IDMLogConfig::Printf("DMUpdatesServiceGUI: manual update check");
    const std::shared_ptr<DMProgressCtr> progress = DMProgressCtr::Shared();
    // No bar and no Cancel: a check cannot be cancelled, and LanguageChange later tells the check
    // from a download by the hidden Cancel button.
    progress->SetHasProgrees(false);
    progress->SetHideCancelBtn(true);
    progress->SetWindowTitle(DMHelperFunction::StringOfUpdateTitle());
    progress->SetTtile(DMHelperFunction::StringOfCheckUpdateContent());
    progress->ShowTheWindow();

    const std::shared_ptr<const IDMError> error =
        IDMUpdatesService::Shared()->GetLatestVersion([](std::shared_ptr<const IDMBuildVersion> found) {
            DMHelperFunction::executeOnMainThread(
                [found = std::move(found)]() mutable { gui()->OnCheckAnswer(std::move(found)); });
        });
    // A null or successful error means the request is under way and the window stays until
    // OnCheckAnswer closes it; only a failure closes it here and offers Retry.
    if (error && !error->Succeed()) {
        IDMLogConfig::Warning("DMUpdatesServiceGUI: no update check: " + error->Message());
        progress->CloseTheWindow();
        CheckUpdateNetError();
    }
}

void DMUpdatesServiceGUI::OnCheckAnswer(std::shared_ptr<const IDMBuildVersion> version)
{
    // Closed first, whatever the answer, so no path leaves the checking window up.
    DMProgressCtr::Shared()->CloseTheWindow();
    if (!version) {
        IDMLogConfig::Printf("DMUpdatesServiceGUI: the update check got no answer");
        // No version and no transfer support means libcurl is absent; this gets its own alert
        // without Retry instead of the network-error one.
        if (!IDMHTTPFetch::TransfersAvailable()) {
            // Neither the server nor the connection is at fault, and asking again cannot help.
            IDMLogConfig::Warning("DMUpdatesServiceGUI: no transfer can be made here (libcurl is missing)");
            ShowNoTransfersAlert();
            return;
        }
        CheckUpdateNetError();
        return;
    }
    const std::shared_ptr<const IDMProductMeta> product = IDMUpdatesService::Shared()->GetProduct();
    const std::string running = runningVersion(product);
    // The found version is compared with the running one; when it is not newer, the up-to-date
    // message names the product, or the application when there is no product.
    if (version->IsUpdateToDate(running)) {
        const std::string name = product ? product->GetName() : IDMFileProvider::GetApplicationName();
        DMHelperFunction::ShowMessageBox(
            DMHelperFunction::StringOfUpdateTitle(), DMHelperFunction::StringOfCheckUpdateTitle(),
            name + " " + running + " " + DMHelperFunction::StringOfUpToDateContent(), nullptr);
        return;
    }
    UpdateForVersion(std::move(version));
}

void DMUpdatesServiceGUI::UpdateForVersion(std::shared_ptr<const IDMBuildVersion> version)
{
    const std::shared_ptr<DMUpdateInfoWndCtr> window = DMUpdateInfoWndCtr::Shared();
    // Without a version or an update window controller nothing is shown and the call ends
    // silently.
    if (!version || !window) {
        return;
    }
    IDMLogConfig::Printf("DMUpdatesServiceGUI: update window for version %s", version->Version().c_str());
    // The lambda holds the version's shared pointer, so it stays alive until the window answers;
    // Remind Me Later leaves no trace.
    window->ShowInfoWindow(version, [version](DMInfoWindowCompleteCode code) {
        switch (code) {
        case DMInfoWindowCompleteCodeInstallUpdate:
            gui()->DowloadForVersion(version);
            break;
        case DMInfoWindowCompleteCodeSkipThisVersion:
            version->SkipThisVersion();
            break;
        case DMInfoWindowCompleteCodeRemindMeLater:
            break;
        }
    });
}

void DMUpdatesServiceGUI::CheckUpdateNetError()
{
    // The callback receives the button index; only answer 1 (Retry) starts a new manual check, any
    // other answer just closes the alert.
    DMHelperFunction::ShowMessageBox(
        DMHelperFunction::StringOfUpdateTitle(), DMHelperFunction::StringOfNoInternetTitle(),
        DMHelperFunction::StringOfNoInternetContent(),
        [](int answer) {
            if (answer == 1) {
                gui()->BeginUpdatesWnd(nullptr);
            }
        },
        DMHelperFunction::StringOfCancel(), DMHelperFunction::StringOfRetry());
}

void DMUpdatesServiceGUI::DowloadForVersion(std::shared_ptr<const IDMBuildVersion> version)
{
    if (!version) {
        return;
    }
    // The version is moved into the posted lambda and the call starts again on the main thread.
    if (!DMDispatchQueue::isMainThread()) {
        DMHelperFunction::executeOnMainThread(
            [version = std::move(version)]() mutable { gui()->DowloadForVersion(std::move(version)); });
        return;
    }
    const std::string url = version->DownloadUrl();
    // Checked before any name is claimed, so a refused address leaves nothing behind in the update
    // folder.
    if (!IDMHTTPFetch::IsAllowedAddress(url)) {
        // Plain text, never a format: the address comes from the update endpoint.
        IDMLogConfig::Warning("DMUpdatesServiceGUI: refused download address (only https:// or http:// to a "
                              "loopback address): " +
                              IDMLogConfig::Address(url));
        ShowDownloadFailedAlert(DMErrorCodeAddressRefused);
        return;
    }
    m_downloadFilePath = CreateSaveFilePath();
    // An empty path means CreateSaveFilePath failed; m_saveError holds its error number and picks
    // the alert's text.
    if (m_downloadFilePath.empty()) {
        ShowNotSavedAlert(m_saveError);
        return;
    }
    // Written in a folder of its own: whatever temporary files the download leaves, they go with it.
    const QString image = QString::fromStdString(m_downloadFilePath);
    int error = 0;
    // BeginDownload gives the path to write to inside the download's own folder; on failure it is
    // empty and error holds the errno, and the claimed name is released.
    const QString target = DMUpdateFolder::BeginDownload(image, &error);
    if (target.isEmpty()) {
        IDMLogConfig::Warning("DMUpdatesServiceGUI: cannot make the download's folder for " +
                              m_downloadFilePath + ": " + std::strerror(error));
        DMUpdateFolder::DiscardDownload(image);
        ShowNotSavedAlert(error);
        return;
    }
    const std::shared_ptr<IDMHTTPDownload> download =
        IDMHTTPDownload::MallocHTTPDownload(url, target.toStdString());
    // The image may take no more than the installer lets an update take there.
    download->SetMaxFileSize(DMBundleCheck::SizeLimit(QFileInfo(image).absolutePath()));
    // Replacing m_download makes every pending step of an earlier download fail IsLiveDownload;
    // m_cancelled is reset so this one can proceed.
    m_download = download;
    m_cancelled = false;
    // Timers and callbacks keep only this weak pointer: they neither keep the download alive nor
    // mistake a newer one for it.
    const std::weak_ptr<IDMHTTPDownload> weak = download;
    IDMLogConfig::Info("DMUpdatesServiceGUI: downloading " + IDMLogConfig::Address(url) + " to " +
                       m_downloadFilePath);

    const std::shared_ptr<DMProgressCtr> progress = DMProgressCtr::Shared();
    progress->SetHasProgrees(true);
    progress->SetHideCancelBtn(false);
    progress->SetWindowTitle(DMHelperFunction::StringOfUpdateTitle());
    progress->SetTtile(DMHelperFunction::StringOfDowloadUpdateContent());
    progress->ShowTheWindow();
    progress->SetCancelHandle([] { gui()->OnCancelDownload(); });

    download->SetProgressCallback([](std::int64_t received, std::int64_t total, double) {
        // An unknown total (0 or less) leaves the bar as it is; for example received 512 of total
        // 2048 gives 512 * 100 / 2048 = 25 percent.
        if (total > 0) {
            const float percent = static_cast<float>(received) * 100.0f / static_cast<float>(total);
            DMProgressCtr::Shared()->SetProgrees(static_cast<int>(percent));
        }
    });
    // A timer, not a wait: the window stays responsive, and a Cancel meanwhile keeps the download from
    // ever starting.
    QTimer::singleShot(kStartDelayMs, QCoreApplication::instance(), [weak] { gui()->StartDownload(weak); });
}

void DMUpdatesServiceGUI::StartDownload(const std::weak_ptr<IDMHTTPDownload>& download)
{
    // Here the download was either replaced by a newer one or cancelled during the start delay.
    if (!IsLiveDownload(download, "start")) {
        // Cancelled before it began: the name it was to write under is given up.
        if (m_cancelled && download.lock() == m_download) {
            DMUpdateFolder::DiscardDownload(QString::fromStdString(m_downloadFilePath));
        }
        return;
    }
    // Kept from another start of the program until the download fails, or this program has quit.
    const std::string path = m_downloadFilePath;
    // A failed claim is only logged; the download still goes ahead.
    if (!DMUpdateFolder::Claim(QString::fromStdString(path))) {
        IDMLogConfig::Warning("DMUpdatesServiceGUI: cannot claim " + path);
    }
    const std::shared_ptr<const IDMError> error = m_download->Start(
        [download, path](std::shared_ptr<const IDMError> result) {
            // The bar is filled only on success; the result, whatever it is, goes to
            // OnDownloadFinished on the main thread.
            if (result && result->Succeed()) {
                DMProgressCtr::Shared()->SetProgrees(100);
            }
            // The full bar's pause happens on the main thread: the foundation thread carries every
            // transfer and must not wait.
            DMHelperFunction::executeOnMainThread([download, path, result = std::move(result)]() mutable {
                gui()->OnDownloadFinished(download, path, std::move(result));
            });
        },
        m_downloadTimeoutSeconds);
    if (error && !error->Succeed()) {
        IDMLogConfig::Warning("DMUpdatesServiceGUI: the download did not start: " + error->Message());
    }
}

void DMUpdatesServiceGUI::OnDownloadFinished(const std::weak_ptr<IDMHTTPDownload>& download,
                                             const std::string& path, std::shared_ptr<const IDMError> error)
{
    // A download that failed or was cancelled left no image: its claim goes (with whatever a failed
    // write left under the name), unless a later download writes to the same place.
    const bool current = download.lock() == m_download;
    // A failure is discarded when it is current, or when its path differs from the current one;
    // for example an old failure at App.dmg is removed while a newer download writes App2.dmg, but
    // kept when the newer one reuses App.dmg.
    if (!(error && error->Succeed()) && (current || path != m_downloadFilePath)) {
        DMUpdateFolder::DiscardDownload(QString::fromStdString(path));
    }
    if (!IsLiveDownload(download, "completion")) {
        return;
    }
    // FinishDownload moves the finished image from its folder into place; a failure is reported as
    // EEXIST, which ShowNotSavedAlert treats as an unwritable folder.
    if (error && error->Succeed() && !DMUpdateFolder::FinishDownload(QString::fromStdString(path))) {
        IDMLogConfig::Warning("DMUpdatesServiceGUI: cannot move the download into place at " + path);
        DMUpdateFolder::DiscardDownload(QString::fromStdString(path));
        DMProgressCtr::Shared()->CloseTheWindow();
        ShowNotSavedAlert(EEXIST);
        return;
    }
    if (error && error->Succeed()) {
        IDMLogConfig::Info("DMUpdatesServiceGUI: download complete: " + m_downloadFilePath);
        // The full bar stays for kFullBarMs; the weak pointer lets a Cancel during that pause stop
        // the install step.
        QTimer::singleShot(kFullBarMs, QCoreApplication::instance(),
                           [download] { gui()->OnDownloadShown(download); });
        return;
    }
    // A cancellation shows no alert, since OnCancelDownload has already closed the window.
    if (error && error->Code() == DMErrorCodeCancelled) {
        return;
    }
    IDMLogConfig::Warning("DMUpdatesServiceGUI: download failed: " +
                          (error ? error->Message() : std::string("no answer")));
    DMProgressCtr::Shared()->CloseTheWindow();
    // A missing error object is reported as a network failure.
    ShowDownloadFailedAlert(error ? error->Code() : DMErrorCodeNetwork);
}

void DMUpdatesServiceGUI::OnDownloadShown(const std::weak_ptr<IDMHTTPDownload>& download)
{
    // A Cancel or a newer download during the full-bar pause ends the flow here.
    if (!IsLiveDownload(download, "install step")) {
        return;
    }
    DMProgressCtr::Shared()->CloseTheWindow();
    InstallProcess();
}

void DMUpdatesServiceGUI::OnCancelDownload()
{
    // Set before Cancel, so any step of this download that arrives later on the main thread sees
    // it and does nothing.
    m_cancelled = true;
    if (m_download) {
        m_download->Cancel();
    }
    DMProgressCtr::Shared()->CloseTheWindow();
    IDMLogConfig::Printf("DMUpdatesServiceGUI: download cancelled");
}

bool DMUpdatesServiceGUI::IsLiveDownload(const std::weak_ptr<IDMHTTPDownload>& download,
                                         const char* step) const
{
    const std::shared_ptr<IDMHTTPDownload> locked = download.lock();
    // An expired pointer (download already released) and a replaced one are both treated as an
    // earlier download.
    if (!locked || locked != m_download) {
        IDMLogConfig::Printf("DMUpdatesServiceGUI: an earlier download's %s does nothing", step);
        return false;
    }
    if (m_cancelled) {
        IDMLogConfig::Printf("DMUpdatesServiceGUI: the download was cancelled; its %s does nothing", step);
        return false;
    }
    return true;
}

std::string DMUpdatesServiceGUI::CreateSaveFilePath()
{
    // Cleared first, so an error from an earlier call never picks the alert for this one.
    m_saveError = 0;
    const std::string folder = IDMFileProvider::GetGenericPath(DMGenericPathUpdate);
    if (folder.empty()) {
        IDMLogConfig::Warning("DMUpdatesServiceGUI: no update folder");
        return {};
    }
    if (!IDMFileProvider::PathFileExist(folder)) {
        IDMFileProvider::CreateDir(folder);
    }
    const std::shared_ptr<const IDMProductMeta> product = IDMUpdatesService::Shared()->GetProduct();
    const std::string base = product ? product->GetName() : IDMFileProvider::GetApplicationName();
    // The name stays claimed for this process: another instance of the program downloads under a name of
    // its own.
    const DMUpdateFolder::Name name = DMUpdateFolder::TakeFreeName(
        [&](unsigned long number) {
            // Number 1 has no digit: for a base of App, 1 gives App.dmg, 2 gives App2.dmg, and so
            // on, all inside the update folder.
            const std::string file =
                number == 1 ? base + kImageSuffix : base + std::to_string(number) + kImageSuffix;
            return QString::fromStdString(IDMFileProvider::AppendPathComponent(folder, file));
        },
        DMUpdateFolder::Use::Download);
    // Any result other than Taken keeps its error number for ShowNotSavedAlert, and an empty path
    // tells the caller that no name was claimed.
    if (name.result != DMUpdateFolder::Name::Result::Taken) {
        m_saveError = name.error;
        IDMLogConfig::Warning("DMUpdatesServiceGUI: cannot claim a name in " + folder + ": " +
                              std::strerror(name.error));
        return {};
    }
    return name.path.toStdString();
}

void DMUpdatesServiceGUI::LanguageChange()
{
    if (!DMDispatchQueue::isMainThread()) {
        DMHelperFunction::executeOnMainThread([] { gui()->LanguageChange(); });
        return;
    }
    const std::shared_ptr<DMProgressCtr> progress = DMProgressCtr::Shared();
    progress->SetWindowTitle(DMHelperFunction::StringOfUpdateTitle());
    // Only a visible window gets a new text, and the hidden Cancel button tells a check apart from
    // a download.
    if (progress->IsVisible()) {
        progress->SetTtile(progress->IsHideCancel() ? DMHelperFunction::StringOfCheckUpdateContent()
                                                    : DMHelperFunction::StringOfDowloadUpdateContent());
    }
}

void DMUpdatesServiceGUI::InstallProcess()
{
    const std::shared_ptr<IDMInstallProcess> installer = IDMInstallProcess::Shared();
    // No installer, or one that cannot install here, leads to mounting the image and quitting
    // instead.
    if (!installer || !installer->CanInstall()) {
        IDMLogConfig::Printf("DMUpdatesServiceGUI: no installer; the simpler installation follows");
        SimpleInstallation();
        return;
    }
    // Copied by value so the completion still names this image if a later download changes the
    // member.
    const std::string image = m_downloadFilePath;
    installer->StartProcess(image, [image](bool installed, std::string savePath) {
        // Only failure is handled here: the image is discarded and the alert is carried to the
        // main thread.
        if (!installed || savePath.empty()) {
            // The image was attached and looked at already: the simpler installation would fail the
            // same way, or quit with nothing to install.
            IDMLogConfig::Printf("DMUpdatesServiceGUI: the installer failed; the program stays");
            discardImage(image);
            DMHelperFunction::executeOnMainThread([] { ShowInstallFailedAlert(); });
        }
    });
}

void DMUpdatesServiceGUI::SimpleInstallation()
{
    // Attached (and shown to the user) first, so the restart tip comes only with something to install.
    const std::string path = m_downloadFilePath;
    // The callback may run off the main thread, so both the failure alert and the restart question
    // are posted to it.
    DMHelperFunction::deCompressAppPack(path, [path](bool attached) {
        if (!attached) {
            IDMLogConfig::Warning("DMUpdatesServiceGUI: cannot mount " + path);
            discardImage(path);
            DMHelperFunction::executeOnMainThread([] { ShowInstallFailedAlert(); });
            return;
        }
        IDMLogConfig::Info("DMUpdatesServiceGUI: mounted " + path);
        DMHelperFunction::executeOnMainThread([] {
            AskToQuit([] { gui()->ExitToInstall(); },
                      "DMUpdatesServiceGUI: the program stays; the image stays mounted");
        });
    });
}

void DMUpdatesServiceGUI::AskToQuit(std::function<void()> proceed, std::string refusalLine,
                                    const std::string& button)
{
    // Any answer of the one-button box proceeds to the hook; the answer value itself is ignored.
    DMHelperFunction::ShowMessageBox(
        DMHelperFunction::StringOfUpdateTitle(), DMHelperFunction::StringOfRestartContent(), std::string(),
        [proceed = std::move(proceed), refusalLine = std::move(refusalLine)](int) {
            const IDMUpdatesService::RequireExitHook hook =
                DMUpdatesService::SharedUpdateService()->GetFunctionRequireExit();
            // Without a require-exit hook the program proceeds at once, with no chance to refuse.
            if (!hook) {
                proceed();
                return;
            }
            // The hook decides; a refusal is only logged with refusalLine and the program keeps
            // running.
            hook([proceed, refusalLine](bool agreed) {
                if (!agreed) {
                    IDMLogConfig::Info(refusalLine);
                    return;
                }
                // The hook may answer from any thread; what follows belongs to the main thread.
                DMHelperFunction::executeOnMainThread(proceed);
            });
        },
        button);
}

void DMUpdatesServiceGUI::ExitToInstall()
{
    IDMLogConfig::Info("DMUpdatesServiceGUI: quitting so that the user installs the mounted image");
    // The mounted image is left for the user; nothing here waits for the installation.
    DMHelperFunction::ExitSelf();
}

void DMUpdatesServiceGUI::SetDownloadTimeout(int seconds)
{
    // Not checked for range; the value goes unchanged to the next download's Start.
    m_downloadTimeoutSeconds = seconds;
}

void DMUpdatesServiceGUI::ShowInstallFailedAlert()
{
    DMHelperFunction::ShowMessageBox(DMHelperFunction::StringOfUpdateTitle(),
                                     DMHelperFunction::StringOfInstallFailed(), std::string(), nullptr);
}

void DMUpdatesServiceGUI::ShowDownloadFailedAlert(int code)
{
    // The network texts are the default; no transfers and write failures switch to their own
    // alerts, and an oversize download only replaces the texts.
    std::string message = DMHelperFunction::StringOfNoInternetTitle();
    std::string content = DMHelperFunction::StringOfNoInternetContent();
    if (code == DMErrorCodeNoTransfers) {
        ShowNoTransfersAlert();
        return;
    }
    if (code == DMErrorCodeTooLarge) {
        message = DMHelperFunction::StringOfDownloadTooLarge();
        content = DMHelperFunction::StringOfDownloadTooLargeContent();
    } else if (code == DMErrorCodeFile) {
        // A failed write is shown as a lack of space, through ENOSPC.
        ShowNotSavedAlert(ENOSPC);
        return;
    }
    DMHelperFunction::ShowMessageBox(DMHelperFunction::StringOfUpdateTitle(), std::move(message),
                                     std::move(content), nullptr);
}

void DMUpdatesServiceGUI::ShowNotSavedAlert(int error)
{
    // Only a full disk (or quota) is a matter of free space; anything else is the update folder's.
    const bool space = error == ENOSPC || error == EDQUOT;
    // For example ENOSPC or EDQUOT gives the free-space text, while EEXIST or EACCES gives the
    // folder-not-writable text.
    DMHelperFunction::ShowMessageBox(DMHelperFunction::StringOfUpdateTitle(),
                                     DMHelperFunction::StringOfDownloadNotSaved(),
                                     space ? DMHelperFunction::StringOfDownloadNotSavedContent()
                                           : DMHelperFunction::StringOfDownloadFolderNotWritableContent(),
                                     nullptr);
}

void DMUpdatesServiceGUI::ShowNoTransfersAlert()
{
    // No callback, so this alert offers no Retry.
    DMHelperFunction::ShowMessageBox(DMHelperFunction::StringOfUpdateTitle(),
                                     DMHelperFunction::StringOfNoTransfers(),
                                     DMHelperFunction::StringOfNoTransfersContent(), nullptr);
}

} // namespace Drummel
