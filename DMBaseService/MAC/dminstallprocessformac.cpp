/*
 * Installs a downloaded disk image on macOS in stages. StartProcess stores the image path and
 * completion under m_mutex, shows an indeterminate progress window and attaches the image.
 * OnAttached keeps the image, and ExtractAppProcess claims a save path, then checks and copies the
 * application on the global queue. On success the main queue detaches the image and asks to
 * restart, and Restart starts the helper tool with the copy and the target bundle, then quits.
 * Failures before the restart go through Fail, which cleans up and calls the completion with
 * false; ProgramStarted clears what an interrupted earlier update left.
 */
#include "dminstallprocessformac.h"

#include "dmappdmgpack.h"
#include "dmbundlecheck.h"
#include "dmbundlepaths.h"
#include "dmbundleswap.h"
#include "dmdispatchqueue.h"
#include "dmfoldercopy.h"
#include "dmhelperfunction.h"
#include "dmmountpoints.h"
#include "dmprogressctr.h"
#include "dmtoolenvironment.h"
#include "dmupdatefolder.h"
#include "dmupdatesservicegui.h"
#include "dulanguagemanager.h"
#include "idmerror.h"
#include "idmfileprovider.h"
#include "idmlogconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Drummel {
namespace {

// Looks up localized text for a language-manager key and converts it to std::string, the type
// DMProgressCtr's setters take.
std::string text(const char* key)
{
    return DULanguageManager::sharedStringForKey(QString::fromLatin1(key)).toStdString();
}

// A function-local static, so the hook exists on first use whatever the order of static
// initialization; it stays empty until SetHelperStartHook sets it, and Restart skips an empty
// hook.
std::function<void()>& helperStartHook()
{
    static std::function<void()> s_hook;
    return s_hook;
}

// Fail can run on the global queue (from the copy task), so closing the window is sent to the main
// thread.
void closeProgressWindow()
{
    DMHelperFunction::executeOnMainThread([] { DMProgressCtr::Shared()->CloseTheWindow(); });
}

} // namespace

std::shared_ptr<DMInstallProcessForMac> DMInstallProcessForMac::g_installMac;

// call_once makes exactly one caller create the instance even when several threads race, and each
// later call returns the same pointer; reset(new ...) is used because the constructor is private.
std::shared_ptr<DMInstallProcessForMac> DMInstallProcessForMac::Shared()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { g_installMac.reset(new DMInstallProcessForMac); });
    return g_installMac;
}

bool DMInstallProcessForMac::CanInstallPermission()
{
    // The helper renames the bundle within its folder and removes the old one: without both written
    // to, it would fail only after the program has quit.
    const std::string target = DMBundlePaths::TargetBundlePath();
    // An empty path means there is no bundle to replace.
    if (target.empty()) {
        return false;
    }
    const QFileInfo bundle(QString::fromStdString(target));
    // AT_EACCESS checks with the effective user and group. On a directory, W_OK together with X_OK
    // is what creating, renaming and removing entries in it needs.
    const auto writable = [](const QString& path) {
        return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK | X_OK, AT_EACCESS) == 0;
    };
    // isDir and faccessat both follow a symbolic link, so a link is refused explicitly; both the
    // bundle and its parent folder must pass.
    const bool can = bundle.isDir() && !bundle.isSymLink() && writable(bundle.absoluteFilePath()) &&
                     writable(bundle.absolutePath());
    if (!can) {
        IDMLogConfig::Info("DMInstallProcessForMac: cannot replace " + target +
                           " (the bundle or its folder cannot be written)");
    }
    return can;
}

std::string DMInstallProcessForMac::ApplicationPath()
{
    return DMBundlePaths::ApplicationPath();
}

bool DMInstallProcessForMac::CanInstall() const
{
    // A program that does not run from a bundle has nothing for the helper to replace.
    return CanInstallPermission();
}

