/*
 * Backs IDMAppSettings::Shared with one process-wide DMAppSettings whose INI file is named after
 * the application. Each accessor takes m_mutex before touching m_settings, and the same mutex is
 * handed to DMStoreSettings when it is built, so the store's own write-through runs under it as
 * well. The typed setters and getters all go through set and get, which key the store by the UTF-8
 * key as a QString and convert the stored QVariant back, so a missing key reads as an empty
 * QVariant converted: false, 0 or the empty text. Save syncs under the lock and turns the outcome
 * into an error record.
 */
#include "idmappsettings.h"
#include "dmstoresettings.h"
#include "idmerror.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <mutex>

namespace Drummel {
namespace {

// For the application name "Player" this gives "<generic config folder>/Drummel/Player.ini"; an
// unnamed application shares "DMFoundation2.ini".
QString storePath()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty()) {
        name = QStringLiteral("DMFoundation2");
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Drummel/") + name + QStringLiteral(".ini");
}

class DMAppSettings final : public IDMAppSettings
{
public:
    // m_mutex is declared before m_settings, so it is constructed before the store receives its
    // address; swapping the two fields would hand over a mutex that does not exist yet.
    DMAppSettings() : m_settings(storePath(), QSettings::IniFormat, nullptr, &m_mutex)
    {
        // The write-through event must reach a thread that runs an event loop for as long as the
        // process does; the thread that asked first may be a short-lived worker.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            m_settings.moveToThread(app->thread());
        }
    }

    bool HasValue(const std::string& key) const override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_settings.contains(QString::fromStdString(key));
    }

    void SetBool(bool value, const std::string& key) override { set(key, value); }
    bool GetBool(const std::string& key) const override { return get(key).toBool(); }

    void SetInt(std::int32_t value, const std::string& key) override { set(key, value); }
    std::int32_t GetInt(const std::string& key) const override { return get(key).toInt(); }

    void SetString(const std::string& value, const std::string& key) override
    {
        set(key, QString::fromStdString(value));
    }
    std::string GetString(const std::string& key) const override { return get(key).toString().toStdString(); }

    // The cast to qint64 makes the QVariant hold a long long even where std::int64_t is a
    // different integer type, so GetLong's toLongLong reads it back unchanged.
    void SetLong(std::int64_t value, const std::string& key) override { set(key, qint64(value)); }
    std::int64_t GetLong(const std::string& key) const override { return get(key).toLongLong(); }

    void RemoveValue(const std::string& key) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.remove(QString::fromStdString(key));
    }

    // The lock covers only the sync; the error is built after it is released. Success also returns
    // a record, with DMErrorCodeSucceed, so callers may test Succeed() instead of null.
    std::shared_ptr<const IDMError> Save() override
    {
        bool written = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            written = m_settings.GuardedSync();
        }
        if (!written) {
            return IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeFile, "FileError",
                                         "cannot write the settings file " + FilePath());
        }
        return IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeSucceed, "Succeed",
                                     std::string("Operation was succeed"));
    }

    std::string FilePath() const override { return m_settings.fileName().toStdString(); }

private:
    // Every typed setter ends here, so each write is one locked setValue.
    void set(const std::string& key, const QVariant& value)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.setValue(QString::fromStdString(key), value);
    }

    QVariant get(const std::string& key) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_settings.value(QString::fromStdString(key));
    }

    mutable std::mutex m_mutex; // guards m_settings, including its own write-through event
    DMStoreSettings m_settings;
};

} // namespace

// The function-local static is built once, on the first call from any thread. If no
// QCoreApplication exists by then, the constructor skips moveToThread and the store stays on the
// calling thread.
std::shared_ptr<IDMAppSettings> IDMAppSettings::Shared()
{
    static const std::shared_ptr<IDMAppSettings> settings = std::make_shared<DMAppSettings>();
    return settings;
}

} // namespace Drummel
