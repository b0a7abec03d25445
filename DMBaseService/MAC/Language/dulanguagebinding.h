#ifndef DULANGUAGEBINDING_H
#define DULANGUAGEBINDING_H

#include "dmbaseservice_global.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace Drummel {

class DULanguageManager;

// One window's table of texts bound to key paths such as "languageManager.DU_C_Cancel": each entry
// sets a property of a widget to the key's text now, and again whenever the manager sends the
// key's change notice, so a language switch re-texts the open window. GUI thread only.
class DMBASESERVICE_EXPORT DULanguageBinding
{
public:
    // The connection to the manager ends with the binding or with the context object, whichever
    // goes first.
    DULanguageBinding(DULanguageManager* languageManager, QObject* context);
    ~DULanguageBinding();
    DULanguageBinding(const DULanguageBinding&) = delete;
    DULanguageBinding& operator=(const DULanguageBinding&) = delete;

    // Only key paths that begin with "languageManager." bind; any other is logged and ignored.
    void bind(QObject* target, const char* property, const QString& keyPath);
    // Sets every bound property again from the current language.
    void apply() const;

private:
    struct Entry
    {
        QPointer<QObject> target;
        QByteArray property;
        QString key;
    };

    void applyKey(const QString& key) const;
    static void applyEntry(const Entry& entry, const QString& text);

    DULanguageManager* m_languageManager; // the shared manager, never deleted
    QMetaObject::Connection m_connection;
    QList<Entry> m_entries;
};

} // namespace Drummel

#endif // DULANGUAGEBINDING_H
