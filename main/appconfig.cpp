#include "appconfig.h"

#include "dmstorefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

AppConfig* AppConfig::m_instance = nullptr;

namespace {

// Where the user's native settings of this organisation and application live, named as the settings
// class names them: the file is looked at before the settings object reads it.
QString storePath()
{
    QString organization = QCoreApplication::organizationName();
    if (organization.isEmpty()) {
        organization = QStringLiteral("Unknown Organization");
    }
    const QString application = QCoreApplication::applicationName();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return application.isEmpty() ? folder + QLatin1Char('/') + organization + QStringLiteral(".conf")
                                 : folder + QLatin1Char('/') + organization + QLatin1Char('/') + application +
                                       QStringLiteral(".conf");
}

bool prepareStore(const QString& path)
{
    return Drummel::DMStoreFile::PrepareIniStore(path.toStdString());
}

} // namespace

// A store that cannot be made safe (something that cannot be moved aside stands in its place) is never
// opened: the settings then live in memory only, under an empty file name.
AppConfig::AppConfig(QObject* parent) : QObject(parent)
{
    const QString path = storePath();
    m_settings = new QSettings(prepareStore(path) ? path : QString(), QSettings::NativeFormat, this);
}

void AppConfig::writeThrough()
{
    if (!m_settings->fileName().isEmpty() && prepareStore(m_settings->fileName())) {
        m_settings->sync();
    }
}

int AppConfig::getLanguageVal()
{
    return m_settings->value(QStringLiteral("language"), 1).toInt();
}

void AppConfig::setLanguageVal(int languageVal)
{
    m_settings->setValue(QStringLiteral("language"), languageVal);
    writeThrough();
}

QString AppConfig::getLastOpenPath()
{
    return m_settings->value(QStringLiteral("LastOpenPath"), QDir::homePath()).toString();
}

void AppConfig::setLastOpenPath(const QString& path)
{
    m_settings->setValue(QStringLiteral("LastOpenPath"), path);
    writeThrough();
}

QString AppConfig::getLastSavePath()
{
    return m_settings->value(QStringLiteral("LastSavePath"), QDir::homePath()).toString();
}

void AppConfig::setLastSavePath(const QString& path)
{
    m_settings->setValue(QStringLiteral("LastSavePath"), path);
    writeThrough();
}
