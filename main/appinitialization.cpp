#include "appinitialization.h"

#include "afterfirstframe.h"
#include "idmcrashwatchservice.h"
#include "idmlogconfig.h"
#include "idmproductmeta.h"
#include "idmthreadsignalstack.h"
#include "idmupdatesservice.h"
#include "log.h"
#include "logmessagehandler.h"
#include "model/filesnapshot.h"
#include "productconstants.h"
#include "startuptrace.h"
#include "threadstarthook.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>

AppInitialization* AppInitialization::m_instance = nullptr;

namespace {

// The absolute folder of a home-relative product folder.
QString homeFolder(const QString& field)
{
    return QDir::homePath() + field;
}

// The side in pixels of an icon container's picture of the type named (the reader's sub-type), for the
// types of up to 128 pixels, the largest a window manager shows; 0 for the rest.
int smallPictureSide(const QByteArray& type)
{
    static const struct
    {
        const char* type;
        int side;
    } kSides[] = {{"icp4", 16}, {"is32", 16}, {"ic11", 32}, {"icp5", 32},  {"il32", 32},
                  {"ih32", 48}, {"icp6", 64}, {"ic12", 64}, {"ic07", 128}, {"it32", 128}};
    for (const auto& entry : kSides) {
        if (type == entry.type) {
            return entry.side;
        }
    }
    return 0;
}

// The window icon from the product's icon file, from its small pictures only: the icon goes to the display
// with every window it is set on, each of its pictures decoded and sent whole (the 1,024-pixel one alone is
// 4 MiB). A file without such pictures gives its whole icon.
QIcon windowIcon(const QString& path)
{
    constexpr int kMostPictures = 64; // a bound for a file that claims more
    QIcon icon;
    QImageReader reader(path);
    const int count = std::min(reader.imageCount(), kMostPictures);
    for (int i = 0; i < count && reader.jumpToImage(i); ++i) {
        if (smallPictureSide(reader.subType()) > 0) {
            const QImage image = reader.read();
            if (!image.isNull()) {
                icon.addPixmap(QPixmap::fromImage(image));
            }
        }
    }
    return icon.isNull() ? QIcon(path) : icon;
}

} // namespace

AppInitialization::AppInitialization(const Later& later)
{
    mkdirConfigDir();
    StartupTrace::mark("product folders");
    if (!later) {
        cleanupOldLogFiles();
        vellum::Model::FileSnapshot::removeStale();
        initDmBaseService();
        installLogMessageHandler();
        initCrashwatchService();
        return;
    }
    initLogAndIcon();
    installLogMessageHandler();
    StartupTrace::mark("message handler");
    later([this] {
        cleanupOldLogFiles();
        // Private copies of documents that a program which ended without closing them left behind.
        vellum::Model::FileSnapshot::removeStale();
        StartupTrace::mark("log clean-up");
    });
    later([this] {
        startUpdateService();
        StartupTrace::mark("update service");
    });
    later([this] {
        initCrashwatchService();
        StartupTrace::mark("crash reporting");
    });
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
    initLogAndIcon();
    startUpdateService();
}

void AppInitialization::initLogAndIcon()
{
    Drummel::IDMLogConfig::InitializeLogConfig(homeFolder(ProductConstants::ProductLogDir).toStdString());
    Log::info(QStringLiteral("Program startup: initialization in progress..."));
    StartupTrace::mark("foundation log");
    QGuiApplication::setWindowIcon(
        windowIcon(QStringLiteral(":/img/icons/%1").arg(ProductConstants::ProductIconFile)));
    StartupTrace::mark("window icon");
}

void AppInitialization::startUpdateService()
{
    const std::shared_ptr<Drummel::IDMProductMeta> product =
        Drummel::IDMProductMeta::MallocProductMeta(ProductConstants::ProductId.toStdString());
    product->SetVersion(ProductConstants::ProductVersion.toStdString());
    product->SetCompanyName(ProductConstants::ProductCompanyName.toStdString());
    // The first product starts the automatic update check; its outcome never comes back here.
    Drummel::IDMUpdatesService::Shared()->SetProduct(product, true);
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
    // The update service learns the product after the first frame; a check asked for before has it now.
    AfterFirstFrame::ofProgram().finishNow();
    Drummel::IDMUpdatesService::Shared()->BeginUpdatesWnd(nullptr);
}