void DMInstallProcessForMac::ProgramStarted()
{
    // The paths are read on the calling thread and copied by value into the queued task.
    const QString target = QString::fromStdString(DMBundlePaths::TargetBundlePath());
    const QString mountRoot = QString::fromStdString(DMBundlePaths::MountRoot());
    const QString updateFolder = QString::fromStdString(IDMFileProvider::GetGenericPath(DMGenericPathUpdate));
    // Off the main thread: a bundle or a half-unpacked image left behind may take a while to remove.
    DMDispatchQueue::asyncGlobal([target, mountRoot, updateFolder] {
        QStringList done;
        if (!target.isEmpty()) {
            // Recover appends a line to done for each thing it found; Release follows it for the
            // same target before the lines are logged.
            DMBundleSwap::Recover(target, &done);
            DMBundleSwap::Release(target);
        }
        for (const QString& line : std::as_const(done)) {
            IDMLogConfig::Info("DMInstallProcessForMac: interrupted update: " + line.toStdString());
        }
        if (!mountRoot.isEmpty()) {
            // Only runs with a known mount root; each line returned is logged as is.
            for (const QString& line : DMMountPoints::RemoveLeftovers(mountRoot)) {
                IDMLogConfig::Info("DMInstallProcessForMac: disk images: " + line.toStdString());
            }
        }
        // After the recovery, which may have put a copy back there.
        if (!updateFolder.isEmpty()) {
            for (const QString& line : DMUpdateFolder::RemoveLeftovers(updateFolder)) {
                IDMLogConfig::Info("DMInstallProcessForMac: update folder: " + line.toStdString());
            }
        }
    });
    // The helper's failure note lives in the log folder under kHelperFailureNote; when it cannot
    // be opened (normally because there is none) nothing is shown.
    const QString note = QDir(QString::fromStdString(DMBundlePaths::LogFolder()))
                             .filePath(QString::fromLatin1(kHelperFailureNote));
    QFile file(note);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // At most 4096 bytes are read, so an oversized note cannot flood the log; surrounding
    // whitespace is trimmed.
    const std::string why = QString::fromUtf8(file.read(4096)).trimmed().toStdString();
    file.close();
    // Shown once: a note that cannot be removed is not shown at every start.
    if (!QFile::remove(note)) {
        IDMLogConfig::Warning("DMInstallProcessForMac: cannot remove the helper's note " +
                              note.toStdString());
        return;
    }
    // The alert is a message box, so it is shown from the main thread.
    IDMLogConfig::Warning("DMInstallProcessForMac: the last update could not be installed: " + why);
    DMHelperFunction::executeOnMainThread([] { ShowFailureAlert(); });
}

void DMInstallProcessForMac::StartProcess(std::string imagePath, Completion completion)
{
    {
        // Both fields are set under the lock before the attach starts, because the attach's
        // completion runs OnAttached, possibly on another thread.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_imagePath = imagePath;
        m_completion = std::move(completion);
    }
    IDMLogConfig::Info("DMInstallProcessForMac: installing " + imagePath);
    const std::shared_ptr<DMProgressCtr> progress = DMProgressCtr::Shared();
    // SetHasProgrees(false) gives the indeterminate bar, since copying reports no percentage. The
    // cancel button is hidden, so closeRequested refuses the user's close box and Escape.
    progress->SetHasProgrees(false);
    progress->SetHideCancelBtn(true);
    progress->SetWindowTitle(text("DU_C_SoftwareUpdate"));
    progress->SetTtile(text("DU_P_InstallContent"));
    progress->ShowTheWindow();

    // The completion reaches the instance through Shared() rather than a captured this.
    DMAppDmgPack::loadDmgPackWithFile(
        imagePath, nullptr, [](std::shared_ptr<const IDMError> error, std::shared_ptr<DMAppDmgPack> image) {
            Shared()->OnAttached(std::move(error), std::move(image));
        });
}

