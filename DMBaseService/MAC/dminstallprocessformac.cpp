#include "dminstallprocessformac.h"

#include "dmappdmgpack.h"
#include "dmbundlepaths.h"
#include "dmdispatchqueue.h"
#include "dmfoldercopy.h"
#include "dmhelperfunction.h"
#include "dmprogressctr.h"
#include "dmtoolenvironment.h"
#include "dmupdatesservicegui.h"
#include "dulanguagemanager.h"
#include "idmerror.h"
#include "idmfileprovider.h"
#include "idmlogconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

namespace Drummel {
namespace {

std::string text(const char* key)
{
    return DULanguageManager::sharedStringForKey(QString::fromLatin1(key)).toStdString();
}

void closeProgressWindow()
{
    DMHelperFunction::executeOnMainThread([] { DMProgressCtr::Shared()->CloseTheWindow(); });
}

bool existsOrLink(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    return info.exists() || info.isSymLink();
}

// The string tables hold no text for a failed installation; the alert's message lives here.
std::string failureText()
{
    static const QHash<QString, QString> texts{
        {"de", QStringLiteral("Das Update konnte nicht installiert werden. Das Programm läuft weiter; bitte "
                              "versuchen Sie es später erneut.")},
        {"en", QStringLiteral("The update could not be installed. The application keeps running; please try "
                              "again later.")},
        {"es", QStringLiteral("No se pudo instalar la actualización. La aplicación sigue abierta; vuelva a "
                              "intentarlo más tarde.")},
        {"fr", QStringLiteral("La mise à jour n’a pas pu être installée. L’application reste ouverte ; "
                              "veuillez réessayer plus tard.")},
        {"it", QStringLiteral("Impossibile installare l’aggiornamento. L’applicazione resta aperta; riprova "
                              "più tardi.")},
        {"pt-BR",
         QStringLiteral("Não foi possível instalar a atualização. O aplicativo continua aberto; tente "
                        "novamente mais tarde.")},
        {"ja",
         QStringLiteral("アップデートをインストールできませんでした。アプリケーションはこのまま動作します。"
                        "後でもう一度お試しください。")},
    };
    const QString code = DULanguageManager::sharedObject()->languageCode();
    return texts.value(code, texts.value(QStringLiteral("en"))).toStdString();
}

} // namespace

std::shared_ptr<DMInstallProcessForMac> DMInstallProcessForMac::g_installMac;

std::shared_ptr<DMInstallProcessForMac> DMInstallProcessForMac::Shared()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { g_installMac.reset(new DMInstallProcessForMac); });
    return g_installMac;
}

bool DMInstallProcessForMac::CanInstallPermission()
{
    return true;
}

std::string DMInstallProcessForMac::ApplicationPath()
{
    return DMBundlePaths::ApplicationPath();
}

bool DMInstallProcessForMac::CanInstall() const
{
    // A program that does not run from a bundle has nothing for the helper to replace.
    return CanInstallPermission() && !DMBundlePaths::TargetBundlePath().empty();
}

