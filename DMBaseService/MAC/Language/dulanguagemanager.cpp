/*
 * Resolves the current language code and looks up key texts in JSON string tables that are
 * compiled in as resources. tables() loads every "<code>.lproj/Localizable.json" once into a
 * read-only map. languageCode() reads the stored choice through a lazily opened, mutex-guarded
 * settings store and otherwise takes the system pick. stringForKey() combines the two.
 * setLanguageCode() stores the code, emits the will/did pair for each fixed key, which bindings
 * listen to, and then emits languageDidChange. The shared instance is created once and moved to
 * the application's thread, so its signals are delivered there.
 */
#include "dulanguagemanager.h"

#include "dmstoresettings.h"
#include "idmlogconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>

#include <memory>
#include <mutex>

namespace Drummel {

const char* const DULanguageChangeNotification = "DULanguageChangeNotification";

namespace {

const char* const kUserLanguageKey = "DUUserLanguageKey";
// The key inside a table whose text is the language code that table stands for; systemLanguageCode
// returns that text, not the folder name.
const char* const kSysLanguageKey = "DU_C_SysLanguage";
const char* const kTableRoot = ":/DMBaseService";
const char* const kTableFile = "Localizable.json";
const char* const kFallbackCode = "en";

using Table = QHash<QString, QString>;

// Returns an empty table when the file cannot be opened or its top level is not a JSON object, and
// logs why. Values that are not strings are dropped, so {"a":"x","b":1} keeps only "a".
Table readTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        IDMLogConfig::Warning("DULanguageManager cannot read the string table " + path.toStdString());
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        IDMLogConfig::Warning("DULanguageManager ignores the malformed string table " + path.toStdString() +
                              ": " + error.errorString().toStdString());
        return {};
    }
    Table table;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) {
            table.insert(it.key(), it.value().toString());
        }
    }
    return table;
}

// Every "<code>.lproj" folder of the resources, read once; read-only afterwards, so lookups from
// any thread need no lock.
const QMap<QString, Table>& tables()
{
    // A function-local static is initialised once even when threads race on the first call, and it
    // is never written afterwards.
    static const QMap<QString, Table> s_tables = [] {
        QMap<QString, Table> result;
        const QDir root(QString::fromLatin1(kTableRoot));
        const QStringList folders = root.entryList({QStringLiteral("*.lproj")}, QDir::Dirs, QDir::Name);
        for (const QString& folder : folders) {
            // "fr.lproj" becomes the key "fr". A folder whose file cannot be read still gets an
            // entry holding an empty table, so contains() is true for its code.
            result.insert(folder.chopped(int(qstrlen(".lproj"))),
                          readTable(root.filePath(folder) + QLatin1Char('/') + QLatin1String(kTableFile)));
        }
        return result;
    }();
    return s_tables;
}

// The table the platform would pick for the user's preferred languages: the first preferred
// language with a table of the same code, or else of the same language ("pt-PT" takes "pt-BR").
QString pickedTableCode()
{
    const QMap<QString, Table>& all = tables();
    const QStringList preferred = QLocale::system().uiLanguages();
    for (QString language : preferred) {
        // uiLanguages may separate parts with '_' or '-'; normalising lets "en_US" match a folder
        // named "en-US".
        language.replace(QLatin1Char('_'), QLatin1Char('-'));
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.key().compare(language, Qt::CaseInsensitive) == 0) {
                return it.key();
            }
        }
        // Second pass on the base language only: "pt-PT" gives "pt", which is compared with the
        // base of each folder code. QMap iterates in sorted key order, so the first matching code
        // alphabetically wins.
        const QString base = language.section(QLatin1Char('-'), 0, 0);
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.key().section(QLatin1Char('-'), 0, 0).compare(base, Qt::CaseInsensitive) == 0) {
                return it.key();
            }
        }
    }
    // Empty when no preferred language matches any table, even by base.
    return {};
}

// The application's user defaults: its native settings store, opened when first used (after the
// application has its names) and kept, so that a lookup reads memory. Lookups come from any thread.
class UserDefaults
{
public:
    QString value(const QString& key)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A missing key gives an invalid QVariant, and toString() turns it into an empty string,
        // which languageCode treats as "no choice".
        return store().value(key).toString();
    }

    void setValue(const QString& key, const QString& value)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        store().setValue(key, value);
        store().GuardedSync();
    }

private:
    DMStoreSettings& store()
    {
        // Opened on first use under the lock, so organization and application names set after
        // startup are used. The same mutex is handed to the store for its deferred write.
        if (!m_store) {
            m_store = std::make_unique<DMStoreSettings>(
                DMStoreSettings::NativePath(QCoreApplication::organizationName(),
                                            QCoreApplication::applicationName()),
                DMStoreSettings::NativeFormat, nullptr, &m_mutex);
            // Its deferred write needs a thread with an event loop for as long as the process runs.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                m_store->moveToThread(app->thread());
            }
        }
        return *m_store;
    }

    std::mutex m_mutex; // guards m_store, including its own deferred write
    std::unique_ptr<DMStoreSettings> m_store;
};

UserDefaults& userDefaults()
{
    static UserDefaults* const s_defaults = new UserDefaults; // never deleted, like the shared manager
    return *s_defaults;
}

} // namespace

DULanguageManager::DULanguageManager()
{
    setUpAllKey();
}