void DMInstallProcessForMac::OnAttached(std::shared_ptr<const IDMError> error,
                                        std::shared_ptr<DMAppDmgPack> image)
{
    std::shared_ptr<DMAppDmgPack> earlier;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // An image still held from an earlier attach is taken out under the lock and detached
        // outside it, so a second StartProcess does not leave it attached.
        earlier = std::exchange(m_image, nullptr);
    }
    if (earlier && !earlier->isUnload()) {
        earlier->unload();
    }
    // An error or a null image is a failure; "no image" is the message for a null image without an
    // error.
    if (error || !image) {
        Fail(error ? error->Message() : std::string("no image"));
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_image = std::move(image);
    }
    ExtractAppProcess();
}

void DMInstallProcessForMac::ExtractAppProcess()
{
    // CreateSaveAppPath takes m_mutex itself, so it is called before the lock here; std::mutex is
    // not recursive.
    const std::string savePath = CreateSaveAppPath();
    std::shared_ptr<DMAppDmgPack> image;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_savePath = savePath;
        image = m_image;
    }
    // An empty save path comes from a missing image, an empty folder or app name, or no claimable
    // name.
    if (savePath.empty() || !image) {
        Fail("no place to copy the application to");
        return;
    }
    const std::string target = DMBundlePaths::TargetBundlePath();
    if (target.empty()) {
        Fail("no installed bundle to replace");
        return;
    }
    // Kept from another start of the program until the helper has claimed it, or the program has quit.
    if (!DMUpdateFolder::Claim(QString::fromStdString(savePath))) {
        IDMLogConfig::Warning("DMInstallProcessForMac: cannot claim " + savePath);
    }
    // The task captures image, savePath and target by value, so it does not depend on the fields
    // changing meanwhile.
    const bool queued = DMDispatchQueue::asyncGlobal([image, savePath, target] {
        // Checked before anything is copied and again once copied, never after the program has quit:
        // by the room in the update folder for the copy, and by the bound the helper checks before it
        // puts the copy beside the installed bundle, so that it never refuses what was accepted here.
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QString app = QString::fromStdString(image->appPath());
        const QString copy = QString::fromStdString(savePath);
        const QString installed = QString::fromStdString(target);
        // The pre-copy limit is the smaller of the room in the update folder and the helper's
        // bound. With room for 4 GB and a bound of 3 GB, an application of 3.5 GB is refused
        // before anything is written.
        const qint64 limit = qMin(DMBundleCheck::SizeLimit(QFileInfo(copy).absolutePath()),
                                  DMBundleCheck::InstallBound(copy, installed).bytes);
        QString error = DMBundleCheck::Check(app, program, limit);
        if (!error.isEmpty()) {
            Shared()->Fail("the application on the image cannot be installed: " + error.toStdString());
            return;
        }
        QStringList skipped;
        // Entries the copy leaves out are returned in skipped and only logged; they do not fail
        // the copy.
        if (!DMFolderCopy::copyFolder(app, copy, &error, &skipped)) {
            Shared()->Fail("cannot copy the application: " + error.toStdString());
            return;
        }
        for (const QString& entry : skipped) {
            IDMLogConfig::Warning("DMInstallProcessForMac: left out " + entry.toStdString() +
                                  " (a link leading out of the application, or not a file)");
        }
        // Recomputed now that the copy exists: the bound is measured against bound.folder's free
        // space (reported as at most half of it), which the copy has just reduced.
        const DMBundleCheck::Bound bound = DMBundleCheck::InstallBound(copy, installed);
        error = DMBundleCheck::Check(copy, program, bound.bytes);
        if (!error.isEmpty()) {
            // A refused copy is removed at once, before Fail's DiscardCopy runs on the same path.
            DMFolderCopy::removeFolder(copy);
            const QString where =
                bound.folder.isEmpty()
                    ? QString()
                    : QStringLiteral(" (at most half the free space of %1)").arg(bound.folder);
            Shared()->Fail("the copied application cannot be installed: " + (error + where).toStdString());
            return;
        }
        IDMLogConfig::Info("DMInstallProcessForMac: copied " + image->appPath() + " to " + savePath);
        // Detaching, closing the window and the restart question happen on the main thread, after
        // the copy has been accepted.
        DMDispatchQueue::asyncMain([image] {
            image->unload();
            DMProgressCtr::Shared()->CloseTheWindow();
            Shared()->RestartPrrocess();
        });
    });
    // false means the task was never queued, so nothing else would report the failure.
    if (!queued) {
        Fail("no global queue for the copy");
    }
}

