#include "appconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

AppConfig* AppConfig::m_instance = nullptr;

AppConfig::AppConfig(QObject* parent)
    : QObject(parent),
      m_settings(new QSettings(QSettings::NativeFormat, QSettings::UserScope,
                               QCoreApplication::organizationName(), QCoreApplication::applicationName(), this))
{
    m_settings->setFallbacksEnabled(false);
}

int AppConfig::getLanguageVal()
{
    return m_settings->value(QStringLiteral("language"), 1).toInt();
}

void AppConfig::setLanguageVal(int languageVal)
{
    m_settings->setValue(QStringLiteral("language"), languageVal);
    m_settings->sync();
}

QString AppConfig::getLastOpenPath()
{
    return m_settings->value(QStringLiteral("LastOpenPath"), QDir::homePath()).toString();
}

void AppConfig::setLastOpenPath(const QString& path)
{
    m_settings->setValue(QStringLiteral("LastOpenPath"), path);
    m_settings->sync();
}

QString AppConfig::getLastSavePath()
{
    return m_settings->value(QStringLiteral("LastSavePath"), QDir::homePath()).toString();
}

void AppConfig::setLastSavePath(const QString& path)
{
    m_settings->setValue(QStringLiteral("LastSavePath"), path);
    m_settings->sync();
}
