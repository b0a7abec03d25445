#include "appconfig.h"

#include "dmstoresettings.h"

#include <QCoreApplication>
#include <QDir>

AppConfig* AppConfig::m_instance = nullptr;

// The store of the application's names at the moment, in the user's scope without fallbacks: a key that
// the user's own file lacks is never looked up in organization-wide or system-wide files.
AppConfig::AppConfig(QObject* parent)
    : QObject(parent), m_settings(new Drummel::DMStoreSettings(
                           Drummel::DMStoreSettings::NativePath(QCoreApplication::organizationName(),
                                                                QCoreApplication::applicationName()),
                           QSettings::NativeFormat, this))
{
}

int AppConfig::getLanguageVal()
{
    return m_settings->value(QStringLiteral("language"), 1).toInt();
}

void AppConfig::setLanguageVal(int languageVal)
{
    m_settings->setValue(QStringLiteral("language"), languageVal);
    m_settings->GuardedSync();
}

QString AppConfig::getLastOpenPath()
{
    return m_settings->value(QStringLiteral("LastOpenPath"), QDir::homePath()).toString();
}

void AppConfig::setLastOpenPath(const QString& path)
{
    m_settings->setValue(QStringLiteral("LastOpenPath"), path);
    m_settings->GuardedSync();
}

QString AppConfig::getLastSavePath()
{
    return m_settings->value(QStringLiteral("LastSavePath"), QDir::homePath()).toString();
}

void AppConfig::setLastSavePath(const QString& path)
{
    m_settings->setValue(QStringLiteral("LastSavePath"), path);
    m_settings->GuardedSync();
}