std::string DMInstallProcessForMac::CreateSaveAppPath()
{
    std::shared_ptr<DMAppDmgPack> image;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        image = m_image;
    }
    // Without an attached image there is no app name, and so no path.
    if (!image) {
        return {};
    }
    return SaveAppPathIn(IDMFileProvider::GetGenericPath(DMGenericPathUpdate), image->appName());
}

std::string DMInstallProcessForMac::SaveAppPathIn(const std::string& folder, const std::string& appName)
{
    // Joined with an empty name the candidate would be the update folder itself.
    if (folder.empty() || appName.empty()) {
        return {};
    }
    // The name stays claimed for this process.
    const DMUpdateFolder::Name name = DMUpdateFolder::TakeFreeName(
        [&](unsigned long number) {
            // Candidate 1 is the plain name; later ones prefix the number, so for "X.app" the
            // tries are X.app, 2X.app, 3X.app and so on.
            return QString::fromStdString(IDMFileProvider::AppendPathComponent(
                folder, number == 1 ? appName : std::to_string(number) + appName));
        },
        DMUpdateFolder::Use::Copy);
    // Any result other than Taken is a failure; name.error is an errno value, logged as its text.
    if (name.result != DMUpdateFolder::Name::Result::Taken) {
        IDMLogConfig::Warning("DMInstallProcessForMac: cannot claim a name in " + folder + ": " +
                              std::strerror(name.error));
        return {};
    }
    return name.path.toStdString();
}

std::string DMInstallProcessForMac::SavePath() const
{
    // Locked, because the copy task writes m_savePath from the global queue while the main thread
    // reads it here.
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_savePath;
}

void DMInstallProcessForMac::RestartPrrocess()
{
    // Restart is the action to run once quitting is agreed; the message is logged when the helper
    // is not started, and the label is the restart button's text.
    DMUpdatesServiceGUI::AskToQuit([] { Shared()->Restart(); },
                                   "DMInstallProcessForMac: the program stays; the helper is not started",
                                   text("DU_P_RestartButton"));
}

