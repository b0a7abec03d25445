#include "appinitialization.h"
#include "idmcrashwatchservice.h"
#include "idmlogconfig.h"
#include "idmproductmeta.h"
#include "idmthreadsignalstack.h"
#include "idmupdatesservice.h"
#include "log.h"
#include "logmessagehandler.h"
#include "productconstants.h"
#include "startuptrace.h"
#include "threadstarthook.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>

AppInitialization* AppInitialization::m_instance = nullptr;

namespace {

// The absolute folder of a home-relative product folder.
QString homeFolder(const QString& field)
{
    return QDir::homePath() + field;
}

} // namespace

AppInitialization::AppInitialization()
{
    mkdirConfigDir();
    StartupTrace::mark("product folders");
    cleanupOldLogFiles();
    StartupTrace::mark("log clean-up");
    initDmBaseService();
    installLogMessageHandler();
    initCrashwatchService();
    StartupTrace::mark("crash reporting");
}

AppInitialization::~AppInitialization() = default;

void AppInitialization::mkdirConfigDir()
{
    for (const QString& field : {ProductConstants::ProductLogDir, ProductConstants::ProductConfigDir,
                                 ProductConstants::ProductTempDir}) {
        const QString path = QDir::toNativeSeparators(homeFolder(field));
        if (!QDir(path).exists()) {
            QDir().mkpath(path);
        }
    }
}

void AppInitialization::cleanupOldLogFiles()
{
    const QDir folder(homeFolder(ProductConstants::ProductLogDir));
    if (!folder.exists()) {
        return;
    }
    const QDateTime limit = QDateTime::currentDateTime().addMonths(-1);
    // Name filters match without regard to case: OLD.LOG goes like old.log.
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        if (file.lastModified() < limit) {
            QFile::remove(file.absoluteFilePath());
        }
    }
}

void AppInitialization::initDmBaseService()
{
    Drummel::IDMLogConfig::InitializeLogConfig(homeFolder(ProductConstants::ProductLogDir).toStdString());
    Log::info(QStringLiteral("Program startup: initialization in progress..."));
    StartupTrace::mark("foundation log");
    QGuiApplication::setWindowIcon(
        QIcon(QStringLiteral(":/img/icons/%1").arg(ProductConstants::ProductIconFile)));
    StartupTrace::mark("window icon");

    const std::shared_ptr<Drummel::IDMProductMeta> product =
        Drummel::IDMProductMeta::MallocProductMeta(ProductConstants::ProductId.toStdString());
    product->SetVersion(ProductConstants::ProductVersion.toStdString());
    product->SetCompanyName(ProductConstants::ProductCompanyName.toStdString());
    // The first product starts the automatic update check; its outcome never comes back here.
    Drummel::IDMUpdatesService::Shared()->SetProduct(product, true);
    StartupTrace::mark("update service");
}

void AppInitialization::installLogMessageHandler()
{
    const QtMessageHandler previous = qInstallMessageHandler(logMessageHandler);
    // Installed a second time, the handler must not become its own previous handler: a message raised
    // inside it would then come back to it for ever.
    if (previous != logMessageHandler) {
        setPreviousMessageHandler(previous);
    }
}

void AppInitialization::initCrashwatchService()
{
    // The search's own threads get a signal stack as the framework's do, so that a stack overflow
    // there is reported too.
    vellum::setThreadStartHook([] { Drummel::IDMThreadSignalStack::Install(); });
    Drummel::IDMCrashwatchService::StartCrashwatchWith(ProductConstants::ProductCrashReportKey.toStdString());
}

void AppInitialization::release()
{
    Log::info(QStringLiteral("Program is exiting."));
    qInstallMessageHandler(previousMessageHandler());
    Drummel::IDMCrashwatchService::EndCrashwatch();
    delete m_instance;
    m_instance = nullptr;
}

void checkUpdate()
{
    Drummel::IDMUpdatesService::Shared()->BeginUpdatesWnd(nullptr);
}
