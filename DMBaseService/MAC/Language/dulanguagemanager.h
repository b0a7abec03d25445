#ifndef DULANGUAGEMANAGER_H
#define DULANGUAGEMANAGER_H

#include "dmbaseservice_global.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace Drummel {

// The name of the language-change notice; on this platform it is the signal
// DULanguageManager::languageDidChange().
DMBASESERVICE_EXPORT extern const char* const DULanguageChangeNotification;

// The language of the framework's windows and the texts of their keys. The string tables are
// compiled-in resources, one folder ":/DMBaseService/<code>.lproj" per language holding
// "Localizable.json" (key to text). The chosen code is kept in the application's native settings
// under "DUUserLanguageKey" (a store opened once, on first use, and guarded like every settings store);
// without a choice the system's preferred languages decide.
class DMBASESERVICE_EXPORT DULanguageManager : public QObject
{
    Q_OBJECT

public:
    // The one shared object, created on first use from any thread; it lives until the process ends.
    static DULanguageManager* sharedObject();

    // The 25 keys whose bound texts are refreshed on a change, in their fixed order.
    QStringList allKey() const;

    // The stored choice when it is not empty (used as stored, supported or not), else the system's.
    QString languageCode() const;
    // Stores a supported code (an unsupported one is not stored), then refreshes every key and
    // posts the notice in every case. Main thread.
    void setLanguageCode(const QString& code);
    // The code of the table picked for the system's preferred languages; "en" when none fits.
    QString systemLanguageCode() const;
    QStringList suppportLanguageCode() const;
    bool languageIsSupport(const QString& code) const;
    // The resource folder of the current code's table; empty when that code has no table.
    QString languageBundle() const;

    // The key's text in the current language. A key the table lacks reads from the English table,
    // and a key no table has, or any key of a code without a table, reads as the key itself.
    QString stringForKey(const QString& key) const;
    // The class-level form: asks the shared object.
    static QString sharedStringForKey(const QString& key);

    // Sends the change notices of every key of allKey(), in order.
    void allKeyChange();
    // What a binding of "languageManager.<key>" reads.
    QString valueForUndefinedKey(const QString& key) const;

signals:
    void willChangeValueForKey(const QString& key);
    void didChangeValueForKey(const QString& key);
    // DULanguageChangeNotification.
    void languageDidChange();

private:
    DULanguageManager();
    void setUpAllKey();

    QStringList m_allKey; // written once by the constructor, read-only afterwards
};

} // namespace Drummel

#endif // DULANGUAGEMANAGER_H
