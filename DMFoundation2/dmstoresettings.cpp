#include "dmstoresettings.h"
#include "dmstorefile.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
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

QString DMStoreSettings::QtStorePath()
{
    // What QSettings(QSettings::UserScope, "QtProject") opens: an organization's file in the user's scope.
    return NativePath(QStringLiteral("QtProject"), QString());
}

DMStoreSettings::QtStoreScope::QtStoreScope()
{
    Prepare();
}

DMStoreSettings::QtStoreScope::~QtStoreScope()
{
    if (m_standIn.isEmpty()) {
        return;
    }
    // Back to QSettings' own folder for the user's scope, which NativePath() names too.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    QDir(m_standIn).removeRecursively();
}

bool DMStoreSettings::QtStoreScope::Prepare()
{
    if (!m_standIn.isEmpty()) {
        return false;
    }
    if (prepare(QtStorePath())) {
        return true;
    }
    // The store's folder for the user's scope is the one QSettings gives every store named by organization,
    // which the program's own stores are not: they are opened by their paths.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QTemporaryDir folder(base + QStringLiteral("/qtstore-XXXXXX"));
    if (!folder.isValid()) {
        return false;
    }
    folder.setAutoRemove(false);
    m_standIn = folder.path();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_standIn);
    qWarning().noquote() << QStringLiteral(
                                "Qt's dialog settings %1 cannot be used; the dialog keeps its state "
                                "until it closes only")
                                .arg(QtStorePath());
    return false;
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
