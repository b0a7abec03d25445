#include "dmstoresettings.h"
#include "dmstorefile.h"

#include <QEvent>
#include <QStandardPaths>

namespace Drummel {
namespace {

bool prepare(const QString& path)
{
    return !path.isEmpty() && DMStoreFile::PrepareIniStore(path.toStdString());
}

} // namespace

DMStoreSettings::DMStoreSettings(const QString& path, Format format, QObject* parent, std::mutex* lock)
    : QSettings(prepare(path) ? path : QString(), format, parent), m_lock(lock)
{
}

DMStoreSettings::~DMStoreSettings()
{
    // QSettings writes the changes still pending as it goes.
    GuardedSync();
}

QString DMStoreSettings::NativePath(const QString& organization, const QString& application)
{
    // Named as QSettings names the file on this platform.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString owner = organization.isEmpty() ? QStringLiteral("Unknown Organization") : organization;
    return application.isEmpty()
               ? folder + QLatin1Char('/') + owner + QStringLiteral(".conf")
               : folder + QLatin1Char('/') + owner + QLatin1Char('/') + application + QStringLiteral(".conf");
}

bool DMStoreSettings::GuardedSync()
{
    if (!prepare(fileName())) {
        return false;
    }
    sync();
    // A malformed file read at the start leaves its status behind, although the write went well.
    return status() != AccessError;
}

bool DMStoreSettings::event(QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest) {
        return QSettings::event(event);
    }
    std::unique_lock<std::mutex> guard;
    if (m_lock != nullptr) {
        guard = std::unique_lock<std::mutex>(*m_lock);
    }
    GuardedSync();
    return true;
}

} // namespace Drummel