void DMInstallProcessForMac::StartProcess(std::string imagePath, Completion completion)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_imagePath = imagePath;
        m_completion = std::move(completion);
    }
    IDMLogConfig::Info("DMInstallProcessForMac: installing " + imagePath);
    const std::shared_ptr<DMProgressCtr> progress = DMProgressCtr::Shared();
    progress->SetHasProgrees(false);
    progress->SetHideCancelBtn(true);
    progress->SetWindowTitle(text("DU_C_SoftwareUpdate"));
    progress->SetTtile(text("DU_P_InstallContent"));
    progress->ShowTheWindow();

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
        earlier = std::exchange(m_image, nullptr);
    }
    if (earlier && !earlier->isUnload()) {
        earlier->unload();
    }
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
    const std::string savePath = CreateSaveAppPath();
    std::shared_ptr<DMAppDmgPack> image;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_savePath = savePath;
        image = m_image;
    }
    if (savePath.empty() || !image) {
        Fail("no place to copy the application to");
        return;
    }
    const bool queued = DMDispatchQueue::asyncGlobal([image, savePath] {
        QString error;
        QStringList skipped;
        if (!DMFolderCopy::copyFolder(QString::fromStdString(image->appPath()),
                                      QString::fromStdString(savePath), &error, &skipped)) {
            Shared()->Fail("cannot copy the application: " + error.toStdString());
            return;
        }
        for (const QString& entry : skipped) {
            IDMLogConfig::Warning("DMInstallProcessForMac: left out " + entry.toStdString() +
                                  " (a link leading out of the application, or not a file)");
        }
        IDMLogConfig::Info("DMInstallProcessForMac: copied " + image->appPath() + " to " + savePath);
        DMDispatchQueue::asyncMain([image] {
            image->unload();
            DMProgressCtr::Shared()->CloseTheWindow();
            Shared()->RestartPrrocess();
        });
    });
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
    // Ends at the first name that is free or can be freed; the folder holds finitely many entries.
    for (unsigned long number = 1;; ++number) {
        const std::string candidate = IDMFileProvider::AppendPathComponent(
            folder, number == 1 ? appName : std::to_string(number) + appName);
        if (!existsOrLink(candidate)) {
            return candidate;
        }
        const std::shared_ptr<const IDMError> removed = IDMFileProvider::RemoveFile(candidate);
        if (!removed || removed->Succeed()) {
            return candidate;
        }
        IDMLogConfig::Warning("DMInstallProcessForMac: cannot remove the earlier copy " + candidate);
    }
}

std::string DMInstallProcessForMac::SavePath() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_savePath;
}

void DMInstallProcessForMac::RestartPrrocess()
{
    DMUpdatesServiceGUI::AskToQuit([] { Shared()->Restart(); },
                                   "DMInstallProcessForMac: the program stays; the helper is not started",
                                   text("DU_P_RestartButton"));
}

void DMInstallProcessForMac::Restart()
{
    const std::string helper = DMBundlePaths::HelperTool();
    const std::string target = DMBundlePaths::TargetBundlePath();
    const std::string savePath = SavePath();
    if (helper.empty() || target.empty() || savePath.empty()) {
        IDMLogConfig::Warning("DMInstallProcessForMac: no helper tool, installed bundle or copy to install");
        ShowFailureAlert();
        return;
    }
    const QString logFolder = QString::fromStdString(DMBundlePaths::LogFolder());
    const QString log = QDir(logFolder).filePath(QString::fromLatin1(kHelperToolLog));
    QProcess process;
    process.setProgram(QString::fromStdString(helper));
    process.setArguments({QString::fromStdString(IDMFileProvider::GetApplicationName()),
                          QString::fromStdString(savePath), QString::fromStdString(target)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHelperWaitPidVariable),
                       QString::number(QCoreApplication::applicationPid()));
    environment.insert(QString::fromLatin1(kHelperExecutableVariable),
                       QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    environment.insert(QString::fromLatin1(kHelperLogFolderVariable), logFolder);
    process.setProcessEnvironment(environment);
    // Not inside the bundle that the helper replaces.
    process.setWorkingDirectory(QDir::homePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(log, QIODevice::Append);
    process.setStandardErrorFile(log, QIODevice::Append);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        IDMLogConfig::Warning("DMInstallProcessForMac: cannot start the helper tool " + helper + ": " +
                              process.errorString().toStdString());
        ShowFailureAlert();
        return;
    }
    IDMLogConfig::Info("DMInstallProcessForMac: started the helper tool (process " + std::to_string(pid) +
                       ") to put " + savePath + " in place of " + target + "; quitting");
    DMHelperFunction::ExitSelf();
}

void DMInstallProcessForMac::Fail(const std::string& why)
{
    IDMLogConfig::Warning("DMInstallProcessForMac: the installation failed: " + why);
    std::shared_ptr<DMAppDmgPack> image;
    Completion completion;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        image = m_image;
        completion = m_completion;
    }
    if (image && !image->isUnload()) {
        image->unload();
    }
    closeProgressWindow();
    if (completion) {
        completion(false, std::string());
    }
}

void DMInstallProcessForMac::ShowFailureAlert()
{
    DMHelperFunction::ShowMessageBox(DMHelperFunction::StringOfUpdateTitle(), failureText(), std::string(),
                                     nullptr);
}

} // namespace Drummel
