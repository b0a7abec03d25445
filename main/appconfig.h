#ifndef APPCONFIG_H
#define APPCONFIG_H

#include <QObject>
#include <QString>

class QSettings;

// The application's own small configuration store in the user's native settings. Every setter
// writes through at once; defaults are never written.
class AppConfig : public QObject
{
public:
    explicit AppConfig(QObject* parent = nullptr);

    // Created on first use, never deleted; GUI thread only.
    static AppConfig* instance()
    {
        if (m_instance == nullptr) {
            m_instance = new AppConfig(nullptr);
        }
        return m_instance;
    }

    int getLanguageVal();
    void setLanguageVal(int languageVal);

    QString getLastOpenPath();
    void setLastOpenPath(const QString& path);

    QString getLastSavePath();
    void setLastSavePath(const QString& path);

    static AppConfig* m_instance;

private:
    QSettings* m_settings; // child of this object
};

#endif // APPCONFIG_H
