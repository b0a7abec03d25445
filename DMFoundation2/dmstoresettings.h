#ifndef DMSTORESETTINGS_H
#define DMSTORESETTINGS_H

#include "dmfoundation2_global.h"

#include <QSettings>
#include <QString>

#include <mutex>

namespace Drummel {

// The one way the program and its libraries open a settings store: a QSettings whose file is guarded
// like every store of the user's (DMStoreFile::PrepareIniStore). Before the file is read, and again
// before every write (the write QSettings posts to itself after a change, GuardedSync(), the write at
// destruction), whatever foreign stands in the store's place or in its lock files' places is moved aside
// unread, and a malformed file is copied aside. A store whose place cannot be made safe is never opened:
// the object then keeps its values in memory only, under an empty fileName(). Use it as a QSettings, but
// write through with GuardedSync(), never sync().
class DMFOUNDATION2_EXPORT DMStoreSettings : public QSettings
{
public:
    // lock, when given, is the lock that every user of the object holds while calling it; the object's
    // own deferred write takes it too. Without one, the object belongs to its thread alone.
    explicit DMStoreSettings(const QString& path, Format format = NativeFormat, QObject* parent = nullptr,
                             std::mutex* lock = nullptr);
    ~DMStoreSettings() override;

    DMStoreSettings(const DMStoreSettings&) = delete;
    DMStoreSettings& operator=(const DMStoreSettings&) = delete;

    // The file in which QSettings keeps the native settings of an organization and application in the
    // user's scope: the user's own file, without the organization-wide and system-wide files that
    // QSettings would read as fallbacks.
    static QString NativePath(const QString& organization, const QString& application);

    // Qt keeps the state of its own dialogs (the file dialog's folder, history, sidebar and view) in a
    // settings store of its own, QtStorePath(), which such a dialog reads as it is made and writes as it
    // goes. Held from before the dialog is made until it is gone, a QtStoreScope puts that store under the
    // rule of every store: its place is made safe as the scope begins, and again with Prepare() right before
    // the dialog goes. Where the place cannot be made safe, the dialog reads and writes an empty store of
    // the scope's own instead, which goes with the scope. For the GUI thread.
    class DMFOUNDATION2_EXPORT QtStoreScope
    {
    public:
        QtStoreScope();
        ~QtStoreScope();

        QtStoreScope(const QtStoreScope&) = delete;
        QtStoreScope& operator=(const QtStoreScope&) = delete;

        // Makes the store's place safe again, as QSettings is about to write. False when the dialog
        // keeps to the scope's own store.
        bool Prepare();

    private:
        QString m_standIn; // the folder of the scope's own store; empty while Qt's store is used
    };

    static QString QtStorePath();

    // QSettings::sync() once the store's place is safe: writes the changes and reads what others wrote.
    // False when the object keeps its values in memory only, the place could not be made safe (the
    // changes then wait for the next write) or the write failed.
    bool GuardedSync();

    // For a program that ends without its usual tear-down: GuardedSync() of every store that exists, as
    // each would do as it goes. A store with a lock is written under it, skipped while another thread
    // holds it; one without a lock only when it belongs to the calling thread (its own thread may be
    // using it). The number of stores written.
    static int GuardedSyncAll();

protected:
    bool event(QEvent* event) override;

private:
    std::mutex* m_lock;
};

} // namespace Drummel

#endif // DMSTORESETTINGS_H