DULanguageManager* DULanguageManager::sharedObject()
{
    static std::once_flag s_once;
    static DULanguageManager* s_shared = nullptr; // never deleted: bound windows may outlive any owner
    // call_once makes racing callers wait until the object exists and has been moved, so no caller
    // sees it on the wrong thread.
    std::call_once(s_once, [] {
        s_shared = new DULanguageManager;
        // Its notices belong to the GUI thread even when a worker asked first.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            s_shared->moveToThread(app->thread());
        }
    });
    return s_shared;
}

void DULanguageManager::setUpAllKey()
{
    // The order here is the order in which allKeyChange sends its notices.
    m_allKey = {QStringLiteral("DU_C_SoftwareUpdate"),
                QStringLiteral("DU_C_Cancel"),
                QStringLiteral("DU_C_OK"),
                QStringLiteral("DU_C_Note"),
                QStringLiteral("DU_C_WARNING"),
                QStringLiteral("DU_CU_Updating"),
                QStringLiteral("DU_CU_Checking"),
                QStringLiteral("DU_CU_NoNewTitle"),
                QStringLiteral("DU_CU_NoNewContent"),
                QStringLiteral("DU_CU_NoInternetTitle"),
                QStringLiteral("DU_CU_NoInternetContent"),
                QStringLiteral("DU_CU_Retry"),
                QStringLiteral("DU_CU_HasNewTitle1"),
                QStringLiteral("DU_CU_HasNewTitle2"),
                QStringLiteral("DU_CU_ReleaseNotes"),
                QStringLiteral("DU_CU_SkipThisVersion"),
                QStringLiteral("DU_CU_RemindMeLater"),
                QStringLiteral("DU_CU_InstallUpdate"),
                QStringLiteral("DU_CU_HasNewContent1"),
                QStringLiteral("DU_CU_HasNewContent2"),
                QStringLiteral("DU_P_DowloadContent"),
                QStringLiteral("DU_P_ExtractingTitle"),
                QStringLiteral("DU_P_RestartTipContent"),
                QStringLiteral("DU_P_InstallContent"),
                QStringLiteral("DU_P_RestartButton")};
}

QStringList DULanguageManager::allKey() const
{
    return m_allKey;
}

QString DULanguageManager::languageCode() const
{
    const QString stored = userDefaults().value(QLatin1String(kUserLanguageKey));
    if (!stored.isEmpty()) {
        return stored;
    }
    return systemLanguageCode();
}

void DULanguageManager::setLanguageCode(const QString& code)
{
    // The match is exact and case-sensitive: "pt-BR" is stored, "pt-br" is refused.
    if (languageIsSupport(code)) {
        userDefaults().setValue(QLatin1String(kUserLanguageKey), code);
    } else {
        IDMLogConfig::Warning("DULanguageManager keeps the language: unsupported code " + code.toStdString());
    }
    // Runs even for a refused code, so listeners re-read texts in the unchanged language.
    allKeyChange();
    emit languageDidChange();
}

QString DULanguageManager::systemLanguageCode() const
{
    const QString picked = pickedTableCode();
    if (!picked.isEmpty()) {
        // picked is a key taken from the map, so the lookup finds it. A table without the
        // system-language key falls through to "en".
        const Table& table = tables()[picked];
        const auto it = table.constFind(QLatin1String(kSysLanguageKey));
        if (it != table.constEnd()) {
            return *it;
        }
    }
    return QString::fromLatin1(kFallbackCode);
}

QStringList DULanguageManager::suppportLanguageCode() const
{
    return {QStringLiteral("de"), QStringLiteral("en"),    QStringLiteral("es"), QStringLiteral("fr"),
            QStringLiteral("it"), QStringLiteral("pt-BR"), QStringLiteral("ja")};
}

bool DULanguageManager::languageIsSupport(const QString& code) const
{
    return suppportLanguageCode().contains(code, Qt::CaseSensitive);
}

QString DULanguageManager::languageBundle() const
{
    const QString code = languageCode();
    // A stored code that has no folder, for example an unsupported one kept as it was stored,
    // yields an empty path.
    if (!tables().contains(code)) {
        return {};
    }
    return QString::fromLatin1(kTableRoot) + QLatin1Char('/') + code + QStringLiteral(".lproj");
}

QString DULanguageManager::stringForKey(const QString& key) const
{
    const QString code = languageCode();
    const QMap<QString, Table>& all = tables();
    const auto table = all.constFind(code);
    // With no table for the code, even the English table is not consulted; the key itself is
    // shown.
    if (table == all.constEnd()) {
        return key;
    }
    auto it = table->constFind(key);
    if (it != table->constEnd()) {
        return *it;
    }
    // The const operator[] returns an empty table when there is no "en" folder, so the key is then
    // returned.
    const Table& fallback = all[QString::fromLatin1(kFallbackCode)];
    it = fallback.constFind(key);
    return it != fallback.constEnd() ? *it : key;
}

QString DULanguageManager::sharedStringForKey(const QString& key)
{
    return sharedObject()->stringForKey(key);
}

void DULanguageManager::allKeyChange()
{
    // as_const avoids detaching the shared list while iterating.
    for (const QString& key : std::as_const(m_allKey)) {
        // Each key gets its will/did pair before the next key starts; bindings act on the did
        // notice.
        emit willChangeValueForKey(key);
        emit didChangeValueForKey(key);
    }
}

QString DULanguageManager::valueForUndefinedKey(const QString& key) const
{
    // Bindings read through here, so a bound "DU_C_OK" shows exactly what stringForKey("DU_C_OK")
    // returns.
    return stringForKey(key);
}

} // namespace Drummel
