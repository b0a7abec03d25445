/*
 * Keeps a list of target, property and key entries and writes each key's text from the language
 * manager into the target's property. A key's text is written when the entry is bound, for every
 * entry on apply(), and for the matching entries whenever the manager emits didChangeValueForKey.
 * The constructor connects with the context object as receiver, so the lambda runs in the
 * context's thread. The connection ends when either the context or the binding is destroyed.
 */
#include "dulanguagebinding.h"

#include "dulanguagemanager.h"
#include "idmlogconfig.h"

#include <QVariant>

namespace Drummel {
namespace {

const QLatin1String kKeyPathPrefix("languageManager.");

} // namespace

DULanguageBinding::DULanguageBinding(DULanguageManager* languageManager, QObject* context)
    : m_languageManager(languageManager)
{
    m_connection = QObject::connect(m_languageManager, &DULanguageManager::didChangeValueForKey, context,
                                    [this](const QString& key) { applyKey(key); });
}

DULanguageBinding::~DULanguageBinding()
{
    QObject::disconnect(m_connection);
}

void DULanguageBinding::bind(QObject* target, const char* property, const QString& keyPath)
{
    // A path that is only the prefix would bind an empty key, so it is rejected together with
    // paths that have another prefix.
    if (!keyPath.startsWith(kKeyPathPrefix) || keyPath.size() == kKeyPathPrefix.size()) {
        IDMLogConfig::Warning("DULanguageBinding ignores the key path " + keyPath.toStdString());
        return;
    }
    // Only the part after the prefix is stored, e.g. "languageManager.DU_C_OK" keeps "DU_C_OK",
    // which is what the manager's notices carry.
    m_entries.append({target, property, keyPath.mid(kKeyPathPrefix.size())});
    applyEntry(m_entries.constLast(), m_languageManager->valueForUndefinedKey(m_entries.constLast().key));
}

void DULanguageBinding::apply() const
{
    for (const Entry& entry : m_entries) {
        applyEntry(entry, m_languageManager->valueForUndefinedKey(entry.key));
    }
}

void DULanguageBinding::applyKey(const QString& key) const
{
    QString text;
    bool looked = false;
    for (const Entry& entry : m_entries) {
        if (entry.key == key) {
            // The text is looked up at most once per notice, even when several entries share the
            // key.
            if (!looked) {
                text = m_languageManager->valueForUndefinedKey(key);
                looked = true;
            }
            applyEntry(entry, text);
        }
    }
}

void DULanguageBinding::applyEntry(const Entry& entry, const QString& text)
{
    // QPointer turns null when the widget is destroyed, so entries of deleted widgets are skipped
    // rather than removed.
    if (entry.target) {
        entry.target->setProperty(entry.property.constData(), text);
    }
}

} // namespace Drummel
