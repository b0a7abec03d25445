#ifndef APPCONFIG_H
#define APPCONFIG_H

#include <QObject>
#include <QString>

namespace Drummel {
class DMStoreSettings;
}

// The application's own small configuration store in the user's native settings. Every setter
// writes through at once; defaults are never written. The file is guarded like every settings store
// (Drummel::DMStoreSettings): whatever is no regular file of its folder is moved aside unread, and a
// malformed file is copied aside before it is rewritten.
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
    Drummel::DMStoreSettings* m_settings; // child of this object
};

#endif // APPCONFIG_H
