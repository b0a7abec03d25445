#ifndef VELLUM_PLUGIN_H
#define VELLUM_PLUGIN_H

#include <QtPlugin>

class QString;
class QWidget;

namespace vellum {

namespace Model {
class Document;
}

class SettingsWidget;

// A document backend loaded as a Qt plugin. Its QObject, declared in namespace vellum, lists
// Q_INTERFACES(Plugin) and so answers casts to both "Plugin" and the interface id.
class Plugin
{
public:
    virtual ~Plugin() = default;

    // A new document owned by the caller, or null.
    virtual Model::Document* loadDocument(const QString& filePath) const = 0;
    // A new settings page under parent.
    virtual SettingsWidget* createSettingsWidget(QWidget* parent) const = 0;
};

} // namespace vellum

Q_DECLARE_INTERFACE(vellum::Plugin, "local.vellum.Plugin")
#ifdef Q_MOC_RUN
// moc matches interface names literally; this lets implementers inside the namespace write
// Q_INTERFACES(Plugin), so that they answer casts to "Plugin".
Q_DECLARE_INTERFACE(Plugin, "local.vellum.Plugin")
#endif

#endif // VELLUM_PLUGIN_H
