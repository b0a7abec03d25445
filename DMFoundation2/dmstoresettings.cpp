#include "dmstoresettings.h"
#include "dmstorefile.h"

#include <QEvent>
#include <QStandardPaths>
#include <QThread>

#include <set>

namespace Drummel {
namespace {

bool prepare(const QString& path)
{
    return !path.isEmpty() && DMStoreFile::PrepareIniStore(path.toStdString());
}

// Every store that exists, for GuardedSyncAll(). Lock order: a store's own lock, then this; the
// reverse only through try_lock. Never destroyed: stores may go at exit, after the statics of this file.
std::mutex& s_storesMutex = *new std::mutex;
std::set<DMStoreSettings*>& s_stores = *new std::set<DMStoreSettings*>;

} // namespace

DMStoreSettings::DMStoreSettings(const QString& path, Format format, QObject* parent, std::mutex* lock)
    : QSettings(prepare(path) ? path : QString(), format, parent), m_lock(lock)
{
    const std::lock_guard<std::mutex> guard(s_storesMutex);
    s_stores.insert(this);
}

DMStoreSettings::~DMStoreSettings()
{
    {
        const std::lock_guard<std::mutex> guard(s_storesMutex);
        s_stores.erase(this);
    }
    // QSettings writes the changes still pending as it goes.
    GuardedSync();
}

int DMStoreSettings::GuardedSyncAll()
{
    int written = 0;
    const std::lock_guard<std::mutex> guard(s_storesMutex);
    for (DMStoreSettings* store : s_stores) {
        std::unique_lock<std::mutex> storeGuard;
        if (store->m_lock != nullptr) {
            storeGuard = std::unique_lock<std::mutex>(*store->m_lock, std::try_to_lock);
            if (!storeGuard.owns_lock()) {
                continue;
            }
        } else if (store->thread() != QThread::currentThread()) {
            continue;
        }
        if (store->GuardedSync()) {
            ++written;
        }
    }
    return written;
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