void DMInstallProcessForMac::Restart()
{
    const std::string helper = DMBundlePaths::HelperTool();
    const std::string target = DMBundlePaths::TargetBundlePath();
    const std::string savePath = SavePath();
    // All three are needed as the helper's arguments. A missing one is shown to the user as a
    // failure, and the completion is not called.
    if (helper.empty() || target.empty() || savePath.empty()) {
        IDMLogConfig::Warning("DMInstallProcessForMac: no helper tool, installed bundle or copy to install");
        ShowFailureAlert();
        return;
    }
    const QString logFolder = QString::fromStdString(DMBundlePaths::LogFolder());
    const QString log = QDir(logFolder).filePath(QString::fromLatin1(kHelperToolLog));
    // Kept until the program's end: destroying it would end the helper, which is to outlive the program.
    static QProcess* s_helper = nullptr;
    delete s_helper;
    s_helper = new QProcess;
    QProcess& process = *s_helper;
    process.setProgram(QString::fromStdString(helper));
    // The arguments, in order, are the application name, the copy, and the bundle it replaces.
    process.setArguments({QString::fromStdString(IDMFileProvider::GetApplicationName()),
                          QString::fromStdString(savePath), QString::fromStdString(target)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only what this program tells: a value it inherited (from a helper of an earlier version) is stale.
    for (const char* variable : kHelperVariables) {
        environment.remove(QString::fromLatin1(variable));
    }
    // Gives the helper this process's id, consistent with it replacing the bundle only after the
    // program has quit.
    environment.insert(QString::fromLatin1(kHelperWaitPidVariable),
                       QString::number(QCoreApplication::applicationPid()));
    environment.insert(QString::fromLatin1(kHelperExecutableVariable),
                       QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    environment.insert(QString::fromLatin1(kHelperLogFolderVariable), logFolder);
    // The claim on the copy goes to the helper with the claim's own descriptor, which is closed on exec:
    // the helper alone keeps it across its start, not a process that another thread starts meanwhile.
    const int claim = DMUpdateFolder::ClaimDescriptor(QString::fromStdString(savePath));
    // A negative descriptor means there is no claim; the helper then starts without the claim
    // variable.
    if (claim >= 0) {
        environment.insert(QString::fromLatin1(kHelperClaimVariable), QString::number(claim));
    } else {
        IDMLogConfig::Warning("DMInstallProcessForMac: no claim on " + savePath + " for the helper tool");
    }
    process.setProcessEnvironment(environment);
    // The modifier runs in the child between fork and exec. Clearing the descriptor flags there
    // drops close-on-exec only in the helper, while the parent's descriptor keeps it for any other
    // child.
    process.setChildProcessModifier([claim] {
        if (claim >= 0) {
            ::fcntl(claim, F_SETFD, 0);
        }
        // A session of its own, as a detached process would have: it outlives the program.
        ::setsid();
    });
    // Not inside the bundle that the helper replaces.
    process.setWorkingDirectory(QDir::homePath());
    // No standard input; output and error are appended to the helper log, so successive runs
    // accumulate there.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(log, QIODevice::Append);
    process.setStandardErrorFile(log, QIODevice::Append);
    // The test hook runs on this thread just before the start, with the process fully configured.
    if (helperStartHook()) {
        helperStartHook()();
    }
    process.start();
    // waitForStarted blocks until the helper starts or fails. On failure the copy is discarded and
    // the program keeps running.
    if (!process.waitForStarted()) {
        IDMLogConfig::Warning("DMInstallProcessForMac: cannot start the helper tool " + helper + ": " +
                              process.errorString().toStdString());
        DiscardCopy();
        ShowFailureAlert();
        return;
    }
    IDMLogConfig::Info("DMInstallProcessForMac: started the helper tool (process " +
                       std::to_string(process.processId()) + ") to put " + savePath + " in place of " +
                       target + "; quitting");
    // The helper has started, so the program quits here.
    DMHelperFunction::ExitSelf();
}

void DMInstallProcessForMac::SetHelperStartHook(std::function<void()> hook)
{
    helperStartHook() = std::move(hook);
}

void DMInstallProcessForMac::Fail(const std::string& why)
{
    IDMLogConfig::Warning("DMInstallProcessForMac: the installation failed: " + why);
    std::shared_ptr<DMAppDmgPack> image;
    Completion completion;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The image and completion are copied under the lock and used outside it, so the
        // completion can call back into this object.
        image = m_image;
        completion = m_completion;
    }
    if (image && !image->isUnload()) {
        image->unload();
    }
    DiscardCopy();
    closeProgressWindow();
    if (completion) {
        // The path is empty because a failure carries none.
        completion(false, std::string());
    }
}

void DMInstallProcessForMac::DiscardCopy()
{
    std::string savePath;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The path is swapped out under the lock, so a second call (from Fail or from Restart's
        // start failure) finds it empty and does nothing.
        savePath = std::exchange(m_savePath, std::string());
    }
    if (savePath.empty()) {
        return;
    }
    if (!DMUpdateFolder::Discard(QString::fromStdString(savePath))) {
        IDMLogConfig::Warning("DMInstallProcessForMac: cannot remove the copy " + savePath);
    }
}

void DMInstallProcessForMac::ShowFailureAlert()
{
    DMHelperFunction::ShowMessageBox(DMHelperFunction::StringOfUpdateTitle(),
                                     DMHelperFunction::StringOfInstallFailed(), std::string(), nullptr);
}

} // namespace Drummel
