// A small program that links DMBaseService, for the whole-update test. It runs from a bundle laid
// out like the program's, reads its version from the bundle's Contents/Resources/version.txt and
// appends what it does to the file named by PROBE_REPORT: "version <v> pid <pid> framework <path>",
// "window", "alert <message>", "end <code>". It hands its product to the update service as the program
// does at its start; with PROBE_UPDATE set it then checks for updates, presses Install Update in the
// update window and answers the restart question; any other alert ends it. With PROBE_FULL_FOLDER and
// PROBE_FULL_BYTES set it sees that folder, and everything in it, on a file system of its own with only
// that many bytes free.
#include "dmbundlecheck.h"
#include "dmbundlepaths.h"
#include "dmhelperfunction.h"
#include "dmhelperfunctionmac.h"
#include "dmupdatewindowcontrol.h"
#include "idmlogconfig.h"
#include "idmproductmeta.h"
#include "idmupdatesservice.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QTimer>

using namespace Drummel;

namespace {

// Far beyond what an update takes, so that a probe nobody ends still ends.
constexpr int kLifetimeMs = 120 * 1000;

void report(const QString& line)
{
    QFile file(qEnvironmentVariable("PROBE_REPORT"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        file.write(line.toUtf8() + '\n');
    }
}

class InstallPresser : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            report(QStringLiteral("window"));
            QTimer::singleShot(
                0, [] { DMUpdateWindowControl::shareUpdateWindowControl()->btnInstallUpdate()->click(); });
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Marrowby"));
    QCoreApplication::setApplicationName(QStringLiteral("Marrowby Leaf Sight"));
    IDMLogConfig::InitializeLogConfig(QDir::home().filePath(QStringLiteral("Log")).toStdString());
    const QString full = qEnvironmentVariable("PROBE_FULL_FOLDER");
    if (!full.isEmpty()) {
        const qint64 bytes = qEnvironmentVariable("PROBE_FULL_BYTES").toLongLong();
        DMBundleCheck::SetStorageProbe([full, bytes](const QString& folder) {
            if (folder == full || folder.startsWith(full + QLatin1Char('/'))) {
                return DMBundleCheck::Storage{true, ~quint64(0), bytes};
            }
            return DMBundleCheck::SystemStorage(folder);
        });
    }

    const QString bundle = QString::fromStdString(DMBundlePaths::RunningBundlePath());
    QFile versionFile(bundle + QStringLiteral("/Contents/Resources/version.txt"));
    const QString version = versionFile.open(QIODevice::ReadOnly)
                                ? QString::fromUtf8(versionFile.readAll()).trimmed()
                                : QString();
    report(QStringLiteral("version %1 pid %2 framework %3")
               .arg(version)
               .arg(QCoreApplication::applicationPid())
               .arg(QString::fromStdString(DMBundlePaths::FrameworkPath())));
    const QString restart = QString::fromStdString(DMHelperFunctionMac::StringOfRestartContent());
    DMHelperFunctionMac::setAlertPresenter([restart](const DMAlertRequest& alert) {
        report(QStringLiteral("alert ") + alert.message);
        // At once, so that nothing queued meanwhile (an update check's answer) runs after it.
        if (alert.message != restart) {
            QCoreApplication::exit(4);
        }
        return 0;
    });
    // The program's start: may tell of an update that failed after it had quit.
    const std::shared_ptr<IDMProductMeta> product = IDMProductMeta::MallocProductMeta("10025");
    product->SetVersion(version.toStdString());
    product->SetCompanyName("Marrowby");
    IDMUpdatesService::Shared()->SetProduct(product, false);
    if (qEnvironmentVariableIsEmpty("PROBE_UPDATE")) {
        // After whatever the start queued for the main thread.
        DMHelperFunction::executeOnMainThread([] { QCoreApplication::exit(0); });
        const int code = QCoreApplication::exec();
        report(QStringLiteral("end %1").arg(code));
        return code;
    }

    InstallPresser presser;
    DMUpdateWindowControl::shareUpdateWindowControl()->window()->installEventFilter(&presser);
    QTimer::singleShot(kLifetimeMs, [] { QCoreApplication::exit(3); });

    IDMUpdatesService::Shared()->BeginUpdatesWnd(nullptr);
    const int code = QCoreApplication::exec();
    report(QStringLiteral("end %1").arg(code));
    return code;
}
